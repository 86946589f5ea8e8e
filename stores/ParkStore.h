#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <QVariant>

#include "database/Db.h"
#include "stores/ParkColumns.h"

#include <memory>
#include <optional>
#include <utility>

// The parks themselves in the park table TOLVARLINK: one park by its ID or reference, the parks
// of a prefix (award files, audits, shared files), the Spot Builder's parks and the park list's
// edits. The pair lookups, the directory syncs, notes and flags and the programs have stores of
// their own beside this one. Any thread, on the connection the caller gives (its own thread's).
namespace ParkStore {

// ---- One park, by its ID or a reference ------------------------------------------------------
// Texts come as the columns hold them; the callers trim what they show.

// The lowest ID among the parks of `prefix` whose WWFFID (or POTAID) is `reference`; 0 when none.
qint64 firstParkWithReference(const QSqlDatabase &db, const QString &prefix, ReferenceColumn column,
                              const QString &reference);

// ID, REGION, PNAME and POTAID of a park.
struct ParkPlace
{
    qint64 id = 0;
    QString region, pname, potaId;
};
std::optional<ParkPlace> parkPlace(const QSqlDatabase &db, qint64 id);

// WWFFID, POTAID and PNAME of a park.
struct ParkReferences
{
    QString wwffId, potaId, pname;
};
std::optional<ParkReferences> parkReferences(const QSqlDatabase &db, qint64 id);

// WWFFID and PREFIX of a park.
struct ParkOrigin
{
    QString wwffId, prefix;
};
std::optional<ParkOrigin> parkOrigin(const QSqlDatabase &db, qint64 id);

// New values of a park from its ParksnPeaks record; a null value keeps the column.
struct ParkRecordUpdate
{
    QVariant pname, gridSquare, longitude, latitude, region, vkState;
};
void updateParkFromRecord(const QSqlDatabase &db, qint64 id, const ParkRecordUpdate &update);

// Deletes every park with this WWFFID.
void deleteParksWithWwffId(const QSqlDatabase &db, const QString &wwffId);

// ---- The parks of a prefix ------------------------------------------------------------------

// WWFFID and GRIDSQUARE of every park of the prefix, in no set order.
QList<std::pair<QString, QString>> parkGrids(const QSqlDatabase &db, const QString &prefix);

// The columns of the Log4OM award files, for every park of the prefix.
struct AwardFileRow
{
    QString wwffId, potaId, pname, gridSquare;
    QVariant latitude, longitude;
    QString region, entityId;
};
QList<AwardFileRow> awardFileParks(const QSqlDatabase &db, const QString &prefix);

// The parks of VK an audit checks against ParksnPeaks: the paired ones, the WWFF parks
// without a POTA match, or the POTA parks without a WWFF match (the first and the last
// without "Temp " parks). WWFFID and POTAID, ordered by the reference the audit asks for.
enum class VkAuditParks { Pairs, WwffStandalones, PotaStandalones };
QList<std::pair<QString, QString>> vkAuditParks(const QSqlDatabase &db, VkAuditParks which);

// The real references (not "-0000") that more than one park of the prefix holds, with how
// many hold each, in reference order.
QList<std::pair<QString, int>> duplicateReferences(const QSqlDatabase &db, const QString &prefix,
                                                   ReferenceColumn column);

// The active parks of the prefix in ID order, as a shared prefix file holds them: ID, WWFFID,
// PREFIX, POTAID, PNAME, GRIDSQUARE, LONGITUDE and LATITUDE (as text, six decimals), REGION,
// VKSTATE, ENTITYID, ENTITYNAME, LOCATIONNAME.
QList<QVariantList> shareableParks(const QSqlDatabase &db, const QString &prefix);

// Before a shared file is imported: every park of the prefix unreconciled and marked for removal.
void markPrefixForImport(const QSqlDatabase &db, const QString &prefix);

// One park of a shared file, through TOLVARLINK_IMPORT (updates the park with that ID or adds it).
struct ImportedPark
{
    QVariant id, wwffId, prefix, potaId, pname, gridSquare, longitude, latitude, region, vkState, entityId, entityName,
        locationName, auditNote;
};
// The import statement, prepared once for all the rows of a file; run it per park.
class ParkImport : public RowStatement<ImportedPark>
{
public:
    explicit ParkImport(const QSqlDatabase &db);
};

// Parks of the prefix marked for removal (PACTIVE 'Y'), and their deletion.
int countPrefixParksMarkedForRemoval(const QSqlDatabase &db, const QString &prefix);
void deletePrefixParksMarkedForRemoval(const QSqlDatabase &db, const QString &prefix);
// Parks of the prefix with the reconciliation flag set.
int countReconciledParks(const QSqlDatabase &db, const QString &prefix);

// ---- Favourites and the Spot Builder's parks ----------------------------------------------

// A park as the Spot Builder lists it.
struct BuilderParkRow
{
    qint64 id = 0;
    QString wwffId, potaId, pnameNo, pname, pnamePota, favourite, vkState, region;
};
// The parks of a region, or the favourites, ordered by PNAMEPOTA (orderPota) or PNAMENO, then ID.
QList<BuilderParkRow> regionParks(const QSqlDatabase &db, const QString &region, bool orderPota);
QList<BuilderParkRow> favouriteBuilderParks(const QSqlDatabase &db, bool orderPota);
// The park with the lowest ID whose WWFFID or POTAID is `reference`; none for a text longer
// than 64 characters.
std::optional<BuilderParkRow> builderParkByReference(const QSqlDatabase &db, const QString &reference);

// ---- The park list's edits ---------------------------------------------------------------------

// A new park of the list: the next ID from GEN_TOLVAR_ID, placeholder references of the prefix,
// the name given and the region; every other column empty. Returns the ID. Throws DbError,
// also for a text longer than its column.
qint64 addListPark(const QSqlDatabase &db, const QString &prefix, const QString &region, const QString &pname);

// The columns the park list edits, and a new value for one of them (texts checked against the
// column's length).
enum class EditableParkColumn { WwffId, PotaId, PName, GridSquare, Latitude, Longitude, Region };
struct ParkCellEdit
{
    EditableParkColumn column;
    QVariant value;
};
// The park an edit was made on: its ID and its references as they were read (a NULL reference
// as empty).
struct ParkCellsKey
{
    qint64 id = 0;
    QString wwffId, potaId;
};
// Writes only the columns given, in one statement; the rest of the row stays as it is. The row
// must still hold the ID and one of the two references, so that an ID that came to another park
// (a shared import brings its own IDs) does not take the edit. Returns the rows written: 0 when
// the park is gone.
int updateParkCells(const QSqlDatabase &db, const ParkCellsKey &key, const QList<ParkCellEdit> &edits);

// Deletes parks by ID, the statement prepared once for all of them.
class ParkDeletion
{
public:
    explicit ParkDeletion(const QSqlDatabase &db);
    // Whether a park went.
    bool remove(qint64 id);

private:
    DbQuery m_query;
};

} // namespace ParkStore
