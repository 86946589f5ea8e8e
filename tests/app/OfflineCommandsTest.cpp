// The program without internet: every command that asks an outside service ends with one
// line naming the service and the cause, and no crash report is written.

#include "HttpFake.h"
#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/CrashReport.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "spotting/SpotFeed.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The Spot Builder opened from the main window, and its "Check settings" clicked.
void clickCheckSettings(TfrmShell *shell)
{
    shell->action(QStringLiteral("acnJS8Spot"))->trigger();
    QWidget *builder = shell->toolWindows().widget(ToolWindow::JS8Spots);
    ASSERT_NE(builder, nullptr);
    auto *check = builder->findChild<QPushButton *>(QStringLiteral("BitBtn2"));
    ASSERT_NE(check, nullptr);
    check->click();
}

// Where a service is looked for: a port nothing listens on, or a name that never resolves.
enum class Away { ClosedPort, UnknownHost };

class ProgramOffline : public ::testing::Test
{
public:
    // Starts the program with the services at `away`.
    void start(const QString &away, int stallMs = 0, const QString &pnp = QString())
    {
        setDialogPresenter(&dlg);
        db.fill([&](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "Australia", "VK");
            insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
        });
        auto store = openSettingsStore();
        if (stallMs > 0)
            store->setValue(QStringLiteral("Platform/NetTimeout"), stallMs);
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Platform/PotaApiBaseUrl"), away);
        store->setValue(QStringLiteral("Platform/PnPBaseUrl"), pnp.isEmpty() ? away : pnp);
        store->setValue(QStringLiteral("Platform/WwffDirectoryUrl"), away + QStringLiteral("/wwff_directory.csv"));
        // The update server has an address but its password was never set.
        store->setValue(QStringLiteral("Platform/UpdateHost"), QStringLiteral("127.0.0.1"));
        store->setValue(QStringLiteral("Platform/UpdatePort"), closedPort());
        store->setValue(QStringLiteral("Platform/UpdateUser"), QStringLiteral("tolvar"));
        store->setValue(QStringLiteral("Platform/CourtesyPauseMs"), QStringLiteral("0"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr);
        settings().srCallSign = QStringLiteral("VK1ABC");
        // The Spot Builder opens on the park (its region is the default one), so its checks ask.
        DbQuery(mainConnection()).exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='AU-NS' WHERE ID=1"));
        settings().srDefRegion = QStringLiteral("AU-NS");
        dlg.answerWith([](const DialogRequest &) { return ModalResult::mrOk; });
    }
    void TearDown() override
    {
        crashReporter().waitForMails();
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
    }

    static int closedPort()
    {
        StalledServer s; // bound, then closed when it goes
        return s.port();
    }

    QStringList crashReports() const
    {
        return QDir(settings().srDataDir).entryList({QStringLiteral("CrashReport-*")}, QDir::Files);
    }

    TAdminSheet *admin()
    {
        started.mainWindow->action(QStringLiteral("acnParkAdmin"))->trigger();
        return heldWindow(started.mainWindow->toolWindows().adminSheet, maker.adminSheet);
    }

    TParkAdmin *parkList()
    {
        TAdminSheet *sheet = admin();
        if (!sheet)
            return nullptr;
        sheet->AdminTheseParks1Click();
        TParkAdmin *list = sheet->parkList();
        if (list)
            list->locate(1);
        return list;
    }

