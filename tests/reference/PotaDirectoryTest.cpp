#include "reference/PotaDirectory.h"

#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "core/ShellLoop.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three VK parks as the directory lists them: one already paired locally, one new in
// Victoria, one with a bracket in its name and no position.
const QByteArray kVkParks = R"([{"reference": "VK-0001", "name": "Known Park", "latitude": -35.1, "longitude": 149.0, "grid": "QF44", "locationDesc": "AU-AC"}, {"reference": "VK-0002", "name": "Alpine", "latitude": -36.9, "longitude": 147.1, "grid": "QF23", "locationDesc": "AU-VI"},{"reference": "VK-0003", "name": "Lake [North]", "latitude": null, "longitude": null, "grid": null, "locationDesc": "AU-NS"}, {"reference": null, "name": "broken"}])";

class PotaDirectoryTest : public SeamedDbTest
{
protected:
    PotaDirectoryTest() : SeamedDbTest(QStringLiteral("pota")) {}
    void SetUp() override
    {
        SeamedDbTest::SetUp();
        insertTestPark(db, 10, "VK", "VKFF-0010", "VK-0001", "Known Park");
        fake.setReply("GET", "/program/parks/AU", 200, kVkParks);
        fake.setReply("GET", "/park/VK-0002", 200,
                      R"({"name": "Alpine", "entityId": 150, "entityName": "Australia", "locationName": "Victoria"})");
        fake.setReply("GET", "/park/VK-0003", 200,
                      R"({"name": "Lake", "entityId": 150, "entityName": "Australia", "locationName": "New South Wales"})");
    }
    PotaDirectory directory()
    {
        PotaDirectory d(db, NetClient(), fake.baseUrl());
        d.pauseMs = 0;
        d.errors = &errors;
        return d;
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    HttpFake fake;
    ErrorList errors;
};

TEST_F(PotaDirectoryTest, DownloadInsertsOnlyMissingParksWithPlaceholderAndEntity)
{
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Download New Parks from POTA"));

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT WWFFID, PNAME, VKSTATE, RECON, ENTITYID, LOCATIONNAME, LATITUDE, PNOTES "
                                      "FROM TOLVARLINK WHERE POTAID='VK-0002'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("VKFF-0000"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Alpine"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("VK3"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Y"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("150"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("Victoria"));
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), -36.9);
    EXPECT_TRUE(q.value(7).toString().startsWith(QStringLiteral("Entity details updated during insert.\r\nInserted from POTA on: ")));
    // Brackets inside a name are kept; a null position stays null.
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE POTAID='VK-0003'")).toString(),
              QStringLiteral("Lake [North]"));
    EXPECT_TRUE(value(QStringLiteral("SELECT LATITUDE FROM TOLVARLINK WHERE POTAID='VK-0003'")).isNull());

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Inserting POTA reference VK-0002: Alpine")));
    EXPECT_TRUE(lines.contains(QStringLiteral("No POTA reference on line 3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Committing changes....:2 new parks added and flagged reconciliation")));

    // A second run finds nothing to add.
    dlg.answer(ModalResult::mrOk);
    log.clear();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Committing changes....:0 new parks added and flagged reconciliation")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
}

