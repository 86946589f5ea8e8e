/*
 * Answers park, callsign, name, grid square and shire questions through the ParksnPeaks client and
 * the POTA profile check, built from the settings by onlineLookupsConfig. The text lookups are
 * noexcept and turn any exception into an empty result. The callsign lookups share userReply,
 * which turns a failure into NoMatch.
 */
#include "services/OnlineLookups.h"

#include "core/ServiceConfig.h"
#include "core/vexaConst.h"
#include "services/pota/Pota.h"

#include <QJsonValue>
#include <QVariant>

namespace {
const QString NoMatch = QStringLiteral("\"No Match\"");
} // namespace

OnlineLookupsConfig onlineLookupsConfig(const TSettings &s)
{
    OnlineLookupsConfig c;
    c.pnp = parksnPeaksConfig(s);
    c.potaApiUrl = s.srPotaApiBaseUrl;
    return c;
}

// These initializers read m_config, not the moved-from parameter, so m_config must be declared
// before m_pnp and m_pota.
OnlineLookups::OnlineLookups(OnlineLookupsConfig config)
    : m_config(std::move(config)), m_pnp(m_config.pnp), m_pota(forService(m_config.pnp.net, QStringLiteral("POTA")))
{
}

bool OnlineLookups::isKnownPark(const QString &parkId) const
{
    // No park chosen: nothing to ask.
    if (parkId.trimmed().isEmpty())
        return false;
    // Only a park record counts; a reply that is neither a record nor the service's "no such
    // park" (a page, JSON cut short) is the service's failure, not an unknown park.
    return m_pnp.parkRecord(parkId).has_value();
}

bool OnlineLookups::IsValidVKFF(const QString &sParkID) const
{
    return isKnownPark(sParkID);
}

bool OnlineLookups::IsValidPOTA(const QString &sParkID) const
{
    return isKnownPark(sParkID);
}

QString OnlineLookups::userReply(const QString &sCall) const noexcept
{
    try {
        return m_pnp.user(sCall);
    } catch (...) {
        return NoMatch;
    }
}

bool OnlineLookups::GetVKCallsign(const QString &sCall) const
{
    return !ParksnPeaks::isNoMatch(userReply(sCall));
}

QString OnlineLookups::GetVKName(const QString &sCall) const noexcept
{
    try {
        return nameFromUserReply(userReply(sCall));
    } catch (...) {
        return {};
    }
}

// An empty or no-match reply gives no name. A string alsoKnownAs is returned as it is, and a
// number or boolean is converted through QVariant, so 42 gives "42". Null, missing, object or
// array give empty.
QString OnlineLookups::nameFromUserReply(const QString &reply)
{
    if (reply.trimmed().isEmpty() || ParksnPeaks::isNoMatch(reply))
        return {};
    const std::optional<QJsonObject> user = ParksnPeaks::firstObject(reply);
    if (!user)
        return {};
    const QJsonValue name = user->value(QStringLiteral("alsoKnownAs"));
    if (name.isString())
        return name.toString();
    if (name.isNull() || name.isUndefined() || name.isObject() || name.isArray())
        return {};
    return name.toVariant().toString();
}

bool OnlineLookups::HasPOTAAccount(const QString &CALL, bool posting) const
{
    return potaHasProfile(m_pota, m_config.potaApiUrl, CALL, posting);
}

QString OnlineLookups::GetGSfromLatLong(const QString &lat, const QString &lon) const noexcept
{
    try {
        return m_pnp.gridSquare(lat, lon);
    } catch (...) {
        return {};
    }
}

QString OnlineLookups::shireFromReply(const QString &reply)
{
    // Takes the three characters after the first: a reply "ABC" with its quotes gives ABC, while a
    // slice that takes in a ")" gives empty.
    const QString code = reply.mid(1, 3);
    return code.contains(QLatin1Char(')')) ? QString() : code;
}

QString OnlineLookups::GetVKShirefromLatLong(const QString &lat, const QString &lon) const noexcept
{
    try {
        return shireFromReply(m_pnp.shireId(lat, lon));
    } catch (...) {
        return {};
    }
}
