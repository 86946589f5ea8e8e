/*
 * Tests the log-mailing code. composeLogMail, logMailHtml and logMailSubject are checked as plain
 * functions, and EmailLogs and the menu actions are driven against a local SmtpPeer. The raw
 * message the peer records is parsed back into MIME leaves, so its headers, envelope and part
 * layout can be checked. For every test the fixture overwrites the global settings and installs
 * fake dialogs, activity log, file chooser and URL opener. TearDown removes them only after every
 * mail worker has ended. MailReceiver supplies the two signals the workers raise, QSignalSpy
 * counts them, and waitUntil pumps events so signals queued from worker threads reach the spies.
 */
#include "conversion/LogMail.h"
#include "conversion/LogMailCommands.h"
#include "conversion/MailWorker.h"
#include "core/ActivityLog.h"
#include "core/vexaConst.h"
#include "SmtpPeer.h"
#include "TestCert.h"
#include "fakes/SeamFakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Stands in for the main window's two signals.
class MailReceiver : public QObject
{
    Q_OBJECT
signals:
    void UmUpdateFromThread();
    // The flag defaults to false. In the two-mail test, the extra true argument given to EmailLogs
    // comes back here.
    void UmDecThreadCount(bool listPublished = false);
};

namespace {

// Polls done until it returns true, giving up with false once more than ms milliseconds have
// passed (20 s by default). Each round processes events for up to 20 ms, then sleeps 5 ms. done is
// checked before any waiting, so a condition that is already true returns at once.
bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// One leaf of a received message's MIME tree.
struct MimeLeaf
{
    QByteArrayList path; // content types from the message down to this part
    // Empty unless the part has a Content-Disposition header with a filename parameter.
    QByteArray fileName;
    // Only base64 and quoted-printable are undone; any other transfer encoding, or none, leaves
    // the body as sent.
    QByteArray body;     // decoded
};

// Finds the named parameter anywhere in a header value, ignoring case, and strips optional double
// quotes. The value ends at a quote or a semicolon. For example, paramOf("multipart/mixed;
// boundary=\"b1\"", "boundary") gives "b1". No match gives an empty array.
QByteArray paramOf(const QByteArray &value, const QByteArray &name)
{
    const QRegularExpression re(QStringLiteral("%1=\"?([^\";]*)\"?").arg(QString::fromLatin1(name)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(QString::fromLatin1(value)).captured(1).toLatin1();
}

// Undoes quoted-printable. "=" followed by CR LF is a soft line break and is dropped, "=" followed
// by two hex digits becomes that byte, and every other byte is copied. An "=" in the last two
// positions is copied as is. Example: "A=3D=\r\nB" gives "A=B".
QByteArray decodeQp(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            if (in.mid(i + 1, 2) == "\r\n") {
                i += 2;
                continue;
            }
            out.append(char(in.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(in[i]);
        }
    }
    return out;
}

// Splits an entity at its first blank line into headers and body, then adds its bare media type to
// path. A multipart entity is cut at each delimiter line, and each part is walked with its own
// copy of path, so siblings never see each other's entries. Any other entity adds one leaf. Leaves
// therefore come out in document order.
void walk(const QByteArray &entity, QByteArrayList path, QList<MimeLeaf> &out)
{
    const qsizetype split = entity.indexOf("\r\n\r\n");
    const QByteArray head = entity.left(split);
    const QByteArray body = entity.mid(split + 4);
    const QByteArray type = mailHeader(head, "Content-Type");
    // Parameters after ';' are dropped and the type is lower-cased, so paths hold bare types such
    // as "text/html".
    path << type.split(';').first().trimmed().toLower();
    if (path.last().startsWith("multipart/")) {
        const QByteArray boundary = "--" + paramOf(type, "boundary");
        // from points at the start of a delimiter line, so any preamble before the first delimiter
        // is skipped.
        qsizetype from = body.indexOf(boundary);
        while (from >= 0) {
            from += boundary.size();
            // The closing delimiter "--boundary--" ends the part list.
            if (body.mid(from, 2) == "--")
                break;
            from += 2; // CR LF after the boundary line
            // The next delimiter must begin a line, so the CR LF before it is part of the search
            // and is left out of the part.
            const qsizetype next = body.indexOf("\r\n" + boundary, from);
            if (next < 0)
                break;
            walk(body.mid(from, next - from), path, out);
            // Steps past that CR LF so from lands on the delimiter itself, as the loop head
            // expects.
            from = next + 2;
        }
        return;
    }
    const QByteArray encoding = mailHeader(head, "Content-Transfer-Encoding").toLower();
    QByteArray decoded = body;
    if (encoding == "base64")
        decoded = QByteArray::fromBase64(body);
    else if (encoding == "quoted-printable")
        decoded = decodeQp(body);
    out.append({path, paramOf(mailHeader(head, "Content-Disposition"), "filename"), decoded});
}

// The walk starts at the whole message with an empty path, so every leaf's path begins with the
// message's top-level type.
QList<MimeLeaf> mimeLeaves(const QByteArray &raw)
{
    QList<MimeLeaf> leaves;
    walk(raw, {}, leaves);
    return leaves;
}

// Each test runs on fixed settings and the fake seams below. The members must outlive the pointers
// handed to the setters, and TearDown clears those pointers.
class LogMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before any change so TearDown can put the real settings back.
        m_saved = settings();
        TSettings &s = settings();
        s.srName = QStringLiteral("Jo Citizen");
        s.srEmail = QStringLiteral("jo@example.net");
        s.srCallSign = QStringLiteral("VK1JO");
        s.srCName = QStringLiteral("Ann Coordinator");
        s.srCEmail = QStringLiteral("wwff@example.org");
        s.brTestMode = false;
        s.irLogSource = 0;
        s.srImportDir = m_dir.filePath(QStringLiteral("import"));
        s.srExportDir = m_dir.filePath(QStringLiteral("export"));
        s.srMakerWebSite = QStringLiteral("https://tolvar.example/");
        s.srMailCopyAddress.clear();
        // An empty host means no mail server. Tests that send fill it in through usePeer.
        s.srSMTPHost.clear();
        s.srSMTPLogin = QStringLiteral("mailer");
        s.srSMTPPWord.clear();
        s.srCAFile = testCert().certFile;
        // The silent-server test lowers both values so its worker gives up sooner.
        s.irNetConnectTimeout = 5000;
        s.irNetTimeout = 20000;
        setDialogPresenter(&m_dialogs);
        setActivityLog(&m_log);
        setFileChooser(&m_chooser);
        setUrlOpener(&m_opener);
    }
    void TearDown() override
    {
        // Waits up to 30 s for background mail workers first, so none can use the seams or
        // settings after they are reset.
        waitForMailWorkers(30000);
        // Runs pending deferred deletions and other queued events while the fakes are still
        // installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        setDialogPresenter(nullptr);
        setActivityLog(nullptr);
        setFileChooser(nullptr);
        setUrlOpener(nullptr);
        // The settings are restored last, once nothing can read them.
        settings() = m_saved;
    }

    // Points the mail settings at a running peer as "host:port" with its user. The password is a
    // separate argument so a test can supply a wrong one.
    void usePeer(const SmtpPeer &peer, const QString &password)
    {
        settings().srSMTPHost = peer.host() + QLatin1Char(':') + QString::number(peer.port());
        settings().srSMTPLogin = peer.user();
        settings().srSMTPPWord = password;
    }

    // Writes bytes to a file of that name in the temporary directory and returns its path. The
    // file goes away with the directory when the fixture is destroyed.
    QString writeLog(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    TSettings m_saved;
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    MemoryActivityLog m_log;
    PresetFileChooser m_chooser;
    RecordingUrlOpener m_opener;
};

TEST_F(LogMailTest, AddressesAndGreetingFollowTheKindAndTheTestMode)
{
    // to, replyTo and cc are the expected addresses, cc being only the first entry. lines are
    // exact HTML lines that must appear. testLine says whether the test-mode notice must be
    // present.
    struct Case
    {
        const char *name;
        int kind;
        bool testMode;
        const char *callSign;
        const char *copyAddress;
        QString to, replyTo, cc;
        QStringList lines; // lines the HTML must hold
        bool testLine;
    };
    const QString p12 = QStringLiteral("<p style=\"font-family:verdana;font-size:12px\">");
    // In test mode the recipient keeps the coordinator's name but gets the user's own address, and
    // Reply-To gets the login's address. A copy address replaces the user's address in the first
    // cc only. The call sign "qx7rt" gets the wording for a submission that goes live without
    // review.
    const Case cases[] = {
        {"wwff", mkWwffLog, false, "VK1JO", "", QStringLiteral("Ann Coordinator <wwff@example.org>"),
         QStringLiteral("VK1JO Jo Citizen <jo@example.net>"), QStringLiteral("VK1JO Jo Citizen <jo@example.net>"),
         {p12 + QStringLiteral("Dear <b>"), QStringLiteral("Ann Coordinator</b></font>,</p> "),
          QStringLiteral("find log(s) attached: <br>"), p12 + QStringLiteral("from recent activations(s). ")},
         false},
        {"wwff in test mode", mkWwffLog, true, "VK1JO", "", QStringLiteral("Ann Coordinator <jo@example.net>"),
         QStringLiteral("VK1JO Jo Citizen <mailer@tolvar.example>"),
         QStringLiteral("VK1JO Jo Citizen <jo@example.net>"), {}, true},
        {"pota", mkPotaLog, false, "VK1JO", "", QStringLiteral("POTA K4 Coordinator <k4pota@example.org>"),
         QStringLiteral("VK1JO Jo Citizen <jo@example.net>"), QStringLiteral("VK1JO Jo Citizen <jo@example.net>"),
         {QStringLiteral("POTA K4 Coordinator</b>,</p> ")}, false},
        {"notice", mkPrefixNotice, false, "VK1JO", "copies@tolvar.example",
         QStringLiteral("Tolvar Coordinator <wwff@example.org>"), QStringLiteral("VK1JO Jo Citizen <jo@example.net>"),
         QStringLiteral("VK1JO Jo Citizen <copies@tolvar.example>"),
         {QStringLiteral("Tolvar Coordinator</b>,</p> "), p12 + QStringLiteral("Please "),
          QStringLiteral("be advised of an update submission. <br>"),
          p12 + QStringLiteral("from callsign: VK1JO/Jo Citizen</p>"),
          QStringLiteral("</p>") + p12 + QStringLiteral("Thank you in advance for reviewing the submission.")},
         false},
        {"notice, privileged", mkPrefixNotice, false, "qx7rt", "", QStringLiteral("Tolvar Coordinator <wwff@example.org>"),
         QStringLiteral("qx7rt Jo Citizen <jo@example.net>"), QStringLiteral("qx7rt Jo Citizen <jo@example.net>"),
         {p12 + QStringLiteral("You "), QStringLiteral("are advised of an update submission which is live. <br>"),
          QStringLiteral("</p>") + p12 + QStringLiteral("No review will be done, your submission is live.")},
         false},
    };
    for (const Case &c : cases) {
        TSettings s = settings();
        // From must always carry this login as its address, whatever the kind or mode.
        s.srSMTPLogin = QStringLiteral("mailer@tolvar.example");
        s.brTestMode = c.testMode;
        s.srCallSign = QString::fromLatin1(c.callSign);
        s.srMailCopyAddress = QString::fromLatin1(c.copyAddress);
        LogMailRequest r;
        r.emType = c.kind;
        r.FName = s.srCName;
        // Only the mkPotaLog kind uses its own coordinator address; the other kinds use the
        // configured one.
        r.FEmail = c.kind == mkPotaLog ? QStringLiteral("k4pota@example.org") : s.srCEmail;
        r.Subject = QStringLiteral("VK1JO@VKFF-0001_20240101.adi");
        // Extra copies come as "Name|address" or as a bare address. They follow the user's cc as
        // "Name <address>" or as the bare address.
        r.FccList = {QStringLiteral("Second Reader|second@example.org"), QStringLiteral("bare@example.org")};
        const MailMessage m = composeLogMail(s, r);
        EXPECT_EQ(m.from, QStringLiteral("Tolvar <mailer@tolvar.example>")) << c.name;
        EXPECT_EQ(m.to, QStringList{c.to}) << c.name;
        EXPECT_EQ(m.replyTo, c.replyTo) << c.name;
        EXPECT_EQ(m.cc, (QStringList{c.cc, QStringLiteral("Second Reader <second@example.org>"),
                                     QStringLiteral("bare@example.org")}))
            << c.name;
        // The HTML comes back as one document line per entry, so lines are matched whole, not as
        // substrings.
        const QStringList html = logMailHtml(s, r);
        for (const QString &l : c.lines)
            EXPECT_TRUE(html.contains(l)) << c.name << " lacks " << l.toStdString();
        EXPECT_EQ(html.contains(p12 + QStringLiteral("<b>This is a Test Email</b></p>")), c.testLine) << c.name;
        EXPECT_EQ(html.first(), QStringLiteral("<!DOCTYPE HTML>"));
        EXPECT_EQ(html.last(), QStringLiteral("</html>"));
        EXPECT_TRUE(m.plainText.contains(QStringLiteral("Regards"))) << c.name;
        // The plain-text copy must hold no markup.
        EXPECT_FALSE(m.plainText.contains(QLatin1Char('<'))) << c.name;
    }
}

TEST_F(LogMailTest, InsertedValuesAreEscapedAndTheSubjectIsCut)
{
    TSettings s = settings();
    s.srName = QStringLiteral("Jo <script>");
    s.srCName = QStringLiteral("A&B");
    LogMailRequest r;
    // Only the file name, not its folder, is listed, and it is escaped like the other inserted
    // values.
    r.FattachList = {m_dir.filePath(QStringLiteral("a<b>.adi"))};
    const QStringList html = logMailHtml(s, r);
    const QString all = html.join(QLatin1Char('\n'));
    // No raw tag from the user's name may survive in any line.
    EXPECT_FALSE(all.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("A&amp;B</b></font>,</p> ")));
    EXPECT_TRUE(html.contains(QStringLiteral("a&lt;b&gt;.adi<br>")));

    // With no attachment the list line is followed directly by the closing.
    r.FattachList.clear();
    const QStringList bare = logMailHtml(s, r);
    const qsizetype at = bare.indexOf(QStringLiteral("find log(s) attached: <br>"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(bare.at(at + 1), QStringLiteral("</p>"));

    struct Cut
    {
        QString in, out;
    };
    const QString seventy(70, QLatin1Char('x'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBB"); // two UTF-16 units
    // Subjects are cut to at most 70 UTF-16 units without splitting a surrogate pair. 69 x's plus
    // a two-unit emoji is 71 units, and cutting at 70 would leave half the emoji, so the whole
    // emoji goes and 69 units remain.
    const Cut cuts[] = {
        {seventy + QStringLiteral("yz"), seventy},
        {QStringLiteral("short.adi"), QStringLiteral("short.adi")},
        {QString(69, QLatin1Char('x')) + emoji, QString(69, QLatin1Char('x'))},
    };
    for (const Cut &c : cuts)
        EXPECT_EQ(logMailSubject(c.in), c.out);
}

TEST_F(LogMailTest, AMailWithTwoAttachmentsArrivesPartByPart)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    usePeer(peer, peer.password());
    const QString first = writeLog(QStringLiteral("VK1JO@VKFF-0001_20240101.adi"), "<call:4>VK2A<eor>\r\n");
    // This log holds a NUL and a 0xFF byte, so its attachment must arrive byte for byte. The
    // explicit length keeps the NUL in the array.
    const QString second = writeLog(QStringLiteral("VK1JO@VKFF-0002_20240102.adi"), QByteArray("\x00\xff<eor>", 7));
    MailReceiver receiver;
    QSignalSpy sending(&receiver, &MailReceiver::UmUpdateFromThread);
    QSignalSpy sent(&receiver, &MailReceiver::UmDecThreadCount);

    const QStringList attachments{first, second};
    // The send completes later on a worker, so the test then waits for UmDecThreadCount on the
    // receiver.
    ASSERT_TRUE(EmailLogs(&receiver, QStringLiteral("VK1JO@VKFF-0001_20240101.adi"), settings().srCEmail,
                          settings().srCName, mkWwffLog, {QStringLiteral("Club Log|club@example.org")}, attachments));
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; })) << m_dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sending.size(), 1);
    EXPECT_EQ(sent.first().value(0).toBool(), false); // a log mail publishes nothing

