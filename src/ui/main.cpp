// Lumivex: colour effects on one picture at a time.
//
// Usage: lumivex [FILE...] opens the first FILE as Open does, before the
// window first shows, so that the window first shows fitted to that picture,
// centred; a desktop's "Open with" hands the file over this way.

#include "ui/main_window.h"

#include "picture/passes.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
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
        frmMain.openPath(QDir::current().absoluteFilePath(files.first()));
    frmMain.showCentred();
    return app.exec();
}
