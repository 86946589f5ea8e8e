#pragma once

#include "services/SpotObjects.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The ParksnPeaks spot list (GET /api/ALL/) read into spots.

// One spot of the list as the service gives it, under the service's member names.
struct PnpListedSpot
{
    QString actClass, actSiteID, actCallsign;
    QDateTime actTime; // UTC
    qint32 actID = 0;
    QString actLocation, actMode, actFreq, altClass, altLocation, actComments;
    QString actSpotter; // "actSpoter" in the reply
    QString WWFFid;
};

// The class and the site a refresh filters on; both must be readable.
struct PnpSpotClass
{
    QString actClass, actSiteID;
};

// One object of the list: its class and site (none: unreadable), the whole spot when every
// member could be read.
struct PnpSpotObject
{
    std::optional<PnpSpotClass> head;
    std::optional<PnpListedSpot> spot;
};

SpotObjectList<PnpSpotObject> readPnpSpots(const QByteArray &reply);

// The spots of the list a refresh shows (SOTA spots of other countries than VK and ZL only
// when the filter lets them through), each with the class, location and count its class
// asks for.
ListedSpots readPnpSpotRows(const QByteArray &reply, const SpotListFilter &filter);

// The ParksnPeaks spot list as a spot source: switch "Desktop/GetPnPSpots", the API's address.
// In line its rows mark activators never hunted and read "&amp;" in comments as "&".
const SpotSource &pnpSpotSource();
