/*
 * Tests the WWFF directory reader and the park synchronisation built on it. A fake HTTP server
 * serves a CSV made of a real header and rows plus hand-made VK rows. Each WwffDirectory is built
 * against the seamed test database, with stubbed grid square and shire lookups. The tests queue
 * dialog answers on the fixture's dlg before each call, in the order the questions come. They then
 * check the rows of TOLVARLINK, the fixture's log lines, the saved file and any ServiceError or
 * AppError thrown.
 */
#include "reference/WwffDirectory.h"

#include "FileBytes.h"
#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "core/AppException.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/CrashReport.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a fixture under TOLVAR_TEST_DATA_DIR. A file that cannot be opened gives an empty
// QByteArray instead of an error, so a missing fixture shows as failed comparisons.
QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The real header and rows of other programs, then VK rows in the directory's layout
// (made by hand): new active, new proposed with a latitude holding "0.00", an existing park
// now deleted, a deleted park we never had, a new park of another status, a name with a
// comma inside quotes.
QByteArray directory()
{
    QByteArray d = dataFile("wwff/wwff_directory_header_3rows.csv");
    // Every hand-made row shares these trailing columns: IUCN category "IUCN II", zero dates and
    // country Australia, which the synchronisation test later reads back as ENTITYNAME.
    const char *tail = ",\"IUCN II\",0000-00-00,0000-00-00,-,-,-,0,,-,Australia,-,150,0,\n";
    d += QByteArray("VKFF-0900,active,\"Alpine, High\",VKFF,VK,AU-VIC,-,OC,-,-,-36.9,147.1") + tail;
    d += QByteArray("VKFF-0901,proposed,\"Dry Lake\",VKFF,VK,AU-NSW,-,OC,-,-,-30.0042,145.2") + tail;
    d += QByteArray("VKFF-0001,deleted,\"Known\",VKFF,VK,AU-ACT,-,OC,-,-,-35.1,149.0") + tail;
    d += QByteArray("VKFF-0950,deleted,\"Never had it\",VKFF,VK,AU-ACT,-,OC,-,-,-35.1,149.0") + tail;
    d += QByteArray("VKFF-0902,national,\"Odd Status\",VKFF,VK,AU-QLD,-,OC,-,-,-20.1,145.0") + tail;
    // Coordinates 0,0: the synchronisation test expects no gridSquare question for this park, yet
    // it is still inserted.
    d += QByteArray("VKFF-0903,active,\"Origin\",VKFF,VK,AU-NT,-,OC,-,-,0,0") + tail;
    return d;
}

class WwffDirectoryTest : public SeamedDbTest
{
protected:
    WwffDirectoryTest() : SeamedDbTest(QStringLiteral("wwff")) {}
    void SetUp() override
    {
        SeamedDbTest::SetUp();
        // Park ID 1 holds VKFF-0001 before every test, so the directory's deleted row for
        // VKFF-0001 finds a park to mark, while VKFF-0950 finds none.
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "Known");
        // Each test starts with the directory served as 200 text/csv; tests that need another
        // answer replace this reply before calling make() or the download.
        fake.setReply("GET", "/wwff-data/wwff_directory.csv", 200, directory(), "text/csv");
    }
    WwffDirectory make()
    {
        // The directory file is kept in the temporary dir, so directoryPath() and exportPath()
        // never touch the user's data.
        WwffDirectory w(db, NetClient(), fake.baseUrl() + QStringLiteral("/wwff-data/wwff_directory.csv"), dir.path());
        // Records each asked pair as "lat,lon" and returns a real locator only south of -36.
        // Elsewhere it returns "<html>", which is no locator, so VKFF-0901 at -30.0042 is stored
        // with an empty GRIDSQUARE.
        w.gridSquare = [this](double lat, double lon) {
            asked << QStringLiteral("%1,%2").arg(lat).arg(lon);
            return lat < -36 ? QStringLiteral("QF22") : QStringLiteral("<html>");
        };
        w.shire = [](double, double) { return QStringLiteral("ALP"); };
        return w;
    }
    // Returns the first column of the first row, or an invalid QVariant when the query yields no
    // row.
    QVariant value(const QString &sql)
    {
        DbQuery q(db, sql);
        q.exec();
        return q.next() ? q.value(0) : QVariant();
    }

    HttpFake fake;
    QTemporaryDir dir;
    // The gridSquare questions in the order they were asked.
    QStringList asked;
};

