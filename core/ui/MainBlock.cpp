#include "MainBlock.h"

#include "AppException.h"
#include "PnPQuery.h"
#include "Reg.h"
#include "Splsh.h"
#include "dmLocal.h"
#include "vexaConst.h"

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

StartedProgram StartProgram(const QStringList &arguments)
{
    StartedProgram started;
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

int RunProgram(QApplication &app, const QStringList &arguments)
{
    StartedProgram started = StartProgram(arguments);
    int rc = 0;
    if (started.mainWindow)
        rc = app.exec();
    delete started.mainWindow;
    delete started.dataModule;
    delete started.splash;
    Splash = nullptr;
    return mrlCancel ? 1 : rc;
}
