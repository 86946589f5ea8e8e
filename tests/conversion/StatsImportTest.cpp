// The statistics downloads loaded into PHPARKS, PAPARKS and LSQSOS of a real embedded
// database, from real files, and the two download notices.
#include "SeamFakes.h"
#include "TempDb.h"
#include "conversion/StatsImport.h"
#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "database/Db.h"
#include "platform/Errors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The dashed line that frames each run in the activity log; the expected log lists start and end
// with it.
const QString kSep = QStringLiteral("-----------------------------");

// TOLVAR_TEST_DATA_DIR has to expand to a string literal, because it is joined to "/stats/" at
// compile time; the result is the path of a stored sample download file.
QString fixture(const QString &name)
{
    return QStringLiteral(TOLVAR_TEST_DATA_DIR "/stats/") + name;
}

class StatsImportTest : public ::testing::Test
{
protected:
    // The dialog, file chooser, activity log and URL opener seams are pointed at this fixture's
    // fakes before any import runs. TearDown sets each back to null, so no later test reaches
    // members of a destroyed fixture.
    void SetUp() override
    {
        ASSERT_TRUE(importDir.isValid());
        ASSERT_TRUE(dataDir.isValid());
        setDialogPresenter(&dlg);
        setFileChooser(&chooser);
        setActivityLog(&log);
        setUrlOpener(&opener);
        fresh();
    }
    // A new database holding one row in each table, so that what an import leaves alone shows.
    void fresh()
    {
        // The old connection handle is dropped before the TempDb that owns its database is
        // destroyed. Then a new database is built and each table gets one marker row, and the log
        // and the sink are emptied, so every case starts from the same state.
        main = QSqlDatabase();
        db.reset();
        db = std::make_unique<TempDb>();
        main = db->open(QStringLiteral("stats-main"));
        log.clear();
        reported.clear();
        DbQuery(main).exec(
            QStringLiteral("INSERT INTO PHPARKS (REFERENCE, PARKNAME, QSOS) VALUES ('OLD-0001', 'Old hunted', 9)"));
        DbQuery(main).exec(
            QStringLiteral("INSERT INTO PAPARKS (REFERENCE, PARKNAME, QSOS) VALUES ('OLD-0002', 'Old activated', 8)"));
        DbQuery(main).exec(
            QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (1, 'OLDFF-0003', 'VK1OLD')"));
    }
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
        setActivityLog(nullptr);
        setUrlOpener(nullptr);
    }

    // The two temporary folders serve as the import folder and the data folder where the
    // intermediate file is written. An accessPauseMs of zero removes the wait between writing and
    // loading that file, so the tests do not sleep.
    StatsImportSetup setup()
    {
        StatsImportSetup s;
        s.importDir = importDir.path();
        s.dataDir = dataDir.path();
        s.db = main;
        s.errors = &sink;
        s.accessPauseMs = 0;
        return s;
    }

