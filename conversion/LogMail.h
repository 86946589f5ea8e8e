#pragma once

#include "core/vexaConst.h"
#include "platform/NetClient.h"

#include <QString>
#include <QStringList>

// Log mail: WWFF logs (and the prefix update notice) mailed to a co-ordinator with an HTML
// body, its plain-text copy, the log files attached and a copy to the sender.

// The kind of mail (`eType`): it decides the recipient's display name and the greeting.
enum MailKind : int { mkWwffLog = 0, mkPotaLog = 1, mkPrefixNotice = 2 };

struct LogMailRequest
{
    QString FName;   // the recipient's display name
    QString Subject;
    QString FEmail;  // the recipient's address
    QStringList FccList;     // further copies, each "display name|address"
    QStringList FattachList; // full paths of the files to attach
    int emType = mkWwffLog;
};

// The address the program sends from (the mail account's log-in).
QString programMailAddress(const TSettings &s);
// The mail account: "host" or "host:port" (port 587 otherwise); a log-in only with a password.
SmtpAccount logMailAccount(const TSettings &s);

// The subject cut to its first 70 characters, never inside a character.
QString logMailSubject(const QString &subject);
// The HTML body, one line per entry.
QStringList logMailHtml(const TSettings &s, const LogMailRequest &r);
// The whole message as it goes to the mail server.
MailMessage composeLogMail(const TSettings &s, const LogMailRequest &r);
