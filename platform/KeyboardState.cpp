/*
 * Answers whether Caps Lock is on. A test source, set under a mutex, answers first; otherwise,
 * only in a GUI application on Qt's xcb platform, a new X connection reads the XKB locked
 * modifiers and is closed again.
 */
#include "platform/KeyboardState.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::function<bool()> g_source;

} // namespace

std::optional<bool> x11CapsLockOn(const QByteArray &displayName)
{
    Display *display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return std::nullopt;
    std::optional<bool> on;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbStateRec state{};
    if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)
        && XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        on = (state.locked_mods & LockMask) != 0;
    XCloseDisplay(display);
    return on;
}

void setKeyboardCapsLockSource(std::function<bool()> source)
{
    std::lock_guard<std::mutex> g(g_mutex);
    g_source = std::move(source);
}

bool keyboardCapsLockOn()
{
    {
        std::lock_guard<std::mutex> g(g_mutex);
        // The source runs with the mutex held, so it must not call setKeyboardCapsLockSource.
        if (g_source)
            return g_source();
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // An X server that cannot be reached, or that has no XKB, counts as off.
    return x11CapsLockOn(qgetenv("DISPLAY")).value_or(false);
}
