#include "stores/ParkStore.h"

#include "database/Db.h"

#include <QStringList>

namespace {

constexpr int kPrefixChars = 10; // POTAPROG.PREFIX

// "ORDER BY ID+0": ordered by the primary key itself, Firebird walks the whole key index and
// reads every park for each lookup; this way it finds the park's rows by its reference index
// and sorts those few.
const char kGetPotaId[] = "SELECT POTAID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE,'N')='N' "
                          "  AND WWFFID=:WWFFID ORDER BY ID+0";
const char kGetWwffId[] = "SELECT WWFFID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
                          "  AND POTAID=:POTAID ORDER BY ID+0";
const char kGetPotaQslMsg[] =
    "SELECT 'POTA '||PNAME||' ('||POTAID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
    "  AND POTAID=:POTAID ORDER BY ID+0";
const char kGetWwffQslMsg[] =
    "SELECT 'WWFF '||PNAME||' ('||WWFFID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
    "  AND WWFFID=:WWFFID ORDER BY ID+0";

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

// ---- One park, by its ID or a reference ------------------------------------------------------

qint64 firstParkWithReference(const QSqlDatabase &db, const QString &prefix, ReferenceColumn column,
                              const QString &reference)
{
    DbQuery q(db, column == ReferenceColumn::Wwff
                      ? QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND WWFFID=:R ORDER BY ID")
                      : QStringLiteral("SELECT FIRST 1 ID FROM TOLVARLINK WHERE PREFIX=:P AND POTAID=:R ORDER BY ID"));
    q.bind(QStringLiteral("P"), prefix);
    q.bind(QStringLiteral("R"), reference);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<ParkPlace> parkPlace(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, REGION, PNAME, POTAID FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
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

std::optional<ParkHeaderRow> parkHeader(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNAME, WWFFID, POTAID, LOCATIONNAME, ENTITYID, ENTITYNAME, PNOTES "
                                 "FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    ParkHeaderRow h;
    h.id = q.value(0).toLongLong();
    h.pname = q.value(1).toString();
    h.wwffId = q.value(2).toString();
    h.potaId = q.value(3).toString();
    h.locationName = q.value(4).toString();
    h.entityId = q.value(5).toString();
    h.entityName = q.value(6).toString();
    h.pnotes = q.value(7).toString();
    return h;
}

std::optional<QByteArray> parkNote(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNOTESR FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.value(1).toByteArray();
}

void writeParkNote(const QSqlDatabase &db, qint64 id, const std::optional<QByteArray> &note)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=:PNOTESR WHERE ID=:ID"));
    q.bind(QStringLiteral("PNOTESR"), note ? QVariant(*note) : QVariant(QMetaType(QMetaType::QByteArray)));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

void clearParkNote(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=NULL WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

namespace {

struct FlagStatements
{
    const char *read;
    const char *write;
    const char *parameter;
};

const FlagStatements &flagStatements(ParkFlagColumn flag)
{
    static const FlagStatements kFlags[] = {
        {"SELECT FAVOURITE FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET FAVOURITE=:FAV WHERE ID=:ID", "FAV"},
        {"SELECT RECON FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET RECON=:RECON WHERE ID=:ID", "RECON"},
        {"SELECT TODO FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET TODO=:TODO WHERE ID=:ID", "TODO"},
        {"SELECT PACTIVE FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET PACTIVE=:PACTIVE WHERE ID=:ID",
         "PACTIVE"},
    };
    return kFlags[int(flag)];
}

} // namespace

QString parkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag)
{
    DbQuery read(db, QString::fromLatin1(flagStatements(flag).read));
    read.bind(QStringLiteral("ID"), id);
    read.exec();
    const QString value = read.next() ? read.value(0).toString() : QString();
    read.finish();
    return value;
}

void writeParkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag, const QString &value)
{
    const FlagStatements &statements = flagStatements(flag);
    DbQuery write(db, QString::fromLatin1(statements.write));
    write.bind(QString::fromLatin1(statements.parameter), value);
    write.bind(QStringLiteral("ID"), id);
    write.exec();
}

std::optional<ParkOrigin> parkOrigin(const QSqlDatabase &db, qint64 id)
{
    DbQuery row(db, QStringLiteral("SELECT WWFFID, PREFIX FROM TOLVARLINK WHERE ID = :ID"));
    row.bind(QStringLiteral("ID"), id);
    row.exec();
    if (!row.next())
        return std::nullopt;
    ParkOrigin origin{row.value(0).toString(), row.value(1).toString()};
    row.finish();
    return origin;
}

void updateParkFromRecord(const QSqlDatabase &db, qint64 id, const ParkRecordUpdate &u)
{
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
    DbQuery del(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE WWFFID=:WWFFID"));
    del.bind(QStringLiteral("WWFFID"), wwffId);
    del.exec();
}

// ---- The parks of a prefix ------------------------------------------------------------------

QList<std::pair<QString, QString>> parkGrids(const QSqlDatabase &db, const QString &prefix)
{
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
    static const char *const kNotTemp = "AND SUBSTRING(PNAME FROM 1 FOR 5)<>'Temp '";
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
    DbQuery q(db, statement.join(QLatin1Char('\n')));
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
        for (int i = 0; i < 13; ++i)
            row << q.value(i);
        rows << row;
    }
    q.finish();
    return rows;
}

void markPrefixForImport(const QSqlDatabase &db, const QString &prefix)
{
    DbQuery reset(db, QStringLiteral("UPDATE TOLVARLINK SET RECON='N', PACTIVE='Y' WHERE PREFIX=:PREFIX"));
    reset.bind(QStringLiteral("PREFIX"), prefix);
    reset.exec();
}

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

QList<FavouritePark> favouriteParks(const QSqlDatabase &db, FavouriteOrder order, Qt::SortOrder direction)
{
    // Column names from this fixed table only; ties by the park and the tally row.
    static const char *const columns[] = {"P.PNAME", "P.WWFFID", "P.POTAID", "P.VKSTATE", "T.ACTDATE"};
    const QString sql = QStringLiteral("SELECT\n"
                                       "     P.ID\n"
                                       "     , P.WWFFID\n"
                                       "     , P.POTAID\n"
                                       "     , P.PNAME\n"
                                       "     , P.PNAMEPOTA\n"
                                       "     , P.FAVOURITE\n"
                                       "     , P.VKSTATE\n"
                                       "     , T.ACTDATE\n"
                                       "     , T.TOTALCONTACTS\n"
                                       "FROM TOLVARLINK P LEFT JOIN ACTTALLY T ON T.WWFFID=P.WWFFID\n"
                                       "WHERE P.FAVOURITE='Y'") +
                        QStringLiteral("\nORDER BY ") + QLatin1String(columns[int(order)]) +
                        (direction == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
                        QStringLiteral(", P.ID, T.ID");
    DbQuery q(db, sql);
    q.exec();
    QList<FavouritePark> rows;
    while (q.next()) {
        FavouritePark f;
        f.id = q.value(0).toLongLong();
        f.wwff = q.value(1).toString();
        f.pota = q.value(2).toString();
        f.name = q.value(3).toString();
        f.namePota = q.value(4).toString();
        f.favourite = q.value(5).toString();
        f.state = q.value(6).toString();
        if (!q.value(7).isNull())
            f.lastActivation = q.value(7).toDate();
        if (!q.value(8).isNull())
            f.contacts = q.value(8).toInt();
        rows.append(f);
    }
    return rows;
}

void removeFavourite(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='N' WHERE ID=:IPARKID"));
    q.bind(QStringLiteral("IPARKID"), QVariant::fromValue<qint64>(id));
    q.exec();
}

namespace {

QList<BuilderParkRow> builderParks(const QSqlDatabase &db, const QString &where, const QString &bound, bool orderPota)
{
    DbQuery q(db, QStringLiteral("SELECT P.ID, P.WWFFID, P.POTAID, P.PNAMENO, P.PNAME, P.PNAMEPOTA, P.FAVOURITE, "
                                 "P.VKSTATE, P.REGION FROM TOLVARLINK P WHERE ") +
                      where +
                      (orderPota ? QStringLiteral(" ORDER BY P.PNAMEPOTA, P.ID")
                                 : QStringLiteral(" ORDER BY P.PNAMENO, P.ID")));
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
    const QList<BuilderParkRow> found = builderParks(
        db,
        QStringLiteral("P.ID=(SELECT MIN(T.ID) FROM TOLVARLINK T WHERE T.WWFFID=CAST(:SRDEFREGION AS VARCHAR(64)) "
                       "OR T.POTAID=CAST(:SRDEFREGION AS VARCHAR(64)))"),
        reference.isNull() ? QStringLiteral("") : reference, false);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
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
    DbQuery q(db, QStringLiteral("SELECT (SELECT MAX(ID) FROM TOLVARLINK), GEN_ID(GEN_TOLVAR_ID, 0) FROM RDB$DATABASE"));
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

// ---- The park list's edits ---------------------------------------------------------------------

qint64 addListPark(const QSqlDatabase &db, const QString &prefix, const QString &region, const QString &pname)
{
    DbQuery gen(db, QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 1) FROM RDB$DATABASE"));
    gen.exec();
    gen.next();
    const qint64 id = gen.value(0).toLongLong();

    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK(ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, LONGITUDE, "
                                 "LATITUDE, REGION, VKSTATE, ENTITYID, ENTITYNAME, LOCATIONNAME) VALUES (:ID, :WWFFID, "
                                 ":POTAID, :PNAME, :PREFIX, :GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, "
                                 ":ENTITYID, :ENTITYNAME, :LOCATIONNAME)"));
    q.bind(QStringLiteral("ID"), id);
    q.bind(QStringLiteral("WWFFID"), prefix + QStringLiteral("FF-0000"), kReferenceChars);
    q.bind(QStringLiteral("POTAID"), prefix + QStringLiteral("-0000"), kReferenceChars);
    q.bind(QStringLiteral("PNAME"), pname, kParkNameChars);
    q.bind(QStringLiteral("PREFIX"), prefix, kReferenceChars);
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
    int maxChars; // 0: a number
};

const EditableColumnName &editableColumn(EditableParkColumn column)
{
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
        sets << name + QStringLiteral("=:") + name;
    }
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET ") + sets.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE ID=:OLD_ID AND (COALESCE(WWFFID, '')=:OLD_WWFFID OR "
                                     "COALESCE(POTAID, '')=:OLD_POTAID)"));
    for (const ParkCellEdit &edit : edits) {
        const EditableColumnName &c = editableColumn(edit.column);
        q.bind(QString::fromLatin1(c.name), edit.value, c.maxChars > 0 ? c.maxChars : -1);
    }
    q.bind(QStringLiteral("OLD_ID"), key.id);
    q.bind(QStringLiteral("OLD_WWFFID"), key.wwffId);
    q.bind(QStringLiteral("OLD_POTAID"), key.potaId);
    q.exec();
    return q.numRowsAffected();
}

ParkDeletion::ParkDeletion(const QSqlDatabase &db) : m_query(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=:ID"))
{
}

bool ParkDeletion::remove(qint64 id)
{
    m_query.bind(QStringLiteral("ID"), id);
    m_query.exec();
    return m_query.numRowsAffected() > 0;
}

// ---- The directory synchronisations ------------------------------------------------------------

QString comparableReference(QString reference)
{
    qsizetype n = reference.size();
    while (n > 0 && reference.at(n - 1) == QLatin1Char(' '))
        --n;
    reference.truncate(n);
    return reference;
}

QStringList knownReferences(const QSqlDatabase &db, ReferenceColumn column)
{
    DbQuery q(db, column == ReferenceColumn::Pota
                      ? QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE POTAID IS NOT NULL")
                      : QStringLiteral("SELECT WWFFID FROM TOLVARLINK WHERE WWFFID IS NOT NULL"));
    q.exec();
    QStringList references;
    while (q.next())
        references << q.value(0).toString();
    return references;
}

PotaParkInsert::PotaParkInsert(const QSqlDatabase &db)
    : RowStatement(
          db,
          QStringLiteral(
              "INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, REGION, "
              "VKSTATE, RECON, ENTITYID, ENTITYNAME, LOCATIONNAME, PNOTES) VALUES (:WWFFID, :POTAID, :PREFIX, "
              ":PNAME, :GRIDSQUARE, :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, 'Y', :ENTITYID, :ENTITYNAME, "
              ":LOCATIONNAME, COALESCE(CAST(:PNOTE AS VARCHAR(254))||F_CRLF(), '')||'Inserted from POTA on: "
              "'||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y'))"),
          {{"WWFFID", &NewPotaPark::wwffId},
           {"POTAID", &NewPotaPark::potaId},
           {"PREFIX", &NewPotaPark::prefix},
           {"PNAME", &NewPotaPark::pname},
           {"GRIDSQUARE", &NewPotaPark::gridSquare},
           {"LONGITUDE", &NewPotaPark::longitude},
           {"LATITUDE", &NewPotaPark::latitude},
           {"REGION", &NewPotaPark::region},
           {"VKSTATE", &NewPotaPark::vkState},
           {"ENTITYID", &NewPotaPark::entityId},
           {"ENTITYNAME", &NewPotaPark::entityName},
           {"LOCATIONNAME", &NewPotaPark::locationName},
           {"PNOTE", &NewPotaPark::note}})
{
}

PotaDetailsUpdate::PotaDetailsUpdate(const QSqlDatabase &db)
    : RowStatement(
          db,
          QStringLiteral("UPDATE TOLVARLINK SET PNAME = :PNAME, GRIDSQUARE = :GRIDSQUARE, LONGITUDE = :LONGITUDE, "
                         "LATITUDE = :LATITUDE, REGION = :REGION WHERE (POTAID = :POTAID)"),
          {{"POTAID", &PotaParkDetails::potaId},
           {"PNAME", &PotaParkDetails::pname},
           {"LONGITUDE", &PotaParkDetails::longitude},
           {"LATITUDE", &PotaParkDetails::latitude},
           {"REGION", &PotaParkDetails::region},
           {"GRIDSQUARE", &PotaParkDetails::gridSquare}})
{
}

PotaEntityUpdate::PotaEntityUpdate(const QSqlDatabase &db)
    : RowStatement(db,
                   QStringLiteral("UPDATE TOLVARLINK SET ENTITYID = :ENTITYID, ENTITYNAME = :ENTITYNAME, "
                                  "LOCATIONNAME = :LOCATIONNAME, PNOTES = :PNOTE||F_CRLF()||COALESCE(PNOTES,'') "
                                  "WHERE (POTAID = :POTAID)"),
                   {{"ENTITYID", &PotaParkEntity::entityId},
                    {"ENTITYNAME", &PotaParkEntity::entityName},
                    {"LOCATIONNAME", &PotaParkEntity::locationName},
                    {"PNOTE", &PotaParkEntity::note},
                    {"POTAID", &PotaParkEntity::potaId}})
{
}

QStringList potaParksWithoutEntity(const QSqlDatabase &db, const QString &prefix)
{
    // A placeholder ends in "-0000".
    DbQuery q(db, QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE POTAID NOT LIKE '%-0000' AND PREFIX=:PREFIX "
                                 "AND COALESCE(ENTITYID,'')='' ORDER BY POTAID"));
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QStringList references;
    while (q.next())
        references << q.value(0).toString();
    return references;
}

ProgramUpdate::ProgramUpdate(const QSqlDatabase &db)
    : RowStatement(db, QStringLiteral("EXECUTE PROCEDURE POTAPROG_IU (:PID, :PNAME, :PREFIX, :PACTIVE)"),
                   {{"PID", &DirectoryProgram::pid},
                    {"PNAME", &DirectoryProgram::pname},
                    {"PREFIX", &DirectoryProgram::prefix},
                    {"PACTIVE", &DirectoryProgram::pactive}})
{
}

std::optional<QString> parkPotaId(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE ID = :ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    const QString potaId = q.value(0).toString();
    q.finish();
    return potaId;
}

void writeParkPotaId(const QSqlDatabase &db, qint64 id, const QString &potaId)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET POTAID = :POTAID WHERE ID = :ID"));
    q.bind(QStringLiteral("POTAID"), potaId);
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

void refreshParkFromPota(const QSqlDatabase &db, qint64 id, const PotaParkRefresh &p)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNAME = :PNAME, PREFIX = COALESCE(:PREFIX, PREFIX), "
                                 "GRIDSQUARE = :GRIDSQUARE, LONGITUDE = :LONGITUDE, LATITUDE = :LATITUDE, "
                                 "REGION = :REGION, VKSTATE = COALESCE(:VKSTATE, VKSTATE), ENTITYID = :ENTITYID, "
                                 "ENTITYNAME = :ENTITYNAME, LOCATIONNAME = :LOCATIONNAME WHERE ID = :ID"));
    q.bind(QStringLiteral("PNAME"), p.pname);
    q.bind(QStringLiteral("PREFIX"), p.prefix);
    q.bind(QStringLiteral("GRIDSQUARE"), p.gridSquare);
    q.bind(QStringLiteral("LONGITUDE"), p.longitude);
    q.bind(QStringLiteral("LATITUDE"), p.latitude);
    q.bind(QStringLiteral("REGION"), p.region);
    q.bind(QStringLiteral("VKSTATE"), p.vkState);
    q.bind(QStringLiteral("ENTITYID"), p.entityId);
    q.bind(QStringLiteral("ENTITYNAME"), p.entityName);
    q.bind(QStringLiteral("LOCATIONNAME"), p.locationName);
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

