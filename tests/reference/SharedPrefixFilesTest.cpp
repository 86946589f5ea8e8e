/*
 * Tests SharedPrefixFiles against a local FTPS peer and a temporary database. The tests cover
 * writing a prefix's parks to the pipe-separated shared file, reading the file back, importing
 * rows with the deletion question, fetching approved files from the server, and submitting exports
 * to the drafts or live folder. Every test gets a fresh fixture. It seeds four parks, points the
 * dialog, file-chooser and activity-log seams at scripted fakes, and rebuilds the peer's folder
 * tree. Results are judged from the dialogs asked, the messages shown, the captured notification
 * and park-list calls, and direct SQL on the database.
 */
#include "reference/SharedPrefixFiles.h"

#include "FileBytes.h"
#include "FtpsPeer.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/NetOffThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Fixture shared by every test here; s_peer, reached through FtpsPeerSuite, supplies the server's
// host, port, user, password and root folder.
class SharedPrefixFilesTest : public FtpsPeerSuite
{
protected:
    // Installs the fakes first, then the password, database, server folders and park rows, so each
    // test starts from the same state.
    void SetUp() override
    {
        // An assertion in SetUp ends the test at once, so no test runs against a peer that failed
        // to start.
        ASSERT_TRUE(peerStarted());
        setDialogPresenter(&dlg);
        setFileChooser(&chooser);
        setActivityLog(&log);
        // account() carries no password; the code under test must find it in the secrets store
        // under this key, and the no-password case below removes it to prove that.
        sandbox.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        db = tmp.open(QStringLiteral("shared"));
        // Wiping the root drops files an earlier test put there, such as a live export or a
        // removed updates/vk folder.
        QDir(s_peer->root()).removeRecursively();
        // The export tests upload into drafts and updates/vk, and the check for approved updates
        // lists updates/vk, so both must exist.
        QDir().mkpath(s_peer->root() + QStringLiteral("/drafts"));
        QDir().mkpath(s_peer->root() + QStringLiteral("/updates/vk"));
        QDir().mkpath(dir.filePath(QStringLiteral("export")));
        insertTestProgram(db, 1, "Australia", "VK");
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "Alpha \"Big\" Park");
        insertTestPark(db, 2, "VK", "VKFF-0002", "VK-0002", "Beta Park");
        // The trailing "Y" makes park 3 the one marked for removal, the single row with
        // PACTIVE='Y' that later counts rely on.
        insertTestPark(db, 3, "VK", "VKFF-0003", "VK-0003", "Removed Park", "Y");
        // A park of another prefix, used to prove that export and import leave other prefixes
        // alone.
        insertTestPark(db, 4, "ZL", "ZLFF-0001", "ZL-0001", "Kiwi Park");
        // Fractional coordinates show the six-decimal output: 149.5 is written "149.500000" and
        // -35.25 is written "-35.250000", while ENTITYID 150 goes out unquoted.
        DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET LONGITUDE=149.5, LATITUDE=-35.25, VKSTATE='VK1', "
                                        "ENTITYID='150' WHERE ID=1"));
    }
    // Clears the seams so nothing keeps pointing at fixture members after they are destroyed.
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
        setActivityLog(nullptr);
    }

    // Connection settings for the peer, without a password; the CA file lets TLS accept the test
    // certificate.
    UpdateServerConfig account() const
    {
        UpdateServerConfig c;
        c.host = s_peer->host();
        c.port = s_peer->port();
        c.user = s_peer->user();
        // Bounds a broken connection to 5 s and a whole transfer to 30 s, so a hung server fails
        // the test instead of stalling it.
        c.net.connectTimeoutMs = 5000;
        c.net.totalTimeoutMs = 30000;
        c.net.caFile = testCert().certFile;
        return c;
    }
    // With publisher set, the same account is also the publisher, which the export test shows
    // sends the file live instead of to drafts.
    SharedPrefixFiles files(bool publisher = false)
    {
        SharedPrefixSetup s;
        s.shared = account();
        if (publisher)
            s.publisher = account();
        s.dataDir = dir.filePath(QStringLiteral("data"));
        s.exportDir = dir.filePath(QStringLiteral("export"));
        s.callSign = QStringLiteral("VK1XYZ");
        s.db = db;
        // The callbacks capture the fixture, not f, so returning f by value keeps them valid.
        SharedPrefixFiles f(s);
        // Records each notification as its subject, with " (live)" added for a live one, e.g.
        // "Prefix Update: VK - Australia (live)".
        f.sendNotification = [this](const QString &subject, bool live) {
            mails << subject + (live ? QStringLiteral(" (live)") : QString());
        };
        // Records each park-list request as prefix plus ":recon" or ":plain", e.g. "VK:recon".
        f.showParkList = [this](const QString &prefix, bool reconciled) {
            shown << prefix + (reconciled ? QStringLiteral(":recon") : QStringLiteral(":plain"));
        };
        return f;
    }
    // Returns the first column of the first row; with no row, or a NULL, toString() gives an empty
    // string, which the LASTIMPORT checks rely on.
    QVariant value(const QString &sql)
    {
        DbQuery q(db, sql);
        q.exec();
        return q.next() ? q.value(0) : QVariant();
    }

    // Holds the settings and the secrets store for the test's lifetime.
    SettingsSandbox sandbox;
    // Returns the scripted answer to each dialog and records every dialog and message.
    ScriptedDialogs dlg;
    // Returns the preset file name and records each request, including its start folder.
    PresetFileChooser chooser;
    MemoryActivityLog log;
    // Temporary folder holding the data and export subfolders.
    QTemporaryDir dir;
    TempDb tmp;
    QSqlDatabase db;
    // Captured notification subjects and park-list calls, in call order.
    QStringList mails, shown;
};

