// The tool windows as the program makes them: the Parks Administration window, the park list
// and the notes, with the work of the other subsystems connected to their commands.

#include "HttpFake.h"
#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "database/Db.h"
#include "reference/ParkListQuery.h"
#include "reference/ProgramChoice.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ContactHistory.h"
#include "reference/ui/DuplicateAuditWindow.h"
#include "reference/ui/ParkList.h"
#include "reference/ui/ParkNotesWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Starts the whole program on a temporary database with a fake HTTP server in place of the POTA,
// ParksnPeaks and WWFF directory addresses, then drives Parks Administration, the park list, its
// notes, contact history and duplicate audit through their actions and click handlers.
// ProgramWindows writes the settings before StartProgram and makes the data through the virtual
// fill, which ParkListEdits overrides with four named parks and FirstInstall with nothing. Each
// test checks what the commands leave: rows counted in the database, recorded dialog captions and
// messages, requests the fake received, files in the data and export folders, and which park the
// list holds current.
class ProgramWindows : public ::testing::Test
{
protected:
    // The dialog presenter is set before the data and the program, so dialogs shown during start
    // are recorded. The POTA, ParksnPeaks and WWFF directory addresses point at the HttpFake and
    // the courtesy pause is 0 ms, all synced before StartProgram reads them.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        db.fill([&](QSqlDatabase &conn) {
            // fill is virtual and called from SetUp, not the constructor, so a derived fixture's
            // override is the one that runs.
            fill(conn);
        });
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Platform/PotaApiBaseUrl"), pota.baseUrl());
        store->setValue(QStringLiteral("Platform/PnPBaseUrl"), pota.baseUrl());
        store->setValue(QStringLiteral("Platform/WwffDirectoryUrl"), pota.baseUrl() + QStringLiteral("/wwff.csv"));
        store->setValue(QStringLiteral("Platform/CourtesyPauseMs"), QStringLiteral("0"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
    }
    // Deletes the main window before the data module, then resets the window maker and presenter
    // so no other test sees this test's fakes.
    void TearDown() override
    {
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
    }

    // One program with one park; a first install has neither.
    virtual void fill(QSqlDatabase conn)
    {
        insertTestProgram(conn, 1, "Australia", "VK");
        insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
    }

    // Fires acnParkAdmin on the main window and returns the window through heldWindow, from the
    // tool-window slot and the maker's record; callers check it for nullptr.
    TAdminSheet *openAdmin()
    {
        started.mainWindow->action(QStringLiteral("acnParkAdmin"))->trigger();
        return heldWindow(started.mainWindow->toolWindows().adminSheet, maker.adminSheet);
    }
    // -1 when the count query yields no row, so a failed read never equals a real count.
    int parks()
    {
        DbQuery q(mainConnection(), QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK"));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    HttpFake pota;
    RecordingWindowMaker maker;
    StartedProgram started;
};

TEST_F(ProgramWindows, PotaDownloadFromParksAdministrationReachesTheListsAndTheParkList)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    // VK, the one program in the data, is current.
    ASSERT_EQ(admin->currentPrefix(), QStringLiteral("VK"));
    admin->AdminTheseParks1Click();
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->query()->rowCount(), 1);

    // The program list reply holds the stored VK-0001 and the new VK-0002, and a park reply is set
    // only for VK-0002, so one park is added and the total becomes 2.
    pota.setReply(
        "GET", "/program/parks/AU", 200,
        R"([{"reference": "VK-0001", "name": "First Park", "locationDesc": "AU-NS"}, {"reference": "VK-0002", "name": "New Park", "locationDesc": "AU-NS"}])");
    pota.setReply("GET", "/park/VK-0002", 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "NSW"})");
    // mrOk answers the one Download New Parks from POTA question.
    dlg.answer(ModalResult::mrOk);
    admin->DownloadthisPrefixPOTA1Click();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Download New Parks from POTA")});
    EXPECT_EQ(parks(), 2);
    EXPECT_TRUE(started.mainWindow->activityLogLines().contains(
        QStringLiteral("Committing changes....:1 new parks added and flagged reconciliation")));
    // Both windows show the new park without being reopened.
    int listed = 0;
    // The VK row's pcount is read from the model Parks Administration already holds, not from a
    // new window.
    for (const AdminStore::ProgramRow &row : admin->programModel()->rows())
        if (row.prefix == QLatin1String("VK"))
            listed = row.pcount;
    EXPECT_EQ(listed, 2);
    // Filters are off so the new park can be located by its stored id whatever the list's filters
    // hold.
    list->AllFiltersOFF();
    DbQuery id(mainConnection(), QStringLiteral("SELECT ID FROM TOLVARLINK WHERE POTAID='VK-0002'"));
    id.exec();
    ASSERT_TRUE(id.next());
    EXPECT_TRUE(list->locate(id.value(0).toLongLong()));

    // An empty reply counts on the main window's error counter.
    pota.setReply("GET", "/program/parks/AU", 200, "[]");
    dlg.answer(ModalResult::mrOk);
    admin->DownloadthisPrefixPOTA1Click();
    // The empty reply adds nothing: the park count stays 2 and the main window's error counter
    // rises to 1.
    EXPECT_EQ(started.mainWindow->errorCount(), 1);
    EXPECT_EQ(parks(), 2);
}