// POTA lists a program under its current prefix, its parks in the current form: VK's parks come
// from /program/parks/AU as AU- references (the first two of the January 2026 list). A park
// the table holds as VK-0002 is the same park as AU-0002 and is not added again.
TEST_F(PotaDirectoryTest, AProgramIsFetchedUnderItsCurrentPrefix)
{
    QStringList au;
    for (const QByteArray &line : dataFile("parks/pota_references_2026_extract.txt").split('\n'))
        if (line.startsWith("AU-") && au.size() < 2)
            au << QString::fromLatin1(line.trimmed());
    ASSERT_EQ(au, (QStringList{QStringLiteral("AU-0002"), QStringLiteral("AU-0003")}));
    insertTestPark(db, 11, "VK", "VKFF-0011", "VK-0002", "Stored In The Old Form");
    fake.setReply(
        "GET", "/program/parks/AU", 200,
        R"([{"reference": "AU-0002", "name": "Listed In The Current Form", "latitude": -35.1, "longitude": 149.0, "grid": "QF44", "locationDesc": "AU-AC"},
                      {"reference": "AU-0003", "name": "New Park", "latitude": -36.9, "longitude": 147.1, "grid": "QF23", "locationDesc": "AU-VI"}])");
    fake.setReply("GET", "/park/AU-0003", 200,
                  R"({"name": "New Park", "entityId": 150, "entityName": "Australia", "locationName": "Victoria"})");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));

    QStringList paths;
    for (const RecordedRequest &r : fake.requests())
        paths << QString::fromLatin1(r.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/program/parks/AU"), QStringLiteral("/park/AU-0003")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID IN ('VK-0002', 'AU-0002')")).toInt(),
              1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT WWFFID || ' ' || PREFIX || ' ' || PNAME FROM TOLVARLINK WHERE POTAID='AU-0003'"))
            .toString(),
        QStringLiteral("VKFF-0000 VK New Park"));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Committing changes....:1 new parks added and flagged reconciliation")));
}

// A name from the directory is stored on one line, whichever command brings it in.
TEST_F(PotaDirectoryTest, NamesWithLineBreaksAreStoredOnOneLine)
{
    fake.setReply("GET", "/program/parks/AU", 200,
                  R"([{"reference": "VK-0001", "name": "Known\nPark", "locationDesc": "AU-AC"},)"
                  R"({"reference": "VK-0002", "name": "Alpine\r\nDupeSqlString = 1|x", "locationDesc": "AU-VI"}])");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE POTAID='VK-0002'")).toString(),
              QStringLiteral("Alpine DupeSqlString = 1|x"));

    dlg.answer(ModalResult::mrOk);
    ASSERT_TRUE(d.UpdateParkDetails(QStringLiteral("VK")));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=10")).toString(),
              QStringLiteral("Known Park"));

    fake.setReply("GET", "/programs", 200,
                  R"([{"programId": 7, "programName": "Two\rLines", "programPrefix": "VK", "isActive": 1}])");
    EXPECT_EQ(d.APIDownloadPrograms(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM POTAPROG WHERE PREFIX='VK'")).toString(),
              QStringLiteral("Two Lines"));
}

