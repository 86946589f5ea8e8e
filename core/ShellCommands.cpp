/*
 * Holds the main window's fixed tables: the menus, every command with its menu, caption, shortcut
 * and flags, and the names shown on the tool bar. Beside them are the texts written to the
 * activity log, checks of call signs and computer names against comma-separated lists, building a
 * page address from a site's base, and the update check. The update check downloads a version file
 * from the update server into the data folder and reads it. It then offers the server's build only
 * when that build orders after the program's own build.
 */
#include "core/ShellCommands.h"

#include "core/ServiceConfig.h"
#include "core/Utils.h"
#include "core/vexaConst.h"
#include "platform/UpdateServer.h"

#include <QDir>
#include <QFile>

namespace {

// Builds one table entry. Names and shortcuts are read as Latin-1, captions and hints as UTF-8.
// Left out, the defaults give a shown command with no shortcut and no hint that is not allowed
// while busy.
ShellCommand cmd(const char *name, ShellMenu menu, const char *caption, const char *shortcut = "", bool hidden = false,
                 bool allowedWhileBusy = false, const char *hint = "")
{
    return ShellCommand{QString::fromLatin1(name), menu,      QString::fromUtf8(caption), QString::fromLatin1(shortcut),
                        hidden,                    allowedWhileBusy, QString::fromUtf8(hint)};
}

// A separator's object name and caption are both "-", so looking up "-" finds only the first
// separator. It carries the allowed-while-busy flag.
ShellCommand separator(ShellMenu menu)
{
    return ShellCommand{QStringLiteral("-"), menu, QStringLiteral("-"), QString(), false, true, QString()};
}

// Named values for the hidden and allowedWhileBusy parameters of cmd(), so that table rows read as
// words instead of bare booleans.
constexpr bool Hidden = true;
constexpr bool Shown = false;
constexpr bool Safe = true;   // allowed while a long loop runs
constexpr bool Unsafe = false;

} // namespace

// The list is built once, on the first call, as a function-local static and never changes
// afterwards, so the returned reference stays valid for the whole run.
const QList<ShellMenuDef> &shellMenus()
{
    static const QList<ShellMenuDef> menus = {
        {ShellMenu::File, QStringLiteral("File1"), QStringLiteral("&File")},
        {ShellMenu::FileImport, QStringLiteral("Import1"), QStringLiteral("Import")},
        {ShellMenu::FileExport, QStringLiteral("Export1"), QStringLiteral("Export")},
        {ShellMenu::FileUserAdmin, QStringLiteral("UserAdministration1"), QStringLiteral("User Administration"), true},
        {ShellMenu::Edit, QStringLiteral("Edit1"), QStringLiteral("&Edit")},
        {ShellMenu::View, QStringLiteral("View1"), QStringLiteral("&View")},
        {ShellMenu::Reports, QStringLiteral("Reports1"), QStringLiteral("&Reports")},
        {ShellMenu::Help, QStringLiteral("Help1"), QStringLiteral("&Help")},
    };
    return menus;
}

