/*
 * Tests for the background spot worker, each against a loopback HTTP fake whose replies are
 * recorded service fixtures, with the database and export folder supplied by SpotLoopbackSuite.
 * SetUp points every spot source at the fake and scripts its replies. Tests then run the worker in
 * one of two ways: synchronously through runSpotWorker, or on its thread through GetSpotsThread,
 * where a receiver object and a callback take the result and spotWorkerRunning tells when the run
 * has ended. Later tests cover the worker's own first-name lookup, the main-thread completion
 * handler, batched name lookups with a per-run cache, and OnlineSpotFeed refreshing in line or on
 * the thread.
 */
#include "HttpFake.h"
#include "SettingsSandbox.h"
#include "SpotFixture.h"
#include "fakes/SeamFakes.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/vexaConst.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotFile.h"
#include "spotting/SpotStore.h"
#include "spotting/SpotWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

class SpotWorker : public SpotLoopbackSuite
{
protected:
    void SetUp() override
    {
        SpotLoopbackSuite::SetUp();
        // A fatal failure in the base SetUp leaves the database or the fake unusable, so nothing
        // more is set up.
        if (HasFatalFailure())
            return;
        input.db = s_db->db().params();
        input.exportDir = exportDir.path();
        // Every source name maps to the same fake base URL, so only the request path tells the
        // services apart.
        for (const SpotSource &source : spotSources())
            input.urls.addresses.insert(source.name, fake.baseUrl());
        // These bound each run. The stalled-server tests lower totalTimeoutMs further so that a
        // hung request ends quickly.
        input.urls.net.connectTimeoutMs = 3000;
        input.urls.net.totalTimeoutMs = 5000;
        input.settings.setOn(QStringLiteral("CQGMA"), true); // the worker never asks CQGMA all the same
        fake.setReply("GET", "/api/ALL/", 200, spotFixture(QStringLiteral("parksnpeaks/pnp_spots_ALL_2023.json")));
        fake.setReply("GET", "/spot/activator", 200,
                      spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")));
        fake.setReply("GET", "/api/spots/wwff/", 200, spotFixture(QStringLiteral("cqgma/cqgma_spots_wwff_built.json")));
        // The users service answers VK2HRX with a one-element array that carries a name, and
        // ZL3RIK with the bare JSON string "No Match", which must yield no name.
        fake.setReply("GET", "/api/users/VK2HRX", 200, R"([{"alsoKnownAs":"Harry","callsign":"VK2HRX"}])");
        fake.setReply("GET", "/api/users/ZL3RIK", 200, "\"No Match\"");
    }
    void TearDown() override
    {
        // Waiting here keeps a run that is still on its thread from outliving the fake server and
        // the export folder that the base TearDown removes.
        waitFor([] { return !spotWorkerRunning(); });
        SpotLoopbackSuite::TearDown();
    }

    // Gives the path of every request the fake recorded, in arrival order, so tests can count how
    // often each service was asked.
    QStringList requestedPaths() const
    {
        QStringList out;
        for (const RecordedRequest &r : fake.requests())
            out << QString::fromUtf8(r.path);
        return out;
    }

    // The shared run input built in SetUp. Tests either change it in place or copy it first, as
    // the failure cases do.
    SpotWorkerInput input;
};

TEST_F(SpotWorker, WritesTheSpotFileWithNamesAndCounts)
{
    const SpotWorkerResult r = runSpotWorker(input);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.filePath, QDir(exportDir.path()).filePath(QStringLiteral("FilteredSpots.csv")));
    EXPECT_EQ(r.spots, 12 + 6);
    EXPECT_TRUE(r.newSpot);
    const SpotTable t = readSpotFile(r.filePath);
    ASSERT_EQ(t.count(), 18);
    QFile f(r.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading the file and rendering the parsed table again must give identical bytes, so the
    // worker writes exactly the spot file format.
    EXPECT_EQ(f.readAll(), spotFileBytes(t));
    // Rows of both services, names from the database or the users service, no "*" marks.
    QStringList rows;
    for (const SpotRecord &s : t.rows())
        rows << s.actCallSign + QLatin1Char('|') + s.actName + QLatin1Char('|') + s.actClass + QLatin1Char('|') +
                    (s.Worked ? QString::number(*s.Worked) : QStringLiteral("-"));
    // The first seven rows come in this order. Worked shows "-" when the optional count is empty.
    // Unlike the in-line refresh in the last test, ZL3RIK carries no leading star here.
    EXPECT_EQ(rows.mid(0, 7),
              (QStringList{"VK3ABC|Alan|*POTA|7", "ZL1XYZ||*POTA|0", "VK7PQR||*POTA|0", "VK4GHI||*POTA|0",
                           "VK6MNO||*POTA|0", "VK5JKL/P|Jack|*POTA|0", "ZL3RIK||ZLOTA|-"}));
    EXPECT_TRUE(rows.contains(QStringLiteral("VK2HRX|Harry|VKFF|-")));
    EXPECT_TRUE(rows.contains(QStringLiteral("VK2EG/P|Gerard|WWFF|4")));
    // One request per service and one users lookup per callsign, CQGMA never.
    const QStringList paths = requestedPaths();
    EXPECT_EQ(paths.count(QStringLiteral("/api/ALL/")), 1);
    EXPECT_EQ(paths.count(QStringLiteral("/spot/activator")), 1);
    // Each callsign goes to the users service only once per run, even if it appears in several
    // spots.
    EXPECT_EQ(paths.count(QStringLiteral("/api/users/VK2HRX")), 1);
    EXPECT_FALSE(paths.contains(QStringLiteral("/api/spots/wwff/")));
}

TEST_F(SpotWorker, WithBothServicesOffTheFileHoldsTheHeaderOnly)
{
    // Replacing the whole set leaves only CQGMA switched on, and the worker does not fetch CQGMA,
    // so both fetched services end up off.
    input.settings.sourcesOn = {QStringLiteral("CQGMA")};
    const SpotWorkerResult r = runSpotWorker(input);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.spots, 0);
    QFile f(r.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected bytes are those of an empty table, which is just the header.
    EXPECT_EQ(f.readAll(), spotFileBytes(SpotTable()));
    EXPECT_TRUE(requestedPaths().isEmpty());
}

TEST_F(SpotWorker, AFailedRunStillEndsWithAResult)
{
    // Each case breaks exactly one input, through its spoil function, on a copy of the shared
    // input.
    struct Case
    {
        const char *name;
        std::function<void(SpotWorkerInput &)> spoil;
    };
    const QList<Case> cases = {
        {"noDatabase", [](SpotWorkerInput &in) { in.db.path = QStringLiteral("/nonexistent/none.fdb"); }},
        {"noExportFolder", [](SpotWorkerInput &in) { in.exportDir = QStringLiteral("/nonexistent/export"); }},
    };
    for (const Case &c : cases) {
        SpotWorkerInput in = input;
        c.spoil(in);
        // The callback fills this. It stays empty until the completion has been delivered to the
        // receiver.
        std::optional<SpotWorkerResult> got;
        QObject receiver;
        // GetSpotsThread returns true when it starts a run. The result arrives later through the
        // callback, never as a return value.
        ASSERT_TRUE(GetSpotsThread(in, &receiver, [&](const SpotWorkerResult &r) { got = r; })) << c.name;
        ASSERT_TRUE(waitFor([&] { return got.has_value(); })) << c.name;
        EXPECT_FALSE(got->ok) << c.name;
        EXPECT_FALSE(got->error.isEmpty()) << c.name;
        // A failed run must leave no partial spot file behind, and must clear the running flag so
        // that a later run can start.
        EXPECT_FALSE(QFile::exists(QDir(exportDir.path()).filePath(QStringLiteral("FilteredSpots.csv")))) << c.name;
        EXPECT_FALSE(spotWorkerRunning()) << c.name;
    }
}

TEST_F(SpotWorker, AtMostOneRunsAndClosingNeverWaits)
{
    StalledServer stalled;
    // Only ParksnPeaks is pointed at the stalled server, so the run hangs there until
    // totalTimeoutMs, which is 2000 ms.
    input.urls.addresses.insert(QStringLiteral("ParksnPeaks"), QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
    input.urls.net.totalTimeoutMs = 2000;
    // An empty-name lookup keeps the users service out of this run.
    input.lookup = [](const QString &) { return QString(); };
    int completions = 0;
    auto receiver = std::make_unique<QObject>();
    ASSERT_TRUE(GetSpotsThread(input, receiver.get(), [&](const SpotWorkerResult &) { ++completions; }));
    EXPECT_TRUE(spotWorkerRunning());
    // A second start while the first run is still going is refused, and returns false.
    EXPECT_FALSE(GetSpotsThread(input, receiver.get(), [&](const SpotWorkerResult &) { ++completions; }));

    // The window closes while the worker waits for the stalled service: no waiting here.
    QElapsedTimer closing;
    closing.start();
    // Destroying the receiver stands in for the window closing. It must return within 500 ms, well
    // below the 2000 ms the worker is still waiting.
    receiver.reset();
    EXPECT_LT(closing.elapsed(), 500);
    ASSERT_TRUE(waitFor([] { return !spotWorkerRunning(); }));
    // Flushes any completion already queued, so the count of zero really shows that the callback
    // was dropped along with its receiver.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0); // the late completion changes nothing
    // The run went on to its file.
    EXPECT_TRUE(QFile::exists(QDir(exportDir.path()).filePath(QStringLiteral("FilteredSpots.csv"))));

    // And the next one may start.
    QObject next;
    // Once the previous run has cleared the running flag, a new start is accepted, and it
    // completes with a live receiver.
    ASSERT_TRUE(GetSpotsThread(input, &next, [&](const SpotWorkerResult &) { ++completions; }));
    ASSERT_TRUE(waitFor([&] { return completions == 1; }));
}

// One table row for the name lookup test: the users-service reply to script, and the name expected
// back.
struct NameCase
{
    const char *name;
    int status;
    QByteArray reply;
    QString expected;
};

TEST_F(SpotWorker, TheThreadsOwnNameLookup)
{
    // Only a single object, or a one-element array, with alsoKnownAs gives a name. A "No Match"
    // string, an empty body, a missing field, an HTTP 500 page and a two-element array all give an
    // empty name.
    const QList<NameCase> cases = {
        {"object", 200, R"({"alsoKnownAs":"Harry"})", "Harry"},
        {"oneElementArray", 200, R"([{"alsoKnownAs":"Harry"}])", "Harry"},
        {"noMatch", 200, "\"No Match\"", ""},
        {"empty", 200, "", ""},
        {"noAlsoKnownAs", 200, R"({"callsign":"VK1AB"})", ""},
        {"htmlError", 500, "<html><body>500</body></html>", ""},
        {"twoObjects", 200, R"([{"alsoKnownAs":"A"},{"alsoKnownAs":"B"}])", ""},
    };
    ParksnPeaksConfig config;
    config.baseUrl = fake.baseUrl();
    config.net = input.urls.net;
    for (const NameCase &c : cases) {
        fake.setReply("GET", "/api/users/VK1AB", c.status, c.reply);
        // The callsign is passed in lower case, yet the request path asks for VK1AB, so the lookup
        // upper-cases it first.
        EXPECT_EQ(workerFirstName(config, QStringLiteral("vk1ab")), c.expected) << c.name;
    }
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/users/VK1AB"));
    // A callsign with "/" or "?" stays one path segment.
    workerFirstName(config, QStringLiteral("vk1ab/p?x#"));
    // "/", "?" and "#" are percent-encoded as %2F, %3F and %23, so the whole callsign stays one
    // path segment and no query or fragment is cut off.
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/users/VK1AB%2FP%3FX%23"));
    StalledServer stalled;
    config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(stalled.port());
    config.net.totalTimeoutMs = 1000;
    // A server that never answers yields an empty name once the 1000 ms limit passes.
    EXPECT_EQ(workerFirstName(config, QStringLiteral("VK1AB")), QString());
}

TEST_F(SpotWorker, CompletionOnTheMainThread)
{
    TSettings s;
    QTemporaryDir exe;
    s.srExeDir = exe.path();
    // The fixed clock time is the 14:05:09 that prefixes every log line below.
    clock.set(QDateTime(QDate(2023, 9, 6), QTime(14, 5, 9)));

    SpotTable written;
    SpotRecord r;
    // The first row inserted is also the newest, 03:55:12. It becomes dtLastSpot whatever the
    // order of insertion.
    r.actTime = utc(2023, 9, 6, 3, 55, 12);
    r.actCallSign = QStringLiteral("VK2EG/P");
    written.insert(r);
    r.actTime = utc(2023, 9, 6, 3, 41, 0);
    written.insert(r);
    const QString path = spotFilePath(exportDir.path());
    writeSpotFile(written, path);

    SpotWorkerResult done;
    done.ok = true;
    done.filePath = path;
    done.spots = 2;
    s.bmBeep = true;
    // The third argument is what the log shows in brackets: (3) here, while done.spots is 2.
    SpotTablePtr t = OnUmSpotThreadComplete(done, s, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t, written);
    EXPECT_EQ(s.dtLastSpot, utc(2023, 9, 6, 3, 55, 12));
    // Completion clears bmBeep.
    EXPECT_FALSE(s.bmBeep);
    EXPECT_EQ(log.lines().last(),
              QStringLiteral("14:05:09:- Spots Refreshed (3); Latest Spot: 03:55:12 UTC - Background Thread"));
    EXPECT_TRUE(sound.played.isEmpty());

    // A new spot: the sound when the file is there, and the line says so.
    done.newSpot = true;
    OnUmSpotThreadComplete(done, s, 4);
    EXPECT_EQ(
        log.lines().last(),
        QStringLiteral("14:05:09:- Spots Refreshed (4); Latest Spot: 03:55:12 UTC - Background Thread - New Spot"));
    // No sound plays yet, because notify.wav does not exist in srExeDir.
    EXPECT_TRUE(sound.played.isEmpty());
    QFile wav(QDir(exe.path()).filePath(QStringLiteral("notify.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    // With the empty notify.wav now present in srExeDir, a new spot plays exactly that file.
    OnUmSpotThreadComplete(done, s, 5);
    EXPECT_EQ(sound.played, QStringList{wav.fileName()});

    // No spots: the newest time is none at all, and the line says so (no made-up midnight).
    writeSpotFile(SpotTable(), path);
    done.newSpot = false;
    t = OnUmSpotThreadComplete(done, s, 6);
    EXPECT_TRUE(t->isEmpty());
    EXPECT_FALSE(s.dtLastSpot.isValid());
    EXPECT_EQ(log.lines().last(),
              QStringLiteral("14:05:09:- Spots Refreshed (6); Latest Spot: none - Background Thread"));

    // A failed run: nothing to read, dtLastSpot kept, the reason in the log.
    s.dtLastSpot = utc(2023, 9, 6, 3, 0);
    SpotWorkerResult failed;
    failed.error = QStringLiteral("disk full");
    EXPECT_EQ(OnUmSpotThreadComplete(failed, s, 7), nullptr);
    EXPECT_EQ(s.dtLastSpot, utc(2023, 9, 6, 3, 0));
    EXPECT_EQ(log.lines().last(), QStringLiteral("14:05:09:- Spots not refreshed - Background Thread: disk full"));

    // A file that cannot be read is an error for the caller.
    QFile::remove(path);
    // done still claims success, but the file is gone, so reading it throws rather than returning
    // null.
    EXPECT_THROW(OnUmSpotThreadComplete(done, s, 8), AppError);
}

// The first names the names table lacks are asked for together, each once per run: a later
// refresh finds them, "no name" answers included, and the rows are those of one-by-one lookups.
TEST_F(SpotWorker, UnknownNamesAreAskedTogetherAndOncePerRun)
{
    // inFlight counts lookups running at this moment. mostInFlight keeps the highest count ever
    // seen.
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    RecordingNameLookup names{{{"VK2HRX", "Harry"}, {"VK7PQR", "Pete"}}};
    const FirstNameLookup lookup = [&](const QString &callsign) {
        const int now = ++inFlight;
        int most = mostInFlight;
        // Raises mostInFlight to now unless another thread has already stored a higher value. A
        // failed compare_exchange_weak reloads most, and the loop retries.
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        // Holding each call for 50 ms makes parallel lookups overlap, so concurrency shows up in
        // mostInFlight.
        QThread::msleep(50);
        --inFlight;
        return names(callsign);
    };
    auto rowsOf = [](const SpotTable &t) {
        QStringList rows;
        for (const SpotRecord &r : t.rows())
            rows << r.actCallSign + QLatin1Char('|') + r.actName;
        return rows;
    };
    // One by one, as a refresh without the run's names asks.
    RecordingNameLookup oneByOne{{{"VK2HRX", "Harry"}, {"VK7PQR", "Pete"}}};
    SpotTable expected;
    {
        const QSqlDatabase db = s_db->db().open(QStringLiteral("names-one-by-one"));
        SpotStore store(db);
        // The reference table is built with a plain per-call lookup, on its own connection name,
        // from the same fake replies.
        SpotFetcher fetcher(
            input.settings, store, [&](const QString &c) { return oneByOne(c); }, SpotFetchMode::Worker);
        const SpotReplies replies = fetchSpotReplies(input.urls, input.settings);
        buildSpotTable(fetcher, replies, SpotFetchMode::Worker, expected);
    }
    // The connection is closed only after the block, once the store and the database handle that
    // use it have been destroyed.
    closeDatabase(QStringLiteral("names-one-by-one"));
    // More than two calls shows that callsigns besides the two known ones were asked as well, and
    // those "no name" answers are what the cache must remember.
    ASSERT_GT(oneByOne.calls().size(), 2);

    FirstNameCache run;
    const SpotRefresh first =
        refreshSpotsNow(input.settings, input.urls, input.db, lookup, SpotFetchMode::Worker, {}, &run);
    EXPECT_EQ(rowsOf(first.table), rowsOf(expected));
    EXPECT_TRUE(rowsOf(first.table).contains(QStringLiteral("VK2HRX|Harry")));
    QStringList asked = names.calls();
    std::sort(asked.begin(), asked.end());
    QStringList askedOneByOne = oneByOne.calls();
    std::sort(askedOneByOne.begin(), askedOneByOne.end());
    // Sorted, because batched lookups may finish in any order. Both ways must ask the same set of
    // callsigns.
    EXPECT_EQ(asked, askedOneByOne);
    // At least two lookups ran at the same moment, so the batch really asked in parallel.
    EXPECT_GT(mostInFlight.load(), 1);

    const SpotRefresh second =
        refreshSpotsNow(input.settings, input.urls, input.db, lookup, SpotFetchMode::Worker, {}, &run);
    EXPECT_EQ(rowsOf(second.table), rowsOf(expected));
    // The second refresh reuses the same FirstNameCache, so no new lookups are made, not even for
    // callsigns that had no name.
    EXPECT_EQ(names.calls().size(), asked.size());
}

TEST_F(SpotWorker, MainWindowRefreshInLineAndOnTheThread)
{
    // The sandbox isolates the settings store. The global TSettings is still copied and restored
    // at the end by hand.
    SettingsSandbox sandbox;
    TSettings &s = settings();
    const TSettings saved = s;
    s.srPnPBaseUrl = s.srPotaApiBaseUrl = s.srCQGMAWebSite = fake.baseUrl();
    s.brGetPnPSpots = s.brGetPOTASpots = true;
    s.brGetCQGMASpots = false;
    s.nSpotAge = 30;
    s.brIgnoreSOTASpots = true;
    s.srProgramPrefix = QStringLiteral("VK");
    s.srExportDir = exportDir.path();
    s.dtLastSpot = QDateTime();
    s.bmBeep = false;
    // Threads off: refreshSpots fills the table in line, before it returns.
    s.brUseThreads = false;
    OnlineSpotFeed services([params = s_db->db().params()] { return params; });
    services.setFirstNameLookup(
        [](const QString &c) { return c == QLatin1String("VK2HRX") ? QStringLiteral("H") : QString(); });

    SpotRefreshRequest request;
    request.programPrefix = QStringLiteral("VK");
    // The return value is the row count, 18, the same as the worker writes.
    EXPECT_EQ(services.refreshSpots(request), 18);
    ASSERT_NE(spotTable(), nullptr);
    EXPECT_EQ(spotTable()->count(), 18);
    EXPECT_TRUE(s.bmBeep);
    EXPECT_EQ(spotTable()->at(6).actCallSign, QStringLiteral("*ZL3RIK")); // in line: the hunted mark

    // "Test SFTP": the CQGMA spots (all later than the clock here) join the table.
    EXPECT_EQ(services.addSpotsOf(QStringLiteral("CQGMA")), 18 + 4);
    EXPECT_EQ(spotTable()->count(), 18 + 4);
    EXPECT_EQ(spotTable()->at(1).actClass, QStringLiteral("GMA")); // after the POTA spot of the same time

    s.brUseThreads = true;
    EXPECT_EQ(services.refreshSpots(request), 0); // the worker fills the table later
    EXPECT_FALSE(s.bmBeep);
    // In threaded mode the table appears only when the completion arrives, with the same 18 rows,
    // this time without the star mark.
    ASSERT_TRUE(waitFor([&] { return spotTable() && spotTable()->count() == 18; }));
    EXPECT_EQ(spotTable()->at(6).actCallSign, QStringLiteral("ZL3RIK"));
    EXPECT_TRUE(s.dtLastSpot.isValid());
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral(" UTC - Background Thread - New Spot")));
    // After FreeSpotTable there is no table, so addSpotsOf returns -1 and makes no request.
    FreeSpotTable();
    // Without a table it does nothing.
    const qsizetype asked = fake.requests().size();
    EXPECT_EQ(services.addSpotsOf(QStringLiteral("CQGMA")), -1);
    EXPECT_EQ(fake.requests().size(), asked);
    EXPECT_EQ(spotTable(), nullptr);
    // Restores the global settings changed above, for the tests that follow.
    s = saved;
}
