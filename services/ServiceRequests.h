#pragma once

#include "platform/NetClient.h"

#include <QString>
#include <QStringList>

// What the services' requests share: their addresses, their JSON posts and the one rule for
// credentials.

// The service's address without trailing slashes, then `path`.
QString serviceUrl(const QString &base, const QString &path);
// A value as one percent-encoded path segment.
QString pathSegment(const QString &value);
// POST of a JSON body as application/json.
HttpRequest jsonPost(const QString &url, const QByteArray &body, const QStringList &secrets);

// Keys and passwords travel only over HTTPS: a request to any other address throws NetError
// before anything is sent, its text without the secrets.
void requireHttps(const HttpRequest &request, const QString &service);
