// The main window's logic without the window: file names, the saved log, the command table,
// the version check against a real FTPS server.
#include "core/ActivityLogFile.h"
#include "core/Clock.h"
#include "platform/Errors.h"
#include "FileBytes.h"
#include "FtpsPeer.h"
#include "core/LogFileName.h"
#include "platform/SecretStore.h"
#include "SeamFakes.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "TestCert.h"
#include "platform/UpdateServer.h"
#include "core/vexaConst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- file names and the saved log

struct StampCase
{
    QDateTime time;
    const char *stamp;
};

// CreateLogFileName reads the installed clock and joins year, month, day, hour, minute and second
// with hyphens. No part is zero-padded, and milliseconds are dropped: 10:10:10.999 still gives
// "...-10-10-10".
TEST(LogFileName, HyphenatedLocalTimeWithoutLeadingZeros)
{
    // Single-digit parts stay single: 07:04:09 on 5 March gives "2024-3-5-7-4-9", and midnight
    // gives "0-0-0" rather than "00-00-00".
    const StampCase cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9)), "2024-3-5-7-4-9"},
        {QDateTime(QDate(2024, 12, 25), QTime(23, 59, 58)), "2024-12-25-23-59-58"},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)), "2025-1-1-0-0-0"},
        {QDateTime(QDate(2025, 10, 10), QTime(10, 10, 10, 999)), "2025-10-10-10-10-10"},
    };
    for (const StampCase &c : cases) {
        // Each case installs its own FakeClock, so the name depends only on that case's time and
        // not on when the test runs.
        FakeClock clock(c.time);
        setClock(&clock);
        EXPECT_EQ(CreateLogFileName(), QString::fromLatin1(c.stamp));
        // The default clock is restored after every case, because the clock is process-wide and
        // later tests that do not set one must not see this fake.
        setClock(nullptr);
    }
}

// saveActivityLogFile writes each line with CR LF after it into "Activity Log - <stamp>.txt" in
// the given folder and returns the full path. A second save in the same second reuses that name
// and replaces the file's contents.
TEST(ActivityLogFile, LinesWithCrLfNamedByTheClockAndReplacedInTheSameSecond)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10, 100)));
    setClock(&clock);
    // A trailing blank is kept, an empty line becomes a bare CR LF, and the non-ASCII letters are
    // written as their UTF-8 bytes.
    const QString first = saveActivityLogFile({QStringLiteral("one "), QString(), QStringLiteral("Füße VK2ÄB")}, dir.path());
    EXPECT_EQ(first, dir.path() + QStringLiteral("/Activity Log - 2024-6-7-8-9-10.txt"));
    EXPECT_EQ(fileBytes(first), QByteArray("one \r\n\r\nF\xc3\xbc\xc3\x9f" "e VK2\xc3\x84" "B\r\n"));

    // 8:09:10.100 and 8:09:10.900 fall in the same second, so the stamp and therefore the file
    // name are the same.
    clock.set(QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10, 900)));
    const QString second = saveActivityLogFile({QStringLiteral("two")}, dir.path());
    EXPECT_EQ(second, first);
    EXPECT_EQ(fileBytes(second), QByteArray("two\r\n"));
    // Only one file is left in the folder, which shows the second save overwrote the first rather
    // than adding a file or appending to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Activity Log - 2024-6-7-8-9-10.txt")});
    setClock(nullptr);
}

