#include "ui/inputhold.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <deque>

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

// Whether a modal window other than receiver's own blocks input to it; one
// that lies in no window (a menu's action, reached by its shortcut) waits
// while any modal window is up.
bool blockedByModal(QObject *receiver)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!modal)
        return false;
    QWindow *window = windowOf(receiver);
    return !window || (window != modal && !modal->isAncestorOf(window, QWindow::IncludeTransients));
}

using Device = QPointer<const QPointingDevice>;

// The mouse event that the toolkit makes of a tablet event nobody took.
QEvent::Type mouseTypeOf(QEvent::Type tablet)
{
    switch (tablet) {
    case QEvent::TabletPress:
        return QEvent::MouseButtonPress;
    case QEvent::TabletRelease:
        return QEvent::MouseButtonRelease;
    default:
        return QEvent::MouseMove;
    }
}

// What sends event again to receiver later, unchanged by the input that
// comes after it: a pointer event is made anew from its values.
std::function<void()> resend(QObject *receiver, const QEvent &event)
{
    QPointer<QObject> to(receiver);
    if (const auto *m = dynamic_cast<const QMouseEvent *>(&event)) {
        return [to, type = m->type(), position = m->position(), scene = m->scenePosition(),
                global = m->globalPosition(), button = m->button(), buttons = m->buttons(),
                modifiers = m->modifiers(), device = Device(m->pointingDevice()), time = m->timestamp()] {
            QMouseEvent again(type, position, scene, global, button, buttons, modifiers, device);
            again.setTimestamp(time);
            QCoreApplication::sendEvent(to, &again);
        };
    }
    if (const auto *w = dynamic_cast<const QWheelEvent *>(&event)) {
        return [to, position = w->position(), global = w->globalPosition(), pixels = w->pixelDelta(),
                angle = w->angleDelta(), buttons = w->buttons(), modifiers = w->modifiers(), phase = w->phase(),
                inverted = w->inverted(), source = w->source(), device = Device(w->pointingDevice()),
                time = w->timestamp()] {
            QWheelEvent again(position, global, pixels, angle, buttons, modifiers, phase, inverted, source, device);
            again.setTimestamp(time);
            QCoreApplication::sendEvent(to, &again);
        };
    }
    if (const auto *t = dynamic_cast<const QTabletEvent *>(&event)) {
        return [to, type = t->type(), position = t->position(), scene = t->scenePosition(),
                global = t->globalPosition(), pressure = t->pressure(), xTilt = t->xTilt(), yTilt = t->yTilt(),
                tangential = t->tangentialPressure(), rotation = t->rotation(), z = t->z(),
                modifiers = t->modifiers(), button = t->button(), buttons = t->buttons(),
                device = Device(t->pointingDevice()), time = t->timestamp()] {
            if (!device)
                return;
            QTabletEvent again(type, device, position, global, pressure, xTilt, yTilt, tangential, rotation, z,
                               modifiers, button, buttons);
            again.setTimestamp(time);
            again.setAccepted(false);
            QCoreApplication::sendEvent(to, &again);
            if (again.isAccepted() || !to)
                return;
            QMouseEvent mouse(mouseTypeOf(type), position, scene, global, button, buttons, modifiers,
                              Qt::MouseEventSynthesizedByQt, device);
            mouse.setTimestamp(time);
            QCoreApplication::sendEvent(to, &mouse);
        };
    }
    return [to, copy = std::shared_ptr<QEvent>(event.clone())] { QCoreApplication::sendEvent(to, copy.get()); };
}

// The application's one line of held input, and the filter that fills it.
class Line : public QObject
{
public:
    static Line &get()
    {
        static QPointer<Line> line;
        if (!line)
            line = new Line;
        return *line;
    }

    void hold() { ++holds_; }

    void release()
    {
        if (--holds_ == 0)
            post();
    }

    void inTurn(QObject *receiver, std::function<void()> action)
    {
        if (holds_ == 0 && (held_.empty() || running_)) {
            action();
            return;
        }
        keep(receiver, std::move(action));
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::WindowUnblocked && !held_.empty()) {
            post();
            return false;
        }
        if (!InputHold::holds(*event))
            return false;
        // With no hold, only new input from the window system waits behind
        // the line, between the held ones it sends; what one of them sends on,
        // and the input given while one runs, go through, as they would
        // during any command, and so does everything for a modal window.
        if (holds_ == 0
            && (held_.empty() || running_ || !event->spontaneous() || QGuiApplication::modalWindow()))
            return false;
        keep(receiver, resend(receiver, *event));
        event->accept(); // taken: neither passed on to a parent nor made into another event
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::function<void()> action; // sends the event again, or an inTurn()'s action
    };

    Line() : QObject(QCoreApplication::instance()) { QCoreApplication::instance()->installEventFilter(this); }

    void keep(QObject *receiver, std::function<void()> action)
    {
        held_.push_back({receiver, std::move(action)});
        if (holds_ == 0)
            post();
    }

    // The line goes on once the event loop comes to it, after what is
    // already posted.
    void post()
    {
        if (posted_)
            return;
        posted_ = true;
        QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
    }

    // Sends what is held, in turn, until a modal window blocks the next one
    // or the line is empty. What one of them starts runs to its end before
    // the next: a hold of its own, and the input it keeps, join the line.
    void run()
    {
        posted_ = false;
        if (holds_ > 0 || running_)
            return; // the hold's end, or the running one's return, goes on
        while (!held_.empty()) {
            if (!held_.front().receiver) {
                held_.pop_front();
                continue;
            }
            if (blockedByModal(held_.front().receiver))
                return; // the window's unblocking goes on
            const Held next = std::move(held_.front());
            held_.pop_front();
            running_ = true;
            struct Ran {
                bool &running;
                ~Ran() { running = false; }
            } ran{running_};
            next.action();
            if (holds_ > 0)
                return; // a hold begun inside and still living goes on when it ends
        }
    }

    std::deque<Held> held_;
    int holds_ = 0;
    bool running_ = false; // a held one is being sent
    bool posted_ = false;  // the line's next turn is posted
};

} // namespace

InputHold::InputHold()
{
    Line::get().hold();
}

InputHold::~InputHold()
{
    Line::get().release();
}

void InputHold::inTurn(QObject *receiver, std::function<void()> action)
{
    Line::get().inTurn(receiver, std::move(action));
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
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
