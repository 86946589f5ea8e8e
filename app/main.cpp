#include "app/MainBlock.h"
#include "app/ToolWindows.h"
#include "core/ActivityLog.h"
#include "core/DialogService.h"
#include "core/ui/DesktopQt.h"
#include "core/ui/QtDialogs.h"
#include "platform/EngineLockFolder.h"
#include "platform/SecretStore.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotFetch.h"

int main(int argc, char **argv)
{
    // The engine's lock files in a folder of this user's own, before the first database is opened.
    useOwnEngineLockFolder();
    TApplication app(argc, argv);
    // Before anything that could wait: a dialog, the keyring, the database.
    InstallTerminationHandlers();
    QtDialogPresenter presenter;
    setDialogPresenter(&presenter);
    QtDesktop desktop;
    KeychainSecretStore keyring(QStringLiteral("TolvarConverter"), [](const QString &why) {
        activityLog().append(QStringLiteral("No keyring is available (%1): passwords and keys are kept for this run only.").arg(why));
    });
    setSecretStore(&keyring);

    OnlineSpotFeed spots;
    setSpotFeed(&spots);
    setServiceSwitches(spotSourceSwitches());
    ProgramToolWindowMaker toolWindows;
    setToolWindowMaker(&toolWindows);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    return RunProgram(app, arguments);
}
