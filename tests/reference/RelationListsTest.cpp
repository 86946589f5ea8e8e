/*
 * Tests ProcessRELDN against an HttpFake that serves the ParksnPeaks relation list and the
 * per-park status replies, with a temporary database holding one park and a temporary directory
 * for the output files. Each test builds a RelationListSetup through setup(), runs ProcessRELDN
 * for a prefix, and then checks several things: the returned counts, the exact bytes of the
 * written files, the paths the fake recorded, the activity log lines, and the recording error
 * sink. The failure tests seed old files first and check they keep their bytes after every kind of
 * bad reply, stop or network error.
 */
#include "reference/RelationLists.h"

#include "FileBytes.h"
#include "HttpFake.h"
#include "SeamFakes.h"
#include "TempDb.h"
#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "platform/Errors.h"
#include "platform/NetClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Four VK entities: one with a WWFF ID only, one with both IDs whose name holds a comma, one with
// a POTA ID only, and one with both IDs but a null name.
const QByteArray kVk =
    R"([{"WWFFID":"VKFF-0001","POTAID":null,"Name":"Alpha","State":"VK1"},{"WWFFID":"VKFF-0002","POTAID":"VK-0002","Name":"Beta, North","State":"VK2"},{"WWFFID":null,"POTAID":"VK-0003","Name":"Gamma","State":"VK3"},{"WWFFID":"VKFF-0004","POTAID":"VK-0004","Name":null,"State":"VK4"}])";

