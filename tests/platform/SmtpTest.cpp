/*
 * Sends mail through NetClient::sendMail to a local SmtpPeer, then checks what the peer recorded:
 * the SMTP envelope, the raw message bytes and a log of authentication attempts. The first test
 * sends a full message with To and Cc recipients, encoded headers, plain and HTML bodies and a
 * binary attachment. The other tests cover a server without STARTTLS, a refused password, line
 * breaks inside a header value, and the quoting of display names and attachment file names. Each
 * test starts its own peer and asserts start() before sending, so a peer that fails to start stops
 * the test with its errorText.
 */
#include "platform/NetClient.h"
#include "SmtpPeer.h"
#include "TestCert.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <curl/curl.h>

namespace {

// RFC 2047 "B" words back to text.
QString decodeWords(const QByteArray &value)
{
    // Captures only the base64 payload of UTF-8 "B" encoded words, ignoring case; text between the
    // words, such as the folding white space of a long header, is dropped.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="), QRegularExpression::CaseInsensitiveOption);
    QByteArray bytes;
    auto it = word.globalMatch(QString::fromLatin1(value));
    // A value with no encoded word in it is taken as plain UTF-8 and returned as it is.
    if (!it.hasNext())
        return QString::fromUtf8(value);
    // The bytes of all the words are joined before the UTF-8 conversion, so a character whose
    // bytes were split across two words comes back whole.
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

} // namespace

TEST(Smtp, AMessageGoesOutOverStartTlsWithAuthentication)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    QTemporaryDir dir;
    const QString attachmentPath = dir.filePath(QStringLiteral("VK1ABC@VKFF-0490_20240315.adi"));
    QByteArray attachment("<call:6>VK2JDL <eor>\r\n");
    // Appends a non-ASCII byte, a NUL and 0xff, so the attachment is not valid text and must
    // travel as unchanged binary.
    attachment.append(char(0xe9)).append(char(0x00)).append(char(0xff));
    {
        QFile f(attachmentPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(attachment);
    }

    MailMessage m;
    m.from = QStringLiteral("Tolvar Converter <tolvar@example.org>");
    m.to = {QStringLiteral("logs@example.net"), QStringLiteral("Zoë Park <zoe@example.net>")};
    m.cc = {QStringLiteral("copy@example.com")};
    m.subject = QStringLiteral("WWFF log für VKFF-0490 – a subject long enough to need more than one encoded word");
    m.plainText = QStringLiteral("Plain copy of the log");
    m.html = QStringLiteral("<p>HTML copy of the log</p>");
    // The name is left empty; the filename check further down expects the header to carry the
    // file's own name, taken from attachmentPath.
    m.attachments = {{attachmentPath, QString()}};
    // A fixed date with a +10:00 offset, which the Date header must show as "+1000" and not
    // convert to another zone.
    m.date = QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), QTimeZone(10 * 3600));

    SmtpAccount account{peer.host(), peer.port(), peer.user(), peer.password()};
    ASSERT_NO_THROW(NetClient(trustingTestCert()).sendMail(account, m));

    const QList<SmtpPeer::Message> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    const SmtpPeer::Message &msg = received.first();
    // The peer records the user that authenticated, which shows the client logged in before
    // sending.
    EXPECT_EQ(msg.envelope.value(QStringLiteral("auth_user")).toString(), peer.user());
    EXPECT_EQ(msg.envelope.value(QStringLiteral("mail_from")).toString(), QStringLiteral("tolvar@example.org"));
    QStringList rcpt;
    // The Cc address follows the To addresses among the envelope recipients, each reduced to its
    // bare address without a display name.
    for (const QJsonValue &v : msg.envelope.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    EXPECT_EQ(rcpt, (QStringList{QStringLiteral("logs@example.net"), QStringLiteral("zoe@example.net"),
                                 QStringLiteral("copy@example.com")}));

    const QByteArray &raw = msg.raw;
    EXPECT_EQ(mailHeader(raw, "Date"), QByteArray("Fri, 15 Mar 2024 10:20:30 +1000"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@example\\.org>$"))
                    .match(QString::fromLatin1(mailHeader(raw, "Message-ID")))
                    .hasMatch())
        << mailHeader(raw, "Message-ID").toStdString();
    // A display name that contains a blank comes back quoted.
    EXPECT_EQ(mailHeader(raw, "From"), QByteArray("\"Tolvar Converter\" <tolvar@example.org>"));
    const QByteArray to = mailHeader(raw, "To");
    EXPECT_TRUE(to.startsWith("logs@example.net, ")) << to.toStdString();
    // The text between ", " and " <zoe" is Zoë's display name; it holds a non-ASCII letter, so it
    // must arrive as encoded words.
    EXPECT_EQ(decodeWords(to.mid(to.indexOf(", ") + 2, to.indexOf(" <zoe") - to.indexOf(", ") - 2)), QStringLiteral("Zoë Park"));
    EXPECT_EQ(mailHeader(raw, "Cc"), QByteArray("copy@example.com"));
    // The subject is too long for a single encoded word and is split; decodeWords joins the pieces
    // again, and the result must equal the original text.
    EXPECT_EQ(decodeWords(mailHeader(raw, "Subject")), m.subject);

    // multipart/mixed around multipart/alternative (plain, then HTML) and the attachment
    EXPECT_TRUE(raw.contains("multipart/mixed"));
    // The alternative part must come first, then the plain part, then the HTML part, which matches
    // the order in which the parts are nested.
    const qsizetype alt = raw.indexOf("Content-Type: multipart/alternative");
    const qsizetype plain = raw.indexOf("Content-Type: text/plain; charset=utf-8");
    const qsizetype html = raw.indexOf("Content-Type: text/html; charset=utf-8");
    ASSERT_GE(alt, 0);
    ASSERT_GT(plain, alt);
    ASSERT_GT(html, plain);
    EXPECT_TRUE(raw.contains("Plain copy of the log"));
    EXPECT_TRUE(raw.contains("<p>HTML copy of the log</p>"));
    EXPECT_TRUE(raw.contains("filename=\"VK1ABC@VKFF-0490_20240315.adi\""));
    // The 25-byte attachment gives 36 base64 characters, which fit on one encoded line, so finding
    // them unbroken in raw shows that every byte arrived unchanged.
    EXPECT_TRUE(raw.contains(attachment.toBase64())) << "attachment bytes changed";
}

TEST(Smtp, AServerWithoutStartTlsIsRefusedBeforeTheLogIn)
{
    // This peer is built with false; the client must give up with CURLE_USE_SSL_FAILED and must
    // keep the password out of the error text.
    SmtpPeer peer(false);
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    MailMessage m;
    m.from = QStringLiteral("tolvar@example.org");
    m.to = {QStringLiteral("logs@example.net")};
    m.subject = QStringLiteral("s");
    m.plainText = QStringLiteral("body");
    try {
        NetClient(trustingTestCert()).sendMail({peer.host(), peer.port(), peer.user(), peer.password()}, m);
        FAIL() << "sent without TLS";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_USE_SSL_FAILED);
        EXPECT_FALSE(e.message().contains(peer.password()));
    }
    // An empty authLog shows that no login reached the peer before the refusal, so the credentials
    // never crossed an unencrypted link.
    EXPECT_TRUE(peer.messages().isEmpty());
    EXPECT_TRUE(peer.authLog().isEmpty()) << "the log-in went out in clear";
}

