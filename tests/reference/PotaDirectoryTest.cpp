/*
 * Tests PotaDirectory against an HttpFake serving /programs, /program/parks/<prefix> and
 * /park/<reference>. PotaDirectory fills the POTAPROG and TOLVARLINK tables from the POTA program
 * and park lists. SetUp seeds one paired park and serves a four-entry AU list with detail replies
 * for the two new parks. directory() builds a PotaDirectory with pauseMs at 0 and the fixture's
 * ErrorList. The tests run the download, update, entity and refresh commands, then check rows,
 * request paths, log lines, dialogs, rollback and what a stopped run keeps. The later tests run
 * commands through dispatch and check that an unusable answer or a bad park becomes a log line,
 * never a crash report.
 */
#include "reference/PotaDirectory.h"

#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "core/AppException.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "platform/CrashReport.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Same fixture reader as the refresh tests: an unreadable file gives an empty array.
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
    // Row 10 pairs VK-0001, so of kVkParks only VK-0002 and VK-0003 are new. Detail replies are
    // set for just those two, and VK-0002's locationName Victoria is the value the first test
    // expects stored.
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
        // pauseMs is set to 0 for the tests, and errors points at the fixture's list so that tests
        // can read errMessages.
        PotaDirectory d(db, NetClient(), fake.baseUrl());
        d.pauseMs = 0;
        d.errors = &errors;
        return d;
    }
    // Runs sql and returns the first column of the first row, or an invalid QVariant when there is
    // no row. A failing query is reported together with its SQL text.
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
    // The confirmation is answered OK before the call. A run that completes returns true and
    // records one dialog with the download caption.
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Download New Parks from POTA"));

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT WWFFID, PNAME, VKSTATE, RECON, ENTITYID, LOCATIONNAME, LATITUDE, PNOTES "
                                      "FROM TOLVARLINK WHERE POTAID='VK-0002'")));
    ASSERT_TRUE(q.next());
    // A new park gets the VKFF-0000 placeholder WWFFID and RECON Y. Its VKSTATE comes from
    // locationDesc: AU-VI gives VK3. ENTITYID 150 and LOCATIONNAME Victoria come from the
    // /park/VK-0002 reply.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("VKFF-0000"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Alpine"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("VK3"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Y"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("150"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("Victoria"));
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), -36.9);
    // PNOTES starts with the entity line because VK-0002's detail request gave entity data; the
    // date after the prefix is not checked here.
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
    // Takes the first two AU- lines of the reference extract, so that the references used below
    // are real ones.
    QStringList au;
    for (const QByteArray &line : dataFile("parks/pota_references_2026_extract.txt").split('\n'))
        if (line.startsWith("AU-") && au.size() < 2)
            au << QString::fromLatin1(line.trimmed());
    ASSERT_EQ(au, (QStringList{QStringLiteral("AU-0002"), QStringLiteral("AU-0003")}));
    // The table holds this park as VK-0002 while the list gives AU-0002; the download must match
    // them as one park.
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
    // Only the list and the one new park's details are requested. AU-0002 matched the stored
    // VK-0002, so no detail request is made for it.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/program/parks/AU"), QStringLiteral("/park/AU-0003")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID IN ('VK-0002', 'AU-0002')")).toInt(),
              1);
    // The new park keeps its AU- reference but is stored under prefix VK with the VKFF-0000
    // placeholder.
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
    // A \n or \r\n in a name becomes one space. VK-0002's text after the break is stored as part
    // of the name and is not read as anything else.
    fake.setReply("GET", "/program/parks/AU", 200,
                  R"([{"reference": "VK-0001", "name": "Known\nPark", "locationDesc": "AU-AC"},)"
                  R"({"reference": "VK-0002", "name": "Alpine\r\nDupeSqlString = 1|x", "locationDesc": "AU-VI"}])");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE POTAID='VK-0002'")).toString(),
              QStringLiteral("Alpine DupeSqlString = 1|x"));

    dlg.answer(ModalResult::mrOk);
    // UpdateParkDetails over the same list writes row 10's name with the break turned into a
    // space.
    ASSERT_TRUE(d.UpdateParkDetails(QStringLiteral("VK")));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=10")).toString(),
              QStringLiteral("Known Park"));

    // A lone \r in a program name also becomes one space; APIDownloadPrograms returns 1 for the
    // one program.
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
    // VK-0001 and 'VK-0001 ' both match row 10, and the second VK-0002 repeats a reference already
    // in the list. Only VK-0002, VK-0003 and VK-0004 are inserted.
    fake.setReply("GET", "/program/parks/AU", 200,
                  R"([{"reference": "VK-0001", "name": "Known Park"}, {"reference": "VK-0001 ", "name": "Known Blank"},
                      {"reference": "VK-0002", "name": "Alpine", "latitude": -36.9, "longitude": 147.1, "grid": "QF23", "locationDesc": "AU-VI"},
                      {"reference": "VK-0003", "name": "Lake", "latitude": "-33.5", "longitude": "x", "grid": null, "locationDesc": "AU-NS"},
                      {"reference": "VK-0004", "name": "Coast", "latitude": -12.5, "longitude": 130.9, "grid": "PH57", "locationDesc": "AU-NT"},
                      {"reference": "VK-0002", "name": "Alpine again"}])");
    // A null detail reply gives VK-0003 no entity data, so its PNOTES lacks the entity line.
    fake.setReply("GET", "/park/VK-0003", 200, "null");
    // An empty entityId and a null locationName are stored as NULL, while entityName Australia is
    // kept.
    fake.setReply("GET", "/park/VK-0004", 200, R"({"entityId": "", "entityName": "Australia", "locationName": null})");
    fake.setReply("GET", "/program/parks/NZ", 200,
                  R"([{"reference": "ZL-0001", "name": "Quiet", "locationDesc": "NZ-AUK"}])");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    ASSERT_TRUE(d.DownloadMissingParks(QStringLiteral("VK")));
    // The ZL parks come from /program/parks/NZ. InsertMissingPOTAParks returns the number
    // inserted, here 1.
    EXPECT_EQ(d.InsertMissingPOTAParks(QStringLiteral("ZL")), 1);

    // Builds the expected note with the database's own date functions, so the comparison holds on
    // whatever day the test runs.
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
    // Row 13 stores the string latitude -33.5 but NULL for longitude x. Row 14 maps AU-NT to VK8.
    // Rows 13 and 15 have only the inserted line in PNOTES.
    EXPECT_EQ(rows, expected) << rows.join(QLatin1Char('\n')).toStdString();
    // One detail request per inserted park, none for the parks already known.
    int details = 0;
    for (const RecordedRequest &r : fake.requests())
        details += r.path.startsWith("/park/") ? 1 : 0;
    // Three detail requests, for VK-0002, VK-0003 and VK-0004. The ZL insert through
    // InsertMissingPOTAParks makes none, which is why row 15 has no entity data.
    EXPECT_EQ(details, 3);
}