// Rows are picked by program prefix and read by column position. A quoted field may hold a comma
// or a line break and still count as one field, so the 4XFF row spans two physical lines. The
// fixture gives two 3AFF rows.
TEST(WwffDirectoryRead, RealRowsWithQuotedLineBreaksAndCommasReadByPosition)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dataFile("wwff/wwff_directory_header_3rows.csv"));
    f.write("4XFF-0001,active,\"Two\nLines, and a comma\",4XFF,4X,4X,-,AS,-,-,31.5,34.9,\"IUCN IV\",,,,,,,,,Israel,-\n");
    f.close();
    const QList<WwffDirectoryRow> rows = readWwffDirectory(path, QStringLiteral("3AFF"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].reference, QStringLiteral("3AFF-0001"));
    EXPECT_EQ(rows[0].name, QStringLiteral("Reserve sous-marine du Larvotto"));
    EXPECT_EQ(rows[0].latitude, QStringLiteral("43.74621"));
    EXPECT_EQ(rows[0].country, QStringLiteral("Monaco"));
    const QList<WwffDirectoryRow> israel = readWwffDirectory(path, QStringLiteral("4XFF"));
    ASSERT_EQ(israel.size(), 1);
    EXPECT_EQ(israel[0].name, QStringLiteral("Two\nLines, and a comma"));
    EXPECT_EQ(israel[0].iucnCat, QStringLiteral("IUCN IV"));

    // Locators of 4 or 6 characters pass in either case. "QF2" and "QF22Z" have the wrong length,
    // and "ZZ99" has field letters beyond R.
    for (const char *good : {"QF22", "qf22le", "FM08vv"})
        EXPECT_TRUE(isMaidenheadLocator(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "QF2", "<html>", "ZZ99", "QF22Z"})
        EXPECT_FALSE(isMaidenheadLocator(QString::fromLatin1(bad))) << bad;
}

// The limit is 200000 rows. Called without a program, every row counts: 200000 rows are returned,
// while 200001 throw a ServiceError whose cause names the file.
TEST(WwffDirectoryRead, MoreParksThanAnyRealDirectoryStopTheReading)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("WWFF_Directory.csv"));
    const QByteArray row = "XXFF-0001,active,Park,XXFF,XX,-,-,EU,-,-,0,0,-\n";
    // The 200000 run must not throw, and the 200001 run can only pass through the catch. Any other
    // path fails one of the EXPECT_EQ on rows.
    for (const int rows : {200000, 200001}) {
        saveFileAtomically(path, row.repeated(rows));
        try {
            EXPECT_EQ(readWwffDirectory(path).size(), rows);
            EXPECT_EQ(rows, 200000);
        } catch (const ServiceError &e) {
            EXPECT_EQ(rows, 200001);
            EXPECT_EQ(e.service(), QStringLiteral("WWFF directory"));
            EXPECT_EQ(e.cause(),
                      QStringLiteral("WWFF_Directory.csv: more than 200000 parks; the file is not read further."));
        }
    }
}