// The file layout is compared byte for byte, then read back and imported twice, first declining
// and then accepting the deletion.
TEST_F(SharedPrefixFilesTest, ExportedFileHasTheSharedLayoutAndImportsBack)
{
    SharedPrefixFiles f = files();
    const QString path = dir.filePath(QStringLiteral("export/vk.csv"));
    f.writePrefixFile(QStringLiteral("VK"), path);
    // Every line ends in \r\n, so splitting on '\n' leaves '\r' at the end of each piece plus an
    // empty piece after the last line.
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 3); // two parks, the one marked for removal and the ZL park left out
    // Thirteen fields: ID and entity ID bare, text quoted with inner quotes doubled, empty fields
    // bare, and coordinates quoted with six decimals.
    EXPECT_EQ(lines[0], QByteArray("1|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"Alpha \"\"Big\"\" Park\"||\"149.500000\"|"
                                   "\"-35.250000\"||\"VK1\"|150||\r"));
    // After the name come eight separators, giving 5 + 8 = 13 fields, all empty.
    EXPECT_EQ(lines[1], QByteArray("2|\"VKFF-0002\"|\"VK\"|\"VK-0002\"|\"Beta Park\"||||||||\r"));

    // Read back: the field's quotes go, the doubled quote inside is one again.
    const QList<SharedParkRow> rows = SharedPrefixFiles::readPrefixFile(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("Alpha \"Big\" Park"));
    EXPECT_EQ(rows[0].latitude, QStringLiteral("-35.250000"));
    EXPECT_EQ(rows[0].entityId, QStringLiteral("150"));

    // Import: park 2 renamed, park 3 (absent from the file) left for deletion; declined.
    DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET PNAME='Old Beta' WHERE ID=2"));
    // Declining keeps park 3 marked; importRows returns 1 here and 0 once deletion is accepted, so
    // the value tracks parks still pending deletion.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_EQ(f.importRows(rows, QStringLiteral("vk.csv")), 1);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Deletes to Action")});
    // Compared exactly, including the trailing spaces of the dialog line.
    EXPECT_EQ(dlg.dialogs[0].lines[0], QStringLiteral("There are 1 park(s) marked for deletion in VK...    "));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=2")).toString(), QStringLiteral("Beta Park"));
    // RECON='Y' flags the park whose name the import changed.
    EXPECT_EQ(value(QStringLiteral("SELECT RECON FROM TOLVARLINK WHERE ID=2")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(value(QStringLiteral("SELECT PACTIVE FROM TOLVARLINK WHERE ID=3")).toString(), QStringLiteral("Y"));
    EXPECT_TRUE(value(QStringLiteral("SELECT PNOTES FROM TOLVARLINK WHERE ID=2"))
                    .toString()
                    .startsWith(QStringLiteral("Updated/Imported from shared export file: vk.csv")));
    // The other prefix is not touched.
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(PACTIVE,'N') FROM TOLVARLINK WHERE ID=4")).toString(),
              QStringLiteral("N"));

    // Again, and this time the deletion is accepted.
    dlg.answer(ModalResult::mrOk);
    // Accepting deletes park 3, leaving parks 1 and 2 as the only VK rows.
    EXPECT_EQ(f.importRows(rows, QStringLiteral("vk.csv")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX='VK'")).toInt(), 2);
}

// The deletion question waits for the user with the import already stored and no transaction
// open, so nothing else on the connection has to wait for the answer.
TEST_F(SharedPrefixFilesTest, TheDeletionQuestionComesAfterTheImportIsStored)
{
    SharedPrefixFiles f = files();
    const QString path = dir.filePath(QStringLiteral("export/vk.csv"));
    f.writePrefixFile(QStringLiteral("VK"), path);
    const QList<SharedParkRow> rows = SharedPrefixFiles::readPrefixFile(path);
    DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET PNAME='Old Beta' WHERE ID=2"));

    // Starts true so the check fails if the dialog is never reached.
    bool inTransaction = true;
    QString nameSeen;
    dlg.answerWith([&](const DialogRequest &) {
        // A transaction can start only when none is open.
        inTransaction = !db.transaction();
        // The probe transaction is rolled back so the answer leaves nothing open for the import to
        // find.
        if (!inTransaction)
            db.rollback();
        // Read while the question is showing: "Beta Park" here proves the rename was stored before
        // the user answered.
        nameSeen = value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=2")).toString();
        return int(ModalResult::mrOk);
    });
    EXPECT_EQ(f.importRows(rows, QStringLiteral("vk.csv")), 0);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Deletes to Action")});
    EXPECT_FALSE(inTransaction);
    EXPECT_EQ(nameSeen, QStringLiteral("Beta Park"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX='VK'")).toInt(), 2);
}

// Names and regions from the directories may hold the separator and line breaks: the file
// stays one park a line of 13 fields, and every copy reads it back.
TEST_F(SharedPrefixFilesTest, HostileValuesRoundTripThroughTheSharedFile)
{
    // Raw values written to the database, and what reading the file must give back.
    struct Case
    {
        qint64 id;
        const char *name, *region;
        QString nameRead, regionRead;
    };
    // Each separator or line break becomes one space, and a CR LF pair counts as one break: "Pipe
    // | Park" gives "Pipe" plus three spaces plus "Park", and "Two\r\nLines|x" gives "Two Lines
    // x".
    const Case cases[] = {
        {5, "Pipe | Park", "AU|VIC", "Pipe   Park", "AU VIC"},
        {6, "Two\r\nLines|x", "AU\nNSW", "Two Lines x", "AU NSW"},
        {7, "Lone\rCR\nLF\u2028LS", "AU-ACT", QStringLiteral("Lone CR LF LS"), "AU-ACT"},
        {8, "|", "|", " ", " "},
    };
    for (const Case &c : cases) {
        // Pads the ID to four digits, e.g. 5 gives "VK-0005"; every case shares WWFF ID VKFF-0000.
        const QString pota = QStringLiteral("VK-%1").arg(c.id, 4, 10, QLatin1Char('0'));
        insertTestPark(db, c.id, "VK", "VKFF-0000", pota.toLatin1().constData(), c.name);
        // Region is bound as a parameter so the raw bytes reach the column; the grid fills a later
        // field so a shifted field would show.
        DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET REGION=:REGION, GRIDSQUARE='QF22' WHERE ID=:ID"));
        q.bind(QStringLiteral("REGION"), QString::fromUtf8(c.region)).bind(QStringLiteral("ID"), c.id);
        q.exec();
    }
    SharedPrefixFiles f = files();
    const QString path = dir.filePath(QStringLiteral("export/hostile.csv"));
    f.writePrefixFile(QStringLiteral("VK"), path);
    // Six lines, for parks 1 and 2 and the four cases with park 3 left out, so no break inside a
    // value survived as a line end.
    EXPECT_EQ(fileBytes(path).count('\n'), 6);
    EXPECT_EQ(fileBytes(path).count('\r'), 6);

    const QList<SharedParkRow> rows = SharedPrefixFiles::readPrefixFile(path);
    ASSERT_EQ(rows.size(), 6);
    for (const Case &c : cases) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SharedParkRow &r) { return r.id == c.id; });
        ASSERT_NE(row, rows.end()) << c.id;
        EXPECT_EQ(row->name, c.nameRead) << c.id;
        EXPECT_EQ(row->region, c.regionRead) << c.id;
        EXPECT_EQ(row->potaId, QStringLiteral("VK-%1").arg(c.id, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(row->grid, QStringLiteral("QF22")) << c.id;
    }

    // Imported back, the names stay on one line.
    dlg.answer(ModalResult::mrOk);
    // Deletion is accepted; the file holds every VK park except park 3.
    f.importRows(rows, QStringLiteral("hostile.csv"));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=6")).toString(),
              QStringLiteral("Two Lines x"));
    // Checks every row, not just the cases, for a stored LF, CR or separator.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POSITION(ASCII_CHAR(10) IN PNAME) > 0 "
                                   "OR POSITION(ASCII_CHAR(13) IN PNAME) > 0 OR POSITION('|' IN PNAME) > 0"))
                  .toInt(),
              0);
}

