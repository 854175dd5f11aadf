#pragma once
// Holds the user's input while the window's event loop runs for something
// else, and hands it back afterwards in the order it was given, as if that
// something had taken no time.
//
// While an InputHold lives, every mouse, wheel, key, touch, tablet and
// context-menu event and every shortcut, whatever its receiver, is taken
// from the event loop and kept; nothing else is held: paints, moves,
// resizes, timers, the desktop's pings and the close box still run. When it
// ends, the kept events go back to their receivers, in order, through the
// event loop, so that they run once the command that holds it has returned
// to the loop, after anything the command has already posted. An
// event whose receiver has gone is dropped, and so is one for a window that
// a modal window then blocks, as the toolkit drops input for such windows.
//
// Input is held at the toolkit's level rather than by excluding user input
// from the event loop, because the platform counts the close box as user
// input, and the close box must end the program at once.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QEvent;

class InputHold : public QObject
{
public:
    InputHold();
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // Keeps action, for receiver, among the held input: it runs in its
    // turn, unless receiver has gone by then. For input that cannot wait as
    // an event, such as a drop, whose data lives only while it is delivered.
    void later(QObject *receiver, std::function<void()> action);

    // Whether event is input that a hold keeps.
    static bool holds(const QEvent &event);

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::function<void()> action; // sends the event again, or a later()'s action
    };
    std::vector<Held> held_;
};
