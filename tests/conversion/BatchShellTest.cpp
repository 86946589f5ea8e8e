// "Open ADIF" on the real main window: started through the program's start-up on a real
// embedded database, with scripted dialogs and recording desktop fakes.
#include "BatchTestSupport.h"
#include "core/ShellLoop.h"
#include "FakeToolWindows.h"
#include "conversion/ShellBatch.h"
#include "core/Desktop.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/ShellWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

// A Parks Administration or tally sheet window with unsaved edits.
class EditingWindow : public FakeToolWindow
{
    Q_OBJECT
public:
    // Keeps a pointer to the caller's list and the window's name, so a save shows up in the test
    // as that name appended.
    EditingWindow(QStringList *saved, QString name) : FakeToolWindow(nullptr, name), m_saved(saved), m_name(std::move(name)) {}

    // Acts as saving a window with unsaved edits: records the name, closes the window and deletes
    // it once events are next processed.
    void BtnSaveClick() override
    {
        *m_saved << m_name;
        close();
        deleteLater();
    }

private:
    QStringList *m_saved;
    QString m_name;
};

// The enabled state of three main-window commands, sampled at each call of the online probe, that
// is, before each log.
struct ActionStates
{
    bool openAdif, exit, stop;
};

} // namespace

class BatchShell : public ::testing::Test
{
protected:
    // Hooks in the scripted dialogs, the URL opener and the file chooser before the program
    // starts. It also writes CheckParksOnStart as "0" to the settings store and syncs it, so the
    // program reads it at start-up.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        setDialogPresenter(&dlg);
        setUrlOpener(&urls);
        setFileChooser(&chooser);
        {
            auto store = openSettingsStore();
            store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
            store->sync();
        }
        db = std::make_unique<TempDb>();
        {
            // Seeds three parks through a separately named connection, which is closed again
            // before StartProgram opens the same database file.
            QSqlDatabase fx = db->open(QStringLiteral("batch-shell-fixture"));
            const QList<std::tuple<int, const char *, const char *, const char *, const char *>> parks = {
                {1, "VK", "VKFF-0001", "VK-0001", "Abercrombie River National Park"},
                {2, "K", "KFF-5490", "K-5490", "Little Miami, State Park"},
                {3, "K", "KFF-6803", "K-6803", "Park Sixty Eight"},
            };
            for (const auto &[id, prefix, wwff, pota, name] : parks)
                insertTestPark(fx, id, prefix, wwff, pota, name);
        }
        closeDatabase(QStringLiteral("batch-shell-fixture"));

