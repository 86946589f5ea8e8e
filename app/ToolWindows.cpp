#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"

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