// First run with no directory file yet: one question, then the download, the insert of the new
// parks and the marking of the deleted ones.
TEST_F(WwffDirectoryTest, SynchronisationInsertsNewParksAndMarksDeletedOnes)
{
    WwffDirectory w = make();
    dlg.answer(ModalResult::mrOk);
    ASSERT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("VK")));
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Download New Parks from WWFF")}); // no file yet: no question
    EXPECT_EQ(fileBytes(w.directoryPath()), directory());

    // Four rows: park 1 plus VKFF-0900, 0901 and 0903. Status "national" (0902) is not inserted,
    // and the deleted VKFF-0950 is not inserted either.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 4);
    DbQuery q(db, QStringLiteral("SELECT POTAID, PNAME, REGION, VKSTATE, GRIDSQUARE, ENTITYNAME, RECON FROM TOLVARLINK "
                                 "WHERE WWFFID='VKFF-0900'"));
    q.exec();
    ASSERT_TRUE(q.next());
    // New parks get POTAID "VK-0000". REGION is cut to five characters ("AU-VIC" becomes "AU-VI",
    // while "AU-NT" is kept), VKSTATE VK3 comes from AU-VIC, and RECON "Y" flags them for
    // reconciliation.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("VK-0000"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Alpine, High"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("AU-VI"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("VK3"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("QF22"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("Australia"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("Y"));
    q.finish();
    // -30.0042 is a real latitude: asked, but the answer is no locator and is not stored.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("-36.9,147.1"), QStringLiteral("-30.0042,145.2")}));
    EXPECT_EQ(value(QStringLiteral("SELECT GRIDSQUARE FROM TOLVARLINK WHERE WWFFID='VKFF-0901'")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT REGION FROM TOLVARLINK WHERE WWFFID='VKFF-0903'")).toString(), QStringLiteral("AU-NT"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0902'")).toInt(), 0);
    // The deleted park is marked, its notes kept under the dated line.
    EXPECT_EQ(value(QStringLiteral("SELECT PACTIVE FROM TOLVARLINK WHERE ID=1")).toString(), QStringLiteral("Y"));
    EXPECT_TRUE(value(QStringLiteral("SELECT PNOTES FROM TOLVARLINK WHERE ID=1"))
                    .toString()
                    .startsWith(QStringLiteral("marked as deleted from WWFF on: ")));
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Inserting WWFF reference VKFF-0900: Alpine, High")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Park VKFF-0950 marked as deleted, or may have been deleted already.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Committing changes....:3 new parks added and flagged reconciliation")));
    // The count of deleted rows includes VKFF-0950, which the database never held.
    EXPECT_TRUE(lines.contains(QStringLiteral("2 parks are status=deleted and have been marked for")));

    // Again with the file kept: nothing new, the deleted park gets a second dated line.
    log.clear();
    // Ok to the download question, then Cancel to "WWFF File Exists": the kept file is read again
    // and the fake sees no second request.
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrCancel);
    ASSERT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("VK")));
    EXPECT_EQ(dlg.captions().last(), QStringLiteral("WWFF File Exists"));
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Committing changes....:0 new parks added and flagged reconciliation")));
    EXPECT_EQ(value(QStringLiteral("SELECT PNOTES FROM TOLVARLINK WHERE ID=1")).toString().count(QStringLiteral("marked as deleted")), 2);

    // A program the directory does not hold.
    log.clear();
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrCancel);
    // The prefix searched for is the program followed by "FF-", as the log line shows.
    ASSERT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("XX")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("program XXFF- not found...")));
}