    const auto mails = peer.messages();
    ASSERT_EQ(mails.size(), 1);
    const QByteArray raw = mails.first().raw;
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    EXPECT_EQ(mailHeader(head, "To"), "\"Ann Coordinator\" <wwff@example.org>");
    EXPECT_EQ(mailHeader(head, "Cc"), "\"VK1JO Jo Citizen\" <jo@example.net>, \"Club Log\" <club@example.org>");
    EXPECT_EQ(mailHeader(head, "Reply-To"), "\"VK1JO Jo Citizen\" <jo@example.net>");
    EXPECT_EQ(mailHeader(head, "From"), "\"Tolvar\" <mailer>");
    EXPECT_EQ(mailHeader(head, "Subject"), "VK1JO@VKFF-0001_20240101.adi");
    EXPECT_FALSE(mailHeader(head, "Date").isEmpty());
    EXPECT_FALSE(mailHeader(head, "Message-ID").isEmpty());
    const QJsonArray rcpt = mails.first().envelope.value(QStringLiteral("rcpt_tos")).toArray();
    // Three envelope recipients: the coordinator, the user's copy and the extra copy.
    EXPECT_EQ(rcpt.size(), 3);
    EXPECT_EQ(mails.first().envelope.value(QStringLiteral("auth_user")).toString(), peer.user());

