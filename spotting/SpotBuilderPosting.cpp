/*
 * Sends the Spot Builder's posts by building each service's payload and handing it to a
 * ServicePosts held by reference, and passes logged contacts to a ContactForwarder. Each call
 * reads the posting configuration when it runs, so a change to the ParksnPeaks or GMA settings
 * applies to the next post. Each post returns the service's result as it is, except that a failed
 * POTA post is logged and becomes false.
 */
#include "spotting/SpotBuilderPosting.h"

#include "core/ActivityLog.h"
#include "platform/NetClient.h"
#include "services/JsonWriter.h"
#include "services/ServicePosts.h"
#include "services/cqgma/Cqgma.h"
#include "services/pota/Pota.h"
#include "spotting/ContactLogging.h"

bool ServicePostsSpotSender::postPotaSpot(const PotaSpotPost &spot)
{
    // POTA away or refusing is POTA's failure alone: the spot still goes to the other services.
    try {
        return m_posting.doPostPOTASpot(potaSpotPayload(spot));
    } catch (const ServiceError &e) {
        // A NetError whose stopped() is true is rethrown, so a transfer the user stopped ends the
        // whole posting. Any other service error becomes one activity log line and a false result.
        if (const auto *net = dynamic_cast<const NetError *>(&e); net && net->stopped())
            throw;
        activityLog().append({QStringLiteral("Check Spots.... "), QStringLiteral("Error message: ") + e.message(),
                              ServicePosts::rule()});
        return false;
    }
}

bool ServicePostsSpotSender::postPnPSpot(const PnpSpot &spot)
{
    const ServicePostsConfig &c = m_posting.config();
    // Both ParksnPeaks posts use the same body; only the ServicePosts method they call differs.
    return m_posting.doPostPnPSpot(QString::fromUtf8(ParksnPeaksRequests::spotBody(c.pnp, spot)));
}

bool ServicePostsSpotSender::postPnPBotaSpot(const PnpSpot &spot)
{
    const ServicePostsConfig &c = m_posting.config();
    return m_posting.doPostPnPBOTASpot(QString::fromUtf8(ParksnPeaksRequests::spotBody(c.pnp, spot)));
}

bool ServicePostsSpotSender::postCqgmaSpot(const CqgmaSpotPost &spot)
{
    const ServicePostsConfig &c = m_posting.config();
    // The GMA user and password are read from the configuration on each call.
    return m_posting.doPostCQGMAspot(cqgmaSpotPayload(spot, c.gmaUser, c.gmaPassword));
}

void ServicePostsSpotSender::postPnPName(const QString &callsign, const QString &name, int edit)
{
    m_posting.doPostPnPNameCall(callsign, name, edit);
}

void ServicePostsSpotSender::forwardLog(const QString &comment, const QString &mhz, const QString &mode,
                                     const QString &callsign, const QString &program, const QString &reference,
                                     double khz)
{
    m_forwarder.ForwardLog(comment, mhz, mode, callsign, program, reference, khz);
}