WwffDeletionMark::WwffDeletionMark(const QSqlDatabase &db)
    : m_query(db, QStringLiteral("UPDATE TOLVARLINK SET PACTIVE='Y', PNOTES='marked as deleted from WWFF on: '||"
                                 "F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y')||F_CRLF()||COALESCE(PNOTES, '') "
                                 "WHERE WWFFID=:WWFFID"))
{
}

void WwffDeletionMark::mark(const QString &wwffId)
{
    m_query.bind(QStringLiteral("WWFFID"), wwffId);
    m_query.exec();
}

WwffParkInsert::WwffParkInsert(const QSqlDatabase &db)
    : RowStatement(db,
                   QStringLiteral("INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, "
                                  "LATITUDE, ENTITYNAME, REGION, VKSTATE, RECON, PNOTES) VALUES (:WWFFID, :POTAID, "
                                  ":PREFIX, :PNAME, :GRIDSQUARE, :LONGITUDE, :LATITUDE, :ENTITYNAME, :REGION, "
                                  ":VKSTATE, 'Y', 'Inserted from WWFF on: '||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y'))"),
                   {{"PREFIX", &NewWwffPark::prefix},
                    {"WWFFID", &NewWwffPark::wwffId},
                    {"POTAID", &NewWwffPark::potaId},
                    {"PNAME", &NewWwffPark::pname},
                    {"LONGITUDE", &NewWwffPark::longitude},
                    {"LATITUDE", &NewWwffPark::latitude},
                    {"REGION", &NewWwffPark::region},
                    {"ENTITYNAME", &NewWwffPark::entityName},
                    {"GRIDSQUARE", &NewWwffPark::gridSquare},
                    {"VKSTATE", &NewWwffPark::vkState}})
{
}

