#pragma once

#include "platform/NetClient.h"
#include "services/JsonSplit.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Reading the objects of a service's spot list (split by services/JsonSplit.h) into typed spots.
// A member that is missing or of the wrong type makes its object unreadable; an unreadable
// object skips only itself.

// The objects of one spot list as read, in the reply's order.
template <class Object>
struct SpotObjectList
{
    QList<Object> objects;
    int rejected = 0; // elements or lines that were not objects
    QString refused;  // why the reply was not read at all; empty when it was
};

// A spot time as the services write it: the date as three numbers separated by "-", year
// first, any characters that are not digits (a blank, "T"), then hours, minutes and seconds
// separated by ":". A date alone gives midnight. UTC.
std::optional<QDateTime> parseServiceTime(const QString &text);

// A number the services write as text; none for anything else and for numbers far beyond any
// frequency in kHz.
std::optional<double> spotNumber(const QString &text);

// Thrown by SpotMembers for a member that cannot be read.
struct UnreadableSpot
{
    QString why;
};

// The members of one spot object. Throws UnreadableSpot.
class SpotMembers
{
public:
    explicit SpotMembers(const QJsonObject &o) : m_o(o) {}

    // A text; a number as its shortest text, null as empty.
    QString text(const char *key) const;
    qint32 integer(const char *key) const;
    // A member read as a service time.
    QDateTime time(const char *key) const;

private:
    QJsonValue value(const char *key) const;

    const QJsonObject &m_o;
};

// What `read` gives, or none when it throws UnreadableSpot: members a refresh filters on are
// read one at a time, so an object it drops on them is not counted as unreadable.
template <class Read>
auto readSpotMembers(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const UnreadableSpot &) {
        return std::nullopt;
    }
}

// Each object of a split reply as `readOne` reads it from its members, with the split's counts.
template <class Object, class ReadOne>
SpotObjectList<Object> readSpotObjects(const JsonObjects &split, ReadOne readOne)
{
    SpotObjectList<Object> list;
    list.rejected = split.rejected;
    list.refused = split.refused;
    list.objects.reserve(split.objects.size());
    for (const QJsonObject &o : split.objects)
        list.objects << readOne(SpotMembers(o));
    return list;
}

// What a refresh tells the services' spot-list readers about the spots it wants.
struct SpotListFilter
{
    bool ignoreSotaOutsideVkZl = true; // SOTA spots only for VK and ZL summits
    QString programPrefix;             // the current program's: its POTA parks pass besides VK and ZL
};

// Which count of worked contacts a spot's row shows: the counts the contact statistics and the
// logged spots give of a reference. A source picks one for each of its rows; none belongs to a
// service, so a new source counts its rows with these.
enum class SpotWorkedCount {
    None,
    InModeAtReference, // hunted contacts in the row's mode at the reference (a WWFF park, a GMA reference)
    AtPotaPark,        // hunted contacts with the POTA park, over all its statistics rows
    AtPotaParkFirstRow, // the same from the park's first statistics row only
    NotCounted,        // shown as not counted (-1) in any refresh
};

// A count of worked contacts and the reference it is of.
struct SpotWorkedCountOf
{
    SpotWorkedCount count = SpotWorkedCount::None;
    QString reference;
};

// One spot of a service's list as a row of the spot table takes it. The texts are the row's,
// except those a refresh adds itself: the first name, the "*" of a callsign never hunted, the
// worked count.
struct ListedSpot
{
    QDateTime time; // UTC
    qint32 id = 0;
    QString mode, frequency, spotter, siteId, callsign, cls, altClass, location, altLocation, comments, wwffId;
    QString activator; // the callsign as the service wrote it: the first name is asked for it
    SpotWorkedCount worked = SpotWorkedCount::None;
    QString workedKey; // the reference the count is of
};

// The spots of one reply that pass a service's own filters, in the reply's order, with the
// counts of what was not read.
struct ListedSpots
{
    QList<ListedSpot> spots;
    int objects = 0;    // the objects of the reply, read or not
    int unreadable = 0; // objects with a member the filters or the row need that could not be read
    int rejected = 0;   // elements or lines that were not objects
    QString refused;    // why the reply was not read at all; empty when it was
};

// The counts of a read list, before its spots are added.
template <class Object>
ListedSpots listedSpotsOf(const SpotObjectList<Object> &list)
{
    ListedSpots out;
    out.objects = int(list.objects.size());
    out.rejected = list.rejected;
    out.refused = list.refused;
    out.spots.reserve(list.objects.size());
    return out;
}

// How a refresh adds the rows of one source, beyond what the service's reader decides.
struct SpotRowRules
{
    int ageMinutes = 0;                 // older spots are left out; 0: the age setting
    qint64 newSpotGraceSeconds = 0;     // a spot is new when later than the last by more than this
    bool firstSpotPerActivator = false; // an activator already in the table gets no second row
    bool markUnhunted = false;          // in line: "*" before a callsign never hunted
    bool decodeAmpersands = false;      // in line: "&amp;" in the comments read as "&"
};

// Where a spot source keeps its settings ("Section/Name" keys of the settings store) and the
// switch the Preferences window shows for it.
struct SpotSourceSettings
{
    QString switchKey; // on or off
    bool switchDefault = false;
    QString addressKey; // the service's address
    QString addressDefault;
    QString switchCaption;
    // The Preferences page the switch stands on (its title); empty: "Spotting".
    QString switchPage;
};

// One service the spots refresh asks: everything the program needs to know of it, so that a
// new one is its own folder and one entry in the list of spotSources() (services/SpotSources).
struct SpotSource
{
    QString name; // its problem lines start with it
    SpotSourceSettings settings;
    bool inWorker = false; // the spot worker thread asks it too
    // The spot list from the service at `address`; throws when it fails.
    QByteArray (*request)(const QString &address, const NetConfig &net) = nullptr;
    // The service's reader, with its own filters.
    ListedSpots (*read)(const QByteArray &reply, const SpotListFilter &filter) = nullptr;
    SpotRowRules rules;
    // The count the spot worker thread's pass gives a row it keeps, from the row's stored class,
    // site and WWFF reference: the pass counts its rows again each time. None for a row that is
    // not of this source; null for a source the worker does not ask.
    SpotWorkedCountOf (*storedWorked)(const QString &cls, const QString &siteId, const QString &wwffId) = nullptr;
};
