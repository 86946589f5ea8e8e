#pragma once

#include "platform/NetClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Client of the ParksnPeaks spotting service (JSON over HTTPS).
//
// Every request returns the reply body as text. A request that fails (no connection, name
// resolution, TLS, time-out, an HTTP error status) throws NetError, which names the status and
// the address: an error page is never read as the service's data. The API key travels only over HTTPS: a request that carries
// it to an http:// address is refused with a NetError before anything is sent, and the key
// never appears in an error text.
//
// Blocking; one object per thread or per call (it holds only its configuration).
struct TSettings;

struct ParksnPeaksConfig
{
    QString baseUrl = QStringLiteral("https://www.parksnpeaks.org");
    QString user;   // srPnpUser
    QString apiKey; // srPnpAPIKey, read from the secret store by the caller
    // Any callsign the service knows: the online probe asks for it.
    QString probeCallsign = QStringLiteral("VK2JDL");
    NetConfig net;  // an empty user agent means the browser user agent
};

// The service as the live settings describe it: address, account, key and network settings.
ParksnPeaksConfig parksnPeaksConfig(const TSettings &s);

// A spot as the service takes it (from the Spot Builder, a re-spot or a test); userID and
// APIKey are added from the configuration.
struct PnpSpot
{
    QString actClass;
    QString actCallsign;
    QString freq; // MHz
    QString actSite;
    QString mode;
    QString comments;
};

// The requests that carry the account, exactly as they go out; nothing is sent here.
namespace ParksnPeaksRequests {
// The JSON bodies: the spot's members, then userID and APIKey; the name post's userID, APIKey,
// callSign, name, alsoKnownAs.
QByteArray spotBody(const ParksnPeaksConfig &c, const PnpSpot &spot);
QByteArray callsignBody(const ParksnPeaksConfig &c, const QString &callsign, const QString &name);
// POST /api/SPOT with a finished body.
HttpRequest spot(const ParksnPeaksConfig &c, const QByteArray &body);
// POST /api/callsign/edit when `op` is not 0, else /api/callsign/add.
HttpRequest callsign(const ParksnPeaksConfig &c, const QString &callsign, const QString &name, int op);
// GET /api/DELETE/SPOT/<id>/<user>/<key>.
HttpRequest deleteSpot(const ParksnPeaksConfig &c, const QString &spotId);
} // namespace ParksnPeaksRequests

class ParksnPeaks
{
public:
    explicit ParksnPeaks(ParksnPeaksConfig config = {});
    const ParksnPeaksConfig &config() const { return m_config; }

    // GET /api/ALL/: the current spots.
    QString allSpots() const;
    // GET /api/users/<CALLSIGN>: "No Match" (quoted) or the user's record.
    QString user(const QString &callsign) const;
    // GET /api/INFO/<reference>: empty when the service has no such park.
    QString info(const QString &reference) const;
    // The same request read: the park's record, or none when the service has no such park (an
    // empty reply, [], [false], false or null). Any other reply (an error status, a page, JSON
    // cut short, junk) throws UnreadableReply naming the request and the status.
    std::optional<QJsonObject> parkRecord(const QString &reference) const;
    // GET /api/GRIDSQUARE/<lat>/<long>: the grid square as the whole reply.
    QString gridSquare(const QString &latitude, const QString &longitude) const;
    // The request of gridSquare(), and the client it goes through, for sending it in a batch.
    HttpRequest gridSquareRequest(const QString &latitude, const QString &longitude) const;
    const NetClient &client() const { return m_client; }
    // GET /api/SHIRESID/<lat>/<long>: a quoted shire code.
    QString shireId(const QString &latitude, const QString &longitude) const;
    // GET /api/REL/<prefix>: the park relations of "VK" or "ZL".
    QString relations(const QString &prefix) const;
    // GET /api/callsign/: the registered callsigns with their names.
    QString callsigns() const;
    // POST /api/SPOT with the spot, the user and the key.
    QString postSpot(const PnpSpot &spot) const;
    // POST /api/callsign/edit when `op` is not 0, else /api/callsign/add.
    QString postCallsign(const QString &callsign, const QString &name, int op) const;
    // GET /api/DELETE/SPOT/<id>/<user>/<key>: a reply containing "Success" when deleted.
    QString deleteSpot(const QString &spotId) const;

    // The service's address with `path` ("/api/REL/VK"), for messages.
    QString address(const QString &path) const;

    // The JSON bodies as sent; the "ForLog" forms show "***" in place of the key.
    QByteArray spotBody(const PnpSpot &spot) const;
    QString spotBodyForLog(const PnpSpot &spot) const;
    QByteArray callsignBody(const QString &callsign, const QString &name) const;
    QString callsignBodyForLog(const QString &callsign, const QString &name) const;

    // Reading replies without trusting them: anything that is not the expected JSON
    // (empty, an HTML error page, [false]) or holds more than a spot list may gives nothing.
    static bool isNoMatch(const QString &reply);
    // The reply's object, or the first element of a reply array when that is an object.
    static std::optional<QJsonObject> firstObject(const QString &reply);
    // The objects of a reply array; other elements are skipped.
    static QList<QJsonObject> objects(const QString &reply);

private:
    QString getText(const QString &path) const;
    HttpRequest getRequest(const QString &path) const;
    // A request with the account: refused unless it goes over HTTPS.
    QString sendWithKey(const HttpRequest &request) const;

    ParksnPeaksConfig m_config;
    NetClient m_client;
};