// Letters outside ISO-8859-1, quotes and "&#" travel through the shared file and come back
// exactly; the export names the parks that needed character references. A file from a copy
// that wrote "?" in place of such letters never replaces them.
TEST_F(SharedPrefixFilesTest, EveryLetterAndQuoteComesBackAndNoneBecomesAQuestionMark)
{
    struct Case
    {
        qint64 id;
        QString name, region;
        bool referenced;
    };
    // Parks 11 and 14 hold letters outside ISO-8859-1, 12 holds quotes, 13 holds literal "&#" text
    // that must come back as typed, and 15 holds ISO-8859-1 letters only.
    const Case cases[] = {
        {11, QStringLiteral("\u014Chau Conservation Area"), QStringLiteral("Canterbury"), true},
        {12, QStringLiteral("Say \"Hi\" Park"), QStringLiteral("AU-VIC"), false},
        {13, QStringLiteral("Odd &#12; & &#38; Park"), QStringLiteral("AU-NSW"), false},
        {14, QStringLiteral("M\u0101ori \U0001F332 Reserve"), QStringLiteral("\u0100\u014D"), true},
        {15, QStringLiteral("\u00C9t\u00E9 \u00FF Park"), QStringLiteral("Qu\u00E9bec"), false},
    };
    for (const Case &c : cases) {
        const QByteArray pota = QStringLiteral("VK-%1").arg(c.id, 4, 10, QLatin1Char('0')).toLatin1();
        // Inserted with a placeholder name, then given the real name and region through bound
        // parameters so full Unicode reaches the columns.
        insertTestPark(db, c.id, "VK", "VKFF-0000", pota.constData(), "x");
        DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNAME=:N, REGION=:R WHERE ID=:ID"));
        q.bind(QStringLiteral("N"), c.name).bind(QStringLiteral("R"), c.region).bind(QStringLiteral("ID"), c.id);
        q.exec();
    }
    SharedPrefixFiles f = files();
    const QString path = dir.filePath(QStringLiteral("export/letters.csv"));
    // The return lists "WWFF/POTA: name" for each park whose name had to be written as character
    // references.
    const QStringList said = f.writePrefixFile(QStringLiteral("VK"), path);
    EXPECT_EQ(said, (QStringList{QStringLiteral("VKFF-0000/VK-0011: \u014Chau Conservation Area"),
                                 QStringLiteral("VKFF-0000/VK-0014: M\u0101ori \U0001F332 Reserve")}));
    const QByteArray bytes = fileBytes(path);
    // No byte anywhere became '?', so nothing was lost to the file's encoding.
    EXPECT_FALSE(bytes.contains('?'));
    // U+014C is 332 in decimal, hence "&#332;".
    EXPECT_TRUE(bytes.contains("\"&#332;hau Conservation Area\""));
    // These letters are single bytes, so the file is ISO-8859-1, with references only for what
    // falls outside it.
    EXPECT_TRUE(bytes.contains("\"\xC9t\xE9 \xFF Park\"")); // ISO-8859-1 letters stay as they were

    const QList<SharedParkRow> rows = SharedPrefixFiles::readPrefixFile(path);
    for (const Case &c : cases) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SharedParkRow &r) { return r.id == c.id; });
        ASSERT_NE(row, rows.end()) << c.id;
        EXPECT_EQ(row->name, c.name) << c.id;
        EXPECT_EQ(row->region, c.region) << c.id;
    }

    // Imported into another copy's list that held other names: the names arrive exactly.
    DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET PNAME='old', REGION='old' WHERE ID>10"));
    dlg.answer(ModalResult::mrOk);
    f.importRows(rows, QStringLiteral("letters.csv"));
    for (const Case &c : cases) {
        EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=%1").arg(c.id)).toString(), c.name);
        EXPECT_EQ(value(QStringLiteral("SELECT REGION FROM TOLVARLINK WHERE ID=%1").arg(c.id)).toString(), c.region);
    }

    // A file of a copy that wrote "?" for those letters: the stored letters stay, unflagged.
    QList<SharedParkRow> lossy = rows;
    for (SharedParkRow &r : lossy) {
        if (r.id == 11)
            r.name = QStringLiteral("?hau Conservation Area");
        if (r.id == 14) {
            r.name = QStringLiteral("M?ori ? Reserve");
            r.region = QStringLiteral("??");
        }
    }
    dlg.answer(ModalResult::mrOk);
    f.importRows(lossy, QStringLiteral("lossy.csv"));
    // The stored letters win over '?' and park 11 is not flagged as changed.
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=11")).toString(), cases[0].name);
    EXPECT_EQ(value(QStringLiteral("SELECT RECON FROM TOLVARLINK WHERE ID=11")).toString(), QStringLiteral("N"));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=14")).toString(), cases[3].name);
    EXPECT_EQ(value(QStringLiteral("SELECT REGION FROM TOLVARLINK WHERE ID=14")).toString(), cases[3].region);
    // Covers every row: no stored name took a '?'.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POSITION('?' IN PNAME) > 0")).toInt(), 0);
}

