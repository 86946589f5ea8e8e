// The callsign-to-name list: names files merged into a real embedded database, exported and
// shared through the real FTPS peer on loopback, and names taken from a loopback HTTPS fake of
// the ParksnPeaks callsign list.
#include "FileBytes.h"
#include "FtpsPeer.h"
#include "HttpFake.h"
#include "SeamFakes.h"
#include "TempDb.h"
#include "TestCert.h"
#include "conversion/NamesExport.h"
#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/SecretStore.h"
#include "reference/NamesList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Separator line that the activity log writes at the start and end of each command's block; the
// expected log lists below are built around it.
const QString kSep = QStringLiteral("-----------------------------");

// The StalledServer goes out of scope as this returns, and the tests use its port as one where no
// server answers, always with a short connect timeout so the wait stays bounded.
int closedPort()
{
    StalledServer s;
    return s.port();
}

// Writes raw bytes with no text encoding, so a test decides every byte of a names file, including
// Latin-1 letters and broken UTF-8; missing parent folders are created first. A failed ASSERT_TRUE
// here returns only from this helper, not from the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a fresh temporary tree with export, import and data folders, a fresh database,
// and its own dialogs, file chooser and activity log installed as the process-wide hooks. The FTPS
// peer (s_peer) is shared by the whole suite, which is why SetUp empties its updates folder every
// time.
class NamesListTest : public FtpsPeerSuite
{
protected:
    void SetUp() override
    {
        // Checked first so that no test runs against a peer that failed to start.
        ASSERT_TRUE(peerStarted());
        ASSERT_TRUE(folders.isValid());
        for (const char *d : {"export", "import", "data"})
            QDir(folders.path()).mkpath(QString::fromLatin1(d));
        // The code under test works on the "names-main" connection; names() reads through a second
        // connection of the same database.
        db = std::make_unique<TempDb>();
        main = db->open(QStringLiteral("names-main"));
        // These hooks point at fixture members, so TearDown clears them before those members are
        // destroyed.
        setDialogPresenter(&dlg);
        setFileChooser(&chooser);
        setActivityLog(&log);
        // The server entry built in setup() carries no password, so the peer's password goes into
        // the secret store for the test and is removed again in TearDown.
        secretStore().write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        // Each test starts with an empty shared folder.
        QDir(s_peer->pathOf(QStringLiteral("updates"))).removeRecursively();
        // Recreated after the removal so that listings and uploads find the folder.
        QDir().mkpath(s_peer->pathOf(QStringLiteral("updates")));
    }
    void TearDown() override
    {
        secretStore().remove(QString::fromLatin1(UpdateServer::PasswordKey));
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
        setActivityLog(nullptr);
    }

    // Points every folder at the fixture's tree, the database at the main connection, the server
    // at the shared peer and the ParksnPeaks base URL at the local HTTPS server pnp, each trusting
    // the test certificate. The default callsign VK2XYZ is what gives the exported file its name
    // VK2XYZ_names.csv.
    NamesSetup setup(const QString &callSign = QStringLiteral("VK2XYZ"))
    {
        NamesSetup s;
        s.db = main;
        s.callSign = callSign;
        s.exportDir = dir(QStringLiteral("export"));
        s.importDir = dir(QStringLiteral("import"));
        s.dataDir = dir(QStringLiteral("data"));
        s.server.host = s_peer->host();
        s.server.port = s_peer->port();
        s.server.user = s_peer->user();
        s.server.net = trustingTestCert();
        s.parksnPeaks.baseUrl = pnp.baseUrl();
        s.parksnPeaks.net = trustingTestCert();
        s.errors = &sink;
        return s;
    }
    // Builds a path under the temporary root whether or not it exists yet.
    QString dir(const QString &name) const { return QDir(folders.path()).filePath(name); }

    // Inserts straight into the table, bypassing any merge rule; an empty QVariant stores a NULL
    // name.
    void addName(const QString &callsign, const QVariant &name) { insertTestName(main, callsign, name); }
    // "CALLSIGN=name" per committed row, "<null>" for no name.
    QStringList names()
    {
        // A separate connection shows only committed rows, so a merge that left its transaction
        // open would show up here as missing rows.
        QSqlDatabase other = db->open(QStringLiteral("names-reader"));
        // ORDER BY CALLSIGN puts upper case before lower case, which is why the first test expects
        // vk4new after ZL2AB.
        DbQuery q(other, QStringLiteral("SELECT CALLSIGN, FNAME FROM LUNAMES ORDER BY CALLSIGN"));
        q.exec();
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('=') +
                        (q.value(1).isNull() ? QStringLiteral("<null>") : q.value(1).toString());
        return rows;
    }

    // Removed with the fixture, taking every file a test wrote locally with it.
    QTemporaryDir folders;
    std::unique_ptr<TempDb> db;
    QSqlDatabase main;
    ScriptedDialogs dlg;
    PresetFileChooser chooser;
    MemoryActivityLog log;
    // Created fresh for each test, so replies set with setReply do not carry over between tests.
    HttpFake pnp{HttpFake::Scheme::Https};
    RecordingErrorSink sink;
    // These references bind to members of sink, which works because sink is declared, and so
    // constructed, above them.
    QStringList &errors = sink.lines;
    int &errorCount = sink.count;
    int &statusResets = sink.statusResets;
};

// The three progress lines a successful merge logs between "File selected" and its per-line notes.
const QStringList kMergeLog{QStringLiteral("Writing intermediate file...."),
                            QStringLiteral("Importing intermediate file...."),
                            QStringLiteral("Merging Callsign data....")};

} // namespace

// ---- merging a names file