    const QList<MimeLeaf> leaves = mimeLeaves(raw);
    // The plain and HTML copies plus one leaf for each attachment.
    ASSERT_EQ(leaves.size(), 4);
    // The two copies sit in multipart/alternative inside multipart/related, the attachments
    // beside it.
    EXPECT_EQ(leaves[0].path,
              (QByteArrayList{"multipart/mixed", "multipart/related", "multipart/alternative", "text/plain"}));
    EXPECT_EQ(leaves[1].path,
              (QByteArrayList{"multipart/mixed", "multipart/related", "multipart/alternative", "text/html"}));
    // The related part must name its root type as a parameter, which mimeLeaves does not look at.
    EXPECT_TRUE(raw.contains("Content-Type: multipart/related; type=\"multipart/alternative\";"));
    EXPECT_EQ(leaves[2].path.size(), 2); // a part of the message itself
    EXPECT_EQ(leaves[3].path.size(), 2);
    EXPECT_TRUE(leaves[1].body.contains("<title>Tolvar Emailer</title>"));
    EXPECT_TRUE(leaves[1].body.contains("VK1JO@VKFF-0002_20240102.adi<br>"));
    EXPECT_TRUE(leaves[0].body.contains("Dear Ann Coordinator"));
    EXPECT_FALSE(leaves[0].body.contains("<b>"));
    EXPECT_EQ(leaves[2].fileName, "VK1JO@VKFF-0001_20240101.adi");
    EXPECT_EQ(leaves[2].body, QByteArray("<call:4>VK2A<eor>\r\n"));
    EXPECT_EQ(leaves[3].fileName, "VK1JO@VKFF-0002_20240102.adi");
    EXPECT_EQ(leaves[3].body, QByteArray("\x00\xff<eor>", 7));
    // The SMTP password must not appear anywhere in the delivered message.
    EXPECT_FALSE(raw.contains(peer.password().toUtf8()));
}

