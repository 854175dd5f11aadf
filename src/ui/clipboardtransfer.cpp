/*
 * Decides what a paste opens from a QMimeData, and keeps the paste action's enabled state in step
 * with the clipboard. PasteSourceOf tries a local file that IsPictureFile accepts, then raw data
 * of a kTakenPictureTypes kind, then an in-process image encoded as PNG, then the first local
 * file. OffersPaste answers from the formats and file list alone. ClipboardTransfer calls follow
 * at construction and on each dataChanged.
 */
#include "ui/clipboardtransfer.h"

#include "files/picturetransfer.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

// The first kind of picture data held, in the order preferred.
QString pictureKind(const QMimeData *data)
{
    const QStringList held = data->formats();
    for (const char *type : kTakenPictureTypes)
        if (held.contains(QLatin1String(type)))
            return QString::fromLatin1(type);
    return {};
}

} // namespace

PasteSource PasteSourceOf(const QMimeData *data)
{
    if (!data)
        return {};
    const QStringList files = localFiles(data);
    for (const QString &file : files)
        if (IsPictureFile(file))
            return {{}, file};
    const QString kind = pictureKind(data);
    if (!kind.isEmpty()) {
        QByteArray bytes = data->data(kind);
        if (!bytes.isEmpty())
            return {bytes, {}};
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            try {
                // If PngOfImage throws, the exception is dropped and the paste falls through to
                // the file list.
                return {PngOfImage(image), {}};
            } catch (...) {
            }
        }
    }
    if (!files.isEmpty())
        return {{}, files.first()};
    return {};
}

bool OffersPaste(const QMimeData *data)
{
    // A held kind enables paste even when its bytes later turn out empty.
    return data && (!pictureKind(data).isEmpty() || data->hasImage() || !localFiles(data).isEmpty());
}

ClipboardTransfer::ClipboardTransfer(QAction *paste, QObject *parent) : QObject(parent), paste_(paste)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardTransfer::follow);
    // Sets the starting state, since dataChanged reports only later changes.
    follow();
}

PasteSource ClipboardTransfer::clipboardSource()
{
    return PasteSourceOf(QGuiApplication::clipboard()->mimeData());
}

void ClipboardTransfer::follow()
{
    // QPointer reads null once the action is destroyed, and nothing is set.
    if (paste_)
        paste_->setEnabled(OffersPaste(QGuiApplication::clipboard()->mimeData()));
}
