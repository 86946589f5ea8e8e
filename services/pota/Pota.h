#pragma once

#include "platform/NetClient.h"

#include <QByteArray>
#include <QString>

// The POTA service: its spot list, its spot post, the QRT spot and the profile check.

// A spot as the POTA service takes it.
struct PotaSpotPost
{
    QString activator, spotter, frequency, reference, mode, source, comments;
};

// The spot post's JSON: its members in the service's order, every text escaped.
QString potaSpotPayload(const PotaSpotPost &spot);

// The QRT spot posted for a spot of the POTA service: one line of JSON, members separated by
// ", " as the service's own page writes them.
QString potaQrtSpot(const QString &activator, const QString &spotter, const QString &khz, const QString &reference);

// GET <API>/spot/activator: the current spots. Throws NetError when the request fails or the
// service answers an HTTP error status.
QByteArray potaSpotList(const QString &apiBaseUrl, const NetConfig &net);

// The callsign the profile check asks for: without a one-character suffix ("/P") and without a
// country prefix of up to three characters ("VK/").
QString potaProfileCallsign(const QString &call);

// GET <API>/profile/<callsign> through `client`: has the callsign a POTA profile? An HTTP error
// status (404 for an unknown callsign) writes "No POTA Profile for: ..." to the activity log and
// answers false ("; No spot posted" follows only when `posting`: a check posts nothing); a
// failed connection throws NetError.
bool potaHasProfile(const NetClient &client, const QString &apiBaseUrl, const QString &call, bool posting = true);