    // Copies a fixture (or writes the bytes) into the import folder under `name`.
    QString place(const QString &name, const QString &fixtureName)
    {
        // Any earlier copy is removed first, because QFile::copy does not overwrite an existing
        // file.
        const QString path = QDir(importDir.path()).filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(fixture(fixtureName), path));
        return path;
    }
    // Truncate makes a second write under the same name replace the old bytes completely; the file
    // closes when f goes out of scope, before the caller uses the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(importDir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // Queues OK for the opening question and the path for the chooser, then runs the whole import
    // as a user would; ImportMyStats uses up the two queued answers in that order.
    void importFile(const QString &path)
    {
        dlg.answer(ModalResult::mrOk);
        chooser.setNextFileName(path);
        ImportMyStats(setup());
    }

    // The committed rows as another connection sees them: "REFERENCE|column|..." per row.
    QStringList committed(const QString &sql)
    {
        // A second connection sees only what the import committed, so rows left in an open or
        // rolled-back transaction do not show. Nulls print as "<null>" and dates in ISO form, so a
        // row such as "VK-0001|Abercrombie River National Park|2022-03-05|2" compares as one
        // string.
        QSqlDatabase other = db->open(QStringLiteral("stats-reader"));
        DbQuery q(other, sql);
        q.exec();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.query().record().count(); ++i) {
                const QVariant v = q.value(i);
                cells << (v.isNull()                       ? QStringLiteral("<null>")
                          : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                           : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList hunted()
    {
        return committed(QStringLiteral("SELECT REFERENCE, PARKNAME, FIRSTQSO, QSOS FROM PHPARKS ORDER BY REFERENCE"));
    }
    QStringList activated()
    {
        return committed(QStringLiteral(
            "SELECT REFERENCE, PARKNAME, FIRSTQSO, ATTEMPTS, ACTIVATIONS, QSOS FROM PAPARKS ORDER BY REFERENCE"));
    }
    QStringList wwffQsos()
    {
        return committed(
            QStringLiteral("SELECT QSOID, STATUS, QDATE, BAND, MODE, DXCALL, REFERENCE, HUNTERREF, P2P, UPLOAD "
                           "FROM LSQSOS ORDER BY QSOID"));
    }

    // Only plain files are listed here; the waiting test makes its own listing that includes
    // hidden files.
    QStringList dataFiles() const { return QDir(dataDir.path()).entryList(QDir::Files); }

    std::unique_ptr<TempDb> db;
    QSqlDatabase main;
    QTemporaryDir importDir, dataDir;
    ScriptedDialogs dlg;
    PresetFileChooser chooser;
    MemoryActivityLog log;
    RecordingUrlOpener opener;
    RecordingErrorSink sink;
    // Declared after sink, so the reference binds to a member that is already constructed;
    // clearing reported clears the sink's own lines.
    QStringList &reported = sink.lines;
};

// The marker rows of fresh() as the readers print them; columns that fresh() does not set read as
// <null>.
const QStringList kOldHunted{QStringLiteral("OLD-0001|Old hunted|<null>|9")};
const QStringList kOldActivated{QStringLiteral("OLD-0002|Old activated|<null>|<null>|<null>|8")};
const QStringList kOldWwff{QStringLiteral("1|<null>|<null>|<null>|<null>|VK1OLD|OLDFF-0003|<null>|<null>|<null>")};

} // namespace