TEST_F(SharedPrefixFilesTest, ABadFileIsRefusedAndAFailedImportChangesNothing)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // A line of 3 fields, a non-numeric ID, two prefixes in one file, and a file with only a line
    // break; each must throw AppError from readPrefixFile.
    const Case cases[] = {
        {"too few fields", "1|\"VKFF-0001\"|\"VK\"\r\n"},
        {"no ID", "x|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"A\"||||||||\r\n"},
        {"two prefixes", "1|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"A\"||||||||\r\n2|\"ZLFF-0001\"|\"ZL\"|\"ZL-0001\"|\"B\"||||||||\r\n"},
        {"empty", "\r\n"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.csv"));
        // The same path is overwritten each pass, so each read sees only that case's bytes.
        putFileBytes(path, c.bytes);
        EXPECT_THROW(SharedPrefixFiles::readPrefixFile(path), AppError) << c.name;
    }

    // A value too long for its column fails inside the import: the reset is undone too.
    const QString path = dir.filePath(QStringLiteral("long.csv"));
    // The second row's WWFF ID is longer than the column allows, so the import throws DbError
    // partway through.
    putFileBytes(path, "1|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"A\"||||||||\r\n"
                    "2|\"VKFF-00000000000002\"|\"VK\"|\"VK-0002\"|\"B\"||||||||\r\n");
    SharedPrefixFiles f = files();
    EXPECT_THROW(f.importRows(SharedPrefixFiles::readPrefixFile(path), QStringLiteral("long.csv")), DbError);
    // Both checks find the rows as SetUp left them: only park 3 marked, and park 1 keeping its
    // name instead of "A".
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PACTIVE='Y'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=1")).toString(),
              QStringLiteral("Alpha \"Big\" Park"));
}