TEST_F(ProgramWindows, ParkListNotesOpenOnTheCurrentParkAfterPendingEditsAreKept)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    admin->AdminTheseParks1Click();
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->locate(1));
    // EditParkNotes1Click opens the notes for the current park 1; closing them and sending the
    // DeferredDelete events frees the window inside the test.
    list->EditParkNotes1Click();
    TParkNotes *notes = list->parkNotes();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    notes->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The notes window and the contact history show the park list's current park, wherever the
// list moves; an edit in hand survives a re-read of the same park.
TEST_F(ProgramWindows, NotesAndContactHistoryFollowTheParkList)
{
    // The second park and one contact for its VKFF reference are added through the main connection
    // before Parks Administration opens.
    insertTestPark(mainConnection(), 2, "VK", "VKFF-0002", "VK-0002", "Second Park");
    DbQuery(mainConnection())
        .exec(QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (1, 'VKFF-0002', 'VK2SEC')"));
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->locate(1));
    list->EditParkNotes1Click();
    TParkNotes *notes = list->parkNotes();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->parkId(), 1);
    list->ViewQSOHistory1Click();
    auto *history = list->findChild<TQSOHistory *>();
    ASSERT_NE(history, nullptr);
    // Park 1 has no contact, so the history starts empty.
    EXPECT_TRUE(history->model()->rows().isEmpty());

    // Moving to park 2 moves both windows: the name field shows Second Park and the history its
    // one contact, VK2SEC.
    ASSERT_TRUE(list->locate(2));
    EXPECT_EQ(notes->parkId(), 2);
    EXPECT_EQ(notes->findChild<QLineEdit *>(QStringLiteral("edPNAME"))->text(), QStringLiteral("Second Park"));
    ASSERT_EQ(history->model()->rows().size(), 1);
    EXPECT_EQ(history->model()->rows().first().dxcall, QStringLiteral("VK2SEC"));

    // Moved by the grid, as a click or an arrow key moves it.
    auto *grid = list->findChild<QTableView *>(QStringLiteral("vexaGrid1"));
    ASSERT_NE(grid, nullptr);
    const int first = list->query()->rowOfId(1);
    grid->setCurrentIndex(list->query()->index(first, ParkListQuery::PNAME));
    EXPECT_EQ(notes->parkId(), 1);
    EXPECT_TRUE(history->model()->rows().isEmpty());

    auto *editor = notes->findChild<QTextEdit *>(QStringLiteral("DBRichViewEdit1"));
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("Gate locked after dark"));
    // refresh keeps park 1 current, so the notes window stays on it and its editor keeps the typed
    // text.
    list->query()->refresh();
    EXPECT_EQ(notes->parkId(), 1);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Gate locked after dark"));

    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Locate this WWFFID/POTAID" of the duplicate audit orders the park list by that reference, so
