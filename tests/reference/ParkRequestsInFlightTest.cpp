// The per-park requests of "Download this Prefix" (POTA entity data, ParksnPeaks grid squares)
// with several on the wire at once: the same log and rows as one at a time, a refusing service
// waited for, a stop that starts nothing more, a failure reported at its own park.

#include "reference/PotaDirectory.h"
#include "reference/WwffDirectory.h"

#include "HttpFake.h"
#include "SeamFakes.h"
#include "TempDb.h"
#include "core/ActivityLog.h"
#include "core/ServiceConfig.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"
#include "platform/NetClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace {

const QString kPrefix = QStringLiteral("VK");

QString potaRef(int i)
{
    return QStringLiteral("VK-%1").arg(i + 9000, 4, 10, QLatin1Char('0'));
}

QByteArray potaList(int parks)
{
    QJsonArray a;
    for (int i = 0; i < parks; ++i)
        a.append(QJsonObject{{"reference", potaRef(i)},
                             {"name", QStringLiteral("Park %1").arg(i)},
                             {"latitude", -30.0 - i / 100.0},
                             {"longitude", 145.0},
                             {"grid", "QF22"},
                             {"locationDesc", "AU-VI"}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The POTA directory and ParksnPeaks' grid squares on loopback, each reply after a delay of its
// own (the same for a path in every run), counting how many requests it holds at once.
class DirectoryFake
{
public:
    struct Seen
    {
        QByteArray path;
        qint64 atMs;
        int atOnce;
    };

    DirectoryFake()
    {
        m_clock.start();
        m_server.set_keep_alive_timeout(1);
        m_server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~DirectoryFake()
    {
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QByteArray list;
    int maxDelayMs = 12;
    QByteArray failing;                  // answered HTTP 500
    QHash<QByteArray, int> refuseOnce;   // answered once with this status and Retry-After
    QByteArray retryAfter = "1";

    QList<Seen> seen() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_seen;
    }
    int mostAtOnce() const { return m_most; }

private:
    void answer(const httplib::Request &req, httplib::Response &res)
    {
        const QByteArray path = QByteArray::fromStdString(req.path);
        const int atOnce = ++m_current;
        for (int most = m_most; atOnce > most && !m_most.compare_exchange_weak(most, atOnce);) {
        }
        int refuse = 0;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_seen.append({path, m_clock.elapsed(), atOnce});
            refuse = refuseOnce.take(path);
        }
        std::mt19937 random(uint32_t(qHash(path)));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % uint32_t(maxDelayMs + 1)));
        if (refuse) {
            res.status = refuse;
            res.set_header("Retry-After", retryAfter.toStdString());
        } else if (path == failing) {
            res.status = 500;
        } else if (path.startsWith("/program/parks/")) {
            res.set_content(list.toStdString(), "application/json");
        } else if (path.startsWith("/park/")) {
            const QString ref = QString::fromUtf8(path.mid(6));
            res.set_content(QJsonDocument(QJsonObject{{"entityId", int(qHash(ref) % 1000)},
                                                      {"entityName", QStringLiteral("Entity of ") + ref},
                                                      {"locationName", QStringLiteral("Location of ") + ref}})
                                .toJson(QJsonDocument::Compact)
                                .toStdString(),
                            "application/json");
        } else if (path.startsWith("/api/GRIDSQUARE/")) {
            res.set_content(QStringLiteral("QF%1").arg(qHash(path) % 100, 2, 10, QLatin1Char('0')).toStdString(),
                            "text/plain");
        } else {
            res.status = 404;
        }
        --m_current;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    QList<Seen> m_seen;
    std::atomic<int> m_current{0};
    std::atomic<int> m_most{0};
};

// Every row of the park table, in ID order, as text.
QStringList rowsOf(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT ID, WWFFID, POTAID, PNAME, GRIDSQUARE, ENTITYID, ENTITYNAME, "
                                      "LOCATIONNAME, PNOTES FROM TOLVARLINK ORDER BY ID")));
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

