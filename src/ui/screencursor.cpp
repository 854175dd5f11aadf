/*
 * Treats Qt's override-cursor stack as one setting: the wait cursor is pushed only when none is
 * set, and the default pops every override.
 */
#include "ui/screencursor.h"

#include <QCursor>
#include <QGuiApplication>

void SetMousePointer(MousePointer pointer)
{
    if (pointer == MousePointer::Hourglass) {
        if (!QGuiApplication::overrideCursor())
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

MousePointer CurrentMousePointer()
{
    return QGuiApplication::overrideCursor() ? MousePointer::Hourglass : MousePointer::Default;
}
