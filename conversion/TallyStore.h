#pragma once

#include "conversion/ConversionTypes.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The tally of converted activations (ACTTALLY) and the user's activation history (LSACTVNS),
// both written through their stored procedures, which update the row of the same park pair
// and date or insert a new one. The statements live here and nowhere else. Main thread, on the
// connection the caller gives.
namespace TallyStore {

// One tally row for a converted log; `slDate` is the log name's "YYYYMMDD". A date that is
// not valid throws before anything is executed. Commits: the caller's open transaction when
// there is one, otherwise the statement's own.
void SaveToTally(QSqlDatabase db, const QString &aParkName, const QString &VKPark, const QString &sPOTAID,
                 const QString &slDate, const ContactCounts &counts);

// Why SaveToTally would refuse this row, in words for the activity log: a reference or name
// longer than its column, a count beyond what a column holds, a date that is not one. Empty
// when the row can be stored. Lets a conversion find it before it commits its output.
QString tallyRefusal(const QString &aParkName, const QString &VKPark, const QString &sPOTAID, const QString &slDate,
                     const ContactCounts &counts);

// The largest count a tally column holds (SMALLINT).
constexpr int kMaxTallyCount = 32767;

// One activation-history row; does not commit (the caller ends its transaction after the
// last row). Without an open transaction the statement commits on its own.
void SaveToLSActvns(QSqlDatabase db, const QString &VKPark, const QString &sPOTAID, const QString &PName,
                    const QDateTime &slDate, const ContactCounts &counts);

// One row of ACTTALLY or LSACTVNS as their windows show it.
struct TallyEntry
{
    qint64 id = 0;
    QString wwff, pota, name;
    QDate date;
    ContactCounts counts;
};

// A row as a message names it: its park, references and date.
QString entryName(const TallyEntry &e);

// The commands over the rows a user chose, each all or nothing in one transaction: when the
// database refuses a row, none is stored or removed and DbRowError names that row.
// Each row into the activation history (LSACTVNS).
void saveActivations(QSqlDatabase db, const QList<TallyEntry> &rows);
// Removes the rows from the tally (ACTTALLY).
void deleteTallyRows(QSqlDatabase db, const QList<TallyEntry> &rows);
// Removes the rows from the activation history (LSACTVNS); never touches ACTTALLY.
void deleteActivations(QSqlDatabase db, const QList<TallyEntry> &rows);

// Every tally row, in the table's order (the window sorts them itself).
QList<TallyEntry> readTally(QSqlDatabase db);

// Removes the tally row with that ID; does not commit when the caller has a transaction open.
void deleteTally(QSqlDatabase db, qint64 id);

// Every activation-history row (LSACTVNS), in the table's order.
QList<TallyEntry> readActivations(QSqlDatabase db);

// Removes the activation-history row with that ID; never touches ACTTALLY. Does not commit
// when the caller has a transaction open.
void deleteActivation(QSqlDatabase db, qint64 id);

// Writes every tally row to a comma-separated file, replacing one of that name: a header
// line of the column names, then a line per row with texts in double quotes and dates as
// "yyyy.MM.dd". Throws AppError when the file cannot be written.
void exportTallyCsv(QSqlDatabase db, const QString &path);

} // namespace TallyStore

// Stores the tally rows of converted logs through TallyStore on one connection.
class DatabaseTallySink : public TallySink
{
public:
    explicit DatabaseTallySink(QSqlDatabase db) : m_db(std::move(db)) {}
    void SaveToTally(const TallyRow &row) override;
    QString refusal(const TallyRow &row) const override;

private:
    QSqlDatabase m_db;
};
