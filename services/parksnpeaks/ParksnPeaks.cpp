/*
 * Talks to the ParksnPeaks service through one NetClient built from the configuration. The GETs
 * for spots, users, parks, grid squares, shires, relations and callsigns return the reply body as
 * text. The spot, callsign and delete requests carry the account and go through sendWithKey, which
 * checks for HTTPS first. ParksnPeaksRequests builds those requests and bodies without sending
 * them, and every request lists the API key among its secrets. The static readers give nothing on
 * bad JSON, while parkRecord throws.
 */
#include "services/parksnpeaks/ParksnPeaks.h"

#include "core/ServiceConfig.h"
#include "core/vexaConst.h"
#include "platform/JsonReply.h"
#include "platform/NetJson.h"
#include "services/JsonWriter.h"
#include "services/ServiceRequests.h"

#include <QJsonDocument>

namespace {
// The quotes are part of the text, because the service answers an unknown user with a JSON string.
const QString NoMatch = QStringLiteral("\"No Match\"");

const QString Service = QStringLiteral("ParksnPeaks");

// Fills in the browser user agent only when none is set, then tags the settings with the service
// name.
NetConfig withUserAgent(NetConfig net)
{
    if (net.userAgent.isEmpty())
        net.userAgent = browserUserAgent();
    return forService(net, Service);
}
} // namespace

// m_config is declared before m_client, so it is already initialised here. The client must read
// m_config.net, because config has been moved from.
ParksnPeaks::ParksnPeaks(ParksnPeaksConfig config)
    : m_config(std::move(config)), m_client(withUserAgent(m_config.net))
{
}

// probeCallsign keeps its default; only the address, account, key and network settings come from
// the settings.
ParksnPeaksConfig parksnPeaksConfig(const TSettings &s)
{
    ParksnPeaksConfig c;
    c.baseUrl = s.srPnPBaseUrl;
    c.user = s.srPnpUser;
    c.apiKey = s.srPnpAPIKey;
    c.net = netConfig(s);
    return c;
}

namespace ParksnPeaksRequests {

QByteArray spotBody(const ParksnPeaksConfig &c, const PnpSpot &spot)
{
    return JsonObjectWriter()
        .text(QStringLiteral("actClass"), spot.actClass)
        .text(QStringLiteral("actCallsign"), spot.actCallsign)
        .text(QStringLiteral("freq"), spot.freq)
        .text(QStringLiteral("actSite"), spot.actSite)
        .text(QStringLiteral("mode"), spot.mode)
        .text(QStringLiteral("comments"), spot.comments)
        .text(QStringLiteral("userID"), c.user)
        .text(QStringLiteral("APIKey"), c.apiKey)
        .bytes();
}

QByteArray callsignBody(const ParksnPeaksConfig &c, const QString &callsign, const QString &name)
{
    return JsonObjectWriter()
        .text(QStringLiteral("userID"), c.user)
        .text(QStringLiteral("APIKey"), c.apiKey)
        .text(QStringLiteral("callSign"), callsign)
        .text(QStringLiteral("name"), name)
        .text(QStringLiteral("alsoKnownAs"), name)
        .bytes();
}

HttpRequest spot(const ParksnPeaksConfig &c, const QByteArray &body)
{
    return jsonPost(serviceUrl(c.baseUrl, QStringLiteral("/api/SPOT")), body, {c.apiKey});
}

HttpRequest callsign(const ParksnPeaksConfig &c, const QString &call, const QString &name, int op)
{
    // Any nonzero op, negative values included, selects edit; only 0 adds.
    const QString path = op != 0 ? QStringLiteral("/api/callsign/edit") : QStringLiteral("/api/callsign/add");
    return jsonPost(serviceUrl(c.baseUrl, path), callsignBody(c, call, name), {c.apiKey});
}

HttpRequest deleteSpot(const ParksnPeaksConfig &c, const QString &spotId)
{
    HttpRequest r;
    // The id, the user and the key each go through pathSegment separately. The key is also listed
    // as a secret, because it sits in the address.
    r.url = serviceUrl(c.baseUrl, QStringLiteral("/api/DELETE/SPOT/") + pathSegment(spotId) + QLatin1Char('/')
                                      + pathSegment(c.user) + QLatin1Char('/') + pathSegment(c.apiKey));
    r.secrets = {c.apiKey};
    return r;
}

} // namespace ParksnPeaksRequests

HttpRequest ParksnPeaks::getRequest(const QString &path) const
{
    HttpRequest request;
    request.url = serviceUrl(m_config.baseUrl, path);
    // The key is listed as a secret even though these GETs do not put it in the request.
    request.secrets = {m_config.apiKey};
    return request;
}

QString ParksnPeaks::getText(const QString &path) const
{
    return m_client.sendChecked(getRequest(path)).text();
}

QString ParksnPeaks::sendWithKey(const HttpRequest &request) const
{
    requireHttps(request, Service);
    return m_client.sendChecked(request).text();
}

QString ParksnPeaks::address(const QString &path) const
{
    return serviceUrl(m_config.baseUrl, path);
}

static QString seg(const QString &value)
{
    return pathSegment(value);
}

QString ParksnPeaks::allSpots() const
{
    return getText(QStringLiteral("/api/ALL/"));
}

