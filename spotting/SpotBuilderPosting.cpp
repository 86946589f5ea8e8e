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

QString pnpSpotPayload(const PnPSpotPost &s, const QString &userId, const QString &apiKey)
{
    return JsonObjectWriter()
        .text(QStringLiteral("actClass"), s.actClass)
        .text(QStringLiteral("actCallsign"), s.actCallsign)
        .text(QStringLiteral("freq"), s.freq)
        .text(QStringLiteral("actSite"), s.actSite)
        .text(QStringLiteral("mode"), s.mode)
        .text(QStringLiteral("comments"), s.comments)
        .text(QStringLiteral("userID"), userId)
        .text(QStringLiteral("APIKey"), apiKey)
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

void PostingSpotServices::postPotaSpot(const PotaSpotPost &spot)
{
    m_posting.doPostPOTASpot(potaSpotPayload(spot));
}

void PostingSpotServices::postPnPSpot(const PnPSpotPost &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostPnPSpot(pnpSpotPayload(spot, c.pnpUser, c.pnpApiKey));
}

void PostingSpotServices::postPnPBotaSpot(const PnPSpotPost &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostPnPBOTASpot(pnpSpotPayload(spot, c.pnpUser, c.pnpApiKey));
}

void PostingSpotServices::postCqgmaSpot(const CqgmaSpotPost &spot)
{
    const PostingConfig &c = m_posting.config();
    m_posting.doPostCQGMAspot(cqgmaSpotPayload(spot, c.gmaUser, c.gmaPassword));
}

void PostingSpotServices::postPnPName(const QString &callsign, const QString &name, int edit)
{
    m_posting.doPostPnPNameCall(callsign, name, edit);
}

void PostingSpotServices::forwardLog(const QString &comment, const QString &mhz, const QString &mode,
                                     const QString &callsign, const QString &program, const QString &reference,
                                     double khz)
{
    m_forwarder.ForwardLog(comment, mhz, mode, callsign, program, reference, khz);
}