ExportParkLookup::ExportParkLookup(const QSqlDatabase &db)
    : m_query(db, QStringLiteral("SELECT WWFFID, POTAID, PNAME, LONGITUDE, LATITUDE FROM TOLVARLINK WHERE ID=:ID"))
{
}

std::optional<ExportParkRow> ExportParkLookup::find(qint64 id)
{
    DbQuery &q = m_query;
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    ExportParkRow row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3), q.value(4)};
    q.finish();
    return row;
}

PairQueries::PairQueries(const QSqlDatabase &db) : m_db(db) {}

PairQueries::~PairQueries() = default;

// The statement executed for `key`, or nullptr when the key cannot be in the table: QIBASE
// would cut a longer key to the column and find the wrong park.
DbQuery *PairQueries::executed(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param,
                               const QString &key)
{
    if (key.isEmpty() || key.size() > kReferenceChars)
        return nullptr;
    if (!query) {
        query = std::make_unique<DbQuery>(m_db, QString::fromLatin1(sql));
        query->query().setForwardOnly(true);
    }
    query->bind(param, key);
    query->exec();
    return query.get();
}

namespace {

QList<ParkPairRow> pairRows(DbQuery *query)
{
    QList<ParkPairRow> rows;
    if (!query)
        return rows;
    while (query->next())
        rows.append({query->value(0).toString().trimmed(), query->value(1).toString().trimmed()});
    query->finish();
    return rows;
}

QStringList messages(DbQuery *query)
{
    QStringList rows;
    if (!query)
        return rows;
    while (query->next())
        rows.append(query->value(0).toString());
    query->finish();
    return rows;
}

} // namespace

QList<ParkPairRow> PairQueries::potaForWwff(const QString &wwffId)
{
    return pairRows(executed(m_getPotaId, kGetPotaId, QStringLiteral("WWFFID"), wwffId));
}

QList<ParkPairRow> PairQueries::wwffForPota(const QString &potaId)
{
    return pairRows(executed(m_getWwffId, kGetWwffId, QStringLiteral("POTAID"), potaId));
}

QStringList PairQueries::potaQslMessages(const QString &potaId)
{
    return messages(executed(m_getPotaQslMsg, kGetPotaQslMsg, QStringLiteral("POTAID"), potaId));
}

QStringList PairQueries::wwffQslMessages(const QString &wwffId)
{
    return messages(executed(m_getWwffQslMsg, kGetWwffQslMsg, QStringLiteral("WWFFID"), wwffId));
}

} // namespace ParkStore
