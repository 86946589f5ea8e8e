/*
 * Reads and updates the park-program tables through DbQuery. It lists programs with park counts
 * per prefix, filtered three ways, and lists a prefix's regions with their counts. It also moves
 * the park id generator past the highest id, selects a program through a stored procedure, checks
 * whether any program exists, and deletes every park of a prefix. Each function runs one statement
 * with named parameters and copies columns by position, so the SELECT list order must match the
 * reads.
 */
#include "reference/AdminStore.h"

#include "database/Db.h"

namespace AdminStore {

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
// Filters on the joined count, not the COALESCEd column: a prefix with no parks has a NULL
// C.PCOUNT and fails the test.
const QString kWhereCurrent = QStringLiteral(" WHERE C.PCOUNT>0");

// Counts only IDs not ending in "-0000", counting rows rather than distinct IDs. IS NOT DISTINCT
// FROM lets a NULL region match its own group in the subqueries.
const QString kSelRegions =
    QStringLiteral("SELECT PREFIX, REGION, COUNT(*) PARKS, "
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
    // Appended after the optional WHERE so the filter stays valid SQL.
    sql += QStringLiteral(" ORDER BY P.ID");
    DbQuery q(db, sql);
    q.exec();
    QList<ProgramRow> rows;
    while (q.next()) {
        ProgramRow r;
        // Positions 0 to 8 follow the SELECT list of kSelPrograms.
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
    DbQuery q(db, QStringLiteral("SELECT MAX(ID) MAXID FROM TOLVARLINK"));
    q.exec();
    qint64 next = 1;
    // Example: MAX(ID) of 41 sets the generator to 42, which is also returned.
    if (q.next())
        next = q.value(0).toLongLong() + 1; // NULL of an empty table reads as 0
    // Ends the read before the second statement runs on the same connection.
    q.finish();
    // A generator value cannot be a parameter; the number is our own.
    DbQuery set(db);
    // The generator is set by building the statement text from the number.
    set.exec(QStringLiteral("SET GENERATOR GEN_TOLVAR_ID TO ") + QString::number(next));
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
    // One row is enough to know the table is not empty.
    DbQuery q(db, QStringLiteral("SELECT FIRST 1 ID FROM POTAPROG"));
    q.exec();
    return q.next();
}

int deletePrefix(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery q(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    // 0 when the prefix had no parks.
    return q.numRowsAffected();
}

} // namespace AdminStore
