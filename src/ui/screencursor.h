#pragma once
// The program-wide mouse pointer. Like a single screen setting, not a stack:
// showing the default pointer ends any wait pointer, however many commands
// asked for one.

enum class MousePointer { Default, Hourglass };

void SetMousePointer(MousePointer pointer);
MousePointer CurrentMousePointer();

// The wait pointer for as long as it lives, then the pointer as it was
// before, however its scope ends: a wait inside a command that already
// shows the wait pointer leaves it showing.
class WaitPointer
{
public:
    WaitPointer() : before_(CurrentMousePointer()) { SetMousePointer(MousePointer::Hourglass); }
    ~WaitPointer() { SetMousePointer(before_); }
    WaitPointer(const WaitPointer &) = delete;
    WaitPointer &operator=(const WaitPointer &) = delete;

private:
    MousePointer before_;
};