TEST_F(NamesListTest, AMergeOnlyAddsMissingCallsignsAndTheFirstLineOfEachCounts)
{
    // Already present with a name: the merge must not replace it.
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    // Present with a NULL name: the merge must not fill it in.
    addName(QStringLiteral("VK1NUL"), QVariant());
    const QString path = dir(QStringLiteral("import/VK5PAS_names.csv"));
    // The file mixes CRLF and LF endings. The lines cover a header, an existing callsign, a
    // duplicate, a case variant, an empty name, a line holding the header text, a blank line, a
    // 23-character callsign, a 60-character name and non-ASCII letters written as UTF-8 from this
    // source file.
    writeBytes(path, "Callsign,Name\r\n" // the header in any case
                     "VK3ABC,Robert\r\n" // present: keeps its name
                     "VK1NUL,Nula\r\n"   // present without a name: stays so
                     "VK4NEW,Nick\r\n"
                     "VK4NEW,Second\r\n"                 // the first line of a callsign counts
                     "vk4new,Lower\r\n"                  // another callsign: the test is exact
                     "ZL2AB,\r\n"                        // no name
                     "VK7XX,some callsign,name note\r\n" // holds the header text: skipped
                     "\r\n"
                     "VK8TOOLONGCALLSIGN12345,Long\r\n" // 23 characters: skipped with a log line
                     "VK6LNG," +
                         QByteArray(60, 'n') +
                         "\n" // cut to 50 characters
                         "VK9ÜML,Jürgen\n");
    // Returns true when the merge succeeded, while notes about single lines go to the log.
    ASSERT_TRUE(MergeNameFile(setup(), path));

    // Only the first VK4NEW line counts, lower-case vk4new is a separate callsign, the empty name
    // of ZL2AB is stored as NULL, the 60 n's are cut to 50, and the VK7XX line and the long
    // callsign are absent.
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("VK1NUL=<null>"), QStringLiteral("VK3ABC=Bob"), QStringLiteral("VK4NEW=Nick"),
                           QStringLiteral("VK6LNG=") + QString(50, QLatin1Char('n')), QStringLiteral("VK9ÜML=Jürgen"),
                           QStringLiteral("ZL2AB=<null>"), QStringLiteral("vk4new=Lower")}));
    // Only the long callsign and the cut name get log lines; the duplicate, header and blank lines
    // are dropped silently. The notes come after the merge steps and before the intermediate file
    // is deleted.
    EXPECT_EQ(log.lines(),
              (QStringList{kSep, QStringLiteral("File selected: VK5PAS_names.csv")} + kMergeLog +
               QStringList{QStringLiteral("Skipped, callsign longer than 20 characters: VK8TOOLONGCALLSIGN12345"),
                           QStringLiteral("Name cut to 50 characters: VK6LNG"),
                           QStringLiteral("Deleting intermediate file...."),
                           QStringLiteral("Import processed - Success!"), kSep}));
    // The intermediate file lives in the data folder, and an empty folder here shows it was
    // deleted.
    EXPECT_TRUE(QDir(dir(QStringLiteral("data"))).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// A merge that fails in the database leaves nothing in the data folder.
TEST_F(NamesListTest, AFailedMergeLeavesNoIntermediateFile)
{
    // The header is upper case here, while the first test used mixed case; both are accepted.
    const QString path = dir(QStringLiteral("import/VK5PAS_names.csv"));
    writeBytes(path, "CALLSIGN,NAME\r\nVK4NEW,Nick\r\n");
    NamesSetup broken = setup();
    // An invalid QSqlDatabase makes the merge throw rather than return false.
    broken.db = QSqlDatabase(); // no connection: the transaction cannot start
    EXPECT_ANY_THROW(MergeNameFile(broken, path));
    // The intermediate file must be gone even on the throwing path; the message lists whatever is
    // left over.
    EXPECT_TRUE(QDir(dir(QStringLiteral("data"))).isEmpty())
        << QDir(dir(QStringLiteral("data"))).entryList().join(", ").toStdString();
    // Nothing was committed by the failed merge.
    EXPECT_TRUE(names().isEmpty());
}

// Both merges use the same path, and writeBytes truncates, so the second file fully replaces the
// first.
TEST_F(NamesListTest, MergingTheSameFileAgainAddsNothing)
{
    const QString path = dir(QStringLiteral("import/names.csv"));
    writeBytes(path, "CALLSIGN,NAME\r\nVK3ABC,Bob\r\nVK4NEW,Nick\r\n");
    ASSERT_TRUE(MergeNameFile(setup(), path));
    writeBytes(path, "CALLSIGN,NAME\r\nVK3ABC,Robert\r\nVK4NEW,Nicholas\r\n");
    ASSERT_TRUE(MergeNameFile(setup(), path));
    // The second merge's different names are ignored because both callsigns are already present.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("VK3ABC=Bob"), QStringLiteral("VK4NEW=Nick")}));
}

// A path without "names.csv" (the test is case-sensitive) is refused, reported and counted.
TEST_F(NamesListTest, AFileThatIsNoNamesFileIsRefused)
{
    // This row shows that refused files leave the table untouched.
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    // Upper-case NAMES.CSV, a lower-case name with an upper-case extension, and no "names" at all:
    // each fails the case-sensitive check.
    for (const char *name : {"VK5PAS_NAMES.CSV", "VK5PAS_names.CSV", "callsigns.csv"}) {
        SCOPED_TRACE(name);
        // Cleared on each pass so that each file is compared only with its own lines; errorCount
        // is not cleared, so it adds up across the three files.
        errors.clear();
        log.clear();
        const QString path = dir(QStringLiteral("import/")) + QString::fromLatin1(name);
        writeBytes(path, "CALLSIGN,NAME\r\nVK4NEW,Nick\r\n");
        EXPECT_FALSE(MergeNameFile(setup(), path));
        const QStringList lines{QStringLiteral("Error processing: ") + QString::fromLatin1(name),
                                QStringLiteral("Error message: Not a names file: its name must end in \"names.csv\"")};
        // The refusal goes to the error sink as two lines, and the same two lines follow the
        // header in the activity log.
        EXPECT_EQ(errors, lines);
        EXPECT_EQ(log.lines(),
                  (QStringList{kSep, QStringLiteral("File selected: ") + QString::fromLatin1(name)} + lines));
    }
    // One count for each refused file.
    EXPECT_EQ(errorCount, 3);
    EXPECT_EQ(names(), QStringList{QStringLiteral("VK3ABC=Bob")});
    // A file that cannot be read goes to the error handler.
    EXPECT_THROW(MergeNameFile(setup(), dir(QStringLiteral("import/missing_names.csv"))), AppError);
}

TEST_F(NamesListTest, ImportAsksThenMergesTheChosenFile)
{
    const QString path = dir(QStringLiteral("import/names.csv"));
    writeBytes(path, "CALLSIGN,NAME\r\nVK4NEW,Nick\r\n");
    // One scripted answer: it cancels the first dialog only, and later dialogs in this test get
    // their first button.
    dlg.answer(ModalResult::mrCancel);
    chooser.setNextFileName(path);
    ImportNamesFile(setup());
    // After a cancel the file chooser is never opened, even though a file name is preset.
    EXPECT_TRUE(chooser.requests.isEmpty());
    EXPECT_TRUE(names().isEmpty());

    ImportNamesFile(setup()); // OK: the first button
    // One dialog is recorded for each call; the second one is the dialog that was confirmed.
    ASSERT_EQ(dlg.dialogs.size(), 2);
    const DialogRequest &d = dlg.dialogs[1];
    EXPECT_EQ(d.caption, QStringLiteral("Import Names File"));
    EXPECT_EQ(d.type, TMsgDlgType::mtInformation);
    // Lines are compared exactly, including their trailing blanks.
    EXPECT_EQ(d.lines,
              (QStringList{QStringLiteral("Select the following file:"), QString(), QStringLiteral("names.csv"),
                           QString(), QStringLiteral("Callsign/Name pairs will be merged with existing.         "),
                           QStringLiteral("OK to import?         ")}));
    ASSERT_EQ(d.buttons.size(), 2);
    EXPECT_EQ(d.buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(d.buttons[1].caption, QStringLiteral("Cancel"));
    // Only the confirmed call opens the chooser, in the import folder with the CSV filter.
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].title, QStringLiteral("Import Names File"));
    EXPECT_EQ(chooser.requests[0].folder, dir(QStringLiteral("import")));
    EXPECT_EQ(chooser.requests[0].filter, QStringLiteral("Names File (*.csv)"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("VK4NEW=Nick")});
}

