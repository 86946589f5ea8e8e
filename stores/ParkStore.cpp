/*
 * Runs each park-table statement through DbQuery: a function builds its SQL from fixed text, binds
 * named parameters, executes, and copies the row values into plain structs or lists. The lookups
 * by ID return nullopt when no row matches, and the counts fall back to 0. A shared-file import
 * takes a set order: markPrefixForImport flags every park of the prefix, ParkImport runs once per
 * file row, and then countPrefixParksMarkedForRemoval and deletePrefixParksMarkedForRemoval deal
 * with whatever is still flagged. ParkImport and ParkDeletion keep one prepared statement for many
 * rows, and builderParks serves the three Spot Builder queries with caller-given WHERE clauses.
 */
#include "stores/ParkStore.h"

#include "database/Db.h"

#include <QStringList>

namespace ParkStore {

// ---- One park, by its ID or a reference ------------------------------------------------------

qint64 firstParkWithReference(const QSqlDatabase &db, const QString &prefix, ReferenceColumn column,
                              const QString &reference)
{
    // The column picks one of two fixed statements, so no caller text ever becomes a column name;
    // FIRST 1 with ORDER BY ID yields the lowest matching ID.
    DbQuery q(db, column == ReferenceColumn::Wwff
                      ? QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND WWFFID=:R ORDER BY ID")
                      : QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND POTAID=:R ORDER BY ID"));
    q.bind(QStringLiteral("P"), prefix);
    q.bind(QStringLiteral("R"), reference);
    q.exec();
    // With no matching park there is no row, and 0 is returned in place of an ID.
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<ParkPlace> parkPlace(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, REGION, PNAME, POTAID FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    // The value indices follow the SELECT list: 0 ID, 1 REGION, 2 PNAME, 3 POTAID.
    return ParkPlace{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

std::optional<ParkReferences> parkReferences(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT WWFFID, POTAID, PNAME FROM TOLVARLINK WHERE ID = :ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return ParkReferences{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

std::optional<ParkOrigin> parkOrigin(const QSqlDatabase &db, qint64 id)
{
    DbQuery row(db, QStringLiteral("SELECT WWFFID, PREFIX FROM TOLVARLINK WHERE ID = :ID"));
    row.bind(QStringLiteral("ID"), id);
    row.exec();
    if (!row.next())
        return std::nullopt;
    // The values are copied out before finish() closes the result set.
    ParkOrigin origin{row.value(0).toString(), row.value(1).toString()};
    row.finish();
    return origin;
}

void updateParkFromRecord(const QSqlDatabase &db, qint64 id, const ParkRecordUpdate &u)
{
    // Each COALESCE keeps the stored value when its parameter is null, so an update carrying only
    // a name changes PNAME alone; the CASTs give the coordinate parameters a numeric type inside
    // COALESCE.
    DbQuery update(db, QStringLiteral("UPDATE TOLVARLINK SET PNAME = COALESCE(:PNAME, PNAME), "
                                      "GRIDSQUARE = COALESCE(:GRIDSQUARE, GRIDSQUARE), "
                                      "LONGITUDE = COALESCE(CAST(:LONGITUDE AS DOUBLE PRECISION), LONGITUDE), "
                                      "LATITUDE = COALESCE(CAST(:LATITUDE AS DOUBLE PRECISION), LATITUDE), "
                                      "REGION = COALESCE(:REGION, REGION), VKSTATE = COALESCE(:VKSTATE, VKSTATE) "
                                      "WHERE ID = :ID"));
    update.bind(QStringLiteral("PNAME"), u.pname);
    update.bind(QStringLiteral("GRIDSQUARE"), u.gridSquare);
    update.bind(QStringLiteral("LONGITUDE"), u.longitude);
    update.bind(QStringLiteral("LATITUDE"), u.latitude);
    update.bind(QStringLiteral("REGION"), u.region);
    update.bind(QStringLiteral("VKSTATE"), u.vkState);
    update.bind(QStringLiteral("ID"), id);
    update.exec();
}

void deleteParksWithWwffId(const QSqlDatabase &db, const QString &wwffId)
{
    // This matches on WWFFID alone, across every prefix, so a placeholder reference would delete
    // every park that holds it.
    DbQuery del(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE WWFFID=:WWFFID"));
    del.bind(QStringLiteral("WWFFID"), wwffId);
    del.exec();
}

// ---- The parks of a prefix ------------------------------------------------------------------

QList<std::pair<QString, QString>> parkGrids(const QSqlDatabase &db, const QString &prefix)
{
    // There is no ORDER BY, which is why the rows come in no set order.
    DbQuery q(db, QStringLiteral("SELECT WWFFID, GRIDSQUARE FROM TOLVARLINK WHERE PREFIX = :PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<std::pair<QString, QString>> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    return rows;
}

QList<AwardFileRow> awardFileParks(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery q(db, QStringLiteral("SELECT ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, LATITUDE, LONGITUDE, REGION, "
                                 "VKSTATE, ENTITYID FROM TOLVARLINK WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<AwardFileRow> rows;
    while (q.next())
        rows.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(5).toString(),
                     q.value(6), q.value(7), q.value(8).toString(), q.value(10).toString()});
    return rows;
}

QList<std::pair<QString, QString>> vkAuditParks(const QSqlDatabase &db, VkAuditParks which)
{
    // Leaves out parks whose name begins with "Temp "; it is appended for PotaStandalones and
    // Pairs but not for WwffStandalones.
    static const char *const kNotTemp = "AND SUBSTRING(PNAME FROM 1 FOR 5)<>'Temp '";
    // The statement is built from whole clauses that are joined with newlines, so each piece must
    // stand as a complete clause.
    QStringList statement{QStringLiteral("SELECT WWFFID, POTAID FROM TOLVARLINK ")};
    switch (which) {
    case VkAuditParks::PotaStandalones:
        statement
            << QStringLiteral(
                   "WHERE COALESCE(POTAID, '')<>'VK-0000' AND COALESCE(WWFFID, '')='VKFF-0000' AND PREFIX=:PREFIX")
            << QString::fromLatin1(kNotTemp) << QStringLiteral("ORDER BY POTAID");
        break;
    case VkAuditParks::WwffStandalones:
        statement
            << QStringLiteral(
                   "WHERE COALESCE(WWFFID, '')<>'VKFF-0000' AND COALESCE(POTAID, '')='VK-0000' AND PREFIX=:PREFIX")
            << QStringLiteral("ORDER BY WWFFID");
        break;
    case VkAuditParks::Pairs:
        statement
            << QStringLiteral(
                   "WHERE COALESCE(WWFFID, '')<>'VKFF-0000' AND COALESCE(POTAID, '')<>'VK-0000' AND PREFIX=:PREFIX")
            << QString::fromLatin1(kNotTemp) << QStringLiteral("ORDER BY WWFFID");
        break;
    }
    // Every branch ends with an ORDER BY, and every branch uses :PREFIX.
    DbQuery q(db, statement.join(QLatin1Char('\n')));
    // The prefix is always VK here, whichever audit is asked for.
    q.bind(QStringLiteral("PREFIX"), QStringLiteral("VK"));
    q.exec();
    QList<std::pair<QString, QString>> parks;
    while (q.next())
        parks.append({q.value(0).toString(), q.value(1).toString()});
    return parks;
}

QList<std::pair<QString, int>> duplicateReferences(const QSqlDatabase &db, const QString &prefix,
                                                   ReferenceColumn column)
{
    // NOT LIKE '%-0000' drops the placeholder references, and also NULLs, since NOT LIKE on NULL
    // is not true; if three parks share one POTAID, the row is that POTAID with 3.
    DbQuery q(db, column == ReferenceColumn::Pota ? QStringLiteral("SELECT POTAID, COUNT(*) DUPECOUNT FROM TOLVARLINK "
                                                                   "WHERE POTAID NOT LIKE '%-0000' AND PREFIX=:PREFIX "
                                                                   "GROUP BY 1 HAVING COUNT(*)>1 ORDER BY 1")
                                                  : QStringLiteral("SELECT WWFFID, COUNT(*) DUPECOUNT FROM TOLVARLINK "
                                                                   "WHERE WWFFID NOT LIKE '%-0000' AND PREFIX=:PREFIX "
                                                                   "GROUP BY 1 HAVING COUNT(*)>1 ORDER BY 1"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<std::pair<QString, int>> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toInt()});
    return rows;
}

QList<QVariantList> shareableParks(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery q(db, QStringLiteral("SELECT ID, WWFFID, PREFIX, POTAID, PNAME, GRIDSQUARE, F_FIXEDPOINT(LONGITUDE, 6), "
                                 "F_FIXEDPOINT(LATITUDE, 6), REGION, VKSTATE, ENTITYID, ENTITYNAME, LOCATIONNAME "
                                 "FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' AND PREFIX=:PREFIX ORDER BY ID"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        // 13 is the number of columns in the SELECT list above and must change with it.
        for (int i = 0; i < 13; ++i)
            row << q.value(i);
        rows << row;
    }
    q.finish();
    return rows;
}

void markPrefixForImport(const QSqlDatabase &db, const QString &prefix)
{
    // Every park of the prefix is set unreconciled and flagged for removal, including parks the
    // coming file will bring again.
    DbQuery reset(db, QStringLiteral("UPDATE TOLVARLINK SET RECON='N', PACTIVE='Y' WHERE PREFIX=:PREFIX"));
    reset.bind(QStringLiteral("PREFIX"), prefix);
    reset.exec();
}

// Each pair links a placeholder name of the procedure call to the ImportedPark member bound to it,
// so the names must match the statement text.
ParkImport::ParkImport(const QSqlDatabase &db)
    : RowStatement(db,
                   QStringLiteral("EXECUTE PROCEDURE TOLVARLINK_IMPORT(:ID, :WWFFID, :PREFIX, :POTAID, :PNAME, "
                                  ":GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, :ENTITYID, "
                                  ":ENTITYNAME, :LOCATIONNAME, :AUDITNOTE)"),
                   {{"ID", &ImportedPark::id},
                    {"WWFFID", &ImportedPark::wwffId},
                    {"PREFIX", &ImportedPark::prefix},
                    {"POTAID", &ImportedPark::potaId},
                    {"PNAME", &ImportedPark::pname},
                    {"GRIDSQUARE", &ImportedPark::gridSquare},
                    {"LONGITUDE", &ImportedPark::longitude},
                    {"LATITUDE", &ImportedPark::latitude},
                    {"REGION", &ImportedPark::region},
                    {"VKSTATE", &ImportedPark::vkState},
                    {"ENTITYID", &ImportedPark::entityId},
                    {"ENTITYNAME", &ImportedPark::entityName},
                    {"LOCATIONNAME", &ImportedPark::locationName},
                    {"AUDITNOTE", &ImportedPark::auditNote}})
{
}

int countPrefixParksMarkedForRemoval(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery count(db, QStringLiteral("SELECT COUNT(*) DELETES FROM TOLVARLINK WHERE PREFIX=:PREFIX AND PACTIVE='Y'"));
    count.bind(QStringLiteral("PREFIX"), prefix);
    count.exec();
    // COUNT(*) always returns one row; the fallback to 0 only covers an empty result.
    const int n = count.next() ? count.value(0).toInt() : 0;
    count.finish();
    return n;
}

void deletePrefixParksMarkedForRemoval(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery del(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE PREFIX=:PREFIX AND PACTIVE='Y'"));
    del.bind(QStringLiteral("PREFIX"), prefix);
    del.exec();
}

int countReconciledParks(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery recon(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX=:PREFIX AND RECON='Y'"));
    recon.bind(QStringLiteral("PREFIX"), prefix);
    recon.exec();
    const int n = recon.next() ? recon.value(0).toInt() : 0;
    recon.finish();
    return n;
}

// ---- Favourites and the Spot Builder's parks ----------------------------------------------

namespace {

QList<BuilderParkRow> builderParks(const QSqlDatabase &db, const QString &where, const QString &bound, bool orderPota)
{
    // The WHERE text comes only from the three callers below, and each passes a fixed clause; any
    // parameter it uses is named SRDEFREGION.
    DbQuery q(db, QStringLiteral("SELECT P.ID, P.WWFFID, P.POTAID, P.PNAMENO, P.PNAME, P.PNAMEPOTA, P.FAVOURITE, "
                                 "P.VKSTATE, P.REGION FROM TOLVARLINK P WHERE ") +
                      where +
                      (orderPota ? QStringLiteral(" ORDER BY P.PNAMEPOTA, P.ID")
                                 : QStringLiteral(" ORDER BY P.PNAMENO, P.ID")));
    // A null bound means the clause has no parameter, as for the favourites, so nothing is bound;
    // the other callers turn a null text into an empty one to keep the bind.
    if (!bound.isNull())
        q.bind(QStringLiteral("SRDEFREGION"), bound);
    q.exec();
    QList<BuilderParkRow> out;
    while (q.next()) {
        BuilderParkRow p;
        p.id = q.value(0).toLongLong();
        p.wwffId = q.value(1).toString();
        p.potaId = q.value(2).toString();
        p.pnameNo = q.value(3).toString();
        p.pname = q.value(4).toString();
        p.pnamePota = q.value(5).toString();
        p.favourite = q.value(6).toString();
        p.vkState = q.value(7).toString();
        p.region = q.value(8).toString();
        out << p;
    }
    return out;
}

} // namespace

QList<BuilderParkRow> regionParks(const QSqlDatabase &db, const QString &region, bool orderPota)
{
    // A null region becomes an empty text, which matches REGION='' only and never a NULL region.
    return builderParks(db, QStringLiteral("P.REGION=:SRDEFREGION"), region.isNull() ? QStringLiteral("") : region,
                        orderPota);
}

QList<BuilderParkRow> favouriteBuilderParks(const QSqlDatabase &db, bool orderPota)
{
    return builderParks(db, QStringLiteral("P.FAVOURITE='Y'"), QString(), orderPota);
}

std::optional<BuilderParkRow> builderParkByReference(const QSqlDatabase &db, const QString &reference)
{
    // A text longer than any reference matches nothing rather than failing.
    if (reference.size() > 64)
        return std::nullopt;
    // The one parameter appears twice, cast to VARCHAR(64) to give it a type; that is the same
    // limit the length check above keeps.
    const QList<BuilderParkRow> found = builderParks(
        db,
        QStringLiteral("P.ID=(SELECT MIN(T.ID) FROM TOLVARLINK T WHERE T.WWFFID=CAST(:SRDEFREGION AS VARCHAR(64)) "
                       "OR T.POTAID=CAST(:SRDEFREGION AS VARCHAR(64)))"),
        reference.isNull() ? QStringLiteral("") : reference, false);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// ---- The park list's edits ---------------------------------------------------------------------

qint64 addListPark(const QSqlDatabase &db, const QString &prefix, const QString &region, const QString &pname)
{
    // GEN_ID advances the generator before the insert, so the ID is used up even if the insert
    // then throws.
    DbQuery gen(db, QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 1) FROM RDB$DATABASE"));
    gen.exec();
    gen.next();
    const qint64 id = gen.value(0).toLongLong();

    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK(ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, LONGITUDE, "
                                 "LATITUDE, REGION, VKSTATE, ENTITYID, ENTITYNAME, LOCATIONNAME) VALUES (:ID, :WWFFID, "
                                 ":POTAID, :PNAME, :PREFIX, :GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, "
                                 ":ENTITYID, :ENTITYNAME, :LOCATIONNAME)"));
    q.bind(QStringLiteral("ID"), id);
    // For prefix VK these are VKFF-0000 and VK-0000, the placeholder forms that the audits and
    // duplicate counts treat as no reference; the third argument is the column's length.
    q.bind(QStringLiteral("WWFFID"), prefix + QStringLiteral("FF-0000"), kReferenceChars);
    q.bind(QStringLiteral("POTAID"), prefix + QStringLiteral("-0000"), kReferenceChars);
    q.bind(QStringLiteral("PNAME"), pname, kParkNameChars);
    q.bind(QStringLiteral("PREFIX"), prefix, kReferenceChars);
    // The other columns are bound as null QVariants, so the new row holds NULL in them.
    for (const char *empty : {"GRIDSQUARE", "LONGITUDE", "LATITUDE", "VKSTATE", "ENTITYID", "ENTITYNAME", "LOCATIONNAME"})
        q.bind(QString::fromLatin1(empty), QVariant());
    q.bind(QStringLiteral("REGION"), region, kRegionChars);
    q.exec();
    return id;
}

namespace {

struct EditableColumnName
{
    const char *name;
    // maxChars gives the text limit that updateParkCells passes to bind.
    int maxChars; // 0: a number
};

const EditableColumnName &editableColumn(EditableParkColumn column)
{
    // The rows are indexed by int(column), so their order must follow EditableParkColumn exactly:
    // WwffId, PotaId, PName, GridSquare, Latitude, Longitude, Region.
    static const EditableColumnName kColumns[] = {
        {"WWFFID", kReferenceChars}, {"POTAID", kReferenceChars}, {"PNAME", kParkNameChars},
        {"GRIDSQUARE", kGridSquareChars}, {"LATITUDE", 0}, {"LONGITUDE", 0}, {"REGION", kRegionChars},
    };
    return kColumns[int(column)];
}

} // namespace

int updateParkCells(const QSqlDatabase &db, const ParkCellsKey &key, const QList<ParkCellEdit> &edits)
{
    // Column names from the fixed table only.
    QStringList sets;
    for (const ParkCellEdit &edit : edits) {
        const QString name = QString::fromLatin1(editableColumn(edit.column).name);
        // Each edit adds a NAME=:NAME assignment, so the placeholder shares its column's name.
        sets << name + QStringLiteral("=:") + name;
    }
    // The row must still have its old ID and at least one of its old references; COALESCE compares
    // a NULL reference as '', matching the key's empty text.
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET ") + sets.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE ID=:OLD_ID AND (COALESCE(WWFFID, '')=:OLD_WWFFID OR "
                                     "COALESCE(POTAID, '')=:OLD_POTAID)"));
    for (const ParkCellEdit &edit : edits) {
        const EditableColumnName &c = editableColumn(edit.column);
        // The numeric columns pass -1 instead of a text length.
        q.bind(QString::fromLatin1(c.name), edit.value, c.maxChars > 0 ? c.maxChars : -1);
    }
    q.bind(QStringLiteral("OLD_ID"), key.id);
    q.bind(QStringLiteral("OLD_WWFFID"), key.wwffId);
    q.bind(QStringLiteral("OLD_POTAID"), key.potaId);
    q.exec();
    // 0 means no row kept both the ID and a reference, so the edit was not written.
    return q.numRowsAffected();
}

// The statement is prepared once here; remove() only rebinds and runs it.
ParkDeletion::ParkDeletion(const QSqlDatabase &db) : m_query(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=:ID"))
{
}

bool ParkDeletion::remove(qint64 id)
{
    m_query.bind(QStringLiteral("ID"), id);
    m_query.exec();
    // An ID that no longer exists deletes nothing and returns false.
    return m_query.numRowsAffected() > 0;
}

} // namespace ParkStore
