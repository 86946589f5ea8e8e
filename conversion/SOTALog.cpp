#include "conversion/SOTALog.h"

#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "database/Db.h"

namespace {

const QString kSelect = QStringLiteral("SELECT ID \n"
                                       "     , SDATE \n"
                                       "     , FREQ \n"
                                       "     , MODE \n"
                                       "     , DXCALL \n"
                                       "     , SCOMMENT \n"
                                       "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 \n"
                                       "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE "
                                       "lunames.CALLSIGN=UPPER(SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/')))) \n"
                                       "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE "
                                       "lunames.CALLSIGN=UPPER(SPOTS.dxcall)) \n"
                                       "       END FNAME \n"
                                       "FROM SPOTS \n"
                                       "WHERE WWFFID='SOTA' AND POTAID='SOTA' \n"
                                       "ORDER BY SDATE DESC, ID DESC");

const QString kUpdate = QStringLiteral("UPDATE SPOTS SPOTS SET\n"
                                       "   SPOTS.SDATE = :SDATE,\n"
                                       "   SPOTS.DXCALL = :DXCALL,\n"
                                       "   SPOTS.MODE = :MODE,\n"
                                       "   SPOTS.FREQ = :FREQ,\n"
                                       "   SPOTS.SCOMMENT = :SCOMMENT\n"
                                       "WHERE\n"
                                       "   ID = :OLD_ID");

const QString kDelete = QStringLiteral("DELETE FROM SPOTS SPOTS\n"
                                       "WHERE\n"
                                       "   ID = :OLD_ID");

const QString kInsert = QStringLiteral("INSERT INTO SPOTS(SDATE, WWFFID, POTAID, QRP, WWFF, POTA, QSOLOG)"
                                       "VALUES (:SDATE, 'SOTA', 'SOTA', 0, 0, 0, 1) RETURNING ID");

// Both sides as UTC clock readings, whatever zone the values were made in.
QDateTime utcReading(const QDateTime &t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

} // namespace

namespace SOTALog {

QList<Entry> read(QSqlDatabase db)
{
    DbQuery q(db, kSelect);
    q.exec();
    QList<Entry> rows;
    while (q.next()) {
        Entry e;
        e.id = q.value(0).toLongLong();
        const QDateTime sdate = q.value(1).toDateTime();
        if (sdate.isValid())
            e.sdate = utcReading(sdate);
        e.freq = q.value(2).toString();
        e.mode = q.value(3).toString();
        e.dxcall = q.value(4).toString();
        e.scomment = q.value(5).toString();
        e.fname = q.value(6).toString();
        rows << e;
    }
    return rows;
}

qint64 insertNew(QSqlDatabase db, const QDateTime &utc)
{
    DbQuery q(db, kInsert);
    q.bind(QStringLiteral("SDATE"), QDateTime(utc.date(), utc.time()));
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

void save(QSqlDatabase db, const QList<Entry> &edited, const QList<qint64> &deleted)
{
    if (edited.isEmpty() && deleted.isEmpty())
        return;
    runInTransaction(db, [&] {
        for (const Entry &e : edited) {
            DbQuery q(db, kUpdate);
            q.bind(QStringLiteral("SDATE"), e.sdate.isValid() ? QVariant(QDateTime(e.sdate.date(), e.sdate.time()))
                                                              : QVariant(QMetaType(QMetaType::QDateTime)));
            q.bind(QStringLiteral("DXCALL"), e.dxcall, kCallChars);
            q.bind(QStringLiteral("MODE"), e.mode, kModeChars);
            q.bind(QStringLiteral("FREQ"), e.freq, kFreqChars);
            q.bind(QStringLiteral("SCOMMENT"), e.scomment, kReferenceChars);
            q.bind(QStringLiteral("OLD_ID"), e.id);
            q.exec();
        }
        for (qint64 id : deleted) {
            DbQuery q(db, kDelete);
            q.bind(QStringLiteral("OLD_ID"), id);
            q.exec();
        }
    });
}

ExportState exportState(const QDateTime &sdate, const QDateTime &lastExport)
{
    const QDateTime a = utcReading(sdate), b = utcReading(lastExport);
    if (a < b)
        return ExportState::Exported;
    if (b < a)
        return ExportState::Waiting;
    return ExportState::AtDate;
}

QDateTime resetDateFor(const QDateTime &sdate)
{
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
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("dd.MM.yyyy"));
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
    url.setQuery(QStringLiteral("actSummit=") + QString::fromLatin1(QUrl::toPercentEncoding(reference.trimmed())),
                 QUrl::StrictMode);
    return url;
}

} // namespace SOTALog