TEST_F(SharedPrefixFilesTest, ApprovedFileIsDownloadedImportedAndThenNotOfferedAgain)
{
    // An approved file in updates/vk, dated two days back, under the name the check looks for.
    s_peer->writeFile(QStringLiteral("updates/vk/QX7RT_Tolvar_VK_Australia.csv"),
                      "1|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"Alpha\"||||||||\r\n"
                      "2|\"VKFF-0002\"|\"VK\"|\"VK-0002\"|\"Beta\"||||||||\r\n"
                      "3|\"VKFF-0003\"|\"VK\"|\"VK-0003\"|\"Gamma\"||||||||\r\n",
                      QDateTime::currentDateTimeUtc().addDays(-2));
    SharedPrefixFiles f = files();
    // Where the check stores the download: data/<prefix>/<server file name>.
    const QString downloaded = dir.filePath(QStringLiteral("data/VK/QX7RT_Tolvar_VK_Australia.csv"));

    // Declined at the import's file dialog: nothing recorded, offered again next time.
    f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Check for Updates?"), QStringLiteral("New Update"),
                                           QStringLiteral("Import from Update File")}));
    EXPECT_TRUE(QFile::exists(downloaded));
    // Nothing recorded in LASTIMPORT, so the next check offers the same file again.
    EXPECT_TRUE(value(QStringLiteral("SELECT LASTIMPORT FROM POTAPROG WHERE PREFIX='VK'")).toString().isEmpty());

    dlg.dialogs.clear();
    // This time the chooser picks the downloaded file, so the import goes ahead.
    chooser.setNextFileName(downloaded);
    f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
    // Two requests in all, one from each check, and the second starts in the prefix's data folder.
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests.last().folder, dir.filePath(QStringLiteral("data/VK")));
    // LASTIMPORT now holds the server file's name; this is what stops it being offered again.
    EXPECT_EQ(value(QStringLiteral("SELECT LASTIMPORT FROM POTAPROG WHERE PREFIX='VK'")).toString(),
              QStringLiteral("QX7RT_Tolvar_VK_Australia.csv"));
    EXPECT_EQ(value(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=3")).toString(), QStringLiteral("Gamma"));
    // The park list is shown once, with the reconciliation view.
    EXPECT_EQ(shown, QStringList{QStringLiteral("VK:recon")});
    // The closing message is compared word for word.
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("Updated parks are marked with Reonciliation Flag (blue)...\n"
                                                  "Parks to be deleted are marked InActive (green)."));

    dlg.messages.clear();
    // The server's file matches LASTIMPORT, so the only message says nothing new is available.
    f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("There are no new updates available.")});
}

