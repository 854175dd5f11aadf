#pragma once
// Dragging the working picture out of the window, to another program: as
// picture data (PNG, BMP, JPEG) for chat programs, editors and office
// suites, and as a PNG file for file managers (PictureMimeData).
//
// The file lies in a private folder of its own (readable by its owner
// alone), made at the first drag, and is named after the opened file, its
// suffix made .png, or 画像.png for a picture with no file behind it; it is
// written only when the program dropped on asks for it. removeFiles takes
// the folder and every file in it away; the main window calls it as the
// program ends, and so does the destructor.
//
// A drop of the dragged picture on this program's own window is no Open:
// isOwnDrag tells such data apart.

#include "pixels/picturevalue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class QTemporaryDir;
class QWidget;

class DragOut : public QObject
{
public:
    explicit DragOut(QObject *parent = nullptr);
    ~DragOut() override;

    // Drags picture out of source, opened from openedPath (empty: none),
    // until it is dropped or given up.
    void start(QWidget *source, const Picture &picture, const QString &openedPath);

    // Runs the drag, by default QDrag::exec offering a copy. Tests replace it.
    std::function<void(QDrag &drag)> run;

    // The folder the files go to; empty before the first drag or once removed.
    QString folder() const;
    void removeFiles();

    static bool isOwnDrag(const QMimeData *data);

private:
    std::unique_ptr<QTemporaryDir> folder_;
};
