#pragma once

#include "services/ServicePosts.h"
#include "spotting/RespotFill.h"

#include <QString>

#include <functional>

struct SpotRecord;

// The nine values a re-spot hands on, read from the current spot.
struct RespotValues
{
    QString Callsign;     // without the never-hunted mark
    QString Freq;         // MHz text
    QString actSiteID;
    QString actMode;
    QString actClass;
    QString saltClass;
    QString saltLocation;
    QString sWWFFID;
    QString actLocation;

    static RespotValues fromSpot(const SpotRecord &spot);
};

// The callsign after the first "*" (the never-hunted mark), or as it is.
QString withoutNeverHuntedMark(const QString &call);

// The program prefix of a spotted park: from the WWFF reference when there is one, else from
// the site. VKFF-0001 and VK-0001 give "VK", KFF-0001 and K-0001 give "K".
QString respotPrefix(const QString &site, const QString &wwffId);

// Which park the park list looks for, and by which reference.
struct ParkSearch
{
    enum Kind { WWFF, POTA };
    Kind kind = WWFF;
    QString reference;
};
// The searches in the order they are made; the last one decides "found".
QList<ParkSearch> respotParkSearches(const RespotValues &v);

// The Spot Builder's look for a re-spotted activation.
struct SpotBuilderLook
{
    QString beach;     // the beach field
    QString heading;   // "Park and Beach Spotting" or "Beach Only Spot"
    bool beachOnly = false; // BOTA image only; otherwise the current program's image
    QString clipboard; // the text put on the clipboard
};
// `pname` and `potaId` are the current park's.
SpotBuilderLook spotBuilderLook(const RespotValues &v, const QString &pname, const QString &potaId);

// The park handed to the Spot Builder.
struct SpotPark
{
    qint64 id = 0;
    QString region;
    QString name;   // PNAME
    QString potaId; // POTAID
};

// The windows the road to the Spot Builder passes through; the program installs them. One
// not installed does nothing (and a park list that cannot be shown ends the road).
struct RespotWindows
{
    // The Parks Administration window created (hidden when it was visible), its lists open.
    std::function<void()> prepareParkAdmin;
    // The park list open on the program of the prefix; false when it cannot be shown.
    std::function<bool(const QString &prefix)> showParkListFor;
    // Every filter of the park list off, all the prefix's parks listed.
    std::function<void()> resetParkListFilters;
    // Moves the park list to the park; false when it has none with the reference.
    std::function<bool(const ParkSearch &)> locatePark;
    // The park list's current park; id 0 when there is none.
    std::function<SpotPark()> currentPark;
    // "Spot this Park" on that park; `byUser` clears vkffComment.
    std::function<void(const SpotPark &, bool byUser)> spotThisPark;
    std::function<void(const SpotBuilderFill &)> fillSpotBuilder;
    std::function<void(const QString &)> copyToClipboard;
};

// The main window's step (ReSpotActivation): QRP activations only prepare the Parks
// Administration window; others are located in the park list and handed to the Spot Builder.
void ReSpotActivation(const RespotValues &v, const RespotWindows &w);

// "Spot this Park", the settings' part: vkffComment cleared when the user chose the command,
// favourites and APSPOT off, the park's region and ID kept, every setting written.
void spotThisParkSettings(const SpotPark &park, bool byUser);

// The lines of "Park Not Found".
QStringList parkNotFoundLines(const QString &reference);

// What the re-spot command reaches outside the spot: the program installs these. One not
// installed does nothing.
struct RespotActions
{
    std::function<void(const QString &)> setStatus;      // the main window's status line
    std::function<void(const QString &)> copyToClipboard;
    std::function<void(const RespotValues &)> ReSpotActivation; // the road through the park list
};

// "Re-spot this Activation" on a spot of the Merged Spots window. Summits and silos are posted
// to ParksnPeaks at once (`posting` with the live settings); other parks go down
// ReSpotActivation. Sets vkffComment for a VKFF spot.
void RespotThisActivationClick(const SpotRecord &spot, const RespotActions &actions, ServicePosts &posting);

// The direct re-posts of SOTA, SiOTA and ZLOTA spots.
enum class DirectRespot { ZLOTA, SiOTA, SOTA };
void SpotDirect(DirectRespot kind, const RespotValues &v, const RespotActions &actions, ServicePosts &posting);
