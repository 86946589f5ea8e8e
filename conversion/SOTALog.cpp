/*
 * Reads, saves and classifies the SOTA chaser log entries and builds the texts and web addresses
 * their window uses. Values are stored without a zone, so read stamps them as UTC, and insertNew
 * and save strip the zone before writing. save puts every edit and deletion in one transaction,
 * with forRow naming each entry so a failure can point at it. exportState and resetDateFor compare
 * and move the export date using utcReading on both sides. parseTypedDateTime is the inverse of
 * dateTimeText for typed input.
 */
#include "conversion/SOTALog.h"

#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "stores/SpotLogStore.h"
#include "database/Db.h"

namespace {

// Both sides as UTC clock readings, whatever zone the values were made in.
QDateTime utcReading(const QDateTime &t)
{
    // The date and clock fields are kept and the zone is replaced, not converted: a local 10:00
    // becomes 10:00 UTC, not the UTC instant of that local time.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

} // namespace

namespace SOTALog {

QList<Entry> read(QSqlDatabase db)
{
    QList<Entry> rows;
    for (const SpotLogStore::SotaLogRow &row : SpotLogStore::sotaLog(db)) {
        Entry e;
        e.id = row.id;
        // A missing date stays an invalid QDateTime, which entryName shows as "(no date)".
        if (row.sdate.isValid())
            e.sdate = utcReading(row.sdate);
        e.freq = row.freq;
        e.mode = row.mode;
        e.dxcall = row.dxcall;
        e.scomment = row.scomment;
        e.fname = row.fname;
        rows << e;
    }
    return rows;
}

qint64 insertNew(QSqlDatabase db, const QDateTime &utc)
{
    // Written as a zone-less reading, so the table holds the same clock time that read later
    // stamps as UTC.
    return SpotLogStore::insertSotaLogEntry(db, QDateTime(utc.date(), utc.time()));
}

QString entryName(const Entry &e)
{
    const QString call = e.dxcall.isEmpty() ? QStringLiteral("(no callsign)") : e.dxcall;
    const QString date = e.sdate.isValid() ? dateTimeText(e.sdate) : QStringLiteral("(no date)");
    return QStringLiteral("The SOTA QSO with ") + call + QStringLiteral(" of ") + date;
}

void save(QSqlDatabase db, const QList<Entry> &edited, const QList<Entry> &deleted)
{
    // With nothing to change, no transaction is opened.
    if (edited.isEmpty() && deleted.isEmpty())
        return;
    runInTransaction(db, [&] {
        for (const Entry &e : edited)
            forRow(entryName(e), e.id, [&] {
                // An entry without a valid date is written with a null date-time.
                SpotLogStore::updateSotaLogEntry(
                    db, e.id, e.sdate.isValid() ? QDateTime(e.sdate.date(), e.sdate.time()) : QDateTime(), e.dxcall,
                    e.mode, e.freq, e.scomment);
            });
        for (const Entry &e : deleted)
            forRow(entryName(e), e.id, [&] { SpotLogStore::deleteSpot(db, e.id); });
    });
}

ExportState exportState(const QDateTime &sdate, const QDateTime &lastExport)
{
    const QDateTime a = utcReading(sdate), b = utcReading(lastExport);
    // Example: an entry at 10:00:00 with the export date at 10:00:00 is AtDate; at 10:00:01 it is
    // Waiting.
    if (a < b)
        return ExportState::Exported;
    if (b < a)
        return ExportState::Waiting;
    return ExportState::AtDate;
}

QDateTime resetDateFor(const QDateTime &sdate)
{
    // 518400 ms is 518.4 s (0.006 days). An entry at 10:00:00 UTC gives 09:51:21.600 UTC, so the
    // entry becomes Waiting.
    return utcReading(sdate).addMSecs(-518400);
}

QString titleLine(const QDateTime &lastExport)
{
    return QStringLiteral("SOTA Log - Exported up to UTC: ") + dateTimeText(lastExport);
}

QString dateTimeText(const QDateTime &t)
{
    return dateTimeToStoreText(t);
}

std::optional<QDateTime> parseTypedDateTime(const QString &typed)
{
    // Read apart, so that no local time zone (nor its summer-time gap) has a say.
    const QStringList parts = typed.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Accepts a date alone or a date and a time separated by blanks; a third word is rejected.
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("dd.MM.yyyy"));
    // A date alone is read as midnight, matching dateTimeText, which leaves the time out at
    // midnight.
    const QTime time = parts.size() == 2 ? QTime::fromString(parts[1], QStringLiteral("HH:mm:ss")) : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QUrl qrzPage(const QString &site, const QString &callsign)
{
    const QString call = callsign.trimmed();
    if (call.isEmpty())
        return QUrl();
    QUrl url = webPageUrl(site, QStringLiteral("/db/"));
    if (!url.isValid())
        return url;
    // The callsign is one path segment: a "/" in it ("VK2ABC/P") is encoded, never a folder.
    url.setPath(url.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(call)), QUrl::StrictMode);
    return url;
}

QUrl summitPage(const QString &site, const QString &reference)
{
    QUrl url = webPageUrl(site, QStringLiteral("/getSummit.php"));
    if (!url.isValid())
        return url;
    // The trimmed reference is percent-encoded, so "&" or "=" in it cannot add query fields.
    url.setQuery(QStringLiteral("actSummit=") + QString::fromLatin1(QUrl::toPercentEncoding(reference.trimmed())),
                 QUrl::StrictMode);
    return url;
}

} // namespace SOTALog
