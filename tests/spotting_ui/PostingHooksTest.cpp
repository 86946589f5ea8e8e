// The Merged Spots window's posting, logging and re-spotting commands, through its popup menu
// with the program's hooks and the live settings.
#include "FakeToolWindows.h"
#include "HttpFake.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "spotting/ui/PnPSpots.h"
#include "spotting/ui/PostingHooks.h"
#include "spotting/ui/SpotGridModel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 5, 7));
const QString Rule = QString(29, QLatin1Char('-'));

// Every spot gets actID 4711, which the DELETE reply registered in SetUp embeds in its path. The
// spotter is the configured user. The location holds an ampersand and double quotes, so the
// clipboard check can show them arriving unescaped.
SpotRecord spotOf(const char *call, const char *cls, const char *site, const char *mode = "SSB")
{
    SpotRecord r;
    r.actTime = kNow.toUTC();
    r.actID = 4711;
    r.actCallSign = QString::fromLatin1(call);
    r.actClass = QString::fromLatin1(cls);
    r.actSiteID = QString::fromLatin1(site);
    r.actMode = QString::fromLatin1(mode);
    r.actFreq = QStringLiteral("7.144");
    r.actLocation = QStringLiteral("Big Hill & \"Co\"");
    r.actSpotter = QStringLiteral("VK1ME");
    return r;
}

class PostingHooksTest : public ::testing::Test
{
protected:
    // The dialog, clock and activity-log seams are installed before any window exists. The
    // ParksnPeaks and POTA base URLs both point at the one HTTPS fake, which is trusted through
    // the test certificate's CA file. QRZ logging is off and UDP logging on, so a logged contact
    // leaves as a datagram on the local socket.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setClock(&clock);
        setActivityLog(&log);
        TSettings &s = settings();
        s.srExeDir = sandbox.root() + QStringLiteral("/exe/");
        s.srCallSign = QStringLiteral("VK1ME");
        s.srPnpUser = QStringLiteral("VK1ME");
        s.srPnpAPIKey = QStringLiteral("key\"1");
        // One fake serves both services, and the request path alone tells them apart.
        s.srPnPBaseUrl = s.srPotaApiBaseUrl = fake.baseUrl();
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = s.irNetTimeout = 5000;
        s.brLogUDP = true;
        s.brLogQRZ = false;
        s.srLogAddress = QStringLiteral("127.0.0.1");
        // Binding to port 0 lets the system pick a free port. It has to happen before localPort()
        // is copied into irLogPort.
        udp.bind(QHostAddress::LocalHost, 0);
        s.irLogPort = udp.localPort();
        // The online probe asks ParksnPeaks for a known callsign.
        fake.setReply("GET", "/api/users/VK2JDL", 200, "[{\"callSign\":\"VK2JDL\"}]");
        fake.setReply("POST", "/api/SPOT", 200, "Spotted", "text/plain");
        fake.setReply("POST", "/spot", 200, "[{\"spotter\":\"VK1ME\"}]");
        // The reply is keyed by the path with the raw quote. The deletion test then checks that
        // the request target carries the quote percent-encoded.
        fake.setReply("GET", "/api/DELETE/SPOT/4711/VK1ME/key\"1", 200, "\"Success\"");
    }
    void TearDown() override
    {
        // The window is deleted first, while the seams and spot table it was built with are still
        // installed.
        delete window;
        setSpotTable(nullptr);
        setActivityLog(nullptr);
        setClock(nullptr);
        setDialogPresenter(nullptr);
    }

    // Builds and installs the spot table, then builds the hooks. The connection lambda hands out
    // the fixture's connection on each call, and respot values for parks are appended to handed.
    // Call it once per test, because window is overwritten and only the last one is deleted.
    void open(const QList<SpotRecord> &spots)
    {
        auto t = std::make_shared<SpotTable>();
        for (const SpotRecord &s : spots)
            t->insert(s);
        setSpotTable(t);
        PnPSpotsHooks hooks = spotPostingHooks(&shell, [this] { return conn; }, [this](const RespotValues &v) { handed << v; });
        window = new TPnPSpots(nullptr, hooks);
        window->show();
    }
    // Selects the row's Callsign cell and runs the popup's prepare handler before triggering the
    // action by its object name, as opening the menu would.
    void popup(int row, const char *action)
    {
        window->findChild<TvexaGrid *>(QStringLiteral("DBGrid1"))
            ->setCurrentIndex(window->model()->index(row, SpotGridModel::Callsign));
        window->PopupActionBar1Popup();
        window->popupAction(QString::fromLatin1(action))->trigger();
    }
    // Waits at most waitMs for the first datagram, then drains whatever is queued. It returns an
    // empty list if nothing arrives in time.
    QList<QByteArray> datagrams(int waitMs)
    {
        QList<QByteArray> all;
        udp.waitForReadyRead(waitMs);
        while (udp.hasPendingDatagrams())
            all << udp.receiveDatagram().data();
        return all;
    }
    // Returns -1 when the count query yields no row.
    int spotsRows()
    {
        DbQuery q(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS"));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }

    SettingsSandbox sandbox;
    HttpFake fake{HttpFake::Scheme::Https};
    QUdpSocket udp;
    TempDb db;
    // Declared after db, so the temp database exists before this connection is opened from it.
    QSqlDatabase conn = db.open(QStringLiteral("hooks"));
    ScriptedDialogs dlg;
    FakeClock clock{kNow};
    MemoryActivityLog log;
    FakeShellWindow shell;
    QList<RespotValues> handed;
    TPnPSpots *window = nullptr;
};

} // namespace

