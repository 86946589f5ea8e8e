#include "services/pota/Pota.h"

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
    return NetClient(net).get(apiBaseUrl + QStringLiteral("/spot/activator")).body;
}
