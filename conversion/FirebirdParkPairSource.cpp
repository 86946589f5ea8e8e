/*
 * Looks up park pairs and QSL messages in the TOLVARLINK park table. Each public lookup passes one
 * of four SQL statements, the parameter name and the key to pairRows or messages. Those helpers
 * prepare the statement on the first call, keep it in the member unique_ptr, and reuse it for
 * later keys. A key that is empty or too long for the column returns an empty list without
 * touching the database.
 */
#include "FirebirdParkPairSource.h"

#include "Db.h"

namespace {
// Placeholder keys are refused before the query (see ParkLookups); a park marked
// for removal (PACTIVE 'Y') is never found. ORDER BY ID makes "the first row" stable.
const char kGetPotaId[] = "SELECT POTAID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE,'N')='N' "
                          "  AND WWFFID=:WWFFID ORDER BY ID";
const char kGetWwffId[] = "SELECT WWFFID, PNAME FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
                          "  AND POTAID=:POTAID ORDER BY ID";
// The message is built in SQL as "POTA " + PNAME + " (" + POTAID + ")", one string per matching
// row.
const char kGetPotaQslMsg[] = "SELECT 'POTA '||PNAME||' ('||POTAID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
                              "  AND POTAID=:POTAID ORDER BY ID";
const char kGetWwffQslMsg[] = "SELECT 'WWFF '||PNAME||' ('||WWFFID||')' QSLMSG FROM TOLVARLINK WHERE COALESCE(PACTIVE, 'N')='N' "
                              "  AND WWFFID=:WWFFID ORDER BY ID";

// QIBASE would cut a longer key to the column and find the wrong park.
bool fitsColumn(const QString &key)
{
    // An empty key is refused too, so every query runs with a real reference.
    return !key.isEmpty() && key.size() <= kParkReferenceColumnLength;
}
} // namespace

FirebirdParkPairSource::FirebirdParkPairSource(const QSqlDatabase &db) : m_db(db) {}

FirebirdParkPairSource::~FirebirdParkPairSource() = default;

// Both columns are trimmed, and rows come back in ID order, so callers may take the first row as
// the pair.
QList<ParkPairRow> FirebirdParkPairSource::pairRows(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param,
                                                    const QString &key)
{
    if (!fitsColumn(key))
        return {};
    if (!query) {
        query = std::make_unique<DbQuery>(m_db, QString::fromLatin1(sql));
        // Rows are read once, in order, so a forward-only result is enough.
        query->query().setForwardOnly(true);
    }
    query->bind(param, key);
    query->exec();
    QList<ParkPairRow> rows;
    while (query->next())
        rows.append({query->value(0).toString().trimmed(), query->value(1).toString().trimmed()});
    // The result is finished so the kept query can be bound and run again for the next key.
    query->finish();
    return rows;
}

QStringList FirebirdParkPairSource::messages(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param,
                                             const QString &key)
{
    if (!fitsColumn(key))
        return {};
    if (!query) {
        query = std::make_unique<DbQuery>(m_db, QString::fromLatin1(sql));
        query->query().setForwardOnly(true);
    }
    query->bind(param, key);
    query->exec();
    QStringList rows;
    // Unlike pairRows, the message text is not trimmed.
    while (query->next())
        rows.append(query->value(0).toString());
    query->finish();
    return rows;
}

QList<ParkPairRow> FirebirdParkPairSource::potaForWwff(const QString &wwffId)
{
    return pairRows(m_getPotaId, kGetPotaId, QStringLiteral("WWFFID"), wwffId);
}

QList<ParkPairRow> FirebirdParkPairSource::wwffForPota(const QString &potaId)
{
    return pairRows(m_getWwffId, kGetWwffId, QStringLiteral("POTAID"), potaId);
}

QStringList FirebirdParkPairSource::potaQslMessages(const QString &potaId)
{
    return messages(m_getPotaQslMsg, kGetPotaQslMsg, QStringLiteral("POTAID"), potaId);
}

QStringList FirebirdParkPairSource::wwffQslMessages(const QString &wwffId)
{
    return messages(m_getWwffQslMsg, kGetWwffQslMsg, QStringLiteral("WWFFID"), wwffId);
}