TEST_F(StatsImportTest, EachDownloadReplacesItsOwnTableOnly)
{
    struct Case
    {
        const char *fileName, *fixtureName;
        QStringList hunted, activated, wwff;
    };
    // Each download type is loaded into a fresh database. Its own table must then hold exactly the
    // file's rows, ordered by reference, while the other two tables still hold only their marker
    // rows.
    const Case cases[] = {
        {"hunter_parks(1).csv",
         "hunter_parks.csv",
         {QStringLiteral("US-0064|Point Reyes National Seashore|2020-05-09|12"),
          QStringLiteral("VK-0001|Abercrombie River National Park|2022-03-05|2"),
          QStringLiteral("VK-0033|Kosciuszko National Park, Thredbo Valley|2021-11-20|5"),
          QStringLiteral("VK-0471|Grampians National Park|2023-01-02|1"),
          // after the header repeated inside the file
          QStringLiteral("ZL-0017|Arthur's Pass National Park|2024-07-14|3")},
         kOldActivated,
         kOldWwff},
        {"activator_parks.csv",
         "activator_parks.csv",
         kOldHunted,
         {QStringLiteral("VK-0001|Abercrombie River National Park|2022-03-05|3|2|87"),
          QStringLiteral("VK-0120|Blue Mountains National Park|2021-06-12|1|1|24"),
          QStringLiteral("VK-0961|Namadgi National Park|2023-09-30|2|1|15")},
         kOldWwff},
        {"logsearch.csv",
         "logsearch.csv",
         kOldHunted,
         kOldActivated,
         {QStringLiteral("10482213|OK|2023-04-15|40m|SSB|VK3ABC|VKFF-0471|<null>|0|2023-04-16"),
          QStringLiteral("10482214|OK|2023-04-15|20m|CW|ZL2AB|ZLFF-0017|VKFF-0001|1|2023-04-16"),
          QStringLiteral("11893020|Pending|2024-01-07|40m|FT8|VK5PAS|VKFF-0783|<null>|0|<null>")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        fresh();
        // The first case saves the file under a name with "(1)" before the extension, so a suffix
        // of that form must not stop the name being recognised.
        importFile(place(QString::fromLatin1(c.fileName), QString::fromLatin1(c.fixtureName)));
        EXPECT_EQ(hunted(), c.hunted);
        EXPECT_EQ(activated(), c.activated);
        EXPECT_EQ(wwffQsos(), c.wwff);
        // Every download type writes the same steps in this order: the intermediate file is
        // written, waited on, loaded and deleted, then success is logged.
        EXPECT_EQ(log.lines(), (QStringList{kSep, QStringLiteral("File selected: ") + QString::fromLatin1(c.fileName),
                                            QStringLiteral("Writing intermediate file...."),
                                            QStringLiteral("Waiting for file access...."),
                                            QStringLiteral("Importing intermediate file...."),
                                            QStringLiteral("Deleting intermediate file...."),
                                            QStringLiteral("Import processed - Success!"), kSep}));
        // The intermediate file is deleted after a successful load, so the data folder ends empty,
        // and no error line reaches the sink.
        EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(reported.isEmpty());
    }
}

TEST_F(StatsImportTest, AskFirstThenChooseFromTheImportFolder)
{
    importFile(place(QStringLiteral("activator_parks.csv"), QStringLiteral("activator_parks.csv")));
    // Exactly one question comes before the chooser. Its lines list the three names the import
    // recognises, and the padding spaces inside the text are part of the expected line.
    ASSERT_EQ(dlg.dialogs.size(), 1);
    const DialogRequest &d = dlg.dialogs.first();
    EXPECT_EQ(d.caption, QStringLiteral("Import Park Stats"));
    EXPECT_EQ(d.type, TMsgDlgType::mtInformation);
    EXPECT_EQ(d.lines, (QStringList{QStringLiteral("Select one of the following files:"), QString(),
                                    QStringLiteral("activator_parks.csv"), QStringLiteral("hunter_parks.csv"),
                                    QStringLiteral("logsearch.csv"), QString(),
                                    QStringLiteral("or first download them for import         "),
                                    QStringLiteral("from the Report menu.")}));
    ASSERT_EQ(d.buttons.size(), 2);
    EXPECT_EQ(d.buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(d.buttons[0].modalResult, ModalResult::mrOk);
    EXPECT_EQ(d.buttons[1].caption, QStringLiteral("Cancel"));
    EXPECT_EQ(d.buttons[1].modalResult, ModalResult::mrCancel);
    // The chooser opens in the import folder and filters to csv files.
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].title, QStringLiteral("Import Hunter/Activator Stats"));
    EXPECT_EQ(chooser.requests[0].folder, importDir.path());
    EXPECT_EQ(chooser.requests[0].filter, QStringLiteral("WWFF/POTA Stats File (*.csv)"));
    EXPECT_EQ(chooser.requests[0].defaultSuffix, QStringLiteral("csv"));
}

TEST_F(StatsImportTest, CancelAtTheQuestionOrTheFileDialogChangesNothing)
{
    const QString path = place(QStringLiteral("hunter_parks.csv"), QStringLiteral("hunter_parks.csv"));
    // Cancel at the question ends the run before the chooser is asked, so the queued path stays
    // unused for the next run.
    dlg.answer(ModalResult::mrCancel);
    chooser.setNextFileName(path);
    ImportMyStats(setup());
    EXPECT_TRUE(chooser.requests.isEmpty());

    dlg.answer(ModalResult::mrOk); // the chooser's queue still holds the file: take it out
    ImportMyStats(setup());
    dlg.answer(ModalResult::mrOk);
    ImportMyStats(setup()); // the chooser answers "cancelled" now
    // Two chooser requests were made. The second run took the queued file and loaded five hunter
    // rows; the third got no file and changed nothing, so "File selected" appears once and the
    // table still holds those five rows.
    EXPECT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(log.lines().count(QStringLiteral("File selected: hunter_parks.csv")), 1);
    EXPECT_EQ(hunted().size(), 5);
}

TEST_F(StatsImportTest, ASecondActivatorImportLeavesExactlyItsRows)
{
    // The second file holds VK-0120 with new numbers plus VK-2044. VK-0001 and VK-0961 from the
    // first file are gone afterwards, so an import replaces the table rather than merging into it.
    importFile(place(QStringLiteral("activator_parks.csv"), QStringLiteral("activator_parks.csv")));
    importFile(place(QStringLiteral("activator_parks(1).csv"), QStringLiteral("activator_parks(1).csv")));
    EXPECT_EQ(activated(), (QStringList{QStringLiteral("VK-0120|Blue Mountains National Park|2021-06-12|4|3|61"),
                                        QStringLiteral("VK-2044|Wollemi National Park|2024-02-18|1|0|6")}));
    EXPECT_EQ(hunted(), kOldHunted);
}

TEST_F(StatsImportTest, AnEmptyFileOrOneWithOnlyHeadersEmptiesItsTable)
{
    // The cases are empty bytes, a hunter header alone with CRLF endings, and a logsearch header
    // given twice. Each must succeed and leave its table empty, while the other table keeps its
    // marker row.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"hunter_parks.csv", ""},
        {"hunter_parks.csv",
         "\"DX Entity\",\"Location\",\"HASC\",\"Reference\",\"Park Name\",\"First QSO Date\",\"QSOs\"\r\n"},
        {"logsearch.csv",
         "qsoID,Status,Date,Band,Mode,MyCall,DXCall,Operator,Reference,DXCC,Cont,HunterRef,P2P,Upload\n"
         "qsoID,Status,Date,Band,Mode,MyCall,DXCall,Operator,Reference,DXCC,Cont,HunterRef,P2P,Upload\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        importFile(write(QString::fromLatin1(c.name), c.bytes));
        if (QByteArray(c.name).startsWith("hunter")) {
            EXPECT_TRUE(hunted().isEmpty());
            EXPECT_EQ(wwffQsos(), kOldWwff);
        } else {
            EXPECT_TRUE(wwffQsos().isEmpty());
            EXPECT_EQ(hunted(), kOldHunted);
        }
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Import processed - Success!")));
    }
}

// A bad record anywhere rolls the whole import back: the old rows stay, also after the
// connection commits other work.
TEST_F(StatsImportTest, ABadRecordLeavesTheOldRows)
{
    // Each case writes a hunter file with one fault. The import must throw an AppError whose text
    // holds the given part, and none of the rows it wrote may stay.
    const QByteArray header =
        "\"DX Entity\",\"Location\",\"HASC\",\"Reference\",\"Park Name\",\"First QSO Date\",\"QSOs\"\r\n";
    const QByteArray good =
        "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-0001\",\"Abercrombie River National Park\",\"2022-03-05\",\"2\"\r\n";
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message; // part of the error's text
    } cases[] = {
        {"duplicate key", header + good + good, "PK_PHPARKS"},
        {"wrong columns", header + good + "\"Australia\",\"AU-NSW\",\"VK-0002\",\"Park\",\"2022-03-05\",\"2\"\r\n",
         "hunter_parks.csv, line 3: 6 fields where 7 are expected"},
        {"bad date", header + "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-0002\",\"Park\",\"05/03/2022\",\"2\"\r\n" + good,
         "FIRSTQSO is not a date"},
        {"impossible date", header + "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-0002\",\"Park\",\"2022-02-30\",\"2\"\r\n",
         "FIRSTQSO is not a date"},
        {"bad count",
         header + good + "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-0002\",\"Park\",\"2022-03-05\",\"two\"\r\n",
         "QSOS is not a whole number"},
        {"stray quote",
         header + good + "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-0002\",\"Park,\"2022-03-05\",\"2\"\r\n",
         "hunter_parks.csv, line 3: text after the closing quote of a field"},
        {"overlong reference",
         header + "\"Australia\",\"AU-NSW\",\"AU.NS\",\"VK-00000002\",\"Park\",\"2022-03-05\",\"2\"\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        try {
            importFile(write(QStringLiteral("hunter_parks.csv"), c.bytes));
            // Reached only when ImportMyStats returned without throwing.
            ADD_FAILURE() << "the import succeeded";
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.message))) << e.message().toStdString();
        }
        // Later work of the same connection commits; the import's rows must not come with it.
        runInTransaction(main, [&] {
            DbQuery(main).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK2ZZZ', 'Zed')"));
        });
        EXPECT_EQ(hunted(), kOldHunted);
        EXPECT_FALSE(log.lines().contains(QStringLiteral("Import processed - Success!")));
        EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(", ").toStdString(); // no PHStats.csv left
    }
}