// Every column of every row a download writes: a known reference (also with a trailing blank,
// which the database compares equal), a reference listed twice, a park with its entity data, one
// whose detail reply is not a park, one whose entity members are empty or null.
TEST_F(PotaDirectoryTest, DownloadWritesEveryRowAsTheInsertAndItsEntityUpdateWould)
{
    fake.setReply("GET", "/program/parks/AU", 200,
                  R"([{"reference": "VK-0001", "name": "Known Park"}, {"reference": "VK-0001 ", "name": "Known Blank"},
                      {"reference": "VK-0002", "name": "Alpine", "latitude": -36.9, "longitude": 147.1, "grid": "QF23", "locationDesc": "AU-VI"},
                      {"reference": "VK-0003", "name": "Lake", "latitude": "-33.5", "longitude": "x", "grid": null, "locationDesc": "AU-NS"},
                      {"reference": "VK-0004", "name": "Coast", "latitude": -12.5, "longitude": 130.9, "grid": "PH57", "locationDesc": "AU-NT"},
                      {"reference": "VK-0002", "name": "Alpine again"}])");
    fake.setReply("GET", "/park/VK-0003", 200, "null");
    fake.setReply("GET", "/park/VK-0004", 200, R"({"entityId": "", "entityName": "Australia", "locationName": null})");
    fake.setReply("GET", "/program/parks/NZ", 200,
                  R"([{"reference": "ZL-0001", "name": "Quiet", "locationDesc": "NZ-AUK"}])");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_EQ(d.InsertMissingPOTAParks(QStringLiteral("ZL")), 1);

    const QString inserted =
        value(
            QStringLiteral("SELECT 'Inserted from POTA on: '||F_DATETOSTR(CURRENT_DATE,'%d.%m.%Y') FROM RDB$DATABASE"))
            .toString();
    const QString withEntity = QStringLiteral("Entity details updated during insert.\r\n") + inserted;
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT ID, WWFFID, POTAID, PREFIX, PNAME, GRIDSQUARE, LONGITUDE, LATITUDE, REGION, VKSTATE, "
                       "ENTITYID, ENTITYNAME, "
                       "LOCATIONNAME, FAVOURITE, RECON, TODO, PACTIVE, PNOTES, PNOTESR FROM TOLVARLINK ORDER BY ID")));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << cells.join(QLatin1Char('|'));
    }
    // The generator restarts one above the highest ID and hands out its next value first.
    const QStringList expected{
        QStringLiteral(
            "10|VKFF-0010|VK-0001|VK|Known Park|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|N|NULL|NULL"),
        QStringLiteral(
            "12|VKFF-0000|VK-0002|VK|Alpine|QF23|147.1|-36.9|AU-VI|VK3|150|Australia|Victoria|NULL|Y|NULL|NULL|") +
            withEntity + QStringLiteral("|NULL"),
        QStringLiteral("13|VKFF-0000|VK-0003|VK|Lake|NULL|NULL|-33.5|AU-NS|VK2|NULL|NULL|NULL|NULL|Y|NULL|NULL|") +
            inserted + QStringLiteral("|NULL"),
        QStringLiteral(
            "14|VKFF-0000|VK-0004|VK|Coast|PH57|130.9|-12.5|AU-NT|VK8|NULL|Australia|NULL|NULL|Y|NULL|NULL|") +
            withEntity + QStringLiteral("|NULL"),
        QStringLiteral("15|ZLFF-0000|ZL-0001|ZL|Quiet|NULL|NULL|NULL|NZ-AUK|NULL|NULL|NULL|NULL|NULL|Y|NULL|NULL|") +
            inserted + QStringLiteral("|NULL"),
    };
    EXPECT_EQ(rows, expected) << rows.join(QLatin1Char('\n')).toStdString();
    // One detail request per inserted park, none for the parks already known.
    int details = 0;
    for (const RecordedRequest &r : fake.requests())
        details += r.path.startsWith("/park/") ? 1 : 0;
    EXPECT_EQ(details, 3);
}

TEST_F(PotaDirectoryTest, DeclinedOrEmptyDownloadChangesNothing)
{
    dlg.answer(ModalResult::mrCancel);
    PotaDirectory d = directory();
    EXPECT_FALSE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_TRUE(fake.requests().isEmpty());

    for (const QByteArray &empty : {QByteArray("[]"), QByteArray("")}) {
        fake.setReply("GET", "/program/parks/NZ", 200, empty);
        log.clear();
        errors.clear();
        EXPECT_EQ(d.InsertMissingPOTAParks(QStringLiteral("ZL")), 0);
        EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("-----------------------------"),
                                            QStringLiteral("No API return for ZL at POTA"),
                                            QStringLiteral("-----------------------------")}));
        EXPECT_EQ(errors.errMessages, QStringList{QStringLiteral("No API return for ZL at POTA")});
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
}

