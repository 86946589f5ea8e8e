#pragma once

#include "conversion/ConversionBatch.h"

#include <memory>

struct ShellBatchOptions
{
    bool realPauses = true;
    // The online probe comes from the caller (the main window passes the program's); an empty
    // park-list check is the program's.
    BatchChecks checks;
};

// What "Open ADIF" needs of the main window. The main window implements it, so the batch
// knows no window class.
class ShellBatchHost
{
public:
    virtual ~ShellBatchHost() = default;
    // The window's captions, log counter, progress bar, error list and counter, and its stop
    // flag (set by "Stop Analysis/Update process" or by a request to close the window), as the
    // batch's view. Without real pauses the waits are skipped (tests); events are still processed.
    virtual std::unique_ptr<BatchView> makeBatchView(bool realPauses) = 0;
    // The batch's error list once the batch is over (a database error included): the window
    // goes on showing it, and other commands' errors count on from it.
    virtual void keepErrors(ErrorList errors) = 0;
    virtual void clearStop() = 0;
    // "Save && Close" of the Parks Administration and tally sheet windows when they are open.
    virtual void saveAndCloseEditors() = 0;
};

// "Open ADIF": clears the stop flag, lets the user choose the logs, saves and closes the
// Parks Administration and tally sheet windows when open, then converts the logs with the
// commands that could start a second batch or close the program disabled. An error of the
// database leaves by exception (the command's handler shows it).
void ProcessADIFs(ShellBatchHost &shell, const ShellBatchOptions &options = {});
