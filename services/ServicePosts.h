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

    // A failed transfer or an HTTP error status is logged ("Check Spots.... " and what was
    // wrong) and the post ends with what the reply says. What a reply says is logged on one
    // line of at most kShownReplyChars characters, however large it is.
    // True when the service took the spot (an answer with a 2xx status whose body is empty or
    // one whole JSON document other than [false]; CQGMA: its "all fine"), and in test mode. A
    // page, JSON cut short or junk in a 2xx answer is logged as the failure it is, naming the
    // service, the status and the address.
    bool doPostPnPSpot(const QString &sActivation) { return postPnp(PnpSpotWord::WWFF, sActivation); }
    bool doPostPnPBOTASpot(const QString &sActivation) { return postPnp(PnpSpotWord::BOTA, sActivation); }
    bool doPostPnPZLOTASpot(const QString &sActivation) { return postPnp(PnpSpotWord::ZLOTA, sActivation); }
    bool doPostPnPSOTASpot(const QString &sActivation) { return postPnp(PnpSpotWord::SOTA, sActivation); }
    bool postPnp(PnpSpotWord word, const QString &sActivation);
    bool doPostCQGMAspot(const QString &sActivation);
    void doPostPnPNameCall(const QString &sCall, const QString &sName, int op);

    // A failed transfer or an HTTP error status of 400 or more throws (NetError or
    // ServiceError): the calling command ends and the error handler reports it. True when
    // the service answered with a 2xx status and an empty body or one whole JSON document,
    // and in test mode; any other answer is logged as a failure.
    bool doPostPOTASpot(const QString &sActivation);
    // The service's reply; empty in test mode. The caller decides whether it was logged
    // (qrzLogged() in services/qrz/QrzLogbook.h).
    QString doPostQRZLog(const QString &record);

    // Sent in test mode too. The reply, or empty when the request failed.
    QString DeleteSpotfromPnP(const QString &SpotID);

    // The activity log's time stamp: local date and time as "dd.mm.yyyy hh:nn:ss".
    static QString stamp();
    // A line of 29 hyphens.
    static QString rule();

    static constexpr qsizetype kShownReplyChars = 200;

private:
    HttpReply send(const HttpRequest &request, const QString &service) const;
    // What a reply says, masked, on one bounded line.
    QString shown(const QString &reply) const;
    // Logs an answer whose status is not 2xx under the `check` heading; true when it was one.
    bool refused(const HttpReply &reply, const HttpRequest &request, const QString &service, const QString &check);
    QString masked(const QString &text) const;
    void testModeLines(const QString &what, const QStringList &shown);

    ServicePostsConfig m_config;
    ActivityLog &m_log;
};
