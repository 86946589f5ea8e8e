/*
 * Holds the statements that bring POTA and WWFF directory data into TOLVARLINK and POTAPROG. Each
 * RowStatement subclass supplies only its SQL and a list pairing each named parameter with a
 * QVariant member of its row struct, so a synchronisation loop builds one and passes it a struct
 * per park. WwffDeletionMark and ExportParkLookup keep a DbQuery member for the same reuse. The
 * free functions run one-off queries by park ID or by reference.
 */
#include "stores/ParkDirectoryStore.h"

namespace ParkStore {

// ---- The directory synchronisations ------------------------------------------------------------

QString comparableReference(QString reference)
{
    qsizetype n = reference.size();
    // Only trailing spaces are removed; leading blanks and other whitespace stay. For example, '
    // VKFF-0490  ' becomes ' VKFF-0490', and a reference of only spaces becomes empty.
    while (n > 0 && reference.at(n - 1) == QLatin1Char(' '))
        --n;
    reference.truncate(n);
    return reference;
}

QStringList knownReferences(const QSqlDatabase &db, ReferenceColumn column)
{
    // Values come back as the column stores them, trailing blanks included. Pass them through
    // comparableReference before comparing them with directory references.
    DbQuery q(db, column == ReferenceColumn::Pota
                      ? QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE POTAID IS NOT NULL")
                      : QStringLiteral("SELECT WWFFID FROM TOLVARLINK WHERE WWFFID IS NOT NULL"));
    q.exec();
    QStringList references;
    while (q.next())
        references << q.value(0).toString();
    return references;
}

// RECON is fixed at 'Y' in the SQL and has no parameter. A NULL note makes the CAST-and-F_CRLF
// concatenation NULL, which COALESCE turns into '', so PNOTES then holds only the dated line.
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

// The pairs are listed in a different order from the SQL and are tied to parameters by name. The
// WHERE on POTAID changes every row sharing that POTAID.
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

// The new note comes first, then a line break, then the old PNOTES; COALESCE keeps a NULL PNOTES
// from emptying the result.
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

// LIKE '%-0000' skips any POTAID ending in -0000. COALESCE makes a NULL ENTITYID and an empty one
// both count as having no entity.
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

// POTAPROG_IU takes its arguments by position, so the order inside the EXECUTE PROCEDURE text
// decides which value goes where.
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
    // A park found with a NULL POTAID gives an empty string, not nullopt.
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
    // COALESCE keeps the old PREFIX and VKSTATE when those bound values are null. Every other
    // listed column, the entity columns included, takes the bound value as given.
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

// PNOTES becomes the dated line, a line break, then the old PNOTES, and PACTIVE is set to 'Y'.
// Every row with the WWFFID changes.
WwffDeletionMark::WwffDeletionMark(const QSqlDatabase &db)
    : m_query(db, QStringLiteral("UPDATE TOLVARLINK SET PACTIVE='Y', PNOTES='marked as deleted from WWFF on: '||"
                                 "F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y')||F_CRLF()||COALESCE(PNOTES, '') "
                                 "WHERE WWFFID=:WWFFID"))
{
}

// The query is prepared in the constructor; each call only rebinds the reference and runs it
// again.
void WwffDeletionMark::mark(const QString &wwffId)
{
    m_query.bind(QStringLiteral("WWFFID"), wwffId);
    m_query.exec();
}

// Unlike the POTA insert, this one has no entity ID, location or note parameter, so PNOTES gets
// only the dated line.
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
    // A missing ID returns before finish. LONGITUDE and LATITUDE stay QVariants so a NULL position
    // survives, while the three text columns turn NULL into empty strings.
    q.finish();
    return row;
}

} // namespace ParkStore