// ---- export and upload

TEST_F(NamesListTest, ExportWritesTheNamesFileAndUploadsIt)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    addName(QStringLiteral("VK1NUL"), QVariant());
    addName(QStringLiteral("VK4JÖR"), QStringLiteral("Jörg"));
    // A row with no callsign; it does not appear in the exported file below.
    addName(QString(), QStringLiteral("Nobody"));
    ExportAndSubmitNames(setup());

    // Header in upper case, rows ordered by callsign, a NULL name written as nothing after the
    // comma, Ö and ö as single Latin-1 bytes, and CRLF line ends.
    const QByteArray expected = "CALLSIGN,NAME\r\nVK1NUL,\r\nVK3ABC,Bob\r\nVK4J\xD6R,J\xF6rg\r\n";
    EXPECT_EQ(fileBytes(dir(QStringLiteral("export/VK2XYZ_names.csv"))), expected);
    // The uploaded copy in the peer's updates folder matches the local file byte for byte.
    EXPECT_EQ(s_peer->readFile(QStringLiteral("updates/VK2XYZ_names.csv")), expected);
    EXPECT_EQ(names().size(), 3);
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Export Names"));
    // A confirmation dialog whose first button reads "Ok", unlike the "OK" of the import dialog;
    // captions are compared exactly.
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("This option will export your names files for other users,    "),
                           QStringLiteral("the operation is part of the previous menu option, but can be executed here "
                                          "separately     "),
                           QStringLiteral("OK to continue?")}));
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("Ok"));
    // The export folder appears on its own log line followed by " ...".
    EXPECT_EQ(log.lines(),
              (QStringList{kSep, QStringLiteral("VK2XYZ_names.csv file exported to:"),
                           dir(QStringLiteral("export")) + QStringLiteral(" ..."), QStringLiteral("... uploading..."),
                           QStringLiteral("completed for sharing."), kSep}));

    // The file merged into an empty list gives the same list back.
    TempDb other;
    // A second, empty database with its own connection name.
    QSqlDatabase otherDb = other.open(QStringLiteral("names-other"));
    NamesSetup s = setup();
    s.db = otherDb;
    // Merging the exported file and writing the list out again must give the same bytes, so
    // nothing is lost on the round trip.
    ASSERT_TRUE(MergeNameFile(s, dir(QStringLiteral("export/VK2XYZ_names.csv"))));
    writeNamesFile(otherDb, dir(QStringLiteral("data/again_names.csv")));
    EXPECT_EQ(fileBytes(dir(QStringLiteral("data/again_names.csv"))), expected);
}

// Hostile names through the names file and back into an empty list: what is written comes back
// exactly, a comma in a name as a blank; what could not (a comma in a callsign, a line break,
// the header inside a line) is left out and named.
TEST_F(NamesListTest, HostileNamesComeBackExactlyOrAreRefusedByName)
{
    // travels says whether the pair survives export; back holds the name expected after the round
    // trip, and a null back means the name comes back unchanged.
    struct Pair
    {
        QString callsign, name;
        bool travels;
        QString back; // the name read back, when not the same
    };
    // A comma in a name becomes a blank, giving two blanks in "Smith  John". A line break or
    // carriage return in a name, a comma in a callsign, and a line holding the header words are
    // refused. Quotes, macrons, leading blanks, Cyrillic and an emoji all come back.
    const QList<Pair> pairs = {
        {QStringLiteral("VK1AA"), QStringLiteral("Smith, John"), true, QStringLiteral("Smith  John")},
        {QStringLiteral("VK1AB"), QStringLiteral("Bob\nVK9EVIL"), false, {}},
        {QStringLiteral("VK1AC"), QStringLiteral("Ann\r"), false, {}},
        {QStringLiteral("VK1,AD"), QStringLiteral("Shift"), false, {}},
        {QStringLiteral("VK1CALLSIGN"), QStringLiteral("NAME"), false, {}},
        {QStringLiteral("VK1AE"), QStringLiteral("Say \"Hi\" Jo"), true, {}},
        {QStringLiteral("ZL1AF"), QStringLiteral("\u014Chau T\u0101ne"), true, {}},
        {QStringLiteral("VK1AG"), QStringLiteral("  blanks  "), true, {}},
        {QStringLiteral("VK1AH"), QStringLiteral("\u041E\u043B\u0435\u0433 \U0001F600"), true, {}},
    };
    QStringList exported, refused;
    for (const Pair &p : pairs) {
        addName(p.callsign, p.name);
        // Builds both expected lists in the "CALLSIGN=name" form used for the readback.
        if (p.travels)
            exported << p.callsign + QLatin1Char('=') + (p.back.isNull() ? p.name : p.back);
        else
            refused << p.callsign + QLatin1Char('=') + p.name;
    }
    exported.sort();
    const QString path = dir(QStringLiteral("export/hostile_names.csv"));
    // Refusals are reported as "CALLSIGN/name" and are sorted before comparing, since this test
    // does not fix their order.
    QStringList said = writeNamesFile(main, path).refused;
    QStringList expectedRefusals;
    for (const Pair &p : pairs)
        if (!p.travels)
            expectedRefusals << p.callsign + QLatin1Char('/') + p.name;
    said.sort();
    expectedRefusals.sort();
    EXPECT_EQ(said, expectedRefusals);

    TempDb other;
    QSqlDatabase otherDb = other.open(QStringLiteral("names-hostile"));
    NamesSetup s = setup();
    s.db = otherDb;
    ASSERT_TRUE(MergeNameFile(s, path));
    // Read without the "<null>" mapping, because every pair that travels has a name.
    DbQuery q(otherDb, QStringLiteral("SELECT CALLSIGN, FNAME FROM LUNAMES ORDER BY CALLSIGN"));
    q.exec();
    QStringList back;
    while (q.next())
        back << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    back.sort();
    // Refused pairs are absent from the other database, and every other pair comes back exactly.
    EXPECT_EQ(back, exported);
}

