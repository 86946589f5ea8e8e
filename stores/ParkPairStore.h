#pragma once

#include "database/Db.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

// The conversion's pair lookups in the park table TOLVARLINK.

// One active park row found by its reference: the paired reference and the name.
struct ParkPairRow
{
    QString reference;
    QString pname;
};

namespace ParkStore {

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
