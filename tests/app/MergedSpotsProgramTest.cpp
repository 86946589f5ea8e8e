// The Merged Spots window as the program makes it, with the program's spot services against
// the three services on loopback: the tables the main window builds reach the open grid, a
// threaded first open shows the worker's rows, and a popup command keeps its spot.
#include "HttpFake.h"
#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "Wait.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotFile.h"
#include "spotting/SpotWorker.h"
#include "spotting/ui/PnPSpots.h"
#include "spotting/ui/SpotGridModel.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QByteArray dataFile(const char *relative)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One ParksnPeaks spot, newer than every recorded POTA spot.
const QByteArray kPnPSpot = R"([{"actTime":"2026-10-05 01:58:00","actID":"2106759","actSiteID":"VKFF-0490",)"
                            R"("actCallsign":"VK2EG","actMode":"SSB","actFreq":"14.244","actClass":"WWFF",)"
                            R"("altClass":"","actLocation":"Tomaree National Park","altLocation":"",)"
                            R"("actComments":"QRV","actSpoter":"VK2IO","WWFFid":"VKFF-0490"}])";

// The order in SetUp matters. The seams are installed and the settings store is written before
// StartProgram, and the service replies and network settings are applied after the program has
// started. TearDown waits for running fetches, deletes the windows, and then clears each seam in
// reverse order.
class MergedSpotsProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The loopback HTTPS fake must be listening before its baseUrl is copied into the three
        // service URLs below.
        ASSERT_TRUE(services.isListening());
        setDialogPresenter(&dlg);
        setClock(&clock);
        setUrlOpener(&urls);
        setSpotFeed(&spots);
        {
            // The store lives in its own scope, so it is synced and released before StartProgram
            // runs.
            auto store = openSettingsStore();
            store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
            store->sync();
        }
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        shell = started.mainWindow;
        // If the program fails to start, the dialog messages captured by ScriptedDialogs explain
        // why.
        ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();

        // The online probe asks for a known user; the other users are not known.
        services.setReply("GET", "/api/users/VK2JDL", 200, R"([{"callSign":"VK2JDL","alsoKnownAs":"John"}])");
        // ParksnPeaks returns no spots by default, so the grid starts with only the POTA rows.
        // Tests that need a ParksnPeaks row replace this reply with kPnPSpot.
        services.setReply("GET", "/api/ALL/", 200, "[]");
        serveSpots("pota/pota_spot_activator_vk_built.json");
        services.setReply("GET", "/api/spots/wwff/", 200, dataFile("cqgma/cqgma_spots_wwff_built.json"));
        TSettings &s = settings();
        // One fake serves all three base addresses. CQGMA fetching is turned off, so GMA rows
        // appear only when a test triggers the Test SFTP command.
        s.srPnPBaseUrl = s.srPotaApiBaseUrl = s.srCQGMAWebSite = services.baseUrl();
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = s.irNetTimeout = 5000;
        s.brGetPOTASpots = s.brGetPnPSpots = true;
        s.brGetCQGMASpots = false;
        s.srProgramPrefix = QStringLiteral("VK");
        s.srExportDir = sandbox.root();
        // The refresh interval is in milliseconds; 60000 appears in every caption as "Interval 1
        // Minute(s)".
        s.irSpotRefresh = 60000;
        s.nSpotAge = 30;
    }
    void TearDown() override
    {
        // Polls every 10 ms for at most 1000 rounds, about 10 seconds, until no worker or fetch is
        // running. This keeps in-flight work from reaching windows that are about to be deleted.
        for (int i = 0; i < 1000 && (spotWorkerRunning() || SpotRefresher::runningFetches() > 0); ++i)
            QTest::qWait(10);
        delete started.mainWindow;
        delete started.dataModule;
        // Clears the shared spot table that the tests compare with the model's table, so no table
        // carries over to the next test.
        setSpotTable(nullptr);
        setToolWindowMaker(nullptr);
        setSpotFeed(nullptr);
        setUrlOpener(nullptr);
        setClock(nullptr);
        setDialogPresenter(nullptr);
    }

    void serveSpots(const char *potaFile)
    {
        const QByteArray pota = dataFile(potaFile);
        ASSERT_FALSE(pota.isEmpty()) << potaFile;
        services.setReply("GET", "/spot/activator", 200, pota);
    }
    // "Spots" of the main window; the window it opens or brings to the front.
    TPnPSpots *spotsCommand()
    {
        shell->action(QStringLiteral("acnPnPSpots"))->trigger();
        // A second call while the window is open returns the same window; TheMainWindowsRefresh
        // checks this.
        return heldWindow(shell->toolWindows().pnpSpots, maker.pnpSpots);
    }
    // Whether the window's "Refresh" ended with a refresh counted.
    static bool refreshWindow(TPnPSpots *window)
    {
        // The count is taken before the click. Success needs both a higher count and no fetch in
        // progress, so a refresh that is still running does not count. Returns false after the
        // 20-second limit.
        const int before = window->spotRefreshes();
        window->BtnRefreshClick();
        return waitUntil([&] { return window->spotRefreshes() > before && !window->gettingSpots(); }, 20000);
    }
    // Only activity-log lines that report a finished refresh, in the order they were written.
    QStringList refreshedLines() const { return shell->activityLogLines().filter(QStringLiteral("Spots Refreshed (")); }
    static QString caption(TPnPSpots *window)
    {
        return window->findChild<QLabel *>(QStringLiteral("stSpotsInView"))->text();
    }
    static QStringList callsigns(TPnPSpots *window)
    {
        QStringList out;
        // Callsigns in model row order, which is the order the grid shows.
        for (int row = 0; row < window->model()->rowCount(); ++row)
            out << window->model()->record(row)->actCallSign;
        return out;
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    // 2026-10-05 02:00 UTC: the recorded VK spots are minutes old.
    FakeClock clock{QDateTime(QDate(2026, 10, 5), QTime(12, 0), QTimeZone(10 * 3600))};
    RecordingUrlOpener urls;
    // HTTPS, so requests must verify the fake against the CA file set as srCAFile.
    HttpFake services{HttpFake::Scheme::Https};
    OnlineSpotFeed spots;
    TempDb db;
    RecordingWindowMaker maker;
    StartedProgram started;
    TfrmShell *shell = nullptr;
};