// Names files of other copies come out of an ISO-8859-1 database; files this program wrote
// before as UTF-8 still read as they were written.
TEST_F(NamesListTest, ALatin1OrUtf8NamesFileMergesWithItsLetters)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QStringList expected;
    };
    // Files without a header line are accepted too. "&#38;#B" turning into "A&#B" shows references
    // are decoded once and not again, "&#0;" is left as text, and in the mixed case the whole file
    // fails as UTF-8, so every byte, including the C3 AB pair, reads as a Latin-1 letter.
    const QList<Case> cases = {
        {"Latin-1",
         "CALLSIGN,NAME\r\nVK2ZOE,Zo\xEB\r\nVK3REN,Ren\xE9"
         "e\r\nVK4J\xD6R,J\xF6rg\r\n",
         {QStringLiteral("VK2ZOE=Zo\u00EB"), QStringLiteral("VK3REN=Ren\u00E9e"),
          QStringLiteral("VK4J\u00D6R=J\u00F6rg")}},
        {"Latin-1 with references",
         "VK1OH,&#332;hau T&#257;ne\r\nVK1AND,A&#38;#B\r\nVK1BAD,x&#0;y\r\n",
         {QStringLiteral("VK1AND=A&#B"), QStringLiteral("VK1BAD=x&#0;y"), QStringLiteral("VK1OH=\u014Chau T\u0101ne")}},
        {"UTF-8",
         "CALLSIGN,NAME\r\nVK2ZOE,Zo\xC3\xAB\r\nVK5OLE,\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3\r\n",
         {QStringLiteral("VK2ZOE=Zo\u00EB"), QStringLiteral("VK5OLE=\u041E\u043B\u0435\u0433")}},
        // Not UTF-8 as a whole: every byte is a Latin-1 letter.
        {"mixed",
         "VK2ZOE,Zo\xEB\r\nVK3ABC,Zo\xC3\xAB\r\n",
         {QStringLiteral("VK2ZOE=Zo\u00EB"), QStringLiteral("VK3ABC=Zo\u00C3\u00AB")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDb other;
        // Each case gets a fresh empty database under a distinct connection name, numbered 1 to 4.
        QSqlDatabase otherDb = other.open(QStringLiteral("names-enc%1").arg(++n));
        NamesSetup s = setup();
        s.db = otherDb;
        // Each file name ends in "names.csv" so that it passes the name check.
        const QString path = dir(QStringLiteral("import/case%1_names.csv").arg(n));
        writeBytes(path, c.bytes);
        log.clear();
        ASSERT_TRUE(MergeNameFile(s, path));
        DbQuery q(otherDb, QStringLiteral("SELECT CALLSIGN, FNAME FROM LUNAMES ORDER BY CALLSIGN"));
        q.exec();
        QStringList back;
        while (q.next())
            back << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        EXPECT_EQ(back, c.expected);
        // Only the closing lines are checked: the success line and the separator.
        EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
                  (QStringList{QStringLiteral("Import processed - Success!"), kSep}));
    }
    EXPECT_TRUE(errors.isEmpty());
}

// The names file goes out as ISO-8859-1: other letters as references, a comma in a name as a
// blank; it comes back into an empty list with every pair.
TEST_F(NamesListTest, TheNamesFileIsWrittenAndReadAsLatin1)
{
    // Ë is a Latin-1 letter, Ō is not, one name holds a comma, and one holds an ampersand followed
    // by #.
    addName(QStringLiteral("VK2ZOE"), QStringLiteral("Zo\u00EB"));
    addName(QStringLiteral("VK1OH"), QStringLiteral("\u014Chau"));
    addName(QStringLiteral("VK1AA"), QStringLiteral("Smith, John"));
    addName(QStringLiteral("VK1AND"), QStringLiteral("A&#B"));
    const QString path = dir(QStringLiteral("export/latin_names.csv"));
    const NamesFileReport report = writeNamesFile(main, path);
    // blanked lists the names whose comma became a blank, and referenced lists the names with
    // letters outside Latin-1. The &#38; written for VK1AND's ampersand is reported in neither
    // list.
    EXPECT_EQ(report.blanked, QStringList{QStringLiteral("VK1AA/Smith, John")});
    EXPECT_EQ(report.referenced, QStringList{QStringLiteral("VK1OH/\u014Chau")});
    EXPECT_TRUE(report.refused.isEmpty());
    // Ō is written as &#332;, the ampersand as &#38; and ë as the single byte EB.
    EXPECT_EQ(fileBytes(path), QByteArray("CALLSIGN,NAME\r\nVK1AA,Smith  John\r\nVK1AND,A&#38;#B\r\nVK1OH,&#332;hau\r\n"
                                          "VK2ZOE,Zo\xEB\r\n"));

    TempDb other;
    QSqlDatabase otherDb = other.open(QStringLiteral("names-latin"));
    NamesSetup s = setup();
    s.db = otherDb;
    ASSERT_TRUE(MergeNameFile(s, path));
    DbQuery q(otherDb, QStringLiteral("SELECT CALLSIGN, FNAME FROM LUNAMES ORDER BY CALLSIGN"));
    q.exec();
    QStringList back;
    while (q.next())
        back << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    // Everything comes back except the comma, which stays a blank.
    EXPECT_EQ(back, (QStringList{QStringLiteral("VK1AA=Smith  John"), QStringLiteral("VK1AND=A&#B"),
                                 QStringLiteral("VK1OH=\u014Chau"), QStringLiteral("VK2ZOE=Zo\u00EB")}));
}

