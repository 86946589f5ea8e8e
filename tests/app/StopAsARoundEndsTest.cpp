// "Download this Prefix (POTA)" asks for the parks' details a few at once, in rounds: a close of
// the main window or "Stop Analysis/Update process" that comes just as a round's requests have
// ended is kept for the run, so that no further round is asked for and the run says it stopped.

#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "Wait.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "database/Db.h"
#include "reference/ui/AdminSheet.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int kNewParks = 60;

QString parkRef(int i)
{
    return QStringLiteral("VK-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The POTA directory on loopback; each park's details come after a while, as from a slow
// service, so that the run needs several rounds.
class SlowDirectory
{
public:
    SlowDirectory()
    {
        QJsonArray list{QJsonObject{{"reference", parkRef(1)}, {"name", "First Park"}, {"locationDesc", "AU-NS"}}};
        for (int i = 2; i < kNewParks + 2; ++i)
            list.append(QJsonObject{
                {"reference", parkRef(i)}, {"name", QStringLiteral("Park %1").arg(i)}, {"locationDesc", "AU-NS"}});
        const std::string listBody = QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
        m_server.set_keep_alive_timeout(1);
        m_server.Get("/program/parks/AU", [listBody](const httplib::Request &, httplib::Response &res) {
            res.set_content(listBody, "application/json");
        });
        m_server.Get("/park/.*", [this](const httplib::Request &, httplib::Response &res) {
            ++m_parkRequests;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            res.set_content(R"({"entityId": 150, "entityName": "Australia"})", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~SlowDirectory()
    {
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int parkRequests() const { return m_parkRequests; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<int> m_parkRequests{0};
};

// Runs `act` once, on the window's thread, at the moment a worker's transfer has ended and the
// loop waiting on it is told so, before that loop has seen anything else: the first such moment
// after a park's details were asked for is the end of the first round.
class AtTheEndOfTheFirstRound : public QObject
{
public:
    AtTheEndOfTheFirstRound(const SlowDirectory &peer, std::function<void()> act) : m_peer(peer), m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~AtTheEndOfTheFirstRound() override { qApp->removeEventFilter(this); }
    int askedBefore = -1; // the park requests asked for before `act` ran; -1: it did not run

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (askedBefore < 0 && event->type() == QEvent::MetaCall && qobject_cast<QEventLoop *>(watched) &&
            m_peer.parkRequests() > 0) {
            askedBefore = m_peer.parkRequests();
            m_act();
        }
        return false;
    }

private:
    const SlowDirectory &m_peer;
    std::function<void()> m_act;
};

// The program on a database of one program and its one known park.
struct Program
{
    void start()
    {
        setDialogPresenter(&dlg);
        db.fill([](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "Australia", "VK");
            insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
        });
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Platform/PotaApiBaseUrl"), peer.baseUrl());
        store->setValue(QStringLiteral("Platform/CourtesyPauseMs"), QStringLiteral("0"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
        shell = started.mainWindow;
        settings().irParkRequestsInFlight = 4;
        AppExceptionHooks hooks;
        hooks.terminate = [this] { ++terminations; };
        setAppExceptionHooks(hooks);
    }
    ~Program()
    {
        setAppExceptionHooks({});
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
    }
    TAdminSheet *admin() { return heldWindow(shell->toolWindows().adminSheet, maker.adminSheet); }
    int storedParks()
    {
        int n = -1;
        db.fill([&](QSqlDatabase &conn) {
            DbQuery q(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK"));
            q.exec();
            if (q.next())
                n = q.value(0).toInt();
        });
        return n;
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    SlowDirectory peer;
    RecordingWindowMaker maker;
    StartedProgram started;
    TfrmShell *shell = nullptr;
    int terminations = 0;
};

struct StopCase
{
    const char *name;
    std::function<void(TfrmShell &)> act;
    bool closes;
};

TEST(StopAsARoundEnds, IsKeptForTheRunAndNoFurtherRoundIsAskedFor)
{
    const StopCase cases[] = {
        {"the main window closed", [](TfrmShell &shell) { shell.close(); }, true},
        {"Stop Analysis/Update process",
         [](TfrmShell &shell) { shell.action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger(); }, false},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        Program t;
        t.start();
        ASSERT_NE(t.shell, nullptr);
        t.shell->action(QStringLiteral("acnParkAdmin"))->trigger();
        ASSERT_NE(t.admin(), nullptr);
        AtTheEndOfTheFirstRound stopper(t.peer, [&] { c.act(*t.shell); });
        t.dlg.answer(ModalResult::mrOk);
        try {
            t.admin()->DownloadthisPrefixPOTA1Click();
        } catch (const std::exception &e) {
            AppException(e);
        }
        const QStringList lines = t.shell->activityLogLines();
        const int asked = t.peer.parkRequests();

        ASSERT_GT(stopper.askedBefore, 0) << "no round ended";
        ASSERT_LT(stopper.askedBefore, kNewParks) << "one round asked for every park: no next round to hold back";
        EXPECT_EQ(asked, stopper.askedBefore) << "a further round was asked for";
        EXPECT_TRUE(lines.contains(QStringLiteral("Download stopped by user prematurely....")))
            << lines.join('\n').toStdString();
        // The parks whose details were in hand went in whole.
        EXPECT_TRUE(
            lines.contains(QStringLiteral("Committing changes....:%1 new parks added and flagged reconciliation")
                               .arg(stopper.askedBefore)))
            << lines.join('\n').toStdString();
        EXPECT_EQ(t.storedParks(), 1 + stopper.askedBefore);
        EXPECT_FALSE(longLoopHost().stopRequested());
        if (c.closes) {
            EXPECT_TRUE(waitUntil(
                [&] { return !t.shell->isVisible() && t.shell->toolWindows().adminSheet.get() == nullptr; }, 10000));
        } else {
            EXPECT_TRUE(t.shell->isVisible());
        }
        EXPECT_FALSE(workRunning());
        EXPECT_EQ(t.terminations, 0);
    }
}

} // namespace