struct Outcome
{
    QStringList log;
    QStringList rows;
    QString error; // empty: the run ended normally
};

class ParkRequestsInFlightTest : public ::testing::Test
{
protected:
    void SetUp() override { setDialogPresenter(&dlg); }
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        setActivityLog(nullptr);
    }

    // "Download this Prefix (POTA)" on a fresh park table with `inFlight` requests at once.
    Outcome pota(const QString &baseUrl, int inFlight)
    {
        TempDb tmp;
        QSqlDatabase db = tmp.open(QStringLiteral("inflight%1").arg(++m_runs));
        insertTestPark(db, 1, "VK", "VKFF-0001", qPrintable(potaRef(3)), "Known");
        MemoryActivityLog log;
        setActivityLog(&log);
        NetConfig net;
        net.requestsInFlight = inFlight;
        PotaDirectory d(db, NetClient(net), baseUrl);
        d.pauseMs = 0;
        dlg.answer(ModalResult::mrOk);
        return outcomeOf(db, log, [&] { d.DownloadMissingParks(kPrefix); });
    }

    // "Download this Prefix (WWFF)" of `parks` directory rows, the grid squares from `pnpUrl`.
    Outcome wwff(const QString &pnpUrl, int parks, int inFlight)
    {
        TempDb tmp;
        QSqlDatabase db = tmp.open(QStringLiteral("inflight%1").arg(++m_runs));
        insertTestPark(db, 1, "VK", "VKFF-0003", "VK-0001", "Known");
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("WWFF_Directory.csv")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < parks; ++i)
            file.write(QStringLiteral("VKFF-%1,%2,\"Park %3\",VKFF,VK,AU-VIC,-,OC,-,-,%4,%5,\"IUCN II\",-,-,-,-,-,0,,-,"
                                      "Australia,-\n")
                           .arg(i, 4, 10, QLatin1Char('0'))
                           .arg(i % 7 == 5 ? QStringLiteral("deleted") : QStringLiteral("active"))
                           .arg(i)
                           .arg(i % 9 == 4 ? QStringLiteral("0") : QString::number(-30.0 - i / 100.0, 'f', 4))
                           .arg(145.0 + i / 1000.0, 0, 'f', 3)
                           .toUtf8());
        file.close();
        MemoryActivityLog log;
        setActivityLog(&log);
        NetConfig net;
        net.requestsInFlight = inFlight;
        WwffDirectory w(db, NetClient(net), pnpUrl + QStringLiteral("/unused.csv"), dir.path());
        ParksnPeaksConfig pnp;
        pnp.baseUrl = pnpUrl;
        pnp.net = net;
        w.gridSquareService = pnp;
        dlg.answer(ModalResult::mrOk);
        dlg.answer(ModalResult::mrCancel); // the file on disk
        return outcomeOf(db, log, [&] { w.DownloadMissingWWFFParks(kPrefix); });
    }

    // Runs a download and takes what it logged, wrote and raised.
    static Outcome outcomeOf(const QSqlDatabase &db, const MemoryActivityLog &log, const std::function<void()> &download)
    {
        Outcome run;
        try {
            download();
        } catch (const AppError &e) {
            run.error = e.message();
        }
        setActivityLog(nullptr);
        run.log = log.lines();
        run.rows = rowsOf(db);
        return run;
    }

    ScriptedDialogs dlg;
    int m_runs = 0;
};

TEST_F(ParkRequestsInFlightTest, PotaDownloadLogsAndWritesAlikeWithOneOrFourInFlight)
{
    DirectoryFake fake;
    fake.list = potaList(60);
    const Outcome one = pota(fake.baseUrl(), 1);
    EXPECT_EQ(fake.mostAtOnce(), 1);
    const Outcome four = pota(fake.baseUrl(), 4);
    EXPECT_GE(fake.mostAtOnce(), 2);
    EXPECT_LE(fake.mostAtOnce(), 4);
    EXPECT_TRUE(one.error.isEmpty()) << one.error.toStdString();
    ASSERT_EQ(one.rows.size(), 60); // 59 new and the one known
    EXPECT_TRUE(one.rows.last().contains(QStringLiteral("Entity of ") + potaRef(59)));
    EXPECT_EQ(four.log, one.log);
    EXPECT_EQ(four.rows, one.rows);
}

