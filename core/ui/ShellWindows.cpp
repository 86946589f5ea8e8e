#include "ShellWindows.h"

#include <QPointer>
#include <QWidget>
#include <map>

namespace {

struct Entry
{
    QPointer<QWidget> window;
    ToolWindowFactory factory;
};

std::map<ToolWindow, Entry> &registry()
{
    static std::map<ToolWindow, Entry> r;
    return r;
}

} // namespace

QString toolWindowName(ToolWindow w)
{
    switch (w) {
    case ToolWindow::SOTAHistory:
        return QStringLiteral("SOTAHistory");
    case ToolWindow::TallySheet:
        return QStringLiteral("TallySheet");
    case ToolWindow::Activations:
        return QStringLiteral("Activations");
    case ToolWindow::JS8Spots:
        return QStringLiteral("JS8Spots");
    case ToolWindow::PnPSpots:
        return QStringLiteral("PnPSpots");
    case ToolWindow::AdminSheet:
        return QStringLiteral("AdminSheet");
    }
    return QString();
}

void setToolWindowFactory(ToolWindow w, ToolWindowFactory factory)
{
    registry()[w].factory = std::move(factory);
}

bool hasToolWindowFactory(ToolWindow w)
{
    auto it = registry().find(w);
    return it != registry().end() && bool(it->second.factory);
}

QWidget *toolWindow(ToolWindow w)
{
    auto it = registry().find(w);
    return it == registry().end() ? nullptr : it->second.window.data();
}

void setToolWindow(ToolWindow w, QWidget *window)
{
    registry()[w].window = window;
}

QWidget *showToolWindow(ToolWindow w, QWidget *owner)
{
    Entry &e = registry()[w];
    if (!e.window) {
        if (!e.factory)
            return nullptr;
        e.window = e.factory(owner);
        if (!e.window)
            return nullptr;
    }
    e.window->show();
    e.window->raise();
    e.window->activateWindow();
    return e.window;
}