// The leading star and the /P are stripped from the logged call, giving CALL:4 for VK2X. The
// comment is the class, a space and the site: 4 + 1 + 10 = 15 characters. The record starts with
// QSO_DATE and ends with EOR. One SPOTS row is written and brLogSpot is set.
TEST_F(PostingHooksTest, LogThisContactSendsTheDatagramAndKeepsTheSummit)
{
    open({spotOf("*VK2X/P", "SOTA", "VK2/HU-001"), spotOf("VK3Y", "POTA", "VK-0001", "FT8")});
    dlg.answer(ModalResult::mrOk);
    popup(0, "LogthisContactNow1");
    ASSERT_EQ(dlg.captions(), QStringList({"Log as Contact"}));
    const QList<QByteArray> got = datagrams(3000);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("<QSO_DATE:8>"));
    EXPECT_TRUE(got[0].contains("\r\n <CALL:4>VK2X\r\n"));
    EXPECT_TRUE(got[0].contains("\r\n <COMMENT:15>SOTA VK2/HU-001\r\n"));
    EXPECT_TRUE(got[0].endsWith(" <EOR>\r\n"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Call: VK2X")));
    EXPECT_EQ(spotsRows(), 1);
    EXPECT_TRUE(settings().brLogSpot);

    // A digital spot asks first; Cancel ends it.
    dlg.dialogs.clear();
    dlg.answer(ModalResult::mrCancel);
    popup(1, "LogthisContactNow1");
    EXPECT_EQ(dlg.captions(), QStringList({"Log Digital"}));
    // Nothing is expected, so a short 100 ms wait is enough. The SPOTS count stays at 1, so no row
    // is written.
    EXPECT_TRUE(datagrams(100).isEmpty());
    EXPECT_EQ(spotsRows(), 1);
}

// The SOTA spot is posted as JSON with the star removed and /P kept. The quote in the API key is
// escaped in the body. The clipboard gets the class and the location. The *POTA spot is not
// posted; it goes to the respot callback with its class untouched, so the request count stays at
// 1.
TEST_F(PostingHooksTest, RespotPostsSummitsAndHandsParksOn)
{
    open({spotOf("*VK2X/P", "SOTA", "VK2/HU-001"), spotOf("VK3Y", "*POTA", "VK-0001")});
    dlg.answer(ModalResult::mrOk);
    popup(0, "Respotthisactivation1");
    EXPECT_EQ(shell.parkCaption, QStringLiteral(" re-spotting...."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SOTA Big Hill & \"Co\""));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().path, QByteArray("/api/SPOT"));
    EXPECT_EQ(fake.lastRequest().body,
              QByteArray("{\"actClass\":\"SOTA\",\"actCallsign\":\"VK2X/P\",\"freq\":\"7.144\",\"actSite\":\"VK2/HU-001\","
                         "\"mode\":\"SSB\",\"comments\":\" via  [Tolvar]\",\"userID\":\"VK1ME\",\"APIKey\":\"key\\\"1\"}"));
    // The API key must not appear in any activity-log line.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("key\"1"))) << line.toStdString();
    EXPECT_TRUE(handed.isEmpty());

    popup(1, "Respotthisactivation1");
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].Callsign, QStringLiteral("VK3Y"));
    EXPECT_EQ(handed[0].actClass, QStringLiteral("*POTA"));
    EXPECT_EQ(fake.requests().size(), 1);
}

// The QRT post goes to the POTA /spot path with no Content-Type header. Frequency 7.144 becomes
// "7144", and mode is DATA even though the spot's mode is SSB. The log then ends with a success
// line stamped from the fake clock, followed by Rule.
TEST_F(PostingHooksTest, QrtSpotAndDeletionReachTheServices)
{
    SpotRecord pota = spotOf("VK3Y", "*POTA", "VK-0001");
    SpotRecord own = spotOf("VK4Z", "WWFF", "VKFF-0001");
    open({pota, own});
    dlg.answer(ModalResult::mrOk);
    popup(0, "SetPOTAQRT1");
    ASSERT_EQ(fake.requests().size(), 1);
    const RecordedRequest qrt = fake.lastRequest();
    EXPECT_EQ(qrt.method, QByteArray("POST"));
    EXPECT_EQ(qrt.path, QByteArray("/spot"));
    EXPECT_TRUE(qrt.header("Content-Type").isEmpty());
    EXPECT_EQ(qrt.body, QByteArray("{\"activator\": \"VK3Y\", \"spotter\": \"VK1ME\", \"frequency\": \"7144\", "
                                   "\"reference\": \"VK-0001\", \"mode\": \"DATA\", \"source\": \"Web\", "
                                   "\"comments\": \"QRT now [Tolvar]\"}"));
    // mid(size - 2) keeps only the last two log lines.
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              QStringList({QStringLiteral("14.03.2025 09:05:07: POTA Spot: Success!"), Rule}));

    dlg.answer(ModalResult::mrOk);
    popup(1, "DeleteSpot1");
    ASSERT_EQ(fake.requests().size(), 2);
    // target keeps the encoded form, so the quote in the key shows as %22.
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/DELETE/SPOT/4711/VK1ME/key%221"));
    EXPECT_EQ(dlg.messages, QStringList({"Spot Deleted Successfully."}));
}