TEST_F(ParkRequestsInFlightTest, WwffDownloadLogsAndWritesAlikeWithOneOrFourInFlight)
{
    DirectoryFake fake;
    const Outcome one = wwff(fake.baseUrl(), 50, 1);
    EXPECT_EQ(fake.mostAtOnce(), 1);
    const Outcome four = wwff(fake.baseUrl(), 50, 4);
    EXPECT_GE(fake.mostAtOnce(), 2);
    EXPECT_TRUE(one.error.isEmpty()) << one.error.toStdString();
    // Every park asked for its square has one; those at latitude 0 have none.
    qsizetype withGrid = 0;
    for (const QString &row : one.rows)
        withGrid += row.section(QLatin1Char('|'), 4, 4).startsWith(QLatin1String("QF")) ? 1 : 0;
    EXPECT_GT(withGrid, 30);
    EXPECT_LT(withGrid, one.rows.size());
    EXPECT_EQ(four.log, one.log);
    EXPECT_EQ(four.rows, one.rows);
}

// A failure at a park is reported at that park: the same log up to it, the same error, nothing
// written, whether one or four are in flight.
TEST_F(ParkRequestsInFlightTest, AFailureIsReportedAtItsOwnPark)
{
    DirectoryFake fake;
    fake.list = potaList(30);
    fake.failing = "/park/" + potaRef(17).toUtf8();
    const Outcome one = pota(fake.baseUrl(), 1);
    const Outcome four = pota(fake.baseUrl(), 4);
    ASSERT_FALSE(one.error.isEmpty());
    EXPECT_TRUE(one.error.contains(potaRef(17))) << one.error.toStdString();
    EXPECT_EQ(four.error, one.error);
    EXPECT_EQ(four.log, one.log);
    ASSERT_GE(one.log.size(), 2);
    // The failing park is named by the error, never announced as if it were inserted.
    EXPECT_EQ(one.log[one.log.size() - 2], QStringLiteral("Inserting POTA reference ") + potaRef(16) +
                                               QStringLiteral(": Park 16"));
    EXPECT_FALSE(one.log.contains(QStringLiteral("Inserting POTA reference ") + potaRef(17) + QStringLiteral(": Park 17")));
    EXPECT_EQ(one.rows.size(), 1); // only the park that was there
    EXPECT_EQ(four.rows, one.rows);
}

// A service that answers 429 or 503 is left alone for its Retry-After, then asked with fewer
// requests at once, and the run ends as if it had answered at once.
TEST_F(ParkRequestsInFlightTest, ARefusingServiceIsWaitedForAndAskedWithFewerAtOnce)
{
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        DirectoryFake fake;
        fake.list = potaList(40);
        const Outcome plain = pota(fake.baseUrl(), 4);
        const qsizetype before = fake.seen().size();
        const QByteArray refused = "/park/" + potaRef(9).toUtf8();
        fake.refuseOnce.insert(refused, status);
        const Outcome refusedRun = pota(fake.baseUrl(), 4);
        EXPECT_TRUE(refusedRun.error.isEmpty()) << refusedRun.error.toStdString();
        // The wait is said once, among the parks' lines (where depends on the replies' timing).
        QStringList log = refusedRun.log;
        EXPECT_EQ(
            log.removeAll(
                QStringLiteral("POTA (127.0.0.1) answered HTTP %1: waiting 1 s before asking again.").arg(status)),
            1);
        EXPECT_EQ(log, plain.log);
        EXPECT_EQ(refusedRun.rows, plain.rows);

        const QList<DirectoryFake::Seen> seen = fake.seen().mid(before);
        QList<qint64> asked;
        for (const DirectoryFake::Seen &s : seen)
            if (s.path == refused)
                asked << s.atMs;
        ASSERT_EQ(asked.size(), 2);
        EXPECT_GE(asked[1] - asked[0], 950); // "Retry-After: 1"
        for (const DirectoryFake::Seen &s : seen) {
            if (s.atMs >= asked[1]) {
                EXPECT_LE(s.atOnce, 2) << s.path.constData();
            }
        }
    }
}

