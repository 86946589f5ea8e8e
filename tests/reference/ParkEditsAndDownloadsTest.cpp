// The park list's pending edits against the commands that delete, download and refresh parks:
// an edit lands on the park it was made on or is reported, and a download leaves the
// connection free for a Save while it waits on the network.
#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/NetClient.h"
#include "reference/ParkAudits.h"
#include "reference/ParkFilters.h"
#include "reference/ParkListQuery.h"
#include "reference/PnPParkRefresh.h"
#include "reference/PotaDirectory.h"
#include "reference/SharedPrefixFiles.h"
#include "reference/WwffDirectory.h"
#include "stores/ParkDirectoryStore.h"
#include "stores/ParkStore.h"
#include "stores/ProgramStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    DbQuery q(db, sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// The POTA directory's VK list: the three parks the test table holds, in the same order.
const QByteArray kVkList = R"([{"reference": "VK-0001", "name": "First Park", "locationDesc": "AU-AC"},
    {"reference": "VK-0002", "name": "Second Park", "locationDesc": "AU-VI"},
    {"reference": "VK-0003", "name": "Third Park", "locationDesc": "AU-NS"}])";

class ParkEditsTest : public SeamedDbTest
{
public: // the table's commands reach the fixture

    ParkEditsTest() : SeamedDbTest(QStringLiteral("park-edits")) {}
    using SeamedDbTest::db;
    using SeamedDbTest::dlg;
    void SetUp() override
    {
        SeamedDbTest::SetUp();
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
        insertTestPark(db, 2, "VK", "VKFF-0002", "VK-0002", "Second Park");
        insertTestPark(db, 3, "VK", "VKFF-0003", "VK-0003", "Third Park");
        filters = std::make_unique<ParkFilters>(settings);
        query = std::make_unique<ParkListQuery>(db, settings, *filters);
        query->setMaster(QStringLiteral("VK"), QString());
        query->open();
        fake.setReply("GET", "/program/parks/AU", 200, kVkList);
        for (const char *path : {"/park/VK-0001", "/park/VK-0002", "/park/VK-0003"})
            fake.setReply("GET", path, 200, R"({"entityId": 150, "entityName": "Australia"})");
    }
    void TearDown() override
    {
        query.reset();
        SeamedDbTest::TearDown();
    }
    void rename(qint64 id, const QString &name)
    {
        const int row = query->rowOfId(id);
        ASSERT_GE(row, 0) << id;
        ASSERT_TRUE(query->setData(query->index(row, ParkListQuery::PNAME), name));
    }
    int parksNamed(const QString &name)
    {
        DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PNAME=:N"));
        q.bind(QStringLiteral("N"), name);
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }
    PotaDirectory pota()
    {
        PotaDirectory d(db, NetClient(), fake.baseUrl());
        d.pauseMs = 0;
        return d;
    }

    TSettings settings;
    HttpFake fake;
    std::unique_ptr<ParkFilters> filters;
    std::unique_ptr<ParkListQuery> query;
};

// "Delete all Parks (this PREFIX)", then "Download this Prefix (POTA)": the parks come back under
// new IDs. The rename of VK-0002 waiting under its old ID must not land on whichever park the
// download put there; it is reported instead.
TEST_F(ParkEditsTest, AnEditWaitingOverADeleteAndDownloadNeverLandsOnAnotherPark)
{
    rename(2, QStringLiteral("Renamed Second"));
    runInTransaction(db, [&] { ParkStore::deletePrefix(db, QStringLiteral("VK")); });
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = pota();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    ASSERT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
    // No park of the new download takes an ID that a deleted park had.
    EXPECT_GT(scalar(db, QStringLiteral("SELECT MIN(ID) FROM TOLVARLINK")).toLongLong(), 3);

    query->commitAndRefresh();
    EXPECT_EQ(parksNamed(QStringLiteral("Renamed Second")), 0);
    for (const char *name : {"First Park", "Second Park", "Third Park"})
        EXPECT_EQ(parksNamed(QString::fromLatin1(name)), 1) << name;
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains(QStringLiteral("VK-0002 / VKFF-0002: Name \"Renamed Second\"")))
        << dlg.messages[0].toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("  Not stored: VK-0002 / VKFF-0002: Name \"Renamed Second\"")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(query->hasPendingWork());
}

