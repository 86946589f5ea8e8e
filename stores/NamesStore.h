#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

class DbQuery;

// One row of the callsign-to-first-name list.
struct NameRow
{
    QString callsign;
    QString name; // empty when the row has none
    bool hasName = false;
};

// The callsign-to-first-name list LUNAMES: every statement on it, for the exports, the merges,
// the ParksnPeaks update, the spot fetchers and the Spot Builder alike. One store per
// connection, used on the connection's thread; values only as bound parameters.
class NamesStore
{
public:
    explicit NamesStore(QSqlDatabase db);
    ~NamesStore();
    NamesStore(const NamesStore &) = delete;
    NamesStore &operator=(const NamesStore &) = delete;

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
    // How many rows the list holds.
    qint64 count();

    // FNAME of the callsign's row (empty when FNAME is null); nullopt without a row. The
    // statement is prepared on first use and kept for the next callsign. A callsign longer
    // than the column throws the engine's truncation error.
    std::optional<QString> firstName(const QString &callsign);
    // Adds or changes the callsign's row through LUNAMES_IU, committed at once; a null name
    // stores NULL.
    void storeName(const QString &callsign, const QString &name);

    static constexpr int kCallsignChars = 20; // LUNAMES.CALLSIGN
    static constexpr int kNameChars = 50;     // LUNAMES.FNAME

private:
    QSqlDatabase m_db;
    std::unique_ptr<DbQuery> m_firstName;
};