        // Starts the program as from the command line, with the database path after /d=. If no
        // window comes back, the assertion prints the messages the dialogs received.
        started = StartProgram({QStringLiteral("/d=") + db->path()});
        shell = started.mainWindow;
        ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
        QDir(m_tmp.path()).mkpath(QStringLiteral("Logs In"));
        QDir(m_tmp.path()).mkpath(QStringLiteral("Export"));
        inDir = m_tmp.path() + QStringLiteral("/Logs In");
        exportDir = m_tmp.path() + QStringLiteral("/Export");
        settings().srExportDir = exportDir;
        settings().srImportDir = inDir;
        // No real waits: each pause returns at once.
        options.realPauses = false;
        // Records the command states, runs the test's onProbe hook and answers offline, so no
        // park-list check ever runs.
        options.checks.checkOnline = [this] {
            states << ActionStates{shell->action(QStringLiteral("acnOpenADIF"))->isEnabled(),
                                   shell->action(QStringLiteral("acnExit"))->isEnabled(),
                                   shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->isEnabled()};
            if (onProbe)
                onProbe();
            return false;
        };
        options.checks.checkForParkUpdate = [](const QString &) { return false; };
    }

    // Deletes the window and data module the program made, unhooks the fakes, and drops the
    // database last.
    void TearDown() override
    {
        delete started.mainWindow;
        delete started.dataModule;
        setDialogPresenter(nullptr);
        setUrlOpener(nullptr);
        setFileChooser(nullptr);
        db.reset();
    }

    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = inDir + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    QStringList exportFiles() const
    {
        // Hidden and system files are listed too, sorted by name, so any stray output shows up.
        return QDir(exportDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The activity log lines added since index from.
    QStringList newLines(int from) const { return shell->activityLogLines().mid(from); }
    // The window's widgets by object name.
    template <class W = QLabel>
    W *child(const char *name) const
    {
        // A missing widget fails the test with its object name.
        W *w = shell->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    SettingsSandbox box;
    QTemporaryDir m_tmp;
    ScriptedDialogs dlg;
    RecordingUrlOpener urls;
    PresetFileChooser chooser;
    std::unique_ptr<TempDb> db;
    StartedProgram started;
    TfrmShell *shell = nullptr;
    QString inDir, exportDir;
    ShellBatchOptions options;
    QList<ActionStates> states;
    std::function<void()> onProbe;
};

TEST_F(BatchShell, CancellingTheFileDialogWritesThreeLinesAndNothingElse)
{
    QStringList saved;
    auto *admin = new EditingWindow(&saved, QStringLiteral("AdminSheet"));
    shell->toolWindows().adminSheet.set(admin);
    // A stop asked while nothing runs is not kept for the batch.
    shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    ASSERT_FALSE(shell->stopRequested());
    const int before = int(shell->activityLogLines().size());

    // No file names are preset, so the chooser answers as if the dialog were cancelled.
    ProcessADIFs(*shell, options);

    EXPECT_EQ(newLines(before), (QStringList{QStringLiteral("Log Selection Cancelled."),
                                             QStringLiteral("ADIF Master is recommended: https://www.dxshell.com/adif-master.html"),
                                             QString(29, QLatin1Char('-'))}));
    EXPECT_FALSE(shell->stopRequested());
    // Nothing was saved and the probe never ran: both happen only after files are chosen.
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(child<QProgressBar>("ProgressBar1")->isHidden());
    EXPECT_TRUE(states.isEmpty());
    ASSERT_EQ(chooser.requests.size(), 1);
    const FileRequest &r = chooser.requests.first();
    EXPECT_EQ(r.title, QStringLiteral("Open Log Files for Conversion"));
    EXPECT_EQ(r.folder, inDir); // the user logs as WWFF: the import folder
    EXPECT_EQ(r.filter, QStringLiteral("WWFF/POTA ADIF Log File (*.adi)"));
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("adi"));

    settings().irLogSource = 0; // logs as POTA: the export folder
    ProcessADIFs(*shell, options);
    EXPECT_EQ(chooser.requests.last().folder, exportDir);
    // The window was never saved, so it was never deleted; the test deletes it.
    delete admin;
}

TEST_F(BatchShell, ABatchDrawsOnTheWindowWithTheCommandsThatCouldCollideDisabled)
{
    QStringList saved;
    // Two windows with unsaved edits. The batch saves both, in this order, before the first log.
    shell->toolWindows().adminSheet.set(new EditingWindow(&saved, QStringLiteral("AdminSheet")));
    shell->toolWindows().tallySheet.set(new EditingWindow(&saved, QStringLiteral("TallySheet")));
    const QStringList files{put(QStringLiteral("WW4N@K-5490-20210704.adi"),
                                readAll(adifData(QStringLiteral("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi")))),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())};
    chooser.setNextFileNames(files);
    settings().brPromptReview = true;
    const int before = int(shell->activityLogLines().size());

    ProcessADIFs(*shell, options);

    EXPECT_EQ(saved, (QStringList{QStringLiteral("AdminSheet"), QStringLiteral("TallySheet")}));
    // Asked before each log, while the batch ran: no second batch, no exit; the stop command stays.
    ASSERT_EQ(states.size(), 2);
    for (const ActionStates &s : states) {
        EXPECT_FALSE(s.openAdif);
        EXPECT_FALSE(s.exit);
        EXPECT_TRUE(s.stop);
    }
    // After the batch, both commands are enabled again.
    EXPECT_TRUE(shell->action(QStringLiteral("acnOpenADIF"))->isEnabled());
    EXPECT_TRUE(shell->action(QStringLiteral("acnExit"))->isEnabled());

    EXPECT_EQ(exportFiles(), (QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi"), QStringLiteral("WW4N@KFF-5490_20210704.adi")}));
    // The two park references of the first log that have no conversion in this database; the error
    // label shows the same count.
    const QStringList errors{QStringLiteral("No conversion for park: K-2743; ID: K-2743 used"),
                             QStringLiteral("No conversion for park: K-1575; ID: K-1575 used")};
    EXPECT_EQ(shell->errorMessages(), errors);
    EXPECT_EQ(shell->errorCount(), 2);
    EXPECT_FALSE(child("stErrors")->isHidden());
    EXPECT_EQ(child("stErrors")->text(), QStringLiteral("Errors: 2"));
    EXPECT_FALSE(child("stLogCount")->isHidden());
    EXPECT_EQ(child("stLogCount")->text(), QStringLiteral("Logs: 2"));
    EXPECT_TRUE(child<QProgressBar>("ProgressBar1")->isHidden());
    // The bar reached 100 and was hidden at the end.
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->value(), 100);
    EXPECT_EQ(child("stPath")->text(), QStringLiteral("VKFF -> POTA"));
    EXPECT_EQ(child("stQCount")->text(), QStringLiteral("QSO Count: 2"));
    EXPECT_EQ(child("stP2PCount")->text(), QStringLiteral("P2P Count"));
    EXPECT_EQ(child("stPark")->text(), QStringLiteral(" Activation Park: WWFF Abercrombie River National Park (VK-0001)"));
    EXPECT_EQ(child("stCount")->text(), QStringLiteral("n/a"));
    EXPECT_EQ(shell->lastParkName(), QStringLiteral("Abercrombie River National Park"));

    const QStringList lines = newLines(before);
    const qsizetype summary = lines.indexOf(QStringLiteral("2 error(s)/warning(s) found"));
    ASSERT_GE(summary, 0);
    EXPECT_EQ(lines.mid(summary), (QStringList{QStringLiteral("2 error(s)/warning(s) found")} + errors +
                                   QStringList{QString(29, QLatin1Char('-')), QString()}));
    QStringList captions;
    for (const DialogRequest &d : dlg.dialogs)
        captions << d.caption;
    EXPECT_EQ(captions.last(), QStringLiteral("Errors in Log Conversion"));
    // Review accepted for both logs: each opened in the desktop's program.
    EXPECT_EQ(urls.urls, (QList<QUrl>{QUrl::fromLocalFile(exportDir + QStringLiteral("/WW4N@KFF-5490_20210704.adi")),
                                      QUrl::fromLocalFile(exportDir + QStringLiteral("/VK1AB@VK-0001-20240101.adi"))}));

    // A second connection reads the tally rows the program wrote.
    QSqlDatabase fx = db->open(QStringLiteral("batch-shell-reader"));
    DbQuery q(fx, QStringLiteral("SELECT WWFFID, POTAID, PNAME, TOTALCONTACTS, P2PCONTACTS FROM ACTTALLY ORDER BY ID"));
    q.exec();
    QStringList rows;
    // Each row reads as WWFF ID, POTA ID, name, total contacts and park-to-park contacts.
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString())
                    .arg(q.value(3).toInt())
                    .arg(q.value(4).toInt());
    // The stored name lacks the comma that the seeded park's name has.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("KFF-5490 K-5490 Little Miami State Park 49 3"),
                                 QStringLiteral("VKFF-0001 VK-0001 Abercrombie River National Park 2 0")}));
}

