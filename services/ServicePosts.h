#pragma once

#include "platform/NetClient.h"
#include "services/parksnpeaks/ParksnPeaks.h"

#include <QString>
#include <QStringList>

class ActivityLog;
struct TSettings;

// Where the posts go, who sends them and whether they are only shown (test mode).
struct ServicePostsConfig
{
    QString potaApiUrl = QStringLiteral("https://api.pota.app");   // POST <here>/spot
    QString cqgmaUrl = QStringLiteral("https://www.cqgma.org");    // POST <here>/api/spot/
    QString qrzLogbookUrl = QStringLiteral("https://logbook.qrz.com"); // POST <here>/api
    ParksnPeaksConfig pnp; // its address, srPnpUser and srPnpAPIKey
    QString qrzKey;      // srQRZKey
    QString gmaUser;     // srGMAUName
    QString gmaPassword; // srGMAPWord
    QString callSign;    // srCallSign
    bool testMode = false; // brTestMode
    NetConfig net;       // an empty user agent means the browser user agent

    // The API key, the QRZ logbook key and the CQGMA password: never shown in the log.
    QStringList secrets() const;
};

// The live settings' services and credentials.
ServicePostsConfig servicePostsConfig(const TSettings &s);

// The ParksnPeaks spot posts differ only in the word of their log lines.
enum class PnpSpotWord { WWFF, BOTA, ZLOTA, SOTA };
QString pnpSpotWordText(PnpSpotWord word);

// The requests exactly as they go out; nothing is sent here. Those of ParksnPeaks are
// ParksnPeaksRequests.
namespace ServicePostRequests {
// POST <POTA API>/spot: the payload's UTF-8 bytes, no content type.
HttpRequest potaSpot(const ServicePostsConfig &c, const QString &payload);
// POST <CQGMA>/api/spot/: the payload as application/json.
HttpRequest cqgmaSpot(const ServicePostsConfig &c, const QString &payload);
// The QRZ logbook's insert (services/qrz/QrzLogbook.h) with this configuration's key.
HttpRequest qrzLog(const ServicePostsConfig &c, const QString &record);
} // namespace ServicePostRequests

// The posting port of the services (not the Spot Builder's SpotPoster, which decides what to
// post and hands it to a SpotSender that ends here): each takes a finished payload, sends it (or, in test mode, shows it
// in the activity log with every secret masked) and writes what happened to the activity log.
//
// Call from the window's thread: each transfer runs on a worker thread (runOffThread) while
// the windows keep painting, user input held back until it ends; the log lines are written on
// the calling thread. From any other
// thread the transfer simply runs in place.
class ServicePosts
{
public:
    explicit ServicePosts(ServicePostsConfig config);
    ServicePosts(ServicePostsConfig config, ActivityLog &log);
    const ServicePostsConfig &config() const { return m_config; }

    // A failed transfer is logged ("Check Spots.... ") and the post goes on with an empty
    // reply; an HTTP error status is a reply like any other.
    void doPostPnPSpot(const QString &sActivation) { postPnp(PnpSpotWord::WWFF, sActivation); }
    void doPostPnPBOTASpot(const QString &sActivation) { postPnp(PnpSpotWord::BOTA, sActivation); }
    void doPostPnPZLOTASpot(const QString &sActivation) { postPnp(PnpSpotWord::ZLOTA, sActivation); }
    void doPostPnPSOTASpot(const QString &sActivation) { postPnp(PnpSpotWord::SOTA, sActivation); }
    void postPnp(PnpSpotWord word, const QString &sActivation);
    void doPostCQGMAspot(const QString &sActivation);
    void doPostPnPNameCall(const QString &sCall, const QString &sName, int op);

    // A failed transfer or an HTTP error status throws (NetError or AppError): the calling
    // command ends and the error handler reports it.
    void doPostPOTASpot(const QString &sActivation);
    // The service's reply; empty in test mode. The caller decides whether it was logged
    // (qrzLogged() in services/qrz/QrzLogbook.h).
    QString doPostQRZLog(const QString &record);

    // Sent in test mode too. The reply, or empty when the request failed.
    QString DeleteSpotfromPnP(const QString &SpotID);

    // The activity log's time stamp: local date and time as "dd.mm.yyyy hh:nn:ss".
    static QString stamp();
    // A line of 29 hyphens.
    static QString rule();

private:
    HttpReply send(const HttpRequest &request, const QString &service) const;
    QString masked(const QString &text) const;
    void testModeLines(const QString &what, const QStringList &shown);

    ServicePostsConfig m_config;
    ActivityLog &m_log;
};