// Saving into a folder that does not exist throws AppError. Its message holds the full path the
// file would have had and ends with the system's reason, and nothing is written into the existing
// parent.
TEST(ActivityLogFile, AFolderThatCannotBeWrittenNamesTheFileAndLeavesNoFile)
{
    QTemporaryDir dir;
    // Two levels of folders that do not exist, below a temporary folder that does.
    const QString missing = dir.path() + QStringLiteral("/no/such/folder");
    try {
        saveActivityLogFile({QStringLiteral("x")}, missing);
        // Reached only when the save returns normally instead of throwing.
        FAIL() << "saved into a missing folder";
    } catch (const AppError &e) {
        // Only the start of the file name is checked, because no fake clock is set here and the
        // stamp comes from the real time.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"") + missing +
                                           QStringLiteral("/Activity Log - ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(". No such file or directory"))) << e.message().toStdString();
    }
    // The temporary folder must hold no file afterwards, so a failed create leaves nothing behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// ---- the command table

TEST(ShellCommandTable, NamesAreUniqueAndShortcutsParseAndDoNotCollide)
{
    // Names and shortcuts seen so far, so that a second use of either is reported at the entry
    // that repeats it.
    QSet<QString> names;
    QSet<QString> shortcuts;
    for (const ShellCommand &c : shellCommands()) {
        // Entries named "-" may appear many times in the table and are left out of the uniqueness
        // check.
        if (c.objectName == QLatin1String("-"))
            continue;
        EXPECT_FALSE(names.contains(c.objectName)) << c.objectName.toStdString();
        names.insert(c.objectName);
        if (!c.shortcut.isEmpty()) {
            // PortableText parses strings such as "Alt+O". A string Qt cannot parse gives an empty
            // key sequence, which fails the next check.
            const QKeySequence k(c.shortcut, QKeySequence::PortableText);
            EXPECT_FALSE(k.isEmpty()) << c.shortcut.toStdString();
            // Duplicates are compared by the text as written, so two spellings of the same key
            // would not be caught here.
            EXPECT_FALSE(shortcuts.contains(c.shortcut)) << c.shortcut.toStdString();
            shortcuts.insert(c.shortcut);
        }
    }
    // Every name the tool bar uses must be a command in the table.
    for (const QString &t : toolBarCommands())
        EXPECT_TRUE(names.contains(t)) << t.toStdString();
    // The commands that could start a second long run are never allowed during one.
    for (const char *n : {"acnOpenADIF", "acnExit", "acnPreferences", "acnDownloadVK", "APIAnalyseVKPairs",
                          "CheckforapprovedUpdates1", "acnParkAdmin"})
        EXPECT_FALSE(findShellCommand(QString::fromLatin1(n))->allowedWhileBusy) << n;
    // The stop command has to stay usable during a long run; otherwise nothing could end that run.
    EXPECT_TRUE(findShellCommand(QStringLiteral("StopAnalysisUpdateprocess1"))->allowedWhileBusy);
}

// ---- texts

TEST(ShellTexts, CallsignSubstitution)
{
    struct Case
    {
        // The text holding the placeholder, the callsign to put in, and the text expected back.
        const char *line, *call, *expected;
    };
    // The placeholder is matched whatever its case ("callsign", "CallSign"). An empty callsign
    // leaves every placeholder in place, and a line without one comes back unchanged.
    const Case cases[] = {
        {"CALLSIGN@VKFF-9999_YYYYMMDD <-> CALLSIGN@VK-9999-YYYYMMDD", "VK2XYZ",
         "VK2XYZ@VKFF-9999_YYYYMMDD <-> VK2XYZ@VK-9999-YYYYMMDD"},
        {"callsign and CallSign", "vk3abc", "vk3abc and vk3abc"},
        {"CALLSIGN@KFF-9999_YYYYMMDD  <-> CALLSIGN@K-9999-YYYYMMDD", "", "CALLSIGN@KFF-9999_YYYYMMDD  <-> CALLSIGN@K-9999-YYYYMMDD"},
        {"no placeholder", "VK2XYZ", "no placeholder"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(substituteCallsign(QString::fromLatin1(c.line), QString::fromLatin1(c.call)), QString::fromLatin1(c.expected));
}

// mailSentLines frames its lines in 29 dashes. The published line is added only when the second
// argument is true and the callsign is one of the privileged ones, compared without regard to
// case.
TEST(ShellTexts, MailSentLinesForPrivilegedAndOrdinaryCallsigns)
{
    const QString dashes(29, QLatin1Char('-'));
    const QStringList ordinary = {dashes, QStringLiteral("Email was sent successfully"),
                                  QStringLiteral("You will receive a CC of the email in your mail client."), dashes};
    QStringList privileged = ordinary;
    // Index 3 is just before the closing dash line, so the published line is the last text inside
    // the frame.
    privileged.insert(3, QStringLiteral("The updated list you submitted has been published without additional review."));
    // Said only when the list went live: a log mail or a list sent to review is not published.
    EXPECT_EQ(mailSentLines(QStringLiteral("qx7rt"), true), privileged);
    EXPECT_EQ(mailSentLines(QStringLiteral("Q8ZUT"), true), privileged);
    // Leaving out the second argument behaves as false.
    EXPECT_EQ(mailSentLines(QStringLiteral("qx7rt")), ordinary);
    EXPECT_EQ(mailSentLines(QStringLiteral("Q8ZUT"), false), ordinary);
    EXPECT_EQ(mailSentLines(QStringLiteral("VK2XYZ"), true), ordinary);
    EXPECT_EQ(mailSentLines(QString(), true), ordinary);
    // A portable suffix such as "/P" stops the match, so the whole callsign must equal a
    // privileged one.
    EXPECT_EQ(mailSentLines(QStringLiteral("QX7RT/P"), true), ordinary);
}

TEST(ShellTexts, WebPageAddresses)
{
    // webPageUrl joins the base and the path. The second case shows that a base ending in "/" and
    // a path starting with "/" give a single slash.
    EXPECT_EQ(webPageUrl(QStringLiteral("https://pota.app"), QStringLiteral("/#/")).toString(), QStringLiteral("https://pota.app/#/"));
    EXPECT_EQ(webPageUrl(QStringLiteral("https://ontheair.nz/"), QStringLiteral("/spots?")).toString(),
              QStringLiteral("https://ontheair.nz/spots?"));
    // An empty base, or one that is not a host, gives an invalid URL rather than a relative one.
    EXPECT_FALSE(webPageUrl(QString(), QStringLiteral("/x")).isValid());
    EXPECT_FALSE(webPageUrl(QStringLiteral("not a host"), QStringLiteral("/x")).isValid());
}

TEST(ShellTexts, NamedComputersAreExactAndCaseSensitive)
{
    // The list is split on commas and blanks after a comma are ignored, so "HERON, CRANE" contains
    // CRANE. Entries must match exactly and in case: a prefix such as "CRAN" does not count, and
    // an empty name or an empty list never matches.
    EXPECT_TRUE(isNamedComputer(QStringLiteral("CRANE"), QStringLiteral("HERON, CRANE")));
    EXPECT_FALSE(isNamedComputer(QStringLiteral("crane"), QStringLiteral("HERON,CRANE")));
    EXPECT_FALSE(isNamedComputer(QStringLiteral("CRAN"), QStringLiteral("CRANE")));
    EXPECT_FALSE(isNamedComputer(QString(), QStringLiteral(",")));
    EXPECT_FALSE(isNamedComputer(QStringLiteral("CRANE"), QString()));
}

// Without a main window the loops run on the plain host: each pump delivers the work queued
// for the application so far, also from a loop nested in another.
TEST(ShellLoop, ThePlainHostPumpsAndNests)
{
    // With no host set, the loops fall back to the plain host that processes the application's
    // events.
    setLongLoopHost(nullptr);
    QStringList ran;
    // A queued call on the application object runs only when events are processed, so "ran" shows
    // exactly which pump delivered it.
    const auto queue = [&](const QString &what) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran, what] { ran << what; }, Qt::QueuedConnection);
    };
    LongLoop outer;
    queue(QStringLiteral("first"));
    // Posting does not run the work; only a pump does.
    EXPECT_TRUE(ran.isEmpty());
    // A false result from pump means no stop was requested.
    EXPECT_FALSE(outer.pump());
    EXPECT_EQ(ran, QStringList{QStringLiteral("first")});
    {
        LongLoop inner;
        queue(QStringLiteral("nested"));
        // A zero-delay timer is delivered by the same pump as the posted call.
        QTimer::singleShot(0, [&ran] { ran << QStringLiteral("timer"); });
        EXPECT_FALSE(inner.pump());
        // The inner loop's pump delivers everything queued so far, in the order it was queued.
        EXPECT_EQ(ran, (QStringList{"first", "nested", "timer"}));
    }
    queue(QStringLiteral("after"));
    EXPECT_FALSE(outer.pump());
    EXPECT_EQ(ran, (QStringList{"first", "nested", "timer", "after"}));
    // The plain host never reports a stop.
    EXPECT_FALSE(outer.stopRequested());
}

// A host that is set (the main window's place) gets every start, pump and end in nesting
// order, and its stop request ends every loop's pump.
TEST(ShellLoop, TheSetHostSeesNestingAndItsStopEndsEveryLoop)
{
    // Records each call the loops make to the host, in order. The stop flag is set directly by the
    // test.
    struct RecordingHost : LongLoopHost
    {
        void longLoopStarted() override { calls << QStringLiteral("start"); }
        void longLoopEnded() override { calls << QStringLiteral("end"); }
        void pumpMessages() override { calls << QStringLiteral("pump"); }
        bool stopRequested() const override { return stop; }
        void clearStop() override { stop = false; }
        QStringList calls;
        bool stop = false;
    } host;
    setLongLoopHost(&host);
    {
        LongLoop outer;
        EXPECT_FALSE(outer.pump());
        {
            LongLoop inner;
            // The stop is raised while the inner loop is running.
            host.stop = true;
            EXPECT_TRUE(inner.pump());
        }
        // After the inner loop ends, the outer pump still reports the stop, so the inner loop's
        // end left the host's stop in place.
        EXPECT_TRUE(outer.pump());
        EXPECT_TRUE(outer.stopRequested());
    }
    setLongLoopHost(nullptr);
    // Each LongLoop's construction calls longLoopStarted, each pump calls pumpMessages once, and
    // each destruction calls longLoopEnded, giving the nesting order shown.
    EXPECT_EQ(host.calls, (QStringList{"start", "pump", "start", "pump", "end", "pump", "end"}));
    // After setting nullptr, longLoopHost() returns the plain host, not the recording one.
    EXPECT_NE(&longLoopHost(), static_cast<LongLoopHost *>(&host));
}

// A loop whose steps are short lets the window run at most every 50 ms, yet sees a stop
// at its very next step.
TEST(ShellLoop, PumpingNowAndThenSeesEveryStop)
{
    // Counts how often the loop actually hands control to the window.
    struct CountingHost : LongLoopHost
    {
        void longLoopStarted() override {}
        void longLoopEnded() override {}
        void pumpMessages() override { ++pumps; }
        bool stopRequested() const override { return stop; }
        void clearStop() override { stop = false; }
        int pumps = 0;
        bool stop = false;
    } host;
    setLongLoopHost(&host);
    {
        LongLoop loop;
        QElapsedTimer t;
        t.start();
        int steps = 0;
        // Runs steps back to back for about 120 ms and counts them.
        while (t.elapsed() < 120) {
            EXPECT_FALSE(loop.pumpNowAndThen());
            ++steps;
        }
        // At one pump in 50 ms at most, 120 ms allows up to three. The bound of 4 leaves room for
        // timing slack, and needing more than ten steps per pump shows that most steps skip
        // pumping.
        EXPECT_GE(host.pumps, 1);
        EXPECT_LE(host.pumps, 4) << steps << " steps";
        EXPECT_GT(steps, host.pumps * 10);
        host.stop = true;
        // The stop is seen on the next step, even though less than 50 ms has passed since the last
        // pump, so checking for a stop is not held to the 50 ms rate.
        EXPECT_TRUE(loop.pumpNowAndThen());
    }
    setLongLoopHost(nullptr);
}

// ---- the version check

class VersionCheck : public ::testing::Test
{
protected:
    // One FTPS peer serves every test of the suite. A start failure is kept in s_error, so that
    // SetUp fails each test with its text instead of the suite failing silently.
    static void SetUpTestSuite()
    {
        s_peer = std::make_unique<FtpsPeer>();
        if (!s_peer->start())
            s_error = s_peer->errorText();
    }
    static void TearDownTestSuite() { s_peer.reset(); }
    // Each test starts with the peer's password stored under the update server's key in an
    // in-memory secret store, and with no version file left on the server by an earlier test.
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        setSecretStore(&m_secrets);
        m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        QFile::remove(s_peer->pathOf(QStringLiteral("TolvarVersion.txt")));
    }
    void TearDown() override { setSecretStore(nullptr); }

    // Builds the update settings for the peer, trusting the test certificate, with a connect
    // timeout of 5000 and a transfer timeout of 10000, and converts them with updateServerConfig
    // as the program would.
    UpdateServerConfig config() const
    {
        TSettings s;
        s.srUpdateHost = s_peer->host();
        s.irUpdatePort = s_peer->port();
        s.srUpdateUser = s_peer->user();
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = 5000;
        s.irNetTimeout = 10000;
        return updateServerConfig(s);
    }

    static std::unique_ptr<FtpsPeer> s_peer;
    static QString s_error;
    MemorySecretStore m_secrets;
    // The data folder that UpDateAvailable receives; after each call it must stay free of the
    // downloaded version file.
    QTemporaryDir m_data;
};
// Static members of the fixture, shared by every test in the suite.
std::unique_ptr<FtpsPeer> VersionCheck::s_peer;
QString VersionCheck::s_error;

