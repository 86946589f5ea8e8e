#pragma once

#include "database/Db.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>


// The spots the user posted and the contacts logged from spots (table SPOTS, QSOLOG = 1),
// among them the SOTA chaser log (WWFFID and POTAID "SOTA", the summit in SCOMMENT). Every
// statement on the table lives here; values only as bound parameters. On the connection the
// caller gives, on that connection's thread.
namespace SpotLogStore {

// ---- Posted spots and logged contacts ---------------------------------------------------------

struct SpotRow
{
    QDateTime sdate; // bound as given
    QString freq, mode, dxcall, wwffId, potaId, comment;
    bool qrp = false, wwff = false, pota = false, logSpot = false;
};
// Through SPOTS_INS, committed in a transaction of its own.
void insertSpot(QSqlDatabase db, const SpotRow &row);

// A logged park contact as the park contact export writes it (texts as the statement gives them).
struct ParkContactRow
{
    QString date, time, call, potaId, name, freq, mode, sig, sigInfo, comment;
};
// The logged contacts that are not SOTA ones, newest first, with the first name from LUNAMES
// and the park's name from TOLVARLINK.
QList<ParkContactRow> loggedParkContacts(QSqlDatabase db);
// Deletes the logged contacts that are not SOTA ones from before `before` (bound as given);
// answers how many went. In the caller's transaction when one is open.
int deleteLoggedParkContactsBefore(QSqlDatabase db, const QDateTime &before);

// Deletes every posted spot (QSOLOG 0), or every logged contact (QSOLOG 1), SOTA ones included.
void deleteAllSpots(QSqlDatabase db);
void deleteAllLoggedContacts(QSqlDatabase db);

// A logged SOTA contact as the SOTA export writes it; a null value is an empty field.
struct SotaContactRow
{
    QVariant date, time, adifDate, adifTime, freq, mode, call, summit;
};
// The logged SOTA contacts later than `after` (bound as given), oldest first.
QList<SotaContactRow> loggedSotaContactsAfter(QSqlDatabase db, const QDateTime &after);
// One day before the oldest SOTA contact; nullopt without one.
std::optional<QDateTime> dayBeforeFirstSotaContact(QSqlDatabase db);

// The spots and logged contacts of a POTA park (never SOTA ones), by date (newest first when
// asked) and then ID, with the operator's first name (the callsign before any "/").
struct ParkSpotRow
{
    qint64 id = 0;
    QVariant sdate;
    QString freq, mode, dxcall, potaId, fname;
};
QList<ParkSpotRow> parkSpots(const QSqlDatabase &db, const QString &potaId, bool newestFirst);

// ---- The SOTA chaser log ----------------------------------------------------------------------

// Longest texts the columns hold.
constexpr int kFreqChars = 50, kModeChars = 50, kCallChars = 50, kReferenceChars = 254;

struct SotaLogRow
{
    qint64 id = 0;
    QDateTime sdate; // as read, invalid for NULL
    QString freq, mode, dxcall, scomment;
    QString fname; // from LUNAMES: the upper-cased callsign before any "/"
};
// Every entry, newest first (ties by ID, newest first).
QList<SotaLogRow> sotaLog(QSqlDatabase db);
// Adds an empty entry at `sdate` (bound as given); answers its ID. In the caller's transaction
// when one is open.
qint64 insertSotaLogEntry(QSqlDatabase db, const QDateTime &sdate);
// Writes an entry's values; an invalid sdate stores NULL. A text longer than its column
// throws AppError. In the caller's transaction.
void updateSotaLogEntry(QSqlDatabase db, qint64 id, const QDateTime &sdate, const QString &dxcall, const QString &mode,
                        const QString &freq, const QString &scomment);
// Deletes one row of SPOTS. In the caller's transaction.
void deleteSpot(QSqlDatabase db, qint64 id);

// ---- How often a park was worked from spots ---------------------------------------------------

// The spot fetchers' counts of logged spots; each statement is prepared on first use and run
// again with new values. One per connection, used on the connection's thread.
class WorkedCounts
{
public:
    explicit WorkedCounts(QSqlDatabase db);
    ~WorkedCounts();
    WorkedCounts(const WorkedCounts &) = delete;
    WorkedCounts &operator=(const WorkedCounts &) = delete;

    // Rows in the mode at the WWFF (or GMA) reference.
    int atWwff(const QString &mode, const QString &wwffId) const;
    // Rows at the POTA reference.
    int atPota(const QString &potaId) const;

private:

    QSqlDatabase m_db;
    mutable PreparedStatements<2> m_statements;
};

} // namespace SpotLogStore