// that the parks sharing it stand side by side, the first of them current.
TEST_F(ProgramWindows, LocatingADuplicateOrdersTheParkListByItsReference)
{
    // Parks 2 and 3 share POTA reference VK-0005, and parks 4 and 5 share WWFF reference
    // VKFF-0009; the first of each pair, 2 and 4, is expected current after the locate.
    insertTestPark(mainConnection(), 2, "VK", "VKFF-0002", "VK-0005", "Alpha Park");
    insertTestPark(mainConnection(), 3, "VK", "VKFF-0003", "VK-0005", "Zulu Park");
    insertTestPark(mainConnection(), 4, "VK", "VKFF-0009", "VK-0006", "Beta Park");
    insertTestPark(mainConnection(), 5, "VK", "VKFF-0009", "VK-0007", "Yankee Park");
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    admin->OpenDupeAudit1Click();
    TDupeAudit *audit = admin->dupeAudit();
    ASSERT_NE(audit, nullptr);

    struct Case
    {
        const char *name;
        // A pointer to one of the audit's click handlers, called through ->* in the loop.
        void (TDupeAudit::*locate)();
        // The ordering the list's query must report after the locate: 2 for a POTAID, 1 for a
        // WWFFID.
        int ordering;
        QString reference;
        qint64 firstId;
    };
    const Case cases[] = {
        {"POTAID", &TDupeAudit::LocatethisPOTAID1Click, 2, QStringLiteral("VK-0005"), 2},
        {"WWFFID", &TDupeAudit::LocatethisWWFFID1Click, 1, QStringLiteral("VKFF-0009"), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ordering 3 is set before each locate, so the check shows the locate changed it.
        list->query()->setOrdering(3);
        (audit->*c.locate)();
        EXPECT_EQ(list->query()->ordering(), c.ordering);
        ASSERT_EQ(list->currentParkId(), c.firstId);
        const int row = list->query()->rowOfId(c.firstId);
        // The row just after the current one must carry the same reference; a null row fails the
        // case.
        const ParkRow *next = list->query()->row(row + 1);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(c.ordering == 1 ? next->wwff : next->pota, c.reference);
    }
}

// A shared file of another prefix moves the program list and the park list to that prefix,
// which then shows the reconciled parks with every other filter off.
TEST_F(ProgramWindows, ImportingAnotherPrefixShowsItsReconciledParks)
{
    // ZL is added with one park, 20, under the name Old Kiwi Name.
    insertTestProgram(mainConnection(), 2, "New Zealand", "ZL");
    insertTestPark(mainConnection(), 20, "ZL", "ZLFF-0001", "ZL-0001", "Old Kiwi Name");
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(admin->currentPrefix(), QStringLiteral("VK"));
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    // The region and notes filters on, as a user may have left them.
    list->ListAllforPREFIXClick();
    list->flagFilterClick(ParkFilters::Notes);
    ASSERT_TRUE(settings().bmFilterRegion);
    ASSERT_TRUE(settings().bmFilterNotes);

    QTemporaryDir dir;
    // The file name carries ZL and New Zealand; the file holds two pipe-separated rows, park 20
    // with a new name and a new park 21.
    const QString path = dir.filePath(QStringLiteral("ZL1AB_Tolvar_ZL_New Zealand.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("20|\"ZLFF-0001\"|\"ZL\"|\"ZL-0001\"|\"Kiwi Park\"|||||||\"\"|\"\"\r\n"
               "21|\"ZLFF-0002\"|\"ZL\"|\"ZL-0002\"|\"Tui Park\"|||||||\"\"|\"\"\r\n");
    file.close();
    // The chooser lives on this test's stack, so it is installed only around ImportPrefix1Click
    // and reset right after.
    PresetFileChooser chooser;
    chooser.setNextFileName(path);
    setFileChooser(&chooser);
    dlg.answer(ModalResult::mrOk);
    admin->ImportPrefix1Click();
    setFileChooser(nullptr);

    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Import from Update File")});
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Updated parks are marked with Reonciliation Flag (blue)...\n"
                                                       "Parks to be deleted are marked InActive (green).")});
    // After the import both windows are on ZL with both its parks counted, the reconciliation
    // filter is on, notes and region are off, and the menu items match those settings.
    EXPECT_EQ(admin->currentPrefix(), QStringLiteral("ZL"));
    EXPECT_EQ(list->query()->prefix(), QStringLiteral("ZL"));
    EXPECT_EQ(list->query()->totalCount(), 2);
    EXPECT_TRUE(settings().bmFilterRecon);
    EXPECT_FALSE(settings().bmFilterNotes);
    EXPECT_FALSE(settings().bmFilterRegion);
    EXPECT_EQ(list->query()->ordering(), 3);
    EXPECT_TRUE(list->findChild<QAction *>(QStringLiteral("FilteronReconciliation1"))->isChecked());
    EXPECT_FALSE(list->findChild<QAction *>(QStringLiteral("FilteronParkNotes1"))->isChecked());
    EXPECT_EQ(list->findChild<QAction *>(QStringLiteral("ListAllforPREFIX"))->text(),
              QStringLiteral("List for this REGION"));
}

