#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The programs table POTAPROG, and the park counts the Parks Administration shows with it.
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

} // namespace ParkStore