// A stored reference with a trailing blank is the same park to the database: no second copy.
TEST_F(WwffDirectoryTest, AStoredReferenceWithATrailingBlankIsNotAddedAgain)
{
    // Stores VKFF-0900 with a trailing blank. The count below still finds it by 'VKFF-0900', so
    // the directory row is treated as already present and only 0901 and 0903 are added.
    insertTestPark(db, 2, "VK", "VKFF-0900", "VK-0900", "Alpine, High");
    DbQuery(db, QStringLiteral("UPDATE TOLVARLINK SET WWFFID='VKFF-0900 ' WHERE ID=2")).exec();
    ASSERT_EQ(value(QStringLiteral("SELECT WWFFID FROM TOLVARLINK WHERE ID=2")).toString(), QStringLiteral("VKFF-0900 "));
    WwffDirectory w = make();
    dlg.answer(ModalResult::mrOk);
    ASSERT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("VK")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0900'")).toInt(), 1);
    EXPECT_FALSE(log.lines().contains(QStringLiteral("Inserting WWFF reference VKFF-0900: Alpine, High")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Committing changes....:2 new parks added and flagged reconciliation")));
}

TEST_F(WwffDirectoryTest, ARowThatCannotBeReadIsReportedAndTheLaterParksAreRead)
{
    // A stray opening quote on line 7 runs into the quotes of the next row.
    QByteArray d = directory();
    const qsizetype at = d.indexOf("VKFF-0001,deleted");
    d.insert(at, "VKFF-0904,active,\"Stray quote,VKFF,VK,AU-VIC,-,OC,-,-,-36.0,146.0,-,-\n");
    fake.setReply("GET", "/wwff-data/wwff_directory.csv", 200, d, "text/csv");
    WwffDirectory w = make();
    dlg.answer(ModalResult::mrOk);
    ASSERT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("VK")));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("WWFF_Directory.csv, line 7 could not be read (text after the closing "
                                            "quote of a field); the rest of the file is read.")))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Committing changes....:3 new parks added and flagged reconciliation")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0903'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0904'")).toInt(), 0);

    // A file of nothing but such rows is not read on.
    QByteArray bad = dataFile("wwff/wwff_directory_header_3rows.csv");
    for (int i = 0; i < 30; ++i)
        bad += "VKFF-0904,active,\"Stray\n";
    saveFileAtomically(w.directoryPath(), bad);
    log.clear();
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrCancel);
    try {
        w.DownloadMissingWWFFParks(QStringLiteral("VK"));
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.cause(),
                  QStringLiteral(
                      "WWFF_Directory.csv: more than 20 records could not be read; the file is not read further."));
    }
    // Exactly 20 unreadable records are logged. The 21st ends the reading with a ServiceError.
    EXPECT_EQ(log.lines().filter(QStringLiteral(" could not be read (")).size(), 20);
}

TEST_F(WwffDirectoryTest, AStopKeepsTheParksInsertedSoFar)
{
    StoppingHost host;
    // The host is removed again before the assertions, so a failing ASSERT cannot leave it
    // installed for later tests.
    setLongLoopHost(&host);
    WwffDirectory w = make();
    dlg.answer(ModalResult::mrOk);
    const bool ran = w.DownloadMissingWWFFParks(QStringLiteral("VK"));
    setLongLoopHost(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(host.stop);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Update stopped by user prematurely....")));
    // The first new park (in reference order) is kept; the rest wait for the next run.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID='VKFF-0900'")).toInt(), 1);
}

TEST_F(WwffDirectoryTest, AFailedOrWrongDownloadKeepsTheOldFile)
{
    WwffDirectory w = make();
    QFile old(w.directoryPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old directory");
    old.close();
    fake.setReply("GET", "/wwff-data/wwff_directory.csv", 404, "<html>Not found</html>", "text/html");
    // A 404 and a 200 carrying HTML both throw AppError and leave the old file byte for byte.
    EXPECT_THROW(w.download(), AppError);
    fake.setReply("GET", "/wwff-data/wwff_directory.csv", 200, "<html>Maintenance</html>", "text/html");
    EXPECT_THROW(w.download(), AppError);
    EXPECT_EQ(fileBytes(w.directoryPath()), QByteArray("old directory"));
}

TEST_F(WwffDirectoryTest, SubmissionExportTakesStateAndIucnFromTheParksOwnRow)
{
    WwffDirectory w = make();
    // download() fetches the directory without any dialog, so the export can look up each park's
    // own row.
    w.download();
    insertTestPark(db, 2, "VK", "VKFF-0900", "VK-0900", "Alpine, High");
    insertTestPark(db, 3, "VK", "VKFF-0000", "VK-0901", "Unpaired");
    DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET LONGITUDE=147.1, LATITUDE=-36.9 WHERE ID=2"));

    // Nothing selected, then declined: no file.
    EXPECT_EQ(w.ExportSelectedForParksnPeaks({}), -1);
    dlg.answer(ModalResult::mrCancel);
    EXPECT_EQ(w.ExportSelectedForParksnPeaks({2, 3}), -1);
    EXPECT_FALSE(QFile::exists(w.exportPath()));
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Nothing Selected"), QStringLiteral("Multi-Delete Parks")}));

    dlg.answer(ModalResult::mrOk);
    EXPECT_EQ(w.ExportSelectedForParksnPeaks({2, 3}), 2);
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("2 parks exported")});
    const QList<QByteArray> lines = fileBytes(w.exportPath()).split('\n');
    // Header, two parks and the empty piece after the last '\n'. Every line ends in '\r', so the
    // file uses CRLF.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], WwffDirectory::exportHeader().toLatin1() + '\r');
    // The directory's state is "AU-VIC", which names none of the export's states.
    EXPECT_EQ(lines[1], QByteArray(",,VKFF-0900,VK-0900,,,,,ALP,,, II,,Alpine High,,,,,,,,,147.1,-36.9,,,active,,null,0,,\r"));
    EXPECT_EQ(lines[2], QByteArray(",,VKFF-0000,VK-0901,,,,,,,,,,Unpaired,,,,,,,,,,,,,active,,null,0,,\r"));
}

