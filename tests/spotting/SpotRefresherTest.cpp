/*
 * Tests SpotRefresher and the online spot feed against a loopback HTTP fake. The fake serves
 * ParksnPeaks and POTA spot files and answers the users lookup. Each test sends a settings
 * snapshot that points every service at the fake, and checks which table is put in place, the
 * signals, the log lines and how often each callsign's name was requested. Names come from a
 * FirstNameCache that is shared across the synchronous command, the timer road and the worker
 * thread. The cache's timing runs on the fake clock.
 */
#include "HttpFake.h"
#include "SettingsSandbox.h"
#include "SpotFixture.h"
#include "fakes/SeamFakes.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/vexaConst.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotRefresh.h"
#include "spotting/SpotWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The names of a table by callsign (without the never-hunted mark, which only the in-line rows carry).
QMap<QString, QString> namesOf(const SpotTable &table)
{
    // A leading '*' is stripped so that rows from any road can be compared by plain callsign.
    QMap<QString, QString> names;
    for (const SpotRecord &r : table.rows()) {
        QString call = r.actCallSign;
        if (call.startsWith(QLatin1Char('*')))
            call.remove(0, 1);
        names.insert(call, r.actName);
    }
    return names;
}

// A port on 127.0.0.1 where nobody listens.
int closedPortOf()
{
    // The server is destroyed when the function returns, so the port it held has no listener when
    // the caller uses it.
    StalledServer s; // bound, then closed when it goes
    return s.port();
}

} // namespace

