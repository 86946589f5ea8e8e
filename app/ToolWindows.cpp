#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"

ITallySheetWindow *ProgramToolWindowMaker::makeTallySheet(QWidget *owner)
{
    return new TTallySheet(mainConnection(), owner);
}

IActivationsWindow *ProgramToolWindowMaker::makeActivations(QWidget *owner)
{
    return new TActivations(mainConnection(), owner);
}
