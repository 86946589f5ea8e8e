#pragma once

#include <QApplication>
#include <QStringList>

#include <exception>

class TSplash;
class TdmLocalStore;
class TfrmShell;

// Hands every exception that escapes an event handler to AppException; none crosses a Qt frame.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

struct StartedProgram
{
    TSplash *splash = nullptr;
    TdmLocalStore *dataModule = nullptr;
    TfrmShell *mainWindow = nullptr; // null when start-up was stopped
    bool terminated = false;         // a termination signal ended the run before the message loop
};

// The start-up order: splash (only without parameters), data module, main window
// unless start-up was stopped. `arguments` exclude the program name. An error that escapes
// the data module or the main window's creation goes through AppException and stops the start.
StartedProgram StartProgram(const QStringList &arguments);
// StartProgram, then the message loop; frees everything at the end. Returns 1 when the
// start-up was stopped, else the message loop's result.
int RunProgram(QApplication &app, const QStringList &arguments);

extern TSplash *Splash;

// SIGTERM, SIGINT and SIGHUP end the program in order: the open dialogs answer Cancel, any
// dialog opened afterwards answers Cancel at once, a start-up stops before the main window
// (a schema upgrade under way stops at once, at a whole version), and a running main window
// closes and saves as on a normal close. Call first thing after
// the application object exists; calling again changes nothing.
void InstallTerminationHandlers();
// A termination signal has arrived during this run.
bool terminationRequested();
// Back to "no signal seen" (tests that run several starts in one process).
void resetTerminationRequest();
