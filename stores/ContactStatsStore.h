#pragma once

#include "database/Db.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The contact statistics: the hunted WWFF contacts of the log search (LSQSOS), the parks hunted
// (PHPARKS) and the parks activated (PAPARKS), as the services' statistics files bring them. The
// statements the program runs on them live here, with bound parameters. Any thread, on the
// connection the caller gives (its own thread's).
namespace ContactStats {

enum class Table { HunterParks, ActivatorParks, LogSearch };

QString tableName(Table table);
// The columns a statistics file fills, in the file's field order.
const QStringList &columns(Table table);

// Replaces a table's rows, in the caller's transaction: clear, then one insert per row with
// the values in the order of columns(). The insert is prepared once, when it is made.
class TableLoad
{
public:
    TableLoad(const QSqlDatabase &db, Table table);
    ~TableLoad();
    void clear();
    // Binds each value to its column (an invalid QVariant binds NULL) and inserts the row.
    void insert(const QVariantList &values);

private:
    QSqlDatabase m_db;
    Table m_table;
    std::unique_ptr<DbQuery> m_insert;
};

// The date of the newest hunted contact; nullopt when LSQSOS is empty.
std::optional<QDate> latestContact(const QSqlDatabase &db);

// A contact of a park's history with the operator's first name from LUNAMES (by the callsign
// before a "/" when it has one).
struct ParkContact
{
    qint64 qsoId = 0;
    QDateTime qdate; // a date alone at midnight
    QString band, mode, dxcall, reference, fname;
    int p2p = 0;
};
// The hunted contacts at a WWFF reference, by date (newest first when asked) and then QSOID.
QList<ParkContact> parkContacts(const QSqlDatabase &db, const QString &wwffId, bool newestFirst);

// The lookups the spot fetchers make once per spot, each prepared on first use and kept.
// Use it on the thread that owns the connection.
class WorkedLookups
{
public:
    explicit WorkedLookups(QSqlDatabase db);
    // True when LSQSOS holds a contact with this DXCALL (matched exactly).
    bool huntedBefore(const QString &callsign);
    // LSQSOS contacts in the mode at the reference.
    int contactsAt(const QString &mode, const QString &reference);
    // QSOS of the park in PHPARKS: summed over its rows, or of the first row only.
    int potaHunted(const QString &potaId, bool firstRowOnly = false);

private:
    PreparedStatements<4> m_statements;
};

} // namespace ContactStats
