#pragma once
// Holds the user's input while the window's event loop runs for something
// else, and hands it back afterwards in the order it was given, as if that
// something had taken no time.
//
// While an InputHold lives, every mouse, wheel, key, tablet and context-menu
// event and every shortcut, whatever its receiver, is taken from the event
// loop and kept; nothing else is held: paints, moves, resizes, timers, the
// desktop's pings and the close box still run. Actions join the same line
// through inTurn: input that cannot wait as an event, such as a drop, whose
// data lives only while it is delivered, and anything that must not start
// while a hold lives (a second read).
//
// There is one line for the whole application. When the last hold ends, what
// it kept goes back through the event loop, after anything already posted,
// one after the other, each sent to its receiver as it was given and only
// once the one before has returned. Should one of them start a hold of its
// own (a read), the rest wait behind it, with the input given meanwhile after
// them. Until the line is empty, input from the window system joins its end
// too, so that nothing overtakes what was given before it.
//
// Nothing held is lost for a modal window: while one blocks the next held
// input's window, the line waits and goes on once that window is free again.
// Only input whose receiver has gone is dropped.
//
// Pointer events go back made anew from their values, since the device keeps
// moving the points of the events it delivered: a mouse or wheel event as it
// was, a tablet event too, and as the mouse event the toolkit would have made
// of it when its receiver does not take it. Touch events are not held: their
// points cannot be made anew through the toolkit's public interface, and a
// touch that no widget takes (no button and no menu does) reaches them as
// mouse events, which are held.
//
// Input is held at the toolkit's level rather than by excluding user input
// from the event loop, because the platform counts the close box as user
// input, and the close box must end the program at once.

#include <QObject>

#include <functional>

class QEvent;

class InputHold
{
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // Runs action now when no hold lives and no held input waits (or when it
    // is called from held input that runs in its turn); otherwise keeps it at
    // the end of the line, for receiver, to run in its turn unless receiver
    // has gone by then.
    static void inTurn(QObject *receiver, std::function<void()> action);

    // Whether event is input that a hold keeps.
    static bool holds(const QEvent &event);
};
