#pragma once

#include "database/Db.h"
#include "stores/ParkColumns.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The POTA and WWFF directories' statements on the park table TOLVARLINK and the programs
// table POTAPROG.
namespace ParkStore {

// ---- The directory synchronisations ------------------------------------------------------------
// The POTA and WWFF directories brought into the park table. A loop over the parks of a
// directory prepares its statement once (one of the classes below) and runs it per park, in
// the caller's transaction. Use each object on the thread that owns the connection.

// Every POTAID (or WWFFID) the park table holds, NULLs left out, as the column holds it.
QStringList knownReferences(const QSqlDatabase &db, ReferenceColumn column);
// A reference as the database compares it: without its trailing blanks ('VKFF-0490 ' equals
// 'VKFF-0490'). Sets of known references hold and look up this form.
QString comparableReference(QString reference);

// A park new from the POTA directory. `note` heads PNOTES when not null (the entity data came
// with the park); the insert adds "Inserted from POTA on: <today>" and sets RECON 'Y'.
struct NewPotaPark
{
    QVariant wwffId, potaId, prefix, pname, gridSquare, longitude, latitude, region, vkState, entityId, entityName,
        locationName, note;
};
class PotaParkInsert : public RowStatement<NewPotaPark>
{
public:
    explicit PotaParkInsert(const QSqlDatabase &db);
};

// Name, grid square, position and region of every park with this POTAID.
struct PotaParkDetails
{
    QVariant potaId, pname, gridSquare, longitude, latitude, region;
};
class PotaDetailsUpdate : public RowStatement<PotaParkDetails>
{
public:
    explicit PotaDetailsUpdate(const QSqlDatabase &db);
};

// The entity data of every park with this POTAID; `note` goes on a line of its own before PNOTES.
struct PotaParkEntity
{
    QVariant potaId, entityId, entityName, locationName, note;
};
class PotaEntityUpdate : public RowStatement<PotaParkEntity>
{
public:
    explicit PotaEntityUpdate(const QSqlDatabase &db);
};

// The real POTA references of a prefix with no entity yet, in reference order.
QStringList potaParksWithoutEntity(const QSqlDatabase &db, const QString &prefix);

// A program of the POTA directory, added or updated by its ID (POTAPROG_IU).
struct DirectoryProgram
{
    QVariant pid, pname, prefix, pactive;
};
class ProgramUpdate : public RowStatement<DirectoryProgram>
{
public:
    explicit ProgramUpdate(const QSqlDatabase &db);
};

// The POTAID of a park; nullopt when there is no such park.
std::optional<QString> parkPotaId(const QSqlDatabase &db, qint64 id);
// Sets the POTAID of a park.
void writeParkPotaId(const QSqlDatabase &db, qint64 id, const QString &potaId);

// A park refreshed from its POTA record; a null prefix or state keeps the column.
struct PotaParkRefresh
{
    QVariant pname, prefix, gridSquare, longitude, latitude, region, vkState, entityId, entityName, locationName;
};
void refreshParkFromPota(const QSqlDatabase &db, qint64 id, const PotaParkRefresh &park);

// Marks every park with this WWFFID for removal, with a dated line before PNOTES.
class WwffDeletionMark
{
public:
    explicit WwffDeletionMark(const QSqlDatabase &db);
    void mark(const QString &wwffId);

private:
    DbQuery m_query;
};

// A park new from the WWFF directory; the insert notes "Inserted from WWFF on: <today>" and
// sets RECON 'Y'.
struct NewWwffPark
{
    QVariant wwffId, potaId, prefix, pname, gridSquare, longitude, latitude, entityName, region, vkState;
};
class WwffParkInsert : public RowStatement<NewWwffPark>
{
public:
    explicit WwffParkInsert(const QSqlDatabase &db);
};

// WWFFID, POTAID, PNAME, LONGITUDE and LATITUDE of a park, as an export to ParksnPeaks lists it.
struct ExportParkRow
{
    QString wwffId, potaId, pname;
    QVariant longitude, latitude;
};
class ExportParkLookup
{
public:
    explicit ExportParkLookup(const QSqlDatabase &db);
    std::optional<ExportParkRow> find(qint64 id);

private:
    DbQuery m_query;
};

} // namespace ParkStore
