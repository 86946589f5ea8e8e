#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"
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
    return new TPnPSpots(owner);
}
