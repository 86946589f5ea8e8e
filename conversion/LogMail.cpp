/*
 * Turns a log-mail request and the user's settings into one mail message. composeLogMail does the
 * assembly. It takes the sender from programMailAddress, the recipient's display name from
 * recipientName, the subject from logMailSubject, and the HTML from logMailHtml. The plain-text
 * body is derived from that HTML, and each path in the request is attached under its file name.
 * Test mode changes only the addresses: the mail goes to the user's own address, and replies go to
 * the program's address.
 */
#include "conversion/LogMail.h"

#include "core/ServiceConfig.h"

#include "core/ShellCommands.h"
#include "core/Utils.h"

#include <QFileInfo>

namespace {

// Opening tag shared by the 12-pixel paragraphs of the body; each use is closed by a separate
// "</p>" entry.
const QString P12 = QStringLiteral("<p style=\"font-family:verdana;font-size:12px\">");

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// "Name <address>" for the mail client; the brackets that would end the name are dropped.
QString mailbox(QString name, QString address)
{
    for (QChar c : {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('"')})
        name.remove(c);
    address.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    address = address.trimmed();
    name = name.trimmed();
    return name.isEmpty() ? address : name + QStringLiteral(" <") + address + QLatin1Char('>');
}

// The second character of the recipient's address after a "K". An address shorter than two
// characters gives just "K".
QString potaLabel(const QString &email)
{
    return QStringLiteral("K") + (email.size() >= 2 ? QString(email.at(1)) : QString());
}

QString recipientName(const LogMailRequest &r)
{
    // Only log mails and other kinds use the request's own display name; the other two kinds get a
    // fixed role name.
    switch (r.emType) {
    case mkPotaLog:
        return QStringLiteral("POTA ") + potaLabel(r.FEmail) + QStringLiteral(" Coordinator");
    case mkPrefixNotice:
        return QStringLiteral("Tolvar Coordinator");
    default:
        return r.FName;
    }
}

} // namespace

QString programMailAddress(const TSettings &s)
{
    return s.srSMTPLogin.trimmed();
}

SmtpAccount logMailAccount(const TSettings &s)
{
    // No password: the server is reached without logging in.
    const bool logIn = !s.srSMTPPWord.isEmpty();
    return smtpAccount(s.srSMTPHost, logIn ? s.srSMTPLogin : QString(), logIn ? s.srSMTPPWord : QString());
}

