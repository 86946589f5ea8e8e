#pragma once

#include "platform/NetClient.h"

struct TSettings;

// The network settings of this run: time-outs and the extra trusted certificate.
NetConfig netConfig(const TSettings &s);

// A mail account from its settings: the host as "host:port" or "host" (the submission port).
SmtpAccount smtpAccount(const QString &host, const QString &user, const QString &password);