// A file that already holds a replaced letter (U+FFFD, as an earlier export of a Latin-1 name
// wrote it) is merged as read, named, and the import does not claim success.
TEST_F(NamesListTest, AnImportWithAReplacedLetterSaysSoAndNotSuccess)
{
    const QString path = dir(QStringLiteral("import/VK2ZOE_names.csv"));
    // The name ends in the UTF-8 bytes of U+FFFD, as the expected row on the next lines shows.
    writeBytes(path, "CALLSIGN,NAME\r\nVK2ZOE,Zo\xEF\xBF\xBD\r\nVK3ABC,Bob\r\n");
    // The merge still returns true, and the replaced letter is stored as it was read.
    ASSERT_TRUE(MergeNameFile(setup(), path));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("VK2ZOE=Zo\uFFFD"), QStringLiteral("VK3ABC=Bob")}));
    const QStringList lines = log.lines();
    // No line may mention success once any pair held a replaced letter.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Success"))) << lines.join('\n').toStdString();
    // The note names the pair in the CALLSIGN/name form.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("A letter was replaced (\uFFFD) before this file was written: VK2ZOE/Zo\uFFFD")))
        << lines.join('\n').toStdString();
    // The closing line counts the affected pairs instead of claiming success.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("Import processed - 1 pair(s) with a replaced letter, see above."), kSep}));
    // The file is counted once as an error even though the merge returned true.
    EXPECT_EQ(errorCount, 1);
}

TEST_F(NamesListTest, ExportEndsOnCancelAnUnusableCallsignARefusedUploadOrNoServer)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    const QString exported = dir(QStringLiteral("export/VK2XYZ_names.csv"));

    // Cancelling the "Export Names" question writes no file.
    dlg.answer(ModalResult::mrCancel);
    ExportAndSubmitNames(setup());
    EXPECT_FALSE(QFile::exists(exported));

    // A callsign that cannot name a file.
    EXPECT_THROW(ExportAndSubmitNames(setup(QStringLiteral("VK2XYZ/../x"))), AppError);
    // namesFileName refuses the slash in the callsign before anything is written, so the export
    // folder stays empty.
    EXPECT_TRUE(QDir(dir(QStringLiteral("export"))).isEmpty());

    // The server refuses the file (a folder of that name is in the way): the file stays here.
    QDir().mkpath(s_peer->pathOf(QStringLiteral("updates/VK2XYZ_names.csv")));
    // The scripted cancel was used up above, so this export is confirmed. A refused upload is
    // shown as a message rather than thrown, and the local file stays.
    ExportAndSubmitNames(setup());
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("failed to upload...")});
    EXPECT_TRUE(QFile::exists(exported));
    EXPECT_FALSE(log.lines().contains(QStringLiteral("completed for sharing.")));

    // No server: the error handler's business.
    NamesSetup down = setup();
    // Unlike a refused upload, failing to reach the server throws AppError; the 2 s timeout bounds
    // the wait.
    down.server.port = closedPort();
    down.server.net.connectTimeoutMs = 2000;
    EXPECT_THROW(ExportAndSubmitNames(down), AppError);
}

// ---- download and merge

TEST_F(NamesListTest, DownloadTakesOthersFilesMergesThemAndResubmits)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    // Two other users' files, our own file (VK2XYZ), a bare names.csv, a text file and a folder
    // whose name ends in names.csv. Only the two other users' files are expected to be downloaded.
    s_peer->writeFile(QStringLiteral("updates/VK1AAA_names.csv"), "CALLSIGN,NAME\r\nVK1AAA,Alan\r\nVK3ABC,Robert\r\n");
    s_peer->writeFile(QStringLiteral("updates/VK5BBB_names.csv"), "CALLSIGN,NAME\r\nVK5BBB,Barb\r\nVK3ABC,Rob\r\n");
    s_peer->writeFile(QStringLiteral("updates/VK2XYZ_names.csv"), "CALLSIGN,NAME\r\nVK2OWN,Own\r\n"); // our own
    s_peer->writeFile(QStringLiteral("updates/names.csv"), "CALLSIGN,NAME\r\nVK2NOT,Not\r\n");
    s_peer->writeFile(QStringLiteral("updates/TolvarVersion.txt"), "1.0");
    s_peer->writeFile(QStringLiteral("updates/old_names.csv/inside.txt"), "a folder");

    DownloadAndMergeNames(setup());

    // Downloads go into import/names, which is created under the import folder.
    EXPECT_EQ(QDir(dir(QStringLiteral("import/names"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("VK1AAA_names.csv"), QStringLiteral("VK5BBB_names.csv")}));
    // VK3ABC keeps Bob because it was already present; VK2OWN and VK2NOT were never merged.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("VK1AAA=Alan"), QStringLiteral("VK3ABC=Bob"),
                                    QStringLiteral("VK5BBB=Barb")}));
    // Resubmitted with its own question.
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Download Names"), QStringLiteral("Export Names")}));
    // The resubmitted file on the peer holds the merged list and replaces the one that was there
    // before.
    EXPECT_EQ(s_peer->readFile(QStringLiteral("updates/VK2XYZ_names.csv")),
              QByteArray("CALLSIGN,NAME\r\nVK1AAA,Alan\r\nVK3ABC,Bob\r\nVK5BBB,Barb\r\n"));
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.mid(0, 2), (QStringList{kSep, QStringLiteral("Searching for available names files....")}));
    // The listing's order decides the order of the two files.
    for (const QString &line :
         {QStringLiteral("Getting names file: VK1AAA_names.csv"),
          QStringLiteral("Getting names file: VK5BBB_names.csv"),
          QStringLiteral("Completed download....2 file(s) downloaded"), QStringLiteral("Merging 2 names file(s)..."),
          QStringLiteral("Merging: VK1AAA_names.csv"), QStringLiteral("Merging: VK5BBB_names.csv")})
        EXPECT_EQ(lines.count(line), 1) << line.toStdString();
    // Both downloads finish before any merge starts.
    EXPECT_LT(lines.indexOf(QStringLiteral("Completed download....2 file(s) downloaded")),
              lines.indexOf(QStringLiteral("Merging 2 names file(s)...")));
    // Each merged file logs its own success line.
    EXPECT_EQ(lines.count(QStringLiteral("Import processed - Success!")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("completed for sharing.")));
}

