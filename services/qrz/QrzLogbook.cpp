/*
 * Builds the QRZ logbook insert as a POST of a URL-encoded form, and reads the form the logbook
 * answers with. Sending the request is left to the caller.
 */
#include "services/qrz/QrzLogbook.h"

#include "services/ServiceRequests.h"

QByteArray qrzForm(const QString &key, const QString &record)
{
    return "KEY=" + encodePathSegment(key) + "&ACTION=INSERT&ADIF=" + encodePathSegment(record);
}

HttpRequest qrzLogRequest(const QString &logbookUrl, const QString &key, const QString &record,
                          const QStringList &secrets)
{
    HttpRequest r;
    r.method = "POST";
    r.url = serviceUrl(logbookUrl, QStringLiteral("/api"));
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = qrzForm(key, record);
    r.secrets = secrets;
    return r;
}

bool qrzLogged(const QString &reply)
{
    // The logbook answers a form: "RESULT=OK&LOGID=...", fields split by "&".
    const QStringList fields = reply.trimmed().split(QLatin1Char('&'));
    // A field must equal "RESULT=OK" exactly. "RESULT=OK&LOGID=7" passes; "RESULT=FAIL&REASON=x"
    // does not.
    return fields.contains(QLatin1String("RESULT=OK"));
}