    // A command of a tool window: what escapes it goes to the error handler, as the
    // application's event dispatch does.
    static void run(QAction *action)
    {
        ASSERT_NE(action, nullptr);
        try {
            action->trigger();
        } catch (const std::exception &e) {
            AppException(e);
        }
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    RecordingWindowMaker maker;
    StartedProgram started;
};

class OfflineCommands : public ProgramOffline, public ::testing::WithParamInterface<Away>
{
public:
    void SetUp() override
    {
        start(GetParam() == Away::ClosedPort ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                             : QStringLiteral("http://nonexistent.invalid"));
    }
};

struct Command
{
    const char *caption;
    QString service;
    bool notSetUp; // the service is not configured rather than away
    std::function<void(OfflineCommands &)> trigger;
};

TEST_P(OfflineCommands, EachCommandEndsWithOneLineNamingTheService)
{
    const auto shell = [](const char *name) {
        return [name](OfflineCommands &t) { t.started.mainWindow->action(QString::fromLatin1(name))->trigger(); };
    };
    const auto sheet = [](const char *name) {
        return [name](OfflineCommands &t) {
            TAdminSheet *a = t.admin();
            ASSERT_NE(a, nullptr);
            run(a->findChild<QAction *>(QString::fromLatin1(name)));
        };
    };
    const auto list = [](const char *name) {
        return [name](OfflineCommands &t) {
            TParkAdmin *l = t.parkList();
            ASSERT_NE(l, nullptr);
            run(l->findChild<QAction *>(QString::fromLatin1(name)));
        };
    };
    const QString pota = QStringLiteral("POTA"), pnp = QStringLiteral("ParksnPeaks"),
                  wwff = QStringLiteral("WWFF directory"), update = QStringLiteral("Update server");
    const Command commands[] = {
        {"Update Names from ParksnPeaks", pnp, false, shell("UpdateNamesfromParksnPeaks1")},
        {"Export and Submit Names File (.csv)", update, true, shell("Names1")},
        {"Download VK Parks List", pnp, false, shell("acnDownloadVK")},
        {"Test K Park", pota, false, shell("acnProcessAlerts")},
        {"Update VK POTA Parks", pota, false, shell("AddMissingVKPOTAParks1")},
        {"Download this Prefix (POTA)", pota, false, sheet("DownloadthisPrefixPOTA1")},
        {"Update Park Details (POTA)", pota, false, sheet("UpdateParkDetailsPOTA1")},
        {"Download this Prefix (WWFF)", wwff, false, sheet("DownloadthisPrefixWWFF1")},
        {"Refresh Park details from POTA", pota, false, list("RefreshParkdetailsfromPOTA1")},
        {"Update Entity Data (POTA)", pota, false, list("UpdateEntityData1")},
        {"Refresh Park details from ParksnPeaks", pnp, false, list("RefreshParkdetailsfromParksnPeaks1")},
        {"Export Selected for ParksnPeaks Submission", wwff, false, list("ExportSelectedforParksnPeaksSubmission1")},
        {"Check settings", pnp, false, [](OfflineCommands &t) { clickCheckSettings(t.started.mainWindow); }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.caption);
        const qsizetype linesBefore = started.mainWindow->activityLogLines().size();
        dlg.messages.clear();
        c.trigger(*this);
        crashReporter().waitForMails();
        QCoreApplication::processEvents();
        const QStringList lines = started.mainWindow->activityLogLines().mid(linesBefore);
        const QString prefix =
            c.service + (c.notSetUp ? QStringLiteral(" is not set up: ") : QStringLiteral(" is not available: "));
        const QStringList failures = lines.filter(QRegularExpression(QStringLiteral(" is not (available|set up): ")));
        ASSERT_EQ(failures.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(failures[0].startsWith(prefix)) << failures[0].toStdString();
        EXPECT_GT(failures[0].size(), prefix.size() + 10) << "no cause: " << failures[0].toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("An Error has occurred")).isEmpty()) << lines.join('\n').toStdString();
        EXPECT_TRUE(dlg.messages.filter(QStringLiteral("could not be sent")).isEmpty());
        EXPECT_TRUE(crashReports().isEmpty()) << crashReports().join(' ').toStdString();
    }
    // The reporter was on all along: a real program fault still leaves its report.
    AppException(std::runtime_error("List index out of bounds (3)"));
    crashReporter().waitForMails();
    EXPECT_EQ(crashReports().size(), 1);
}

// A POTA server that takes the connection and never answers.
class StalledPota : public ProgramOffline
{
public:
    void SetUp() override { start(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()), 30000); }
    StalledServer stalled;
};