// The wait is the one the service asks for, not the program's own first back-off (one second).
TEST_F(ParkRequestsInFlightTest, ALongerRetryAfterIsWaitedInFull)
{
    DirectoryFake fake;
    fake.list = potaList(20);
    fake.retryAfter = "3";
    const QByteArray refused = "/park/" + potaRef(5).toUtf8();
    fake.refuseOnce.insert(refused, 429);
    const Outcome run = pota(fake.baseUrl(), 4);
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.log.count(QStringLiteral("POTA (127.0.0.1) answered HTTP 429: waiting 3 s before asking again.")), 1)
        << run.log.join('\n').toStdString();
    QList<qint64> asked;
    for (const DirectoryFake::Seen &s : fake.seen())
        if (s.path == refused)
            asked << s.atMs;
    ASSERT_EQ(asked.size(), 2);
    EXPECT_GE(asked[1] - asked[0], 2950);
    EXPECT_EQ(run.rows.size(), 20);
}

// A service that asks for more than the program waits fails the download at its park, at once,
// naming the service and the wait it asked for.
TEST_F(ParkRequestsInFlightTest, ARetryAfterPastTheLimitFailsNamingTheServiceAndTheWait)
{
    DirectoryFake fake;
    fake.list = potaList(20);
    fake.retryAfter = "3600";
    const QByteArray refused = "/park/" + potaRef(5).toUtf8();
    fake.refuseOnce.insert(refused, 429);
    QElapsedTimer clock;
    clock.start();
    const Outcome run = pota(fake.baseUrl(), 4);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(run.error, QStringLiteral("POTA: 127.0.0.1 answered HTTP 429 and asks to be left alone for 3600 s; the "
                                        "program waits at most 60 s. Try again later."));
    qsizetype askedTimes = 0;
    for (const DirectoryFake::Seen &s : fake.seen())
        askedTimes += s.path == refused ? 1 : 0;
    EXPECT_EQ(askedTimes, 1);
    EXPECT_EQ(run.log.filter(QStringLiteral("waiting")), QStringList());
    EXPECT_EQ(run.log.last(), QStringLiteral("No new parks were added: the download did not finish."));
    EXPECT_EQ(run.rows.size(), 1);
}

// A wait is said through the batch's own channel, and a stop ends it at once.
TEST(RetryWait, AStopEndsTheWaitForARefusingService)
{
    DirectoryFake fake;
    fake.retryAfter = "50";
    fake.refuseOnce.insert("/park/VK-0001", 503);
    std::atomic_bool stop{false};
    QStringList said;
    HttpBatchOptions options;
    options.onWait = [&](const QString &line) {
        said << line;
        stop = true;
    };
    setTransferStopFlag(&stop);
    QElapsedTimer clock;
    clock.start();
    const HttpBatchResult result =
        NetClient(forService(NetConfig{}, QStringLiteral("POTA")))
            .sendBatch({HttpRequest{"GET", fake.baseUrl() + QStringLiteral("/park/VK-0001"), {}, {}, {}}}, options);
    setTransferStopFlag(nullptr);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(said,
              QStringList{QStringLiteral("POTA (127.0.0.1) answered HTTP 503: waiting 50 s before asking again.")});
    EXPECT_TRUE(result.replies.isEmpty());
    ASSERT_TRUE(result.error);
    try {
        std::rethrow_exception(result.error);
    } catch (const NetError &e) {
        EXPECT_TRUE(e.stopped()) << e.message().toStdString();
    }
}