// In both cases no mail is accepted: the peer rejects a wrong password at log-in, and when the
// peer offers no STARTTLS no credentials are sent at all.
TEST_F(LogMailTest, ARefusedSendIsShownAndNothingIsReported)
{
    struct Case
    {
        const char *name;
        bool startTls;
        const char *password;
    };
    const Case cases[] = {
        {"log-in refused", true, "Wrong-Mail-Pass"},
        {"no STARTTLS offered", false, "Smtp-Secret-7"},
    };
    for (const Case &c : cases) {
        SmtpPeer peer(c.startTls);
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        usePeer(peer, QString::fromLatin1(c.password));
        m_dialogs.messages.clear();
        MailReceiver receiver;
        QSignalSpy sent(&receiver, &MailReceiver::UmDecThreadCount);
        // No attachments are needed because the send fails before any data goes out.
        EmailLogs(&receiver, QStringLiteral("x.adi"), settings().srCEmail, settings().srCName, mkWwffLog, {}, {});
        // The failure reaches the user as a dialog message, and that text must not repeat the
        // password.
        ASSERT_TRUE(waitUntil([&] { return !m_dialogs.messages.isEmpty(); })) << c.name;
        EXPECT_FALSE(m_dialogs.messages.first().contains(QString::fromLatin1(c.password))) << c.name;
        // One more pass of events lets a late UmDecThreadCount arrive before the test checks that
        // none came.
        QCoreApplication::processEvents();
        EXPECT_EQ(sent.size(), 0) << c.name;
        EXPECT_TRUE(peer.messages().isEmpty()) << c.name;
        if (!c.startTls) { // the password never went out in clear
            EXPECT_TRUE(peer.authLog().isEmpty()) << c.name;
        }
    }
}

