/*
 * Holds the installed tool-window maker and the base maker that makes no windows, gives each
 * ToolWindow a name, and maps a ToolWindow to its open widget in ShellToolWindows. g_maker starts
 * on g_noWindows, so until setToolWindowMaker installs another maker every make call returns null
 * and ToolWindowSlot::show returns null.
 */
#include "core/ui/ShellWindows.h"

#include "platform/Seam.h"

namespace {
ToolWindowMaker g_noWindows;
Seam<ToolWindowMaker> g_maker{g_noWindows};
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
    // Reached only for a value outside the enum, for example one cast from an int; the caller gets
    // an empty name.
    return QString();
}

ISOTAHistoryWindow *ToolWindowMaker::makeSOTAHistory(IShellWindow *)
{
    // A derived maker overrides only the windows it has; the rest keep these null results.
    return nullptr;
}

ITallySheetWindow *ToolWindowMaker::makeTallySheet(IShellWindow *)
{
    return nullptr;
}

IActivationsWindow *ToolWindowMaker::makeActivations(IShellWindow *)
{
    return nullptr;
}

IJS8SpotsWindow *ToolWindowMaker::makeJS8Spots(IShellWindow *)
{
    return nullptr;
}

IPnPSpotsWindow *ToolWindowMaker::makePnPSpots(IShellWindow *)
{
    return nullptr;
}

IAdminSheetWindow *ToolWindowMaker::makeAdminSheet(IShellWindow *)
{
    return nullptr;
}

ToolWindowMaker &toolWindowMaker()
{
    return g_maker.get();
}

void setToolWindowMaker(ToolWindowMaker *maker)
{
    g_maker.set(maker);
}

QWidget *ShellToolWindows::widget(ToolWindow w) const
{
    switch (w) {
    case ToolWindow::SOTAHistory:
        return sotaHistory.widget();
    case ToolWindow::TallySheet:
        return tallySheet.widget();
    case ToolWindow::Activations:
        return activations.widget();
    case ToolWindow::JS8Spots:
        return js8Spots.widget();
    case ToolWindow::PnPSpots:
        return pnpSpots.widget();
    case ToolWindow::AdminSheet:
        return adminSheet.widget();
    }
    // Same fallback as toolWindowName: a value outside the enum has no window.
    return nullptr;
}

bool ShellToolWindows::closeAll()
{
    // Every open window is asked to close even after one refuses; the result is false if any
    // refused, while the others still close.
    bool all = true;
    for (ToolWindow w : kToolWindowCloseOrder)
        if (QWidget *tool = widget(w); tool && !tool->close())
            all = false;
    return all;
}
