#pragma once

#include "spotting/SpotBuilder.h"

#include <QString>

class ContactForwarder;
class ServicePosts;

// The Spot Builder's posts through the program's posting services and contact forwarding.
class ServicePostsSpotSender : public SpotSender
{
public:
    ServicePostsSpotSender(ServicePosts &posting, ContactForwarder &forwarder)
        : m_posting(posting), m_forwarder(forwarder)
    {
    }

    void postPotaSpot(const PotaSpotPost &spot) override;
    void postPnPSpot(const PnpSpot &spot) override;
    void postPnPBotaSpot(const PnpSpot &spot) override;
    void postCqgmaSpot(const CqgmaSpotPost &spot) override;
    void postPnPName(const QString &callsign, const QString &name, int edit) override;
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &callsign,
                    const QString &program, const QString &reference, double khz) override;

private:
    ServicePosts &m_posting;
    ContactForwarder &m_forwarder;
};