TEST_F(LogMailTest, TwoMailsAtOnceAreBothDeliveredAndClosingWaitsForThem)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    usePeer(peer, peer.password());
    const QString log = writeLog(QStringLiteral("a.adi"), "<eor>");
    MailReceiver receiver;
    QSignalSpy sent(&receiver, &MailReceiver::UmDecThreadCount);
    EmailLogs(&receiver, QStringLiteral("first"), settings().srCEmail, settings().srCName, mkWwffLog, {}, {log});
    // The extra true argument must come back as the flag of one of the two UmDecThreadCount
    // signals.
    EmailLogs(&receiver, QStringLiteral("second"), settings().srCEmail, settings().srCName, mkWwffLog, {}, {log}, true);
    // Closing the program: it waits for both without the event loop running.
    EXPECT_TRUE(waitForMailWorkers(MailCloseWaitMs));
    // After a successful wait no worker is counted as running.
    EXPECT_EQ(runningMailWorkers(), 0);
    ASSERT_TRUE(waitUntil([&] { return peer.messages().size() == 2; }));
    QStringList subjects;
    for (const auto &m : peer.messages())
        subjects << QString::fromLatin1(mailHeader(m.raw, "Subject"));
    // Arrival order is not fixed, so the subjects are sorted before comparing.
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // Signals queued from the worker threads reach the spy only while events are processed, so
    // they are awaited separately from the workers.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    // Each mail's news carries whether it told of a published list.
    QList<bool> published{sent.at(0).value(0).toBool(), sent.at(1).value(0).toBool()};
    std::sort(published.begin(), published.end());
    EXPECT_EQ(published, (QList<bool>{false, true}));
}

