/*
 * Answers the spot fetchers' database questions by delegating to the names, contact statistics and
 * spot log stores on one connection, after checking each value against its column width.
 */
#include "spotting/SpotStore.h"

namespace {

// Widths of the columns the parameters are compared with.
constexpr int DescWidth = 50;      // LSQSOS.DXCALL, MODE; SPOTS.MODE
constexpr int ReferenceWidth = 10; // LSQSOS.REFERENCE, PHPARKS.REFERENCE, SPOTS.WWFFID, SPOTS.POTAID

bool fits(const QString &value, int width)
{
    // A value over the width cannot equal any stored value, so no query is made for it.
    return firebirdCharCount(value) <= width;
}

} // namespace

SpotStore::SpotStore(QSqlDatabase db) : m_db(db), m_stats(db), m_names(db), m_spotLogs(db) {}

SpotStore::~SpotStore() = default;

std::optional<QString> SpotStore::storedFirstName(const QString &callsign) const
{
    // A callsign that is too long reads as no row at all.
    if (!fits(callsign, NamesStore::kCallsignChars))
        return std::nullopt;
    return m_names.firstName(callsign);
}

bool SpotStore::huntedBefore(const QString &callsign) const
{
    if (!fits(callsign, DescWidth))
        return false;
    return m_stats.huntedBefore(callsign);
}

int SpotStore::wwffWorked(const QString &mode, const QString &wwffId) const
{
    if (!fits(wwffId, ReferenceWidth) || !fits(mode, DescWidth))
        return 0;
    int worked = m_stats.contactsAt(mode, wwffId);
    // The spot log is asked only for a non-empty ID.
    if (!wwffId.isEmpty())
        worked += m_spotLogs.atWwff(mode, wwffId);
    return worked;
}

int SpotStore::potaWorked(const QString &potaId) const
{
    return potaCount(potaId, false);
}

int SpotStore::potaSpotWorked(const QString &potaId) const
{
    return potaCount(potaId, true);
}

int SpotStore::potaCount(const QString &potaId, bool firstRowOnly) const
{
    if (!fits(potaId, ReferenceWidth))
        return 0;
    // firstRowOnly is what separates potaWorked from potaSpotWorked.
    int worked = m_stats.potaHunted(potaId, firstRowOnly);
    if (!potaId.isEmpty())
        worked += m_spotLogs.atPota(potaId);
    return worked;
}
