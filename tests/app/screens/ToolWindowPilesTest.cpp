// The tool windows opened in turn from the main window, on a 1280x1024 and a 1920x1080 screen
// (screens.json): none opens on another's place, over the main window's bars or under a window
// kept on top where the screen leaves it another place; on the large screen the first three
// leave every window whole.
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "WindowLayout.h"
#include "app/ToolWindows.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "database/Db.h"
#include "reference/ui/ParkList.h"
#include "spotting/SpotFeed.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ScreenCase
{
    int width;
    int windowsWhole; // how many tool windows, opened first, hide no other window
};

class ToolWindowPiles : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setSpotFeed(&spots);
        {
            QSqlDatabase conn = db.open(QStringLiteral("tool-window-piles"));
            DbQuery(conn).exec(QStringLiteral(
                "INSERT INTO POTAPROG (PID, PNAME, PREFIX, PACTIVE) VALUES (1, 'United States Of America', 'K', 'Y')"));
            insertTestPark(conn, 1, "K", "KFF-0001", "K-0001", "Acadia");
        }
        closeDatabase(QStringLiteral("tool-window-piles"));
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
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
        setSpotFeed(nullptr);
        setDialogPresenter(nullptr);
    }

    QScreen *screenOfWidth(int width) const
    {
        for (QScreen *s : QGuiApplication::screens())
            if (s->geometry().width() == width)
                return s;
        return nullptr;
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    FakeSpotFeed spots;
    TempDb db;
    ProgramToolWindowMaker maker;
    StartedProgram started;
};

TEST_P(ToolWindowPiles, ToolWindowsOpenedInTurnDoNotPileUp)
{
    QScreen *screen = screenOfWidth(GetParam().width);
    ASSERT_NE(screen, nullptr) << "screens.json gives the test its screens";
    TfrmShell *main = started.mainWindow;
    main->move(screen->geometry().topLeft());
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_EQ(main->screen(), screen);
    const QRect bars = menuAndToolBarOf(main);

    const auto windowOf = [main](ToolWindow w) { return main->toolWindows().widget(w); };
    struct Step
    {
        const char *action;
        std::function<QWidget *()> window;
    };
    const Step steps[] = {
        {"acnParkAdmin", [&] { return windowOf(ToolWindow::AdminSheet); }},
        {nullptr,
         [&]() -> QWidget * {
             IAdminSheetWindow *admin = main->toolWindows().adminSheet.get();
             IParkListWindow *list = admin ? admin->parkList() : nullptr;
             return list ? list->widget() : nullptr;
         }}, // the park list comes with it
        {"ContactTallySheet1", [&] { return windowOf(ToolWindow::TallySheet); }},
        {"acnPnPSpots", [&] { return windowOf(ToolWindow::PnPSpots); }},
        {"acnJS8Spot", [&] { return windowOf(ToolWindow::JS8Spots); }},
    };
    QList<QWidget *> opened;
    for (const Step &step : steps) {
        if (step.action)
            main->action(QString::fromLatin1(step.action))->trigger();
        QWidget *w = step.window();
        ASSERT_NE(w, nullptr) << step.action;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QRect r = w->frameGeometry();
        SCOPED_TRACE(w->windowTitle().toStdString() + " " + QDebug::toString(r).toStdString());
        EXPECT_TRUE(screen->availableGeometry().contains(r));
        EXPECT_FALSE(r.intersects(bars));
        const bool onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        const QList<QWidget *> others = QList<QWidget *>(opened) << main;
        for (QWidget *other : others) {
            const QRect o = other->frameGeometry();
            SCOPED_TRACE(other->windowTitle().toStdString() + " " + QDebug::toString(o).toStdString());
            EXPECT_GE((r.topLeft() - o.topLeft()).manhattanLength(), 48) << "on another window's place";
            if (opened.size() < GetParam().windowsWhole) {
                EXPECT_FALSE(r.intersects(o));
            }
            if (!onTop && other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                EXPECT_FALSE(r.intersects(o)) << "under a window kept on top";
            }
        }
        opened << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolWindowPiles, ::testing::Values(ScreenCase{1280, 1}, ScreenCase{1920, 3}),
                         [](const ::testing::TestParamInfo<ScreenCase> &info) {
                             return std::to_string(info.param.width);
                         });

} // namespace
