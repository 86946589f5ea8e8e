#pragma once

#include "stores/ContactStatsStore.h"
#include "stores/NamesStore.h"
#include "stores/SpotLogStore.h"
#include "database/Db.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// What the spot fetchers look up: first names (NamesStore), hunted activators and how often a
// site was worked (the contact statistics, and SPOTS through SpotLogStore). Every value is bound;
// a value longer than its column cannot match a row and counts as not found.
// One store per connection, used on the connection's thread.
class SpotStore
{
public:
    explicit SpotStore(QSqlDatabase db);
    ~SpotStore();

    // FNAME of the callsign's LUNAMES row (empty when FNAME is null); nullopt without a row.
    std::optional<QString> storedFirstName(const QString &callsign) const;
    // True when LSQSOS holds a contact with this DXCALL (matched exactly).
    bool huntedBefore(const QString &callsign) const;

    // Hunted contacts of the WWFF log in the mode, plus contacts logged from spots.
    int wwffWorked(const QString &mode, const QString &wwffId) const;
    // Contacts of the POTA hunter statistics (all rows of the park), plus contacts logged from spots.
    int potaWorked(const QString &potaId) const;
    // As potaWorked, but from the first statistics row only (spots of the POTA service).
    int potaSpotWorked(const QString &potaId) const;

private:
    int potaCount(const QString &potaId, bool firstRowOnly) const;

    QSqlDatabase m_db;
    mutable ContactStats::WorkedLookups m_stats;
    mutable NamesStore m_names;
    SpotLogStore::WorkedCounts m_spotLogs;
};
