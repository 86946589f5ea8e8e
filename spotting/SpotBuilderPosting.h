#pragma once

#include "spotting/SpotBuilder.h"

#include <QString>

class ContactForwarder;
class Posting;

// The spot payloads of the Spot Builder (ParksnPeaks's is ParksnPeaksRequests::spotBody): JSON objects whose members keep the services'
// order; every text is escaped.
QString potaSpotPayload(const PotaSpotPost &spot);
QString cqgmaSpotPayload(const CqgmaSpotPost &spot, const QString &user, const QString &password);

// The Spot Builder's posts through the program's posting services and contact forwarding.
class PostingSpotSender : public SpotSender
{
public:
    PostingSpotSender(Posting &posting, ContactForwarder &forwarder) : m_posting(posting), m_forwarder(forwarder) {}

    void postPotaSpot(const PotaSpotPost &spot) override;
    void postPnPSpot(const PnpSpot &spot) override;
    void postPnPBotaSpot(const PnpSpot &spot) override;
    void postCqgmaSpot(const CqgmaSpotPost &spot) override;
    void postPnPName(const QString &callsign, const QString &name, int edit) override;
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &callsign,
                    const QString &program, const QString &reference, double khz) override;

private:
    Posting &m_posting;
    ContactForwarder &m_forwarder;
};