TEST_F(SharedPrefixFilesTest, ExportGoesToDraftsOrLiveWithThePublisherAccount)
{
    // Export name built from call sign, prefix and program.
    const QString name = QStringLiteral("VK1XYZ_Tolvar_VK_Australia.csv");
    {
        SharedPrefixFiles f = files();
        // Without a publisher account the upload lands in drafts, byte-identical to the local
        // export, and not in the live folder.
        f.ExportthisPrefixtoshare(QStringLiteral("VK"), QStringLiteral("Australia"));
        EXPECT_EQ(dlg.messages.last(), QStringLiteral("Your export has been saved locally and submitted successfuly."));
        EXPECT_EQ(s_peer->readFile(QStringLiteral("drafts/") + name),
                  fileBytes(dir.filePath(QStringLiteral("export/")) + name));
        EXPECT_FALSE(QFile::exists(s_peer->pathOf(QStringLiteral("updates/vk/")) + name));
        EXPECT_EQ(mails, QStringList{QStringLiteral("Prefix Update: VK - Australia")});
    }
    {
        // With the publisher account the file goes into updates/vk and the notification is marked
        // live.
        SharedPrefixFiles f = files(true);
        f.ExportthisPrefixtoshare(QStringLiteral("VK"), QStringLiteral("Australia"));
        EXPECT_EQ(dlg.messages.last(), QStringLiteral("Your export has gone live, Thank you."));
        EXPECT_TRUE(QFile::exists(s_peer->pathOf(QStringLiteral("updates/vk/")) + name));
        EXPECT_EQ(mails.last(), QStringLiteral("Prefix Update: VK - Australia (live)"));
    }
    // No server: the file stays saved locally, no mail goes.
    mails.clear();
    SharedPrefixSetup s;
    s.shared = account();
    // Port 1 instead of the peer's port, so the connection fails.
    s.shared.port = 1;
    s.exportDir = dir.filePath(QStringLiteral("export"));
    s.dataDir = dir.filePath(QStringLiteral("data"));
    s.callSign = QStringLiteral("VK1XYZ");
    s.db = db;
    SharedPrefixFiles offline(s);
    offline.sendNotification = [this](const QString &subject, bool) { mails << subject; };
    offline.ExportthisPrefixtoshare(QStringLiteral("VK"), QStringLiteral("Australia"));
    // The failure gives two messages: the availability notice, then the put error with the
    // server's reason.
    ASSERT_GE(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages[dlg.messages.size() - 2], QStringLiteral("Sorry - server not available.\nTry again later"));
    // The failed put says why.
    EXPECT_TRUE(dlg.messages.last().startsWith(QStringLiteral("failed to put\nUpdate server: ")))
        << dlg.messages.last().toStdString();
    // No notification goes out when the upload fails.
    EXPECT_TRUE(mails.isEmpty());
}

