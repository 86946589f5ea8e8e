// Prints how long "Download this Prefix (POTA)" and "Download this Prefix (WWFF)" take with the
// main window's activity log shown, each beside references measured in the same run:
//   POTA: the bare request loop (the list, then one request per park, one after another) plus
//         a raw prepared insert of the same final rows in one transaction. Goal: within 1.5x.
//   WWFF: a raw prepared insert of the same rows in one transaction. Goal: within 1.3x.
// The loopback fake sets TCP_NODELAY and sends nothing compressed. The program runs are also
// timed with the log lines discarded, to show what the log costs.
//
// Usage: bench_directories [POTA parks] [WWFF parks]   (default 100000 70000)

#include "SeamFakes.h"
#include "app/PnPQuery.h"
#include "bench/BenchDb.h"
#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "platform/NetClient.h"
#include "reference/PotaDirectory.h"
#include "reference/WwffDirectory.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// Every generated reference starts with this prefix, and each download is asked for it. The fake's
// list route is built from it, so the program's request for this prefix reaches that route.
const QString kPrefix = QStringLiteral("XB");

// Installed for the "log lines discarded" runs. discardsLines answers true and write keeps
// nothing, so the gap between the two runs shows what the log costs.
class DiscardingLog : public ActivityLog
{
public:
    bool discardsLines() const override { return true; }

protected:
    void write(const QString &) override {}
};

