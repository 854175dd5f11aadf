#include "files/pictureformats.h"

#include <QStringList>

const PictureFormat *PictureFormatOf(std::string_view head)
{
    head = head.substr(0, kSignatureBytes);
    for (const PictureFormat &format : kPictureFormats)
        if (format.startsFile(head))
            return &format;
    return nullptr;
}

QString NotAPictureReason()
{
    QStringList names;
    for (const PictureFormat &format : kPictureFormats)
        names.append(QString::fromLatin1(format.name));
    return QString::fromUtf16(u"この種類のファイルは、このプログラムで開ける画像ではありません。"
                              u"開けるのは %1 の画像です。")
        .arg(names.join(QString::fromUtf16(u"、")));
}
