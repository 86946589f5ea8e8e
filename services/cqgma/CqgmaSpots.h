#pragma once

#include "services/SpotObjects.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The CQGMA WWFF spot list (GET <site>/api/spots/wwff/) read into spots.

// A CQGMA frequency (kHz above 1000, else MHz) as MHz, at most 6 significant digits.
std::optional<QString> cqgmaFrequency(const QString &qrg);

// One spot of the list as the service gives it: the texts as written, the time from DATE
// (yyyyMMdd) and TIME (hhmm), the frequency in MHz.
struct CqgmaListedSpot
{
    QString ref, activator;
    QDateTime time; // UTC
    QString mode;
    QString frequency; // MHz
    QString name, text, spotter;
};

// One object of the list: its reference (none: unreadable), the whole spot when every member
// could be read.
struct CqgmaSpotObject
{
    std::optional<QString> ref;
    std::optional<CqgmaListedSpot> spot;
};

SpotObjectList<CqgmaSpotObject> readCqgmaSpots(const QByteArray &reply);

// The spots of the list a refresh shows: those of WWFF parks ("FF-" in the reference), as rows
// of class "GMA" with upper-case callsigns and modes.
ListedSpots readCqgmaSpotRows(const QByteArray &reply, const SpotListFilter &filter);

// The CQGMA WWFF spot list as a spot source: switch "Desktop/GetCQGMASpots" on the "CQ GMA"
// page, the site's address. The spot worker thread does not ask it.
const SpotSource &cqgmaSpotSource();
