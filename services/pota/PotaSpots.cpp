/*
 * Reads the POTA spot list into spot objects, and from them into the rows a refresh shows. Each
 * object's reference, comments and full spot are read separately, so a spot whose frequency cannot
 * be read still has a reference the filter can test. readPotaSpotRows checks them in order:
 * reference, filter, comments, QRT, and then the spot. potaSpotSource ties the list fetch, the row
 * reader and the worked-count rule into a single static source.
 */
#include "services/pota/PotaSpots.h"

#include "core/ParkPrefixes.h"
#include "services/pota/Pota.h"

#include "services/JsonSplit.h"

std::optional<QString> potaFrequency(const QString &kHz)
{
    // A kHz text that spotNumber cannot read gives none. readSpot turns that into an unreadable
    // spot.
    const std::optional<double> v = spotNumber(kHz);
    if (!v)
        return std::nullopt;
    const double mhz = *v / 1000;
    QString text = QString::number(mhz, 'f', 4);
    // Only a zero in the fourth decimal is dropped. For example, 14250 kHz gives 14.25 MHz,
    // "14.2500", then "14.250", while 14062.5 kHz stays "14.0625".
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
    // The frequency is the only member whose bad value throws here, which makes the whole spot
    // unreadable.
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
        // Each member is read inside its own readSpotMembers call, so an exception from one member
        // leaves the others set.
        read.reference = readSpotMembers([&] { return m.text("reference"); });
        read.comments = readSpotMembers([&] { return m.text("comments"); });
        read.spot = readSpotMembers([&] { return readSpot(m); });
        return read;
    });
}

namespace {

// A program and the recorded spots may name its references in either form (core/ParkPrefixes.h).
bool referenceOfProgram(const QString &reference, const QString &prefix)
{
    // With an empty prefix, contains() below would match every reference, so it is refused first.
    if (prefix.isEmpty())
        return false;
    if (reference.contains(prefix)) // the old rule: anywhere, exact case
        return true;
    const ParkPrefix *program = prefixOfPota(prefix);
    if (!program)
        return false;
    // For each form, the prefix must be followed by "-" at the start of the reference. This is
    // stricter than the contains() test above, and it covers both the old and the current name of
    // the program.
    for (const char *form : {program->pota, program->currentPota})
        if (reference.startsWith(QLatin1String(form) + QLatin1Char('-')))
            return true;
    return false;
}

} // namespace

bool potaReferenceWanted(const QString &reference, const QString &programPrefix)
{
    // Australia and New Zealand references are always wanted. The program prefix adds a third
    // program, and only when it is not empty.
    return referenceOfProgram(reference, QStringLiteral("VK")) || referenceOfProgram(reference, QStringLiteral("ZL")) ||
           referenceOfProgram(reference, programPrefix);
}

ListedSpots readPotaSpotRows(const QByteArray &reply, const SpotListFilter &filter)
{
    const SpotObjectList<PotaSpotObject> list = readPotaSpots(reply);
    ListedSpots out = listedSpotsOf(list);
    for (const PotaSpotObject &o : list.objects) {
        // A reference that cannot be read counts as unreadable, because the filter cannot decide
        // without it.
        if (!o.reference) {
            ++out.unreadable;
            continue;
        }
        // Parks that the filter does not want are dropped without being counted, even when their
        // other members are unreadable.
        if (!potaReferenceWanted(*o.reference, filter.programPrefix))
            continue;
        if (!o.comments) {
            ++out.unreadable;
            continue;
        }
        // A spot whose comments contain "QRT" anywhere, in exact case, is left out.
        if (o.comments->contains(QLatin1String("QRT")))
            continue;
        if (!o.spot) {
            ++out.unreadable;
            continue;
        }
        const PotaListedSpot &s = *o.spot;
        ListedSpot r;
        r.time = s.spotTime;
        r.id = s.spotId;
        r.mode = s.mode;
        r.frequency = s.frequency;
        r.spotter = s.spotter;
        r.siteId = s.reference;
        r.callsign = s.activator;
        r.activator = s.activator;
        r.cls = QStringLiteral("*POTA");
        r.altClass = QStringLiteral("*POTA");
        r.location = s.name;
        r.comments = s.comments;
        // The location gets the reference in brackets only when there is one. For example, "Some
        // Park" with "VK-0001" becomes "Some Park (VK-0001)". Only such rows are counted as
        // worked, keyed by that reference.
        if (!s.reference.isEmpty()) {
            r.location = s.name + QStringLiteral(" (") + s.reference + QLatin1Char(')');
            r.worked = SpotWorkedCount::AtPotaParkFirstRow;
            r.workedKey = s.reference;
        }
        out.spots << std::move(r);
    }
    return out;
}

const SpotSource &potaSpotSource()
{
    // The source is built once on first use and shared by every caller after that.
    static const SpotSource source{
        QStringLiteral("POTA"),
        // The address is the settings table's: the park directory asks the same API.
        {QStringLiteral("Desktop/GetPOTASpots"), true, QStringLiteral("Platform/PotaApiBaseUrl"), QString(),
         QStringLiteral("Retrieve POTA Spots"), QString()},
        true,
        [](const QString &address, const NetConfig &net) { return potaSpotList(address, net); },
        readPotaSpotRows,
        SpotRowRules{.ageMinutes = 30, .newSpotGraceSeconds = 90, .firstSpotPerActivator = true},
        [](const QString &cls, const QString &siteId, const QString &) -> SpotWorkedCountOf {
            // Rows of class "*POTA" get the same worked count, keyed by siteId, that
            // readPotaSpotRows sets, and siteId holds the park reference. Any other class gets no
            // count.
            if (cls == QLatin1String("*POTA"))
                return {SpotWorkedCount::AtPotaParkFirstRow, siteId};
            return {};
        },
    };
    return source;
}
