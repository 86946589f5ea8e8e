/*
 * Runs every statement on SPOTS: posted spots go in through the SPOTS_INS procedure, logged
 * contacts are read for the park and SOTA exports, rows are deleted by QSOLOG flag or by date, and
 * single SOTA chaser-log entries are inserted, updated and deleted by ID. A SOTA entry is a row
 * whose WWFFID and POTAID both hold "SOTA". The park queries therefore keep only rows where
 * neither column is "SOTA", and the SOTA queries keep only rows where both are. WorkedCounts keeps
 * two count statements in m_statements, keyed by the Counted values.
 */
#include "stores/SpotLogStore.h"

#include "database/Db.h"

namespace SpotLogStore {

namespace {

// Bound as a parameter, never spliced into SQL text. It is the marker both columns must hold for a
// row to count as a SOTA one.
const QString kSota = QStringLiteral("SOTA");

} // namespace

// ---- Posted spots and logged contacts ---------------------------------------------------------

void insertSpot(QSqlDatabase db, const SpotRow &row)
{
    // Wrapped in a transaction so the procedure's insert is committed on its own, whether or not
    // the caller has one open.
    runInTransaction(db, [&] {
        DbQuery q(db, QStringLiteral("EXECUTE PROCEDURE SPOTS_INS(:SDATE, :FREQ, :MODE, :DXCALL, :WWFFID, :POTAID, "
                                     ":SCOMMENT, :QRP, :WWFF, :POTA, :LOGSPOT)"));
        q.bind(QStringLiteral("SDATE"), row.sdate);
        q.bind(QStringLiteral("FREQ"), row.freq);
        q.bind(QStringLiteral("MODE"), row.mode);
        q.bind(QStringLiteral("DXCALL"), row.dxcall);
        q.bind(QStringLiteral("WWFFID"), row.wwffId);
        q.bind(QStringLiteral("POTAID"), row.potaId);
        q.bind(QStringLiteral("SCOMMENT"), row.comment);
        // The four flags go to the procedure as 1 or 0, not as booleans.
        q.bind(QStringLiteral("QRP"), row.qrp ? 1 : 0);
        q.bind(QStringLiteral("WWFF"), row.wwff ? 1 : 0);
        q.bind(QStringLiteral("POTA"), row.pota ? 1 : 0);
        q.bind(QStringLiteral("LOGSPOT"), row.logSpot ? 1 : 0);
        q.exec();
    });
}

QList<ParkContactRow> loggedParkContacts(QSqlDatabase db)
{
    // In SQL, a NULL in WWFFID or POTAID makes the `<>` test unknown, so such rows are left out as
    // well as the SOTA ones. Both subselects take FIRST 1, so duplicate LUNAMES or TOLVARLINK rows
    // still give one value, and no match gives NULL. The ORDER BY works on the formatted text.
    // That is still newest first because '%Y%m%d' and '%H%M%S' sort by character just as they sort
    // by time: "20240105" comes before "20231231" in descending order.
    DbQuery q(db, QStringLiteral("SELECT\n"
                                 "  F_DATETOSTR(SPOTS.SDATE, '%Y%m%d') QSO_DATE,\n"
                                 "  F_DATETOSTR(SPOTS.SDATE, '%H%M%S') TIME_ON,\n"
                                 "  SPOTS.DXCALL CALL,\n"
                                 "  SPOTS.POTAID,\n"
                                 "  (SELECT FIRST 1 FNAME FROM LUNAMES WHERE LUNAMES.CALLSIGN=SPOTS.DXCALL) NAME,\n"
                                 "  SPOTS.FREQ, SPOTS.MODE,\n"
                                 "  'POTA' SIG, SPOTS.POTAID SIG_INFO,\n"
                                 "  (SELECT FIRST 1 'POTA '||PNAME||' ('||POTAID||')' FROM TOLVARLINK "
                                 "WHERE TOLVARLINK.POTAID=SPOTS.POTAID) COMMENT\n"
                                 " FROM SPOTS WHERE WWFFID<>:WWFFID AND POTAID<>:POTAID AND SPOTS.QSOLOG=1\n"
                                 "   ORDER BY 1 DESC, 2 DESC"));
    q.bind(QStringLiteral("WWFFID"), kSota);
    q.bind(QStringLiteral("POTAID"), kSota);
    q.exec();
    QList<ParkContactRow> rows;
    while (q.next()) {
        // A NULL column comes back as an empty QString. Indexes 0 to 9 follow the SELECT's column
        // order, which matches the field order of ParkContactRow.
        const auto text = [&q](int column) { return q.value(column).toString(); };
        rows.append({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8), text(9)});
    }
    return rows;
}