// No update server set up: the check asks nothing and says so; the export saves the file and
// says once that it cannot be submitted, with no question about the server.
TEST_F(SharedPrefixFilesTest, WithoutAnUpdateServerNothingIsAskedThatCannotSucceed)
{
    // Each case breaks the server setup in one way and names the first words of the resulting
    // explanation.
    struct Case
    {
        const char *name;
        std::function<void(SharedPrefixSetup &)> arrange;
        QString firstLine;
    };
    // "no address" clears the host; "no password" removes the secret that account() relies on.
    const Case cases[] = {
        {"no address", [](SharedPrefixSetup &s) { s.shared.host.clear(); },
         QStringLiteral("No update server is set, so ")},
        {"no password", [this](SharedPrefixSetup &) { sandbox.secrets.remove(QString::fromLatin1(UpdateServer::PasswordKey)); },
         QStringLiteral("The update server's password is not set, so ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restored each pass, because the second case's arrange step removes it.
        sandbox.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        SharedPrefixSetup s;
        s.shared = account();
        s.exportDir = dir.filePath(QStringLiteral("export"));
        s.dataDir = dir.filePath(QStringLiteral("data"));
        s.callSign = QStringLiteral("VK1XYZ");
        s.db = db;
        c.arrange(s);
        SharedPrefixFiles f(s);
        mails.clear();
        f.sendNotification = [this](const QString &subject, bool) { mails << subject; };
        const QString path = dir.filePath(QStringLiteral("export/VK1XYZ_Tolvar_VK_Australia.csv"));
        // Removed first, so the existence check below proves this export wrote the file.
        QFile::remove(path);

        // A fresh ScriptedDialogs clears the recorded dialogs before each step is judged.
        dlg = ScriptedDialogs();
        f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
        // One explanation and no message: the check asks nothing about the server and tries
        // nothing.
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("No Update Server")});
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].lines.first(),
                  c.firstLine + QStringLiteral("approved park lists cannot be checked.      "));
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();

        dlg = ScriptedDialogs();
        f.ExportthisPrefixtoshare(QStringLiteral("VK"), QStringLiteral("Australia"));
        // The export still asks its own question, then explains once why the file cannot be
        // submitted.
        EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Export this Prefix"), QStringLiteral("No Update Server")}));
        ASSERT_EQ(dlg.dialogs.size(), 2);
        EXPECT_EQ(dlg.dialogs[1].lines.first(), QStringLiteral("Your export has been saved.....   "));
        EXPECT_TRUE(dlg.dialogs[1].lines.contains(c.firstLine + QStringLiteral("it cannot be submitted for publication.      ")))
            << dlg.dialogs[1].messageText().toStdString();
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
        // The local file is written despite the missing server, and no notification goes out.
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(mails.isEmpty());
    }
}

} // namespace

