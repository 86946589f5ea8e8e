/*
 * Turns stored settings values into the network settings and a mail account; a mail host may carry
 * its own port after a single colon.
 */
#include "core/ServiceConfig.h"

#include "core/vexaConst.h"

NetConfig netConfig(const TSettings &s)
{
    NetConfig c;
    c.connectTimeoutMs = s.irNetConnectTimeout;
    c.totalTimeoutMs = s.irNetTimeout;
    c.requestLimitMs = s.irNetTotalTimeout;
    c.maxReplyBytes = s.irNetMaxReplyBytes;
    c.requestsInFlight = s.irParkRequestsInFlight;
    c.caFile = s.srCAFile;
    return c;
}

SmtpAccount smtpAccount(const QString &host, const QString &user, const QString &password)
{
    SmtpAccount a;
    a.host = host.trimmed();
    const qsizetype colon = a.host.lastIndexOf(QLatin1Char(':'));
    // Only one colon, not at the start, splits off a port: "host:465" gives host "host" and port
    // 465. Text with several colons stays whole.
    if (colon > 0 && a.host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const int port = a.host.mid(colon + 1).toInt(&ok);
        // A port that is not a number or lies outside 1..65535 leaves the host text as given and
        // the port at its default.
        if (ok && port > 0 && port < 65536) {
            a.port = port;
            a.host = a.host.left(colon);
        }
    }
    a.user = user;
    a.password = password;
    return a;
}
