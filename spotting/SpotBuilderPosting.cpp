#include "spotting/SpotBuilderPosting.h"

#include "services/JsonWriter.h"
#include "services/Posting.h"
#include "spotting/ContactLogging.h"

QString potaSpotPayload(const PotaSpotPost &s)
{
    return JsonObjectWriter()
        .text(QStringLiteral("activator"), s.activator)
        .text(QStringLiteral("spotter"), s.spotter)
        .text(QStringLiteral("frequency"), s.frequency)
        .text(QStringLiteral("reference"), s.reference)
        .text(QStringLiteral("mode"), s.mode)
        .text(QStringLiteral("source"), s.source)
        .text(QStringLiteral("comments"), s.comments)
        .toString();
}

QString cqgmaSpotPayload(const CqgmaSpotPost &s, const QString &user, const QString &password)
{
    const QByteArray spot = JsonObjectWriter()
                                .text(QStringLiteral("MYCALL"), s.myCall)
                                .text(QStringLiteral("ACTIVATOR"), s.activator)
                                .text(QStringLiteral("REF"), s.ref)
                                .text(QStringLiteral("KHZ"), s.khz)
                                .text(QStringLiteral("MODE"), s.mode)
                                .text(QStringLiteral("REMARKS"), s.remarks)
                                .bytes();
    return JsonObjectWriter()
        .text(QStringLiteral("USER"), user)
        .text(QStringLiteral("PSWD"), password)
        .number(QStringLiteral("DUMP"), 0)
        .raw(QStringLiteral("SPOT"), jsonArray({spot}))
        .toString();
}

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