// One selected row is a selection like several: the POTA and ParksnPeaks refreshes ask first,
// skip a POTA placeholder and count, and the current park is not what they refresh.
TEST_F(ProgramWindows, OneSelectedParkIsRefreshedAsASelection)
{
    // Park 2 is the POTA placeholder; replies are set only for park 1, one from POTA and one from
    // ParksnPeaks.
    insertTestPark(mainConnection(), 2, "VK", "VKFF-0000", "VK-0000", "Placeholder Park");
    pota.setReply(
        "GET", "/park/VK-0001", 200,
        R"({"name": "First", "parktypeDesc": "Park", "referencePrefix": "VK", "locationDesc": "AU-NS", "entityId": 150})");
    pota.setReply("GET", "/api/INFO/VKFF-0001", 200, R"([{"FullName": "First Park PnP", "State": "VK2"}])");
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    auto *grid = list->findChild<QTableView *>(QStringLiteral("vexaGrid1"));
    ASSERT_NE(grid, nullptr);
    // The park `selected` alone selected, the other one current.
    const auto selectOnly = [&](qint64 selected, qint64 current) {
        ParkListQuery *q = list->query();
        grid->selectionModel()->setCurrentIndex(q->index(q->rowOfId(current), ParkListQuery::PNAME),
                                                QItemSelectionModel::NoUpdate);
        grid->selectionModel()->select(q->index(q->rowOfId(selected), ParkListQuery::PNAME),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(list->selectedIds(), QList<qint64>{selected});
        ASSERT_EQ(list->currentParkId(), current);
    };
    // A park's stored name by id, empty when the id has no row.
    const auto name = [](qint64 id) {
        DbQuery q(mainConnection(), QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=:ID"));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    };

    struct Case
    {
        const char *name;
        const char *action;
        qint64 selected, current;
        QString caption, message;
        qint64 changed; // the park whose name the refresh wrote, 0: none
        QString newName;
    };
    // Each case selects one park and makes the other current: the placeholder alone gives 0 parks
    // updated, park 1 alone gives 1, with the name each refresh is expected to store.
    const Case cases[] = {
        {"POTA placeholder", "RefreshParkdetailsfromPOTA1", 2, 1, QStringLiteral("Update from POTA"),
         QStringLiteral("0 parks updated"), 0, QString()},
        {"POTA park", "RefreshParkdetailsfromPOTA1", 1, 2, QStringLiteral("Update from POTA"),
         QStringLiteral("1 parks updated"), 1, QStringLiteral("First Park")},
        {"ParksnPeaks park", "RefreshParkdetailsfromParksnPeaks1", 1, 2, QStringLiteral("Update from ParksnPeaks"),
         QStringLiteral("1 parks updated"), 1, QStringLiteral("First Park PnP")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        selectOnly(c.selected, c.current);
        dlg.dialogs.clear();
        dlg.messages.clear();
        // The request count before the command lets the placeholder case check that the fake got
        // no new request.
        const auto asked = pota.requests().size();
        dlg.answer(ModalResult::mrOk);
        list->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        EXPECT_EQ(dlg.captions(), QStringList{c.caption});
        EXPECT_EQ(dlg.messages, QStringList{c.message});
        if (c.changed)
            EXPECT_EQ(name(c.changed), c.newName);
        else
            EXPECT_EQ(pota.requests().size(), asked); // the placeholder is not asked for
        // Park 2 keeps its name in every case, whether it is the selected park or the current one.
        EXPECT_EQ(name(2), QStringLiteral("Placeholder Park"));
    }
}

// The multi-row logger file and the ParksnPeaks submission export clear the grid selection once
// they have gone through it; declined, the selection stays. The entity update runs with the
// main window in front.
TEST_F(ProgramWindows, MultiRowCommandsClearTheSelectionAndTheEntityUpdateShowsTheMainWindow)
{
    // A second park so the grid can select two rows.
    insertTestPark(mainConnection(), 2, "VK", "VKFF-0002", "VK-0002", "Second Park");
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    auto *grid = list->findChild<QTableView *>(QStringLiteral("vexaGrid1"));
    ASSERT_NE(grid, nullptr);
    {
        // A WWFF directory file with one line for VKFF-0001 is written to the data folder; leaving
        // the block closes it before the commands run.
        QFile directory(QDir(settings().srDataDir).filePath(QStringLiteral("WWFF_Directory.csv")));
        ASSERT_TRUE(directory.open(QIODevice::WriteOnly));
        directory.write("VKFF-0001,active,First Park,VKFF,VK,VK-NSW,,OC,,QF56,-33.5,150.5,\"II National Park\"\r\n");
    }

    struct Case
    {
        const char *name;
        const char *action;
        int answer;
        QString caption;
        bool cleared;
    };
    // Each case selects both rows and answers the command's one dialog: mrCancel must leave ids 1
    // and 2 selected, mrOk must leave no selection after the command.
    const Case cases[] = {
        {"POTA logger files declined", "CreatePOTAN1MMLoggerudcfile1", ModalResult::mrCancel,
         QStringLiteral("Create POTA N1MMLogger+ .udc File(s)"), false},
        {"POTA logger files", "CreatePOTAN1MMLoggerudcfile1", ModalResult::mrOk,
         QStringLiteral("Create POTA N1MMLogger+ .udc File(s)"), true},
        {"WWFF logger files", "CreateWWFFN1MMLoggerudcfile1", ModalResult::mrOk,
         QStringLiteral("Create WWFF N1MMLogger+ .udc File(s)"), true},
        {"submission export declined", "ExportSelectedforParksnPeaksSubmission1", ModalResult::mrCancel,
         QStringLiteral("Multi-Delete Parks"), false},
        {"submission export", "ExportSelectedforParksnPeaksSubmission1", ModalResult::mrOk,
         QStringLiteral("Multi-Delete Parks"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid->selectAll();
        ASSERT_EQ(list->selectedIds().size(), 2);
        dlg.dialogs.clear();
        dlg.answer(c.answer);
        list->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        EXPECT_EQ(dlg.captions(), QStringList{c.caption});
        EXPECT_EQ(list->selectedIds(), c.cleared ? QList<qint64>() : (QList<qint64>{1, 2}));
    }
    // The accepted submission export leaves ParksnPeaksExport.csv in the data folder.
    EXPECT_TRUE(QFile::exists(QDir(settings().srDataDir).filePath(QStringLiteral("ParksnPeaksExport.csv"))));

    // Both parks get an entity reply, and the park list is made the active window first, so the
    // later check shows the main window came to the front.
    for (const char *path : {"/park/VK-0001", "/park/VK-0002"})
        pota.setReply("GET", path, 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "NSW"})");
    list->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), list);
    list->findChild<QAction *>(QStringLiteral("UpdateEntityData1"))->trigger();
    EXPECT_TRUE(started.mainWindow->activityLogLines().contains(
        QStringLiteral("2 Parks updated for EntityIDs and Locations..")));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), started.mainWindow);
}

// Global because qInstallMessageHandler takes a plain function pointer, which only a lambda
// without captures converts to.
QStringList g_warnings;

TEST_F(ProgramWindows, ClosingFreesTheWindowsBeforeTheConnectionGoes)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    admin->AdminTheseParks1Click();
    QPointer<TParkAdmin> list = admin->parkList();
    ASSERT_TRUE(list);

    g_warnings.clear();
    // Every Qt message sent while the main window closes is collected, and the earlier handler is
    // restored before the checks.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        g_warnings << m;
    });
    started.mainWindow->close();
    qInstallMessageHandler(previous);
    // The close must delete the park list and empty the AdminSheet slot, and no collected message
    // may contain still in use.
    EXPECT_FALSE(list);
    EXPECT_EQ(started.mainWindow->toolWindows().widget(ToolWindow::AdminSheet), nullptr);
    for (const QString &w : g_warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("still in use"))) << w.toStdString();
}