QString ParksnPeaks::user(const QString &callsign) const
{
    // The callsign is upper-cased before it goes into the path, so a lookup does not depend on the
    // case that was typed.
    return getText(QStringLiteral("/api/users/") + seg(callsign.toUpper()));
}

QString ParksnPeaks::info(const QString &reference) const
{
    return getText(QStringLiteral("/api/INFO/") + seg(reference));
}

std::optional<QJsonObject> ParksnPeaks::parkRecord(const QString &reference) const
{
    const HttpRequest request = getRequest(QStringLiteral("/api/INFO/") + seg(reference));
    const HttpReply reply = m_client.sendChecked(request);
    // Trimmed bodies that are empty, false or null mean no park, and they are settled before
    // readJsonReply sees them.
    const QByteArrayView body = QByteArrayView(reply.body).trimmed();
    if (body.isEmpty() || body == "false" || body == "null")
        return std::nullopt;
    const QJsonDocument doc = readJsonReply(Service, request, reply, kSpotListLimits);
    // From here on, an object is the record itself. An array gives its first element when that is
    // an object, and [], [false] or [null] give none.
    if (doc.isObject())
        return doc.object();
    // For a document that is not an array, array is empty, but every test below also asks
    // doc.isArray(). A string or a number therefore falls through to the throw.
    const QJsonArray array = doc.array();
    if (doc.isArray() && array.isEmpty())
        return std::nullopt;
    if (doc.isArray() && array.first().isObject())
        return array.first().toObject();
    if (doc.isArray() && (array.first().isBool() || array.first().isNull()))
        return std::nullopt;
    throwUnreadableReply(Service, request, reply, QStringLiteral("the reply is not a park record"));
}

HttpRequest ParksnPeaks::gridSquareRequest(const QString &latitude, const QString &longitude) const
{
    return getRequest(QStringLiteral("/api/GRIDSQUARE/") + seg(latitude) + QLatin1Char('/') + seg(longitude));
}

QString ParksnPeaks::gridSquare(const QString &latitude, const QString &longitude) const
{
    return m_client.sendChecked(gridSquareRequest(latitude, longitude)).text();
}

QString ParksnPeaks::shireId(const QString &latitude, const QString &longitude) const
{
    return getText(QStringLiteral("/api/SHIRESID/") + seg(latitude) + QLatin1Char('/') + seg(longitude));
}

QString ParksnPeaks::relations(const QString &prefix) const
{
    return getText(QStringLiteral("/api/REL/") + seg(prefix));
}

QString ParksnPeaks::callsigns() const
{
    return getText(QStringLiteral("/api/callsign/"));
}

QByteArray ParksnPeaks::spotBody(const PnpSpot &spot) const
{
    return ParksnPeaksRequests::spotBody(m_config, spot);
}

QString ParksnPeaks::spotBodyForLog(const PnpSpot &spot) const
{
    // The mask goes into a copy of the configuration, so the logged body comes from the same code
    // as the real one and the live key is left untouched.
    ParksnPeaksConfig shown = m_config;
    shown.apiKey = QStringLiteral("***");
    return QString::fromUtf8(ParksnPeaksRequests::spotBody(shown, spot));
}

QByteArray ParksnPeaks::callsignBody(const QString &callsign, const QString &name) const
{
    return ParksnPeaksRequests::callsignBody(m_config, callsign, name);
}

QString ParksnPeaks::callsignBodyForLog(const QString &callsign, const QString &name) const
{
    ParksnPeaksConfig shown = m_config;
    shown.apiKey = QStringLiteral("***");
    return QString::fromUtf8(ParksnPeaksRequests::callsignBody(shown, callsign, name));
}

QString ParksnPeaks::postSpot(const PnpSpot &spot) const
{
    return sendWithKey(ParksnPeaksRequests::spot(m_config, spotBody(spot)));
}

QString ParksnPeaks::postCallsign(const QString &callsign, const QString &name, int op) const
{
    return sendWithKey(ParksnPeaksRequests::callsign(m_config, callsign, name, op));
}

QString ParksnPeaks::deleteSpot(const QString &spotId) const
{
    return sendWithKey(ParksnPeaksRequests::deleteSpot(m_config, spotId));
}

bool ParksnPeaks::isNoMatch(const QString &reply)
{
    // Whitespace around the reply is ignored; otherwise the reply must be exactly the quoted "No
    // Match".
    return reply.trimmed() == NoMatch;
}

std::optional<QJsonObject> ParksnPeaks::firstObject(const QString &reply)
{
    const QByteArray bytes = reply.toUtf8();
    if (!jsonOverLimits(bytes, kSpotListLimits).isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject())
        return doc.object();
    // An object reply is returned as it is. For an array, only a first element that is an object
    // counts, so [false, {...}] gives none.
    if (doc.isArray() && !doc.array().isEmpty() && doc.array().first().isObject())
        return doc.array().first().toObject();
    return std::nullopt;
}

QList<QJsonObject> ParksnPeaks::objects(const QString &reply)
{
    QList<QJsonObject> result;
    const QByteArray bytes = reply.toUtf8();
    if (!jsonOverLimits(bytes, kSpotListLimits).isEmpty())
        return result;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A lone object is not taken here: only an array yields objects, so {...} gives an empty list
    // where firstObject would return it.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return result;
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            result.append(v.toObject());
    return result;
}
