#include "services/pota/PotaSpots.h"

#include "services/JsonSplit.h"

std::optional<QString> potaFrequency(const QString &kHz)
{
    const std::optional<double> v = spotNumber(kHz);
    if (!v)
        return std::nullopt;
    const double mhz = *v / 1000;
    QString text = QString::number(mhz, 'f', 4);
    if (text.endsWith(QLatin1Char('0')))
        text = QString::number(mhz, 'f', 3);
    // The integer digits are optional: below 1 MHz the text starts at the point.
    if (text.startsWith(QStringLiteral("0.")))
        text.remove(0, 1);
    return text;
}

namespace {

PotaListedSpot readSpot(const SpotMembers &m)
{
    PotaListedSpot s;
    s.reference = m.text("reference");
    s.comments = m.text("comments");
    s.activator = m.text("activator");
    s.spotTime = m.time("spotTime");
    s.spotId = m.integer("spotId");
    s.mode = m.text("mode");
    const std::optional<QString> freq = potaFrequency(m.text("frequency"));
    if (!freq)
        throw UnreadableSpot{QStringLiteral("no frequency")};
    s.frequency = *freq;
    s.name = m.text("name");
    s.spotter = m.text("spotter");
    return s;
}

} // namespace

SpotObjectList<PotaSpotObject> readPotaSpots(const QByteArray &reply)
{
    return readSpotObjects<PotaSpotObject>(splitJsonObjects(reply, PotaSeparator), [](const SpotMembers &m) {
        PotaSpotObject read;
        read.reference = readSpotMembers([&] { return m.text("reference"); });
        read.comments = readSpotMembers([&] { return m.text("comments"); });
        read.spot = readSpotMembers([&] { return readSpot(m); });
        return read;
    });
}
