#pragma once
// The guards that commands arm. A failing step throws; a guard decides what
// that failure means for the command.

#include <exception>
#include <utility>

// Go-on guard: runs one step; if it fails, the step is skipped and the
// command goes on with the next. Whatever the step was to set keeps the value
// it had.
template <class Step>
void GoOn(Step &&step) noexcept
{
    try {
        std::forward<Step>(step)();
    } catch (...) {
    }
}

// End-quietly guard: runs a whole command; at its first failing step the
// command ends at once, leaving in place what its earlier steps did. Returns
// whether the command ran to its end.
template <class Command>
bool EndQuietly(Command &&command) noexcept
{
    try {
        std::forward<Command>(command)();
        return true;
    } catch (...) {
        return false;
    }
}

// The go-on guard over a sequence of steps, in order.
template <class... Steps>
void GoOnEach(Steps &&...steps) noexcept
{
    (GoOn(std::forward<Steps>(steps)), ...);
}
