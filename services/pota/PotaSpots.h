#pragma once

#include "services/SpotObjects.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The POTA spot list (GET <API>/spot/activator) read into spots.

// A POTA frequency in kHz as MHz with four decimals, or three when the fourth is 0.
std::optional<QString> potaFrequency(const QString &kHz);

// One spot of the list as the service gives it; the frequency already in MHz.
struct PotaListedSpot
{
    QString reference, comments, activator;
    QDateTime spotTime; // UTC
    qint32 spotId = 0;
    QString mode;
    QString frequency; // MHz
    QString name, spotter;
};

// One object of the list: the members a refresh filters on each on its own (none: unreadable),
// the whole spot when every member could be read.
struct PotaSpotObject
{
    std::optional<QString> reference;
    std::optional<QString> comments;
    std::optional<PotaListedSpot> spot;
};

SpotObjectList<PotaSpotObject> readPotaSpots(const QByteArray &reply);

// Does a POTA park pass the reference filter of a refresh: a park of Australia or New Zealand,
// or of the program `programPrefix` (empty: none), under its old or its new name.
bool potaReferenceWanted(const QString &reference, const QString &programPrefix);

// The spots of the list a refresh shows: parks the reference filter wants, no QRT spot. Rows
// of class "*POTA", located at the park's name and reference.
ListedSpots readPotaSpotRows(const QByteArray &reply, const SpotListFilter &filter);

// The POTA spot list as a spot source: switch "Desktop/GetPOTASpots", the API's address. Its
// spots live 30 minutes whatever the age setting says, and the first spot of an activator wins.
const SpotSource &potaSpotSource();