TEST_F(PotaDirectoryTest, DeclinedOrEmptyDownloadChangesNothing)
{
    // Cancel returns false before any request is made.
    dlg.answer(ModalResult::mrCancel);
    PotaDirectory d = directory();
    EXPECT_FALSE(d.DownloadMissingParks(QStringLiteral("VK")));
    EXPECT_TRUE(fake.requests().isEmpty());

    // An empty array and an empty body are both treated as no return. Each gives a three-line log
    // with the message between rules, one ErrorList entry and a return of 0.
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
        R"([{"reference": "VK-0002", "name": "Alpine", "locationDesc": "AU-VI"}, {"reference": "VK-0003", "name": "Lake"}])");
    // The 500 on VK-0003's details makes the run throw ServiceError. VK-0002's insert is undone
    // with it, so only row 10 remains.
    fake.setReply("GET", "/park/VK-0003", 500, "");
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    EXPECT_THROW(d.DownloadMissingParks(QStringLiteral("VK")), ServiceError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);

    // An HTML body under status 200 and a bare 500 both throw ServiceError from
    // InsertMissingPOTAParks, and neither writes a row.
    fake.setReply("GET", "/program/parks/AU", 200, "<html>maintenance</html>");
    EXPECT_THROW(d.InsertMissingPOTAParks(QStringLiteral("VK")), ServiceError);
    fake.setReply("GET", "/program/parks/AU", 500, "");
    EXPECT_THROW(d.InsertMissingPOTAParks(QStringLiteral("VK")), ServiceError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);

    // A list of more objects than any real one is refused before it is parsed.
    QByteArray huge = "[{}";
    // Builds one object more than kParkListLimits.objects: "[{}" followed by that many ",{}".
    for (qsizetype i = 0; i < kParkListLimits.objects; ++i)
        huge += ",{}";
    fake.setReply("GET", "/program/parks/AU", 200, huge + "]");
    try {
        d.InsertMissingPOTAParks(QStringLiteral("VK"));
        ADD_FAILURE() << "no error";
    } catch (const UnreadableReply &e) {
        // The message quotes the first 60 bytes of the reply: "[{}" is 3 bytes, and 19 copies of
        // ",{}" add 57.
        EXPECT_EQ(e.message(), QStringLiteral("POTA: GET %1/program/parks/AU answered HTTP 200, but the reply holds "
                                              "more than 200000 objects; it was not read (it begins \"%2...\").")
                                   .arg(fake.baseUrl(), QStringLiteral("[{}") + QStringLiteral(",{}").repeated(19)));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
}