// The list is built once and never changed, so the pointers that findShellCommand() hands out into
// it stay valid for the whole run. Entries are grouped by menu in the order written.
const QList<ShellCommand> &shellCommands()
{
    using M = ShellMenu;
    // Commands shown on the tool bar carry its captions; the menu shows the same action.
    static const QList<ShellCommand> commands = {
        cmd("acnOpenADIF", M::File, "&Open ADIF", "Alt+O"),
        cmd("acnPreferences", M::File, "&Preferences", "Alt+P"),
        cmd("POTAHunterParks1", M::FileImport, "Import My Stats"),
        cmd("DownloadandMergeNames1", M::FileImport, "Download and Merge Names"),
        cmd("ImportNamesFile1", M::FileImport, "Import/Merge Local Names File"),
        cmd("UpdateNamesfromParksnPeaks1", M::FileImport, "Update Names from ParksnPeaks"),
        cmd("Names1", M::FileExport, "Export and Submit Names File (.csv)"),
        cmd("ExportContactLog1", M::FileExport, "Export Parks Contact Log (.csv and .adi)"),
        cmd("ExportNamesasN1MMCallHistoryFile1", M::FileExport, "Export Names as N1MM Call History File"),
        cmd("ExportSOTAContactLogcsvandadi1", M::FileExport, "Export SOTA Contact Log (.csv and .adi)"),
        cmd("acnEmailLogFiles", M::File, "&Upload POTA Logs"),
        cmd("acnEmailWWFFLogs", M::File, "Em&ail WWFF Logs"),
        cmd("EditLogin1", M::FileUserAdmin, "Edit Login", "", Hidden),
        cmd("UserList1", M::FileUserAdmin, "User List", "", Hidden),
        separator(M::File),
        cmd("acnSave", M::File, "&Save", "Alt+S", Shown, Safe),
        separator(M::File),
        cmd("acnExit", M::File, "&Exit", "Alt+F4"),

        cmd("CheckforapprovedUpdates1", M::Edit, "Check for approved Park List Updates"),
        cmd("ClearActivityLog1", M::Edit, "Clear Activity Log"),
        cmd("CopythisAsset1", M::Edit, "Copy this Asset", "", Hidden),
        cmd("ToggleActiveStatus1", M::Edit, "Toggle Active Status", "", Hidden),
        cmd("ClearBookmarkSelection1", M::Edit, "Clear Bookmark Selection", "", Hidden),
        cmd("RefreshEvents1", M::Edit, "Refresh Events", "", Hidden),
        cmd("ClearLogSpots1", M::Edit, "Clear Log Entries for Worked Parks"),
        separator(M::Edit),
        cmd("StopAnalysisUpdateprocess1", M::Edit, "Stop Analysis/Update process", "", Shown, Safe,
            "on the next available cycle"),
        cmd("acnProcessAlerts", M::Edit, "Test K Park", "", Hidden),

        cmd("ContactTallySheet1", M::View, "Contact Tally Sheet", "Alt+T"),
        cmd("ActivationHiistory1", M::View, "Activation Hiistory"),
        cmd("ADIFMaster1", M::View, "ADIF Master", "", Shown, Safe),
        cmd("acnPnPSpots", M::View, "Spo&ts"),
        cmd("ExplorerDocuments1", M::View, "Explorer Documents", "", Shown, Safe),
        cmd("acnJS8Spot", M::View, "Spot &Builder", "Alt+J"),
        cmd("SOTAQSOHistory1", M::View, "SOTA QSO History"),
        separator(M::View),
        cmd("acnPOTASpots", M::View, "POTA Spots", "", Shown, Safe),
        cmd("acnParksnPeaks", M::View, "ParksnPeaks Website", "", Shown, Safe),
        cmd("ZLOnTheAirZLOTASpots1", M::View, "ZL OnTheAir (ZLOTA) Spots", "", Shown, Safe),
        cmd("BeachesOnTheAirBOTAWebsite1", M::View, "Beaches On The Air (BOTA) Website", "", Shown, Safe),
        cmd("BOTAAddChaserreportRedeemCode1", M::View, "BOTA Add Chaser report (Redeem Code)", "", Shown, Safe),
        cmd("SOTALogManagerWebsite1", M::View, "SOTA Log Manager Website", "", Shown, Safe),
        cmd("GMADashboard1", M::View, "GMA Dashboard", "", Shown, Safe),
        cmd("GMACluster1", M::View, "GMA Cluster", "", Shown, Safe),
        separator(M::View),
        cmd("HideParkPrefixes1", M::View, "Hide Park Prefixes"),
        cmd("acnParkAdmin", M::View, "Pa&rk Administration"),
        cmd("md1", M::View, "md", "", Hidden),

        cmd("DownloadPOTAStats1", M::Reports, "Download POTA Stats"),
        cmd("DownloadWWFFQSOs1", M::Reports, "Download WWFF QSOs"),
        cmd("acnDownloadVK", M::Reports, "Download VK Parks List", "", Shown, Unsafe,
            "Download a current full Listing of VK Parks"),
        cmd("APIAnalyseVKPairs", M::Reports, "API Audit VK Pairs"),
        cmd("APIAnalyseVKFFstandalones", M::Reports, "API Audit WWFF standalones"),
        cmd("APIAnalysePOTAstandalones", M::Reports, "API Audit POTA standalones"),
        cmd("AddMissingVKPOTAParks1", M::Reports, "Update VK POTA Parks", "", Hidden),
        cmd("acnDownLoadZL", M::Reports, "Download ZL Parks List", "", Hidden, Unsafe,
            "Download a current full Listing of ZL Parks"),
        cmd("APIAnalysisofZLParks1", M::Reports, "API Analysis of ZL Parks", "", Hidden),

        cmd("WhatsNew1", M::Help, "What's New", "", Shown, Safe),
        cmd("KeeptheParksListuptodate1", M::Help, "Keep the Parks List up-to-date", "", Shown, Safe),
        cmd("HelpContents1", M::Help, "Help Contents", "", Shown, Safe),
        separator(M::Help),
        cmd("acnDownloadUpdate", M::Help, "Download Tolvar Update"),
        cmd("acnPostVersion", M::Help, "Post Current Version"),
        cmd("estLog1", M::Help, "Test SFTP"),
        cmd("QuickSupport1", M::Help, "Quick Support", "", Shown, Safe),
        cmd("DowloadADIFMaster1", M::Help, "Dowload ADIF Master", "", Shown, Safe),
        cmd("DownloadFastLogEntry1", M::Help, "Download Fast Log Entry", "", Shown, Safe),
        separator(M::Help),
        cmd("AboutTolvarConverter1", M::Help, "About Tolvar Converter"),
    };
    return commands;
}