QString logMailSubject(const QString &subject)
{
    // Counts UTF-16 units, so a character outside the BMP takes two. If unit 70 is the first half
    // of a surrogate pair that continues past the cut, it is dropped, giving 69 units instead of
    // half a character.
    QString cut = subject.left(70);
    if (!cut.isEmpty() && cut.size() < subject.size() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QStringList logMailHtml(const TSettings &s, const LogMailRequest &r)
{
    // Both parts are escaped once here, so later lines insert callName as it stands.
    const QString callName = esc(s.srCallSign) + QLatin1Char('/') + esc(s.srName);
    const bool privileged = isPrivilegedCallSign(s.srCallSign);
    const QString site = siteBase(s.srMakerWebSite);

    QStringList h;
    h << QStringLiteral("<!DOCTYPE HTML>") << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; ") << QStringLiteral("charset=UTF-8\">")
      << QStringLiteral("<title>Tolvar Emailer</title>") << QStringLiteral("</head>")
      << QStringLiteral("<body style=\"font-family:verdana;font-size:15px\">")
      << QStringLiteral("<table style=\"width:100%; padding:0px;\">") << QStringLiteral("<tr>")
      << QStringLiteral("<td style=\"width:50%;font-family:verdana;font-size:18px\">")
      << QStringLiteral("<b>Tolvar Converter</b>") << QStringLiteral("</td>")
      << QStringLiteral("<td style=\"width:50%;text-align:right\"><a href=\"") + esc(site) + QStringLiteral("/?p=267\">")
      << QStringLiteral("<img src=\"") + esc(site)
             + QStringLiteral("/images/TolvarLogo.gif\" width=\"32\" height=\"32\" alt=\"\" style=\"border:0px;\"></a></td>")
      << QStringLiteral("</tr>") << QStringLiteral("</table>")
      << QStringLiteral("<p style=\"font-family:verdana;font-size:10px\">This email has been software ")
      << QStringLiteral("generated but you may reply normally or click this link. ")
      << QStringLiteral("<a href=mailto:") + esc(s.srEmail) + QLatin1Char('>') + callName + QStringLiteral("</a></p>");

    h << P12 + QStringLiteral("Dear <b>");
    if (r.emType == mkPrefixNotice) {
        h << QStringLiteral("Tolvar Coordinator</b>,</p> ");
        if (privileged)
            h << P12 + QStringLiteral("You ") << QStringLiteral("are advised of an update submission which is live. <br>");
        else
            h << P12 + QStringLiteral("Please ") << QStringLiteral("be advised of an update submission. <br>");
    } else {
        // For a WWFF log the greeting uses the co-ordinator's name from the settings, not the
        // request's FName.
        if (r.emType == mkPotaLog)
            h << QStringLiteral("POTA ") + esc(potaLabel(r.FEmail)) + QStringLiteral(" Coordinator</b>,</p> ");
        else
            h << esc(s.srCName) + QStringLiteral("</b></font>,</p> ");
        h << P12 + QStringLiteral("Please ") << QStringLiteral("find log(s) attached: <br>");
    }
    // Only file names are listed, escaped, one per line; folders never show in the body.
    for (const QString &path : r.FattachList)
        h << esc(QFileInfo(path).fileName()) + QStringLiteral("<br>");
    h << QStringLiteral("</p>");
    if (r.emType == mkPrefixNotice) {
        h << P12 + QStringLiteral("from callsign: ") + callName + QStringLiteral("</p>");
        h << QStringLiteral("</p>") + P12
                 + (privileged ? QStringLiteral("No review will be done, your submission is live.")
                               : QStringLiteral("Thank you in advance for reviewing the submission."));
    } else {
        h << P12 + QStringLiteral("from recent activations(s). ");
        h << QStringLiteral("</p>") + P12 + QStringLiteral("Thank you in advance for processing the log(s).");
    }
    h << QStringLiteral("</p>");
    if (s.brTestMode)
        h << P12 + QStringLiteral("<b>This is a Test Email</b></p>");
    h << P12 + QStringLiteral("Regards<br>") << callName + QStringLiteral("</p>") << QStringLiteral("</body>")
      << QStringLiteral("</html>");
    return h;
}

MailMessage composeLogMail(const TSettings &s, const LogMailRequest &r)
{
    // The sender is always the program's account, whatever the user's own address is.
    const QString own = programMailAddress(s);
    const QString userName = s.srCallSign + QLatin1Char(' ') + s.srName;
    MailMessage m;
    m.from = mailbox(QStringLiteral("Tolvar"), own);
    m.replyTo = mailbox(userName, s.brTestMode ? own : s.srEmail);
    // In test mode the mail goes to the user's address. The recipient's display name is kept but
    // gets the user's address.
    m.to << mailbox(recipientName(r), s.brTestMode ? s.srEmail : r.FEmail);
    const QString copyTo = s.srMailCopyAddress.trimmed();
    // The sender's copy goes to the copy address when one is set, otherwise to the user's own
    // address.
    m.cc << mailbox(userName, copyTo.isEmpty() ? s.srEmail : copyTo);
    for (const QString &line : r.FccList) {
        // Splits at the first bar only. A line without one becomes an address with no name, which
        // mailbox returns bare.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        m.cc << (bar < 0 ? mailbox(QString(), line) : mailbox(line.left(bar), line.mid(bar + 1)));
    }
    m.subject = logMailSubject(r.Subject);
    // Joined with newlines; the plain-text body is derived from this same HTML, so the two never
    // differ in content.
    const QString html = logMailHtml(s, r).join(QLatin1Char('\n'));
    m.html = html;
    m.plainText = HtmlToText(html);
    m.relatedBody = true;
    for (const QString &path : r.FattachList)
        m.attachments.append({path, QFileInfo(path).fileName()});
    return m;
}
