/*
 * Reads the ParksnPeaks spot list into table rows. Each split object is read twice: first its
 * class and site alone, then the whole spot. This lets the SOTA filter drop an object before a
 * failed full read counts as unreadable. The spot's class decides the site id, location and worked
 * count of each row, and pnpSpotSource joins the fetch, the row reader and a worked-count rule.
 */
#include "services/parksnpeaks/PnpSpots.h"

#include "services/parksnpeaks/ParksnPeaks.h"

#include "services/JsonSplit.h"

namespace {

PnpListedSpot readSpot(const SpotMembers &m)
{
    PnpListedSpot s;
    s.actClass = m.text("actClass");
    s.actSiteID = m.text("actSiteID");
    s.actCallsign = m.text("actCallsign");
    s.actTime = m.time("actTime");
    s.actID = m.integer("actID");
    s.actLocation = m.text("actLocation");
    s.actMode = m.text("actMode");
    s.actFreq = m.text("actFreq");
    s.altClass = m.text("altClass");
    s.altLocation = m.text("altLocation");
    s.actComments = m.text("actComments");
    s.actSpotter = m.text("actSpoter");
    s.WWFFid = m.text("WWFFid");
    return s;
}

} // namespace

SpotObjectList<PnpSpotObject> readPnpSpots(const QByteArray &reply)
{
    return readSpotObjects<PnpSpotObject>(splitJsonObjects(reply, PnPSeparator), [](const SpotMembers &m) {
        PnpSpotObject read;
        read.head = readSpotMembers([&] { return PnpSpotClass{m.text("actClass"), m.text("actSiteID")}; });
        read.spot = readSpotMembers([&] { return readSpot(m); });
        return read;
    });
}

ListedSpots readPnpSpotRows(const QByteArray &reply, const SpotListFilter &filter)
{
    const SpotObjectList<PnpSpotObject> list = readPnpSpots(reply);
    ListedSpots out = listedSpotsOf(list);
    for (const PnpSpotObject &o : list.objects) {
        if (!o.head) {
            ++out.unreadable;
            continue;
        }
        const QString &cls = o.head->actClass;
        const QString &siteId = o.head->actSiteID;
        // While the filter is on, a SOTA spot whose site id contains neither "VK" nor "ZL" is
        // dropped and is not counted as unreadable.
        if (filter.ignoreSotaOutsideVkZl && cls == QLatin1String("SOTA") && !siteId.contains(QLatin1String("VK")) &&
            !siteId.contains(QLatin1String("ZL")))
            continue;
        if (!o.spot) {
            ++out.unreadable;
            continue;
        }
        const PnpListedSpot &s = *o.spot;
        const QString &location = s.actLocation;
        const QString &altClass = s.altClass;
        const QString &altLocation = s.altLocation;
        const QString &wwffId = s.WWFFid;
        ListedSpot r;
        r.time = s.actTime;
        r.id = s.actID;
        r.mode = s.actMode;
        r.frequency = s.actFreq;
        r.spotter = s.actSpotter;
        r.callsign = s.actCallsign;
        r.activator = s.actCallsign;
        r.comments = s.actComments;

        const bool summitLike =
            cls == QLatin1String("SiOTA") || cls == QLatin1String("SOTA") || cls == QLatin1String("ZLOTA");
        // Summit classes always keep their site id. Other classes keep it only when it differs
        // from the location text, so a site whose location equals its id gets an empty id.
        r.siteId = summitLike || siteId != location ? siteId : QString();
        // A non-empty altClass or altLocation is shown in place of the spot's own class or
        // location, and is also kept in its alt field.
        r.cls = altClass.isEmpty() ? cls : altClass;
        r.altClass = altClass;
        r.location = altLocation.isEmpty() ? location : altLocation;
        r.altLocation = altLocation;

        // These branches test cls, the spot's own class, not the shown one. Summit classes build
        // their location from altLocation even when it is empty.
        if (cls == QLatin1String("ZLOTA") || cls == QLatin1String("SiOTA")) {
            r.location = altLocation + QStringLiteral(" (") + r.siteId + QLatin1Char(')');
        } else if (cls == QLatin1String("SOTA")) {
            r.location = altLocation + QStringLiteral(" (SOTA ") + r.siteId + QLatin1Char(')');
            if (!wwffId.isEmpty())
                r.wwffId = wwffId;
        } else if (!wwffId.isEmpty() && cls == QLatin1String("WWFF")) {
            r.location = location + QStringLiteral(" (") + wwffId + QLatin1Char(')');
            r.wwffId = wwffId;
            r.worked = SpotWorkedCount::InModeAtReference;
            r.workedKey = wwffId;
        } else if (!r.siteId.isEmpty() && cls == QLatin1String("POTA")) {
            r.location = location + QStringLiteral(" (") + r.siteId + QLatin1Char(')');
            r.wwffId = wwffId;
            r.worked = SpotWorkedCount::AtPotaPark;
            r.workedKey = r.siteId;
        }
        // This runs after the branches, so a SOTA or BOTA spot without a WWFF id is never counted.
        if ((cls == QLatin1String("SOTA") || cls == QLatin1String("BOTA")) && wwffId.isEmpty())
            r.worked = SpotWorkedCount::NotCounted;
        out.spots << std::move(r);
    }
    return out;
}

const SpotSource &pnpSpotSource()
{
    static const SpotSource source{
        QStringLiteral("ParksnPeaks"),
        // The address is the settings table's: every ParksnPeaks request uses it.
        {QStringLiteral("Desktop/GetPnPSpots"), true, QStringLiteral("Platform/PnPBaseUrl"), QString(),
         QStringLiteral("Retrieve ParksnPeaks Spots"), QString()},
        true,
        [](const QString &address, const NetConfig &net) {
            // Each fetch builds a fresh client from the address and network settings, with no
            // account, and returns the all-spots text as UTF-8 bytes.
            ParksnPeaksConfig config;
            config.baseUrl = address;
            config.net = net;
            return ParksnPeaks(config).allSpots().toUtf8();
        },
        readPnpSpotRows,
        SpotRowRules{.markUnhunted = true, .decodeAmpersands = true},
        [](const QString &cls, const QString &siteId, const QString &wwffId) -> SpotWorkedCountOf {
            // The same class rules as the rows: WWFF is counted by its WWFF id when it has one,
            // POTA by its site id, and anything else gets the default.
            if (cls == QLatin1String("WWFF") && !wwffId.isEmpty())
                return {SpotWorkedCount::InModeAtReference, wwffId};
            if (cls == QLatin1String("POTA"))
                return {SpotWorkedCount::AtPotaPark, siteId};
            return {};
        },
    };
    return source;
}