TEST_F(LogMailTest, ClosingWaitsForAServerThatNeverAnswersOnlyWithinTheBound)
{
    QTcpServer silent; // takes the connection, never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    settings().srSMTPHost = QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort());
    // Both time-outs are lowered so the worker gives up a few seconds after connecting.
    settings().irNetConnectTimeout = 1500;
    settings().irNetTimeout = 1500;
    MailReceiver receiver;
    QSignalSpy sending(&receiver, &MailReceiver::UmUpdateFromThread);
    EmailLogs(&receiver, QStringLiteral("x.adi"), settings().srCEmail, settings().srCName, mkWwffLog, {}, {});
    QElapsedTimer waited;
    waited.start();
    // A 300 ms bound is shorter than the worker needs, so the wait must report failure, and only
    // after roughly that long.
    EXPECT_FALSE(waitForMailWorkers(300));
    // Allows 50 ms below the bound for timer granularity.
    EXPECT_GE(waited.elapsed(), 250);
    // A wait that runs out leaves the worker running rather than ending it.
    EXPECT_EQ(runningMailWorkers(), 1);
    // The worker was not stopped: it ends on its own time-out and says so.
    ASSERT_TRUE(waitUntil([&] { return !m_dialogs.messages.isEmpty(); }));
    EXPECT_TRUE(waitForMailWorkers(MailCloseWaitMs));
    EXPECT_EQ(runningMailWorkers(), 0);
    // UmUpdateFromThread was raised once even though nothing was delivered.
    EXPECT_EQ(sending.size(), 1);
}

