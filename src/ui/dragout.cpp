/*
 * Starts a drag of the working picture as PictureMimeData, which carries the picture and a file
 * path. The path lies in a temporary folder that is made at the first drag and kept until
 * removeFiles or destruction. When the folder cannot be made, the drag still runs, with an empty
 * path.
 */
#include "ui/dragout.h"

#include "ui/picturemimedata.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

namespace {

QString fileNameFor(const QString &openedPath)
{
    const QString base = QFileInfo(openedPath).completeBaseName();
    // completeBaseName drops only the last suffix: /a/photo.tar.gz gives photo.tar.png.
    return (base.isEmpty() ? QString::fromUtf16(u"画像") : base) + QStringLiteral(".png");
}

} // namespace

DragOut::DragOut(QObject *parent) : QObject(parent)
{
    run = [](QDrag &drag) { drag.exec(Qt::CopyAction); };
}

DragOut::~DragOut() = default;

void DragOut::start(QWidget *source, const Picture &picture, const QString &openedPath)
{
    if (picture.isEmpty())
        return;
    if (!folder_) {
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumivex-XXXXXX"));
        if (!folder_->isValid())
            folder_.reset();
    }
    // Each drag its own file, written afresh when asked for.
    QString file;
    if (folder_) {
        file = folder_->filePath(fileNameFor(openedPath));
        // Deletes the file an earlier drag of the same name left behind.
        QFile::remove(file);
    }
    auto *drag = new QDrag(source);
    drag->setMimeData(new PictureMimeData(picture, file));
    run(*drag);
    drag->deleteLater();
}

QString DragOut::folder() const
{
    return folder_ ? folder_->path() : QString();
}

void DragOut::removeFiles()
{
    folder_.reset();
}

bool DragOut::isOwnDrag(const QMimeData *data)
{
    return qobject_cast<const PictureMimeData *>(data) != nullptr;
}