// Row order expected from the recorded POTA file when no other spots are present.
const QStringList kVkSpots = {"VK3ABC", "ZL1XYZ", "VK7PQR", "VK4GHI", "VK6MNO"};

} // namespace

TEST_F(MergedSpotsProgram, AThreadedFirstOpenShowsTheWorkersRowsAndLogsOnce)
{
    // Set before the first open, so the first open itself goes through the worker thread.
    settings().brUseThreads = true;
    TPnPSpots *window = spotsCommand();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The rows come with the worker's report, not with the window's first timer tick.
    ASSERT_TRUE(waitUntil([&] { return window->model()->rowCount() > 0; }, 20000));
    EXPECT_EQ(window->model()->rowCount(), 5);
    EXPECT_EQ(callsigns(window), kVkSpots);
    // The grid's table matches the spot file written under srExportDir, which is the sandbox root.
    EXPECT_EQ(*window->model()->table(), readSpotFile(spotFilePath(sandbox.root())));
    // The program's shared spot table and the model hold the same table object, not just equal
    // contents.
    EXPECT_EQ(spotTable(), window->model()->table());
    EXPECT_EQ(caption(window), QStringLiteral(" 5 Spot(s) in View; Interval 1 Minute(s) "));
    EXPECT_EQ(window->spotRefreshes(), 1);
    EXPECT_FALSE(window->gettingSpots());
    // Waits a little longer so that a late second report from the worker would show up as a
    // duplicate log line.
    QTest::qWait(200);
    const QStringList lines = refreshedLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(":- Spots Refreshed (1); Latest Spot: 01:55:00 UTC - Background "
                                                    "Thread - New Spot")))
        << lines.at(0).toStdString();

    // The window's own threaded refresh counts on.
    ASSERT_TRUE(refreshWindow(window));
    EXPECT_EQ(window->model()->rowCount(), 5);
    // The window's own refresh adds exactly one more log line, numbered 2.
    ASSERT_EQ(refreshedLines().size(), 2);
    EXPECT_TRUE(refreshedLines().at(1).contains(QStringLiteral("Spots Refreshed (2)")));
}

TEST_F(MergedSpotsProgram, TheMainWindowsRefreshAndTestSftpReachTheOpenGrid)
{
    TPnPSpots *window = spotsCommand();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(callsigns(window), kVkSpots);

    // "Spots" again with the window open: the new table is the one in the grid.
    services.setReply("GET", "/api/ALL/", 200, kPnPSpot);
    // The ParksnPeaks spot at 01:58 is newer than every POTA spot, so it sorts into row 0 and
    // brings the total to 6 rows.
    EXPECT_EQ(spotsCommand(), window);
    EXPECT_EQ(window->model()->rowCount(), 6);
    EXPECT_EQ(window->model()->record(0)->actCallSign, QStringLiteral("*VK2EG"));
    EXPECT_EQ(window->model()->table(), spotTable());
    EXPECT_EQ(caption(window), QStringLiteral(" 6 Spot(s) in View; Interval 1 Minute(s) "));

    // Help > "Test SFTP": the CQGMA spots join the grid's table.
    shell->action(QStringLiteral("estLog1"))->trigger();
    EXPECT_EQ(window->model()->table(), spotTable());
    ASSERT_GT(window->model()->rowCount(), 6);
    // Every row beyond the first six must have class GMA. For example, with 9 rows, exactly 3 are
    // GMA.
    int gma = 0;
    for (const SpotRecord &r : window->model()->table()->rows())
        gma += r.actClass == QLatin1String("GMA") ? 1 : 0;
    EXPECT_EQ(gma, window->model()->rowCount() - 6);
    EXPECT_EQ(caption(window),
              QStringLiteral(" %1 Spot(s) in View; Interval 1 Minute(s) ").arg(window->model()->rowCount()));
}