TEST_F(LogMailTest, EmailWWFFLogsChecksConfirmsAndSends)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    usePeer(peer, peer.password());
    const QString log = writeLog(QStringLiteral("VK1JO@VKFF-0009_20240109.adi"), "<eor>");

    // change edits the settings before the action runs. chooseFile presets a file for the chooser.
    // confirm is the scripted answer to the confirmation, with 0 meaning none. captions, message
    // and logLines are what the fakes must have recorded. mails is how many messages the peer must
    // gain.
    struct Case
    {
        const char *name;
        std::function<void(TSettings &)> change;
        bool chooseFile;
        int confirm;
        QStringList captions;
        QString message;
        QStringList logLines;
        int mails;
    };
    const QStringList compiling{QStringLiteral("Compiling submission....")};
    const Case cases[] = {
        {"no own address", [](TSettings &s) { s.srEmail.clear(); }, true, 0, {QStringLiteral("Missing Email")}, {}, {}, 0},
        {"no co-ordinator", [](TSettings &s) { s.srCName.clear(); }, true, 0, {QStringLiteral("Missing Email")}, {}, {}, 0},
        {"no mail account", [](TSettings &s) { s.srSMTPLogin.clear(); }, true, 0, {QStringLiteral("No Mail Account")},
         {}, {}, 0},
        {"no mail server", [](TSettings &s) { s.srSMTPHost.clear(); }, true, 0, {QStringLiteral("No Mail Account")},
         {}, {}, 0},
        {"no file chosen", [](TSettings &) {}, false, 0, {}, {}, {}, 0},
        {"cancelled", [](TSettings &) {}, true, ModalResult::mrCancel, {QStringLiteral("Confirm Log Submission")},
         QStringLiteral("Email process halted.."), {}, 0},
        {"sent", [](TSettings &) {}, true, ModalResult::mrOk, {QStringLiteral("Confirm Log Submission")}, {},
         compiling + QStringList{QStringLiteral("Email being directed to: wwff@example.org")}, 1},
        {"sent in test mode", [](TSettings &s) { s.brTestMode = true; }, true, ModalResult::mrOk,
         {QStringLiteral("Confirm Log Submission")}, {},
         compiling + QStringList{QStringLiteral("Test Mode enabled - all email to: jo@example.net")}, 1},
    };
    const TSettings base = settings();
    for (const Case &c : cases) {
        // Every case starts from the same settings and fresh fakes, so none sees an earlier case's
        // dialogs, log lines or chosen files.
        settings() = base;
        c.change(settings());
        m_dialogs = ScriptedDialogs();
        m_log.clear();
        m_chooser = PresetFileChooser();
        if (c.chooseFile)
            m_chooser.setNextFileNames({log});
        if (c.confirm)
            m_dialogs.answer(c.confirm);
        // The peer keeps messages across cases, so only the growth is compared.
        const qsizetype before = peer.messages().size();
        MailReceiver receiver;
        QSignalSpy sent(&receiver, &MailReceiver::UmDecThreadCount);
        acnEmailWWFFLogsExecute(&receiver);
        EXPECT_EQ(m_dialogs.captions(), c.captions) << c.name;
        EXPECT_EQ(m_dialogs.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        EXPECT_EQ(m_log.lines(), c.logLines) << c.name;
        if (c.mails) {
            ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; })) << c.name;
        }
        // Waiting even when no mail is expected keeps a late delivery out of the next case's
        // count.
        waitForMailWorkers(MailCloseWaitMs);
        EXPECT_EQ(peer.messages().size() - before, c.mails) << c.name;
    }
    // The dialogs' exact texts.
    settings() = base;
    settings().brTestMode = true;
    m_dialogs = ScriptedDialogs();
    m_chooser = PresetFileChooser();
    m_chooser.setNextFileNames({log});
    m_dialogs.answer(ModalResult::mrCancel);
    // The receiver is null here; the confirmation is cancelled, so nothing is sent.
    acnEmailWWFFLogsExecute(nullptr);
    ASSERT_EQ(m_chooser.requests.size(), 1);
    EXPECT_EQ(m_chooser.requests.first().title, QStringLiteral("Open Log Files"));
    EXPECT_EQ(m_chooser.requests.first().folder, settings().srExportDir);
    ASSERT_EQ(m_dialogs.dialogs.size(), 1);
    // The confirmation text line by line, including the trailing spaces that pad some lines. In
    // test mode the recipient line shows the user's own address.
    EXPECT_EQ(m_dialogs.dialogs.first().lines,
              (QStringList{QStringLiteral("You are about to send 1 WWFF log(s) to      "), QString(),
                           QStringLiteral("jo@example.net - Test Mode"), QString(),
                           QStringLiteral("VK1JO@VKFF-0009_20240109.adi"), QString(),
                           QStringLiteral("The email and logs will be sent from mailer"),
                           QStringLiteral("but the reply email address will be yours as set in Preferences.       "),
                           QStringLiteral("You will receive a CC copy."), QString(),
                           QStringLiteral("OK to continue or Cancel.")}));
    // Without the mail account nothing is asked: no files, no confirmation.
    settings().srSMTPLogin.clear();
    m_dialogs = ScriptedDialogs();
    m_chooser = PresetFileChooser();
    m_chooser.setNextFileNames({log});
    acnEmailWWFFLogsExecute(nullptr);
    // The missing account is reported before the chooser is ever used.
    EXPECT_TRUE(m_chooser.requests.isEmpty());
    ASSERT_EQ(m_dialogs.dialogs.size(), 1);
    EXPECT_EQ(m_dialogs.dialogs.first().type, TMsgDlgType::mtError);
    EXPECT_EQ(m_dialogs.dialogs.first().lines,
              (QStringList{QStringLiteral("No mail account is set, so logs cannot be mailed.      "),
                           QStringLiteral("Your administrator sets it for every user in the [Platform] section"),
                           QStringLiteral("of the settings (BuiltInSMTPHost and BuiltInSMTPLogin).")}));
    settings().srSMTPLogin = base.srSMTPLogin;
    // A missing name alone is enough to raise the missing-name-or-address error.
    settings().srName.clear();
    m_dialogs = ScriptedDialogs();
    acnEmailWWFFLogsExecute(nullptr);
    ASSERT_EQ(m_dialogs.dialogs.size(), 1);
    EXPECT_EQ(m_dialogs.dialogs.first().lines,
              (QStringList{QStringLiteral("Your own name or email address is missing      "),
                           QStringLiteral("Please enter your name and email address in Preferences       "),
                           QStringLiteral("before continuing.")}));
}

TEST_F(LogMailTest, UploadPotaLogsOpensThePageAndTheLogFolder)
{
    struct Case
    {
        int source;
        QString folder;
    };
    // irLogSource 0 opens the import folder and 1 the export folder. Both cases open the user-logs
    // page built from srPotaWebSite first.
    const Case cases[] = {{0, settings().srImportDir}, {1, settings().srExportDir}};
    for (const Case &c : cases) {
        settings().irLogSource = c.source;
        settings().srPotaWebSite = QStringLiteral("https://pota.example");
        m_opener.urls.clear();
        acnEmailPOTALogFilesExecute();
        EXPECT_EQ(m_opener.urls,
                  (QList<QUrl>{QUrl(QStringLiteral("https://pota.example/#/user/logs")), QUrl::fromLocalFile(c.folder)}));
    }
}

} // namespace

#include "LogMailTest.moc"
