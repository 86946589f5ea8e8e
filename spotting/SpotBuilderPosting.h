/*
 * Declares the SpotSender the Spot Builder posts through. Its spot and name posts go to a
 * ServicePosts and its logged contacts to a ContactForwarder. Both are held as references, so they
 * must outlive the sender.
 */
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

    bool postPotaSpot(const PotaSpotPost &spot) override;
    bool postPnPSpot(const PnpSpot &spot) override;
    bool postPnPBotaSpot(const PnpSpot &spot) override;
    bool postCqgmaSpot(const CqgmaSpotPost &spot) override;
    void postPnPName(const QString &callsign, const QString &name, int edit) override;
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &callsign,
                    const QString &program, const QString &reference, double khz) override;

private:
    ServicePosts &m_posting;
    ContactForwarder &m_forwarder;
};
