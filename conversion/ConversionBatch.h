#pragma once

#include "conversion/ConversionTypes.h"
#include "conversion/LogConverter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

struct FileRequest;
struct TSettings;

// The main window as the conversion batch sees it. The caption methods, errorsChanged and the
// two questions come from ConversionObserver (the engine writes and asks them per log; the batch
// also tells errorsChanged when a run empties its list); afterParkToPark and openForReview are
// the batch's business and never reach the view.
class BatchView : public ConversionObserver
{
public:
    virtual void setLogCountVisible(bool) {} // stLogCount
    virtual void setLogCount(int) {}         // stLogCount: "Logs: " + n
    virtual void setProgressVisible(bool) {} // ProgressBar1
    virtual void setProgress(int) {}         // ProgressBar1, 0..100
    // One log is done (converted or not): the window keeps what outlives it (aParkName).
    virtual void conversionEnded(const ConversionResult &) {}
    // Lets the window paint and take commands (the stop command among them).
    virtual void pumpEvents() {}
    // Waits while the window keeps working, ending early when the stop command comes
    // (waitUnlessStopped); a view may skip the wait (tests).
    virtual void pause(int /*milliseconds*/) {}
    // Opens a converted log in the desktop's program for it.
    virtual void openFile(const QString &) {}
    virtual bool stopRequested() const { return false; }
};

// The online probe and the park-list currency check the batch asks before each log.
struct BatchChecks
{
    std::function<bool()> checkOnline;                    // true when online
    std::function<bool(const QString &)> checkForParkUpdate; // true when the prefix's list is out of date
};

enum class BatchEnd {
    Completed,     // every file was handled; the summary was shown
    FileNameError, // a file name with a blank stopped the batch
    ParkListCancel, // Cancel in "Parks List out-of-date"
    Halted         // the stop command (or a close request) after a file
};

struct BatchResult
{
    BatchEnd end = BatchEnd::Completed;
    QList<ConversionResult> logs; // one per file handled, in order
    int converted() const;
};

// The conversion batch of "Open ADIF": each chosen log in turn, with the park-list check
// before it, the engine's conversion, the log counter, a one-second pause with the window
// alive, the stop flag, the progress bar, and at the end the error summary or the
// "logs completed" message. Main thread; reads and updates the live settings (brPromptReview
// switched on by a log with errors stays on; bmCheckedOK is the park-list check's).
class ConversionBatch
{
public:
    ConversionBatch(ParkPairSource &parks, TallySink &tally, BatchView &view, BatchChecks checks);

    // `files` are full paths in the order they were chosen; they keep their case. An error
    // of the database leaves at once (thrown) with the window's error list up to date.
    BatchResult run(const QStringList &files);

    const ErrorList &errors() const { return m_errors; }
    // The list, for whoever shows it once the batch is over.
    ErrorList takeErrors() { return std::exchange(m_errors, {}); }
    // Wraps every device a conversion writes to (tests: a device that fails).
    void setOutputWrapper(OutputWrapper wrap) { m_converter.setOutputWrapper(std::move(wrap)); }

    static constexpr int kPauseAfterLogMs = 1000;
    static constexpr int kPauseAfterParkToParkMs = 1000;
    static constexpr int kPauseBeforeReviewMs = 2000;

private:
    class EngineObserver : public ConversionObserver
    {
    public:
        explicit EngineObserver(BatchView &view) : m_view(view) {}
        void resetCaptions() override { m_view.resetCaptions(); }
        void setPathCaption(const QString &c) override { m_view.setPathCaption(c); }
        void setParkCaption(const QString &c) override { m_view.setParkCaption(c); }
        void setActivationCaptions(const QString &c) override { m_view.setActivationCaptions(c); }
        void setQsoCountCaption(int n) override { m_view.setQsoCountCaption(n); }
        void setP2PCountCaption(int n) override { m_view.setP2PCountCaption(n); }
        void contactsCounted() override { m_view.contactsCounted(); }
        void errorsChanged(const ErrorList &errors) override { m_view.errorsChanged(errors); }
        void afterParkToPark() override;
        void keepAlive() override { m_view.pumpEvents(); }
        void openForReview(const QString &path) override;
        void noPairAvailable(const ConversionQuestion &q) override { m_view.noPairAvailable(q); }
        bool confirmConversion(const ConversionQuestion &q) override { return m_view.confirmConversion(q); }

    private:
        BatchView &m_view;
    };

    bool parkListAllowsConversion();

    BatchView &m_view;
    BatchChecks m_checks;
    ErrorList m_errors;
    EngineObserver m_observer;
    LogConverter m_converter;
};

// Waits with the event loop running, so the window keeps painting and takes its commands,
// and ends as soon as `stopRequested` turns true (asked on entry and every kStopPollMs).
// True when the whole time passed, false when the stop ended the wait. Main thread.
bool waitUnlessStopped(int milliseconds, const std::function<bool()> &stopRequested);
inline constexpr int kStopPollMs = 20;

// What the conversion of one log reads from the settings.
ConversionSettings conversionSettings(const TSettings &s);

// The file dialog of "Open ADIF".
FileRequest openAdifRequest(const TSettings &s);
// The activity-log lines when the file dialog was cancelled.
QStringList adifSelectionCancelledLines();
