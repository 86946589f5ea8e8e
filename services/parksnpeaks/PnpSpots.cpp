#include "services/parksnpeaks/PnpSpots.h"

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
