#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class DbQuery;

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

// The longest reference the park table holds (WWFFID, POTAID).
constexpr int kReferenceChars = 10;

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