// UpDateAvailable downloads the server's version file and reports true only when it names a build
// newer than the given one. The raw file text is put into the last argument.
TEST_F(VersionCheck, OnlyANewerBuildOnTheServerIsAnUpdate)
{
    struct Case
    {
        QByteArray file;
        bool update;
    };
    const Case cases[] = {
        {"1.4.2.118\r\n", false}, // the own build and a line break
        {"  1.4.2.118\t\r\n", false},
        {"1.4.2.118.0", false},   // the same build written longer
        {"1.4.2.117\r\n", false}, // older: never offered
        {"1.3.9.999", false},
        {"1.4.2.119", true},
        {"1.5", true},
        {"1.4.2.118b", false}, // no order can be told: not offered
        {"", false},
    };
    for (const Case &c : cases) {
        s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), c.file);
        // Preset to a non-empty value, so the check shows the output is overwritten even when the
        // file is empty.
        QString serverBuild = QStringLiteral("old");
        EXPECT_EQ(UpDateAvailable(config(), m_data.path(), QStringLiteral("1.4.2.118"), serverBuild), c.update) << c.file.data();
        // The text comes back as it is on the server, line break and blanks included.
        EXPECT_EQ(serverBuild, QString::fromLatin1(c.file));
        EXPECT_FALSE(QFile::exists(m_data.path() + QStringLiteral("/TolvarVersion.txt")));
    }
}

