#pragma once

#include "ParkLookups.h"

#include <QSqlDatabase>
#include <memory>

class DbQuery;

// The pair lookups over the park table TOLVARLINK of one connection. Use it on
// the thread that owns the connection; database failures throw DbError.
class FirebirdParkPairSource : public ParkPairSource
{
public:
    explicit FirebirdParkPairSource(const QSqlDatabase &db);
    ~FirebirdParkPairSource() override;

    QList<ParkPairRow> potaForWwff(const QString &wwffId) override;
    QList<ParkPairRow> wwffForPota(const QString &potaId) override;
    QStringList potaQslMessages(const QString &potaId) override;
    QStringList wwffQslMessages(const QString &wwffId) override;

private:
    QList<ParkPairRow> pairRows(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param, const QString &key);
    QStringList messages(std::unique_ptr<DbQuery> &query, const char *sql, const QString &param, const QString &key);

    QSqlDatabase m_db;
    std::unique_ptr<DbQuery> m_getPotaId, m_getWwffId, m_getPotaQslMsg, m_getWwffQslMsg;
};
