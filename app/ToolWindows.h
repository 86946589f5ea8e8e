#pragma once

#include "core/ui/ShellWindows.h"

// The tool windows of this build, on the main connection.
class ProgramToolWindowMaker : public ToolWindowMaker
{
public:
    ISOTAHistoryWindow *makeSOTAHistory(QWidget *owner) override;
    ITallySheetWindow *makeTallySheet(QWidget *owner) override;
    IActivationsWindow *makeActivations(QWidget *owner) override;
    IAdminSheetWindow *makeAdminSheet(QWidget *owner) override;
    IPnPSpotsWindow *makePnPSpots(QWidget *owner) override;
    IJS8SpotsWindow *makeJS8Spots(QWidget *owner) override;
};