// The main window's "Spots" and the Merged Spots window's timer through the one refresher, on
// loopback services whose users lookup counts its requests.
class SpotRefresherTest : public SpotLoopbackSuite
{
protected:
    void SetUp() override
    {
        SpotLoopbackSuite::SetUp();
        // A failed ASSERT in the base SetUp only ends that function, so this check stops the rest
        // of the setup on a broken fake or export directory.
        if (HasFatalFailure())
            return;
        fake.setReply("GET", "/api/ALL/", 200, spotFixture(QStringLiteral("parksnpeaks/pnp_spots_ALL_2023.json")));
        fake.setReply("GET", "/spot/activator", 200,
                      spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")));
        // VK2HRX gets a name, while ZL3RIK gets the reply for an unknown user and so ends up with
        // an empty name.
        fake.setReply("GET", "/api/users/VK2HRX", 200, R"([{"alsoKnownAs":"Harry","callsign":"VK2HRX"}])");
        fake.setReply("GET", "/api/users/ZL3RIK", 200, "\"No Match\"");
        snapshot = settings();
        // Every service address points at the one fake, so each request is recorded in
        // fake.requests().
        snapshot.srPnPBaseUrl = snapshot.srPotaApiBaseUrl = snapshot.srCQGMAWebSite = fake.baseUrl();
        snapshot.irNetConnectTimeout = 3000;
        snapshot.irNetTimeout = 5000;
        snapshot.brGetPnPSpots = snapshot.brGetPOTASpots = true;
        // CQGMA is off and threads are off by default, so only the ParksnPeaks and POTA fetches
        // run, on the calling thread, unless a test turns threads on.
        snapshot.brGetCQGMASpots = false;
        snapshot.brUseThreads = false;
        snapshot.nSpotAge = 30;
        snapshot.srProgramPrefix = QStringLiteral("VK");
        snapshot.srExportDir = exportDir.path();
        // The global settings get the same export directory, so anything read from settings()
        // writes into the temporary directory too.
        settings().srExportDir = exportDir.path();
    }
    void TearDown() override
    {
        // A worker or fetch still running could put a table in place after the reset, so the test
        // waits for both to end before clearing the current table.
        waitFor([] { return !spotWorkerRunning() && SpotRefresher::runningFetches() == 0; });
        setSpotTable(nullptr);
        SpotLoopbackSuite::TearDown();
    }

    int usersAsked(const QByteArray &callsign) const
    {
        // Counts only requests for this exact users path, so each callsign's lookups are counted
        // apart.
        int n = 0;
        for (const RecordedRequest &r : fake.requests())
            if (r.path == "/api/users/" + callsign)
                ++n;
        return n;
    }
    // The timer's road: started, then the table it puts in place.
    SpotTablePtr timerRefresh(SpotRefresher &refresher, const TSettings &s)
    {
        QSignalSpy replaced(&refresher, &SpotRefresher::tableReplaced);
        // Passing no window means the result is never dropped because a window has gone.
        EXPECT_TRUE(refresher.refresh(s, nullptr));
        // Gives nullptr if the one expected tableReplaced signal does not arrive within the
        // waitFor limit, and the caller's ASSERT then fails.
        if (!waitFor([&] { return replaced.count() == 1; }))
            return nullptr;
        return replaced.at(0).at(0).value<SpotRefreshReport>().table;
    }

    SettingsSandbox sandbox;
    TSettings snapshot;
};

TEST_F(SpotRefresherTest, BothRoadsGiveTheSameNamesAndAskEachCallsignOnce)
{
    SpotRefresher refresher([params = s_db->db().params()] { return params; });

    // refreshNow runs synchronously and returns the row count, so the current table and the
    // lookups can be checked at once.
    ASSERT_GT(refresher.refreshNow(snapshot), 0);
    ASSERT_NE(spotTable(), nullptr);
    const QMap<QString, QString> command = namesOf(*spotTable());
    EXPECT_EQ(command.value(QStringLiteral("VK2HRX")), QStringLiteral("Harry"));
    EXPECT_EQ(command.value(QStringLiteral("ZL3RIK")), QString());
    ASSERT_EQ(usersAsked("VK2HRX"), 1);
    ASSERT_EQ(usersAsked("ZL3RIK"), 1);

    const SpotTablePtr timer = timerRefresh(refresher, snapshot);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(namesOf(*timer), command);

    // The spot worker thread (brUseThreads) names them from the same answers.
    TSettings threaded = snapshot;
    threaded.brUseThreads = true;
    const SpotTablePtr worker = timerRefresh(refresher, threaded);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(namesOf(*worker), command);

    // The timer and worker refreshes asked nothing more, since the names already found, including
    // the empty one, came from the shared cache.
    EXPECT_EQ(usersAsked("VK2HRX"), 1);
    EXPECT_EQ(usersAsked("ZL3RIK"), 1);
}

// "No name" is kept for a while, then asked again: a name registered meanwhile shows.
TEST_F(SpotRefresherTest, NoNameIsAskedAgainAfterItsInterval)
{
    SpotRefresher refresher([params = s_db->db().params()] { return params; });
    refresher.refreshNow(snapshot);
    ASSERT_EQ(usersAsked("ZL3RIK"), 1);

    // One minute before the retry interval the empty name is still cached, so ZL3RIK is not asked
    // again.
    clock.advanceSeconds(FirstNameCache::kNoNameRetrySeconds - 60);
    refresher.refreshNow(snapshot);
    EXPECT_EQ(usersAsked("ZL3RIK"), 1);

    fake.setReply("GET", "/api/users/ZL3RIK", 200, R"([{"alsoKnownAs":"Rik","callsign":"ZL3RIK"}])");
    // Now exactly the interval has passed, which the cache test below shows is when an empty name
    // expires.
    clock.advanceSeconds(60);
    const SpotTablePtr timer = timerRefresh(refresher, snapshot);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(usersAsked("ZL3RIK"), 2);
    EXPECT_EQ(namesOf(*timer).value(QStringLiteral("ZL3RIK")), QStringLiteral("Rik"));
    // A name that was found is kept for the run.
    EXPECT_EQ(usersAsked("VK2HRX"), 1);

    // The name found is kept from now on.
    clock.advanceSeconds(FirstNameCache::kNoNameRetrySeconds);
    refresher.refreshNow(snapshot);
    EXPECT_EQ(usersAsked("ZL3RIK"), 2);
}

TEST(FirstNameCacheTest, KeepsNoNameForItsIntervalOnly)
{
    FakeClock clock{utc(2026, 1, 1, 10, 0)};
    setClock(&clock);
    FirstNameCache cache;
    cache.insert(QStringLiteral("VK1AA"), QString());
    cache.insert(QStringLiteral("VK1BB"), QStringLiteral("Bob"));
    struct Case
    {
        qint64 after;
        std::optional<QString> noName, named;
    };
    // An empty name is returned from the cache until exactly kNoNameRetrySeconds have passed. From
    // then on it gives nullopt, meaning "ask again", while a real name stays regardless of time.
    const Case cases[] = {
        {0, QString(), QStringLiteral("Bob")},
        {FirstNameCache::kNoNameRetrySeconds - 1, QString(), QStringLiteral("Bob")},
        {FirstNameCache::kNoNameRetrySeconds, std::nullopt, QStringLiteral("Bob")},
        {10 * FirstNameCache::kNoNameRetrySeconds, std::nullopt, QStringLiteral("Bob")},
    };
    const QDateTime start = clock.now();
    for (const Case &c : cases) {
        clock.set(start.addSecs(c.after));
        EXPECT_EQ(cache.find(QStringLiteral("VK1AA")), c.noName) << c.after;
        EXPECT_EQ(cache.find(QStringLiteral("VK1BB")), c.named) << c.after;
    }
    // A callsign never inserted also gives nullopt.
    EXPECT_EQ(cache.find(QStringLiteral("VK1CC")), std::nullopt);
    // Restores the program's own clock, because this plain test has no TearDown to do it.
    setClock(nullptr);
}

// The command and the timer replace the one current table, each with one signal.
TEST_F(SpotRefresherTest, CommandAndTimerReplaceTheTableWithOneSignal)
{
    SpotRefresher refresher([params = s_db->db().params()] { return params; });
    QSignalSpy replaced(&refresher, &SpotRefresher::tableReplaced);

    const int rows = refresher.refreshNow(snapshot);
    ASSERT_EQ(replaced.count(), 1);
    // The command's report is not marked byWindow, and its table is the one now current.
    SpotRefreshReport report = replaced.at(0).at(0).value<SpotRefreshReport>();
    EXPECT_FALSE(report.byWindow);
    EXPECT_EQ(spotTable(), report.table);
    EXPECT_EQ(int(report.table->count()), rows);

    ASSERT_TRUE(refresher.refresh(snapshot, nullptr));
    EXPECT_TRUE(refresher.busy());
    // A second timer refresh is refused while the first is still running.
    EXPECT_FALSE(refresher.refresh(snapshot, nullptr)); // one at a time
    ASSERT_TRUE(waitFor([&] { return replaced.count() == 2; }));
    // The extra event pass would let any duplicate signal arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(replaced.count(), 2);
    report = replaced.at(1).at(0).value<SpotRefreshReport>();
    EXPECT_TRUE(report.byWindow);
    EXPECT_EQ(spotTable(), report.table);
    EXPECT_FALSE(refresher.busy());
    // After one command and one timer refresh the counter is 1, and the log line shows 1. The line
    // begins with the fake clock's 04:00:00.
    EXPECT_EQ(refresher.refreshCount(), 1);
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("04:00:00:- Spots Refreshed (1); Latest Spot: ")))
        << log.lines().last().toStdString();
}

