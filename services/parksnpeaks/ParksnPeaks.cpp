#include "services/parksnpeaks/ParksnPeaks.h"

#include "platform/JsonReply.h"
#include "platform/NetJson.h"

#include <QJsonDocument>
#include <QUrl>

namespace {
const QString NoMatch = QStringLiteral("\"No Match\"");

const QString Service = QStringLiteral("ParksnPeaks");

NetConfig withUserAgent(NetConfig net)
{
    if (net.userAgent.isEmpty())
        net.userAgent = browserUserAgent();
    return forService(net, Service);
}
} // namespace

ParksnPeaks::ParksnPeaks(ParksnPeaksConfig config)
    : m_config(std::move(config)), m_client(withUserAgent(m_config.net))
{
}

QString ParksnPeaks::url(const QString &path) const
{
    return siteBase(m_config.baseUrl) + path;
}

void ParksnPeaks::requireHttpsForKey() const
{
    if (QUrl(m_config.baseUrl.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw NetError(Service,
                       QStringLiteral("The ParksnPeaks API key is sent only over HTTPS, and the service address "
                                      "\"%1\" is not an https:// address.")
                           .arg(redactSecrets(m_config.baseUrl, {m_config.apiKey})),
                       0);
}

QString ParksnPeaks::getText(const QString &path, bool carriesKey) const
{
    if (carriesKey)
        requireHttpsForKey();
    HttpRequest request;
    request.url = url(path);
    request.secrets = {m_config.apiKey};
    return m_client.send(request).text();
}

QString ParksnPeaks::postJson(const QString &path, const QByteArray &body) const
{
    requireHttpsForKey(); // every post carries the key
    HttpRequest request;
    request.method = "POST";
    request.url = url(path);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.secrets = {m_config.apiKey};
    return m_client.send(request).text();
}

static QString seg(const QString &value)
{
    return QString::fromLatin1(encodePathSegment(value));
}

QString ParksnPeaks::allSpots() const
{
    return getText(QStringLiteral("/api/ALL/"));
}

QString ParksnPeaks::user(const QString &callsign) const
{
    return getText(QStringLiteral("/api/users/") + seg(callsign.toUpper()));
}

QString ParksnPeaks::info(const QString &reference) const
{
    return getText(QStringLiteral("/api/INFO/") + seg(reference));
}

QString ParksnPeaks::gridSquare(const QString &latitude, const QString &longitude) const
{
    return getText(QStringLiteral("/api/GRIDSQUARE/") + seg(latitude) + QLatin1Char('/') + seg(longitude));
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
    return orderedJsonObject({{QStringLiteral("actClass"), spot.actClass},
                              {QStringLiteral("actCallsign"), spot.actCallsign},
                              {QStringLiteral("freq"), spot.freq},
                              {QStringLiteral("actSite"), spot.actSite},
                              {QStringLiteral("mode"), spot.mode},
                              {QStringLiteral("comments"), spot.comments},
                              {QStringLiteral("userID"), m_config.user},
                              {QStringLiteral("APIKey"), m_config.apiKey}});
}

QString ParksnPeaks::spotBodyForLog(const PnpSpot &spot) const
{
    ParksnPeaks shown(*this);
    shown.m_config.apiKey = QStringLiteral("***");
    return QString::fromUtf8(shown.spotBody(spot));
}

QByteArray ParksnPeaks::callsignBody(const QString &callsign, const QString &name) const
{
    return orderedJsonObject({{QStringLiteral("userID"), m_config.user},
                              {QStringLiteral("APIKey"), m_config.apiKey},
                              {QStringLiteral("callSign"), callsign},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("alsoKnownAs"), name}});
}

QString ParksnPeaks::callsignBodyForLog(const QString &callsign, const QString &name) const
{
    ParksnPeaks shown(*this);
    shown.m_config.apiKey = QStringLiteral("***");
    return QString::fromUtf8(shown.callsignBody(callsign, name));
}

QString ParksnPeaks::postSpot(const PnpSpot &spot) const
{
    return postJson(QStringLiteral("/api/SPOT"), spotBody(spot));
}

QString ParksnPeaks::postCallsign(const QString &callsign, const QString &name, int op) const
{
    return postJson(op != 0 ? QStringLiteral("/api/callsign/edit") : QStringLiteral("/api/callsign/add"),
                    callsignBody(callsign, name));
}

QString ParksnPeaks::deleteSpot(const QString &spotId) const
{
    return getText(QStringLiteral("/api/DELETE/SPOT/") + seg(spotId) + QLatin1Char('/') + seg(m_config.user)
                       + QLatin1Char('/') + seg(m_config.apiKey),
                   true);
}

bool ParksnPeaks::checkOnline() const
{
    QString reply;
    try {
        reply = user(m_config.probeCallsign);
    } catch (const std::exception &) {
        reply = NoMatch;
    }
    // Only an empty reply and "No Match" mean offline; the latter is read without the line
    // end a server may put after it, any other reply (blanks only, too) means online.
    return !reply.isEmpty() && !isNoMatch(reply);
}

bool ParksnPeaks::isNoMatch(const QString &reply)
{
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
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return result;
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            result.append(v.toObject());
    return result;
}
