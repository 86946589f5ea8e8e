// Prints how long "Download this Prefix (POTA)" (one entity request per new park) and
// "Download this Prefix (WWFF)" (one ParksnPeaks grid-square request per new park) take when
// each of those requests waits on a reply delay, beside the reference measured in the same run:
// parks x round trip / requests in flight, the round trip being the mean of a bare request loop
// to the same fake (the median of 31). Goal: within 1.3x with the default of 4 in flight. The
// one-at-a-time run (ParkRequestsInFlight = 1) is printed as the old figure, and the same number
// of bare requests from 4 threads at once shows what the machine gives beside the reference.
// "connections" counts the connections the fake saw during a run (the list request included).
//
// Left out: nothing of the program's path is skipped (the dialogs are answered by a script, the
// activity log is kept in memory). The fake answers on loopback, so the round trip is the delay.
//
// Usage: bench_parkrequests [parks at 20 ms] [parks at 150 ms]   (default 1000 250)

#include "SeamFakes.h"
#include "bench/BenchDb.h"
#include "core/ActivityLog.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "platform/NetClient.h"
#include "reference/PotaDirectory.h"
#include "reference/WwffDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString kPrefix = QStringLiteral("XB");

QString potaRef(int i)
{
    return kPrefix + QStringLiteral("-%1").arg(i, 5, 10, QLatin1Char('0'));
}

QByteArray potaList(int parks)
{
    QJsonArray a;
    for (int i = 0; i < parks; ++i)
        a.append(QJsonObject{{"reference", potaRef(i)},
                             {"name", QStringLiteral("Park Number %1").arg(i)},
                             {"latitude", -30.0 - (i % 1000) / 100.0},
                             {"longitude", 140.0 + (i % 997) / 100.0},
                             {"grid", "QF22"},
                             {"locationDesc", "AU-VI"}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray wwffDirectory(int parks)
{
    QByteArray csv;
    for (int i = 0; i < parks; ++i)
        csv += QStringLiteral("%1FF-%2,active,Park Number %3,%1FF,VK,AU-VIC,,OC,,QF22,%4,%5,IUCN II,,,,,,,,,Australia,\n")
                   .arg(kPrefix)
                   .arg(i, 5, 10, QLatin1Char('0'))
                   .arg(i)
                   .arg(-30.0 - (i % 1000) / 100.0)
                   .arg(140.0 + (i % 997) / 100.0)
                   .toUtf8();
    return csv;
}

// The POTA directory and ParksnPeaks on loopback: every per-park reply after `delayMs`.
class Fake
{
public:
    explicit Fake(std::string list) : m_list(std::move(list))
    {
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_max_count(1'000'000);
        m_server.set_keep_alive_timeout(30);
        m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
            std::lock_guard<std::mutex> g(m_mutex);
            m_connections.insert(req.remote_port);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.Get(R"(/program/parks/.*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_list, "application/json");
        });
        m_server.Get(R"(/park/.*)", [this](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            res.set_content(R"({"entityId": 150, "entityName": "Australia", "locationName": "Victoria"})",
                            "application/json");
        });
        m_server.Get(R"(/api/GRIDSQUARE/.*)", [this](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            res.set_content("QF22", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~Fake()
    {
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Connections opened since the last call.
    size_t takeConnections()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const size_t n = m_connections.size();
        m_connections.clear();
        return n;
    }
    std::atomic<int> delayMs{0};

private:
    std::string m_list;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::mutex m_mutex;
    std::set<int> m_connections;
};

using benchdb::count;
using benchdb::freshDatabase;
using benchdb::msOf;

// The round trip of one request to the fake, one after another on one connection: the median
// of a few, so that a request delayed by another process does not count.
double roundTripMs(const QString &url)
{
    const NetClient net;
    net.get(url); // the connection
    std::vector<double> times;
    for (int i = 0; i < 31; ++i)
        times.push_back(msOf([&] { net.get(url); }));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// `parks` bare requests from `threads` threads at once, each one after another on its own connection.
double bareThreadsMs(const QString &url, int parks, int threads)
{
    return msOf([&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                const NetClient net;
                for (int i = t; i < parks; i += threads)
                    net.get(url);
            });
        for (std::thread &w : workers)
            w.join();
    });
}

void line(const char *what, int inFlight, double ms, double reference, size_t connections)
{
    std::printf("    %-5s %2d in flight: %8.0f ms   reference %8.0f ms   %5.2fx   (%zu connections)\n", what, inFlight,
                ms, reference, ms / reference, connections);
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QTemporaryDir tmp;
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int parksAt20 = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int parksAt150 = argc > 2 ? std::max(1, atoi(argv[2])) : 250;

    ScriptedDialogs dlg;
    setDialogPresenter(&dlg);
    MemoryActivityLog log;
    setActivityLog(&log);
    int run = 0;
    std::printf("Per-park requests of \"Download this Prefix\" against a loopback fake with a reply delay\n"
                "(reference: parks x round trip / requests in flight; goal within 1.3x at 4 in flight)\n");
    for (const auto &[delay, parks] : {std::pair{20, parksAt20}, std::pair{150, parksAt150}}) {
        Fake fake(potaList(parks).toStdString());
        fake.delayMs = delay;
        const double rtt = roundTripMs(fake.base() + QStringLiteral("/park/") + potaRef(0));
        std::printf("  reply delay %d ms, %d parks, measured round trip %.1f ms\n", delay, parks, rtt);
        std::printf("    bare requests from 4 threads at once: %.0f ms\n",
                    bareThreadsMs(fake.base() + QStringLiteral("/park/") + potaRef(0), parks, 4));
        QFile csv(QDir(tmp.path()).filePath(QStringLiteral("WWFF_Directory.csv")));
        csv.open(QIODevice::WriteOnly);
        csv.write(wwffDirectory(parks));
        csv.close();
        for (const int inFlight : {1, 4}) {
            NetConfig net;
            net.requestsInFlight = inFlight;
            const double reference = parks * rtt / inFlight;
            {
                QSqlDatabase db = freshDatabase(tmp.path(), QStringLiteral("pota%1").arg(++run));
                PotaDirectory d(db, NetClient(net), fake.base());
                dlg.answer(ModalResult::mrOk);
                fake.takeConnections();
                const double ms = msOf([&] { d.DownloadMissingParks(kPrefix); });
                line("POTA", inFlight, ms, reference, fake.takeConnections());
                if (count(db) != parks)
                    std::printf("    !! %d rows written\n", count(db));
            }
            {
                QSqlDatabase db = freshDatabase(tmp.path(), QStringLiteral("wwff%1").arg(++run));
                WwffDirectory w(db, NetClient(net), fake.base() + QStringLiteral("/unused.csv"), tmp.path());
                ParksnPeaksConfig pnp;
                pnp.baseUrl = fake.base();
                pnp.net = net;
                w.gridSquareService = pnp;
                dlg.answer(ModalResult::mrOk);
                dlg.answer(ModalResult::mrCancel); // the file on disk
                fake.takeConnections();
                const double ms = msOf([&] { w.DownloadMissingWWFFParks(kPrefix); });
                line("WWFF", inFlight, ms, reference, fake.takeConnections());
                if (count(db) != parks)
                    std::printf("    !! %d rows written\n", count(db));
            }
        }
    }
    setActivityLog(nullptr);
    setDialogPresenter(nullptr);
    return 0;
}