// The program may be killed while it waits before the load: the intermediate file has no name
// on disk then, so nothing can be left behind.
TEST_F(StatsImportTest, TheIntermediateFileHasNoNameWhileTheImportWaits)
{
    struct WatchingHost : LongLoopHost
    {
        void longLoopStarted() override
        {
            // Runs when the import starts waiting for file access. Hidden files are listed too, so
            // a dot-named temporary file would also show. The test expects only "waiting", which
            // means the data folder is empty at that moment.
            seen << QStringLiteral("waiting") << QDir(folder).entryList(QDir::Files | QDir::Hidden);
        }
        // The other hooks do nothing and never ask to stop, so the wait runs straight through.
        void longLoopEnded() override {}
        void pumpMessages() override {}
        bool stopRequested() const override { return false; }
        void clearStop() override {}
        QString folder;
        QStringList seen;
    } host;
    host.folder = dataDir.path();
    // The host lives on the stack, so it is set back to null as soon as the import returns.
    setLongLoopHost(&host);
    QFile stale(QDir(dataDir.path()).filePath(QStringLiteral("PHStats.csv"))); // left by an earlier version
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    importFile(place(QStringLiteral("hunter_parks.csv"), QStringLiteral("hunter_parks.csv")));
    setLongLoopHost(nullptr);
    // The stale PHStats.csv is already gone when the wait starts, and the folder is still empty
    // afterwards, while the hunter rows did load.
    EXPECT_EQ(host.seen, QStringList{QStringLiteral("waiting")});
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(", ").toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Import processed - Success!")));
    EXPECT_FALSE(hunted().isEmpty());
}