TEST_F(PotaDirectoryTest, AFailedRunRollsBackWhatItWrote)
{
    // The second park's entity request fails: the first insert must not stay behind.
    fake.setReply(
        "GET", "/program/parks/AU", 200,
        R"([{"reference": "VK-0002", "name": "Alpine", "locationDesc": "AU-VI"}, {"name": "no reference member"}])");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    EXPECT_THROW(d.DownloadMissingParks(QStringLiteral("VK")), AppError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);

    fake.setReply("GET", "/program/parks/AU", 200, "<html>maintenance</html>");
    EXPECT_THROW(d.InsertMissingPOTAParks(QStringLiteral("VK")), AppError);
    fake.setReply("GET", "/program/parks/AU", 500, "");
    EXPECT_THROW(d.InsertMissingPOTAParks(QStringLiteral("VK")), AppError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);

    // A list of more objects than any real one is refused before it is parsed.
    QByteArray huge = "[{}";
    for (qsizetype i = 0; i < kParkListLimits.objects; ++i)
        huge += ",{}";
    fake.setReply("GET", "/program/parks/AU", 200, huge + "]");
    try {
        d.InsertMissingPOTAParks(QStringLiteral("VK"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("POTA reply to /program/parks/AU: the reply holds more than 200000 objects; "
                                 "it was not read"));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
}

TEST_F(PotaDirectoryTest, UpdateDetailsRewritesExistingParksThenAddsMissingOnes)
{
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.UpdateParkDetails(QStringLiteral("VK")));
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Update Park Details from POTA"));
    EXPECT_EQ(dlg.dialogs[0].lines[2], QStringLiteral("for prefix: VK   "));
    EXPECT_EQ(value(QStringLiteral("SELECT GRIDSQUARE FROM TOLVARLINK WHERE ID=10")).toString(), QStringLiteral("QF44"));
    EXPECT_EQ(value(QStringLiteral("SELECT REGION FROM TOLVARLINK WHERE ID=10")).toString(), QStringLiteral("AU-AC"));
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Updating VK-0001: AU-AC")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Committing changes....:4 updates")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Committing changes....:2 new parks added")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
}

TEST_F(PotaDirectoryTest, EntityUpdateSkipsPlaceholdersAndStopsWhenAsked)
{
    insertTestPark(db, 11, "VK", "VKFF-0011", "VK-0002", "Alpine");
    insertTestPark(db, 12, "VK", "VKFF-0012", "VK-0000", "Placeholder");
    insertTestPark(db, 13, "VK", "VKFF-0013", "VK-0003", "Lake");
    fake.setReply("GET", "/park/VK-0001", 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "ACT"})");
    PotaDirectory d = directory();
    EXPECT_EQ(d.UpdateEntityData(QStringLiteral("VK")), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ENTITYID='150'")).toInt(), 3);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("3 Records to update..")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("3 Parks updated for EntityIDs and Locations..")));

    // Nothing left: the run says so.
    log.clear();
    EXPECT_EQ(d.UpdateEntityData(QStringLiteral("VK")), 0);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("No updates required..")));

    // A stop asked for while the first park is in hand keeps that park and ends the run.
    StoppingHost host;
    QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET ENTITYID=NULL"));
    setLongLoopHost(&host);
    log.clear();
    EXPECT_EQ(d.UpdateEntityData(QStringLiteral("VK")), 1);
    setLongLoopHost(nullptr);
    EXPECT_FALSE(host.stop);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Update stopped by user prematurely....")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ENTITYID='150'")).toInt(), 1);
    // The run ends saying what it kept.
    ASSERT_GE(log.lines().size(), 2);
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              (QStringList{QStringLiteral("1 Parks updated for EntityIDs and Locations.. the next run updates the rest."),
                           QString(29, QLatin1Char('-'))}));
}

// A stopped or failed run of each download keeps what one rule says (what it fetched whole
// before a stop; what it had stored before a failure) and its last line says what that was.
TEST_F(PotaDirectoryTest, AStoppedOrFailedRunSaysWhatItKept)
{
    StoppingHost host(false);
    setLongLoopHost(&host);
    const QString rule(29, QLatin1Char('-'));

    // The prefix download stopped while the second new park's details are asked for: the
    // first one, fetched whole, is kept.
    fake.hold("GET", "/park/VK-0003", [&host] { host.stop = true; });
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    EXPECT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    fake.release();
    EXPECT_FALSE(host.stop);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0002'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0003'")).toInt(), 0);
    ASSERT_GE(log.lines().size(), 3);
    EXPECT_EQ(log.lines().mid(log.lines().size() - 3),
              (QStringList{QStringLiteral("Download stopped by user prematurely...."),
                           QStringLiteral("1 new parks were added; the next download adds the rest."), rule}));

    // The entity update failing on its second park: nothing of that batch was stored.
    QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET ENTITYID=NULL"));
    fake.setReply("GET", "/park/VK-0001", 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "ACT"})");
    fake.setReply("GET", "/park/VK-0002", 503, "down");
    log.clear();
    EXPECT_THROW(d.UpdateEntityData(QStringLiteral("VK")), std::exception);
    ASSERT_GE(log.lines().size(), 2);
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              (QStringList{QStringLiteral("The update did not finish: 0 Parks updated for EntityIDs and Locations.. the "
                                          "next run updates the rest."),
                           rule}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ENTITYID='150'")).toInt(), 0);
    setLongLoopHost(nullptr);
}

