#include "ActivityLog.h"
#include "DesktopQt.h"
#include "DialogService.h"
#include "MainBlock.h"
#include "QtDialogs.h"
#include "SecretStore.h"
#include "SpotServices.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QtDialogPresenter presenter;
    setDialogPresenter(&presenter);
    QtDesktop desktop;
    KeychainSecretStore keyring(QStringLiteral("TolvarConverter"), [](const QString &why) {
        activityLog().append(QStringLiteral("No keyring is available (%1): passwords and keys are kept for this run only.").arg(why));
    });
    setSecretStore(&keyring);

    OnlineSpotServices spots;
    setSpotServices(&spots);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    return RunProgram(app, arguments);
}