// Linear search that returns the first entry with the exact object name. An unknown name gives
// nullptr, which callers must check.
const ShellCommand *findShellCommand(const QString &objectName)
{
    for (const ShellCommand &c : shellCommands())
        if (c.objectName == objectName)
            return &c;
    return nullptr;
}

// Each name here is an object name in shellCommands(), so findShellCommand() finds every tool bar
// entry.
const QStringList &toolBarCommands()
{
    static const QStringList names = {QStringLiteral("acnSave"),        QStringLiteral("acnOpenADIF"),
                                      QStringLiteral("acnJS8Spot"),     QStringLiteral("acnParkAdmin"),
                                      QStringLiteral("acnPnPSpots"),    QStringLiteral("acnEmailLogFiles"),
                                      QStringLiteral("acnPreferences"), QStringLiteral("acnEmailWWFFLogs"),
                                      QStringLiteral("acnExit")};
    return names;
}

// The lines keep the literal placeholder CALLSIGN, which substituteCallsign() replaces line by
// line.
QStringList activityLogHelpText()
{
    return {QStringLiteral("Please read the help section on file naming conventions before you "),
            QStringLiteral("process your first log file."),
            QStringLiteral("e.g. WWFF to POTA or POTA to WWFF for Australia:"),
            QStringLiteral("CALLSIGN@VKFF-9999_YYYYMMDD <-> CALLSIGN@VK-9999-YYYYMMDD"),
            QStringLiteral("or"),
            QStringLiteral("CALLSIGN@KFF-9999_YYYYMMDD  <-> CALLSIGN@K-9999-YYYYMMDD"),
            QStringLiteral("CALLSIGN@VEFF-9999_YYYYMMDD <-> CALLSIGN@VE-9999-YYYYMMDD"),
            QStringLiteral("CALLSIGN@JAFF-9999_YYYYMMDD <-> CALLSIGN@JA-9999-YYYYMMDD"),
            QStringLiteral("CALLSIGN@ZLFF-9999_YYYYMMDD <-> CALLSIGN@ZL-9999-YYYYMMDD")};
}

// An empty call sign leaves the line untouched, placeholder included. Matching ignores case, so
// "callsign" is replaced as well. With call sign C, "CALLSIGN@VK-9999-YYYYMMDD" becomes
// "C@VK-9999-YYYYMMDD".
QString substituteCallsign(const QString &line, const QString &callSign)
{
    if (callSign.isEmpty())
        return line;
    QString out = line;
    return out.replace(QStringLiteral("CALLSIGN"), callSign, Qt::CaseInsensitive);
}

QString hyphens(int count)
{
    return QString(count, QLatin1Char('-'));
}

// Framed above and below by rules of 62 hyphens, the same width as the park reminder.
QStringList noAppCheckLines()
{
    return {hyphens(62), QStringLiteral("No check for application updates...."), hyphens(62)};
}

// The prefix is appended as given, so an empty prefix leaves that line ending in "Prefix: ".
QStringList parkCheckReminderLines(const QString &programPrefix)
{
    return {hyphens(62),
            QStringLiteral("Your parks list for Prefix: ") + programPrefix,
            QStringLiteral("has not been checked for updates."),
            QStringLiteral("Check for and apply updates to the Parks List regularly."),
            QStringLiteral("or leave the auto check on Startup switched on - see Preferences."),
            QStringLiteral("See Help menu item - Keep the Parks list up-to-date"),
            hyphens(62)};
}

QStringList mailSendingLines()
{
    return {QStringLiteral("Sending Now.......")};
}