// Asks for a stop when the first held request arrives; later arrivals ask nothing.
std::function<void()> stopOnce()
{
    auto asked = std::make_shared<bool>(false);
    return [asked] {
        if (!std::exchange(*asked, true))
            longLoopHost().requestStop();
    };
}

TEST_F(ParkRequestsInFlightTest, StopEndsTheRequestsAtOnceAndWritesNothing)
{
    // Every entity request is held until the end: the stop must not wait for them.
    HttpFake fake;
    fake.setReply("GET", "/program/parks/AU", 200, potaList(40));
    fake.hold("GET", "/park/", stopOnce());
    const Outcome run = pota(fake.baseUrl(), 4);
    const QList<RecordedRequest> requests = fake.requests();
    fake.release();
    QCoreApplication::processEvents(); // arrivals still queued
    EXPECT_TRUE(run.error.contains(QStringLiteral("was stopped"))) << run.error.toStdString();
    EXPECT_FALSE(longLoopHost().stopRequested());
    EXPECT_EQ(run.rows.size(), 1);
    EXPECT_EQ(run.log.last(), QStringLiteral("No new parks were added: the download did not finish."));
    // No park whose data never came is announced as inserted.
    EXPECT_TRUE(run.log.filter(QStringLiteral("Inserting POTA reference")).isEmpty()) << run.log.join('\n').toStdString();
    // The list, and no more than the four entity requests on the wire when the stop came.
    EXPECT_GE(requests.size(), 2);
    EXPECT_LE(requests.size(), 5);

    HttpFake pnp;
    pnp.hold("GET", "/api/GRIDSQUARE/", stopOnce());
    const Outcome grids = wwff(pnp.baseUrl(), 30, 4);
    const qsizetype gridRequests = pnp.requests().size();
    pnp.release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(grids.error.isEmpty()) << grids.error.toStdString();
    EXPECT_TRUE(grids.log.contains(QStringLiteral("Update stopped by user prematurely....")));
    EXPECT_FALSE(longLoopHost().stopRequested());
    EXPECT_GE(gridRequests, 1);
    EXPECT_LE(gridRequests, 4);
    // No park went in without its grid square: the stopped one is left out with all after it.
    EXPECT_EQ(grids.rows.size(), 1);
}

TEST(RetryWait, RetryAfterIsHonouredAndBounded)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T10:00:00Z"), Qt::ISODate);
    EXPECT_EQ(retryWaitMs("3", 0, now), 3000);
    EXPECT_EQ(retryWaitMs(" 0 ", 2, now), 0);
    EXPECT_EQ(retryWaitMs("Sun, 13 Dec 2026 10:00:07 GMT", 0, now), 7000);
    EXPECT_EQ(retryWaitMs("", 0, now), 1000);
    EXPECT_EQ(retryWaitMs("soon", 2, now), 4000);
    // What the service asks is given as it is; the batch decides what to do with it.
    EXPECT_EQ(retryWaitMs("86400", 0, now), qint64(86400) * 1000);
    EXPECT_EQ(retryWaitMs("Mon, 14 Dec 2026 10:00:00 GMT", 0, now), qint64(86400) * 1000);
    EXPECT_GT(retryWaitMs("9000000000000000000", 0, now), qint64(86400) * 1000);
    // The program's own back-off stays within the longest wait.
    EXPECT_EQ(retryWaitMs("", 20, now), kMaxRetryWaitMs);
}

} // namespace

namespace {

TEST(ParkRequestsSetting, ReachesTheNetworkSettingsOfTheDownloads)
{
    TSettings s = settings();
    s.irParkRequestsInFlight = 2;
    EXPECT_EQ(netConfig(s).requestsInFlight, 2);
    EXPECT_EQ(parksnPeaksConfig(s).net.requestsInFlight, 2);
}

} // namespace
