// A name typed into the park list waits for the list's own Save or Cancel, while the program's
// other commands store their work on their own: none of them fails, asks or ends the program
// because of the pending edit, and the list's Cancel undoes none of their work.

#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "conversion/TallyStore.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "database/Db.h"
#include "reference/ParkListQuery.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs each command that writes to the database while park 1's name sits unsaved in the park list.
// It then checks that the command's work was stored, that the unsaved name was not, and that the
// list's Save or Cancel decides only that name. ProgramWithParks starts a program on a new
// temporary database, installs the dialog, file-chooser, window-maker and exception-hook fakes,
// and fires shell actions by object name. runCase keeps the common order: make the edit, clear the
// recorded dialogs, run the command, check, then Save or Cancel and check again. kEdited is the
// name typed into the list.
const QString kEdited = QStringLiteral("Edited Name");

// Returns the first column of the first row the query yields on the main connection, or a null
// QVariant when there is no row, so each check reads as one comparison.
QVariant scalar(const QString &sql)
{
    DbQuery q(mainConnection(), sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Park 1's name as the table holds it; while the list's edit is pending this must stay First Park,
// the name inserted in SetUp.
QString storedName()
{
    return scalar(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=1")).toString();
}

// The program started on its own database, with the fakes a command needs. One per case: each
// case starts from the same data.
class ProgramWithParks
{
public:
    // The fakes are installed before the data is filled and the program started, so a dialog or
    // file prompt during start is answered by them. The data gives two programs (VK, ZZ), two VK
    // parks, one ZZ park and one tally row for Second Park, the single row tallyCommand expects.
    void SetUp()
    {
        setDialogPresenter(&dlg);
        setFileChooser(&chooser);
        ASSERT_TRUE(folder.isValid());
        db.fill([&](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "Australia", "VK");
            insertTestProgram(conn, 2, "Testland", "ZZ");
            insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
            insertTestPark(conn, 2, "VK", "VKFF-0002", "VK-0002", "Second Park");
            insertTestPark(conn, 301, "ZZ", "ZZFF-0001", "ZZ-0001", "Other Park");
            DbQuery(conn).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK3ABC', 'Bob')"));
            TallyStore::SaveToTally(conn, QStringLiteral("Second Park"), QStringLiteral("VKFF-0002"),
                                    QStringLiteral("VK-0002"), QStringLiteral("20260301"),
                                    ContactCounts{10, 0, 2, 0, 0, 12, 1});
        });
        // The setting is written and synced before StartProgram, so the started program reads 0
        // for CheckParksOnStart.
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
        shell = started.mainWindow;
        // Export, import and data folders all point into the temporary folder, so files the
        // commands write or look for stay inside it and can be counted there.
        settings().srExportDir = folder.path();
        settings().srImportDir = folder.path();
        settings().srDataDir = folder.path();
        // An ending program is seen here instead of leaving the test's event loop.
        AppExceptionHooks hooks;
        // terminations counts each call of the hook; every check in this file expects it to stay
        // 0.
        hooks.terminate = [this] { ++terminations; };
        setAppExceptionHooks(hooks);
    }
    // Undoes SetUp in reverse: the hooks first, then the window and data module from StartProgram,
    // then the fakes, so no later case meets this case's windows or fakes.
    void TearDown()
    {
        setAppExceptionHooks({});
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setFileChooser(nullptr);
        setDialogPresenter(nullptr);
    }

    // A missing action fails with its name in the message. ASSERT_NE in a void function returns
    // only from that function, so the caller carries on unless it checks for a fatal failure.
    void trigger(const char *command)
    {
        QAction *a = shell->action(QString::fromLatin1(command));
        ASSERT_NE(a, nullptr) << command;
        a->trigger();
    }
    // Gets the Parks Administration window through heldWindow, from the shell's tool-window slot
    // and the window the recording maker made.
    TAdminSheet *admin() { return heldWindow(shell->toolWindows().adminSheet, maker.adminSheet); }
    // Parks Administration and the park list on VK, with park 1's name typed but not saved.
    TParkAdmin *editInParkList()
    {
        // acnParkAdmin opens Parks Administration, and AdminTheseParks1Click opens the park list
        // for its current program; each nullptr return lets the caller's ASSERT stop the case.
        trigger("acnParkAdmin");
        TAdminSheet *sheet = admin();
        if (!sheet)
            return nullptr;
        sheet->AdminTheseParks1Click();
        TParkAdmin *list = sheet->parkList();
        if (!list)
            return nullptr;
        // Filters are switched off so park 1 has a row whatever filters the settings held; a row
        // below 0 from rowOfId means the park is not listed.
        list->AllFiltersOFF();
        ParkListQuery *q = list->query();
        const int row = q->rowOfId(1);
        EXPECT_GE(row, 0);
        // The name goes into the list's query rather than the table, and hasPendingWork must
        // report it as waiting for Save or Cancel.
        EXPECT_TRUE(q->setData(q->index(row, ParkListQuery::PNAME), kEdited));
        EXPECT_TRUE(q->hasPendingWork());
        return list;
    }
    // The tally sheet's command on its one row, the current row.
    void tallyCommand(const char *action)
    {
        // Opens the tally sheet, makes its one row current, then fires the named action of the
        // sheet itself, so Delete1 and SaveToMyActivations1 act on Second Park's tally.
        trigger("ContactTallySheet1");
        TTallySheet *tally = heldWindow(shell->toolWindows().tallySheet, maker.tallySheet);
        ASSERT_NE(tally, nullptr);
        ASSERT_EQ(tally->model()->rowCount(), 1);
        // setCurrentIndex with QItemSelectionModel::Clear moves the current index and clears the
        // selection, so the command works from the current row alone.
        tally->findChild<TvexaGrid *>(QStringLiteral("vexaGrid1"))
            ->selectionModel()
            ->setCurrentIndex(tally->model()->index(0, TallyModel::PNAME), QItemSelectionModel::Clear);
        tally->findChild<QAction *>(QString::fromLatin1(action))->trigger();
    }
    void selectProgram(const char *prefix)
    {
        TAdminSheet *sheet = admin();
        ASSERT_NE(sheet, nullptr);
        // The program's id is read by prefix, then its row is made current in the program grid;
        // currentProgramId must follow, or the admin command would act on another program.
        const qint64 id =
            scalar(QStringLiteral("SELECT ID FROM POTAPROG WHERE PREFIX='") + QLatin1String(prefix) + QLatin1Char('\''))
                .toLongLong();
        auto *grid = sheet->findChild<TvexaGrid *>(QStringLiteral("vexaGrid2"));
        ASSERT_NE(grid, nullptr);
        grid->setCurrentIndex(sheet->programModel()->index(sheet->programModel()->rowOfId(id), 0));
        ASSERT_EQ(sheet->currentProgramId(), id);
    }

    // Members are built in this order and destroyed in reverse, so sandbox is made first and
    // outlives every other member, db and folder included.
    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    PresetFileChooser chooser;
    QTemporaryDir folder;
    TempDb db;
    RecordingWindowMaker maker;
    StartedProgram started;
    TfrmShell *shell = nullptr;
    int terminations = 0;
};

// Joins gtest's Test with the fixture so each TEST_F case gets one ProgramWithParks; the table
// tests make their own, one per row.
class PendingEdits : public ::testing::Test, public ProgramWithParks
{
protected:
    void SetUp() override { ProgramWithParks::SetUp(); }
    void TearDown() override { ProgramWithParks::TearDown(); }
};

// One row of the command table: a name for the trace, the steps that run the command on a fixture,
// and a check read from the database afterwards.
struct WritingCommand
{
    const char *name;
    std::function<void(ProgramWithParks &)> run;
    std::function<bool()> stored; // the command's work is in the database
};

// The list is fetched again from Parks Administration rather than reused, so Save or Cancel goes
// to whatever list the window holds after the command; after either, the command's work must still
// be stored.
void runCase(ProgramWithParks &t, const WritingCommand &c, bool save)
{
    auto &dlg = t.dlg;
    // Held by reference, so the checks see the count as the hook raises it during the command.
    const int &terminations = t.terminations;
    TParkAdmin *list = t.editInParkList();
    ASSERT_NE(list, nullptr);
    // Dialog records are cleared after the edit, so only what the command itself shows is searched
    // for a Database Error caption.
    dlg.dialogs.clear();
    dlg.messages.clear();

    c.run(t);

    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(dlg.captions().contains(QStringLiteral("Database Error"))) << dlg.captions().join('|').toStdString();
    EXPECT_TRUE(c.stored()) << "the command's work is not stored";
    EXPECT_EQ(storedName(), QStringLiteral("First Park")) << "the edit was stored by the command";

    list = t.admin()->parkList();
    ASSERT_NE(list, nullptr);
    if (save)
        list->BtnSaveClick();
    else
        list->BtnCancelClick();
    EXPECT_EQ(storedName(), save ? kEdited : QStringLiteral("First Park"));
    EXPECT_TRUE(c.stored()) << "the list's " << (save ? "Save" : "Cancel") << " undid the command's work";
    EXPECT_EQ(terminations, 0);
}

TEST(PendingEditsTable, EveryWritingCommandStoresItsOwnWorkBesideAPendingParkListEdit)
{
    // Each command leaves one checkable result: three PAPARKS rows from the stats file, ZZ marked
    // selected, ZZ's one park deleted, one SOTA spot, the tally row gone, one activation row.
    const WritingCommand commands[] = {
        {"Import My Stats",
         [](ProgramWithParks &t) {
             // QFile::copy does not overwrite an existing file, so any earlier copy is removed
             // first; the copy is then handed to the file chooser and mrOk answers the command's
             // question.
             const QString path = QDir(t.folder.path()).filePath(QStringLiteral("activator_parks.csv"));
             QFile::remove(path);
             ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVAR_TEST_DATA_DIR "/stats/activator_parks.csv"), path));
             t.chooser.setNextFileName(path);
             t.dlg.answer(ModalResult::mrOk);
             t.trigger("POTAHunterParks1");
         },
         [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM PAPARKS")).toInt() == 3; }},
        {"Set Default Prefix/Program",
         [](ProgramWithParks &t) {
             // ZZ is chosen so the command acts on a program other than VK, whose park list holds
             // the edit.
             t.selectProgram("ZZ");
             t.admin()->findChild<QAction *>(QStringLiteral("SetDefaultPrefixProgram1"))->trigger();
         },
         [] { return scalar(QStringLiteral("SELECT PSELECTED FROM POTAPROG WHERE PREFIX='ZZ'")).toString() == "Y"; }},
        {"Delete all Parks (this PREFIX)",
         [](ProgramWithParks &t) {
             t.selectProgram("ZZ");
             t.dlg.answer(ModalResult::mrOk);
             t.admin()->findChild<QAction *>(QStringLiteral("DeleteAllParks1"))->trigger();
         },
         [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX='ZZ'")).toInt() == 0; }},
        {"SOTA log Insert New",
         [](ProgramWithParks &t) {
             t.trigger("SOTAQSOHistory1");
             TSOTAHistory *sota = heldWindow(t.shell->toolWindows().sotaHistory, t.maker.sotaHistory);
             ASSERT_NE(sota, nullptr);
             sota->findChild<QAction *>(QStringLiteral("InsertNew1"))->trigger();
         },
         [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM SPOTS WHERE WWFFID='SOTA'")).toInt() == 1; }},
        {"Tally sheet delete",
         [](ProgramWithParks &t) {
             // mrOk is queued before the command so its confirmation is answered.
             t.dlg.answer(ModalResult::mrOk);
             t.tallyCommand("Delete1");
         },
         [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM ACTTALLY")).toInt() == 0; }},
        {"Save to My Activations",
         [](ProgramWithParks &t) {
             t.dlg.answer(ModalResult::mrOk);
             t.tallyCommand("SaveToMyActivations1");
         },
         [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM LSACTVNS")).toInt() == 1; }},
    };
    // Each command runs twice, ending once with Save and once with Cancel, each on a new program
    // and database; SCOPED_TRACE names the pair in any failure, and TearDown runs whether or not
    // runCase did.
    for (const WritingCommand &c : commands) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", then Save" : ", then Cancel"));
            ProgramWithParks fresh;
            fresh.SetUp();
            if (!::testing::Test::HasFatalFailure())
                runCase(fresh, c, save);
            fresh.TearDown();
        }
    }
}

// The N1MM names export and opening the SOTA log both run with the edit pending; the name reaches
// the table only when SaveRefresh1Click runs.
TEST_F(PendingEdits, ExportingNamesAndOpeningTheSotaLogLeaveTheEditToTheList)
{
    TParkAdmin *list = editInParkList();
    ASSERT_NE(list, nullptr);
    trigger("ExportNamesasN1MMCallHistoryFile1");
    // One file matching the pattern in the export folder shows the export ran.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("N1MM Names - *.txt")}, QDir::Files).size(), 1);
    trigger("SOTAQSOHistory1");
    EXPECT_EQ(storedName(), QStringLiteral("First Park"));
    EXPECT_FALSE(dlg.captions().contains(QStringLiteral("Database Error"))) << dlg.captions().join('|').toStdString();
    list->SaveRefresh1Click();
    EXPECT_EQ(storedName(), kEdited);
    EXPECT_EQ(terminations, 0);
}

// Every way of closing the list keeps the edit, except its Cancel.
TEST(PendingEditsTable, ClosePathsStoreTheEditUnlessCancelled)
{
    // stored says whether park 1 ends with kEdited after the close path: only the list's Cancel
    // leaves First Park, while Parks Administration's Cancel still keeps the edit.
    const struct
    {
        const char *path;
        std::function<void(ProgramWithParks &, TParkAdmin *)> close;
        bool stored;
    } cases[] = {
        {"park list close box", [](ProgramWithParks &, TParkAdmin *l) { l->close(); }, true},
        {"park list Save && Close", [](ProgramWithParks &, TParkAdmin *l) { l->BtnSaveClick(); }, true},
        {"park list Cancel", [](ProgramWithParks &, TParkAdmin *l) { l->BtnCancelClick(); }, false},
        {"Parks Administration close box", [](ProgramWithParks &t, TParkAdmin *) { t.admin()->close(); }, true},
        {"Parks Administration Save && Close", [](ProgramWithParks &t, TParkAdmin *) { t.admin()->BtnSaveClick(); },
         true},
        {"Parks Administration Cancel", [](ProgramWithParks &t, TParkAdmin *) { t.admin()->BtnCancelClick(); }, true},
        {"program close", [](ProgramWithParks &t, TParkAdmin *) { t.shell->close(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ProgramWithParks fresh;
        fresh.SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        TParkAdmin *list = fresh.editInParkList();
        ASSERT_NE(list, nullptr);
        // Park 2 is made current before closing, so the edit lies on a row other than the current
        // one.
        const qint64 current = 2;
        ASSERT_TRUE(list->locate(current));
        // QPointer clears itself when the list is deleted; sending the posted DeferredDelete
        // events runs any deleteLater now, so gone must be null after each close path.
        QPointer<TParkAdmin> gone = list;
        c.close(fresh, list);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(gone);
        // The program's close has removed the main connection: read the file again.
        {
            // A separately named connection reads the file; it is removed by name only after the
            // block, once q and check are destroyed.
            QSqlDatabase check = fresh.db.open(QStringLiteral("pending-edits-check"));
            DbQuery q(check, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=1"));
            q.exec();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), c.stored ? kEdited : QStringLiteral("First Park"));
        }
        closeDatabase(QStringLiteral("pending-edits-check"));
        EXPECT_EQ(fresh.terminations, 0);
        fresh.TearDown();
    }
}

// Parks Administration's Save && Close writes the park list's current park to the settings file.
TEST_F(PendingEdits, AdminSaveAndCloseWritesTheListsCurrentPark)
{
    // LastTolva is read through a new settings store after Save && Close, and must be 2, the park
    // made current before.
    TParkAdmin *list = editInParkList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->locate(2));
    admin()->BtnSaveClick();
    EXPECT_EQ(openSettingsStore()->value(QStringLiteral("Desktop/LastTolva")).toInt(), 2);
}

// A transaction that cannot start ends the command with a message, not the program.
TEST_F(PendingEdits, ATransactionThatCannotStartEndsOnlyTheCommand)
{
    // The transaction already open on the connection makes runInTransaction fail to start its own.
    // AppException must then show one Database Error dialog saying it could not be started,
    // without calling the terminate hook; rollback releases the held transaction before the
    // checks.
    QSqlDatabase conn = mainConnection();
    ASSERT_TRUE(conn.transaction()); // another piece of work holds the connection
    try {
        runInTransaction(conn, [] {});
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        AppException(e);
    }
    conn.rollback();
    EXPECT_EQ(terminations, 0);
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs.first().caption, QStringLiteral("Database Error"));
    EXPECT_TRUE(dlg.dialogs.first().lines.join('|').contains(QStringLiteral("could not be started")))
        << dlg.dialogs.first().lines.join('|').toStdString();
}

} // namespace
