/*
 * Builds what the services' requests share: an address from a base and a path, one percent-encoded
 * path segment, a JSON POST, and the HTTPS check made before a request that carries credentials is
 * sent.
 */
#include "services/ServiceRequests.h"

#include <QUrl>

QString serviceUrl(const QString &base, const QString &path)
{
    return siteBase(base) + path;
}

QString pathSegment(const QString &value)
{
    return QString::fromLatin1(encodePathSegment(value));
}

HttpRequest jsonPost(const QString &url, const QByteArray &body, const QStringList &secrets)
{
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    r.secrets = secrets;
    return r;
}

void requireHttps(const HttpRequest &request, const QString &service)
{
    if (QUrl(request.url.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw NetError(service,
                       QStringLiteral("Credentials are sent only over HTTPS, and \"%1\" is not an https:// address.")
                           .arg(redactSecrets(request.url, request.secrets)),
                       0);
}
