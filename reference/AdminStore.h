#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The award programs of POTAPROG and the regions of a prefix, with their park counts, and the
// commands of the Parks Administration window on them. A placeholder reference is one that
// ends in "-0000"; it is never counted as a real POTA or WWFF park. Database failures throw
// DbError; every value from outside is a bound parameter.
namespace AdminStore {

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

// Puts the park key generator one above the highest park ID (1 for an empty table), so that
// rows inserted without an ID never collide with imported ones. Returns the value set.
qint64 resetGenTolvarId(const QSqlDatabase &db);

// Makes a program the chosen one (PROGRAMSELECT).
void selectProgram(const QSqlDatabase &db, qint64 programId);

// Deletes every park of a prefix; returns how many went.
int deletePrefix(const QSqlDatabase &db, const QString &prefix);

} // namespace AdminStore