// The note about publishing without review is added only when the list was published and the call
// sign is privileged. The whole message is framed by rules of 29 hyphens.
QStringList mailSentLines(const QString &callSign, bool listPublished)
{
    QStringList lines = {hyphens(29), QStringLiteral("Email was sent successfully"),
                         QStringLiteral("You will receive a CC of the email in your mail client.")};
    if (listPublished && isPrivilegedCallSign(callSign))
        lines << QStringLiteral("The updated list you submitted has been published without additional review.");
    lines << hyphens(29);
    return lines;
}

// Reads the list from the global settings on each call, so a change to srAnalysisCallSigns takes
// effect at once.
bool isAnalysisCallSign(const QString &callSign)
{
    return isAnalysisCallSign(callSign, settings().srAnalysisCallSigns);
}

// A blank call sign never matches. Empty entries are skipped, and each entry and the call sign are
// trimmed and compared without case. For example, " ab1 , CD2" matches "cd2".
bool isAnalysisCallSign(const QString &callSign, const QString &callSigns)
{
    if (callSign.trimmed().isEmpty())
        return false;
    for (const QString &c : callSigns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (c.trimmed().compare(callSign.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An empty call sign is never privileged. Otherwise membership in MyCallSignArray is tested
// without case.
bool isPrivilegedCallSign(const QString &callSign)
{
    return !callSign.isEmpty() && MyCallSignArray.contains(callSign, Qt::CaseInsensitive);
}

// Unlike the call sign check, entries are trimmed but compared with case, and the computer name
// itself is not trimmed. An empty name never matches.
bool isNamedComputer(const QString &computerName, const QString &names)
{
    if (computerName.isEmpty())
        return false;
    for (const QString &n : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (n.trimmed() == computerName)
            return true;
    return false;
}

// The path is appended directly to the site's base, so it must bring its own leading separator if
// the base lacks one. An unknown site, a malformed address under StrictMode, or a result without a
// host all give an empty QUrl.
QUrl webPageUrl(const QString &site, const QString &path)
{
    const QString base = siteBase(site);
    if (base.isEmpty())
        return QUrl();
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

// Only the host is trimmed; the user name is kept as stored. The time-outs and the certificate
// file come from netConfig(), so the update server follows the same network limits as other
// requests.
UpdateServerConfig updateServerConfig(const TSettings &s)
{
    UpdateServerConfig c;
    c.host = s.srUpdateHost.trimmed();
    c.port = s.irUpdatePort;
    c.user = s.srUpdateUser;
    c.net = netConfig(s);
    return c;
}

// Strips every character with a code of 32 or less from both ends, which covers spaces, tabs and
// line ends. For example, "123\r\n" becomes "123".
QString trimControls(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

// Drops the failure text and the stopped flag, leaving only whether a newer build was found.
// serverBuild is still filled when the download succeeds.
bool UpDateAvailable(const UpdateServerConfig &server, const QString &dataDir, const QString &ownBuild,
                     QString &serverBuild)
{
    return checkForUpdate(server, dataDir, ownBuild, serverBuild).available;
}

UpdateCheck checkForUpdate(const UpdateServerConfig &server, const QString &dataDir, const QString &ownBuild,
                           QString &serverBuild)
{
    UpdateCheck check;
    // Without a host, the check fails before any connection is tried, and serverBuild is left
    // unchanged.
    if (server.host.isEmpty()) {
        check.failure = QStringLiteral("no update server is set.");
        return check;
    }
    const QString local = QDir(dataDir).filePath(QStringLiteral("TolvarVersion.txt"));
    try {
        UpdateServer ftp(server);
        // Removes any earlier copy first, so a file left from an older run is not read in place of
        // the fresh download.
        QFile::remove(local);
        ftp.get(QStringLiteral("TolvarVersion.txt"), local);
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly)) {
            check.failure = QStringLiteral("the version file cannot be read: ") + file.errorString();
            return check;
        }
        // serverBuild is filled before the comparison, so callers can show the server's build even
        // when no update is offered.
        serverBuild = QString::fromLatin1(file.readAll());
        file.close();
        QFile::remove(local);
        // Only a newer build is offered: an older one, or one that cannot be ordered, could
        // take the program back to a version with known faults.
        const std::optional<int> order = compareBuilds(trimControls(serverBuild), trimControls(ownBuild));
        check.available = order && *order > 0;
    } catch (const NetError &e) {
        QFile::remove(local);
        check.failure = QString::fromUtf8(e.what());
        check.stopped = e.stopped();
    } catch (const std::exception &e) {
        QFile::remove(local);
        check.failure = QString::fromUtf8(e.what());
    }
    return check;
}
