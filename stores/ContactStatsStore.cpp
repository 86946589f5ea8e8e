/*
 * Runs the statistics statements on LSQSOS, PHPARKS and PAPARKS through DbQuery on whatever
 * connection the caller passes. tableName and columns map each Table to its table name and its
 * field list. TableLoad builds its INSERT from those two when it is constructed, so the insert's
 * parameters always match the order of columns(), and insert binds values against that order by
 * position. latestContact and parkContacts run one-off queries. WorkedLookups keeps its four
 * statements in a PreparedStatements slot chosen by the Statement enum, so they can be reused spot
 * after spot.
 */
#include "stores/ContactStatsStore.h"

namespace ContactStats {

namespace {

// One value per statement that WorkedLookups keeps; the four values fill the four slots that
// PreparedStatements<4> declares.
enum Statement { Hunted, QsosWorked, PotaSum, PotaFirst };

// The hunted contacts of a WWFF park.
QString parkContactsSql(bool newestFirst)
{
    // ORDER BY 2 sorts by the second select column, QDATE, and breaks ties by column 1, QSOID,
    // which is always ascending. For example, two contacts on the same day come out in QSOID order
    // even when newestFirst is true.
    const QString order = newestFirst ? QStringLiteral("ORDER BY 2 DESC, 1") : QStringLiteral("ORDER BY 2, 1");
    // When F_SUBSTR finds '/' in DXCALL, the name is looked up by the leading part of DXCALL, of
    // the length F_SUBSTR returns; otherwise it is looked up by the whole DXCALL. FIRST 1 picks
    // one name if several rows match. With no match the value is NULL, which toString later turns
    // into an empty fname.
    return QStringLiteral("SELECT QSOID "
                          "     , QDATE "
                          "     , BAND "
                          "     , MODE "
                          "     , DXCALL "
                          "     , REFERENCE "
                          "     , P2P "
                          "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 "
                          "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) "
                          "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=lsqsoS.dxcall) "
                          "       END FNAME "
                          "FROM LSQSOS "
                          "WHERE REFERENCE=:WWFFID ") +
           order;
}

} // namespace

QString tableName(Table table)
{
    // Every enumerator returns inside the switch. The empty QString after it is reached only by a
    // value outside the enum.
    switch (table) {
    case Table::HunterParks: return QStringLiteral("PHPARKS");
    case Table::ActivatorParks: return QStringLiteral("PAPARKS");
    case Table::LogSearch: return QStringLiteral("LSQSOS");
    }
    return QString();
}

const QStringList &columns(Table table)
{
    // The lists are function-local statics, built once and returned by reference, so references
    // held by TableLoad stay valid.
    static const QStringList hunter{QStringLiteral("DXENTITY"), QStringLiteral("LOCATION"), QStringLiteral("HASC"),
                                    QStringLiteral("REFERENCE"), QStringLiteral("PARKNAME"), QStringLiteral("FIRSTQSO"),
                                    QStringLiteral("QSOS")};
    static const QStringList activator{QStringLiteral("DXENTITY"), QStringLiteral("LOCATION"), QStringLiteral("HASC"),
                                       QStringLiteral("REFERENCE"), QStringLiteral("PARKNAME"),
                                       QStringLiteral("FIRSTQSO"), QStringLiteral("ATTEMPTS"),
                                       QStringLiteral("ACTIVATIONS"), QStringLiteral("QSOS")};
    static const QStringList logSearch{QStringLiteral("QSOID"), QStringLiteral("STATUS"), QStringLiteral("QDATE"),
                                       QStringLiteral("BAND"), QStringLiteral("MODE"), QStringLiteral("MYCALL"),
                                       QStringLiteral("DXCALL"), QStringLiteral("OPERATOR"),
                                       QStringLiteral("REFERENCE"), QStringLiteral("DXCC"), QStringLiteral("CONT"),
                                       QStringLiteral("HUNTERREF"), QStringLiteral("P2P"), QStringLiteral("UPLOAD")};
    // LogSearch breaks out of the switch to share the final return. That return also serves any
    // value outside the enum, so columns never returns an empty list.
    switch (table) {
    case Table::HunterParks: return hunter;
    case Table::ActivatorParks: return activator;
    case Table::LogSearch: break;
    }
    return logSearch;
}

TableLoad::TableLoad(const QSqlDatabase &db, Table table) : m_db(db), m_table(table)
{
    const QStringList &cols = columns(m_table);
    QStringList params;
    for (const QString &c : cols)
        params << QLatin1Char(':') + c;
    // Each column becomes a parameter of the same name with a leading colon. For example, the
    // hunter list gives INSERT INTO PHPARKS (DXENTITY, ..., QSOS) VALUES (:DXENTITY, ..., :QSOS).
    m_insert = std::make_unique<DbQuery>(m_db, QStringLiteral("INSERT INTO ") + tableName(m_table) + QStringLiteral(" (") +
                                                   cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                                   params.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

TableLoad::~TableLoad() = default;

void TableLoad::clear()
{
    // Deletes every row of the table with a one-off query, not with the kept insert. Run it before
    // the inserts so the load replaces the rows rather than adding to them.
    DbQuery(m_db).exec(QStringLiteral("DELETE FROM ") + tableName(m_table));
}

void TableLoad::insert(const QVariantList &values)
{
    const QStringList &cols = columns(m_table);
    // Binding stops at the shorter of the two lists. Extra values are ignored, and columns past
    // the last value are not rebound for this row.
    for (int i = 0; i < cols.size() && i < values.size(); ++i)
        m_insert->bind(cols[i], values[i]);
    m_insert->exec();
}

std::optional<QDate> latestContact(const QSqlDatabase &db)
{
    DbQuery latest(db, QStringLiteral("SELECT MAX(QDATE) MAXQ FROM LSQSOS"));
    latest.exec();
    // MAX over an empty table yields one row holding NULL, and a missing row gives an invalid
    // QVariant. Both are null, so both end as nullopt.
    const QVariant date = latest.next() ? latest.value(0) : QVariant();
    return date.isNull() ? std::nullopt : std::optional<QDate>(date.toDate());
}

QList<ParkContact> parkContacts(const QSqlDatabase &db, const QString &wwffId, bool newestFirst)
{
    DbQuery q(db, parkContactsSql(newestFirst));
    q.bind(QStringLiteral("WWFFID"), wwffId);
    q.exec();
    QList<ParkContact> rows;
    while (q.next()) {
        ParkContact r;
        r.qsoId = q.value(0).toLongLong();
        const QVariant date = q.value(1);
        // A DATE column arrives as a QDate and is placed at midnight; any other type goes through
        // toDateTime unchanged.
        r.qdate = date.typeId() == QMetaType::QDate ? QDateTime(date.toDate(), QTime(0, 0)) : date.toDateTime();
        r.band = q.value(2).toString();
        r.mode = q.value(3).toString();
        r.dxcall = q.value(4).toString();
        r.reference = q.value(5).toString();
        r.p2p = q.value(6).toInt();
        r.fname = q.value(7).toString();
        rows << r;
    }
    return rows;
}

WorkedLookups::WorkedLookups(QSqlDatabase db) : m_statements(std::move(db)) {}

bool WorkedLookups::huntedBefore(const QString &callsign)
{
    DbQuery &q = m_statements.get(Hunted, "SELECT FIRST 1 DXCALL FROM LSQSOS WHERE DXCALL=:CALLSIGN");
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.exec();
    // A row whose DXCALL reads as empty counts as not hunted. finish releases the kept statement's
    // result before the next callsign reuses it.
    const bool hunted = q.next() && !q.value(0).toString().isEmpty();
    q.finish();
    return hunted;
}

int WorkedLookups::contactsAt(const QString &mode, const QString &reference)
{
    return countWith(m_statements.get(QsosWorked, "SELECT COUNT(*) WORKED FROM LSQSOS WHERE LSQSOS.MODE=:MODE AND "
                                                  "LSQSOS.REFERENCE=:REF"),
                     {{QStringLiteral("MODE"), mode}, {QStringLiteral("REF"), reference}});
}

int WorkedLookups::potaHunted(const QString &potaId, bool firstRowOnly)
{
    // The two forms use separate slots, so each stays prepared. COALESCE gives PotaSum a 0 for a
    // park with no PHPARKS rows. For a park with rows of 3 and 5 QSOS, PotaSum gives 8, while
    // PotaFirst gives whichever row the engine returns first.
    DbQuery &q = firstRowOnly
                     ? m_statements.get(PotaFirst, "SELECT QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=:POTAID")
                     : m_statements.get(PotaSum, "SELECT COALESCE(SUM(QSOS),0) QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=:POTAID");
    return countWith(q, {{QStringLiteral("POTAID"), potaId}});
}

} // namespace ContactStats
