#pragma once

#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/ui/ShellWindows.h"
#include "reference/ui/AdminSheet.h"
#include "spotting/ui/JS8Spots.h"
#include "spotting/ui/PnPSpots.h"

// The tool windows of this build, on the main connection. Each is given as its class, so that a
// maker built on this one holds what it made as such.
class ProgramToolWindowMaker : public ToolWindowMaker
{
public:
    TSOTAHistory *makeSOTAHistory(IShellWindow *shell) override;
    TTallySheet *makeTallySheet(IShellWindow *shell) override;
    TActivations *makeActivations(IShellWindow *shell) override;
    TAdminSheet *makeAdminSheet(IShellWindow *shell) override;
    TPnPSpots *makePnPSpots(IShellWindow *shell) override;
    TJS8Spots *makeJS8Spots(IShellWindow *shell) override;
};
