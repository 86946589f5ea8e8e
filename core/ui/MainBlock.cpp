/*
 * Starts and runs the program. The application object turns exceptions escaping event handling
 * into AppException reports, and hooks cursor restoring. StartProgram shows a splash only when
 * there are no arguments, then creates the data module and, unless that sets mrlCancel, the shell
 * window. Termination signals write a byte to a socket pair whose read end a socket notifier
 * watches, so the response runs in the event loop and not in the signal handler.
 */
#include "MainBlock.h"

#include "AppException.h"
#include "PnPQuery.h"
#include "Reg.h"
#include "Splsh.h"
#include "dmLocal.h"
#include "vexaConst.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

TSplash *Splash = nullptr;

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    AppExceptionHooks hooks;
    // Override cursors stack, so each one needs its own restore until none is left.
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
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

StartedProgram StartProgram(const QStringList &arguments)
{
    StartedProgram started;
    // Cleared before DataModuleCreate, which can set it to stop the start.
    mrlCancel = false;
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
    started.dataModule->DataModuleCreate(arguments);

    if (!mrlCancel) {
        started.mainWindow = new TfrmShell();
        started.mainWindow->show();
    }
    return started;
}

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char c = 1;
    // Only a plain write happens here, since it runs inside a signal handler; its result is
    // ignored.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

void InstallTerminationHandlers()
{
    // The socket pair and notifier are made once; later calls only install the handlers again.
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char c;
            [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
            if (frmShell)
                frmShell->terminateRequested();
            else
                QCoreApplication::quit();
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

int RunProgram(QApplication &app, const QStringList &arguments)
{
    StartedProgram started = StartProgram(arguments);
    InstallTerminationHandlers();
    int rc = 0;
    // With no main window (start cancelled) the event loop is skipped.
    if (started.mainWindow)
        rc = app.exec();
    delete started.mainWindow;
    delete started.dataModule;
    delete started.splash;
    Splash = nullptr;
    // A cancelled start returns 1 whatever the event loop returned.
    return mrlCancel ? 1 : rc;
}
