/*
 * Builds the JSON bodies of POTA spot posts, fetches the activator spot list, and checks whether a
 * callsign has a POTA profile, logging when it does not.
 */
#include "services/pota/Pota.h"

#include "core/ActivityLog.h"
#include "services/JsonWriter.h"

#include <QList>
#include <QPair>
#include <QStringList>

QString potaSpotPayload(const PotaSpotPost &s)
{
    return JsonObjectWriter()
        .text(QStringLiteral("activator"), s.activator)
        .text(QStringLiteral("spotter"), s.spotter)
        .text(QStringLiteral("frequency"), s.frequency)
        .text(QStringLiteral("reference"), s.reference)
        .text(QStringLiteral("mode"), s.mode)
        .text(QStringLiteral("source"), s.source)
        .text(QStringLiteral("comments"), s.comments)
        .toString();
}

// Built by hand rather than through JsonObjectWriter, with ", " between members. Mode, source and
// comments are fixed, and each key and value passes through jsonString.
QString potaQrtSpot(const QString &activator, const QString &spotter, const QString &khz, const QString &reference)
{
    const QList<QPair<const char *, QString>> members = {
        {"activator", activator},
        {"spotter", spotter},
        {"frequency", khz},
        {"reference", reference},
        {"mode", QStringLiteral("DATA")},
        {"source", QStringLiteral("Web")},
        {"comments", QStringLiteral("QRT now [Tolvar]")},
    };
    QStringList parts;
    for (const auto &m : members)
        parts << QString::fromUtf8(jsonString(QString::fromLatin1(m.first)) + ": " + jsonString(m.second));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QByteArray potaSpotList(const QString &apiBaseUrl, const NetConfig &net)
{
    HttpRequest request;
    request.url = apiBaseUrl + QStringLiteral("/spot/activator");
    // An error page is the service's answer, never a spot list.
    return NetClient(forService(net, QStringLiteral("POTA"))).sendChecked(request).body;
}

QString potaProfileCallsign(const QString &call)
{
    QString c = call;
    // Strips a trailing one-letter suffix, then any prefix of up to three characters before a
    // slash. For example, "XX/AB1CD/P" becomes "XX/AB1CD" and then "AB1CD".
    if (c.size() >= 2 && c.at(c.size() - 2) == QLatin1Char('/'))
        c.chop(2);
    const qsizetype slash = c.indexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < 4)
        c = c.mid(slash + 1);
    return c;
}

bool potaHasProfile(const NetClient &client, const QString &apiBaseUrl, const QString &call, bool posting)
{
    const QString base = siteBase(apiBaseUrl);
    const QString url =
        base + QStringLiteral("/profile/") + QString::fromLatin1(encodePathSegment(potaProfileCallsign(call)));
    HttpRequest request;
    request.url = url;
    // Uses send rather than sendChecked, so an error status comes back as a reply and is read as
    // no profile instead of throwing.
    const HttpReply reply = client.send(request);
    if (reply.status >= 400) {
        // The log line names the call as it was given, not the trimmed profile callsign, and adds
        // the no-spot note only while posting.
        activityLog().append({QStringLiteral("No POTA Profile for: ") + call +
                                  (posting ? QStringLiteral("; No spot posted") : QString()),
                              QString(29, QLatin1Char('-'))});
        return false;
    }
    return true;
}
