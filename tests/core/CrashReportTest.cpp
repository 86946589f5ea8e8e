/*
 * Tests the crash reporter end to end. A report is written as a text file into the configured
 * folder, holding the time, build, message and backtrace, with each configured secret masked as
 * "***". It can also be mailed through a callback, through `xdg-email` found on PATH, or through
 * an SMTP client sent to a local SmtpPeer. The base fixture configures a temporary folder, a build
 * and one secret. Subclasses change the send method and call configure again. Mailing runs apart
 * from report(), so each test calls waitForMails before it checks what was handed over. The
 * callbacks collect their results under a mutex.
 */
#include "platform/CrashReport.h"
#include "SmtpPeer.h"
#include "TestCert.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace {

// The parts of a received mail as text: the quoted-printable body and the base64 attachment.
QByteArray decodedMail(const QByteArray &raw)
{
    QByteArray out;
    QByteArray text = raw;
    // Soft line breaks, an "=" at a line end, are removed first, so they are not read as escapes.
    text.replace("=\r\n", "").replace("=\n", "");
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "=" needs two characters after it. If they are hex, they become one byte, so "=2D"
        // gives "-". Otherwise the "=" is kept as it is.
        if (text.at(i) == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    // The base64 attachment body starts after the blank line that follows the first "base64" and
    // ends at the next "--" boundary. Its decoded bytes are appended after the text part.
    const qsizetype b64 = raw.indexOf("base64");
    if (b64 >= 0) {
        // "\n\r\n" ends the part's headers in CRLF mail, and +3 skips it. Without it, start is the
        // end of the mail and nothing is decoded.
        const qsizetype start = raw.indexOf("\n\r\n", b64) >= 0 ? raw.indexOf("\n\r\n", b64) + 3 : raw.size();
        const qsizetype end = raw.indexOf("--", start);
        out += QByteArray::fromBase64(raw.mid(start, end - start));
    }
    return out;
}

class CrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.folder = dir.filePath(QStringLiteral("data"));
        config.build = QStringLiteral("4.2.0.117");
        // Every appearance of this string, plain or percent-encoded, must come out as "***".
        config.secrets = {QStringLiteral("Secret-Api-Key-42")};
        config.net.caFile = testCert().certFile;
        reporter.configure(config);
    }

    QString readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    CrashReportConfig config;
    CrashReporter reporter;
    // A fixed time at UTC+10 (36000 seconds). The report shows it as +10:00, and the file name
    // uses 10:20:30 with millisecond 000.
    const QDateTime when{QDate(2024, 3, 15), QTime(10, 20, 30), QTimeZone(36000)};
};

TEST_F(CrashReportTest, ReportFileHoldsTimeBuildMessageAndBacktrace)
{
    const CrashReportResult r = reporter.report(QStringLiteral("List index out of bounds (5)"), when);
    ASSERT_FALSE(r.filePath.isEmpty());
    EXPECT_EQ(QFileInfo(r.filePath).absolutePath(), QFileInfo(config.folder).absoluteFilePath());
    // The file name is the date, the time and the milliseconds of the given moment.
    EXPECT_EQ(QFileInfo(r.filePath).fileName(), QStringLiteral("CrashReport-20240315-102030-000.txt"));
    const QString text = readFile(r.filePath);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tolvar Converter error report\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Time: 2024-03-15T10:20:30+10:00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Build: 4.2.0.117\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Message:\nList index out of bounds (5)\n")));
    // section(..., 1) keeps everything after the "Backtrace:" header. The frames must start at #0
    // and fill at least two lines.
    const QString trace = text.section(QStringLiteral("Backtrace:\n"), 1);
    EXPECT_TRUE(trace.startsWith(QStringLiteral("#0 "))) << text.toStdString();
    EXPECT_GE(trace.count(QLatin1Char('\n')), 2);
    // The base configuration sets no send method, so nothing is queued for mail.
    EXPECT_FALSE(r.mailQueued);
}

// Both reports share one timestamp, so the reporter must make the second file name differ beyond
// the millisecond stamp.
TEST_F(CrashReportTest, TwoReportsInOneMillisecondKeepBothFiles)
{
    const QString first = reporter.report(QStringLiteral("one"), when).filePath;
    const QString second = reporter.report(QStringLiteral("two"), when).filePath;
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    // The surrounding newlines show the message stands on its own line.
    EXPECT_TRUE(readFile(first).contains(QStringLiteral("\none\n")));
    EXPECT_TRUE(readFile(second).contains(QStringLiteral("\ntwo\n")));
}

// reportText builds the text without writing a file. "%2D" is the percent-encoded "-", so both
// spellings of the secret must be masked.
TEST_F(CrashReportTest, SecretsAreReplacedAlsoWhenPercentEncoded)
{
    const QString text = reporter.reportText(
        QStringLiteral("GET /api?key=Secret-Api-Key-42 and /x/Secret%2DApi-Key-42 failed"), when, {});
    EXPECT_FALSE(text.contains(QStringLiteral("Secret-Api-Key-42")));
    EXPECT_FALSE(text.contains(QStringLiteral("Secret%2DApi-Key-42")));
    EXPECT_TRUE(text.contains(QStringLiteral("key=*** and /x/*** failed")));
}

