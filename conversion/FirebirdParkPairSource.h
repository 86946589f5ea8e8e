#pragma once

#include "conversion/ParkLookups.h"
#include "stores/ParkPairStore.h"

#include <QSqlDatabase>

// The pair lookups over the park table of one connection, asked of the parks store. Use it on
// the thread that owns the connection; database failures throw DbError.
class FirebirdParkPairSource : public ParkPairSource
{
public:
    explicit FirebirdParkPairSource(const QSqlDatabase &db) : m_queries(db) {}

    QList<ParkPairRow> potaForWwff(const QString &wwffId) override { return m_queries.potaForWwff(wwffId); }
    QList<ParkPairRow> wwffForPota(const QString &potaId) override { return m_queries.wwffForPota(potaId); }
    QStringList potaQslMessages(const QString &potaId) override { return m_queries.potaQslMessages(potaId); }
    QStringList wwffQslMessages(const QString &wwffId) override { return m_queries.wwffQslMessages(wwffId); }

private:
    ParkStore::PairQueries m_queries;
};
