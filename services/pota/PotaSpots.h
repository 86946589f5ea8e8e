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