TEST_F(NamesListTest, DownloadRefusesWithoutACallsignAndEndsOnCancel)
{
    // With an empty callsign the command stops at an error dialog, before the "Download Names"
    // question is asked.
    DownloadAndMergeNames(setup(QString()));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Callsign Missing"));
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("Please ensure your callsign is recorded in Preferences."),
                           QStringLiteral("Cannot continue without your callsign,")}));
    ASSERT_EQ(dlg.dialogs[0].buttons.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("Ok"));

    // Cancelling the question logs nothing and does not create the import/names folder.
    dlg.answer(ModalResult::mrCancel);
    DownloadAndMergeNames(setup());
    EXPECT_EQ(dlg.captions().last(), QStringLiteral("Download Names"));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(QDir(dir(QStringLiteral("import/names"))).exists());
}

TEST_F(NamesListTest, NoFilesOnTheServerStillResubmits)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    DownloadAndMergeNames(setup());
    // Even with nothing to download, the command goes on to export and upload the list.
    EXPECT_EQ(log.lines().mid(0, 4), (QStringList{kSep, QStringLiteral("Searching for available names files...."),
                                                  QStringLiteral("No files to download..."), kSep}));
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Download Names"), QStringLiteral("Export Names")}));
    EXPECT_EQ(s_peer->readFile(QStringLiteral("updates/VK2XYZ_names.csv")),
              QByteArray("CALLSIGN,NAME\r\nVK3ABC,Bob\r\n"));
}

TEST_F(NamesListTest, AServerThatIsDownMeansNoNamesFiles)
{
    NamesSetup down = setup();
    down.server.port = closedPort();
    down.server.net.connectTimeoutMs = 2000;
    // A server that cannot be reached is reported as a message, not thrown, and no export follows.
    DownloadAndMergeNames(down);
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Sorry - no names files available.")});
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Download Names")}); // no export afterwards
    EXPECT_TRUE(names().isEmpty());
}

namespace {

// "Download Names" from `peer` into `root` and a database of its own, with `dlg` and `log`
// installed for the run only.
void downloadNamesFrom(const FtpsPeer &peer, const QString &root, const QString &connection, ScriptedDialogs &dlg,
                       MemoryActivityLog &log)
{
    // The dialogs and log live in the caller, so they are installed for this call only and removed
    // afterwards, together with the password.
    secretStore().write(QString::fromLatin1(UpdateServer::PasswordKey), peer.password());
    setDialogPresenter(&dlg);
    setActivityLog(&log);
    TempDb db;
    NamesSetup s;
    s.db = db.open(connection);
    s.callSign = QStringLiteral("VK2XYZ");
    // The export and data folders are both the root; downloads land in root/import/names.
    s.exportDir = root;
    s.importDir = QDir(root).filePath(QStringLiteral("import"));
    s.dataDir = root;
    // The fifth server field is left at its default.
    s.server = {peer.host(), peer.port(), peer.user(), trustingTestCert(), {}};
    DownloadAndMergeNames(s);
    setDialogPresenter(nullptr);
    setActivityLog(nullptr);
    secretStore().remove(QString::fromLatin1(UpdateServer::PasswordKey));
}

} // namespace

// A hostile listing: names that would leave the names folder are never written anywhere.
TEST(NamesListSafety, UnsafeListingNamesAreNotDownloaded)
{
    // The listing also reports these extra entries, each of which would resolve outside the names
    // folder.
    FtpsPeer peer({QStringLiteral("../escape_names.csv"), QStringLiteral("sub/dir_names.csv"), QStringLiteral("..")});
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    peer.writeFile(QStringLiteral("updates/VK1AAA_names.csv"), "CALLSIGN,NAME\r\nVK1AAA,Alan\r\n");
    // Written at the peer's root, outside updates, where "../escape_names.csv" from the updates
    // folder would point.
    peer.writeFile(QStringLiteral("escape_names.csv"), "CALLSIGN,NAME\r\nVK6BAD,Bad\r\n");
    QTemporaryDir root;
    ScriptedDialogs dlg;
    MemoryActivityLog log;
    downloadNamesFrom(peer, root.path(), QStringLiteral("names-safety"), dlg, log);

    // Only the real file was written.
    EXPECT_EQ(QDir(QDir(root.path()).filePath(QStringLiteral("import/names"))).entryList(QDir::Files),
              QStringList{QStringLiteral("VK1AAA_names.csv")});
    EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath(QStringLiteral("import/escape_names.csv"))));
    // The refused entries are not even logged.
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("escape")));
}

