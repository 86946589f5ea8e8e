#include "app/ToolWindows.h"

#include "conversion/LogMailCommands.h"
#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/Guarded.h"
#include "stores/ParkStore.h"
#include "core/ProgramUpdate.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "core/vexaConst.h"
#include "reference/AwardFiles.h"
#include "reference/ParkListHooks.h"
#include "reference/PnPParkRefresh.h"
#include "reference/PotaDirectory.h"
#include "reference/SharedPrefixFiles.h"
#include "reference/WwffDirectory.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "services/OnlineLookups.h"
#include "spotting/Respot.h"
#include "spotting/ui/JS8Spots.h"
#include "spotting/ui/PnPSpots.h"
#include "spotting/ui/PostingHooks.h"

#include <QGuiApplication>
#include <QClipboard>

namespace {

QString programNameOf(const TAdminSheet &sheet)
{
    for (const AdminStore::ProgramRow &row : sheet.programModel()->rows())
        if (row.id == sheet.currentProgramId())
            return row.pname;
    return QString();
}

// Moves the program list to the program of a prefix (its regions and the park list follow);
// nothing when the list does not show that program.
void selectProgramOfPrefix(TAdminSheet &sheet, const QString &prefix)
{
    if (sheet.currentPrefix() == prefix)
        return;
    for (const AdminStore::ProgramRow &row : sheet.programModel()->rows())
        if (row.prefix == prefix) {
            settings().irLastPrefix = int(row.id);
            sheet.reopenLists();
            return;
        }
}

SharedPrefixFiles sharedPrefixFiles(TAdminSheet &sheet, const ShellLink &shell)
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
    files.sendNotification = [shell](const QString &subject, bool live) {
        const TSettings &now = settings();
        if (!now.srListAdminEmail.isEmpty())
            EmailLogs(shell.widget(), subject, now.srListAdminEmail, now.srListAdminName, 2, {}, {}, live);
    };
    // A file of another prefix moves the program list, and the park list with it, to that
    // prefix before its rows go in.
    files.selectProgram = [&sheet](const QString &prefix) { selectProgramOfPrefix(sheet, prefix); };
    // The lists show what the import changed: the reconciled parks by name, or every park by
    // its POTA reference when the import changed none.
    files.showParkList = [&sheet](const QString &prefix, bool reconciledOnly) {
        sheet.refresh();
        // A program without parks before the import may only be listed now.
        selectProgramOfPrefix(sheet, prefix);
        if (IParkListWindow *list = sheet.parkList()) {
            list->clearSearch();
            list->everyFilterOff();
            if (reconciledOnly)
                list->filterOnReconciliation();
            list->setOrdering(reconciledOnly ? 3 : 2);
        }
    };
    return files;
}

WwffDirectory wwffDirectory()
{
    WwffDirectory directory(mainConnection(), settings());
    const OnlineLookups lookups(onlineLookupsConfig(settings()));
    // The grid squares of a download a few at once, ahead of it.
    directory.gridSquareService = lookups.config().pnp;
    // Each lookup off the window's thread; a stop it swallows is left for the export's loop.
    directory.shire = [lookups](double lat, double lon) {
        return runTransfer([lookups, lat, lon] {
            return lookups.GetVKShirefromLatLong(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6));
        });
    };
    return directory;
}

// The main window to the front: a long run shows its progress in its activity log.
void raiseShell(const ShellLink &shell)
{
    bringMainWindowForward(shell.widget());
}

// The POTA directory on the main connection, its empty replies counted on the main window.
PotaDirectory potaDirectory(const ShellLink &shell)
{
    IShellWindow *w = shell.get();
    return programPotaDirectory(w ? &w->errorSink() : nullptr);
}

// The lists read again after work on the park data.
void refreshParkData(TAdminSheet &sheet)
{
    sheet.refresh();
    if (IParkListWindow *list = sheet.parkList())
        list->refreshList();
}

// The park of a prefix that carries a reference, or 0.
qint64 parkWithReference(const QString &prefix, ParkReference kind, const QString &reference)
{
    return ParkStore::firstParkWithReference(
        mainConnection(), prefix,
        kind == ParkReference::WWFF ? ParkStore::ReferenceColumn::Wwff : ParkStore::ReferenceColumn::Pota, reference);
}

// The park list's park as the Spot Builder takes it.
SpotPark parkOfList(qint64 id)
{
    SpotPark park;
    if (const std::optional<ParkStore::ParkPlace> row = ParkStore::parkPlace(mainConnection(), id))
        park = SpotPark{row->id, row->region.trimmed(), row->pname.trimmed(), row->potaId.trimmed()};
    return park;
}

// The Spot Builder the main window holds, or null.
IJS8SpotsWindow *spotBuilder(const ShellLink &shell)
{
    IShellWindow *w = shell.get();
    return w ? w->toolWindows().js8Spots.get() : nullptr;
}

