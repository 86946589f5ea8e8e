#include "platform/KeyboardState.h"

#include <QGuiApplication>

#include <cstdio>

// Prints what the program would put into its dialog: the Caps Lock state as the platform
// Qt runs on tells it ("on" or "off"), then the platform's name.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::printf("%s %s\n", keyboardCapsLockOn() ? "on" : "off", qPrintable(QGuiApplication::platformName()));
    return 0;
}