TEST(Smtp, AWrongPasswordSendsNothing)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    MailMessage m;
    m.from = QStringLiteral("tolvar@example.org");
    m.to = {QStringLiteral("logs@example.net")};
    m.plainText = QStringLiteral("body");
    try {
        // A wrong password replaces the real one; the peer refuses the login, and curl reports
        // this as CURLE_LOGIN_DENIED.
        NetClient(trustingTestCert()).sendMail({peer.host(), peer.port(), peer.user(), QStringLiteral("Bad-Mail-Pass")}, m);
        FAIL() << "sent with a wrong password";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_LOGIN_DENIED);
        EXPECT_FALSE(e.message().contains(QStringLiteral("Bad-Mail-Pass")));
    }
    // A refused login must leave nothing queued for delivery.
    EXPECT_TRUE(peer.messages().isEmpty());
    EXPECT_FALSE(peer.authLog().isEmpty()); // it did try, over TLS
}

TEST(Smtp, HeaderValuesCannotAddHeaders)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    MailMessage m;
    m.from = QStringLiteral("tolvar@example.org");
    m.to = {QStringLiteral("logs@example.net")};
    // If the CR LF in the subject were copied through, it would start a separate Bcc header line.
    m.subject = QStringLiteral("Hello\r\nBcc: victim@example.com");
    m.plainText = QStringLiteral("body");
    NetClient(trustingTestCert()).sendMail({peer.host(), peer.port(), peer.user(), peer.password()}, m);
    const QList<SmtpPeer::Message> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(mailHeader(received.first().raw, "Bcc"), QByteArray());
    // Each of CR and LF becomes a blank, which gives two blanks after "Hello", and no Bcc header
    // exists.
    EXPECT_EQ(mailHeader(received.first().raw, "Subject"), QByteArray("Hello  Bcc: victim@example.com"));
}