// A name that Qt would take for a resource path is never fetched, and a listed file that
// cannot be fetched costs only itself: the others are merged and the list resubmitted.
TEST(NamesListSafety, AResourceNameIsRefusedAndAMissingFileSkipped)
{
    // VK8GONE_names.csv is listed but has no file behind it, so fetching it fails.
    FtpsPeer peer({QStringLiteral("VK8GONE_names.csv")});
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    // A name starting with ':' would be read by Qt as a resource path.
    peer.writeFile(QStringLiteral("updates/:VK7EVIL_names.csv"), "CALLSIGN,NAME\r\nVK7BAD,Bad\r\n");
    peer.writeFile(QStringLiteral("updates/VK1AAA_names.csv"), "CALLSIGN,NAME\r\nVK1AAA,Alan\r\n");
    peer.writeFile(QStringLiteral("updates/VK9ZZZ_names.csv"), "CALLSIGN,NAME\r\nVK9ZZZ,Zed\r\n");
    QTemporaryDir root, working;
    // The working folder is switched to an empty temporary folder, so any file written relative to
    // it shows up in the check below; the old one is restored after the run.
    const QString oldWorking = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    ScriptedDialogs dlg;
    MemoryActivityLog log;
    downloadNamesFrom(peer, root.path(), QStringLiteral("names-skip"), dlg, log);
    QDir::setCurrent(oldWorking);

    // Hidden files are included in this check.
    EXPECT_TRUE(QDir(working.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(QDir(root.path()).filePath(QStringLiteral("import/names"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("VK1AAA_names.csv"), QStringLiteral("VK9ZZZ_names.csv")}));
    const QStringList lines = log.lines();
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("VK7EVIL"))) << lines.join('\n').toStdString();
    // A single log line names the file that could not be fetched.
    EXPECT_EQ(lines.filter(QStringLiteral("Could not get names file VK8GONE_names.csv: ")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Completed download....2 file(s) downloaded")));
    EXPECT_EQ(lines.count(QStringLiteral("Import processed - Success!")), 2);
    // The missing file does not end the command: no message is shown and the export still follows.
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('\n').toStdString();
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Download Names"), QStringLiteral("Export Names")}));
    EXPECT_EQ(peer.readFile(QStringLiteral("updates/VK2XYZ_names.csv")),
              QByteArray("CALLSIGN,NAME\r\nVK1AAA,Alan\r\nVK9ZZZ,Zed\r\n"));
}

TEST(NamesFileName, OnlyACallsignThatCanNameAFile)
{
    // The file name is the callsign followed by "_names.csv".
    EXPECT_EQ(namesFileName(QStringLiteral("VK2XYZ")), QStringLiteral("VK2XYZ_names.csv"));
    // A slash, "..", a backslash, a tab and an empty callsign all give an empty name.
    for (const char *bad : {"VK2XYZ/P", "..", "a\\b", "VK2\tXYZ", ""})
        EXPECT_TRUE(namesFileName(QString::fromLatin1(bad)).isEmpty()) << bad;
}

// ---- ParksnPeaks

TEST_F(NamesListTest, ParksnPeaksNamesAreAddedByTheirRules)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    // A callsign variant that is already present; the test at the end of the next test shows such
    // rows are kept.
    addName(QStringLiteral("VK2OLD/P"), QStringLiteral("Old variant"));
    // The rules are numbered in the log: 1 when name and alias match, 2 when they differ (the
    // alias is taken), 3 when the alias is empty (the name is taken). VK1HHH's name is H followed
    // by 58 h's, 59 letters in all.
    const QByteArray reply =
        QByteArray("["
                   R"({"callSign":"VK1AAA","name":"Alan","alsoKnownAs":"Alan"},)"   // 1: the same
                   R"({"callSign":"VK1BBB","name":"Robert","alsoKnownAs":"Bob"},)"  // 2: differs
                   R"({"callSign":"VK1CCC","name":"Carol","alsoKnownAs":""},)"      // 3: the name
                   R"({"callSign":"VK1DDD","name":"Name","alsoKnownAs":""},)"       // "Name": nothing
                   R"({"callSign":"VK1EEE","name":"","alsoKnownAs":""},)"           // nothing to take
                   R"({"callSign":"VK1FFF","name":null,"alsoKnownAs":"Fred"},)"     // null reads as empty
                   R"({"callSign":"VK3ABC","name":"Robert","alsoKnownAs":"Rob"},)"  // present: kept
                   R"({"callSign":"VK1GGG/P","name":"Greg","alsoKnownAs":"Greg"},)" // a variant: never added
                   R"({"callSign":"VK1HHH","name":"H)") +
        QByteArray(58, 'h') + R"(","alsoKnownAs":""}])"; // cut to 50
    pnp.setReply("GET", "/api/callsign/", 200, reply);
    UpdateNamesFromParksnPeaks(setup());

    EXPECT_EQ(pnp.lastRequest().path, QByteArray("/api/callsign/"));
    // VK1HHH is stored cut to 50 letters, H plus 49 h's, and VK3ABC keeps Bob.
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("VK1AAA=Alan"), QStringLiteral("VK1BBB=Bob"), QStringLiteral("VK1CCC=Carol"),
                           QStringLiteral("VK1FFF=Fred"), QStringLiteral("VK1HHH=H") + QString(49, QLatin1Char('h')),
                           QStringLiteral("VK3ABC=Bob")}));
    // The log names VK1HHH with all 59 letters. The counts: 9 objects; 8 with a name (all but
    // VK1EEE); 7 new (VK3ABC is present); 1 variant; 5 added, which excludes VK1DDD's "Name".
    // VK1FFF falls under rule 2 because its null name reads as empty.
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            QStringLiteral("Retrieving User database from ParksnPeaks website..."), kSep,
            QStringLiteral("1: Adding Callsign: VK1AAA/Alan"), QStringLiteral("2: Adding Callsign: VK1BBB/Bob"),
            QStringLiteral("3: Adding Callsign: VK1CCC/Carol"), QStringLiteral("2: Adding Callsign: VK1FFF/Fred"),
            QStringLiteral("3: Adding Callsign: VK1HHH/H") + QString(58, QLatin1Char('h')), kSep,
            QStringLiteral("Retrieved 9 Entities"), QStringLiteral("Names available = 8"),
            QStringLiteral("New Names available = 7"), QStringLiteral("Callsign variants = 1"),
            QStringLiteral("Callsigns added = 5"), kSep, QStringLiteral("Download complete......."), kSep, QString()}));
    EXPECT_EQ(statusResets, 1);
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Import Callsigns"));
    // Only the dialog's first line is compared, along with the total of six lines.
    EXPECT_EQ(dlg.dialogs[0].lines.size(), 6);
    EXPECT_EQ(dlg.dialogs[0].lines[0],
              QStringLiteral("This option will import and merge Callsign/Name pairs from ParksnPeaks.     "));
}

