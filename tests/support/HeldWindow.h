#pragma once

#include "core/ui/ShellWindows.h"

#include <QPointer>

// The window a test's maker made of a kind, while it is the one the main window's slot holds
// (null once closed): a test reaches the window a command opened by its class, as its maker
// made it, without casting what the main window holds.
template <class Window, class Interface>
Window *heldWindow(const ToolWindowSlot<Interface> &slot, const QPointer<Window> &made)
{
    return made && slot.get() == made.data() ? made.data() : nullptr;
}
