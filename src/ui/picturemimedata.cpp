/*
 * Offers a held picture to other programs through the clipboard or a drag, encoding a kind only
 * when retrieveData asks for it. formats lists every picture type offered, plus text/uri-list when
 * a file path was given, and hasFormat checks against that list. fileList writes the PNG file
 * once, remembered in written_, and answers with the file's URL.
 */
#include "ui/picturemimedata.h"

#include "files/picturetransfer.h"

#include <QSaveFile>
#include <QUrl>

#include <new>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
} // namespace

PictureMimeData::PictureMimeData(Picture picture, QString file) : picture_(std::move(picture)), file_(std::move(file))
{
}

QStringList PictureMimeData::formats() const
{
    QStringList kinds;
    for (const char *type : kOfferedPictureTypes)
        kinds << QString::fromLatin1(type);
    if (!file_.isEmpty())
        kinds << kUriList;
    return kinds;
}

bool PictureMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

// A request is answered or given nothing; it never throws into the toolkit.
QVariant PictureMimeData::retrieveData(const QString &mimeType, QMetaType) const
{
    try {
        if (mimeType == kUriList)
            return file_.isEmpty() ? QByteArray() : fileList();
        for (const char *type : kOfferedPictureTypes)
            if (mimeType == QLatin1String(type))
                return EncodePicture(picture_, type);
    } catch (...) {
    }
    return {};
}

QByteArray PictureMimeData::fileList() const
{
    if (!written_) {
        QSaveFile file(file_);
        // Any failed step answers with no list and leaves written_ false, so a later request tries
        // the write again.
        if (!file.open(QIODevice::WriteOnly) || file.write(EncodePicture(picture_, "image/png")) < 0 || !file.commit())
            return {};
        written_ = true;
    }
    return QUrl::fromLocalFile(file_).toEncoded() + "\r\n";
}
