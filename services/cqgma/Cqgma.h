#pragma once

#include "platform/NetClient.h"

#include <QByteArray>
#include <QString>

// The CQGMA cluster: its WWFF spot list and its spot post.

// A spot to the CQGMA cluster (the account is the service's).
struct CqgmaSpotPost
{
    QString myCall, activator, ref, khz, mode, remarks;
};

// The spot post's JSON: the account, DUMP 0 and the spot as a one-element array.
QString cqgmaSpotPayload(const CqgmaSpotPost &spot, const QString &user, const QString &password);

// GET <site>/api/spots/wwff/ with the browser's user agent unless one is set. Throws NetError
// when the request fails or the service answers an HTTP error status.
QByteArray cqgmaSpotList(const QString &siteUrl, NetConfig net);
