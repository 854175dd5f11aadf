#include "ui/inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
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

// What sends event again to receiver later, unchanged by the input that
// comes after it. A pointer event's points are the device's running state,
// which the next input moves, so a mouse or wheel event is made anew, from
// its values, when it is sent.
std::function<void()> resend(QObject *receiver, const QEvent &event)
{
    QPointer<QObject> to(receiver);
    if (const auto *m = dynamic_cast<const QMouseEvent *>(&event)) {
        return [to, type = m->type(), position = m->position(), scene = m->scenePosition(),
                global = m->globalPosition(), button = m->button(), buttons = m->buttons(),
                modifiers = m->modifiers(), device = QPointer<const QPointingDevice>(m->pointingDevice()),
                time = m->timestamp()] {
            QMouseEvent again(type, position, scene, global, button, buttons, modifiers, device);
            again.setTimestamp(time);
            QCoreApplication::sendEvent(to, &again);
        };
    }
    if (const auto *w = dynamic_cast<const QWheelEvent *>(&event)) {
        return [to, position = w->position(), global = w->globalPosition(), pixels = w->pixelDelta(),
                angle = w->angleDelta(), buttons = w->buttons(), modifiers = w->modifiers(), phase = w->phase(),
                inverted = w->inverted(), source = w->source(),
                device = QPointer<const QPointingDevice>(w->pointingDevice()), time = w->timestamp()] {
            QWheelEvent again(position, global, pixels, angle, buttons, modifiers, phase, inverted, source, device);
            again.setTimestamp(time);
            QCoreApplication::sendEvent(to, &again);
        };
    }
    return [to, copy = std::shared_ptr<QEvent>(event.clone())] { QCoreApplication::sendEvent(to, copy.get()); };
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
                if (h.receiver && !blockedByModal(h.receiver))
                    h.action();
            },
            Qt::QueuedConnection);
    }
}

void InputHold::later(QObject *receiver, std::function<void()> action)
{
    held_.push_back({receiver, std::move(action)});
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
    held_.push_back({receiver, resend(receiver, *event)});
    return true;
}
