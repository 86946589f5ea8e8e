#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"
#include "spotting/SpotServices.h"
#include "spotting/ui/PnPSpots.h"

ITallySheetWindow *ProgramToolWindowMaker::makeTallySheet(QWidget *owner)
{
    return new TTallySheet(mainConnection(), owner);
}

IActivationsWindow *ProgramToolWindowMaker::makeActivations(QWidget *owner)
{
    return new TActivations(mainConnection(), owner);
}

IPnPSpotsWindow *ProgramToolWindowMaker::makePnPSpots(QWidget *owner)
{
    auto *window = new TPnPSpots(owner);
    // A worker the main window's spots refresh starts reports to the open window.
    if (auto *online = dynamic_cast<OnlineSpotServices *>(&spotServices()))
        online->setSpotThreadReceiver(window, [window](const SpotWorkerResult &r) { window->spotThreadComplete(r); });
    return window;
}