TEST_F(PotaDirectoryTest, UpdateDetailsRewritesExistingParksThenAddsMissingOnes)
{
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    // UpdateParkDetails first rewrites the stored parks from the list, then adds the missing ones,
    // with its own dialog caption.
    ASSERT_TRUE(d.UpdateParkDetails(QStringLiteral("VK")));
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Update Park Details from POTA"));
    // The third dialog line carries the prefix followed by three spaces.
    EXPECT_EQ(dlg.dialogs[0].lines[2], QStringLiteral("for prefix: VK   "));
    // Row 10 takes VK-0001's grid QF44 and locationDesc AU-AC from the list. The two missing parks
    // are then added, making three rows.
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
    // VK-0000 is the placeholder reference and is never requested. VK-0001, VK-0002 and VK-0003
    // are fetched, and each reply gives entityId 150.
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
    // Every non-placeholder row now has an ENTITYID, so nothing is selected and the run logs that
    // no update is needed.
    EXPECT_EQ(d.UpdateEntityData(QStringLiteral("VK")), 0);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("No updates required..")));

    // A stop asked for while the first park is in hand keeps that park and ends the run.
    StoppingHost host;
    // Clearing ENTITYID makes every non-placeholder row a candidate again for the stop case.
    QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET ENTITYID=NULL"));
    // With StoppingHost installed as the long-loop host, the run writes the park it holds and then
    // ends, returning 1.
    setLongLoopHost(&host);
    log.clear();
    EXPECT_EQ(d.UpdateEntityData(QStringLiteral("VK")), 1);
    setLongLoopHost(nullptr);
    EXPECT_FALSE(host.stop);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Update stopped by user prematurely....")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ENTITYID='150'")).toInt(), 1);
    // The run ends saying what it kept.
    ASSERT_GE(log.lines().size(), 2);
    // The last two lines are the kept count with a note that the next run does the rest, then a
    // rule of 29 dashes.
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              (QStringList{QStringLiteral("1 Parks updated for EntityIDs and Locations.. the next run updates the rest."),
                           QString(29, QLatin1Char('-'))}));
}

