/*
 * Sends finished spot, callsign and logbook payloads to ParksnPeaks, CQGMA, POTA and the QRZ
 * logbook, or in test mode only writes them, masked, to the activity log. Each post builds its
 * request (ServicePostRequests or ParksnPeaksRequests), then send() checks HTTPS and runs the
 * transfer off the calling thread. refused() and requireSpotAnswer() judge the reply, and stamp(),
 * rule() and shown() shape the log lines. The configuration's secrets() feed masked(), so no
 * listed key or password is written to the log. ParksnPeaks and CQGMA posts catch the errors of
 * their transfer and log them, while the POTA and QRZ posts let a failed transfer throw and throw
 * ServiceError themselves on a status of 400 or more.
 */
#include "services/ServicePosts.h"

#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/Clock.h"
#include "core/ServiceConfig.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "platform/JsonReply.h"
#include "services/ServiceRequests.h"
#include "services/qrz/QrzLogbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// CQGMA's spot API answers a JSON object whose member "CHECKLOG" is "all fine" when the spot
// was taken (its documentation, "Return JSON").
bool cqgmaSpotTaken(const QString &reply)
{
    // Text that is not JSON parses to a null document, which is not an object, so it counts as not
    // taken; a CHECKLOG that is missing or not a string reads as an empty string and fails the
    // comparison too.
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    return doc.isObject() && doc.object().value(QLatin1String("CHECKLOG")).toString() == QLatin1String("all fine");
}

// The longest plain-text answer a spot service gives ("ok", "Spotted"): a longer one is no answer.
constexpr qsizetype kSpotAnswerTextBytes = 4096;

// A spot service's answer to a post that the program understands as taken: an empty body, a
// whole JSON document other than false or [false] (a refusal), or a short line of text. A page,
// JSON cut short, junk or binary bytes throw UnreadableReply naming the request and the status.
void requireSpotAnswer(const QString &service, const HttpRequest &request, const HttpReply &reply)
{
    // Whitespace around the body is ignored, so a body of only blanks or newlines counts as empty,
    // and so as taken.
    const QByteArrayView body = QByteArrayView(reply.body).trimmed();
    if (body.isEmpty())
        return;
    const char first = body.front();
    // A body that opens like JSON is read as one whole document through readJsonReply, within
    // kSpotListLimits. Of the documents it gives, only [false] is a refusal: {} or a string is
    // taken. A bare false opens with 'f' and is handled below as text.
    if (first == '{' || first == '[' || first == '"') {
        const QJsonDocument doc = readJsonReply(service, request, reply, kSpotListLimits);
        if (doc.isArray() && doc.array().size() == 1 && doc.array().first() == QJsonValue(false))
            throwUnreadableReply(service, request, reply, QStringLiteral("the service refused the spot"));
        return;
    }
    if (body == "false")
        throwUnreadableReply(service, request, reply, QStringLiteral("the service refused the spot"));
    if (first == '<')
        throwUnreadableReply(service, request, reply, QStringLiteral("the reply is a page, not an answer to the spot"));
    // The length is checked before the byte scan, so a large body is turned away without walking
    // it: 4096 bytes pass, 4097 do not.
    if (body.size() > kSpotAnswerTextBytes)
        throwUnreadableReply(service, request, reply, QStringLiteral("the reply is longer than any answer to a spot"));
    // Text means valid UTF-8 with no control byte except tab, CR and LF, and no DEL. A NUL or ESC
    // byte makes the reply binary, while bytes of 0x80 and above pass the control test because of
    // the uchar cast.
    const bool text = body.isValidUtf8() && std::none_of(body.begin(), body.end(), [](char c) {
                          return (uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f;
                      });
    if (!text)
        throwUnreadableReply(service, request, reply, QStringLiteral("the reply is not text"));
}

} // namespace

// Only keys that are set are listed, so the list may be empty; the user names and the callsign are
// not treated as secrets.
QStringList ServicePostsConfig::secrets() const
{
    QStringList all;
    for (const QString &s : {pnp.apiKey, qrzKey, gmaPassword})
        if (!s.isEmpty())
            all << s;
    return all;
}

