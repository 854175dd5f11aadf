/*
 * Gives the first row of kPictureFormats whose test accepts a file's first bytes.
 */
#include "files/pictureformats.h"

const PictureFormat *PictureFormatOf(std::string_view head)
{
    head = head.substr(0, kSignatureBytes);
    // Rows are tried in table order, so the first match wins.
    for (const PictureFormat &format : kPictureFormats)
        if (format.startsFile(head))
            return &format;
    return nullptr;
}
