#pragma once
// Acting on a modal window, a file dialog or a message box, while the code
// that opened it waits in its event loop: found among the top-level widgets
// once it is visible.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs action on the first visible top-level Window as soon as one shows.
template <class Window>
void whenShown(std::function<void(Window *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<Window *>(widget);
            if (window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(window);
                return;
            }
        }
    });
    timer->start();
}