// "Spot this Park": the settings, then the Spot Builder opened on the park (nothing more when
// this build has no Spot Builder).
void spotThisPark(const ShellLink &shell, const SpotPark &park, bool byUser)
{
    spotThisParkSettings(park, byUser);
    IShellWindow *w = shell.get();
    if (!w)
        return;
    w->showSpotBuilder();
    if (IJS8SpotsWindow *builder = spotBuilder(shell))
        builder->SetPark(park.id, park.region);
}

IAdminSheetWindow *adminSheet(const ShellLink &shell)
{
    IShellWindow *w = shell.get();
    return w ? w->toolWindows().adminSheet.get() : nullptr;
}

// The park list of the Parks Administration window the main window holds, or null.
IParkListWindow *parkList(const ShellLink &shell)
{
    IAdminSheetWindow *sheet = adminSheet(shell);
    return sheet ? sheet->parkList() : nullptr;
}

// The windows between the Merged Spots window and the Spot Builder.
RespotWindows respotWindows(const ShellLink &shell)
{
    RespotWindows w;
    w.prepareParkAdmin = [shell] {
        IShellWindow *main = shell.get();
        if (!main)
            return;
        if (!mainConnection().isOpen() && dmLocalStore)
            dmLocalStore->openMainConnection();
        auto &slot = main->toolWindows().adminSheet;
        if (!slot.get()) {
            // Made and left hidden: its lists open on the last program and region.
            if (IAdminSheetWindow *made = toolWindowMaker().makeAdminSheet(main)) {
                made->widget()->setAttribute(Qt::WA_DeleteOnClose);
                slot.set(made);
            }
        } else if (IAdminSheetWindow *sheet = adminSheet(shell); sheet && sheet->widget()->isVisible()) {
            sheet->HideForm1Click();
        }
    };
    w.showParkListFor = [shell](const QString &prefix) {
        IAdminSheetWindow *sheet = adminSheet(shell);
        if (!sheet || !sheet->showParkList())
            return false;
        // The park list follows the program's region list.
        sheet->selectProgramOfPrefix(prefix);
        return sheet->parkList() != nullptr;
    };
    w.resetParkListFilters = [shell] {
        IParkListWindow *list = parkList(shell);
        if (!list)
            return;
        list->clearSearch();
        list->setOrdering(3);
        list->everyFilterOff();
    };
    w.locatePark = [shell](const ParkSearch &search) {
        IParkListWindow *list = parkList(shell);
        IAdminSheetWindow *sheet = adminSheet(shell);
        if (!list || !sheet)
            return false;
        list->setOrdering(search.kind == ParkSearch::WWFF ? 1 : 2);
        const qint64 id = parkWithReference(sheet->currentProgramPrefix(),
                                            search.kind == ParkSearch::WWFF ? ParkReference::WWFF : ParkReference::POTA,
                                            search.reference);
        return id != 0 && list->locate(id);
    };
    w.currentPark = [shell] {
        const IParkListWindow *list = parkList(shell);
        const ParkRow *row = list ? list->currentPark() : nullptr;
        return row ? SpotPark{row->id, row->region, row->name, row->pota} : SpotPark();
    };
    w.spotThisPark = [shell](const SpotPark &park, bool byUser) { spotThisPark(shell, park, byUser); };
    w.fillSpotBuilder = [shell](const SpotBuilderFill &fill) {
        if (IJS8SpotsWindow *builder = spotBuilder(shell))
            builder->fillFromSpot(fill);
    };
    w.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return w;
}

// The park list's commands, done on the main connection and the main window's tool windows.
ParkListHooks parkListHooks(const ShellLink &shell)
{
    ParkListHooks h;
    h.downloadPrefix = [shell](const ParkListSelection &sel) {
        raiseShell(shell);
        potaDirectory(shell).DownloadMissingParks(sel.prefix);
    };
    h.refreshThisParkFromPota = [shell](const ParkListSelection &sel) {
        if (sel.currentId)
            potaDirectory(shell).refreshParkRows({}, sel.currentId, sel.prefix);
    };
    h.refreshDetailsFromPota = [shell](ParkListSelection &sel) {
        const int refreshed = potaDirectory(shell).refreshParkRows(sel.selectedIds, sel.currentId, sel.prefix);
        sel.selectionDone = !sel.selectedIds.isEmpty() && refreshed >= 0;
    };
    h.updateEntityData = [shell](const ParkListSelection &sel) {
        raiseShell(shell);
        potaDirectory(shell).UpdateEntityData(sel.prefix);
    };
    h.exportForPnPSubmission = [](ParkListSelection &sel) {
        sel.selectionDone = wwffDirectory().ExportSelectedForParksnPeaks(sel.selectedIds) >= 0;
    };
    h.refreshThisParkFromPnP = [](const ParkListSelection &sel) {
        if (sel.currentId)
            PnPParkRefresh(mainConnection()).refreshParks({}, sel.currentId);
    };
    h.refreshDetailsFromPnP = [](ParkListSelection &sel) {
        const int refreshed = PnPParkRefresh(mainConnection()).refreshParks(sel.selectedIds, sel.currentId);
        sel.selectionDone = !sel.selectedIds.isEmpty() && refreshed >= 0;
    };
    h.createPotaUdc = [](ParkListSelection &sel) {
        const int written = CreateN1MMLoggerUdcFiles(UdcProgram::Pota, sel.selectedIds, sel.currentId);
        sel.selectionDone = !sel.selectedIds.isEmpty() && written >= 0;
    };
    h.createWwffUdc = [](ParkListSelection &sel) {
        const int written = CreateN1MMLoggerUdcFiles(UdcProgram::Wwff, sel.selectedIds, sel.currentId);
        sel.selectionDone = !sel.selectedIds.isEmpty() && written >= 0;
    };
    h.spotThisPark = [shell](const ParkListSelection &sel) {
        // Errors stop here: the park list's menu slot does not catch them.
        guarded([&] {
            if (sel.currentId)
                spotThisPark(shell, parkOfList(sel.currentId), true);
        });
    };
    return h;
}

