#pragma once

#include <QApplication>
#include <QStringList>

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
};

// The start-up order: splash (only without parameters), data module, main window
// unless start-up was stopped. `arguments` exclude the program name.
StartedProgram StartProgram(const QStringList &arguments);
// StartProgram, then the message loop; frees everything at the end.
int RunProgram(QApplication &app, const QStringList &arguments);

extern TSplash *Splash;

// SIGTERM, SIGINT and SIGHUP end the program in order (the main window closes and saves)
// instead of being swallowed by the database engine's own handlers. Call after the
// database is open, since the engine installs its handlers when it loads.
void InstallTerminationHandlers();