// A name that names no table: the error lines, counted once, and nothing else happens.
TEST_F(StatsImportTest, AnUnrecognisedFileNameIsReportedAndStops)
{
    // QTemporaryDir replaces the XXXXXX with random characters, so the folder's name contains
    // hunter_parks while the file inside it does not.
    QTemporaryDir folder(importDir.path() + QStringLiteral("/hunter_parks-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        QString path;
        QString name;
    } cases[] = {
        {write(QStringLiteral("Hunter_Parks.csv"), "x"), QStringLiteral("Hunter_Parks.csv")},
        {write(QStringLiteral("my_stats.csv"), "x"), QStringLiteral("my_stats.csv")},
        // the folder's name does not count
        {folder.filePath(QStringLiteral("stats.csv")), QStringLiteral("stats.csv")},
    };
    {
        // write() only writes into the top of the import folder, so the file inside the subfolder
        // is created here, empty, and closed at the end of the scope.
        QFile f(cases[2].path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // fresh() is not called between these cases, so the sink and the log are emptied by hand;
        // the three tables are checked once, after all cases.
        reported.clear();
        log.clear();
        importFile(c.path);
        const QStringList lines{QStringLiteral("Error processing: ") + c.name,
                                QStringLiteral("Error message: The file name names none of activator_parks, "
                                               "hunter_parks or logsearch")};
        // The two error lines go after the usual opening lines in the activity log and also to the
        // error sink, exactly once in each, and no closing separator follows.
        EXPECT_EQ(log.lines(), (QStringList{kSep, QStringLiteral("File selected: ") + c.name} + lines));
        EXPECT_EQ(reported, lines);
        EXPECT_TRUE(dataFiles().isEmpty());
    }
    EXPECT_EQ(hunted(), kOldHunted);
    EXPECT_EQ(activated(), kOldActivated);
    EXPECT_EQ(wwffQsos(), kOldWwff);
}

TEST_F(StatsImportTest, AFileThatCannotBeReadFailsBeforeAnythingIsWritten)
{
    // The path names a file that was never placed, so reading it fails. The AppError comes before
    // any intermediate file is written, and the marker row stays.
    EXPECT_THROW(importFile(QDir(importDir.path()).filePath(QStringLiteral("hunter_parks.csv"))), AppError);
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_EQ(hunted(), kOldHunted);
}

TEST_F(StatsImportTest, AnIntermediateFileThatCannotBeCreatedIsReported)
{
    StatsImportSetup s = setup();
    // The parent of this data folder does not exist, so the intermediate file cannot be created.
    // Unlike an unreadable import file, this failure is reported as two lines through the sink
    // rather than thrown, and the LSQSOS marker row stays.
    s.dataDir = QDir(dataDir.path()).filePath(QStringLiteral("missing/folder"));
    dlg.answer(ModalResult::mrOk);
    chooser.setNextFileName(place(QStringLiteral("logsearch.csv"), QStringLiteral("logsearch.csv")));
    ImportMyStats(s);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], QStringLiteral("Error processing: logsearch.csv"));
    EXPECT_TRUE(reported[1].startsWith(QStringLiteral("Error message: Cannot create file")))
        << reported[1].toStdString();
    EXPECT_EQ(wwffQsos(), kOldWwff);
}