// Once the batch is over the window goes on with its list: a later command's error counts on
// from the batch's.
TEST_F(BatchShell, ALaterCommandsErrorCountsOnFromTheBatchsErrors)
{
    chooser.setNextFileNames({put(QStringLiteral("WW4N@K-5490-20210704.adi"),
                                  readAll(adifData(QStringLiteral("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi"))))});
    // Review is off, so no dialog asks to open the log.
    settings().brPromptReview = false;

    ProcessADIFs(*shell, options);
    ASSERT_EQ(shell->errorCount(), 2);
    EXPECT_EQ(child("stErrors")->text(), QStringLiteral("Errors: 2"));

    // As the window's other commands report: the list emptied, then the error added.
    shell->errorSink().clearErrors();
    shell->errorSink().addError({QStringLiteral("No API return for Users")});
    EXPECT_EQ(shell->errorMessages(), QStringList{QStringLiteral("No API return for Users")});
    // The count goes from 2 to 3 though the list now holds one message: the count is kept apart
    // from the list.
    EXPECT_EQ(shell->errorCount(), 3);
    EXPECT_EQ(child("stErrors")->text(), QStringLiteral("Errors: 3"));
}

// The counts are shown far less often than once per contact, but each log ends with its own
// final counts on the window: they are there when the review question comes.
TEST_F(BatchShell, EachLogEndsWithItsFinalCountsShown)
{
    // Three thousand contacts. TIME_ON cycles through 1000 to 1999 by i % 1000, so it always has
    // the four digits its length field says.
    QByteArray big = "Tolvar batch test\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>TESTER <EOH>\r\n";
    for (int i = 0; i < 3000; ++i)
        big += "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240105 <TIME_ON:4>" +
               QByteArray::number(1000 + i % 1000) + " <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
    chooser.setNextFileNames({put(QStringLiteral("VK1AB@VKFF-0001_20240105.adi"), big),
                              put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog())});
    settings().brPromptReview = true;
    QStringList atReview;
    // Records both count labels when each review question comes, declines the review, and answers
    // OK to every other dialog.
    dlg.answerWith([&](const DialogRequest &d) {
        if (d.caption == QLatin1String("Open Log file for Review"))
            atReview << child("stQCount")->text() + QLatin1Char('|') + child("stP2PCount")->text();
        return d.caption == QLatin1String("Open Log file for Review") ? ModalResult::mrCancel : ModalResult::mrOk;
    });

    ProcessADIFs(*shell, options);

    // 3000 for the big log, then 2 for the small one: each log's final counts were on the window
    // by the time of its question.
    EXPECT_EQ(atReview, (QStringList{QStringLiteral("QSO Count: 3000|P2P Count"), QStringLiteral("QSO Count: 2|P2P Count")}));
    EXPECT_EQ(child("stQCount")->text(), QStringLiteral("QSO Count: 2"));
}

