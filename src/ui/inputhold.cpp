#include "ui/inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// The top-level window that receiver's input goes to.
QWindow *windowOf(QObject *receiver)
{
    if (auto *window = qobject_cast<QWindow *>(receiver))
        return window;
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window()->windowHandle();
    return nullptr;
}

// Whether a modal window other than receiver's own blocks input to it.
bool blockedByModal(QObject *receiver)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!modal)
        return false;
    QWindow *window = windowOf(receiver);
    return window && window != modal && !modal->isAncestorOf(window, QWindow::IncludeTransients);
}

} // namespace

InputHold::InputHold()
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // Each is sent when it is its turn, and only then is it known whether a
    // modal window has come up meanwhile.
    for (Held &h : held_) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [h = std::move(h)] {
                if (!h.receiver || blockedByModal(h.receiver))
                    return;
                if (h.event)
                    QCoreApplication::sendEvent(h.receiver, h.event.get());
                else
                    h.action();
            },
            Qt::QueuedConnection);
    }
}

void InputHold::later(QObject *receiver, std::function<void()> action)
{
    held_.push_back({receiver, nullptr, std::move(action)});
}

bool InputHold::holds(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool InputHold::eventFilter(QObject *receiver, QEvent *event)
{
    if (!holds(*event))
        return false;
    held_.push_back({receiver, std::shared_ptr<QEvent>(event->clone()), {}});
    return true;
}