// The settings are copied here once: a ServicePosts made from the result keeps these values and
// does not see later changes to the settings.
ServicePostsConfig servicePostsConfig(const TSettings &s)
{
    ServicePostsConfig c;
    c.pnp = parksnPeaksConfig(s);
    c.potaApiUrl = s.srPotaApiBaseUrl;
    c.cqgmaUrl = s.srCQGMAWebSite;
    c.qrzLogbookUrl = s.srQrzLogbookUrl;
    c.qrzKey = s.srQRZKey;
    c.gmaUser = s.srGMAUName;
    c.gmaPassword = s.srGMAPWord;
    c.callSign = s.srCallSign;
    c.testMode = s.brTestMode;
    c.net = netConfig(s);
    return c;
}

// WWFF breaks out to the return after the switch, so a value outside the enum also gets WWFF, and
// the switch still names every case.
QString pnpSpotWordText(PnpSpotWord word)
{
    switch (word) {
    case PnpSpotWord::BOTA:
        return QStringLiteral("BOTA");
    case PnpSpotWord::ZLOTA:
        return QStringLiteral("ZLOTA");
    case PnpSpotWord::SOTA:
        return QStringLiteral("SOTA");
    case PnpSpotWord::WWFF:
        break;
    }
    return QStringLiteral("WWFF");
}

namespace ServicePostRequests {

// Built by hand instead of with jsonPost, which would add an application/json content type; the
// payload goes as raw UTF-8 bytes.
HttpRequest potaSpot(const ServicePostsConfig &c, const QString &payload)
{
    HttpRequest r;
    r.method = "POST";
    r.url = serviceUrl(c.potaApiUrl, QStringLiteral("/spot"));
    // An empty value keeps libcurl's own form content type off the request.
    r.headers = {{"Content-Type", ""}};
    r.body = payload.toUtf8();
    // The request carries the secrets so that texts built from it, such as requireHttps's error,
    // can mask them.
    r.secrets = c.secrets();
    return r;
}

HttpRequest cqgmaSpot(const ServicePostsConfig &c, const QString &payload)
{
    return jsonPost(serviceUrl(c.cqgmaUrl, QStringLiteral("/api/spot/")), payload.toUtf8(), c.secrets());
}

HttpRequest qrzLog(const ServicePostsConfig &c, const QString &record)
{
    return qrzLogRequest(c.qrzLogbookUrl, c.qrzKey, record, c.secrets());
}

} // namespace ServicePostRequests

// Writes to the program's activity log; the second constructor lets a caller pass another log.
ServicePosts::ServicePosts(ServicePostsConfig config) : ServicePosts(std::move(config), activityLog()) {}

// The log is held by reference, so it must outlive this object.
ServicePosts::ServicePosts(ServicePostsConfig config, ActivityLog &log) : m_config(std::move(config)), m_log(log)
{
    // Filled in once here, so every transfer of this object sends the same user agent.
    if (m_config.net.userAgent.isEmpty())
        m_config.net.userAgent = browserUserAgent();
}