// A stopped or failed run of each download keeps what one rule says (what it fetched whole
// before a stop; what it had stored before a failure) and its last line says what that was.
TEST_F(PotaDirectoryTest, AStoppedOrFailedRunSaysWhatItKept)
{
    // No stop is requested until the hold callback below sets host.stop.
    StoppingHost host(false);
    setLongLoopHost(&host);
    const QString rule(29, QLatin1Char('-'));

    // The prefix download stopped while the second new park's details are asked for: the
    // first one, fetched whole, is kept.
    fake.hold("GET", "/park/VK-0003", [&host] { host.stop = true; });
    dlg.answer(ModalResult::mrOk);
    PotaDirectory d = directory();
    // A stopped download still returns true. VK-0002, fetched whole, stays, and VK-0003 is not
    // written.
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
    // VK-0001 answers and VK-0002 gets 503. The whole batch is dropped, so the log reports 0 parks
    // and no row carries 150.
    fake.setReply("GET", "/park/VK-0001", 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "ACT"})");
    fake.setReply("GET", "/park/VK-0002", 503, "down");
    log.clear();
    // The failure escapes as an exception, but the log's last lines still say what the run kept.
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
    // Selection 20, 21, 22 with current park 20. Row 22 holds the K-0000 placeholder and is
    // skipped without a request, so 2 rows are updated and reported in one message.
    EXPECT_EQ(d.refreshParkRows({20, 21, 22}, 20, QStringLiteral("K")), 2);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Update from POTA"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("2 parks updated")});
    // Row 20 takes name, grid, location and entity from the K-0064 fixture.
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=20")).toString(),
              QStringLiteral("Shenandoah National Park"));
    EXPECT_EQ(value(QStringLiteral("SELECT GRIDSQUARE FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("FM08vv"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOCATIONNAME FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("Virginia"));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTITYID FROM TOLVARLINK WHERE ID=20")).toString(), QStringLiteral("291"));
    // K-9999's detail reply is null, so its POTAID is reset to the K-0000 placeholder, unpairing
    // it.
    EXPECT_EQ(value(QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE ID=21")).toString(), QStringLiteral("K-0000"));
    // The placeholder was never asked for.
    for (const RecordedRequest &r : fake.requests())
        EXPECT_NE(r.path, QByteArray("/park/K-0000"));

    // Declined: nothing is asked of the directory.
    const auto asked = fake.requests().size();
    dlg.answer(ModalResult::mrCancel);
    // Cancel returns -1 and sends no request.
    EXPECT_EQ(d.refreshParkRows({20, 21}, 20, QStringLiteral("K")), -1);
    EXPECT_EQ(fake.requests().size(), asked);

    // One selected placeholder is asked about and skipped like several.
    dlg.answer(ModalResult::mrOk);
    // A selection holding only the placeholder still asks for confirmation and reports 0 parks,
    // again without a request.
    EXPECT_EQ(d.refreshParkRows({22}, 20, QStringLiteral("K")), 0);
    EXPECT_EQ(dlg.dialogs.last().caption, QStringLiteral("Update from POTA"));
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("0 parks updated"));
    EXPECT_EQ(fake.requests().size(), asked);

    // Nothing selected: the current park alone, placeholder or not, without a question.
    fake.setReply("GET", "/park/K-0000", 200, "null");
    const auto questions = dlg.dialogs.size();
    const auto messages = dlg.messages.size();
    // An empty selection refreshes current park 22 alone. It is requested even though it is the
    // placeholder, with no dialog and no message, and the null reply counts it as 1.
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

// ---- answers that cannot be read, and bad parks in good lists

namespace {

// A command as the application's event dispatch runs it: what escapes goes to the error handler.
void dispatch(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        AppException(e);
    }
}

// Crash reports go to a folder of the test's own, which it can look into.
class CrashReportFolder
{
public:
    // Saves srDataDir, then points it and the crash reporter at the temporary folder and turns
    // reporting on. Any report then lands where reports() can list it.
    CrashReportFolder() : m_dataDir(settings().srDataDir)
    {
        settings().srDataDir = m_dir.path();
        CrashReportConfig c;
        c.folder = m_dir.path();
        crashReporter().configure(c);
        crashReporter().setOn();
    }
    ~CrashReportFolder()
    {
        // Runs before m_dir is destroyed, because members are destroyed after the destructor body.
        // Pending mails finish and the reporter is reset while the folder still exists.
        crashReporter().waitForMails();
        crashReporter().configure(CrashReportConfig());
        settings().srDataDir = m_dataDir;
    }
    // Lists only files whose names start with CrashReport-.
    QStringList reports() const { return QDir(m_dir.path()).entryList({QStringLiteral("CrashReport-*")}, QDir::Files); }

private:
    QTemporaryDir m_dir;
    // The srDataDir value from before construction, restored in the destructor.
    QString m_dataDir;
};

struct Answer
{
    const char *name;
    int status;
    QByteArray body;
    const char *says; // a part of the one line
};

// The answers a list download cannot use: error statuses, HTML, truncated JSON, 2 MiB of one
// repeated control byte, a NaN literal, 100000 levels of brackets, an object instead of a list,
// and one object more than the limit.
QList<Answer> unreadableAnswers()
{
    // Same construction as in the failed-run test: one object more than kParkListLimits.objects.
    QByteArray tooMany = "[{}";
    for (qsizetype i = 0; i < kParkListLimits.objects; ++i)
        tooMany += ",{}";
    return {
        {"404", 404, "<html><body>Not Found</body></html>", "answered HTTP 404"},
        {"503", 503, "", "answered HTTP 503"},
        {"html", 200, "<!DOCTYPE html><html><body>Down for maintenance</body></html>",
         "answered HTTP 200, but the reply is not JSON"},
        {"truncated json", 200, R"([{"reference": "VK-0002", "name": "Alpi)",
         "answered HTTP 200, but the reply is not JSON"},
        {"junk", 200, QByteArray(2 * 1024 * 1024, '\x07'), "answered HTTP 200, but the reply is not JSON"},
        {"NaN", 200, R"([{"reference": "VK-0002", "name": "Alpine", "latitude": NaN}])",
         "answered HTTP 200, but the reply is not JSON"},
        {"deeply nested", 200, QByteArray(100000, '[') + QByteArray(100000, ']'), "answered HTTP 200, but the reply"},
        {"not a list", 200, R"({"message":"Missing Authentication Token"})",
         "answered HTTP 200, but the reply is not a list"},
        {"too many objects", 200, tooMany + "]", "answered HTTP 200, but the reply holds more than 200000 objects"},
    };
}

} // namespace