// ---- deleting and inserting in the park list

class ParkListEdits : public ProgramWindows
{
protected:
    // Four VK parks with ids 1 to 4, all set to region AU-NS.
    void fill(QSqlDatabase conn) override
    {
        insertTestProgram(conn, 1, "Australia", "VK");
        // Listed by name: Alpha (1), Bravo (2), Charlie (3), Delta (4).
        const char *names[] = {"Alpha Park", "Bravo Park", "Charlie Park", "Delta Park"};
        for (int i = 0; i < 4; ++i)
            insertTestPark(conn, i + 1, "VK", QStringLiteral("VKFF-000%1").arg(i + 1).toLatin1().constData(),
                           QStringLiteral("VK-000%1").arg(i + 1).toLatin1().constData(), names[i]);
        DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='AU-NS'"));
        // With the generator at 100, a park inserted by the test gets an id above 100, apart from
        // the four made here.
        DbQuery(conn).exec(QStringLiteral("SET GENERATOR GEN_TOLVAR_ID TO 100"));
    }
    // Parks Administration's counts for VK and for its region AU-NS.
    std::pair<int, int> counts(TAdminSheet *admin) const
    {
        int program = -1, region = -1;
        for (const AdminStore::ProgramRow &r : admin->programModel()->rows())
            if (r.prefix == QLatin1String("VK"))
                program = r.pcount;
        for (const AdminStore::RegionRow &r : admin->regionModel()->rows())
            if (r.region == QLatin1String("AU-NS"))
                region = r.parks;
        return {program, region};
    }
};

