#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The callsign-to-first-name list LUNAMES: every statement on it, for the exports, the
// merges and the ParksnPeaks update alike.
struct NameRow
{
    QString callsign;
    QString name; // empty when the row has none
    bool hasName = false;
};

class NamesStore
{
public:
    explicit NamesStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // Deletes the rows without a callsign and commits; returns how many went.
    int deleteRowsWithoutCallsign();
    // Every row in callsign order.
    QList<NameRow> rows();
    // True when the callsign is in the list (exact, case-sensitive).
    bool contains(const QString &callsign);
    // Adds a row in the caller's transaction.
    void insert(const QString &callsign, const QString &name);
    // Deletes every callsign holding "/" (a callsign variant) in the caller's transaction.
    int deleteVariants();

    static constexpr int kCallsignChars = 20; // LUNAMES.CALLSIGN
    static constexpr int kNameChars = 50;     // LUNAMES.FNAME

private:
    QSqlDatabase m_db;
};

// "Export Names as N1MM Call History File": writes the list as an N1MM Logger+ call history
// file in the export folder and logs where; returns the file's path. A database or file
// error throws (the rows without a callsign are already gone by then).
QString ExportNamesAsN1MMCallHistory(const QSqlDatabase &db, const QString &exportDir);

// The file's lines without line ends: the header, then one line per row.
QStringList n1mmCallHistoryLines(const QList<NameRow> &rows);