// The window keeps running its events while the request waits (a timer of the main thread
// goes on firing), the commands that could start it again are disabled, and Stop ends it.
TEST_F(StalledPota, DownloadThisPrefixKeepsTheWindowAliveAndStops)
{
    TAdminSheet *sheet = admin();
    ASSERT_NE(sheet, nullptr);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    bool sheetDisabled = false, downloadDisabled = false;
    QTimer::singleShot(600, [&] {
        sheetDisabled = !sheet->isEnabled();
        downloadDisabled = !started.mainWindow->action(QStringLiteral("acnPnPSpots"))->isEnabled();
        started.mainWindow->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    });
    const qsizetype linesBefore = started.mainWindow->activityLogLines().size();
    QElapsedTimer took;
    took.start();
    run(sheet->findChild<QAction *>(QStringLiteral("DownloadthisPrefixPOTA1")));
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(sheetDisabled);
    EXPECT_TRUE(downloadDisabled);
    EXPECT_TRUE(sheet->isEnabled());
    const QStringList lines = started.mainWindow->activityLogLines().mid(linesBefore);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("POTA: GET http://127.0.0.1:%1/program/parks/AU was stopped.").arg(stalled.port())))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(crashReports().isEmpty());
    // The stop was taken: the next long work is not stopped by it.
    EXPECT_FALSE(longLoopHost().stopRequested());
}

// "Spots" against a ParksnPeaks that never answers: the pointer shows the program working,
// a second click finds the command disabled, and Stop ends the wait.
TEST_F(StalledPota, SpotsShowsItIsWorkingAndTakesNoSecondClick)
{
    OnlineSpotFeed services;
    setSpotFeed(&services);
    QAction *spots = started.mainWindow->action(QStringLiteral("acnPnPSpots"));
    bool busyCursor = false, secondClickRefused = false;
    int nested = 0;
    QTimer::singleShot(600, [&] {
        busyCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
        secondClickRefused = !spots->isEnabled();
        ++nested;
        spots->trigger(); // a disabled action does nothing
        started.mainWindow->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    });
    const qsizetype linesBefore = started.mainWindow->activityLogLines().size();
    QElapsedTimer took;
    took.start();
    spots->trigger();
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(secondClickRefused);
    EXPECT_TRUE(spots->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const QStringList lines = started.mainWindow->activityLogLines().mid(linesBefore);
    EXPECT_EQ(lines.filter(QStringLiteral("Internet unavailable, no spots list possible.")).size(), 1)
        << lines.join('\n').toStdString();
    setSpotFeed(nullptr);
}

// ParksnPeaks answers, POTA takes the spots request and never answers: the in-line refresh
// shows it is working, refuses a second click, and Stop ends the request in hand.
class StalledPotaSpots : public ProgramOffline
{
public:
    void SetUp() override
    {
        pnp.setReply("GET", "/api/users/VK2JDL", 200, R"([{"callSign":"VK2JDL"}])");
        pnp.setReply("GET", "/api/ALL/", 200, "[]");
        start(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()), 30000, pnp.baseUrl());
    }
    StalledServer stalled;
    HttpFake pnp;
};

TEST_F(StalledPotaSpots, TheInLineRefreshTakesStop)
{
    OnlineSpotFeed services;
    setSpotFeed(&services);
    settings().brUseThreads = false;
    QAction *spots = started.mainWindow->action(QStringLiteral("acnPnPSpots"));
    bool refused = false;
    QTimer::singleShot(800, [&] {
        refused = !spots->isEnabled();
        started.mainWindow->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
    });
    QElapsedTimer took;
    took.start();
    spots->trigger();
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(spots->isEnabled());
    EXPECT_FALSE(longLoopHost().stopRequested());
    setSpotFeed(nullptr);
}

// ParksnPeaks answers, but not with what was asked: an error status, a page, a broken or an
// empty list. Each command ends with at most one line naming the service, what was wrong and
// the address; nothing claims success, no crash report is written, and the reference files
// of the last download keep their bytes.
struct PnpAnswer
{
    const char *name;
    int status;
    QByteArray body;
};

class PnpAnswers : public ProgramOffline, public ::testing::WithParamInterface<PnpAnswer>
{
public:
    void SetUp() override
    {
        const PnpAnswer &a = GetParam();
        for (const QByteArray path :
             {"/api/callsign/", "/api/REL/VK", "/api/INFO/VKFF-0001", "/api/INFO/VK-0001", "/api/users/VK2JDL"})
            pnp.setReply("GET", path, a.status, a.body, "text/html");
        start(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), 0, pnp.baseUrl());
    }
    HttpFake pnp;
};