// The next row becomes current (the one before when the last goes), and Parks Administration's
// counts follow every delete and insert without sending the list back to its first row.
TEST_F(ParkListEdits, DeletingMovesToTheNextParkAndTheCountsFollow)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    admin->AdminTheseParks1Click();
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);
    // The cases below depend on the list being ordered by name.
    ASSERT_EQ(list->query()->ordering(), ParkListQuery::kInitialOrdering); // by name
    EXPECT_EQ(counts(admin), std::make_pair(4, 4));

    struct Case
    {
        qint64 deleted, current;
        int left;
    };
    // The cases run in order on the same list, each starting from what the one before left: 4
    // parks, then 3, 2 and 1.
    const Case cases[] = {
        {2, 3, 3}, // Bravo: Charlie comes next
        {4, 3, 2}, // Delta, the last row: Charlie before it
        {1, 3, 1}, // Alpha, the first row: Charlie
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted);
        // A click on the park's row.
        auto *grid = list->findChild<QTableView *>(QStringLiteral("vexaGrid1"));
        ASSERT_NE(grid, nullptr);
        grid->selectRow(list->query()->rowOfId(c.deleted));
        ASSERT_EQ(list->currentParkId(), c.deleted);
        dlg.dialogs.clear();
        list->Delete1Click(); // "Delete this Park" and the query's own question: the first button
        EXPECT_EQ(dlg.captions().value(0), QStringLiteral("Delete this Park"));
        EXPECT_EQ(parks(), c.left);
        EXPECT_EQ(list->currentParkId(), c.current);
        EXPECT_EQ(list->selectedIds(), QList<qint64>{c.current});
        // Both counts equal the parks left, since every park is in VK and in AU-NS.
        EXPECT_EQ(counts(admin), std::make_pair(c.left, c.left));
    }

    // insertPark adds a park with an id above the generator's 100 and the counts show 2 at once;
    // BtnCancelClick then removes it, back to 1.
    list->insertPark();
    const qint64 added = list->currentParkId();
    EXPECT_GT(added, 100);
    EXPECT_EQ(counts(admin), std::make_pair(2, 2));
    EXPECT_EQ(list->currentParkId(), added); // the counts' refresh leaves the list where it is
    list->BtnCancelClick(); // drops the new park again
    EXPECT_EQ(parks(), 1);
    EXPECT_EQ(counts(admin), std::make_pair(1, 1));
}

// ---- a first install: no award programs, no parks

class FirstInstall : public ProgramWindows
{
protected:
    void fill(QSqlDatabase) override {}
};

