#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <QVariant>

#include "database/Db.h"

#include <memory>
#include <optional>
#include <utility>

// One favourite park as the Favourites tab lists it; a park with several tally rows comes
// once per row.
struct FavouritePark
{
    qint64 id = 0;
    QString wwff, pota, name, namePota, favourite, state;
    QDate lastActivation; // null: never activated
    std::optional<int> contacts;
};

// The orderings of the favourites, chosen by a column title.
enum class FavouriteOrder { Name, WWFFID, POTAID, State, LastActivation };

// One active park row found by its reference: the paired reference and the name.
struct ParkPairRow
{
    QString reference;
    QString pname;
};

// The parks and programs: the park table TOLVARLINK and the programs table POTAPROG. The
// statements the program runs on them live here, with bound parameters; windows and engines
// call these functions. Any thread, on the connection the caller gives (its own thread's).
namespace ParkStore {

// What POTAPROG records of a prefix's last park-list import.
struct ParkListImport
{
    QString lastImport;       // LASTIMPORT: the file's name; empty when never imported
    QDateTime importFileDate; // IMPORTFILEDATE: invalid when never imported
};

// The recorded import of `prefix`; both parts empty when the prefix has no row. Throws
// DbError, also for a prefix longer than the column.
ParkListImport lastParkListImport(const QSqlDatabase &db, const QString &prefix);

// Records the approved file accepted for `prefix` (LASTIMPORT, IMPORTFILEDATE). Throws DbError.
void recordParkListImport(const QSqlDatabase &db, const QString &prefix, const QString &fileName,
                          const QDateTime &fileTime);

// How many parks are marked for removal (PACTIVE 'Y'). Throws DbError.
int countParksMarkedForRemoval(const QSqlDatabase &db);

// ---- One park, by its ID or a reference ------------------------------------------------------
// Texts come as the columns hold them; the callers trim what they show.

enum class ReferenceColumn { Wwff, Pota };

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

// What the notes window shows over a park's note, and its plain audit log PNOTES.
struct ParkHeaderRow
{
    qint64 id = 0;
    QString pname, wwffId, potaId, locationName, entityId, entityName, pnotes;
};
std::optional<ParkHeaderRow> parkHeader(const QSqlDatabase &db, qint64 id);

// The park's rich-text note PNOTESR as stored; nullopt when there is no such park.
std::optional<QByteArray> parkNote(const QSqlDatabase &db, qint64 id);
// Stores the note; nullopt stores NULL.
void writeParkNote(const QSqlDatabase &db, qint64 id, const std::optional<QByteArray> &note);
// Sets PNOTESR to NULL.
void clearParkNote(const QSqlDatabase &db, qint64 id);

// The four Y/N flags of a park.
enum class ParkFlagColumn { Favourite, Recon, Todo, Active };
// The flag's stored value; empty for NULL or when there is no such park.
QString parkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag);
void writeParkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag, const QString &value);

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

// The favourites (FAVOURITE 'Y') with their tally rows, ordered by the column chosen and then
// by park and tally row.
QList<FavouritePark> favouriteParks(const QSqlDatabase &db, FavouriteOrder order, Qt::SortOrder direction);
// Sets FAVOURITE to 'N'.
void removeFavourite(const QSqlDatabase &db, qint64 id);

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

// ---- Programs and regions (the Parks Administration) ------------------------------------------
// A placeholder reference is one that ends in "-0000"; it is never counted as a real POTA or
// WWFF park.
// Which programs the list shows; exactly one applies at a time.
enum class ProgramFilter {
    Selected, // the program marked PSELECTED 'Y'
    Current,  // every program whose prefix has parks
    All,
};

struct ProgramRow
{
    qint64 id = 0;
    int pid = 0;
    QString pname, prefix, pactive, pselected;
    int pcount = 0;    // every park row of the prefix
    int potaCount = 0; // distinct real POTA references of the prefix
    int wwffCount = 0; // distinct real WWFF references of the prefix
};

struct RegionRow
{
    QString prefix, region;
    int parks = 0;  // park rows of the region
    int wcount = 0; // rows with a real WWFF reference
    int pcount = 0; // rows with a real POTA reference
};

// The programs the filter lets through, in ID order.
QList<ProgramRow> programs(const QSqlDatabase &db, ProgramFilter filter);
// Whether POTAPROG holds any program at all (a new database holds none).
bool hasPrograms(const QSqlDatabase &db);
// The regions of a prefix, in region order.
QList<RegionRow> regions(const QSqlDatabase &db, const QString &prefix);

// Raises the park key generator to one above the highest park ID (1 for an empty table), so that
// rows inserted without an ID never collide with imported ones; a generator already higher
// stays where it is. Returns the generator's value.
qint64 resetGenTolvarId(const QSqlDatabase &db);

// Makes a program the chosen one (PROGRAMSELECT).
void selectProgram(const QSqlDatabase &db, qint64 programId);

// Deletes every park of a prefix, the key generator first raised past their IDs; returns how
// many went.
int deletePrefix(const QSqlDatabase &db, const QString &prefix);

// The longest reference the park table holds (WWFFID, POTAID).
constexpr int kReferenceChars = 10;
// The longest park name (PNAME), grid square (GRIDSQUARE) and region (REGION).
constexpr int kParkNameChars = 254;
constexpr int kGridSquareChars = 20;
constexpr int kRegionChars = 100;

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

// The pair lookups of a conversion in TOLVARLINK. A log asks them once per park-to-park
// contact, so each statement is prepared on first use and kept. A park marked for removal
// (PACTIVE 'Y') is never found; rows come in ID order, so "the first row" is stable. A key
// that is empty or longer than the column finds nothing. Use it on the thread that owns the
// connection; database failures throw DbError.
class PairQueries
{
public:
    explicit PairQueries(const QSqlDatabase &db);
    ~PairQueries();
    PairQueries(const PairQueries &) = delete;
    PairQueries &operator=(const PairQueries &) = delete;

    // POTAID and PNAME of the active parks with WWFFID = wwffId.
    QList<ParkPairRow> potaForWwff(const QString &wwffId);
    // WWFFID and PNAME of the active parks with POTAID = potaId.
    QList<ParkPairRow> wwffForPota(const QString &potaId);
    // "POTA " + PNAME + " (" + POTAID + ")" of each active park with POTAID = potaId.
    QStringList potaQslMessages(const QString &potaId);
    // "WWFF " + PNAME + " (" + WWFFID + ")" of each active park with WWFFID = wwffId.
    QStringList wwffQslMessages(const QString &wwffId);

private:
    DbQuery *executed(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param, const QString &key);

    QSqlDatabase m_db;
    std::unique_ptr<DbQuery> m_getPotaId, m_getWwffId, m_getPotaQslMsg, m_getWwffQslMsg;
};

} // namespace ParkStore