TEST_F(CrashReportTest, OffMeansNoReportAtAll)
{
    reporter.setOff();
    const CrashReportResult r = reporter.report(QStringLiteral("anything"), when);
    EXPECT_TRUE(r.filePath.isEmpty());
    // Off means no file is written, not just no mail sent.
    EXPECT_TRUE(QDir(config.folder).entryList(QDir::Files).isEmpty());
}

TEST_F(CrashReportTest, MailProgramGetsTheReportWhenTheFilterLetsItThrough)
{
    QStringList handed;
    std::mutex handedMutex;
    reporter.setSendMethod(CrashSendMethod::MailProgram);
    reporter.setMailProgram([&](const MailMessage &m) {
        std::lock_guard<std::mutex> g(handedMutex);
        // Each mail adds two entries, its subject and its first attachment's path.
        handed << m.subject << (m.attachments.isEmpty() ? QString() : m.attachments.first().filePath);
        EXPECT_TRUE(m.plainText.contains(QStringLiteral("Range check error")));
    });
    // The filter returns true for the messages that may be mailed.
    reporter.setFilter([](const QString &m) { return !m.contains(QStringLiteral("Login failed")); });

    reporter.report(QStringLiteral("Login failed"), when);
    reporter.waitForMails();
    EXPECT_TRUE(handed.isEmpty());
    const CrashReportResult r = reporter.report(QStringLiteral("Range check error"), when);
    EXPECT_TRUE(r.mailQueued);
    reporter.waitForMails();
    // Two entries mean exactly one mail, from the second report only.
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed.at(0), QStringLiteral("Tolvar Converter error report 4.2.0.117"));
    EXPECT_EQ(handed.at(1), r.filePath);
    // The filtered report was still written to disk.
    EXPECT_EQ(QDir(config.folder).entryList(QDir::Files).size(), 2);
}

