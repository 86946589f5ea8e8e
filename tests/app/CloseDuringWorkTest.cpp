// A window closed while its work runs (a download answering slowly): the work stops, the window
// closes once the work has unwound, nothing is used after it is gone, and the park list's
// pending edit is stored on the way.

#include "HttpFake.h"
#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "Wait.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "database/Db.h"
#include "reference/ParkListQuery.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "spotting/ui/JS8Spots.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

const QString kEdited = QStringLiteral("Edited Name");

// The program on a database of one program and one park, its services on one slow peer.
class SlowServicesProgram
{
public:
    void SetUp()
    {
        setDialogPresenter(&dlg);
        db.fill([&](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "Australia", "VK");
            insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
            // In the Spot Builder's default region, so that it has a park to check.
            DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='AU-NS' WHERE ID=1"));
            // A name the database refuses when it is stored.
            DbQuery(conn).exec(QStringLiteral("CREATE EXCEPTION REFUSED_NAME 'This name is refused'"));
            DbQuery(conn).exec(QStringLiteral(
                "CREATE TRIGGER REFUSE_NAME FOR TOLVARLINK BEFORE UPDATE AS BEGIN "
                "IF (NEW.PNAME = 'Refused Name') THEN EXCEPTION REFUSED_NAME; END"));
        });
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Platform/PotaApiBaseUrl"), peer.baseUrl());
        store->setValue(QStringLiteral("Platform/PnPBaseUrl"), peer.baseUrl());
        store->setValue(QStringLiteral("Platform/CourtesyPauseMs"), QStringLiteral("0"));
        // A request that is never stopped fails the test in seconds, not in a minute.
        store->setValue(QStringLiteral("Platform/NetTimeout"), QStringLiteral("8000"));
        store->sync();
        peer.setReply("GET", "/program/parks/AU", 200,
                      R"([{"reference": "VK-0001", "name": "First Park", "locationDesc": "AU-NS"},
                          {"reference": "VK-0002", "name": "New Park", "locationDesc": "AU-NS"}])");
        peer.setReply("GET", "/park/VK-0002", 200, R"({"entityId": 150, "entityName": "Australia"})");
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
        shell = started.mainWindow;
        AppExceptionHooks hooks;
        hooks.terminate = [this] { ++terminations; };
        setAppExceptionHooks(hooks);
    }
    void TearDown()
    {
        peer.release();
        setAppExceptionHooks({});
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
        resetTerminationRequest();
    }

    TAdminSheet *admin() { return heldWindow(shell->toolWindows().adminSheet, maker.adminSheet); }
    // Parks Administration and its park list on VK, park 1 renamed and not saved.
    void editInParkList()
    {
        shell->action(QStringLiteral("acnParkAdmin"))->trigger();
        ASSERT_NE(admin(), nullptr);
        admin()->AdminTheseParks1Click();
        TParkAdmin *list = admin()->parkList();
        ASSERT_NE(list, nullptr);
        list->AllFiltersOFF();
        ParkListQuery *q = list->query();
        const int row = q->rowOfId(1);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(q->setData(q->index(row, ParkListQuery::PNAME), kEdited));
        ASSERT_TRUE(q->hasPendingWork());
    }
    // Once `path` has been asked for, `whileHeld` runs; the peer never answers that request:
    // only a stop ends it.
    void whenAsked(const QByteArray &path, std::function<void()> whileHeld)
    {
        peer.hold("GET", path, [this, whileHeld = std::move(whileHeld)] {
            ++held;
            whileHeld();
        });
    }
    // Park 1's name as stored, read on a connection of its own (the program's may be closed).
    QString storedName()
    {
        QString name;
        db.fill([&](QSqlDatabase &conn) {
            DbQuery q(conn, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=1"));
            q.exec();
            if (q.next())
                name = q.value(0).toString();
        });
        return name;
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    HttpFake peer;
    RecordingWindowMaker maker;
    StartedProgram started;
    TfrmShell *shell = nullptr;
    int terminations = 0;
    int held = 0;
};

class CloseDuringWork : public ::testing::Test, public SlowServicesProgram
{
protected:
    void SetUp() override { SlowServicesProgram::SetUp(); }
    void TearDown() override { SlowServicesProgram::TearDown(); }
    int sigtermDuringDownload(int inFlight, int parks);
};

// As a menu runs a command: what it throws goes to the program's handler.
void asTheMenuDoes(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        AppException(e);
    }
}

struct CloseCase
{
    const char *name;
    // Starts the work; it returns once the work has ended.
    std::function<void(SlowServicesProgram &)> start;
    QByteArray heldPath;
    // The window closed while the request is held.
    std::function<QWidget *(SlowServicesProgram &)> window;
};

