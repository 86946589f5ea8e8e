// Prints how long one spots refresh takes against three loopback services that each answer
// after 100 ms with 100 spots, and the longest the calling thread's event loop went without
// running (the window would not paint for that long). The 300 activators are unknown to the
// names table, so the first refresh asks ParksnPeaks for each first name (also after 100 ms);
// the later ones find the names of this run. Goal: under three round trips without names and
// under 3 s with 300 names, no stall over 50 ms. Runs the refresh three times: the first
// opens the connections and asks the names, the others reuse both. Then, as the reference,
// the same rows with each name asked one after another. The fake sends replies
// uncompressed and without Nagle's delay, as the services' own servers would.
//
// Usage: bench_spots [latency ms]   (default 100)

#include "core/Clock.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "platform/NetOffThread.h"
#include "services/OnlineLookups.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kSpots = 100;

QString timeText(const QDateTime &t, const char *format)
{
    return t.toString(QString::fromLatin1(format));
}

QByteArray pnpSpots(const QDateTime &now)
{
    QJsonArray a;
    for (int i = 0; i < kSpots; ++i) {
        const QString site = QStringLiteral("VKFF-%1").arg(i, 4, 10, QLatin1Char('0'));
        a.append(QJsonObject{{"actTime", timeText(now.addSecs(-10 * i), "yyyy-MM-dd hh:mm:ss")},
                             {"actID", QString::number(2000000 + i)},
                             {"actSiteID", site},
                             {"actCallsign", QStringLiteral("VK2P%1").arg(i)},
                             {"actMode", "SSB"},
                             {"actFreq", "7.144"},
                             {"actClass", "WWFF"},
                             {"altClass", ""},
                             {"actLocation", "A National Park"},
                             {"altLocation", ""},
                             {"actComments", "CQ &amp; QRV"},
                             {"actSpoter", "VK2IO"},
                             {"WWFFid", site}});
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray potaSpots(const QDateTime &now)
{
    QJsonArray a;
    for (int i = 0; i < kSpots; ++i)
        a.append(QJsonObject{{"spotId", 60000000 + i},
                             {"activator", QStringLiteral("VK3P%1").arg(i)},
                             {"frequency", "14074.5"},
                             {"mode", "FT8"},
                             {"reference", QStringLiteral("VK-%1").arg(i, 4, 10, QLatin1Char('0'))},
                             {"name", "A Park"},
                             {"spotTime", timeText(now.addSecs(-10 * i), "yyyy-MM-ddThh:mm:ss")},
                             {"spotter", "VK3SPT"},
                             {"comments", "QRV"}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray cqgmaSpots(const QDateTime &now)
{
    QJsonArray a;
    for (int i = 0; i < kSpots; ++i)
        a.append(QJsonObject{{"REF", QStringLiteral("VKFF-%1").arg(i, 4, 10, QLatin1Char('0'))},
                             {"ACTIVATOR", QStringLiteral("vk4p%1").arg(i)},
                             {"DATE", timeText(now.addSecs(-60 * (i % 20)), "yyyyMMdd")},
                             {"TIME", timeText(now.addSecs(-60 * (i % 20)), "hhmm")},
                             {"MODE", "cw"},
                             {"QRG", "7032"},
                             {"NAME", "A Park"},
                             {"TEXT", "QRV"},
                             {"SPOTTER", "vk4spt"}});
    return QJsonDocument(QJsonObject{{"RCD", a}}).toJson(QJsonDocument::Indented);
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QCoreApplication app(argc, argv);
    const int latencyMs = argc > 1 ? std::max(0, atoi(argv[1])) : 100;

    QTemporaryDir dir;
    DbParams db;
    db.path = QDir(dir.path()).filePath(QStringLiteral("bench.fdb"));
    db.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(db, kCurrentSchemaVersion);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string pnp = pnpSpots(now).toStdString();
    const std::string pota = potaSpots(now).toStdString();
    const std::string cqgma = cqgmaSpots(now).toStdString();
    httplib::Server server;
    server.set_tcp_nodelay(true);
    // Enough threads for every connection the client keeps open (a name lookup each on the
    // refresh's pool), as a real server would have.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The program's client offers compressed replies; these are sent as they are.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto slow = [latencyMs](const std::string &body) {
        return [latencyMs, body](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
            res.set_content(body, "application/json");
        };
    };
    server.Get("/api/ALL/", slow(pnp));
    server.Get("/spot/activator", slow(pota));
    server.Get("/api/spots/wwff/", slow(cqgma));
    server.Get(R"(/api/users/(.*))", [latencyMs](const httplib::Request &req, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
        res.set_content("[{\"alsoKnownAs\": \"Name of " + req.matches[1].str() + "\"}]", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    SpotServiceUrls urls;
    for (const SpotSource &source : spotSources())
        urls.addresses.insert(source.name, QStringLiteral("http://127.0.0.1:%1").arg(port));
    SpotFetchSettings settings;
    settings.setOn(QStringLiteral("CQGMA"), true);
    settings.srProgramPrefix = QStringLiteral("VK");
    // Names as the window's refresh asks them: ParksnPeaks, for callsigns the names table lacks.
    OnlineLookupsConfig names;
    names.pnp.baseUrl = urls.address(QStringLiteral("ParksnPeaks"));
    const OnlineLookups lookups(names);
    const FirstNameLookup lookup = [lookups](const QString &call) { return lookups.GetVKName(call); };
    FirstNameCache runNames;

    std::printf("spots refresh: 3 services x %d spots, %d ms latency each\n", kSpots, latencyMs);
    for (int run = 1; run <= 3; ++run) {
        // A timer that should fire every millisecond: the longest gap is the longest stall.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        sinceTick.start();
        tick.start();
        QElapsedTimer refreshTime;
        refreshTime.start();
        const SpotRefresh r = runOffThread(
            [&] { return refreshSpotsNow(settings, urls, db, lookup, SpotFetchMode::InLine, {}, &runNames); });
        const qint64 ms = refreshTime.elapsed();
        tick.stop();
        longestStall = std::max(longestStall, sinceTick.elapsed());
        int named = 0;
        for (qsizetype i = 0; i < r.table.count(); ++i)
            named += r.table.at(i).actName.isEmpty() ? 0 : 1;
        std::printf("run %d: %lld spots (%d named) in %lld ms (%.2f round trips); longest event-loop stall %lld ms%s\n",
                    run, static_cast<long long>(r.table.count()), named, static_cast<long long>(ms),
                    latencyMs > 0 ? double(ms) / latencyMs : 0.0, static_cast<long long>(longestStall),
                    r.problems.isEmpty() ? "" : " (problems reported)");
    }
    // The reference: the same rows with each name asked one after another, as a fetcher
    // without the run's names does.
    {
        const QSqlDatabase conn = openDatabase(QStringLiteral("one-by-one"), db);
        SpotStore store(conn);
        SpotFetcher fetcher(settings, store, lookup, SpotFetchMode::InLine);
        QElapsedTimer oneByOne;
        oneByOne.start();
        const SpotReplies replies = fetchSpotReplies(urls, settings);
        SpotTable table;
        buildSpotTable(fetcher, replies, SpotFetchMode::InLine, table);
        std::printf("reference, names one after another: %lld spots in %lld ms\n",
                    static_cast<long long>(table.count()), static_cast<long long>(oneByOne.elapsed()));
    }
    closeDatabase(QStringLiteral("one-by-one"));
    server.stop();
    serving.join();
    return 0;
}
