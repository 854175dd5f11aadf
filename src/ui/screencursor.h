#pragma once
// The program-wide mouse pointer. Like a single screen setting, not a stack:
// showing the default pointer ends any wait pointer, however many commands
// asked for one.

enum class MousePointer { Default, Hourglass };

void SetMousePointer(MousePointer pointer);
MousePointer CurrentMousePointer();
