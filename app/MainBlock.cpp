#include "app/MainBlock.h"

#include "app/PnPQuery.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/Splsh.h"
#include "core/vexaConst.h"
#include "database/ScriptRunner.h"
#include "platform/ReadySignal.h"

#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ibase.h>
#include <sys/socket.h>
#include <unistd.h>

TSplash *Splash = nullptr;

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    AppExceptionHooks hooks;
    hooks.restoreCursor = [] {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    };
    setAppExceptionHooks(hooks);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        AppException(e);
    } catch (...) {
        AppException(std::runtime_error("Unknown error"));
    }
    return false;
}

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminationRequested = false;
bool g_starting = false;

void onTerminationSignal(int)
{
    // The schema ladder runs without the event loop: it sees this at once.
    requestScriptStop();
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Every open modal dialog answers as if closed with Cancel; their loops end as the stack unwinds.
void rejectOpenDialogs()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

// The main window closes from the outermost loop only: code waiting in a nested loop (a
// dialog that was just cancelled, a transfer off the thread) finishes first.
void closeMainWindowWhenUnwound()
{
    if (QThread::currentThread()->loopLevel() > 1) {
        rejectOpenDialogs();
        if (frmShell && LongLoop::running()) {
            // Running work stops now, as for the close box; the window closes once it has ended.
            frmShell->terminateRequested();
            return;
        }
        QTimer::singleShot(20, qApp, closeMainWindowWhenUnwound);
        return;
    }
    if (frmShell)
        frmShell->terminateRequested();
    else
        QCoreApplication::quit();
}

void terminationSignalArrived()
{
    g_terminationRequested = true;
    cancelDialogs();
    rejectOpenDialogs();
    if (g_starting) {
        // StartProgram sees the request once the step under way has ended.
        return;
    }
    QTimer::singleShot(0, qApp, closeMainWindowWhenUnwound);
}

// The database client puts handlers of its own on SIGINT and SIGTERM at its first call: they
// shut the engine down in a thread of theirs and leave the process running with its dialogs
// open. A call that fails at once (no database named) makes it do that now, before ours go on.
void letDatabaseClientInstallItsHandlers()
{
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_attach_database(status, 0, "", &db, 0, nullptr);
    if (db)
        isc_detach_database(status, &db);
}

// Lines an error handler writes, kept besides their usual sink.
class CapturingLog : public ActivityLog
{
public:
    explicit CapturingLog(ActivityLog &next) : m_next(next) {}
    QStringList lines;

protected:
    void write(const QString &line) override
    {
        lines << line;
        m_next.append(line);
    }

private:
    ActivityLog &m_next;
};

// An error that escapes the start-up: the error translation decides what it means (for an
// error that is not the database's: the activity-log lines and a crash report). No main
// window exists to carry the activity log, so those lines are shown in the plain message box
// and written to standard error; then the start-up stops.
void startupFailed(const std::exception &e)
{
    ActivityLog &previous = activityLog();
    CapturingLog capture(previous);
    setActivityLog(&capture);
    AppException(e);
    setActivityLog(&previous == &startupActivityLog() ? nullptr : &previous);
    if (!capture.lines.isEmpty()) {
        const QString text = capture.lines.join(QLatin1Char('\n'));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        dialogs().showMessage(text);
    }
    mrlCancel = true;
}

template <typename F>
void startupStep(F &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        startupFailed(e);
    } catch (...) {
        startupFailed(std::runtime_error("Unknown error"));
    }
}

} // namespace

void InstallTerminationHandlers()
{
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char c;
            [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
            // The signal broke the event loop's wait, which leaves errno at EINTR; the embedded
            // database engine reads a stale EINTR as "try again" and spins for ever in its next
            // detach, so clear it.
            errno = 0;
            terminationSignalArrived();
        });
        letDatabaseClientInstallItsHandlers();
    }
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

bool terminationRequested()
{
    return g_terminationRequested;
}

void resetTerminationRequest()
{
    g_terminationRequested = false;
    clearScriptStopRequest();
}

StartedProgram StartProgram(const QStringList &arguments)
{
    StartedProgram started;
    mrlCancel = false;
    g_starting = true;
    if (arguments.isEmpty()) {
        TSettings &s = settings();
        Read_RegistryStartup(s);
        Splash = new TSplash(s.brCheckParksOnStart, programFolders().exeDir);
        Splash->show();
        Splash->repaint();
        started.splash = Splash;
    }
    QApplication::setApplicationName(QStringLiteral("Tolvar Converter"));

    started.dataModule = new TdmLocalStore();
    startupStep([&] { started.dataModule->DataModuleCreate(arguments); });
    // A signal that came while the database was busy (no dialog open) is seen here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (g_terminationRequested)
        mrlCancel = true;

    if (!mrlCancel) {
        startupStep([&] { started.mainWindow = new TfrmShell(); });
        if (started.mainWindow && g_terminationRequested) {
            // Closes and saves as on a normal close, without ever being shown.
            started.mainWindow->terminateRequested();
            started.terminated = true;
        } else if (started.mainWindow) {
            started.mainWindow->show();
            // From the event loop: the window is up and the program waits for its user.
            QTimer::singleShot(0, started.mainWindow, [] { announceReady(QStringLiteral("main window")); });
            // Stays on top also where no window manager keeps it there.
            if (Splash && Splash->isVisible())
                Splash->raise();
        }
    }
    started.terminated = started.terminated || g_terminationRequested;
    g_starting = false;
    return started;
}

int RunProgram(QApplication &app, const QStringList &arguments)
{
    InstallTerminationHandlers();
    StartedProgram started = StartProgram(arguments);
    int rc = 0;
    if (started.mainWindow && !started.terminated)
        rc = app.exec();
    delete started.mainWindow;
    delete started.dataModule;
    delete started.splash;
    Splash = nullptr;
    return mrlCancel ? 1 : rc;
}
