#include "app/ToolWindows.h"

#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/dmLocal.h"
#include "conversion/LogMailCommands.h"
#include "core/ProgramUpdate.h"
#include "core/ShellCommands.h"
#include "core/ui/PnPQuery.h"
#include "core/vexaConst.h"
#include "reference/PotaDirectory.h"
#include "reference/SharedPrefixFiles.h"
#include "reference/WwffDirectory.h"
#include "reference/ui/AdminSheet.h"
#include "spotting/OnlineLookups.h"
#include "spotting/SpotServices.h"
#include "spotting/ui/PnPSpots.h"

namespace {

QString programNameOf(const TAdminSheet &sheet)
{
    for (const AdminStore::ProgramRow &row : sheet.programModel()->rows())
        if (row.id == sheet.currentProgramId())
            return row.pname;
    return QString();
}

SharedPrefixFiles sharedPrefixFiles(TAdminSheet &sheet)
{
    const TSettings &s = settings();
    SharedPrefixSetup setup;
    setup.shared = updateServerConfig(s);
    if (!s.srUpdatePublishUser.trimmed().isEmpty())
        setup.publisher = publisherServerConfig(s);
    setup.dataDir = s.srDataDir;
    setup.exportDir = s.srExportDir;
    setup.callSign = s.srCallSign;
    setup.db = mainConnection();
    SharedPrefixFiles files(setup);
    files.sendNotification = [](const QString &subject) {
        const TSettings &now = settings();
        if (!now.srListAdminEmail.isEmpty())
            EmailLogs(frmShell, subject, now.srListAdminEmail, now.srListAdminName, 2, {}, {});
    };
    // The lists show what the import changed.
    files.showParkList = [&sheet](const QString &, bool) { sheet.refresh(); };
    return files;
}

WwffDirectory wwffDirectory()
{
    WwffDirectory directory(mainConnection(), settings());
    const OnlineLookups lookups(onlineLookupsConfig(settings()));
    directory.gridSquare = [lookups](double lat, double lon) {
        return lookups.GetGSfromLatLong(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6));
    };
    directory.shire = [lookups](double lat, double lon) {
        return lookups.GetVKShirefromLatLong(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6));
    };
    return directory;
}

PotaDirectory potaDirectory()
{
    if (frmShell)
        return shellPotaDirectory(*frmShell);
    return PotaDirectory(mainConnection(), settings());
}

AdminSheetCommands adminSheetCommands()
{
    AdminSheetCommands c;
    c.exportPrefix = [](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet).ExportthisPrefixtoshare(sheet.currentPrefix(), programNameOf(sheet));
    };
    c.checkApprovedUpdates = [](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet).CheckforapprovedUpdates(sheet.currentPrefix(), programNameOf(sheet));
        sheet.refresh();
    };
    c.importPrefix = [](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet).ImportPrefixfromsharedExport(sheet.currentPrefix());
        sheet.refresh();
    };
    c.downloadPotaPrefix = [](TAdminSheet &sheet) {
        potaDirectory().DownloadMissingParks(sheet.currentPrefix());
        sheet.refresh();
    };
    c.updatePotaParkDetails = [](TAdminSheet &sheet) {
        potaDirectory().UpdateParkDetails(sheet.currentPrefix());
        sheet.refresh();
    };
    c.downloadWwffPrefix = [](TAdminSheet &sheet) {
        wwffDirectory().DownloadMissingWWFFParks(sheet.currentPrefix());
        sheet.refresh();
    };
    return c;
}

} // namespace

ISOTAHistoryWindow *ProgramToolWindowMaker::makeSOTAHistory(QWidget *owner)
{
    return new TSOTAHistory(mainConnection(), owner);
}

ITallySheetWindow *ProgramToolWindowMaker::makeTallySheet(QWidget *owner)
{
    return new TTallySheet(mainConnection(), owner);
}

IActivationsWindow *ProgramToolWindowMaker::makeActivations(QWidget *owner)
{
    return new TActivations(mainConnection(), owner);
}

IAdminSheetWindow *ProgramToolWindowMaker::makeAdminSheet(QWidget *owner)
{
    return new TAdminSheet(mainConnection(), owner, adminSheetCommands());
}

IPnPSpotsWindow *ProgramToolWindowMaker::makePnPSpots(QWidget *owner)
{
    auto *window = new TPnPSpots(owner);
    // A worker the main window's spots refresh starts reports to the open window.
    if (auto *online = dynamic_cast<OnlineSpotServices *>(&spotServices()))
        online->setSpotThreadReceiver(window, [window](const SpotWorkerResult &r) { window->spotThreadComplete(r); });
    return window;
}