TEST_F(BatchShell, AClosedWindowStopsTheBatchAfterTheCurrentLogAndThenCloses)
{
    const QStringList files{put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), vkWwffLog("20240101")),
                            put(QStringLiteral("VK1AB@VKFF-0001_20240102.adi"), vkWwffLog("20240102"))};
    chooser.setNextFileNames(files);
    // The user closes the window while the first log is on its way.
    onProbe = [this] {
        // states has one entry once the first probe has run, so the close comes before the first
        // log is converted.
        if (states.size() == 1)
            shell->close();
    };

    ProcessADIFs(*shell, options);

    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi")});
    const QStringList lines = shell->activityLogLines();
    // The batch ended with the halted lines after the first log.
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("Analysis halted..."), QString(29, QLatin1Char('-')), QString()}));
    EXPECT_TRUE(shell->isVisible()); // closing waits for the batch to end
    // The bar stays up until events are processed; only then does the window hide.
    EXPECT_FALSE(child<QProgressBar>("ProgressBar1")->isHidden());
    QCoreApplication::processEvents();
    EXPECT_FALSE(shell->isVisible());
}

TEST_F(BatchShell, TheStopCommandEndsTheParkToParkPausesOfTheRealWindow)
{
    // Twenty contacts with both own and other park set. Each is park-to-park and, with real
    // pauses, waits a second.
    QByteArray log = "<ADIF_VER:5>3.1.4 <EOH>\r\n";
    for (int i = 0; i < 20; ++i)
        log += "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240101 <TIME_ON:4>" + QByteArray::number(1000 + i) +
               " <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <SIG:4>WWFF <SIG_INFO:9>VKFF-0001 <EOR>\r\n";
    chooser.setNextFileNames({put(QStringLiteral("VK1AB@VKFF-0001_20240101.adi"), log),
                              put(QStringLiteral("VK1AB@VKFF-0001_20240102.adi"), vkWwffLog("20240102"))});
    options.realPauses = true;
    // "Stop Analysis/Update process" while the first park-to-park pause runs.
    onProbe = [this] {
        // The stop command is triggered 300 ms after the first probe, from a timer that can only
        // fire while a pause processes events.
        if (states.size() == 1)
            QTimer::singleShot(300, shell, [this] { shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger(); });
    };
    QElapsedTimer guard;
    guard.start();

    ProcessADIFs(*shell, options);

    // Every contact of the first log was converted; the batch stopped after it.
    EXPECT_EQ(child("stP2PCount")->text(), QStringLiteral("P2P Count: 20"));
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("VK1AB@VK-0001-20240101.adi")});
    const QStringList lines = shell->activityLogLines();
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("Analysis halted..."), QString(29, QLatin1Char('-')), QString()}));
    EXPECT_LT(guard.elapsed(), 10000); // a hang guard: twenty-one full pauses would take 21 s
}

TEST_F(BatchShell, ThePausesKeepTheWindowAliveAndTakeTheStopCommand)
{
    const std::unique_ptr<BatchView> view = shell->makeBatchView(true);
    // A batch pauses inside its long loop.
    LongLoop batch;
    bool painted = false;
    // Runs only when events are processed. Painted being true after the pause shows that pause(50)
    // processed them and took the stop command.
    QTimer::singleShot(0, shell, [&] {
        painted = true;
        shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    });
    EXPECT_FALSE(view->stopRequested());
    view->pause(50);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(view->stopRequested());
}

#include "BatchShellTest.moc"

// "Open file for review?" answered OK: when no program of the desktop takes the log, the
// activity log says so, as the help commands do.
TEST_F(BatchShell, AReviewThatNoProgramOpensIsSaid)
{
    // The path is only handed to openFile; the file itself is never written.
    const std::unique_ptr<BatchView> view = shell->makeBatchView(false);
    const QString log = exportDir + QStringLiteral("/ADIF Export VK3ABC@VK-0001-20240315.adi");
    struct Case
    {
        bool desktopTakesIt;
        QStringList lines;
    };
    const Case cases[] = {
        {false, {QStringLiteral("No program of this desktop opens the log ") + log}},
        {true, {}},
    };
    // The URL is requested in both cases; only a refusal by the desktop adds the line.
    for (const Case &c : cases) {
        urls.accept = c.desktopTakesIt;
        urls.urls.clear();
        const int before = int(shell->activityLogLines().size());
        view->openFile(log);
        EXPECT_EQ(urls.urls, QList<QUrl>{QUrl::fromLocalFile(log)});
        EXPECT_EQ(newLines(before), c.lines);
    }
}
