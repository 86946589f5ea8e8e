// The tool windows as the program makes them: the Parks Administration window, the park list
// and the notes, with the work of the other subsystems connected to their commands.
#include "app/ToolWindows.h"

#include "HttpFake.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/MainBlock.h"
#include "core/ui/PnPQuery.h"
#include "database/Db.h"
#include "reference/ParkListQuery.h"
#include "reference/ProgramChoice.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "reference/ui/ParkNotesWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

class ProgramWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        {
            QSqlDatabase conn = db.open(QStringLiteral("program-windows-setup"));
            fill(conn);
        }
        closeDatabase(QStringLiteral("program-windows-setup"));
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Platform/PotaApiBaseUrl"), pota.baseUrl());
        store->setValue(QStringLiteral("Platform/WwffDirectoryUrl"), pota.baseUrl() + QStringLiteral("/wwff.csv"));
        store->setValue(QStringLiteral("Platform/CourtesyPauseMs"), QStringLiteral("0"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
    }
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
        DbQuery(conn).exec(
            QStringLiteral("INSERT INTO POTAPROG (PID, PNAME, PREFIX, PACTIVE) VALUES (1, 'Australia', 'VK', 'Y')"));
        insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
    }

    TAdminSheet *openAdmin()
    {
        started.mainWindow->action(QStringLiteral("acnParkAdmin"))->trigger();
        return dynamic_cast<TAdminSheet *>(started.mainWindow->toolWindows().adminSheet.get());
    }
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
    ProgramToolWindowMaker maker;
    StartedProgram started;
};

TEST_F(ProgramWindows, PotaDownloadFromParksAdministrationReachesTheListsAndTheParkList)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(admin->currentPrefix(), QStringLiteral("VK"));
    admin->AdminTheseParks1Click();
    TParkAdmin *list = parkAdmin();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->query()->rowCount(), 1);

    pota.setReply("GET", "/program/parks/VK", 200,
                  R"([{"reference": "VK-0001", "name": "First Park", "locationDesc": "AU-NS"}, {"reference": "VK-0002", "name": "New Park", "locationDesc": "AU-NS"}])");
    pota.setReply("GET", "/park/VK-0002", 200, R"({"entityId": 150, "entityName": "Australia", "locationName": "NSW"})");
    dlg.answer(ModalResult::mrOk);
    admin->DownloadthisPrefixPOTA1Click();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Download New Parks from POTA")});
    EXPECT_EQ(parks(), 2);
    EXPECT_TRUE(started.mainWindow->activityLogLines().contains(
        QStringLiteral("Committing changes....:1 new parks added and flagged reconciliation")));
    // Both windows show the new park without being reopened.
    int listed = 0;
    for (const AdminStore::ProgramRow &row : admin->programModel()->rows())
        if (row.prefix == QLatin1String("VK"))
            listed = row.pcount;
    EXPECT_EQ(listed, 2);
    list->AllFiltersOFF();
    DbQuery id(mainConnection(), QStringLiteral("SELECT ID FROM TOLVARLINK WHERE POTAID='VK-0002'"));
    id.exec();
    ASSERT_TRUE(id.next());
    EXPECT_TRUE(list->locate(id.value(0).toLongLong()));

    // An empty reply counts on the main window's error counter.
    pota.setReply("GET", "/program/parks/VK", 200, "[]");
    dlg.answer(ModalResult::mrOk);
    admin->DownloadthisPrefixPOTA1Click();
    EXPECT_EQ(started.mainWindow->errorCount(), 1);
    EXPECT_EQ(parks(), 2);
}

TEST_F(ProgramWindows, ParkListNotesOpenOnTheCurrentParkAfterPendingEditsAreKept)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    admin->AdminTheseParks1Click();
    TParkAdmin *list = parkAdmin();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->locate(1));
    list->EditParkNotes1Click();
    TParkNotes *notes = openParkNotes();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    notes->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList g_warnings;

TEST_F(ProgramWindows, ClosingFreesTheWindowsBeforeTheConnectionGoes)
{
    TAdminSheet *admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    admin->AdminTheseParks1Click();
    ASSERT_NE(parkAdmin(), nullptr);

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        g_warnings << m;
    });
    started.mainWindow->close();
    qInstallMessageHandler(previous);
    EXPECT_EQ(parkAdmin(), nullptr);
    EXPECT_EQ(started.mainWindow->toolWindows().widget(ToolWindow::AdminSheet), nullptr);
    for (const QString &w : g_warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("still in use"))) << w.toStdString();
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
    auto *panel = admin->findChild<QWidget *>(QStringLiteral("EmptyProgramsPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(admin->programModel()->rowCount(), 0);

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
    ASSERT_EQ(admin->currentProgramId(), 0);
    admin->AdminTheseParks1Click();
    TParkAdmin *list = parkAdmin();
    ASSERT_NE(list, nullptr);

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
    const QString dataDir = settings().srDataDir;
    const QString exportDir = settings().srExportDir;
    const auto files = [](const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const QStringList dataBefore = files(dataDir), exportBefore = files(exportDir);
    for (const auto &[window, name] : commands) {
        SCOPED_TRACE(name);
        dlg.messages.clear();
        dlg.dialogs.clear();
        dlg.answerWith([](const DialogRequest &) { return int(ModalResult::mrOk); });
        auto *command = window->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(command, nullptr);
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
