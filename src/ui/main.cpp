// Lumivex: colour effects on one picture at a time.
//
// Usage: lumivex [FILE...] opens the first FILE as Open does, and the window
// shows fitted to that picture, centred; a desktop's "Open with" hands the
// file over this way. A file whose read takes more than a moment shows the
// window meanwhile, with the start picture (MainWindow::openAtStart).

#include "ui/main_window.h"

#include "files/pictureloader.h"
#include "picture/passes.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Before any thread starts: the window's and the reading worker's
    // decoders read it.
    SetPictureAllocationLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumivex"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumivex"));
    InstallQtTranslations();
    // The vibration pass lets pending events run after each row.
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });

    MainWindow frmMain;
    // Qt has taken its own options out of the arguments; the rest are files.
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (!files.isEmpty())
        frmMain.openAtStart(QDir::current().absoluteFilePath(files.first()));
    if (!frmMain.isVisible())
        frmMain.showCentred();
    return app.exec();
}