class RelationListsTest : public ::testing::Test
{
protected:
    // The log is installed before anything runs so every line ProcessRELDN writes is captured.
    // Park 1 in the database matches VKFF-0001 in kVk.
    void SetUp() override
    {
        setActivityLog(&log);
        db = tmp.open(QStringLiteral("rel"));
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0000", "Alpha");
        // Only this row gets a grid square, so only the VKFF-0001 row of the award file is
        // expected to carry QF44; the other rows leave it empty.
        QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET GRIDSQUARE='QF44' WHERE ID=1"));
        // The three status replies cover a lower-case status, a Deleted status and a null status.
        // VK-0003 gets no reply because it has no WWFF ID to ask about.
        fake.setReply("GET", "/api/REL/VK", 200, kVk);
        fake.setReply("GET", "/api/INFO/VKFF-0001", 200, R"([{"WWFFID":"VKFF-0001","Status":"active"}])");
        fake.setReply("GET", "/api/INFO/VKFF-0002", 200, R"([{"WWFFID":"VKFF-0002","Status":"Deleted"}])");
        fake.setReply("GET", "/api/INFO/VKFF-0004", 200, R"([{"WWFFID":"VKFF-0004","Status":null}])");
    }
    // Clears the global log pointer so the fixture's log, destroyed after this, is not left
    // registered for the next test.
    void TearDown() override { setActivityLog(nullptr); }
    // Each call gives a fresh setup aimed at the fake and the temporary directory, with pauseMs at
    // 0 and errors going to the recording sink.
    RelationListSetup setup()
    {
        RelationListSetup s;
        s.dataDir = dir.path();
        s.db = db;
        s.parksnPeaks.baseUrl = fake.baseUrl();
        s.pauseMs = 0;
        s.errors = &sink;
        return s;
    }
    QString file(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    MemoryActivityLog log;
    TempDb tmp;
    QSqlDatabase db;
    HttpFake fake;
    QTemporaryDir dir;
    RecordingErrorSink sink;
    // These references alias the sink's own members, so a test can clear or zero them between runs
    // inside one test.
    QStringList &errors = sink.lines;
    int &errorCount = sink.count;
    int &resets = sink.statusResets;
};

// The relations file expects the status spellings Active, Deleted, Unknown (no WWFF ID) and
// unKnown (null status). The award file leaves out VKFF-0002, the one whose status is Deleted.
TEST_F(RelationListsTest, VkFilesAreWrittenWithTheStatusOfEachPark)
{
    const RelationListResult r = ProcessRELDN(setup(), QStringLiteral("VK"));
    EXPECT_TRUE(r.written);
    // There are 4 lines for the 4 entities, and missingPota is 1 because only VKFF-0001 has a null
    // POTAID. The reference file lists just the three WWFF IDs.
    EXPECT_EQ(r.lines, 4);
    EXPECT_EQ(r.missingPota, 1);
    EXPECT_EQ(fileBytes(file("VKparkrefs.txt")), QByteArray("VKFF-0001\r\nVKFF-0002\r\nVKFF-0004\r\n"));
    EXPECT_EQ(
        fileBytes(file("VKParkRels.csv")),
        QByteArray(
            "VKFF-0001,, Active\r\nVKFF-0002,VK-0002, Deleted\r\n,VK-0003, Unknown\r\nVKFF-0004,VK-0004, unKnown\r\n"));
    EXPECT_EQ(
        fileBytes(file("Log4OMVKFFAward.csv")),
        QByteArray("Reference Code,Reference Description,Gridsquare,Reference Group,Reference Subgroup,DXCC,Valid,"
                   "ValidFrom,ValidTo\r\n"
                   "VKFF-0001,Alpha,QF44,VKFF,VK1,150,True,01.01.1900,31.12.9998\r\n"
                   ",Gamma,,VKFF,VK3,150,True,01.01.1900,31.12.9998\r\n"
                   "VKFF-0004,,,VKFF,VK4,150,True,01.01.1900,31.12.9998\r\n"));
    // One list request and one status request per WWFF reference.
    QList<QByteArray> paths;
    for (const RecordedRequest &q : fake.requests())
        paths << q.path;
    EXPECT_EQ(paths,
              (QList<QByteArray>{"/api/REL/VK", "/api/INFO/VKFF-0001", "/api/INFO/VKFF-0002", "/api/INFO/VKFF-0004"}));
    const QStringList lines = log.lines();
    // The progress lines count from 0, as in "(0 of 4)" for the first entity, and the name with a
    // comma is logged unquoted.
    for (const char *expected :
         {"Retrieving Park Data from ParksnPeaks website...", "WWFFID,POTAID,ParkName", "VKFF-0001,,Alpha (0 of 4)",
          "VKFF-0002,VK-0002,Beta, North (1 of 4)", "VKFF-0004,VK-0004", "Retrieved 4 Entities", "Missing POTAIDs = 1",
          "WWFF Park ", "WWFF Park ID missing", "Download complete.......",
          "VKParkrefs File saved to Documents Directory...", "3 WWFF parks"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(lines.contains(QStringLiteral("Missing WWFFIDs = 0")));
    EXPECT_EQ(errorCount, 0);
    // One status reset is expected for a successful run.
    EXPECT_EQ(resets, 1);
}

// Traced through the loop: i 1 and 2 lack WWFF (2), i 8 to 10 lack POTA (3), and i 3 to 7 have
// both (5), giving 10 entities. Adding the "Nothing" object and the string element gives the 12
// retrieved.
TEST_F(RelationListsTest, ZlCountsAndReferences)
{
    // Ten entities in one or other program (two without WWFF, three without POTA), one with neither,
    // and an element that is no object.
    QByteArray reply = "[";
    for (int i = 1; i <= 10; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Plain concatenation without padding makes i = 10 into "ZLFF-00010", which is the form
        // the expected reference file carries.
        const QByteArray wwff = i <= 2 ? "null" : "\"ZLFF-000" + n + "\"";
        const QByteArray pota = i >= 8 ? "null" : "\"ZL-000" + n + "\"";
        reply += "{\"WWFFID\":" + wwff + ",\"POTAID\":" + pota + ",\"Name\":\"Park " + n + "\",\"ZLOTAID\":\"ZLP/" + n +
                 "\"},";
    }
    reply += "{\"WWFFID\":null,\"POTAID\":null,\"Name\":\"Nothing\",\"ZLOTAID\":null},\"broken\"]\n";
    fake.setReply("GET", "/api/REL/ZL", 200, reply);
    const RelationListResult r = ProcessRELDN(setup(), QStringLiteral("ZL"));
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.entities, 10);
    EXPECT_EQ(r.missingWwff, 2);
    EXPECT_EQ(r.missingPota, 3);
    // There are eight references, for i 3 to 10; the two entities without WWFF IDs are left out.
    EXPECT_EQ(fileBytes(file("ZLparkrefs.txt")), QByteArray("ZLFF-0003\r\nZLFF-0004\r\nZLFF-0005\r\nZLFF-0006\r\nZLFF-"
                                                           "0007\r\nZLFF-0008\r\nZLFF-0009\r\nZLFF-00010\r\n"));
    // A ZL run writes no VK relations file.
    EXPECT_FALSE(QFile::exists(file("VKParkRels.csv")));
    const QStringList lines = log.lines();
    for (const char *expected :
         {"Retrieved 12 Entities", "Entities in one or other program 10 Parks", "Missing WWFFIDs = 2",
          "Missing POTAIDs = 3", "Parks with Both IDs = 5", "Entities in both or one program 2+3+5 = 10 Parks",
          "ZLOTAID Park ZLP/1,,ZL-0001,Park 1", "ZLOTAID Park ZLP/8,ZLFF-0008,,Park 8", "ZLFF-0003,ZL-0003,Park 3",
          "ZLParkrefs File saved to Documents Directory...", "8 WWFF parks"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    // A ZL run asks nothing but the list.
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(RelationListsTest, NoReplyStopAndFailureKeepThePreviousFiles)
{
    {
        QFile old(file("ZLparkrefs.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("OLD\r\n");
    }
    // Both an empty array and an empty body must count as no reply: the run logs "No API return
    // ZL", sends one error and writes nothing.
    for (const QByteArray &empty : {QByteArray("[]"), QByteArray("")}) {
        fake.setReply("GET", "/api/REL/ZL", 200, empty);
        log.clear();
        errors.clear();
        errorCount = 0;
        EXPECT_FALSE(ProcessRELDN(setup(), QStringLiteral("ZL")).written);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("No API return ZL")));
        EXPECT_EQ(errors, QStringList{QStringLiteral("No API return for ZL")});
        EXPECT_EQ(errorCount, 1);
    }

    // The stopping host is cleared right after the run so later calls in this test are not
    // stopped. The run is expected to end with host.stop false, log the premature stop, and write
    // no VK file.
    StoppingHost host;
    setLongLoopHost(&host);
    log.clear();
    const RelationListResult stopped = ProcessRELDN(setup(), QStringLiteral("VK"));
    setLongLoopHost(nullptr);
    EXPECT_FALSE(stopped.written);
    EXPECT_FALSE(host.stop);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Download stopped by user prematurely....")));
    EXPECT_FALSE(log.lines().contains(QStringLiteral("Download complete.......")));
    EXPECT_FALSE(QFile::exists(file("VKParkRels.csv")));

    // More parks than any real list: refused unread, the old file kept.
    fake.setReply("GET", "/api/REL/ZL", 200, "[" + QByteArray("{},").repeated(200000) + "{}]");
    try {
        ProcessRELDN(setup(), QStringLiteral("ZL"));
        // Reached only if ProcessRELDN returns instead of throwing.
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("ParksnPeaks: the park list from %1/api/REL/ZL: the reply holds more than 200000 "
                                 "objects; it was not read. ZLparkrefs.txt was kept as it was.")
                      .arg(fake.baseUrl()));
    }
    EXPECT_EQ(fileBytes(file("ZLparkrefs.txt")), QByteArray("OLD\r\n"));

    // The address of an HttpFake that has already been destroyed, used so the request ends in
    // NetError while the old ZL file stays as it was.
    QString closed;
    {
        HttpFake gone;
        closed = gone.baseUrl();
    }
    RelationListSetup s = setup();
    s.parksnPeaks.baseUrl = closed;
    EXPECT_THROW(ProcessRELDN(s, QStringLiteral("ZL")), NetError);
    EXPECT_EQ(fileBytes(file("ZLparkrefs.txt")), QByteArray("OLD\r\n"));
}

// What ParksnPeaks may answer for the relation list. A failure is one message that names the
// service, what was wrong and the address, and says the files were kept; they keep their bytes.
TEST_F(RelationListsTest, EachAnswerOfTheServiceIsOneMessageAndAFailureKeepsTheFiles)
{
    // All three VK output files are seeded with the same bytes so each case can check that none of
    // them was touched.
    const QByteArray old = "OLD\r\n";
    for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"}) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QString address = fake.baseUrl() + QStringLiteral("/api/REL/VK");
    const QString kept = QStringLiteral("VKparkrefs.txt, VKParkRels.csv and Log4OMVKFFAward.csv were kept as they were.");
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        // Cases with an empty what expect no exception but one sink error and the "kept" log line.
        // The others expect a ServiceError message that starts with the service name, names the
        // fault and the address, and ends with the kept sentence.
        QString what; // in the message; empty: the "No API return" lines instead of an error
    };
    const Case cases[] = {
        {"404", 404, "", QStringLiteral("answered HTTP 404")},
        {"500 page", 500, "<html><body>Internal Server Error</body></html>", QStringLiteral("answered HTTP 500")},
        {"503 page", 503, "<html><head><title>503</title></head><body>down</body></html>",
         QStringLiteral("answered HTTP 503")},
        {"html with 200", 200, "<!DOCTYPE html>\n<html><body>Maintenance</body></html>",
         QStringLiteral("is not a JSON array")},
        {"malformed", 200, R"([{"WWFFID":"VKFF-0001","POTAID":)", QStringLiteral("is not a JSON array")},
        {"an object", 200, R"({"error":"no such prefix"})", QStringLiteral("is not a JSON array")},
        {"empty list", 200, "[]", {}},
        {"empty body", 200, "", {}},
        {"blanks", 200, " \r\n ", {}},
        {"no wwff reference", 200, R"([{"WWFFID":null,"POTAID":"VK-0003","Name":"Gamma","State":"VK3"}])", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is served as text/html, even the JSON bodies, so the expected outcome depends
        // only on the status code and the body.
        fake.setReply("GET", "/api/REL/VK", c.status, c.body, "text/html");
        log.clear();
        errors.clear();
        errorCount = 0;
        QString message;
        // When no exception is thrown, message stays empty, which is what the no-error cases
        // check.
        try {
            EXPECT_FALSE(ProcessRELDN(setup(), QStringLiteral("VK")).written);
        } catch (const ServiceError &e) {
            message = e.message();
        }
        if (c.what.isEmpty()) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(errorCount, 1);
            EXPECT_TRUE(log.lines().contains(kept)) << log.lines().join('\n').toStdString();
        } else {
            EXPECT_TRUE(message.startsWith(QStringLiteral("ParksnPeaks: "))) << message.toStdString();
            EXPECT_TRUE(message.contains(c.what)) << message.toStdString();
            EXPECT_TRUE(message.contains(address)) << message.toStdString();
            EXPECT_TRUE(message.endsWith(kept)) << message.toStdString();
        }
        EXPECT_FALSE(log.lines().contains(QStringLiteral("Download complete.......")));
        for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"})
            EXPECT_EQ(fileBytes(file(name)), old) << name;
    }
}

// The list laid out as the service's recorded replies are (indented, one member a line, CR LF)
// gives the same files as the compact list.
TEST_F(RelationListsTest, APrettyPrintedListFillsTheFiles)
{
    // A first run with the compact kVk records the bytes that the pretty-printed replies must
    // reproduce exactly.
    ASSERT_TRUE(ProcessRELDN(setup(), QStringLiteral("VK")).written);
    QList<QByteArray> compact;
    for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"})
        compact << fileBytes(file(name));
    ASSERT_EQ(compact[0], QByteArray("VKFF-0001\r\nVKFF-0002\r\nVKFF-0004\r\n"));

    // Two layouts are built: Qt's indented JSON with LF, and the same text with tabs for four
    // spaces and CR LF line ends.
    const QByteArray indented = QJsonDocument::fromJson(kVk).toJson(QJsonDocument::Indented);
    QByteArray tabs = indented;
    tabs.replace("    ", "\t").replace("\n", "\r\n");
    for (const QByteArray &pretty : {indented, tabs}) {
        // Guards that each layout really splits the objects across lines, so the test does not
        // pass on compact input by accident.
        ASSERT_FALSE(pretty.contains("},{"));
        // The old files are removed so the comparison sees only what this run wrote.
        for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"})
            QFile::remove(file(name));
        fake.setReply("GET", "/api/REL/VK", 200, pretty);
        log.clear();
        const RelationListResult r = ProcessRELDN(setup(), QStringLiteral("VK"));
        EXPECT_TRUE(r.written);
        EXPECT_EQ(r.lines, 4);
        EXPECT_EQ(r.references, 3);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Retrieved 4 Entities")));
        int i = 0;
        for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"})
            EXPECT_EQ(fileBytes(file(name)), compact[i++]) << name;
    }
}

// A large list under the limits, laid out (ZL asks nothing per park): every entity is read.
TEST_F(RelationListsTest, ALargeListUnderTheLimitsIsReadWhole)
{
    // There are 20000 entities, well under the 200000-object limit, and the IDs are zero-padded to
    // five digits so each reference is distinct.
    QJsonArray many;
    for (int i = 1; i <= 20000; ++i)
        many.append(QJsonObject{{QStringLiteral("WWFFID"), QStringLiteral("ZLFF-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {QStringLiteral("POTAID"), QStringLiteral("ZL-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {QStringLiteral("Name"), QStringLiteral("Park %1").arg(i)},
                                {QStringLiteral("ZLOTAID"), QJsonValue()}});
    fake.setReply("GET", "/api/REL/ZL", 200, QJsonDocument(many).toJson(QJsonDocument::Indented));
    const RelationListResult zl = ProcessRELDN(setup(), QStringLiteral("ZL"));
    EXPECT_TRUE(zl.written);
    EXPECT_EQ(zl.entities, 20000);
    EXPECT_EQ(zl.references, 20000);
    // The reference file should hold one CR LF line per entity, so counting newlines checks that
    // none was dropped.
    EXPECT_EQ(fileBytes(file("ZLparkrefs.txt")).count('\n'), 20000);
}

} // namespace
