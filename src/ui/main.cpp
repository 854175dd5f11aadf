// Lumivex: colour effects on one picture at a time.

#include "ui/main_window.h"

#include "effects/shake.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumivex"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumivex"));
    // The vibration pass lets pending events run after each row.
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });

    MainWindow frmMain;
    const QRect screen = frmMain.screen()->availableGeometry();
    frmMain.move(screen.center() - frmMain.rect().center());
    frmMain.show();
    return app.exec();
}