// Read from appClock() rather than the system clock; day, month and year come first, then the
// 24-hour time.
QString ServicePosts::stamp()
{
    return appClock().now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString ServicePosts::rule()
{
    return QString(29, QLatin1Char('-'));
}

QString ServicePosts::masked(const QString &text) const
{
    return redactSecrets(text, m_config.secrets());
}

HttpReply ServicePosts::send(const HttpRequest &request, const QString &service) const
{
    requireHttps(request, service);
    const NetConfig net = forService(m_config.net, service);
    // A long loop: the window keeps taking input, the commands that could post again wait
    // greyed, and Stop (or closing the window) ends the request.
    return runTransfer([net, request] { return NetClient(net).send(request); });
}

// Each shown payload gets its own stamped, masked line between two rules, so a key inside a
// request body is not written either.
void ServicePosts::testModeLines(const QString &what, const QStringList &shown)
{
    m_log.append(rule());
    for (const QString &s : shown)
        m_log.append(stamp() + QStringLiteral(": Test Mode (") + what + QStringLiteral(") - ") + masked(s));
    m_log.append(rule());
}

// Example: a 5000-character reply is cut to its first 1224 characters (kShownReplyChars + 1024),
// masked, and then bounded by replyLine to 200 characters on one line.
QString ServicePosts::shown(const QString &reply) const
{
    // The secrets are masked before the cut, so that none is shown in part; a key is short.
    return replyLine(masked(reply.left(kShownReplyChars + 1024)), kShownReplyChars);
}

// Any status from 200 to 299 logs nothing and returns false. Anything else, a 302 as much as a
// 500, appends three lines: the check heading, the status with the method and the masked address,
// and a rule.
bool ServicePosts::refused(const HttpReply &reply, const HttpRequest &request, const QString &service,
                           const QString &check)
{
    if (reply.status >= 200 && reply.status <= 299)
        return false;
    m_log.append({check, QStringLiteral("Error message: ") + service + QStringLiteral(" answered HTTP ") +
                             QString::number(reply.status) + QStringLiteral(" to ") +
                             QString::fromLatin1(request.method) + QLatin1Char(' ') + masked(request.url),
                  rule()});
    return true;
}

// Test mode returns true without building or sending a request. Otherwise a reply is judged in two
// steps: a status outside 2xx is refused, then a 2xx body must pass requireSpotAnswer. A
// ServiceError from the transfer or from either step is logged and leaves taken false.
bool ServicePosts::postPnp(PnpSpotWord word, const QString &sActivation)
{
    const QString w = pnpSpotWordText(word);
    if (m_config.testMode) {
        testModeLines(w, {sActivation});
        return true;
    }
    const HttpRequest request = ParksnPeaksRequests::spot(m_config.pnp, sActivation.toUtf8());
    const QString service = QStringLiteral("ParksnPeaks");
    HttpReply reply;
    bool taken = false;
    try {
        reply = send(request, service);
        taken = !refused(reply, request, service, QStringLiteral("Check Spots.... "));
        if (taken)
            requireSpotAnswer(service, request, reply);
    } catch (const ServiceError &e) {
        taken = false;
        m_log.append({QStringLiteral("Check Spots.... "), QStringLiteral("Error message: ") + masked(e.message()), rule()});
    }
    // The spot line is written in every case; after a caught error, reply is still the
    // default-constructed HttpReply.
    m_log.append(stamp() + QStringLiteral(": ") + w + QStringLiteral(" Spot: ") + shown(reply.text()));
    m_log.append(rule());
    return taken;
}

// Unlike postPnp, success needs CQGMA's own "all fine" in the reply, so a 2xx answer without it is
// logged with its text and returns false. Only NetError is caught here.
bool ServicePosts::doPostCQGMAspot(const QString &sActivation)
{
    if (m_config.testMode) {
        testModeLines(QStringLiteral("CQGMA"), {sActivation});
        return true;
    }
    const HttpRequest request = ServicePostRequests::cqgmaSpot(m_config, sActivation);
    const QString service = QStringLiteral("CQGMA");
    HttpReply reply;
    bool answered = false;
    try {
        reply = send(request, service);
        answered = !refused(reply, request, service, QStringLiteral("Check Spots.... "));
    } catch (const NetError &e) {
        m_log.append({QStringLiteral("Check Spots.... "), QStringLiteral("Error message: ") + masked(e.message()), rule()});
    }
    // After a caught NetError, answered stays false and the default reply's text is what the spot
    // line shows.
    const QString text = reply.text();
    if (answered && cqgmaSpotTaken(text)) {
        m_log.append(stamp() + QStringLiteral(": CQGMA Spot: Success!"));
        return true;
    }
    m_log.append(stamp() + QStringLiteral(": CQGMA Spot: ") + shown(text));
    return false;
}

// The request is built before the test-mode check, so test mode shows the exact body that would be
// sent. A non-zero op is logged as Edited and zero as Added.
void ServicePosts::doPostPnPNameCall(const QString &sCall, const QString &sName, int op)
{
    const HttpRequest request = ParksnPeaksRequests::callsign(m_config.pnp, sCall, sName, op);
    if (m_config.testMode) {
        testModeLines(QStringLiteral("Callsign"), {QString::fromUtf8(request.body)});
        return;
    }
    const QString service = QStringLiteral("ParksnPeaks");
    HttpReply reply;
    bool taken = false;
    try {
        reply = send(request, service);
        taken = !refused(reply, request, service, QStringLiteral("Check Callsign.... "));
    } catch (const NetError &e) {
        m_log.append({QStringLiteral("Check Callsign.... "), QStringLiteral("Error message: ") + masked(e.message()), rule()});
    }
    // A name the service did not take is not reported as added: the lines above say why.
    if (!taken)
        return;
    m_log.append(stamp() + QStringLiteral(": Callsign ") + sCall + QLatin1Char('/') + sName
                 + (op != 0 ? QStringLiteral(" Edited.. ") : QStringLiteral(" Added.. ")) + shown(reply.text()));
    m_log.append(rule());
}

// There are two status thresholds: 400 and above throws ServiceError and ends the command, while
// other statuses outside 2xx, such as a 3xx, go through refused() and return false. A 2xx answer
// that fails requireSpotAnswer is logged and returns false.
bool ServicePosts::doPostPOTASpot(const QString &sActivation)
{
    if (m_config.testMode) {
        testModeLines(QStringLiteral("POTA"), {sActivation});
        return true;
    }
    const HttpRequest request = ServicePostRequests::potaSpot(m_config, sActivation);
    const QString service = QStringLiteral("POTA");
    const HttpReply reply = send(request, service);
    if (reply.status >= 400)
        throw ServiceError(service, QStringLiteral("HTTP/1.1 %1 from the POTA spot service (POST %2).")
                                        .arg(reply.status)
                                        .arg(masked(request.url)));
    if (refused(reply, request, service, QStringLiteral("Check Spots.... ")))
        return false;
    try {
        requireSpotAnswer(service, request, reply);
    } catch (const UnreadableReply &e) {
        m_log.append(
            {QStringLiteral("Check Spots.... "), QStringLiteral("Error message: ") + masked(e.message()), rule()});
        return false;
    }
    // An empty callsign is in every reply: it proves nothing.
    if (!m_config.callSign.isEmpty() && reply.text().contains(m_config.callSign)) {
        m_log.append(stamp() + QStringLiteral(": POTA Spot: Success!"));
        m_log.append(rule());
    }
    // A readable answer returns true even when the callsign is not found in it; only the Success
    // lines depend on that match.
    return true;
}

// The request is built first so that test mode can show both the record and the body that would be
// sent; testModeLines masks both, and the body may hold the key.
QString ServicePosts::doPostQRZLog(const QString &record)
{
    const HttpRequest request = ServicePostRequests::qrzLog(m_config, record);
    if (m_config.testMode) {
        testModeLines(QStringLiteral("QRZ"), {record, QString::fromUtf8(request.body)});
        return {};
    }
    const HttpReply reply = send(request, QStringLiteral("QRZ logbook"));
    if (reply.status >= 400)
        throw ServiceError(QStringLiteral("QRZ logbook"), QStringLiteral("HTTP/1.1 %1 from the QRZ logbook (POST %2).")
                                                              .arg(reply.status)
                                                              .arg(masked(request.url)));
    // The caller gets the whole reply masked, while the log line is the bounded text of shown().
    const QString text = masked(reply.text());
    m_log.append(stamp() + QStringLiteral(": QRZ Log: ") + shown(reply.text()));
    m_log.append(rule());
    return text;
}

// Every exception, including a failed HTTPS check, becomes an empty string. A reply with an error
// status still returns its body.
QString ServicePosts::DeleteSpotfromPnP(const QString &SpotID)
{
    try {
        return send(ParksnPeaksRequests::deleteSpot(m_config.pnp, SpotID), QStringLiteral("ParksnPeaks")).text();
    } catch (...) {
        return {};
    }
}