int deleteLoggedParkContactsBefore(QSqlDatabase db, const QDateTime &before)
{
    // The SDATE comparison is strict, so a contact logged exactly at `before` stays.
    DbQuery q(db, QStringLiteral("DELETE FROM SPOTS WHERE SPOTS.WWFFID<>:WWFFID and SPOTS.POTAID<>:POTAID \n"
                                 "AND SPOTS.SDATE<:SDATE AND SPOTS.QSOLOG=1"));
    q.bind(QStringLiteral("WWFFID"), kSota);
    q.bind(QStringLiteral("POTAID"), kSota);
    q.bind(QStringLiteral("SDATE"), before);
    q.exec();
    // Reports the number of rows the DELETE removed; it is 0 when nothing matched.
    return q.numRowsAffected();
}

void deleteAllSpots(QSqlDatabase db)
{
    // Only the QSOLOG flag is tested, so posted spots of every kind go, SOTA ones included.
    DbQuery(db).exec(QStringLiteral("DELETE FROM SPOTS WHERE QSOLOG=0"));
}

void deleteAllLoggedContacts(QSqlDatabase db)
{
    DbQuery(db).exec(QStringLiteral("DELETE FROM SPOTS WHERE QSOLOG=1"));
}

// The comparison is strict: a contact at exactly `after` is not returned. ORDER BY SDATE and then
// ID keeps contacts with the same time in insertion-ID order. Each date is given twice, once as
// dd/mm/yyyy with hh:mm and once in compact yyyymmdd and hhmm form.
QList<SotaContactRow> loggedSotaContactsAfter(QSqlDatabase db, const QDateTime &after)
{
    // One reading serves both files, so they always hold the same contacts.
    DbQuery q(db,
              QStringLiteral("SELECT\n"
                             "  F_DATETOSTR(SPOTS.SDATE, '%d/%m/%Y') QSO_DATE,\n"
                             "  F_DATETOSTR(SPOTS.SDATE, '%H:%M') TIME_ON,\n"
                             "  F_DATETOSTR(SPOTS.SDATE, '%Y%m%d') QSO_DATEA,\n"
                             "  F_DATETOSTR(SPOTS.SDATE, '%H%M') TIME_ONA,\n"
                             "  SPOTS.FREQ, UPPER(SPOTS.MODE) MODE,\n"
                             "  UPPER(SPOTS.DXCALL) CALL,\n"
                             "  UPPER(SPOTS.SCOMMENT) SOTAREF\n"
                             " FROM SPOTS WHERE WWFFID=:WWFFID AND POTAID=:POTAID AND SDATE>:XDATE AND SPOTS.QSOLOG=1\n"
                             " ORDER BY SPOTS.SDATE, SPOTS.ID"));
    q.bind(QStringLiteral("WWFFID"), kSota);
    q.bind(QStringLiteral("POTAID"), kSota);
    q.bind(QStringLiteral("XDATE"), after);
    q.exec();
    QList<SotaContactRow> rows;
    while (q.next())
        rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7)});
    return rows;
}

std::optional<QDateTime> dayBeforeFirstSotaContact(QSqlDatabase db)
{
    // Subtracting 1 from a timestamp takes off one day, so 2024-03-10 14:00 becomes 2024-03-09
    // 14:00. With no matching row, MIN yields one NULL row, and that gives nullopt. The filter
    // does not test QSOLOG.
    DbQuery q(db, QStringLiteral("SELECT MIN(SDATE)-1 FIRSTSOTA FROM SPOTS WHERE WWFFID=:WWFFID AND POTAID=:POTAID "));
    q.bind(QStringLiteral("WWFFID"), kSota);
    q.bind(QStringLiteral("POTAID"), kSota);
    q.exec();
    if (q.next() && !q.value(0).isNull())
        return q.value(0).toDateTime();
    return std::nullopt;
}

QList<ParkSpotRow> parkSpots(const QSqlDatabase &db, const QString &potaId, bool newestFirst)
{
    // Column 2 is SDATE and column 1 is ID, so both orders break date ties by ascending ID.
    const QString order = newestFirst ? QStringLiteral("ORDER BY 2 DESC, 1") : QStringLiteral("ORDER BY 2, 1");
    DbQuery q(db, QStringLiteral("SELECT ID QSOID "
                                 "     , SDATE QDATE "
                                 "     , FREQ BAND "
                                 "     , MODE "
                                 "     , DXCALL "
                                 "     , POTAID REFERENCE "
                                 "     , 0 P2P "
                                 "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 "
                                 "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE "
                                 "lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) "
                                 "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SPOTS.dxcall) "
                                 "       END FNAME "
                                 "FROM SPOTS WHERE POTAID<>'SOTA' "
                                 "AND POTAID=:POTAID ") +
                      order);
    q.bind(QStringLiteral("POTAID"), potaId);
    q.exec();
    QList<ParkSpotRow> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(7).toString()});
    return rows;
}