TEST_F(NamesListTest, AnEmptyOrBrokenParksnPeaksReplyChangesNothing)
{
    addName(QStringLiteral("VK2OLD/P"), QStringLiteral("Old variant"));
    // An empty body is reported to the error sink and the log, and nothing is thrown.
    pnp.setReply("GET", "/api/callsign/", 200, "");
    UpdateNamesFromParksnPeaks(setup());
    EXPECT_EQ(errors, QStringList{QStringLiteral("No API return for Users")});
    EXPECT_EQ(errorCount, 1);
    // mid(2) skips the "Retrieving" line and the first separator.
    EXPECT_EQ(log.lines().mid(2), (QStringList{kSep, QStringLiteral("No API return for Users"), kSep}));

    // A non-JSON page, and an array holding the number 7 among its objects.
    for (const QByteArray &body :
         {QByteArray("<html>Server error</html>"), QByteArray(R"([{"callSign":"VK1AAA","name":"A"},7])")}) {
        pnp.setReply("GET", "/api/callsign/", 200, body);
        // The service's answer, not a program fault: a ServiceError naming the address.
        try {
            UpdateNamesFromParksnPeaks(setup());
            ADD_FAILURE() << "no error: " << body.constData();
        } catch (const ServiceError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("ParksnPeaks: the callsign list from ") + pnp.baseUrl() +
                                               QStringLiteral("/api/callsign/ ")))
                << e.message().toStdString();
        }
    }
    // An error status names itself.
    pnp.setReply("GET", "/api/callsign/", 404, "<html>Not Found</html>", "text/html");
    // A 404 status gives a message naming the method, the full address and the status.
    try {
        UpdateNamesFromParksnPeaks(setup());
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ParksnPeaks: GET %1/api/callsign/ answered HTTP 404.").arg(pnp.baseUrl()));
    }
    // More objects than any real list: refused before it is parsed.
    pnp.setReply("GET", "/api/callsign/", 200, "[" + QByteArray("{},").repeated(200000) + "{}]");
    // "[" followed by 200000 copies of "{}," and a closing "{}]" holds 200001 objects, one more
    // than the limit.
    try {
        UpdateNamesFromParksnPeaks(setup());
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("ParksnPeaks: the callsign list from %1/api/callsign/: the reply holds more than "
                                 "200000 objects; it was not read")
                      .arg(pnp.baseUrl()));
    }
    // None of the failed replies changed the list; the old variant is still there.
    EXPECT_EQ(names(), QStringList{QStringLiteral("VK2OLD/P=Old variant")});

    // Cancelling the question sends no request at all.
    dlg.answer(ModalResult::mrCancel);
    const int requests = pnp.requests().size();
    UpdateNamesFromParksnPeaks(setup());
    EXPECT_EQ(pnp.requests().size(), requests);
}

// A web page under a names file's name (a server's error page, say) is refused as a whole:
// nothing of it is merged and no "Success" is said for it; the real files are still merged.
TEST_F(NamesListTest, AWebPageAsANamesFileIsRefusedAndNothingOfItMerged)
{
    // A full page; one that starts with a byte-order mark, blank lines and indentation; and a
    // callsign-like line inside a tag.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a page", "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<p>Hi,there</p>\r\n<b>A,B</b>\r\n</html>\r\n"},
        {"after a byte-order mark and blank lines",
         "\xEF\xBB\xBF\r\n\r\n   <html><body>\r\nVK9ZZZ,Zed\r\n</body></html>"},
        {"a fragment", "<b>VK9YYY,Yves</b>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        errors.clear();
        dlg.dialogs.clear();
        // Cleared so that an earlier pass's download cannot be mistaken for this one.
        QDir(dir(QStringLiteral("import/names"))).removeRecursively();
        s_peer->writeFile(QStringLiteral("updates/VK1AAA_names.csv"), c.bytes);
        s_peer->writeFile(QStringLiteral("updates/VK5BBB_names.csv"), "CALLSIGN,NAME\r\nVK5BBB,Barb\r\n");

        DownloadAndMergeNames(setup());

        // VK9ZZZ and VK9YYY, though shaped like pairs, are not merged. VK5BBB is merged on the
        // first pass, and later passes add nothing because it is already present.
        EXPECT_EQ(names(), QStringList{QStringLiteral("VK5BBB=Barb")});
        EXPECT_EQ(errors, (QStringList{QStringLiteral("Error processing: VK1AAA_names.csv"),
                                       QStringLiteral("Error message: Not a names file: it is a web page, not lines "
                                                      "of callsign and name")}));
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.count(QStringLiteral("Import processed - Success!")), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.count(QStringLiteral("Error processing: VK1AAA_names.csv")), 1);
        // The page is refused as a whole, so no line of it is reported as skipped.
        EXPECT_EQ(lines.filter(QStringLiteral("Skipped")), QStringList());
    }
}

// Stop while the server holds a download back: the command says it stopped, merges nothing
// and resubmits nothing.
TEST_F(NamesListTest, AStopDuringTheDownloadSaysItStopped)
{
    s_peer->writeFile(QStringLiteral("updates/VK1AAA_names.csv"), "CALLSIGN,NAME\r\nVK1AAA,Alan\r\n");
    // The peer holds this file back, so the command is still waiting when the stop arrives.
    s_peer->stallDownloadsOf({QStringLiteral("VK1AAA_names.csv")});
    QTimer stopper;
    bool stopped = false;
    // The timer only fires if DownloadAndMergeNames runs the event loop while waiting. The stopped
    // flag makes the stop happen once, and only after the off-thread work is running and the file
    // is being fetched.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!stopped && offThreadWorkRunning() &&
            log.lines().contains(QStringLiteral("Getting names file: VK1AAA_names.csv"))) {
            stopped = true;
            longLoopHost().requestStop();
        }
    });
    stopper.start(10);
    DownloadAndMergeNames(setup());
    // The hold is lifted because the peer is shared with the tests that follow.
    stopper.stop();
    s_peer->stallDownloadsOf({});

    EXPECT_TRUE(stopped);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Download Names")}); // no export afterwards
    // The stop is reported as a message, with no export and no merge.
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Download and Merge Names was stopped.")});
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Download stopped by user prematurely....")))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(names().isEmpty());
    // The stop request is cleared by the end of the command, so the next long loop does not start
    // already stopped.
    EXPECT_FALSE(longLoopHost().stopRequested());
}