TEST_F(CloseDuringWork, AWindowClosedDuringItsDownloadClosesAfterItAndStoresTheEdit)
{
    const auto downloadPota = [](SlowServicesProgram &t) {
        t.dlg.answer(ModalResult::mrOk);
        t.admin()->DownloadthisPrefixPOTA1Click();
    };
    const auto listDownload = [](SlowServicesProgram &t) {
        t.dlg.answer(ModalResult::mrOk);
        t.admin()->parkList()->findChild<QAction *>(QStringLiteral("DownloadthisPrefix1"))->trigger();
    };
    const auto theAdmin = [](SlowServicesProgram &t) -> QWidget * { return t.admin(); };
    const auto theList = [](SlowServicesProgram &t) -> QWidget * { return t.admin()->parkList(); };
    const CloseCase cases[] = {
        {"Parks Administration during its POTA download", downloadPota, "/park/VK-0002", theAdmin},
        {"the park list during Parks Administration's download", downloadPota, "/park/VK-0002", theList},
        {"Parks Administration during the program list download",
         [](SlowServicesProgram &t) { t.admin()->DownloadProgramList1Click(); }, "/programs", theAdmin},
        {"the park list during its own popup download", listDownload, "/park/VK-0002", theList},
        {"Parks Administration during the park list's popup download", listDownload, "/park/VK-0002", theAdmin},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        SlowServicesProgram t;
        t.SetUp();
        const auto admin = [&t] { return t.admin(); };
        auto &dlg = t.dlg;
        auto &held = t.held;
        auto &terminations = t.terminations;
        TfrmShell *shell = t.shell;
        t.editInParkList();
        QPointer<QWidget> window = c.window(t);
        ASSERT_TRUE(window);
        QPointer<TAdminSheet> sheet = admin();
        QPointer<TParkAdmin> list = sheet->parkList();
        const bool closingTheSheet = window == sheet;
        bool closedAtOnce = true;
        t.whenAsked(c.heldPath, [&] { closedAtOnce = window->close(); });

        asTheMenuDoes([&] { c.start(t); });

        EXPECT_EQ(held, 1);
        // Not while the work ran: the window was still there for the code after the transfer.
        EXPECT_FALSE(closedAtOnce);
        ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        if (closingTheSheet) {
            EXPECT_FALSE(list) << "the park list outlived Parks Administration";
        }
        EXPECT_EQ(t.storedName(), kEdited);
        // The log said which park it was fetching; it must not leave that standing as added.
        const QStringList lines = shell->activityLogLines();
        if (lines.contains(QStringLiteral("Inserting POTA reference VK-0002: New Park"))) {
            EXPECT_TRUE(lines.contains(QStringLiteral("No new parks were added: the download did not finish.")));
        }
        EXPECT_FALSE(dlg.captions().contains(QStringLiteral("Database Error"))) << dlg.captions().join('|').toStdString();
        EXPECT_EQ(terminations, 0);
        EXPECT_FALSE(workRunning());
        // The program goes on: the main window still opens Parks Administration.
        shell->action(QStringLiteral("acnParkAdmin"))->trigger();
        EXPECT_NE(admin(), nullptr);
        t.TearDown();
    }
}

TEST_F(CloseDuringWork, ParksAdministrationStaysOpenWhileItsParkListCannotStoreItsEdit)
{
    editInParkList();
    QPointer<TAdminSheet> sheet = admin();
    QPointer<TParkAdmin> list = sheet->parkList();
    ParkListQuery *q = list->query();
    ASSERT_TRUE(q->setData(q->index(q->rowOfId(1), ParkListQuery::PNAME), QStringLiteral("Refused Name")));
    EXPECT_FALSE(sheet->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->query()->hasPendingWork());
    EXPECT_EQ(storedName(), QStringLiteral("First Park"));
    EXPECT_EQ(terminations, 0);
}

TEST_F(CloseDuringWork, TheSpotBuilderClosedDuringCheckSettingsStopsTheCheck)
{
    shell->action(QStringLiteral("acnJS8Spot"))->trigger();
    QPointer<QWidget> builder = shell->toolWindows().js8Spots.widget();
    ASSERT_TRUE(builder);
    bool closedAtOnce = true;
    // Held until the close: the check goes no further than the stopped request.
    peer.hold("GET", "/api/INFO/", [&] {
        ++held;
        closedAtOnce = builder->close();
    });
    builder->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    EXPECT_EQ(held, 1);
    EXPECT_FALSE(closedAtOnce);
    ASSERT_TRUE(waitUntil([&] { return !builder || !builder->isVisible(); }, 10000));
    EXPECT_FALSE(dlg.captions().contains(QStringLiteral("Check Park and Profile")))
        << "a stopped check gave a verdict";
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(workRunning());
}

