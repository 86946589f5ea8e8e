#pragma once

#include "services/parksnpeaks/ParksnPeaks.h"

#include <QString>

struct TSettings;

// The services the lookups ask: ParksnPeaks and the POTA API.
struct OnlineLookupsConfig
{
    ParksnPeaksConfig pnp;
    QString potaApiUrl = QStringLiteral("https://api.pota.app");
};

// The services as the live settings describe them.
OnlineLookupsConfig onlineLookupsConfig(const TSettings &s);

// Small questions to ParksnPeaks and the POTA service, each answered with a plain value.
//
// Blocking: a window that asks one wraps the call in runOffThread() (NetOffThread.h) so that
// it keeps painting; a worker thread calls it directly. The object holds only its
// configuration and may be copied into worker threads.
class OnlineLookups
{
public:
    explicit OnlineLookups(OnlineLookupsConfig config = {});
    const OnlineLookupsConfig &config() const { return m_config; }

    // Is the park known to ParksnPeaks (a reply to /api/INFO/ that holds a park record)? A
    // failed request, an HTTP error status or a reply that is neither a record nor "no such
    // park" throws a ServiceError: the calling command ends and the error handler reports it
    // in one line. An empty reference is no park and is not asked.
    bool IsValidVKFF(const QString &sParkID) const;
    bool IsValidPOTA(const QString &sParkID) const;

    // Does ParksnPeaks know the callsign? A failed request reads as "No Match"; an empty
    // reply counts as known.
    bool GetVKCallsign(const QString &sCall) const;

    // The callsign's first name on ParksnPeaks (`alsoKnownAs`), or empty. Never throws:
    // a failed request, "No Match", an empty or unreadable reply all give an empty name.
    QString GetVKName(const QString &sCall) const noexcept;

    // Has the callsign a POTA profile? The check is the POTA service's (potaHasProfile in
    // services/pota/Pota.h), through this object's connection; `posting` when a spot waits on it.
    bool HasPOTAAccount(const QString &CALL, bool posting = true) const;

    // The grid square at a position: the reply unchanged, empty after a failed request.
    QString GetGSfromLatLong(const QString &lat, const QString &lon) const noexcept;
    // The three-character shire code at a position, or empty.
    QString GetVKShirefromLatLong(const QString &lat, const QString &lon) const noexcept;

    // The first name in a reply to /api/users/, or empty.
    static QString nameFromUserReply(const QString &reply);
    // The shire code in a reply to /api/SHIRESID/: characters 2 to 4, empty when they hold ")".
    static QString shireFromReply(const QString &reply);

private:
    bool isKnownPark(const QString &parkId) const;
    QString userReply(const QString &sCall) const noexcept;

    OnlineLookupsConfig m_config;
    ParksnPeaks m_pnp;
    NetClient m_pota;
};
