/*
 * Checks whether the local park list of a prefix is current, without importing anything.
 * CheckForParkUpdate first requires a usable update server, then makes the prefix's folder. It
 * runs fetchNewestParkListFile on a worker through runTransfer while a LongLoop is alive. That
 * call lists the server folder, picks the newest entry with newestParkListEntry and downloads it
 * only when isParkListFileFor accepts its name. The result is weighed against the import recorded
 * in the database with parkListOutOfDate, and the outcome goes to the activity log. The shared
 * settings flags bmUpdateServerGapTold and bmCheckedOK carry state between calls.
 */
#include "conversion/ParkListCheck.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/UpdateServerNotice.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"
#include "platform/NetOffThread.h"
#include "stores/ProgramStore.h"

#include <QDir>

namespace {

// How the program prints a date-time: a time of exactly midnight prints the date alone.
QString printed(const QDateTime &dt)
{
    // The value is shifted to local time before printing, so parkListOutOfDate compares the texts
    // a user would see, not the UTC values.
    return dateTimeToStoreText(dt.toLocalTime());
}

// `current` is the recorded import date, or the default date set in CheckForParkUpdate when there
// is none; `available` is the server file's time. Both are printed in local time.
QStringList outOfDateLines(const QString &prefix, const QDateTime &current, const QDateTime &available)
{
    return {hyphens(62),
            QStringLiteral("Your parks list for Prefix: ") + prefix,
            QStringLiteral("is out of date. "),
            QStringLiteral("Current List Date:   ") + printed(current),
            QStringLiteral("Available List Date: ") + printed(available),
            QStringLiteral("Please update the list. Use main menu Edit|Check for approved Park List Updates"),
            QStringLiteral("See also Help topic \"Keep the Parks List up to date\" "),
            QStringLiteral("or use the Help menu Help|Keep the Parks List up to date for a tutorial."),
            QString(),
            QStringLiteral("You may disable this check process in Preferences."),
            hyphens(62)};
}

QStringList upToDateLines(const QString &prefix, const QDateTime &current)
{
    return {hyphens(62),
            QStringLiteral("Your parks list for Prefix: ") + prefix,
            QStringLiteral("is up to date."),
            QStringLiteral("Current List Date:   ") + printed(current),
            QString(),
            QStringLiteral("You may disable this check process in Preferences."),
            hyphens(62)};
}

// The cause goes with it, so that "no internet" is not all that is ever known.
QStringList failureLines(const QString &cause)
{
    // The cause sits between the generic line and the closing frame, so it is always shown, even
    // when it is empty.
    return {hyphens(62), QStringLiteral("Error checking for update or no internet connection available."), cause,
            hyphens(62)};
}

} // namespace

std::optional<NewestParkListFile> fetchNewestParkListFile(const UpdateServerConfig &config, const QString &prefix, const QString &folder,
                                      const QDateTime &since)
{
    // The server object is local to this call, so each worker run opens and drops its own
    // connection.
    UpdateServer server(config);
    // The prefix has already passed isSafeFileName in CheckForParkUpdate, so it forms exactly one
    // path segment.
    server.changeFolder(QStringLiteral("/updates/") + prefix.toLower() + QLatin1Char('/'));
    // Files listed at or before `since` are never returned, so a folder holding only old files
    // gives nothing.
    const std::optional<FtpEntry> newest = newestParkListEntry(server.list(), since);
    if (!newest)
        return std::nullopt;
    // The listing only holds names that are safe as local file names. The old file stays
    // until the new one is complete.
    if (isParkListFileFor(newest->name, prefix))
        server.get(newest->name, QDir(folder).filePath(newest->name));
    // The entry is answered even when its name is not the prefix's park-list file and nothing was
    // downloaded, so the caller still compares it with the recorded import.
    return NewestParkListFile{newest->name, newest->modified};
}

