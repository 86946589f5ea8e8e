#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"
#include "reference/ui/AdminSheet.h"
#include "spotting/SpotServices.h"
#include "spotting/ui/PnPSpots.h"

ISOTAHistoryWindow *ProgramToolWindowMaker::makeSOTAHistory(QWidget *owner)
{
    return new TSOTAHistory(mainConnection(), owner);
}

ITallySheetWindow *ProgramToolWindowMaker::makeTallySheet(QWidget *owner)
{
    return new TTallySheet(mainConnection(), owner);
}

IActivationsWindow *ProgramToolWindowMaker::makeActivations(QWidget *owner)
{
    return new TActivations(mainConnection(), owner);
}

IAdminSheetWindow *ProgramToolWindowMaker::makeAdminSheet(QWidget *owner)
{
    // The park list, the directory synchronisations and the shared files install their
    // commands here as they come.
    AdminSheetCommands commands;
    return new TAdminSheet(mainConnection(), owner, std::move(commands));
}

IPnPSpotsWindow *ProgramToolWindowMaker::makePnPSpots(QWidget *owner)
{
    auto *window = new TPnPSpots(owner);
    // A worker the main window's spots refresh starts reports to the open window.
    if (auto *online = dynamic_cast<OnlineSpotServices *>(&spotServices()))
        online->setSpotThreadReceiver(window, [window](const SpotWorkerResult &r) { window->spotThreadComplete(r); });
    return window;
}