// The desktop's mail program: a stand-in `xdg-email` first on PATH records its arguments
// (one per NUL-ended record) or fails the way the real one does when no mail program is set.
class CrashReportMailProgram : public CrashReportTest
{
protected:
    // With no mail callback set, the MailProgram method makes the reporter start `xdg-email`.
    void SetUp() override
    {
        CrashReportTest::SetUp();
        ASSERT_TRUE(bin.isValid());
        config.method = CrashSendMethod::MailProgram;
        config.mailTo = {QStringLiteral("support@tolvar.example")};
        reporter.configure(config);
        reporter.setSendFailedHandler([this](const QString &error) {
            std::lock_guard<std::mutex> g(failuresMutex);
            failures << error;
        });
        oldPath = qgetenv("PATH");
        // The temporary bin goes first on PATH so the fake wins; TearDown puts the old PATH back.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    void writeFake(const QByteArray &body)
    {
        const QString path = bin.filePath(QStringLiteral("xdg-email"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        // Only the owner may run it, which is enough for the test.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString recordFile() const { return bin.filePath(QStringLiteral("arguments")); }
    QStringList recordedArguments()
    {
        QFile f(recordFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        // Each argument ends with a NUL, so splitting leaves one empty piece after the last one.
        for (const QByteArray &a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last NUL
        return args;
    }

    QTemporaryDir bin;
    QByteArray oldPath;
    std::mutex failuresMutex;
    QStringList failures;
};

TEST_F(CrashReportMailProgram, TheReportIsHandedToXdgEmailWithTheFileAttached)
{
    // The message holds quotes and a "$(...)" so the body's check shows the arguments reach
    // `xdg-email` unchanged, not run through a shell.
    writeFake("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + QFile::encodeName(recordFile()) + "'\n");
    const CrashReportResult r = reporter.report(QStringLiteral("Range check error; it's \"quoted\" $(not run)"), when);
    EXPECT_TRUE(r.mailQueued);
    reporter.waitForMails();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const QStringList args = recordedArguments();
    // Eight arguments: --utf8, --subject, the subject, --body, the report text, --attach, the file
    // path and the recipient.
    ASSERT_EQ(args.size(), 8) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args.mid(0, 3), (QStringList{"--utf8", "--subject", "Tolvar Converter error report 4.2.0.117"}));
    EXPECT_EQ(args.at(3), QStringLiteral("--body"));
    EXPECT_EQ(args.at(4), readFile(r.filePath));
    EXPECT_TRUE(args.at(4).contains(QStringLiteral("Message:\nRange check error; it's \"quoted\" $(not run)\n")));
    EXPECT_EQ(args.mid(5), (QStringList{"--attach", r.filePath, "support@tolvar.example"}));
}

TEST_F(CrashReportMailProgram, AFailedHandOverIsTold)
{
    struct Case
    {
        const char *name;
        QByteArray script; // empty: no xdg-email anywhere on PATH
        const char *told;
    };
    // Each way of failing is told differently: stderr text is quoted, a silent failure gives its
    // exit code, a killed process "crashed", and a missing program "was not found".
    const Case cases[] = {
        {"NoMailProgram", "echo \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit 3\n",
         "The desktop's mail program did not take the report: xdg-email: no method available for opening 'mailto:'"},
        {"SilentFailure", "exit 4\n", "The desktop's mail program did not take the report: exit code 4"},
        {"Crashed", "kill -9 $$\n", "The desktop's mail program did not take the report: it crashed"},
        {"NotInstalled", "", "The desktop's mail program could not be started: xdg-email was not found."},
    };
    for (const Case &c : cases) {
        failures.clear();
        // Removes the previous case's fake, so the "NotInstalled" case finds none in bin.
        QFile::remove(bin.filePath(QStringLiteral("xdg-email")));
        // For the empty script, PATH is only the empty bin, so no `xdg-email` can be found
        // anywhere.
        if (c.script.isEmpty())
            qputenv("PATH", QFile::encodeName(bin.path()));
        else
            writeFake(c.script);
        reporter.report(QStringLiteral("Access violation"), when);
        reporter.waitForMails();
        // Puts back the fixture's PATH, with the bin first, before the assertions, ready for the
        // next case's fake.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_EQ(failures.first(), QString::fromUtf8(c.told)) << c.name;
    }
}

// Mails through SMTP to a local SmtpPeer that records each message and its envelope, using the
// peer's own host, port and login.
class CrashReportSmtp : public CrashReportTest
{
protected:
    void SetUp() override
    {
        CrashReportTest::SetUp();
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        config.method = CrashSendMethod::Smtp;
        config.smtp.host = peer.host();
        config.smtp.port = peer.port();
        config.smtp.user = peer.user();
        config.smtp.password = peer.password();
        // The header sender has a display name, but the envelope sender must be the bare address.
        config.mailFrom = QStringLiteral("Tolvar Converter <reports@tolvar.example>");
        config.mailTo = {QStringLiteral("support@tolvar.example")};
        reporter.configure(config);
        reporter.setSendFailedHandler([this](const QString &error) {
            std::lock_guard<std::mutex> g(failuresMutex);
            failures << error;
        });
    }

    SmtpPeer peer;
    std::mutex failuresMutex;
    QStringList failures;
};

TEST_F(CrashReportSmtp, MailGoesThroughTheSmtpClientWithTheReportAttached)
{
    const CrashReportResult r =
        reporter.report(QStringLiteral("Access violation; key Secret-Api-Key-42 must not travel"), when);
    EXPECT_TRUE(r.mailQueued);
    reporter.waitForMails();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const auto mails = peer.messages();
    ASSERT_EQ(mails.size(), 1);
    const QByteArray raw = mails.first().raw;
    EXPECT_TRUE(raw.contains("Subject: Tolvar Converter error report 4.2.0.117"));
    EXPECT_TRUE(raw.contains("CrashReport-20240315-102030-000.txt"));
    // The report text appears twice, once in the mail's text part and once in the attached file,
    // and both must have the secret masked.
    const QByteArray decoded = decodedMail(raw);
    // Once in the text part, once in the attached report file.
    EXPECT_EQ(decoded.count("Message:\nAccess violation; key *** must not travel\n"), 2) << decoded.toStdString();
    EXPECT_FALSE(decoded.contains("Secret-Api-Key-42"));
    // The SMTP password never appears in the mail itself.
    EXPECT_FALSE(raw.contains(peer.password().toUtf8()));
    EXPECT_EQ(mails.first().envelope.value(QStringLiteral("mail_from")).toString(),
              QStringLiteral("reports@tolvar.example"));
    EXPECT_EQ(mails.first().envelope.value(QStringLiteral("auth_user")).toString(), peer.user());
}

TEST_F(CrashReportSmtp, FilteredErrorIsNotMailed)
{
    reporter.setFilter([](const QString &m) { return !m.contains(QStringLiteral("ISC ERROR CODE:335544345")); });
    // A filtered error is still written to disk but not queued.
    const CrashReportResult r = reporter.report(QStringLiteral("ISC ERROR CODE:335544345 lock conflict"), when);
    reporter.waitForMails();
    EXPECT_FALSE(r.mailQueued);
    EXPECT_FALSE(r.filePath.isEmpty());
    EXPECT_TRUE(peer.messages().isEmpty());
}

TEST_F(CrashReportSmtp, FailedSendIsToldWithoutThePassword)
{
    // The changed config is passed to configure again, so the login uses a password the peer does
    // not accept.
    config.smtp.password = QStringLiteral("Wrong-Password-99");
    reporter.configure(config);
    reporter.report(QStringLiteral("Access violation"), when);
    reporter.waitForMails();
    EXPECT_TRUE(peer.messages().isEmpty());
    ASSERT_EQ(failures.size(), 1);
    // The failure text must say something, but never the password.
    EXPECT_FALSE(failures.first().contains(QStringLiteral("Wrong-Password-99")));
    EXPECT_FALSE(failures.first().isEmpty());
}

} // namespace