// A refresh whose window has gone is dropped: the table stays, nothing is said.
TEST_F(SpotRefresherTest, TheResultOfAGoneWindowIsDropped)
{
    SpotRefresher refresher([params = s_db->db().params()] { return params; });
    QSignalSpy replaced(&refresher, &SpotRefresher::tableReplaced);
    auto *window = new QObject;
    ASSERT_TRUE(refresher.refresh(snapshot, window));
    // The window is deleted while the fetch is still running, before its result arrives.
    delete window;
    ASSERT_TRUE(waitFor([&] { return !refresher.busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(replaced.count(), 0);
    // Still null because the earlier TearDown cleared the table and no other refresh ran.
    EXPECT_EQ(spotTable(), nullptr);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Spots Refreshed")).isEmpty());
}

// ParksnPeaks down (an error status, a dropped line) while POTA answers: the internet is there,
// Spots lists POTA's spots and says which service failed and why. Offline only when neither
// service can be reached.
TEST_F(SpotRefresherTest, ParksnPeaksDownIsItsOwnFailureNotOffline)
{
    HttpFake down;
    ASSERT_TRUE(down.isListening());
    // One bad ParksnPeaks service answers 503 with an HTML page, and a second one closes the
    // connection. POTA stays on the working fake.
    down.setReply("GET", "/api/ALL/", 503, "<html><body>Service Unavailable</body></html>", "text/html");
    down.setReply("GET", "/api/users/VK2JDL", 503, "<html><body>Service Unavailable</body></html>", "text/html");
    ClosingServer closing;
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(closedPortOf());
    struct Row
    {
        const char *name;
        QString pnp;
        const char *says;
    };
    const Row rows[] = {{"503", down.baseUrl(), "answered HTTP 503"},
                        {"closed connection", closing.baseUrl(), "failed"}};
    settings().irNetConnectTimeout = 3000;
    settings().irNetTimeout = 5000;
    settings().srPotaApiBaseUrl = fake.baseUrl();
    OnlineSpotFeed feed([params = s_db->db().params()] { return params; });
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        settings().srPnPBaseUrl = r.pnp;
        // The feed counts as online because POTA still answers, even though ParksnPeaks fails.
        EXPECT_TRUE(feed.checkOnline());
        TSettings s = snapshot;
        s.srPnPBaseUrl = r.pnp;
        log.clear();
        // Each row gets a new refresher, so no state from the previous row carries over.
        SpotRefresher refresher([params = s_db->db().params()] { return params; });
        const int rows = refresher.refreshNow(s);
        ASSERT_NE(spotTable(), nullptr);
        EXPECT_GT(rows, 0);
        for (const SpotRecord &spot : spotTable()->rows())
            EXPECT_EQ(spot.actClass, QStringLiteral("*POTA"));
        const QStringList failed = log.lines().filter(QStringLiteral(":- ParksnPeaks spots: "));
        ASSERT_EQ(failed.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        // Exactly one failure line names the ParksnPeaks URL that was tried, and the reason given
        // for that row.
        EXPECT_TRUE(failed[0].contains(r.pnp + QStringLiteral("/api/ALL/"))) << failed[0].toStdString();
        EXPECT_TRUE(failed[0].contains(QLatin1String(r.says))) << failed[0].toStdString();
    }
    // Neither can be reached: offline.
    settings().srPnPBaseUrl = closing.baseUrl();
    // Offline is reported both when ParksnPeaks closes and POTA has no listener, and when neither
    // service has a listener.
    settings().srPotaApiBaseUrl = nobody;
    EXPECT_FALSE(feed.checkOnline());
    settings().srPnPBaseUrl = nobody;
    EXPECT_FALSE(feed.checkOnline());
}