// With state "VK0-NT", the export's state columns get VK8, AU.NT and "OC / AU-NT". The IUCN field
// loses its quotes and keeps the text from the fifth character on: "IUCN Ia" gives " Ia".
TEST(WwffExportLine, StateColumnsFollowTheDirectoryState)
{
    WwffDirectoryRow row;
    row.state = QStringLiteral("VK0-NT");
    row.iucnCat = QStringLiteral("\"IUCN Ia\"");
    const QString line = WwffDirectory::exportLine({QStringLiteral("VKFF-0003"), QStringLiteral("VK-0003"),
                                                    QStringLiteral("Top End"), QStringLiteral("131"), QStringLiteral("-12"),
                                                    QStringLiteral("DAR")},
                                                   &row);
    const QStringList f = line.split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 32);
    EXPECT_EQ(f[11], QStringLiteral(" Ia")); // from the fifth character on
    EXPECT_EQ(f[14], QStringLiteral("VK8"));
    EXPECT_EQ(f[15], QStringLiteral("AU.NT"));
    EXPECT_EQ(f[25], QStringLiteral("OC / AU-NT"));
}

} // namespace

// ---- answers that cannot be used, and bad parks in a good directory

namespace {

// Any std::exception is handed to AppException and not rethrown, so the test can check what that
// handling leaves in the log, the dialogs and the crash report folder.
void dispatch(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        AppException(e);
    }
}

} // namespace