// Each list download over each answer it cannot use: one line naming POTA, the status and the
// address; no crash report; nothing written.
TEST_F(PotaDirectoryTest, AnUnreadableAnswerIsOneLineNamingPotaNeverACrashReport)
{
    CrashReportFolder crashes;
    PotaDirectory d = directory();
    struct Command
    {
        const char *name;
        QByteArray path;
        std::function<void()> run;
    };
    // Three commands, each reading one list path. DownloadMissingParks and UpdateParkDetails both
    // read /program/parks/AU for prefix VK, and each is answered OK first.
    const QList<Command> commands = {
        {"program list", "/programs", [&] { d.APIDownloadPrograms(); }},
        {"download this prefix", "/program/parks/AU",
         [&] {
             dlg.answer(ModalResult::mrOk);
             d.DownloadMissingParks(QStringLiteral("VK"));
         }},
        {"update park details", "/program/parks/AU",
         [&] {
             dlg.answer(ModalResult::mrOk);
             d.UpdateParkDetails(QStringLiteral("VK"));
         }},
    };
    for (const Command &command : commands) {
        for (const Answer &a : unreadableAnswers()) {
            SCOPED_TRACE(std::string(command.name) + " / " + a.name);
            // Every answer is served as text/html, including the ones whose bodies are JSON.
            fake.setReply("GET", command.path, a.status, a.body, "text/html");
            log.clear();
            dispatch(command.run);
            const QStringList lines = log.lines();
            // Exactly one log line per answer; anything more, such as a trace or a second message,
            // fails here.
            ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            // The line opens with "POTA is not available: GET", the full URL and a space, and then
            // gives the reason.
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POTA is not available: GET ") + fake.baseUrl() +
                                            QString::fromLatin1(command.path) + QLatin1Char(' ')))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QLatin1String(a.says))) << lines[0].toStdString();
            // Kept under 400 characters, so the 2 MiB body and the deep nesting are never echoed
            // in full.
            EXPECT_LT(lines[0].size(), 400);
            EXPECT_TRUE(crashes.reports().isEmpty());
            // Only seeded row 10 remains and POTAPROG stays empty after every answer.
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POTAPROG")).toInt(), 0);
        }
    }
}

