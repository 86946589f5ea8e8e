/*
 * Checks the online probe CheckOnline against local fake servers, then runs the conversion batch
 * with the real probe and the real park-list check. The probe sends one GET for a user record and
 * counts any HTTP reply as online, whatever its status or body. A refused connection, a
 * certificate the configured CA file does not vouch for, or a server that never answers counts as
 * offline. The stalled case also counts paint events to show the window is still drawn while the
 * probe waits. The batch tests pair an HTTP fake for the probe with a suite-wide FTPS peer that
 * publishes park lists, and make a list stale or current through the POTAPROG row the check reads.
 */
#include "BatchTestSupport.h"
#include "FtpsPeer.h"
#include "HttpFake.h"
#include "TestCert.h"
#include "conversion/ParkListCheck.h"
#include "services/OnlineProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// Reads a canned service reply. The folder is a compile-time string literal joined to the
// subfolder, so the name passed is only the file under it.
QByteArray pnpFixture(const QString &name)
{
    return readAll(QStringLiteral(TOLVAR_TEST_DATA_DIR "/parksnpeaks/") + name);
}

// Every probe here gets a 5 s connect limit and a 10 s total limit unless a test shortens it. The
// test CA file is set so the HTTPS fake's certificate verifies.
ParksnPeaksConfig probeConfig(const QString &baseUrl, int totalTimeoutMs = 10000)
{
    ParksnPeaksConfig c;
    c.baseUrl = baseUrl;
    c.net.connectTimeoutMs = 5000;
    c.net.totalTimeoutMs = totalTimeoutMs;
    c.net.caFile = testCert().certFile;
    return c;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // Returns false so the paint still reaches the window; the filter only counts.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// One scripted reply of the fake, as status and body, with the probe result expected for it.
// PrintTo makes gtest print the label instead of the raw bytes.
struct ProbeCase
{
    const char *label;
    int status;
    QByteArray body;
    bool online;
    friend void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.label; }
};

class BatchOnlineProbe : public ::testing::TestWithParam<ProbeCase>
{
};

// Any answer of ParksnPeaks, an error or "No Match" too, means the internet is there.
TEST_P(BatchOnlineProbe, TheServiceAnswerDecides)
{
    const ProbeCase &c = GetParam();
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/api/users/VK2JDL", c.status, c.body);

    // The probe must make exactly one request, to the user path, and decide from the reply alone.
    EXPECT_EQ(CheckOnline(probeConfig(fake.baseUrl())), c.online);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().path, QByteArray("/api/users/VK2JDL"));
}

// Every case expects online: a known record, a "No Match" string with or without a line end,
// blanks only, a 503 with no body, and any other JSON. The name generator turns each label into
// the test's name.
INSTANTIATE_TEST_SUITE_P(
    Replies, BatchOnlineProbe,
    ::testing::Values(ProbeCase{"KnownCallsign", 200, pnpFixture(QStringLiteral("pnp_callsign_VK2JDL.json")), true},
                      ProbeCase{"NoMatch", 200, "\"No Match\"", true},
                      ProbeCase{"NoMatchWithLineEnd", 200, "\"No Match\"\n", true},
                      ProbeCase{"BlanksOnly", 200, "\r\n", true},
                      ProbeCase{"ErrorStatusWithoutBody", 503, "", true},
                      ProbeCase{"AnyOtherReply", 200, pnpFixture(QStringLiteral("pnp_callsign_missing.json")), true}),
    [](const ::testing::TestParamInfo<ProbeCase> &i) { return std::string(i.param.label); });

TEST(BatchOnlineProbeFailures, NoServiceReadsAsOffline)
{
    // Listening on an OS-chosen port and then closing it leaves a port with no server behind it,
    // so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(CheckOnline(probeConfig(QStringLiteral("http://127.0.0.1:%1").arg(port))));

    HttpFake tls(HttpFake::Scheme::Https);
    ASSERT_TRUE(tls.isListening());
    tls.setReply("GET", "/api/users/VK2JDL", 200, "{}");
    ParksnPeaksConfig untrusted = probeConfig(tls.baseUrl());
    // With the CA file cleared, the fake's certificate does not verify and the probe reads
    // offline. The same server with the CA file set reads online next, so only trust makes the
    // difference.
    untrusted.net.caFile.clear();
    EXPECT_FALSE(CheckOnline(untrusted));
    EXPECT_TRUE(CheckOnline(probeConfig(tls.baseUrl())));
}