std::optional<FtpEntry> newestParkListEntry(const QList<FtpEntry> &entries, const QDateTime &since)
{
    std::optional<FtpEntry> newest;
    // Starting from `since` lets a single strict comparison drop old entries. Example: A 10:00, B
    // 10:00, C 09:00 with since 08:00 gives A, because B is not strictly later.
    QDateTime date = since;
    for (const FtpEntry &e : entries) {
        // Folders, entries without a parseable time and the "." and ".." entries can never become
        // the newest.
        if (e.isFolder || !e.modified.isValid() || e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        if (e.modified > date) {
            newest = e;
            date = e.modified;
        }
    }
    return newest;
}

bool isParkListFileFor(const QString &fileName, const QString &prefix)
{
    // An empty prefix never matches. The match is case-sensitive and may occur anywhere in the
    // name: prefix "VK" accepts "Tolvar_VK.csv" and also "Tolvar_VKX.csv", but not
    // "Tolvar_vk.csv".
    return !prefix.isEmpty() && fileName.contains(QStringLiteral("Tolvar_") + prefix, Qt::CaseSensitive);
}

bool parkListOutOfDate(const QString &newestName, const QDateTime &newestTime, const QString &lastImport,
                       const QDateTime &importFileDate)
{
    // A different file name alone means out of date, whatever the times say.
    if (newestName != lastImport)
        return true;
    // Both parts must hold. A recorded time a few milliseconds earlier than the file's, but
    // printing the same text, counts as current.
    return importFileDate < newestTime && printed(importFileDate) != printed(newestTime);
}

bool CheckForParkUpdate(const QString &prefix, const ParkListCheckSetup &setup)
{
    TSettings &s = settings();
    ActivityLog &log = activityLog();
    // Without an update server there is nothing to ask: said once a run, not at every check.
    if (const UpdateServer::Gap gap = UpdateServer::gapOf(setup.server); gap != UpdateServer::Gap::None) {
        // The flag lives in settings, so later checks skip the message. bmCheckedOK is cleared on
        // every call without a server.
        if (!s.bmUpdateServerGapTold) {
            s.bmUpdateServerGapTold = true;
            log.append(QStringList{hyphens(62)} +
                       noUpdateServerLines(gap, QStringLiteral("the park list cannot be checked for updates")) +
                       QStringList{hyphens(62)});
        }
        s.bmCheckedOK = false;
        return false;
    }
    try {
        // The prefix names a local folder and a server folder: nothing else may come with it.
        if (!isSafeFileName(prefix))
            throw AppError(QStringLiteral("The prefix \"%1\" cannot name a folder.").arg(prefix));
        const QString folder = QDir(setup.dataDir).filePath(prefix);
        // An empty dataDir is refused outright. Otherwise QDir would resolve the folder against
        // the working directory. mkpath also creates missing parents.
        if (setup.dataDir.isEmpty() || !QDir().mkpath(folder))
            throw AppError(QStringLiteral("A01: Failed to create root operating directory: ") + folder);

        const QDateTime now = appClock().now();
        // One value serves two purposes: the cutoff for the server listing and the import date
        // given to a prefix with none recorded.
        const QDateTime since = now.addDays(-kParkListMaxAgeDays);
        std::optional<NewestParkListFile> newest;
        {
            // busy lives only for this block, so it ends as soon as the transfer returns, before
            // the database is read.
            LongLoop busy;
            // The lambda captures copies, so the worker holds nothing that belongs to the caller's
            // `setup`.
            newest = runTransfer([config = setup.server, prefix, folder, since] {
                return fetchNewestParkListFile(config, prefix, folder, since);
            });
        }

        // A prefix never imported (no row, or no values) counts as imported 1500 days ago.
        const ParkStore::ParkListImport recorded = ParkStore::lastParkListImport(setup.db, prefix);
        const QString &lastImport = recorded.lastImport;
        QDateTime importFileDate = recorded.importFileDate;
        // With no recorded date, importFileDate equals since. Any file the listing returns is
        // strictly later, and an unrecorded name differs from it, so a newest file always reports
        // out of date.
        if (!importFileDate.isValid())
            importFileDate = since;

        // With no file newer than since on the server, the list is reported as current.
        if (newest && parkListOutOfDate(newest->name, newest->modified, lastImport, importFileDate)) {
            log.append(outOfDateLines(prefix, importFileDate, newest->modified));
            s.bmCheckedOK = false;
            return true;
        }
        log.append(upToDateLines(prefix, importFileDate));
        s.bmCheckedOK = true;
        return false;
    } catch (const NetError &e) {
        // bmCheckedOK is cleared before either branch. A user stop gets its own message instead of
        // the failure lines.
        s.bmCheckedOK = false;
        if (e.stopped()) {
            log.append({hyphens(62), QStringLiteral("Park list check stopped by user...."), hyphens(62)});
            return false;
        }
        log.append(failureLines(e.message()));
        return false;
    } catch (const std::exception &e) {
        // Any other failure (folder, database) reads as "could not check" too.
        log.append(failureLines(QString::fromUtf8(e.what())));
    }
    // Reached only from the std::exception handler, which does not return on its own.
    s.bmCheckedOK = false;
    return false;
}

bool CheckForParkUpdate(const QString &prefix)
{
    const TSettings &s = settings();
    // The setup is rebuilt from the live settings on every call, so a changed server account or
    // data folder takes effect at once.
    return CheckForParkUpdate(prefix, ParkListCheckSetup{updateServerConfig(s), s.srDataDir, mainConnection()});
}