// The park an edit waits on, changed by another command before Save.
TEST_F(ParkEditsTest, AnEditIsStoredOnItsParkOrReported)
{
    struct Case
    {
        const char *name;
        std::function<void(QSqlDatabase &)> meanwhile;
        bool stored;
    };
    const Case cases[] = {
        {"nothing happened", [](QSqlDatabase &) {}, true},
        {"its POTA reference was unpaired",
         [](QSqlDatabase &c) { ParkStore::writeParkPotaId(c, 2, QStringLiteral("VK-0000")); }, true},
        {"deleted by another command",
         [](QSqlDatabase &c) { ParkStore::ParkDeletion(c).remove(2); }, false},
        {"deleted, and a shared import brought another park under its ID",
         [](QSqlDatabase &c) {
             ParkStore::ParkDeletion(c).remove(2);
             ParkStore::ImportedPark park;
             park.id = qint64(2);
             park.wwffId = QStringLiteral("VKFF-0777");
             park.prefix = QStringLiteral("VK");
             park.potaId = QStringLiteral("VK-0777");
             park.pname = QStringLiteral("Imported Park");
             park.region = QStringLiteral("AU-NS");
             ParkStore::ParkImport(c).run(park);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runInTransaction(db, [&] {
            DbQuery(db).exec(QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=2"));
            insertTestPark(db, 2, "VK", "VKFF-0002", "VK-0002", "Second Park");
        });
        query->refresh();
        dlg.messages.clear();
        log.clear();
        rename(2, QStringLiteral("Renamed Second"));
        runInTransaction(db, [&] { c.meanwhile(db); });
        query->commitAndRefresh();
        EXPECT_EQ(parksNamed(QStringLiteral("Renamed Second")), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=2")).toString(),
                      QStringLiteral("Renamed Second"));
            EXPECT_TRUE(dlg.messages.isEmpty());
        } else {
            EXPECT_EQ(dlg.messages.size(), 1);
            EXPECT_TRUE(log.lines().contains(QStringLiteral("  Not stored: VK-0002 / VKFF-0002: Name \"Renamed Second\"")))
                << log.lines().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(parksNamed(QStringLiteral("First Park")), 1);
        EXPECT_FALSE(query->hasPendingWork());
    }
}

// The generator is raised above the highest park, never set back below IDs it handed out.
TEST_F(ParkEditsTest, TheParkKeyGeneratorNeverGoesBack)
{
    const QString current = QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 0) FROM RDB$DATABASE");
    EXPECT_EQ(ParkStore::resetGenTolvarId(db), 4);
    EXPECT_EQ(scalar(db, current).toLongLong(), 4);
    runInTransaction(db, [&] { ParkStore::deletePrefix(db, QStringLiteral("VK")); });
    EXPECT_EQ(ParkStore::resetGenTolvarId(db), 4);
    EXPECT_EQ(scalar(db, current).toLongLong(), 4);
    // Parks that came with IDs of their own still raise it.
    insertTestPark(db, 90, "VK", "VKFF-0090", "VK-0090", "Imported");
    EXPECT_EQ(ParkStore::resetGenTolvarId(db), 91);
    EXPECT_EQ(scalar(db, current).toLongLong(), 91);
    // A shared prefix file's parks keep their IDs; the generator goes past them at once.
    SharedPrefixSetup setup;
    setup.db = db;
    SharedParkRow shared;
    shared.id = 500;
    shared.wwffId = QStringLiteral("ZLFF-0500");
    shared.prefix = QStringLiteral("ZL");
    shared.potaId = QStringLiteral("ZL-0500");
    shared.name = QStringLiteral("Shared Park");
    SharedPrefixFiles(setup).importRows({shared}, QStringLiteral("zl.csv"));
    EXPECT_EQ(scalar(db, current).toLongLong(), 501);
    // "Delete all Parks (this PREFIX)" with the generator still below the prefix's IDs.
    insertTestPark(db, 700, "VK", "VKFF-0700", "VK-0700", "Imported later");
    runInTransaction(db, [&] { ParkStore::deletePrefix(db, QStringLiteral("VK")); });
    EXPECT_EQ(scalar(db, current).toLongLong(), 701);
}

// A command that waits on a slow peer while the park list holds an edit: the edit's Save, made
// while the peer has not answered yet, goes through (no "connection is busy"), and the command
// still finishes its own work afterwards.
TEST_F(ParkEditsTest, ASaveGoesThroughWhileACommandWaitsOnThePeer)
{
    const QByteArray wwffTail = ",\"IUCN II\",0000-00-00,0000-00-00,-,-,-,0,,-,Australia,-,150,0,\n";
    struct Case
    {
        const char *name;
        QByteArray heldPath;
        std::function<void(ParkEditsTest &)> run;
        const char *check; // a count that is 1 once the command has done its work
    };
    const Case cases[] = {
        {"Download this Prefix (POTA)", "/park/VK-0004",
         [](ParkEditsTest &t) {
             t.fake.setReply("GET", "/program/parks/AU", 200,
                             R"([{"reference": "VK-0004", "name": "Fourth Park", "locationDesc": "AU-VI"}])");
             t.fake.setReply("GET", "/park/VK-0004", 200, R"({"entityId": 150, "entityName": "Australia"})");
             t.dlg.answer(ModalResult::mrOk);
             t.pota().DownloadMissingParks(QStringLiteral("VK"));
         },
         "SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0004' AND ENTITYID='150'"},
        {"Update Entity Data (POTA)", "/park/VK-0003",
         [](ParkEditsTest &t) {
             t.pota().UpdateEntityData(QStringLiteral("VK"));
         },
         "SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0003' AND ENTITYID='150'"},
        {"Refresh Park details from POTA", "/park/VK-0002",
         [](ParkEditsTest &t) {
             t.fake.setReply("GET", "/park/VK-0002", 200, dataFile("pota-api/pota_api_park_K-0064.json"));
             t.pota().refreshParkRows({}, 2, QStringLiteral("VK"));
         },
         "SELECT COUNT(*) FROM TOLVARLINK WHERE ID=2 AND PNAME STARTING WITH 'Shenandoah'"},
        {"Refresh Park details from ParksnPeaks", "/api/INFO/VKFF-0003",
         [](ParkEditsTest &t) {
             t.fake.setReply("GET", "/api/INFO/VKFF-0003", 200, R"([{"FullName":"Third Refreshed"}])");
             ParksnPeaksConfig c;
             c.baseUrl = t.fake.baseUrl();
             PnPParkRefresh(t.db, c).refreshParks({}, 3);
         },
         "SELECT COUNT(*) FROM TOLVARLINK WHERE ID=3 AND PNAME='Third Refreshed'"},
        {"Download this Prefix (WWFF)", "/grid",
         [wwffTail](ParkEditsTest &t) {
             const QByteArray directory = dataFile("wwff/wwff_directory_header_3rows.csv") +
                                          "VKFF-0900,active,\"Alpine High\",VKFF,VK,AU-VIC,-,OC,-,-,-36.9,147.1" +
                                          wwffTail;
             t.fake.setReply("GET", "/wwff_directory.csv", 200, directory, "text/csv");
             t.fake.setReply("GET", "/grid", 200, "QF22", "text/plain");
             QTemporaryDir dir;
             WwffDirectory w(t.db, NetClient(), t.fake.baseUrl() + QStringLiteral("/wwff_directory.csv"), dir.path());
             const QString grid = t.fake.baseUrl() + QStringLiteral("/grid");
             w.gridSquare = [grid](double, double) {
                 return runTransfer([grid] { return NetClient().get(grid).text(); });
             };
             t.dlg.answer(ModalResult::mrOk);
             w.DownloadMissingWWFFParks(QStringLiteral("VK"));
         },
         "SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0900' AND GRIDSQUARE='QF22'"},
        {"Analyse ZL Parks", "/api/INFO/ZLFF-0001",
         [](ParkEditsTest &t) {
             insertTestPark(t.db, 60, "ZL", "ZLFF-0001", "ZL-0000", "Gone");
             t.fake.setReply("GET", "/api/INFO/ZLFF-0001", 200,
                             R"([{"WWFFID":"ZLFF-0001","POTAID":null,"FullName":"Gone","Status":"Deleted"}])");
             QTemporaryDir dir;
             QFile refs(dir.filePath(QStringLiteral("ZLparkrefs.txt")));
             ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
             refs.write("ZLFF-0001\r\n");
             refs.close();
             ParkAuditSetup setup;
             setup.db = t.db;
             setup.dataDir = dir.path();
             setup.parksnPeaks.baseUrl = t.fake.baseUrl();
             setup.pauseMs = 0;
             APIAnalysisZL(setup);
         },
         "SELECT COUNT(*) FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM TOLVARLINK WHERE WWFFID='ZLFF-0001')"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Renamed while waiting %1").arg(++round);
        rename(1, name);
        bool saved = false;
        QString failure = QStringLiteral("no save was tried");
        // The Save runs on the window's thread while the peer holds the command's request, and
        // lets the peer answer once it is done.
        fake.hold("GET", c.heldPath, [&] {
            try {
                query->commitAndRefresh();
                saved = true;
                failure.clear();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            fake.release();
        });
        try {
            c.run(*this);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the command failed: " << e.what();
        }
        fake.release();
        EXPECT_TRUE(saved) << failure.toStdString();
        EXPECT_EQ(parksNamed(name), 1);
        EXPECT_EQ(scalar(db, QString::fromLatin1(c.check)).toInt(), 1);
        EXPECT_FALSE(query->hasPendingWork());
    }
}

} // namespace
