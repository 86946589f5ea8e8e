#include "app/ToolWindows.h"

#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"

ITallySheetWindow *ProgramToolWindowMaker::makeTallySheet(QWidget *owner)
{
    return new TTallySheet(mainConnection(), owner);
}