TEST_F(FirstInstall, ParksAdministrationOffersTheProgramListAndShowsWhatItBrings)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    // EmptyProgramsPanel shows while the program model has no rows.
    auto *panel = admin->findChild<QWidget *>(QStringLiteral("EmptyProgramsPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(admin->programModel()->rowCount(), 0);

    // The /programs reply lists VK and ZL; one click must send exactly that one request and show
    // no dialog or message.
    pota.setReply("GET", "/programs", 200,
                  R"([{"programId": 5, "programName": "Australia", "programPrefix": "VK", "isActive": 1}, )"
                  R"({"programId": 18, "programName": "New Zealand", "programPrefix": "ZL", "isActive": 1}])");
    admin->findChild<QPushButton *>(QStringLiteral("BtnDownloadPrograms"))->click();

    ASSERT_EQ(pota.requests().size(), 1);
    EXPECT_EQ(pota.requests().at(0).path, QByteArray("/programs"));
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(panel->isVisible());
    // Programs without parks: the list shows them all so that one can be chosen.
    QStringList prefixes;
    for (const AdminStore::ProgramRow &row : admin->programModel()->rows())
        prefixes << row.prefix;
    EXPECT_EQ(prefixes, (QStringList{QStringLiteral("VK"), QStringLiteral("ZL")}));
    EXPECT_TRUE(admin->findChild<QAction *>(QStringLiteral("ViewAll1"))->isChecked());
    EXPECT_EQ(admin->currentPrefix(), QStringLiteral("VK"));

    // Reopened on a database that has programs, the offer stays away.
    admin->BtnCancelClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    EXPECT_FALSE(admin->findChild<QWidget *>(QStringLiteral("EmptyProgramsPanel"))->isVisible());
}

// Every command that works on a program's prefix says once that none is chosen, and does
// nothing else: no request, no file, no question.
TEST_F(FirstInstall, CommandsThatNeedAProgramSaySoAndDoNothing)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    // A program id of 0 means none is chosen.
    ASSERT_EQ(admin->currentProgramId(), 0);
    admin->AdminTheseParks1Click();
    TParkAdmin *list = admin->parkList();
    ASSERT_NE(list, nullptr);

    // Each action is paired with its window, since findChild searches only that window's children;
    // the main window and Parks Administration each have their own CheckforapprovedUpdates1.
    const QPair<QObject *, const char *> commands[] = {
        {admin, "DownloadthisPrefixPOTA1"},
        {admin, "UpdateParkDetailsPOTA1"},
        {admin, "DownloadthisPrefixWWFF1"},
        {admin, "CreateLog4OMAwardsFile1"},
        {admin, "CheckforapprovedUpdates1"},
        {admin, "ExportthisPrefix1"},
        {admin, "DeleteAllParks1"},
        {admin, "SetDefaultPrefixProgram1"},
        {started.mainWindow, "CheckforapprovedUpdates1"},
        {list, "DownloadthisPrefix1"},
        {list, "UpdateEntityData1"},
    };
    // The file lists of the data and export folders are taken first, so each command can be
    // checked to have written none.
    const QString dataDir = settings().srDataDir;
    const QString exportDir = settings().srExportDir;
    const auto files = [](const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const QStringList dataBefore = files(dataDir), exportBefore = files(exportDir);
    for (const auto &[window, name] : commands) {
        SCOPED_TRACE(name);
        dlg.messages.clear();
        dlg.dialogs.clear();
        // answerWith returns mrOk for any dialog, so a command that asked would go ahead, and the
        // empty captions check would catch the question.
        dlg.answerWith([](const DialogRequest &) { return int(ModalResult::mrOk); });
        auto *command = window->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(command, nullptr);
        // Each action is enabled first, so the trigger reaches the command even if the window had
        // disabled it.
        command->setEnabled(true);
        command->trigger();
        EXPECT_EQ(dlg.messages, QStringList{noProgramChosenMessage()});
        EXPECT_TRUE(dlg.captions().isEmpty()) << dlg.captions().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(pota.requests().isEmpty());
        EXPECT_EQ(files(dataDir), dataBefore);
        EXPECT_EQ(files(exportDir), exportBefore);
    }
}

} // namespace
