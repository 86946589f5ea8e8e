#include "core/ui/FormPosition.h"

#include "core/Reg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void ReadFormPosition(QWidget *window)
{
    const QRect g = window->geometry();
    FormPosition pos = readFormPosition(window->windowTitle(), {g.x(), g.y(), g.width(), g.height()});
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        pos = keepOnScreen(pos, screen->size());
    window->setGeometry(pos.left, pos.top, pos.width, pos.height);
}

void WriteFormPosition(QWidget *window)
{
    const QRect g = window->geometry();
    writeFormPosition(window->windowTitle(), {g.x(), g.y(), g.width(), g.height()});
}