// One bad park in a good list is named and left out; the good ones are written, each text
// within its column; nothing asks the directory outside its own paths.
TEST_F(PotaDirectoryTest, OneBadParkIsSkippedAndNamedAndTheGoodOnesKept)
{
    CrashReportFolder crashes;
    // A 100000-character name, which is stored cut to 254.
    const QString longName(100000, QLatin1Char('A'));
    // Zero-based lines: 0 is good with the long name, 1 has a query, 2 climbs paths, 3 is too
    // long, 4 has no reference, 5 is not an object, and 6 is good with a 150-character location.
    fake.setReply("GET", "/program/parks/AU", 200,
                  R"([{"reference": "VK-0002", "name": ")" + longName.toLatin1() +
                      R"(", "locationDesc": "AU-VI", "grid": "QF23"},
                      {"reference": "VK-0001?x=1", "name": "Query"},
                      {"reference": "../../x", "name": "Climber"},
                      {"reference": "VK-00000000001", "name": "Too long"},
                      {"name": "No reference"},
                      42,
                      {"reference": "VK-0003", "name": "Lake", "locationDesc": ")" +
                      QByteArray(150, 'L') + R"("}])");
    // A 50-digit entityId, which is stored cut to 20 characters.
    fake.setReply("GET", "/park/VK-0002", 200,
                  R"({"entityId": ")" + QByteArray(50, '9') + R"(", "entityName": "Australia"})");
    PotaDirectory d = directory();
    dlg.answer(ModalResult::mrOk);
    dispatch([&] { d.DownloadMissingParks(QStringLiteral("VK")); });

    EXPECT_TRUE(crashes.reports().isEmpty());
    EXPECT_TRUE(dlg.dialogs.size() == 1) << "a dialog other than the question";
    // Row 10 plus the two good parks, VK-0002 and VK-0003.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE POTAID='VK-0002'")).toString(),
              longName.left(254));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTITYID FROM TOLVARLINK WHERE POTAID='VK-0002'")).toString(),
              QString(20, QLatin1Char('9')));
    EXPECT_EQ(value(QStringLiteral("SELECT REGION FROM TOLVARLINK WHERE POTAID='VK-0003'")).toString(),
              QString(100, QLatin1Char('L')));
    const QStringList lines = log.lines();
    for (const QString &expected :
         {QStringLiteral("POTA park VK-0002: its name is longer than 254 characters and was cut."),
          QStringLiteral("POTA park VK-0002: its entity id is longer than 20 characters and was cut."),
          QStringLiteral("POTA park VK-0003: its location is longer than 100 characters and was cut."),
          QStringLiteral("POTA park on line 1: \"VK-0001?x=1\" is not a park reference; the park was skipped."),
          QStringLiteral("POTA park on line 2: \"../../x\" is not a park reference; the park was skipped."),
          QStringLiteral("POTA park on line 3: \"VK-00000000001\" is not a park reference; the park was skipped."),
          QStringLiteral("POTA park on line 4 has no reference and was skipped."),
          QStringLiteral("POTA list item 5 is not a park or program and was skipped."),
          QStringLiteral("Committing changes....:2 new parks added and flagged reconciliation")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << lines.join(QLatin1Char('\n')).toStdString();
    QList<QByteArray> targets;
    for (const RecordedRequest &r : fake.requests())
        targets << r.target;
    std::sort(targets.begin(), targets.end()); // the entity requests go a few at once
    // Three distinct targets: the rejected references never become a request.
    EXPECT_EQ(targets, (QList<QByteArray>{"/park/VK-0002", "/park/VK-0003", "/program/parks/AU"}));

    // Update Park Details over the same list: the good parks are updated, the bad ones named.
    dlg.answer(ModalResult::mrOk);
    log.clear();
    dispatch([&] { d.UpdateParkDetails(QStringLiteral("VK")); });
    EXPECT_TRUE(crashes.reports().isEmpty());
    // The update also counts only the two good parks and names the same rejected references.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Committing changes....:2 updates")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("POTA park on line 1: \"VK-0001?x=1\" is not a park reference; the park was skipped.")));

    // The program list: a program that cannot be stored is named, the others written.
    fake.setReply("GET", "/programs", 200,
                  R"([{"programId": "x", "programName": "Bad id", "programPrefix": "XX", "isActive": 1},
                      {"programId": 8, "programName": "Long prefix", "programPrefix": "ABCDEFGHIJKLMNOP", "isActive": 1},
                      {"programId": 7, "programName": ")" +
                      QByteArray(300, 'N') + R"(", "programPrefix": "VK", "isActive": 1}])");
    log.clear();
    dispatch([&] { EXPECT_EQ(d.APIDownloadPrograms(), 1); });
    EXPECT_TRUE(crashes.reports().isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POTAPROG")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM POTAPROG WHERE PREFIX='VK'")).toString(),
              QString(100, QLatin1Char('N')));
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("POTA program on line 0 (id \"x\", prefix \"XX\") cannot be stored and was skipped.")));
}

// A stored POTA reference that is not one is never sent as a path; a real one is sent
// percent-encoded as one path segment.
TEST_F(PotaDirectoryTest, AStoredReferenceThatIsNoneIsNotAskedFor)
{
    insertTestPark(db, 11, "VK", "VKFF-0011", "../../x", "Climber");
    PotaDirectory d = directory();
    log.clear();
    // refreshParkRow checks the stored POTAID before any path is built, so ../../x gives one log
    // line and no request.
    dispatch([&] { d.refreshParkRow(11, QStringLiteral("../../x"), QStringLiteral("VK")); });
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral("Park \"../../x\" is not a POTA park reference; POTA was not asked.")});
    // potaParkPath encodes ?, = and / so the whole reference stays one segment: VK-0001?x=1/../
    // becomes /park/VK-0001%3Fx%3D1%2F..%2F.
    EXPECT_EQ(potaParkPath(QStringLiteral("VK-0001?x=1/../")), QStringLiteral("/park/VK-0001%3Fx%3D1%2F..%2F"));
}