TEST_F(PotaDirectoryTest, RefreshWritesTheRealParkReplyOrUnpairsAnUnknownPark)
{
    insertTestPark(db, 20, "K", "KFF-0064", "K-0064", "old name");
    insertTestPark(db, 21, "K", "KFF-9999", "K-9999", "gone");
    insertTestPark(db, 22, "K", "KFF-0000", "K-0000", "placeholder");
    fake.setReply("GET", "/park/K-0064", 200, dataFile("pota-api/pota_api_park_K-0064.json"));
    fake.setReply("GET", "/park/K-9999", 200, "null");
    PotaDirectory d = directory();

    dlg.answer(ModalResult::mrOk);
    EXPECT_EQ(d.refreshParkRows({20, 21, 22}, 20, QStringLiteral("K")), 2);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Update from POTA"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("2 parks updated")});
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=20")).toString(),
              QStringLiteral("Shenandoah National Park"));
    EXPECT_EQ(value(QStringLiteral("SELECT GRIDSQUARE FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("FM08vv"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOCATIONNAME FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("Virginia"));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTITYID FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("291"));
    EXPECT_EQ(value(QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE ID=21")).toString(), QStringLiteral("K-0000"));
    // The placeholder was never asked for.
    for (const RecordedRequest &r : fake.requests())
        EXPECT_NE(r.path, QByteArray("/park/K-0000"));

    // Declined: nothing is asked of the directory.
    const auto asked = fake.requests().size();
    dlg.answer(ModalResult::mrCancel);
    EXPECT_EQ(d.refreshParkRows({20, 21}, 20, QStringLiteral("K")), -1);
    EXPECT_EQ(fake.requests().size(), asked);

    // One selected placeholder is asked about and skipped like several.
    dlg.answer(ModalResult::mrOk);
    EXPECT_EQ(d.refreshParkRows({22}, 20, QStringLiteral("K")), 0);
    EXPECT_EQ(dlg.dialogs.last().caption, QStringLiteral("Update from POTA"));
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("0 parks updated"));
    EXPECT_EQ(fake.requests().size(), asked);

    // Nothing selected: the current park alone, placeholder or not, without a question.
    fake.setReply("GET", "/park/K-0000", 200, "null");
    const auto questions = dlg.dialogs.size();
    const auto messages = dlg.messages.size();
    EXPECT_EQ(d.refreshParkRows({}, 22, QStringLiteral("K")), 1);
    EXPECT_EQ(fake.requests().last().path, QByteArray("/park/K-0000"));
    EXPECT_EQ(dlg.dialogs.size(), questions);
    EXPECT_EQ(dlg.messages.size(), messages);
}

TEST_F(PotaDirectoryTest, ProgramListIsWrittenThroughTheProcedure)
{
    fake.setReply("GET", "/programs", 200,
                  R"([{"programId": 1, "programName": "Australia", "programPrefix": "VK", "isActive": 1}, {"programId": 2, "programName": "Old", "programPrefix": "XX", "isActive": null}, {"programId": null}])");
    PotaDirectory d = directory();
    EXPECT_EQ(d.APIDownloadPrograms(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT PACTIVE FROM POTAPROG WHERE PREFIX='VK'")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(value(QStringLiteral("SELECT PACTIVE FROM POTAPROG WHERE PREFIX='XX'")).toString(), QStringLiteral("N"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("No Program ID on line 2")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Committing changes....:2 new programs added/updated")));
}

} // namespace