AdminSheetCommands adminSheetCommands(const ShellLink &shell)
{
    AdminSheetCommands c;
    c.openParkList = [](TAdminSheet &sheet) { sheet.showParkList(); };
    c.closeParkList = [](TAdminSheet &sheet) {
        IParkListWindow *list = sheet.parkList();
        return !list || list->widget()->close();
    };
    c.locateInParkList = [](TAdminSheet &sheet, ParkReference kind, const QString &reference) {
        IParkListWindow *list = sheet.showParkList();
        if (!list)
            return;
        list->allFiltersOff();
        // Ordered by the reference, the duplicates stand side by side.
        list->setOrdering(kind == ParkReference::WWFF ? 1 : 2);
        if (const qint64 id = parkWithReference(sheet.currentPrefix(), kind, reference))
            list->locate(id);
    };
    c.exportPrefix = [shell](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet, shell).ExportthisPrefixtoshare(sheet.currentPrefix(), programNameOf(sheet));
    };
    c.checkApprovedUpdates = [shell](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet, shell).CheckforapprovedUpdates(sheet.currentPrefix(), programNameOf(sheet));
        refreshParkData(sheet);
    };
    c.importPrefix = [shell](TAdminSheet &sheet) {
        sharedPrefixFiles(sheet, shell).ImportPrefixfromsharedExport(sheet.currentPrefix());
        refreshParkData(sheet);
    };
    c.downloadPotaPrefix = [shell](TAdminSheet &sheet) {
        potaDirectory(shell).DownloadMissingParks(sheet.currentPrefix());
        refreshParkData(sheet);
    };
    c.updatePotaParkDetails = [shell](TAdminSheet &sheet) {
        potaDirectory(shell).UpdateParkDetails(sheet.currentPrefix());
        refreshParkData(sheet);
    };
    c.createLog4OMAwards = [](TAdminSheet &sheet) { CreateLog4OMAwardsFile(sheet.currentPrefix()); };
    c.downloadProgramList = [shell](TAdminSheet &) { potaDirectory(shell).APIDownloadPrograms(); };
    c.refreshSpotBuilderParks = [shell] {
        if (IJS8SpotsWindow *builder = spotBuilder(shell))
            builder->RefreshParkList();
    };
    c.downloadWwffPrefix = [](TAdminSheet &sheet) {
        wwffDirectory().DownloadMissingWWFFParks(sheet.currentPrefix());
        refreshParkData(sheet);
    };
    c.parkList = parkListHooks(shell);
    return c;
}

} // namespace

TSOTAHistory *ProgramToolWindowMaker::makeSOTAHistory(IShellWindow *shell)
{
    return new TSOTAHistory(mainConnection(), shellWidget(shell));
}

TTallySheet *ProgramToolWindowMaker::makeTallySheet(IShellWindow *shell)
{
    return new TTallySheet(mainConnection(), shellWidget(shell));
}

TActivations *ProgramToolWindowMaker::makeActivations(IShellWindow *shell)
{
    return new TActivations(mainConnection(), shellWidget(shell));
}

TAdminSheet *ProgramToolWindowMaker::makeAdminSheet(IShellWindow *shell)
{
    return new TAdminSheet(mainConnection(), shell, adminSheetCommands(ShellLink(shell)));
}

TJS8Spots *ProgramToolWindowMaker::makeJS8Spots(IShellWindow *shell)
{
    return new TJS8Spots(mainConnection(), shell);
}

TPnPSpots *ProgramToolWindowMaker::makePnPSpots(IShellWindow *shell)
{
    return new TPnPSpots(
        shell, spotPostingHooks(
                   shell, [] { return mainConnection(); },
                   [link = ShellLink(shell)](const RespotValues &v) { ReSpotActivation(v, respotWindows(link)); }));
}
