#pragma once

#include "conversion/ShellBatch.h"
#include "core/ActivityLog.h"
#include "core/ErrorSink.h"
#include "core/ShellLoop.h"
#include "core/abcDialog.h"
#include "core/ui/ShellWindows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class ActivityLogView;
class QProgressBar;
class QTimer;
class QToolBar;
class QWidget;
class UpdateServer;

// The main window: menus and tool bar, the activity log (the program's journal, installed as
// the process-wide ActivityLog sink), the status captions of a conversion, the error list,
// the stop flag of long loops, the tool windows it opened and the update server's client.
// Its widgets are its own: other parts draw on it through the interfaces it implements.
//
// Main thread only. Worker threads reach it through the queued signals UmUpdateFromThread
// (mail about to be sent) and UmDecThreadCount (mail sent).
class TfrmShell : public QMainWindow,
                  public ActivityLog,
                  public LongLoopHost,
                  public ShellBatchHost,
                  public ErrorSink,
                  public IShellWindow
{
    Q_OBJECT
public:
    explicit TfrmShell(QWidget *parent = nullptr);
    ~TfrmShell() override;

    // LongLoopHost
    void longLoopStarted() override;
    void longLoopEnded() override;
    void pumpMessages() override;
    bool stopRequested() const override { return bStop; }
    void clearStop() override { bStop = false; }
    void requestStop() override;
    bool longLoopRunning() const { return m_loopDepth > 0; }

    // ShellBatchHost ("Open ADIF")
    std::unique_ptr<BatchView> makeBatchView(bool realPauses) override;
    void keepErrors(ErrorList errors) override;
    void saveAndCloseEditors() override;

    // ErrorSink: the error list and the "Errors: " caption
    void addError(const QStringList &lines) override;
    void clearErrors() override;
    void resetStatus() override;

    void ResetCaptions();
    static QString GetComputerNetName();
    // Opens the help page of a context in the browser (the topic text is not used).
    void HelpContextCall(int context, const QString &topic = QString());

    // The lines of the activity log, every line appended so far included.
    QStringList activityLogLines() const;
    // Hands the lines still waiting to the log widget. Lines reach it in batches, at most
    // every 100 ms, since laying out one line at a time is what long runs spent most on.
    void flushActivityLog();

    // The park-list currency check; answers true when the list is out of date.
    bool CheckForParkUpdate(const QString &prefix);
    // The program version check against the update server; sets ServerBuild.
    bool UpDateAvailable();
    // The version check of the close query: said in the activity log, at most
    // kCloseUpdateCheckMs long, and ended by "Stop Analysis/Update process".
    static constexpr int kCloseUpdateCheckMs = 5000;
    bool closeUpdateCheck();

    // Replaces the account on IdFTP1 with the one in the settings.
    void setUpdateServerAccount();

    QAction *action(const QString &objectName) const { return m_actions.value(objectName); }
    QMenu *menu(const QString &objectName) const { return m_menus.value(objectName); }

    static QStringList helpText();

    // IShellWindow: the tool windows this window opened (or was given), and what they ask of it.
    QWidget *widget() override { return this; }
    ShellToolWindows &toolWindows() override { return m_toolWindows; }
    void setParkCaption(const QString &caption) override;
    void parkAdminHidden() override;
    void showSpotBuilder() override { acnJS8SpotExecute(); }
    void openPotaSpotsPage() override;
    void openParksnPeaksPage() override;

    // What the version check and the last conversion batch left.
    bool updateAvailable() const { return bUpdate; }
    QString serverBuild() const { return ServerBuild; }
    QStringList errorMessages() const { return m_shownErrors->errMessages; }
    int errorCount() const { return m_shownErrors->nErrCount; }
    QString lastParkName() const { return aParkName; }
    ErrorSink &errorSink() override { return *this; }

signals:
    void UmUpdateFromThread();
    // `listPublished`: the mail told of a list that went live.
    void UmDecThreadCount(bool listPublished = false);

public slots:
    void OnUmUpdateFromThread();
    void OnUmDecThreadCount(bool listPublished);

    // Commands of this window.
    void acnSaveExecute();
    void ClearActivityLog1Click();
    void acnExitExecute();
    void StopAnalysisUpdateprocess1Click();
    void acnParkAdminExecute();
    void HideParkPrefixes1Click();
    void CheckforapprovedUpdates1Click();
    void ContactTallySheet1Click();
    void ActivationHiistory1Click();
    void acnJS8SpotExecute();
    void SOTAQSOHistory1Click();
    void acnPnPSpotsExecute();
    void PnPSpots1Click();
    // "Test SFTP": the CQGMA spots alone, added to the current spot table.
    void estLog1Click();
    // The prefix of the award program the POTA spot filter keeps: the current program of the
    // Parks Administration window when it is open, else the default program's.
    QString spotProgramPrefix() override;
    void ADIFMaster1Click();
    void ExplorerDocuments1Click();
    void QuickSupport1Click();
    void View1Click();

    // The system asks the program to end (a termination signal): no questions, but the
    // running work stops first and the settings are saved as on a normal close.
    void terminateRequested();

    // The update server's start-up checks run once the window is up.
    bool startupChecksPending() const { return m_startupChecksPending; }
Q_SIGNALS:
    void startupChecksEnded();

public:

protected:
    // ActivityLog: a line for the memo, from any thread.
    void write(const QString &line) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The conversion batch drawn on this window.
    class BatchStatusView;

    // Components.
    QMenuBar *ActionMainMenuBar1 = nullptr;
    QToolBar *ActionToolBar1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *stLogTitle = nullptr;
    QLabel *stUpdate = nullptr;
    QWidget *Panel2 = nullptr;
    ActivityLogView *MemoActivityLog = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *stPath = nullptr;
    QLabel *stQCount = nullptr;
    QLabel *stP2PCount = nullptr;
    QLabel *stLogCount = nullptr;
    QLabel *stErrors = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *stCount = nullptr;
    QLabel *stActDate = nullptr;
    QLabel *stActivation = nullptr;
    QLabel *stPark = nullptr;
    QPlainTextEdit *MemoCapture = nullptr;
    QPlainTextEdit *MemoCapture2 = nullptr;
    QPlainTextEdit *MemoCapture3 = nullptr;
    QAction *HideParkPrefixes1 = nullptr;
    std::unique_ptr<UpdateServer> IdFTP1;

    // Fields.
    bool bSource = false;
    bool bStop = false;
    bool m_startupChecksPending = false;
    bool m_toolWindowsClosed = false;
    bool bUpdate = false;
    QString ServerBuild;
    QString aParkName;
    // The window's own list: other commands' errors, and a conversion's once its batch is over.
    ErrorList m_errors;
    // What errorMessages(), errorCount() and stErrors read: the running batch's list, or m_errors.
    const ErrorList *m_shownErrors = &m_errors;
    QStringList AuditErrors;

    void ShowErrors();
    void scheduleLogFlush();
    void clearActivityLog();
    void buildDesign();
    void buildMenus();
    void bindCommands();
    void bind(const QString &objectName, std::function<void()> handler);
    void openWebPage(const QString &site, const QString &path);
    void FormCreate();
    void startupChecks();
    // False when the window must stay open.
    bool FormCloseQuery();
    void FormClose();

    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_disabledByLoop;
    QList<QPointer<QWidget>> m_windowsDisabledByLoop;
    int m_loopDepth = 0;
    bool m_closeAfterLoop = false;
    bool m_inCloseQuery = false;
    bool m_closed = false;
    bool m_skipCloseQuery = false;
    ShellToolWindows m_toolWindows;

    // Activity-log lines not yet in the widget, and those other threads appended that have
    // not yet reached the window's thread.
    QStringList m_pendingLines;
    std::mutex m_threadLinesMutex;
    QStringList m_threadLines;
    std::atomic<bool> m_threadLinesPosted{false};
    QTimer *m_logFlushTimer = nullptr;
    QElapsedTimer m_sinceLogFlush;
};

extern TfrmShell *frmShell;

class PotaDirectory;
// The POTA directory on the main connection, its empty replies counted on `shell`.