// Each kind of failure gives false instead of an exception, even though the server offers a newer
// build throughout.
TEST_F(VersionCheck, EveryFailureIsNoUpdate)
{
    s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), "9.9.9.9\r\n");
    QString build;

    UpdateServerConfig noHost = config();
    noHost.host.clear();
    EXPECT_FALSE(UpDateAvailable(noHost, m_data.path(), QStringLiteral("1.0"), build));

    // A wrong password is tried, then the right one is put back for the steps that follow.
    m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), QStringLiteral("Wrong-Pass-1"));
    EXPECT_FALSE(UpDateAvailable(config(), m_data.path(), QStringLiteral("1.0"), build));
    m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());

    UpdateServerConfig untrusted = config();
    // Without the test CA file the server's certificate is not accepted, so the check fails.
    untrusted.net.caFile.clear();
    EXPECT_FALSE(UpDateAvailable(untrusted, m_data.path(), QStringLiteral("1.0"), build));

    // Binds a free local port and then closes it, so connecting to that port is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    UpdateServerConfig unreachable = config();
    unreachable.port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(UpDateAvailable(unreachable, m_data.path(), QStringLiteral("1.0"), build));

    QFile::remove(s_peer->pathOf(QStringLiteral("TolvarVersion.txt")));
    // The version file is missing from the server.
    EXPECT_FALSE(UpDateAvailable(config(), m_data.path(), QStringLiteral("1.0"), build));
    // None of the failed attempts leaves a file in the data folder.
    EXPECT_TRUE(QDir(m_data.path()).entryList(QDir::Files).isEmpty());

    // The same server with the right account does offer it.
    s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), "9.9.9.9\r\n");
    // The control case: the same setup, with everything in place, does report the update.
    EXPECT_TRUE(UpDateAvailable(config(), m_data.path(), QStringLiteral("1.0"), build));
}

} // namespace