TEST_F(CloseDuringWork, TheMainWindowClosedDuringADownloadStoresTheEdit)
{
    editInParkList();
    whenAsked("/park/VK-0002", [&] { shell->close(); });
    dlg.answer(ModalResult::mrOk);
    asTheMenuDoes([&] { admin()->DownloadthisPrefixPOTA1Click(); });
    EXPECT_EQ(held, 1);
    ASSERT_TRUE(
        waitUntil([&] { return !shell->isVisible() && shell->toolWindows().adminSheet.get() == nullptr; }, 10000));
    EXPECT_EQ(storedName(), kEdited);
    EXPECT_EQ(terminations, 0);
}

// "Download this Prefix (POTA)" of `parks` new parks, `inFlight` requests at once, every
// park's details held until the signal is in; the number of park requests that came.
int CloseDuringWork::sigtermDuringDownload(int inFlight, int parks)
{
    InstallTerminationHandlers();
    editInParkList();
    settings().irParkRequestsInFlight = inFlight;
    int parkRequests = 0;
    QJsonArray list{QJsonObject{{"reference", "VK-0001"}, {"name", "First Park"}, {"locationDesc", "AU-NS"}}};
    for (int i = 2; i < parks + 2; ++i)
        list.append(QJsonObject{{"reference", QStringLiteral("VK-%1").arg(i, 4, 10, QLatin1Char('0'))},
                                {"name", QStringLiteral("Park %1").arg(i)},
                                {"locationDesc", "AU-NS"}});
    peer.setReply("GET", "/program/parks/AU", 200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    peer.hold("GET", "/park/", [&] {
        if (++parkRequests == 1)
            ::raise(SIGTERM);
    });
    dlg.answer(ModalResult::mrOk);
    asTheMenuDoes([&] { admin()->DownloadthisPrefixPOTA1Click(); });
    EXPECT_TRUE(terminationRequested());
    EXPECT_TRUE(waitUntil([&] { return !shell->isVisible() && shell->toolWindows().adminSheet.get() == nullptr; },
                          10000));
    const int asked = parkRequests;
    peer.release();
    QCoreApplication::processEvents(); // arrivals still queued
    EXPECT_EQ(storedName(), kEdited);
    EXPECT_EQ(terminations, 0);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    return asked;
}

TEST_F(CloseDuringWork, ASigtermDuringADownloadStopsItAndStoresTheEdit)
{
    // One request at a time: after the signal, none is asked for.
    EXPECT_EQ(sigtermDuringDownload(1, 3), 1) << "the download went on after the signal";
}

TEST_F(CloseDuringWork, ASigtermDuringADownloadWithRequestsInFlightStartsNoMore)
{
    // Four on the wire when the signal comes, eight parks to ask for: no fifth is asked for.
    EXPECT_LE(sigtermDuringDownload(4, 8), 4) << "the download went on after the signal";
}

TEST_F(CloseDuringWork, MenusCloseAsUsualWhileWorkRuns)
{
    editInParkList();
    bool menuClosed = false;
    bool stopAsked = true;
    whenAsked("/park/VK-0002", [&] {
        // The way to "Stop Analysis/Update process" is a menu: it must close, and stop nothing.
        QMenu menu(shell);
        menu.addAction(QStringLiteral("Stop"));
        menu.popup(shell->geometry().center());
        menuClosed = menu.close();
        stopAsked = longLoopHost().stopRequested();
        peer.release();
    });
    dlg.answer(ModalResult::mrOk);
    asTheMenuDoes([&] { admin()->DownloadthisPrefixPOTA1Click(); });
    EXPECT_EQ(held, 1);
    EXPECT_TRUE(menuClosed);
    EXPECT_FALSE(stopAsked);
    DbQuery q(mainConnection(), QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0002'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(CloseDuringWork, AStopWhileNothingRunsIsNotKeptForTheNextWork)
{
    shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    EXPECT_FALSE(longLoopHost().stopRequested());
    editInParkList();
    dlg.answer(ModalResult::mrOk);
    asTheMenuDoes([&] { admin()->DownloadthisPrefixPOTA1Click(); });
    DbQuery q(mainConnection(), QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE POTAID='VK-0002'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1) << "the download was stopped by a stop asked before it";
}

} // namespace