// A stop while the server holds the download back: the check says it was stopped, not that
// the server is missing, and nothing is offered or recorded.
TEST_F(SharedPrefixFilesTest, AStopDuringTheCheckSaysItStopped)
{
    // An approved file that would be offered if its download finished.
    s_peer->writeFile(QStringLiteral("updates/vk/QX7RT_Tolvar_VK_Australia.csv"),
                      "1|\"VKFF-0001\"|\"VK\"|\"VK-0001\"|\"Alpha\"||||||||\r\n",
                      QDateTime::currentDateTimeUtc().addDays(-2));
    // The peer holds this file's download back, so the transfer is still running when the stop
    // comes.
    s_peer->stallDownloadsOf({QStringLiteral("QX7RT_Tolvar_VK_Australia.csv")});
    // "Stop" once the transfer runs.
    QTimer stopper;
    bool stopped = false;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!stopped && offThreadWorkRunning()) {
            stopped = true;
            longLoopHost().requestStop();
        }
    });
    stopper.start(10);
    SharedPrefixFiles f = files();
    // The timer can fire only if the check keeps the event loop turning while it waits; the check
    // that stopped is true confirms it did.
    f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
    stopper.stop();
    // Lifts the hold so the peer serves this file normally afterwards.
    s_peer->stallDownloadsOf({});

    EXPECT_TRUE(stopped);
    // Only the opening question was shown; nothing was offered after the stop.
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Check for Updates?")});
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Check for approved Park List Updates was stopped.")});
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Check for approved Park List Updates stopped by user....")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    // The stop request is cleared once the check ends, so it does not carry into a later long
    // loop.
    EXPECT_FALSE(longLoopHost().stopRequested());
    EXPECT_TRUE(value(QStringLiteral("SELECT LASTIMPORT FROM POTAPROG WHERE PREFIX='VK'")).toString().isEmpty());
}

// What the server holds under a park list's name but is none is refused with what is wrong
// with it; a server that fails is reported with its own words in the activity log.
TEST_F(SharedPrefixFilesTest, AFileThatIsNoParkListIsRefusedWithItsCause)
{
    // Server contents under the approved name that are not park lists, each with the cause it must
    // be refused with.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString cause;
    } cases[] = {
        {"a web page", "\xEF\xBB\xBF\r\n  <!DOCTYPE html>\n<html><body>Not Found</body></html>\n",
         QStringLiteral("\"QX7RT_Tolvar_VK_Australia.csv\" is a web page, not a shared prefix file.")},
        {"an HTML fragment", "<p>maintenance|until|monday</p>\r\n",
         QStringLiteral("\"QX7RT_Tolvar_VK_Australia.csv\" is a web page, not a shared prefix file.")},
        {"too few fields", "1|\"VKFF-0001\"|\"VK\"\r\n",
         QStringLiteral(
             "\"QX7RT_Tolvar_VK_Australia.csv\" is not a shared prefix file: line 1 has 3 fields instead of 13.")},
    };
    // Dialogs, messages and the log are cleared each pass so every case is judged alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dlg.dialogs.clear();
        dlg.messages.clear();
        log.clear();
        s_peer->writeFile(QStringLiteral("updates/vk/QX7RT_Tolvar_VK_Australia.csv"), c.bytes,
                          QDateTime::currentDateTimeUtc().addDays(-2));
        SharedPrefixFiles f = files();
        f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
        // Refused before any offer: no chooser request, nothing recorded, and park 3 still the
        // only marked row.
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Check for Updates?")}); // nothing offered
        EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("The approved park list was refused:\n") + c.cause});
        EXPECT_TRUE(log.lines().contains(c.cause)) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(chooser.requests.isEmpty());
        EXPECT_TRUE(value(QStringLiteral("SELECT LASTIMPORT FROM POTAPROG WHERE PREFIX='VK'")).toString().isEmpty());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PACTIVE='Y'")).toInt(), 1);
    }

    // No approved folder for the prefix: the server's answer is in the log.
    dlg.messages.clear();
    log.clear();
    // Without the prefix's folder the server returns an error; the user sees only the general
    // notice.
    QDir(s_peer->pathOf(QStringLiteral("updates/vk"))).removeRecursively();
    SharedPrefixFiles f = files();
    f.CheckforapprovedUpdates(QStringLiteral("VK"), QStringLiteral("Australia"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Sorry - server not available.\nTry again later")});
    const QStringList lines = log.lines();
    // indexOf gives -1 when the line is absent; the assertions guard both that and reading the
    // line after it.
    const qsizetype at = lines.indexOf(QStringLiteral("Check for approved Park List Updates failed:"));
    ASSERT_GE(at, 0) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_LT(at + 1, lines.size());
    EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("Update server: "))) << lines[at + 1].toStdString();
}
