#include "stores/ProgramStore.h"

#include "database/Db.h"

namespace {

constexpr int kPrefixChars = 10; // POTAPROG.PREFIX

} // namespace

namespace ParkStore {

ParkListImport lastParkListImport(const QSqlDatabase &db, const QString &prefix)
{
    ParkListImport recorded;
    DbQuery q(db, QStringLiteral("SELECT LASTIMPORT, IMPORTFILEDATE FROM POTAPROG WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix, kPrefixChars);
    q.exec();
    if (q.next()) {
        recorded.lastImport = q.value(0).toString();
        recorded.importFileDate = q.value(1).toDateTime();
    }
    q.finish();
    return recorded;
}

void recordParkListImport(const QSqlDatabase &db, const QString &prefix, const QString &fileName,
                          const QDateTime &fileTime)
{
    DbQuery q(db, QStringLiteral("UPDATE POTAPROG SET LASTIMPORT=:LASTIMPORT, IMPORTFILEDATE=:IMPORTFILEDATE "
                                 "WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("LASTIMPORT"), fileName);
    // Stored as the local time the column is read back as.
    q.bind(QStringLiteral("IMPORTFILEDATE"), fileTime.toLocalTime());
    q.bind(QStringLiteral("PREFIX"), prefix, kPrefixChars);
    q.exec();
}

int countParksMarkedForRemoval(const QSqlDatabase &db)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) NACTIVES FROM TOLVARLINK WHERE PACTIVE='Y'"));
    q.exec();
    const int n = q.next() ? q.value(QStringLiteral("NACTIVES")).toInt() : 0;
    q.finish();
    return n;
}

// ---- Programs and regions (the Parks Administration) ------------------------------------------
namespace {

// The counts of every prefix come from one grouped pass over the parks rather than three
// counts per program. A program whose prefix has no parks counts 0.
const QString kSelPrograms =
    QStringLiteral("SELECT P.ID, P.PID, P.PNAME, P.PREFIX, P.PACTIVE, P.PSELECTED, "
                   "COALESCE(C.PCOUNT, 0) PCOUNT, COALESCE(C.POTACOUNT, 0) POTACOUNT, "
                   "COALESCE(C.WWFFCOUNT, 0) WWFFCOUNT "
                   "FROM POTAPROG P LEFT JOIN ("
                   "SELECT PREFIX, COUNT(*) PCOUNT, "
                   "COUNT(DISTINCT CASE WHEN POTAID NOT LIKE '%-0000' THEN POTAID END) POTACOUNT, "
                   "COUNT(DISTINCT CASE WHEN WWFFID NOT LIKE '%-0000' THEN WWFFID END) WWFFCOUNT "
                   "FROM TOLVARLINK GROUP BY PREFIX) C ON C.PREFIX=P.PREFIX");

const QString kWhereSelected = QStringLiteral(" WHERE P.PSELECTED='Y' ");
const QString kWhereCurrent = QStringLiteral(" WHERE C.PCOUNT>0");

const QString kSelRegions = QStringLiteral("SELECT PREFIX, REGION, COUNT(*) PARKS, "
                                           "(SELECT COUNT(*) FROM TOLVARLINK L WHERE L.WWFFID NOT LIKE '%-0000' "
                                           "AND L.PREFIX=M.PREFIX AND L.REGION IS NOT DISTINCT FROM M.REGION) WCOUNT, "
                                           "(SELECT COUNT(*) FROM TOLVARLINK L WHERE L.POTAID NOT LIKE '%-0000' "
                                           "AND L.PREFIX=M.PREFIX AND L.REGION IS NOT DISTINCT FROM M.REGION) PCOUNT "
                                           "FROM TOLVARLINK M WHERE PREFIX=:PREFIX GROUP BY 1, 2 ORDER BY 2");

} // namespace

QList<ProgramRow> programs(const QSqlDatabase &db, ProgramFilter filter)
{
    QString sql = kSelPrograms;
    if (filter == ProgramFilter::Selected)
        sql += kWhereSelected;
    else if (filter == ProgramFilter::Current)
        sql += kWhereCurrent;
    sql += QStringLiteral(" ORDER BY P.ID");
    DbQuery q(db, sql);
    q.exec();
    QList<ProgramRow> rows;
    while (q.next()) {
        ProgramRow r;
        r.id = q.value(0).toLongLong();
        r.pid = q.value(1).toInt();
        r.pname = q.value(2).toString();
        r.prefix = q.value(3).toString();
        r.pactive = q.value(4).toString();
        r.pselected = q.value(5).toString();
        r.pcount = q.value(6).toInt();
        r.potaCount = q.value(7).toInt();
        r.wwffCount = q.value(8).toInt();
        rows.append(r);
    }
    return rows;
}

QList<RegionRow> regions(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery q(db, kSelRegions);
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<RegionRow> rows;
    while (q.next()) {
        RegionRow r;
        r.prefix = q.value(0).toString();
        r.region = q.value(1).toString();
        r.parks = q.value(2).toInt();
        r.wcount = q.value(3).toInt();
        r.pcount = q.value(4).toInt();
        rows.append(r);
    }
    return rows;
}

qint64 resetGenTolvarId(const QSqlDatabase &db)
{
    DbQuery q(db,
              QStringLiteral("SELECT (SELECT MAX(ID) FROM TOLVARLINK), GEN_ID(GEN_TOLVAR_ID, 0) FROM RDB$DATABASE"));
    q.exec();
    qint64 top = 0, current = 0;
    if (q.next()) {
        top = q.value(0).toLongLong(); // NULL of an empty table reads as 0
        current = q.value(1).toLongLong();
    }
    q.finish();
    // Only ever raised, and by an increment, never set: an ID handed out once is not handed out
    // again after its park was deleted, so an edit still waiting under that ID cannot reach
    // another park, and a concurrent insert's value is not taken back.
    const qint64 raise = top + 1 - current;
    if (raise <= 0)
        return current;
    DbQuery up(db, QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, CAST(:RAISE AS BIGINT)) FROM RDB$DATABASE"));
    up.bind(QStringLiteral("RAISE"), raise);
    up.exec();
    const qint64 next = up.next() ? up.value(0).toLongLong() : top + 1;
    up.finish();
    return next;
}

void selectProgram(const QSqlDatabase &db, qint64 programId)
{
    DbQuery q(db, QStringLiteral("EXECUTE PROCEDURE PROGRAMSELECT(:ID)"));
    q.bind(QStringLiteral("ID"), programId);
    q.exec();
}

bool hasPrograms(const QSqlDatabase &db)
{
    DbQuery q(db, QStringLiteral("SELECT FIRST 1 ID FROM POTAPROG"));
    q.exec();
    return q.next();
}

int deletePrefix(const QSqlDatabase &db, const QString &prefix)
{
    // Past the IDs going now, so that none of them is handed out again.
    resetGenTolvarId(db);
    DbQuery q(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    return q.numRowsAffected();
}

} // namespace ParkStore