TEST_P(PnpAnswers, EachCommandSaysWhatTheServiceAnsweredAndKeepsTheFiles)
{
    const PnpAnswer &a = GetParam();
    const bool errorStatus = a.status >= 400;
    const bool emptyList = a.body == "[]";
    const QByteArray old = "OLD\r\n";
    const QDir data(settings().srDataDir);
    for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"}) {
        QFile f(data.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    struct Step
    {
        const char *caption;
        int failures; // lines naming the service
        bool completes; // an empty callsign list is a list: nothing to add
        std::function<void(PnpAnswers &)> trigger;
    };
    const auto shell = [](const char *name) {
        return [name](PnpAnswers &t) { t.started.mainWindow->action(QString::fromLatin1(name))->trigger(); };
    };
    const Step steps[] = {
        {"Update Names from ParksnPeaks", emptyList ? 0 : 1, emptyList, shell("UpdateNamesfromParksnPeaks1")},
        {"Download VK Parks List", emptyList ? 0 : 1, false, shell("acnDownloadVK")},
        // An empty list is the service's "no such park"; a page or a broken list is its failure.
        {"Check settings", emptyList ? 0 : 1, false,
         [](PnpAnswers &t) { clickCheckSettings(t.started.mainWindow); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.caption);
        const qsizetype linesBefore = started.mainWindow->activityLogLines().size();
        dlg.dialogs.clear();
        step.trigger(*this);
        crashReporter().waitForMails();
        QCoreApplication::processEvents();
        const QStringList lines = started.mainWindow->activityLogLines().mid(linesBefore);
        const QString all = lines.join('\n');
        const QStringList failures = lines.filter(QRegularExpression(QStringLiteral(" is not (available|set up): ")));
        ASSERT_EQ(failures.size(), step.failures) << all.toStdString();
        if (step.failures == 1) {
            EXPECT_TRUE(failures[0].startsWith(QStringLiteral("ParksnPeaks is not available: "))) << all.toStdString();
            EXPECT_TRUE(failures[0].contains(pnp.baseUrl() + QStringLiteral("/api/"))) << failures[0].toStdString();
            if (errorStatus) {
                EXPECT_TRUE(failures[0].contains(QStringLiteral("HTTP %1").arg(a.status))) << failures[0].toStdString();
            }
        }
        EXPECT_TRUE(lines.filter(QStringLiteral("An Error has occurred")).isEmpty()) << all.toStdString();
        EXPECT_EQ(all.contains(QStringLiteral("Download complete")), step.completes) << all.toStdString();
        for (const DialogRequest &d : dlg.dialogs)
            EXPECT_FALSE(d.lines.contains(QStringLiteral("is valid and is available on ParksnPeaks")))
                << d.messageText().toStdString();
        EXPECT_TRUE(crashReports().isEmpty()) << crashReports().join(' ').toStdString();
        for (const char *name : {"VKparkrefs.txt", "VKParkRels.csv", "Log4OMVKFFAward.csv"}) {
            QFile f(data.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(f.readAll(), old) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PnpAnswers,
    ::testing::Values(PnpAnswer{"NotFound", 404, ""},
                      PnpAnswer{"ServerError", 500, "<html><body><h1>500 Internal Server Error</h1></body></html>"},
                      PnpAnswer{"Unavailable", 503, "<html><head><title>503 Service Unavailable</title></head></html>"},
                      PnpAnswer{"PageWith200", 200, "<!DOCTYPE html>\n<html><body>Maintenance</body></html>"},
                      PnpAnswer{"Malformed", 200, "[{\"WWFFID\":\"VKFF-0001\",\"POTAID\":"},
                      PnpAnswer{"EmptyList", 200, "[]"}),
    [](const ::testing::TestParamInfo<PnpAnswer> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Away, OfflineCommands, ::testing::Values(Away::ClosedPort, Away::UnknownHost),
                         [](const auto &info) {
                             return std::string(info.param == Away::ClosedPort ? "ClosedPort" : "UnknownHost");
                         });

} // namespace
