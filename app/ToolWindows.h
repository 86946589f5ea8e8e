#pragma once

#include "core/ui/ShellWindows.h"

// The tool windows of this build, on the main connection.
class ProgramToolWindowMaker : public ToolWindowMaker
{
public:
    ISOTAHistoryWindow *makeSOTAHistory(IShellWindow *shell) override;
    ITallySheetWindow *makeTallySheet(IShellWindow *shell) override;
    IActivationsWindow *makeActivations(IShellWindow *shell) override;
    IAdminSheetWindow *makeAdminSheet(IShellWindow *shell) override;
    IPnPSpotsWindow *makePnPSpots(IShellWindow *shell) override;
    IJS8SpotsWindow *makeJS8Spots(IShellWindow *shell) override;
};