// The directory's download over each answer it cannot use (the status checked before the
// body): one line naming the service, the status and the address; no crash report, no file,
// nothing written.
TEST_F(WwffDirectoryTest, AnUnusableAnswerIsOneLineNamingTheServiceNeverACrashReport)
{
    const QString dataDir = settings().srDataDir;
    // Data and crash reports go to the temporary dir, where an unwanted CrashReport-* file would
    // be seen. Both settings are restored at the end.
    settings().srDataDir = dir.path();
    CrashReportConfig crashConfig;
    crashConfig.folder = dir.path();
    crashReporter().configure(crashConfig);
    crashReporter().setOn();
    struct Answer
    {
        const char *name;
        int status;
        QByteArray body;
        const char *says;
    };
    const Answer answers[] = {
        {"404", 404, "<html>Not found</html>", "answered HTTP 404"},
        {"503", 503, "", "answered HTTP 503"},
        {"500 with a valid body", 500, directory(), "answered HTTP 500"},
        {"html", 200, "<!DOCTYPE html><html><body>Maintenance</body></html>",
         "answered HTTP 200, but the reply is not the directory"},
        {"junk", 200, QByteArray(3 * 1024 * 1024, '\x01'), "answered HTTP 200, but the reply is not the directory"},
    };
    const QString address = fake.baseUrl() + QStringLiteral("/wwff-data/wwff_directory.csv");
    WwffDirectory w = make();
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.name);
        fake.setReply("GET", "/wwff-data/wwff_directory.csv", a.status, a.body, "text/html");
        log.clear();
        dlg.answer(ModalResult::mrOk);
        dispatch([&] { w.DownloadMissingWWFFParks(QStringLiteral("VK")); });
        const QStringList lines = log.lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("WWFF directory is not available: GET ") + address +
                                            QLatin1Char(' ')))
            << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains(QLatin1String(a.says))) << lines.last().toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("wwff_directory.csv saved to file...")));
        EXPECT_FALSE(QFile::exists(w.directoryPath()));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("CrashReport-*")}, QDir::Files).isEmpty());
        // Only park 1 remains: a refused answer writes nothing to the database.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 1);
    }
    crashReporter().waitForMails();
    crashReporter().configure(CrashReportConfig());
    settings().srDataDir = dataDir;
}

// A row the park table cannot hold is named and left out, a name longer than its column cut
// with a note; the other parks go in.
TEST_F(WwffDirectoryTest, OneBadParkIsSkippedAndNamedAndTheGoodOnesKept)
{
    const char *tail = ",\"IUCN II\",0000-00-00,0000-00-00,-,-,-,0,,-,Australia,-,150,0,\n";
    QByteArray d = directory();
    // A reference holding "?x=1" and one with eleven digits are both named and skipped, the second
    // even though its status is deleted.
    d += QByteArray("VKFF-0904?x=1,active,\"Query\",VKFF,VK,AU-VIC,-,OC,-,-,-36.9,147.1") + tail;
    d += QByteArray("VKFF-00000000905,deleted,\"Too long\",VKFF,VK,AU-VIC,-,OC,-,-,-36.9,147.1") + tail;
    // A 100000-character name is cut to 254 characters with a log line. The park is still
    // inserted, which makes four new parks with 0900, 0901 and 0903.
    d += QByteArray("VKFF-0906,active,\"") + QByteArray(100000, 'N') + "\",VKFF,VK,AU-VIC,-,OC,-,-,-36.9,147.1" + tail;
    fake.setReply("GET", "/wwff-data/wwff_directory.csv", 200, d, "text/csv");
    WwffDirectory w = make();
    dlg.answer(ModalResult::mrOk);
    dispatch([&] { EXPECT_TRUE(w.DownloadMissingWWFFParks(QStringLiteral("VK"))); });
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE WWFFID IN ('VKFF-0900','VKFF-0901','VKFF-0903')"))
            .toInt(),
        3);
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE WWFFID='VKFF-0906'")).toString(),
              QString(254, QLatin1Char('N')));
    const QStringList lines = log.lines();
    for (const QString &expected :
         {QStringLiteral("WWFF directory: \"VKFF-0904?x=1\" is not a park reference; the park was skipped."),
          QStringLiteral("WWFF directory: \"VKFF-00000000905\" is not a park reference; the park was skipped."),
          QStringLiteral("WWFF park VKFF-0906: its name is longer than 254 characters and was cut."),
          QStringLiteral("Committing changes....:4 new parks added and flagged reconciliation")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << lines.join(QLatin1Char('\n')).toStdString();
    // The only dialog is the download question; skipped parks raise no error dialog.
    EXPECT_EQ(dlg.dialogs.size(), 1); // the question alone: no error dialog
}
