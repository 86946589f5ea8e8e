#include "stores/ParkPairStore.h"

#include "stores/ParkColumns.h"

namespace {

// "ORDER BY ID+0": ordered by the primary key itself, Firebird walks the whole key index and
// reads every park for each lookup; this way it finds the park's rows by its reference index
// and sorts those few.
const char kGetPotaId[] = "SELECT POTAID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE,'N')='N' "
                          "  AND WWFFID=:WWFFID ORDER BY ID+0";
const char kGetWwffId[] = "SELECT WWFFID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
                          "  AND POTAID=:POTAID ORDER BY ID+0";
const char kGetPotaQslMsg[] =
    "SELECT 'POTA '||PNAME||' ('||POTAID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
    "  AND POTAID=:POTAID ORDER BY ID+0";
const char kGetWwffQslMsg[] =
    "SELECT 'WWFF '||PNAME||' ('||WWFFID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
    "  AND WWFFID=:WWFFID ORDER BY ID+0";

} // namespace

namespace ParkStore {

PairQueries::PairQueries(const QSqlDatabase &db) : m_db(db) {}

PairQueries::~PairQueries() = default;

// The statement executed for `key`, or nullptr when the key cannot be in the table: QIBASE
// would cut a longer key to the column and find the wrong park.
DbQuery *PairQueries::executed(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param,
                               const QString &key)
{
    if (key.isEmpty() || key.size() > kReferenceChars)
        return nullptr;
    if (!query) {
        query = std::make_unique<DbQuery>(m_db, QString::fromLatin1(sql));
        query->query().setForwardOnly(true);
    }
    query->bind(param, key);
    query->exec();
    return query.get();
}

namespace {

QList<ParkPairRow> pairRows(DbQuery *query)
{
    QList<ParkPairRow> rows;
    if (!query)
        return rows;
    while (query->next())
        rows.append({query->value(0).toString().trimmed(), query->value(1).toString().trimmed()});
    query->finish();
    return rows;
}

QStringList messages(DbQuery *query)
{
    QStringList rows;
    if (!query)
        return rows;
    while (query->next())
        rows.append(query->value(0).toString());
    query->finish();
    return rows;
}

} // namespace

QList<ParkPairRow> PairQueries::potaForWwff(const QString &wwffId)
{
    return pairRows(executed(m_getPotaId, kGetPotaId, QStringLiteral("WWFFID"), wwffId));
}

QList<ParkPairRow> PairQueries::wwffForPota(const QString &potaId)
{
    return pairRows(executed(m_getWwffId, kGetWwffId, QStringLiteral("POTAID"), potaId));
}

QStringList PairQueries::potaQslMessages(const QString &potaId)
{
    return messages(executed(m_getPotaQslMsg, kGetPotaQslMsg, QStringLiteral("POTAID"), potaId));
}

QStringList PairQueries::wwffQslMessages(const QString &wwffId)
{
    return messages(executed(m_getWwffQslMsg, kGetWwffQslMsg, QStringLiteral("WWFFID"), wwffId));
}

} // namespace ParkStore