TEST(StatsKind, FromTheFileNamePartOnlyAndTheLastMarkWins)
{
    const struct
    {
        const char *path;
        StatsKind kind;
    } cases[] = {
        {"/home/u/Tolvar/ImportData/hunter_parks.csv", StatsKind::Hunter},
        {"hunter_parks(1).csv", StatsKind::Hunter},
        {"activator_parks.csv", StatsKind::Activator},
        {"logsearch.csv", StatsKind::LogSearch},
        {"hunter_parks_activator_parks.csv", StatsKind::Activator},
        {"logsearch-hunter_parks.csv", StatsKind::LogSearch},
        {"Hunter_Parks.csv", StatsKind::None},
        {"/data/hunter_parks/stats.csv", StatsKind::None},
        {"", StatsKind::None},
    };
    // Only the file name part counts, and the match is case-sensitive. Where a name holds more
    // than one mark, activator_parks wins over hunter_parks and logsearch wins over hunter_parks,
    // whatever their place in the name. An empty path gives None.
    for (const auto &c : cases)
        EXPECT_EQ(statsKindOf(QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST_F(StatsImportTest, DownloadNoticesThenOpenTheServicePage)
{
    const struct
    {
        // Both notice commands take the import folder and the site's base address. The page that
        // opens is the base address with that service's stats path added.
        void (*command)(const QString &, const QString &);
        QString site, caption;
        QStringList lines;
        QString url;
    } cases[] = {
        {DownloadPOTAStats,
         QStringLiteral("https://pota.app"),
         QStringLiteral("Download POTA Stats"),
         {QStringLiteral("Select Export CSV for Activated Parks "),
          QStringLiteral("and/or Hunted Parks and save the download to: "), QString(),
          QStringLiteral("/home/u/Tolvar/ImportData          ")},
         QStringLiteral("https://pota.app/#/user/stats")},
        {DownloadWWFFQSOs,
         QStringLiteral("https://wwff.co/"),
         QStringLiteral("Download WWFF QSOs"),
         {QStringLiteral("Select Download button on Hunter QSOs Tab "), QString(),
          QStringLiteral("/home/u/Tolvar/ImportData          ")},
         QStringLiteral("https://wwff.co/logsearch/")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        dlg.dialogs.clear();
        opener.urls.clear();
        // This callback runs while the notice is still up; finding no URL opened yet shows that
        // the page opens only after OK.
        dlg.answerWith([&](const DialogRequest &) {
            EXPECT_TRUE(opener.urls.isEmpty()); // the page opens after the notice closes
            return ModalResult::mrOk;
        });
        // The folder is shown on its own line, padded with trailing spaces as the dialog text has
        // it.
        c.command(QStringLiteral("/home/u/Tolvar/ImportData"), c.site);
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].caption, c.caption);
        EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtInformation);
        EXPECT_EQ(dlg.dialogs[0].lines, c.lines);
        ASSERT_EQ(dlg.dialogs[0].buttons.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("OK"));
        // Each command opens exactly one page.
        EXPECT_EQ(opener.urls, QList<QUrl>{QUrl(c.url)});
    }
}