TEST_F(MergedSpotsProgram, ARefreshWhileThePopupIsOpenLeavesItsCommandsOnTheChosenSpot)
{
    TPnPSpots *window = spotsCommand();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(callsigns(window), kVkSpots);
    auto *grid = window->findChild<TvexaGrid *>(QStringLiteral("DBGrid1"));
    grid->setCurrentIndex(window->model()->index(3, SpotGridModel::Location)); // VK4GHI
    // Opening the popup fixes the spot its commands act on. After the refresh, row 3 holds another
    // callsign, yet the commands below must still use VK4GHI.
    window->PopupActionBar1Popup();

    // The timer's refresh swaps in a table with a newer spot on top; the grid goes to it.
    services.setReply("GET", "/api/ALL/", 200, kPnPSpot);
    ASSERT_TRUE(refreshWindow(window));
    ASSERT_EQ(window->model()->record(0)->actCallSign, QStringLiteral("*VK2EG"));

    // Cancelling the log dialog means nothing is logged; the test checks only the dialog's
    // contents.
    dlg.answer(ModalResult::mrCancel);
    window->popupAction(QStringLiteral("LogthisContactNow1"))->trigger();
    ASSERT_EQ(dlg.captions(), QStringList{QStringLiteral("Log as Contact")});
    EXPECT_TRUE(dlg.dialogs.at(0).lines.contains(QStringLiteral("Callsign:        VK4GHI")))
        << dlg.dialogs.at(0).lines.join(QLatin1Char('|')).toStdString();
    window->popupAction(QStringLiteral("QRZLookup1"))->trigger();
    window->popupAction(QStringLiteral("SiteDetails1"))->trigger();
    // Both commands use the popup's spot: the QRZ page for its callsign and the POTA page for its
    // park.
    EXPECT_EQ(urls.urls, QList<QUrl>({QUrl(QStringLiteral("https://www.qrz.com/db/VK4GHI")),
                                      QUrl(QStringLiteral("https://pota.app/#/park/VK-0789"))}));
}

TEST_F(MergedSpotsProgram, CommandsOnAnEmptyGridSayNoSpotIsSelected)
{
    // POTA returns an empty list here, and ParksnPeaks already returns one, so the grid has no
    // rows.
    services.setReply("GET", "/spot/activator", 200, "[]");
    TPnPSpots *window = spotsCommand();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->model()->rowCount(), 0);
    auto *stPark = shell->findChild<QLabel *>(QStringLiteral("stPark"));
    stPark->setText(QString());
    for (const char *command : {"Respotthisactivation1", "LogthisContactNow1"}) {
        // The popup is opened before each command, as a right click would do.
        window->PopupActionBar1Popup();
        window->popupAction(QString::fromLatin1(command))->trigger();
    }
    // Each command shows its message once and opens no dialog.
    EXPECT_EQ(dlg.messages, QStringList({"No spot selected...", "No spot selected..."}));
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(stPark->text(), QStringLiteral(" re-spotting...."));
}

// Today's POTA reply names the Australian parks "AU-": a VK user sees them in line and on the
// worker thread.
TEST_F(MergedSpotsProgram, TodaysPotaReplyKeepsTheAustralianParksInBothModes)
{
    clock.set(QDateTime(QDate(2026, 10, 4), QTime(23, 56), QTimeZone::utc()));
    serveSpots("pota/pota_spot_activator_2026_63_spots.json");
    const QStringList australian = {"VK4TNT", "VK4DND", "VK1JIM"};

    TPnPSpots *window = spotsCommand();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(callsigns(window), australian);
    // The site keeps the "AU-" prefix as POTA sent it; the VK user still sees these rows.
    EXPECT_EQ(window->model()->record(0)->actSiteID, QStringLiteral("AU-10070"));

    settings().brUseThreads = true;
    // An empty table goes in first, so rows seen after the threaded refresh can only have come
    // from the worker.
    window->setDataSource(std::make_shared<SpotTable>());
    ASSERT_TRUE(refreshWindow(window));
    EXPECT_EQ(callsigns(window), australian);
    EXPECT_TRUE(refreshedLines().last().contains(QStringLiteral(" - Background Thread")))
        << refreshedLines().last().toStdString();
}