TEST(BatchOnlineProbeFailures, AStalledServiceTimesOutAsOfflineWhileTheWindowKeepsPainting)
{
    StalledServer stalled;
    ASSERT_GT(stalled.port(), 0);
    QWidget window;
    window.resize(200, 100);
    window.show();
    PaintCounter counter;
    window.installEventFilter(&counter);
    QTimer repaint;
    // Asks for a repaint every 20 ms, but paints happen only while something processes events.
    QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
    repaint.start(20);
    // Flushes the paints from showing the window, then resets the count so that only paints during
    // the probe are counted.
    QCoreApplication::processEvents();
    counter.paints = 0;

    // The 1500 ms total limit ends the wait on a server that never answers. A probe that blocked
    // without processing events would leave the paint count at zero.
    EXPECT_FALSE(CheckOnline(probeConfig(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()), 1500)));

    repaint.stop();
    EXPECT_GT(counter.paints, 0) << "the window froze during the request";
}

TEST(BatchOnlineProbeFailures, TheProgramsProbeTakesTimeOutsAndCertificateFromTheSettings)
{
    TSettings s;
    s.irNetConnectTimeout = 1234;
    s.irNetTimeout = 5678;
    s.srCAFile = QStringLiteral("/etc/own-ca.pem");
    // Copies the two timeouts and the CA file from the settings into net, and leaves baseUrl at
    // the default of a fresh config.
    const ParksnPeaksConfig c = parksnPeaksConfig(s);
    EXPECT_EQ(c.net.connectTimeoutMs, 1234);
    EXPECT_EQ(c.net.totalTimeoutMs, 5678);
    EXPECT_EQ(c.net.caFile, QStringLiteral("/etc/own-ca.pem"));
    EXPECT_EQ(c.baseUrl, ParksnPeaksConfig().baseUrl);
}

// ---- the batch with the real probe and the real park-list check

class BatchWithRealChecks : public BatchFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The server first: a child started while the database file is open would hold its lock.
        s_peer = std::make_unique<FtpsPeer>();
        // The start result is kept and asserted in each test's SetUp. A failed peer then fails
        // every test with its error text instead of breaking the suite setup.
        s_started = s_peer->start();
        BatchFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        s_peer.reset();
        BatchFixture::TearDownTestSuite();
    }

    // Gives the real park-list check the peer's password through the secrets sandbox and removes
    // any list a previous test published. It also turns off both the start-up check and the
    // found-current flag, so the batch checks before each log.
    void SetUp() override
    {
        BatchFixture::SetUp();
        ASSERT_TRUE(s_started) << s_peer->errorText().toStdString();
        ASSERT_TRUE(fake.isListening());
        ASSERT_TRUE(m_data.isValid());
        sandbox.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        QDir(s_peer->pathOf(QStringLiteral("updates"))).removeRecursively();
        TSettings &s = settings();
        s.brCheckParksOnStart = false;
        s.bmCheckedOK = false;
        s.srProgramPrefix = QStringLiteral("VK");
        // An answer on the user path makes the real probe read online.
        fake.setReply("GET", "/api/users/VK2JDL", 200, pnpFixture(QStringLiteral("pnp_callsign_VK2JDL.json")));
    }

    // Both checks are real. The probe goes to the HTTP fake; the park-list check goes to the FTPS
    // peer, downloads into the temporary data folder and uses the test database. The lambdas hold
    // their own copies of config and setup.
    BatchChecks realChecks()
    {
        ParkListCheckSetup setup;
        setup.server.host = s_peer->host();
        setup.server.port = s_peer->port();
        setup.server.user = s_peer->user();
        setup.server.net.caFile = testCert().certFile;
        setup.dataDir = m_data.path();
        setup.db = db;
        BatchChecks checks;
        checks.checkOnline = [config = probeConfig(fake.baseUrl())] { return CheckOnline(config); };
        checks.checkForParkUpdate = [setup](const QString &prefix) { return CheckForParkUpdate(prefix, setup); };
        return checks;
    }

    // Leaves POTAPROG with a single VK row naming the list last imported and its file time. The
    // tests make the list stale or current only through this row.
    void recordImport(const QString &name, const QDateTime &when)
    {
        DbQuery(db, QStringLiteral("DELETE FROM POTAPROG")).exec();
        DbQuery q(db, QStringLiteral("INSERT INTO POTAPROG (PID, PNAME, PREFIX, PACTIVE, LASTIMPORT, IMPORTFILEDATE) "
                                     "VALUES (1, 'Australia', 'VK', 'Y', :LASTIMPORT, :IMPORTFILEDATE)"));
        q.bind(QStringLiteral("LASTIMPORT"), name).bind(QStringLiteral("IMPORTFILEDATE"), when.toLocalTime());
        q.exec();
    }

    // Counts the activity log lines equal to the whole text, not the lines containing it.
    int count(const QString &line) const { return int(log.lines().count(line)); }

    static std::unique_ptr<FtpsPeer> s_peer;
    static bool s_started;
    HttpFake fake;
    QTemporaryDir m_data;
};