// The number is zero-padded to five digits, so 42 gives "XB-00042". The default 100,000 parks use
// 0 to 99,999, and all of those fit.
QString potaRef(int i)
{
    return kPrefix + QStringLiteral("-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Same numbering as potaRef with "FF" after the prefix, so 42 gives "XBFF-00042".
QString wwffRef(int i)
{
    return kPrefix + QStringLiteral("FF-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Latitude cycles over 1000 values from -30.00 to -39.99. For example, 1234 gives 1234 % 1000 =
// 234, which is -32.34.
double latitudeOf(int i)
{
    return -30.0 - (i % 1000) / 100.0;
}

// Longitude cycles over 997 values from 140.00 to 149.96. For example, 1234 gives 1234 % 997 =
// 237, which is 142.37.
double longitudeOf(int i)
{
    return 140.0 + (i % 997) / 100.0;
}

// The whole list reply: one compact JSON object per park, with the same reference, name and
// coordinates that rawInsert writes for that index.
QByteArray potaList(int parks)
{
    QJsonArray a;
    for (int i = 0; i < parks; ++i)
        a.append(QJsonObject{{"reference", potaRef(i)},
                             {"name", QStringLiteral("Park Number %1").arg(i)},
                             {"latitude", latitudeOf(i)},
                             {"longitude", longitudeOf(i)},
                             {"grid", "QF22"},
                             {"locationDesc", "AU-VI"}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The single reply for every per-park request. Each park therefore gets the same entity id, entity
// name and location, which rawInsert copies as 150, Australia and Victoria.
const char kPotaPark[] = R"({"entityId": 150, "entityName": "Australia", "locationName": "Victoria"})";

// A header line, then one active row per park under program "XBFF". Latitude and longitude come
// from the same helpers, so the rows match what rawInsert writes for WWFF.
QByteArray wwffDirectory(int parks)
{
    QByteArray csv =
        "reference,status,name,program,dxcc,state,county,continent,iota,iaruLocator,latitude,longitude,"
        "IUCNcat,valid_from,valid_to,notes,lastMod,changeLog,reviewFlag,specialFlags,website,country,region\n";
    for (int i = 0; i < parks; ++i)
        csv += QStringLiteral("%1,active,Park Number %2,%3FF,VK,AU-VIC,,OC,,QF22,%4,%5,IUCN II,,,,,,,,,Australia,\n")
                   .arg(wwffRef(i))
                   .arg(i)
                   .arg(kPrefix)
                   .arg(latitudeOf(i))
                   .arg(longitudeOf(i))
                   .toUtf8();
    return csv;
}

using benchdb::count;
using benchdb::freshDatabase;
using benchdb::msOf;

// The rows a download leaves, written with one prepared statement in one transaction.
double rawInsert(QSqlDatabase db, int parks, bool pota)
{
    // The date goes into the notes text of every row. It is computed before msOf starts, so it is
    // not timed.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    return msOf([&] {
        db.transaction();
        QSqlQuery q(db);
        // RECON is fixed at 'Y' in the statement. The 13 placeholders are bound in order for each
        // row with addBindValue.
        q.prepare(
            QStringLiteral("INSERT INTO TOLVARLINK (WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, "
                           "REGION, VKSTATE, RECON, ENTITYID, ENTITYNAME, LOCATIONNAME, PNOTES) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, 'Y', ?, ?, ?, ?)"));
        const QString potaNote =
            QStringLiteral("Entity details updated during insert.\r\nInserted from POTA on: ") + today;
        const QString wwffNote = QStringLiteral("Inserted from WWFF on: ") + today;
        for (int i = 0; i < parks; ++i) {
            // A POTA row carries the placeholder "XBFF-0000" as its WWFF id, and a WWFF row
            // carries "XB-0000" as its POTA id. Each kind has a real reference only in its own
            // column.
            q.addBindValue(pota ? kPrefix + QStringLiteral("FF-0000") : wwffRef(i));
            q.addBindValue(pota ? potaRef(i) : kPrefix + QStringLiteral("-0000"));
            q.addBindValue(kPrefix);
            q.addBindValue(QStringLiteral("Park Number %1").arg(i));
            // Grid square, entity id and location name are filled only for POTA rows. WWFF rows
            // bind a null QString there.
            q.addBindValue(pota ? QStringLiteral("QF22") : QString());
            q.addBindValue(longitudeOf(i));
            q.addBindValue(latitudeOf(i));
            q.addBindValue(QStringLiteral("AU-VI"));
            q.addBindValue(QStringLiteral("VK3"));
            q.addBindValue(pota ? QStringLiteral("150") : QString());
            q.addBindValue(QStringLiteral("Australia"));
            q.addBindValue(pota ? QStringLiteral("Victoria") : QString());
            q.addBindValue(pota ? potaNote : wwffNote);
            // A failed insert ends the process with status 1, so no partial time is ever reported.
            if (!q.exec()) {
                std::fprintf(stderr, "raw insert failed\n");
                std::exit(1);
            }
        }
        // One commit for all rows, inside the timed lambda, so the commit's cost is part of the
        // reference.
        db.commit();
    });
}

// Prints the time and its ratio to the reference. For example, 2100 ms against a 1500 ms reference
// prints 1.40x beside goal 1.5x.
void report(const char *what, double ms, double reference, double goal)
{
    std::printf("  %-34s %9.0f ms  %5.2fx the reference (goal %.1fx)\n", what, ms, ms / reference, goal);
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QTemporaryDir tmp;
    // The main window reads and writes its settings: keep them away from the user's.
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and std::max raises that to 1 park.
    const int potaParks = argc > 1 ? std::max(1, atoi(argv[1])) : 100'000;
    const int wwffParks = argc > 2 ? std::max(1, atoi(argv[2])) : 70'000;

    // Built once before the server starts, so making the JSON is never timed. The list handler
    // captures it by reference, so it must outlive the server thread.
    const std::string list = potaList(potaParks).toStdString();
    httplib::Server server;
    server.set_tcp_nodelay(true);
    // The program's client offers compressed replies; the directory's are sent as they are.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // Dropping the request's Accept-Encoding before routing makes httplib send every reply
        // uncompressed. Returning Unhandled lets normal routing go on.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/program/parks/" + kPrefix.toStdString(),
               [&](const httplib::Request &, httplib::Response &res) { res.set_content(list, "application/json"); });
    // Matches any path under /park/, so each of the per-park requests gets kPotaPark.
    server.Get(R"(/park/.*)", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(kPotaPark, "application/json");
    });
    // Binds a free port on loopback. The server listens on its own thread while the main thread
    // runs the downloads, and the thread is stopped and joined at the end.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    TSettings &s = settings();
    s.brCheckParksOnStart = false;
    s.bAppCheck = false;
    s.srDataDir = tmp.path();
    ScriptedDialogs dlg;
    setDialogPresenter(&dlg);
    // The window is shown so its activity log view exists. Each run later calls
    // setActivityLog(shell) to make it the log again.
    auto *shell = new TfrmShell;
    shell->show();
    QApplication::processEvents();

    std::printf("Download this Prefix (POTA): %d parks, loopback fake\n", potaParks);
    {
        // The same client object is handed to PotaDirectory, so the bare loop and the program send
        // through the same NetClient.
        const NetClient net;
        const double requests = msOf([&] {
            HttpRequest r;
            r.url = base + QStringLiteral("/program/parks/") + kPrefix;
            net.send(r);
            for (int i = 0; i < potaParks; ++i) {
                r.url = base + QStringLiteral("/park/") + potaRef(i);
                net.send(r);
            }
        });
        QSqlDatabase rawDb = freshDatabase(tmp.path(), QStringLiteral("potaraw"));
        const double raw = rawInsert(rawDb, potaParks, true);
        std::printf("  bare request loop %.0f ms + raw insert %.0f ms = reference %.0f ms\n", requests, raw,
                    requests + raw);
        // Each pass gets a fresh database under its own name, so the second run's row count is not
        // mixed with the first's.
        for (const bool shown : {true, false}) {
            QSqlDatabase db = freshDatabase(tmp.path(), shown ? QStringLiteral("pota") : QStringLiteral("potaquiet"));
            DiscardingLog quiet;
            // quiet is local to this pass. setActivityLog(shell) runs before quiet is destroyed,
            // so the log never points at a dead object.
            if (!shown)
                setActivityLog(&quiet);
            PotaDirectory d(db, net, base);
            dlg.answer(ModalResult::mrOk);
            const double ms = msOf([&] {
                d.DownloadMissingParks(kPrefix);
                // Reading the window's lines and processing events inside the timed block counts
                // the time to show the log as part of the run.
                shell->activityLogLines(); // every line in the window
                QApplication::processEvents();
            });
            setActivityLog(shell);
            // A wrong row count is printed as a warning, and the time is still reported.
            if (count(db) != potaParks)
                std::printf("  !! %d rows written\n", count(db));
            report(shown ? "program, log shown" : "program, log lines discarded", ms, requests + raw, 1.5);
        }
    }

    std::printf("Download this Prefix (WWFF): %d parks from the directory file\n", wwffParks);
    {
        // The directory file is written to the folder WwffDirectory is given, before any timing
        // starts.
        QFile csv(QDir(tmp.path()).filePath(QStringLiteral("WWFF_Directory.csv")));
        csv.open(QIODevice::WriteOnly);
        csv.write(wwffDirectory(wwffParks));
        csv.close();
        QSqlDatabase rawDb = freshDatabase(tmp.path(), QStringLiteral("wwffraw"));
        const double raw = rawInsert(rawDb, wwffParks, false);
        std::printf("  raw insert: reference %.0f ms\n", raw);
        for (const bool shown : {true, false}) {
            QSqlDatabase db = freshDatabase(tmp.path(), shown ? QStringLiteral("wwff") : QStringLiteral("wwffquiet"));
            DiscardingLog quiet;
            if (!shown)
                setActivityLog(&quiet);
            // The fake has no route for /directory.csv, and the Cancel scripted next makes the
            // download use the file already on disk.
            WwffDirectory w(db, NetClient(), base + QStringLiteral("/directory.csv"), tmp.path());
            dlg.answer(ModalResult::mrOk);
            dlg.answer(ModalResult::mrCancel); // use the file on disk
            const double ms = msOf([&] {
                w.DownloadMissingWWFFParks(kPrefix);
                shell->activityLogLines();
                QApplication::processEvents();
            });
            setActivityLog(shell);
            if (count(db) != wwffParks)
                std::printf("  !! %d rows written\n", count(db));
            report(shown ? "program, log shown" : "program, log lines discarded", ms, raw, 1.3);
        }
    }
    // The count covers the lines of all "log shown" runs, POTA and WWFF together.
    std::printf("activity log: %lld lines\n", static_cast<long long>(shell->activityLogLines().size()));

    delete shell;
    setDialogPresenter(nullptr);
    // stop makes listen_after_bind return, which lets the serving thread finish before join.
    server.stop();
    serving.join();
    return 0;
}
