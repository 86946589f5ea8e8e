#include "spotting/SpotBuilderPosting.h"

#include "services/JsonWriter.h"
#include "services/Posting.h"
#include "services/cqgma/Cqgma.h"
#include "services/pota/Pota.h"
#include "spotting/ContactLogging.h"

void PostingSpotSender::postPotaSpot(const PotaSpotPost &spot)
{
    m_posting.doPostPOTASpot(potaSpotPayload(spot));
}

void PostingSpotSender::postPnPSpot(const PnpSpot &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostPnPSpot(QString::fromUtf8(ParksnPeaksRequests::spotBody(c.pnp, spot)));
}

void PostingSpotSender::postPnPBotaSpot(const PnpSpot &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostPnPBOTASpot(QString::fromUtf8(ParksnPeaksRequests::spotBody(c.pnp, spot)));
}

void PostingSpotSender::postCqgmaSpot(const CqgmaSpotPost &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostCQGMAspot(cqgmaSpotPayload(spot, c.gmaUser, c.gmaPassword));
}

void PostingSpotSender::postPnPName(const QString &callsign, const QString &name, int edit)
{
    m_posting.doPostPnPNameCall(callsign, name, edit);
}

void PostingSpotSender::forwardLog(const QString &comment, const QString &mhz, const QString &mode,
                                     const QString &callsign, const QString &program, const QString &reference,
                                     double khz)
{
    m_forwarder.ForwardLog(comment, mhz, mode, callsign, program, reference, khz);
}
