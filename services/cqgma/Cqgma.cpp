/*
 * Writes the JSON of a spot post to the CQGMA cluster and fetches its WWFF spot list with a
 * checked send, so failures surface as NetError.
 */
#include "services/cqgma/Cqgma.h"

#include "services/JsonWriter.h"

QString cqgmaSpotPayload(const CqgmaSpotPost &s, const QString &user, const QString &password)
{
    // The spot is written to bytes first and then put in raw as the only array element, so it
    // stays an object and is not quoted as a string.
    const QByteArray spot = JsonObjectWriter()
                                .text(QStringLiteral("MYCALL"), s.myCall)
                                .text(QStringLiteral("ACTIVATOR"), s.activator)
                                .text(QStringLiteral("REF"), s.ref)
                                .text(QStringLiteral("KHZ"), s.khz)
                                .text(QStringLiteral("MODE"), s.mode)
                                .text(QStringLiteral("REMARKS"), s.remarks)
                                .bytes();
    return JsonObjectWriter()
        .text(QStringLiteral("USER"), user)
        .text(QStringLiteral("PSWD"), password)
        .number(QStringLiteral("DUMP"), 0)
        .raw(QStringLiteral("SPOT"), jsonArray({spot}))
        .toString();
}

QByteArray cqgmaSpotList(const QString &siteUrl, NetConfig net)
{
    // net is a copy, so filling in the browser user agent leaves the caller's configuration
    // unchanged.
    if (net.userAgent.isEmpty())
        net.userAgent = browserUserAgent();
    HttpRequest request;
    request.url = siteUrl + QStringLiteral("/api/spots/wwff/");
    // An error page is the service's answer, never a spot list.
    return NetClient(forService(net, QStringLiteral("CQGMA"))).sendChecked(request).body;
}
