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
#include "database/Db.h"
#include "reference/ParkListHooks.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "reference/ui/ParkNotesWindow.h"
#include "spotting/OnlineLookups.h"
#include "spotting/SpotServices.h"
#include "spotting/ui/JS8Spots.h"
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

// Work on the park data commits the park list's pending edits first: they share the one
// connection and its transaction.
void settleParkList()
{
    if (TParkAdmin *list = parkAdmin())
        list->query()->commitAndRefresh();
}

// The park of a prefix that carries a reference, or 0.
qint64 parkWithReference(const QString &prefix, ParkReference kind, const QString &reference)
{
    DbQuery q(mainConnection(), kind == ParkReference::WWFF
                                    ? QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND WWFFID=:R ORDER BY ID")
                                    : QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND POTAID=:R ORDER BY ID"));
    q.bind(QStringLiteral("P"), prefix);
    q.bind(QStringLiteral("R"), reference);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

TParkAdmin *showParkList(TAdminSheet &sheet)
{
    const bool made = !parkAdmin();
    TParkAdmin *list = openParkList(&sheet, sheet.currentPrefix(), sheet.currentRegion());
    if (made && list)
        QObject::connect(&sheet, &TAdminSheet::currentRegionChanged, list, [list](const QString &prefix, const QString &region) {
            list->setMaster(prefix, region);
            list->OpenData();
        });
    return list;
}

void installParkListHooks()
{
    ParkListHooks &h = parkListHooks();
    h.editNotes = [](const ParkListSelection &sel) {
        settleParkList();
        if (sel.currentId)
            showParkNotes(mainConnection(), sel.currentId, parkAdmin());
    };
    h.closeNotes = [] {
        if (TParkNotes *notes = openParkNotes())
            notes->close();
    };
    h.downloadPrefix = [](const ParkListSelection &sel) {
        settleParkList();
        potaDirectory().DownloadMissingParks(sel.prefix);
    };
    h.refreshThisParkFromPota = [](const ParkListSelection &sel) {
        settleParkList();
        if (sel.currentId)
            potaDirectory().refreshParkRows({sel.currentId}, sel.prefix);
    };
    h.refreshDetailsFromPota = [](const ParkListSelection &sel) {
        settleParkList();
        const QList<qint64> ids = sel.selectedIds.isEmpty() ? QList<qint64>{sel.currentId} : sel.selectedIds;
        potaDirectory().refreshParkRows(ids, sel.prefix);
    };
    h.updateEntityData = [](const ParkListSelection &sel) {
        settleParkList();
        potaDirectory().UpdateEntityData(sel.prefix);
    };
    h.exportForPnPSubmission = [](const ParkListSelection &sel) {
        settleParkList();
        wwffDirectory().ExportSelectedForParksnPeaks(sel.selectedIds);
    };
}

AdminSheetCommands adminSheetCommands()
{
    AdminSheetCommands c;
    c.openParkList = [](TAdminSheet &sheet) { showParkList(sheet); };
    c.closeParkList = [](TAdminSheet &) {
        if (TParkAdmin *list = parkAdmin())
            list->close();
    };
    c.locateInParkList = [](TAdminSheet &sheet, ParkReference kind, const QString &reference) {
        TParkAdmin *list = showParkList(sheet);
        if (!list)
            return;
        list->AllFiltersOFF();
        if (const qint64 id = parkWithReference(sheet.currentPrefix(), kind, reference))
            list->locate(id);
    };
    c.exportPrefix = [](TAdminSheet &sheet) {
        settleParkList();
        sharedPrefixFiles(sheet).ExportthisPrefixtoshare(sheet.currentPrefix(), programNameOf(sheet));
    };
    c.checkApprovedUpdates = [](TAdminSheet &sheet) {
        settleParkList();
        sharedPrefixFiles(sheet).CheckforapprovedUpdates(sheet.currentPrefix(), programNameOf(sheet));
        sheet.refresh();
    };
    c.importPrefix = [](TAdminSheet &sheet) {
        settleParkList();
        sharedPrefixFiles(sheet).ImportPrefixfromsharedExport(sheet.currentPrefix());
        sheet.refresh();
    };
    c.downloadPotaPrefix = [](TAdminSheet &sheet) {
        settleParkList();
        potaDirectory().DownloadMissingParks(sheet.currentPrefix());
        sheet.refresh();
    };
    c.updatePotaParkDetails = [](TAdminSheet &sheet) {
        settleParkList();
        potaDirectory().UpdateParkDetails(sheet.currentPrefix());
        sheet.refresh();
    };
    c.refreshSpotBuilderParks = [] {
        if (frmShell)
            if (IJS8SpotsWindow *builder = frmShell->toolWindows().js8Spots.get())
                builder->RefreshParkList();
    };
    c.downloadWwffPrefix = [](TAdminSheet &sheet) {
        settleParkList();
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
    installParkListHooks();
    return new TAdminSheet(mainConnection(), owner, adminSheetCommands());
}

IJS8SpotsWindow *ProgramToolWindowMaker::makeJS8Spots(QWidget *owner)
{
    return new TJS8Spots(mainConnection(), owner);
}

IPnPSpotsWindow *ProgramToolWindowMaker::makePnPSpots(QWidget *owner)
{
    auto *window = new TPnPSpots(owner);
    // A worker the main window's spots refresh starts reports to the open window.
    if (auto *online = dynamic_cast<OnlineSpotServices *>(&spotServices()))
        online->setSpotThreadReceiver(window, [window](const SpotWorkerResult &r) { window->spotThreadComplete(r); });
    return window;
}
