#pragma once

#include "ConversionBatch.h"

#include <functional>

class TfrmShell;

// The conversion batch drawn on the main window: its captions, log counter, progress bar,
// error list and counter, and its stop flag (set by "Stop Analysis/Update process" or by a
// request to close the window).
class ShellBatchView : public BatchView
{
public:
    // Without real pauses the waits are skipped (tests); events are still processed.
    explicit ShellBatchView(TfrmShell &shell, bool realPauses = true);

    void resetCaptions() override;
    void setPathCaption(const QString &caption) override;
    void setParkCaption(const QString &caption) override;
    void setActivationCaptions(const QString &caption) override;
    void setQsoCountCaption(int n) override;
    void setP2PCountCaption(int n) override;
    void showErrors(int nErrCount) override;

    void setLogCountVisible(bool visible) override;
    void setLogCount(int n) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent) override;
    void errorsChanged(const ErrorList &errors) override;
    void conversionEnded(const ConversionResult &result) override;
    void pumpEvents() override;
    void pause(int milliseconds) override;
    void openFile(const QString &path) override;
    bool stopRequested() const override;

private:
    TfrmShell &m_shell;
    bool m_realPauses;
};

struct ShellBatchOptions
{
    bool realPauses = true;
    // Empty: the program's online probe and park-list check.
    BatchChecks checks;
};

// "Open ADIF": clears the stop flag, lets the user choose the logs, saves and closes the
// Parks Administration and tally sheet windows when open, then converts the logs with the
// commands that could start a second batch or close the program disabled. An error of the
// database leaves by exception (the command's handler shows it).
void ProcessADIFs(TfrmShell &shell);
void ProcessADIFs(TfrmShell &shell, const ShellBatchOptions &options);