std::unique_ptr<FtpsPeer> BatchWithRealChecks::s_peer;
bool BatchWithRealChecks::s_started = false;

TEST_F(BatchWithRealChecks, AnOutOfDateListIsAskedAboutBeforeEveryLogUntilItIsCurrent)
{
    // Whole seconds: the server lists its times to the second.
    QDateTime published = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 2 * 86400, Qt::UTC);
    if (published.toLocalTime().time() == QTime(0, 0))
        published = published.addSecs(1); // midnight would print as the date alone
    // Publishes the new list at a time two days back. The recorded import is sixty days older than
    // that, so the check finds the list out of date.
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_new.csv"), "new list", published);
    recordImport(QStringLiteral("VK2XYZ_Tolvar_VK_old.csv"), published.addDays(-60));
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog("20240101")),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240102.adi"), vkWwffLog("20240102"))};
    // The out-of-date question is answered OK before the first log and Cancel before the second.
    // Only the first log is exported, and the batch ends with ParkListCancel.
    answers[QStringLiteral("Parks List out-of-date")] = {ModalResult::mrOk, ModalResult::mrCancel};

    BatchResult result = run(files, realChecks());

    EXPECT_EQ(result.end, BatchEnd::ParkListCancel);
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi")});
    EXPECT_EQ(count(QStringLiteral("Checking for parks List update")), 2);
    EXPECT_EQ(count(QStringLiteral("is out of date. ")), 2);
    EXPECT_EQ(count(QStringLiteral("Parks List is up-to-date")), 0);
    EXPECT_FALSE(settings().bmCheckedOK);
    // The check downloaded the new list into the data folder, under the prefix.
    EXPECT_EQ(readAll(m_data.filePath(QStringLiteral("VK/VK2XYZ_Tolvar_VK_new.csv"))), QByteArray("new list"));
    // One probe for each check: the probe runs before each park-list check.
    EXPECT_EQ(fake.requests().size(), 2);

    // After the import the list is current: checked once, then no more.
    recordImport(QStringLiteral("VK2XYZ_Tolvar_VK_new.csv"), published);
    log.clear();
    dialogs.dialogs.clear();
    result = run(files, realChecks());
    EXPECT_EQ(result.end, BatchEnd::Completed);
    EXPECT_EQ(result.converted(), 2);
    EXPECT_EQ(count(QStringLiteral("Checking for parks List update")), 1);
    // The report is framed by 62-dash lines and shows the published time in local time as
    // dd.MM.yyyy HH:mm:ss. A 29-dash separator and a blank line follow it.
    EXPECT_EQ(linesFrom(QStringLiteral("Checking for parks List update")).mid(0, 11),
              (QStringList{QStringLiteral("Checking for parks List update"), QString(62, QLatin1Char('-')),
                           QStringLiteral("Your parks list for Prefix: VK"), QStringLiteral("is up to date."),
                           QStringLiteral("Current List Date:   ") +
                               published.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                           QString(), QStringLiteral("You may disable this check process in Preferences."),
                           QString(62, QLatin1Char('-')), QStringLiteral("Parks List is up-to-date"), kSep29, QString()}));
    EXPECT_TRUE(settings().bmCheckedOK);
    // The list was found current before the first log and set bmCheckedOK, so the second log had
    // neither probe nor check: three requests in all.
    EXPECT_EQ(fake.requests().size(), 3);
}

TEST_F(BatchWithRealChecks, OfflineTheListIsNotChecked)
{
    // Offline: the probe's server drops every connection unanswered (any answer would be online).
    ClosingServer closing;
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_other.csv"), "list", QDateTime::currentDateTimeUtc().addDays(-1));
    BatchChecks checks = realChecks();
    // Only the probe is replaced; the park-list check stays real, yet it never runs.
    checks.checkOnline = [config = probeConfig(closing.baseUrl())] { return CheckOnline(config); };

    const BatchResult result = run({put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())}, checks);

    EXPECT_EQ(result.end, BatchEnd::Completed);
    EXPECT_EQ(count(QStringLiteral("Checking for parks List update")), 0);
    // No VK folder was made in the data folder, so nothing was downloaded.
    EXPECT_FALSE(QFileInfo::exists(m_data.filePath(QStringLiteral("VK"))));
    // The user-path fake gets no request, because the probe went to the closing server.
    EXPECT_TRUE(fake.requests().isEmpty());
}