// A display name that comes already quoted is quoted once, and an attachment whose name is
// not plain ASCII gets its name as RFC 2231 says: no raw UTF-8 in any header.
TEST(Smtp, QuotedNamesAndNonAsciiFileNamesAreEncodedOnce)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    QTemporaryDir dir;
    struct Attachment
    {
        QString name;
        QByteArray disposition;
    };
    // The first name holds non-ASCII letters. Its plain filename has '_' in place of each of them,
    // and filename* carries the UTF-8 bytes percent-encoded, with '@' and the blank encoded as
    // well. The second name is ASCII with quotes; the quotes are backslash-escaped, and the name
    // needs no filename*.
    const Attachment files[] = {
        {QStringLiteral("VK1ABC@ZLFF-0001_Wānaka Zoë.adi"),
         "attachment; filename=\"VK1ABC@ZLFF-0001_W_naka Zo_.adi\"; "
         "filename*=UTF-8''VK1ABC%40ZLFF-0001_W%C4%81naka%20Zo%C3%AB.adi"},
        {QStringLiteral("plain \"log\".adi"), "attachment; filename=\"plain \\\"log\\\".adi\""},
    };
    MailMessage m;
    // Both addresses already quote their display names, which contain a comma and escaped quotes;
    // they must come back exactly as given, not quoted a second time.
    m.from = QStringLiteral("\"Tolvar, the \\\"Converter\\\"\" <tolvar@example.org>");
    m.to = {QStringLiteral("\"O'Brien, Pat\" <pat@example.net>")};
    m.subject = QStringLiteral("logs");
    m.plainText = QStringLiteral("body");
    for (const Attachment &a : files) {
        // The files on disk are named log0.adi and log1.adi by index, so the names in the headers
        // can only come from the explicit a.name.
        const QString path = dir.filePath(QStringLiteral("log%1.adi").arg(m.attachments.size()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<call:4>VK2A<eor>\r\n");
        m.attachments.append({path, a.name});
    }
    ASSERT_NO_THROW(NetClient(trustingTestCert()).sendMail({peer.host(), peer.port(), peer.user(), peer.password()}, m));
    const QList<SmtpPeer::Message> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    const QByteArray &raw = received.first().raw;
    EXPECT_EQ(mailHeader(raw, "From"), QByteArray("\"Tolvar, the \\\"Converter\\\"\" <tolvar@example.org>"));
    EXPECT_EQ(mailHeader(raw, "To"), QByteArray("\"O'Brien, Pat\" <pat@example.net>"));
    for (const Attachment &a : files) {
        const QByteArray line = "Content-Disposition: " + a.disposition + "\r\n";
        // Each full header line must appear exactly once, which shows that every attachment got
        // its own disposition and that none was repeated.
        EXPECT_EQ(raw.count(line), 1) << line.constData() << "\n" << raw.constData();
    }
    // The message is ASCII from end to end: headers encoded, bodies in base64 or quoted-printable.
    for (const char c : raw)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << raw.constData();
}