// ---- The SOTA chaser log ----------------------------------------------------------------------

QList<SotaLogRow> sotaLog(QSqlDatabase db)
{
    // The callsign is upper-cased before the LUNAMES lookup, so a lower-case entry still finds its
    // name. FIRST 1 keeps each name lookup to a single row.
    DbQuery q(db, QStringLiteral("SELECT ID \n"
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
                                 "ORDER BY SDATE DESC, ID DESC"));
    q.exec();
    QList<SotaLogRow> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toDateTime(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    return rows;
}

qint64 insertSotaLogEntry(QSqlDatabase db, const QDateTime &sdate)
{
    // The new row holds only its date, with the SOTA markers and every flag at 0 except QSOLOG.
    // The rest is filled in later by updateSotaLogEntry. RETURNING ID hands back the generated
    // key.
    DbQuery q(db, QStringLiteral("INSERT INTO SPOTS(SDATE, WWFFID, POTAID, QRP, WWFF, POTA, QSOLOG)"
                                 "VALUES (:SDATE, 'SOTA', 'SOTA', 0, 0, 0, 1) RETURNING ID"));
    q.bind(QStringLiteral("SDATE"), sdate);
    q.exec();
    // Returns 0 if the statement gives back no row.
    return q.next() ? q.value(0).toLongLong() : 0;
}

void updateSotaLogEntry(QSqlDatabase db, qint64 id, const QDateTime &sdate, const QString &dxcall, const QString &mode,
                        const QString &freq, const QString &scomment)
{
    DbQuery q(db, QStringLiteral("UPDATE SPOTS SPOTS SET\n"
                                 "   SPOTS.SDATE = :SDATE,\n"
                                 "   SPOTS.DXCALL = :DXCALL,\n"
                                 "   SPOTS.MODE = :MODE,\n"
                                 "   SPOTS.FREQ = :FREQ,\n"
                                 "   SPOTS.SCOMMENT = :SCOMMENT\n"
                                 "WHERE\n"
                                 "   ID = :OLD_ID"));
    // An invalid date is bound as a null of QDateTime type, so the column is set to NULL rather
    // than to a converted value.
    q.bind(QStringLiteral("SDATE"), sdate.isValid() ? QVariant(sdate) : QVariant(QMetaType(QMetaType::QDateTime)));
    // Each text is bound with its column's maximum length from the header constants.
    q.bind(QStringLiteral("DXCALL"), dxcall, kCallChars);
    q.bind(QStringLiteral("MODE"), mode, kModeChars);
    q.bind(QStringLiteral("FREQ"), freq, kFreqChars);
    q.bind(QStringLiteral("SCOMMENT"), scomment, kReferenceChars);
    q.bind(QStringLiteral("OLD_ID"), id);
    q.exec();
}

void deleteSpot(QSqlDatabase db, qint64 id)
{
    DbQuery q(db, QStringLiteral("DELETE FROM SPOTS SPOTS\n"
                                 "WHERE\n"
                                 "   ID = :OLD_ID"));
    q.bind(QStringLiteral("OLD_ID"), id);
    q.exec();
}

// ---- How often a park was worked from spots ---------------------------------------------------

namespace {

// Each value keys its own cached statement in m_statements; there are two, matching
// PreparedStatements<2>.
enum Counted { ModeAtWwff, AtPota };

} // namespace

// m_statements is built on the same connection it prepares its statements on.
WorkedCounts::WorkedCounts(QSqlDatabase db) : m_db(db), m_statements(db) {}

WorkedCounts::~WorkedCounts() = default;

int WorkedCounts::atWwff(const QString &mode, const QString &wwffId) const
{
    // The SQL text given to get() is used only on first use of its key. A later change to the text
    // under the same key has no effect once that statement is cached.
    return countWith(m_statements.get(ModeAtWwff, "SELECT COUNT(*) SPOTLOGS FROM SPOTS WHERE SPOTS.MODE=:MODE AND "
                                         "SPOTS.WWFFID=:REF"),
                   {{QStringLiteral("MODE"), mode}, {QStringLiteral("REF"), wwffId}});
}

int WorkedCounts::atPota(const QString &potaId) const
{
    return countWith(m_statements.get(AtPota, "SELECT COUNT(*) SPOTLOGS FROM SPOTS WHERE SPOTS.POTAID=:REF"),
                   {{QStringLiteral("REF"), potaId}});
}

} // namespace SpotLogStore
