#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// Whether the Caps Lock key is toggled on at this moment, as the windowing system tells it.
//
// On X11 the keyboard's locked modifiers are read through XKB on a connection of our own to
// the display Qt uses. Where the platform tells no such state (the offscreen platform of the
// tests, no X server, Wayland, which shows a client no keyboard state outside its own
// windows) the answer is off.
bool keyboardCapsLockOn();

// Tests set the answer here; an empty function gives the platform's answer again.
void setKeyboardCapsLockSource(std::function<bool()> source);

// The Caps Lock state of the X server `displayName` ("" : the DISPLAY variable);
// nothing when that server cannot be reached or has no XKB.
std::optional<bool> x11CapsLockOn(const QByteArray &displayName);
