// The tool windows opened in turn from the main window, on a 1280x1024 and a 1920x1080 screen
// (screens.json), the main window at the screen's top left or in its middle (where the window
// manager puts it): none opens on another's place, over the main window's bars or under a window
// kept on top; two windows kept on top meet only where the screen is too small for both; on the
// large screen the first windows leave every window whole, and the park list keeps off the main
// window, whose tool bar would bring it forward over the list.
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
    bool centred; // the main window in the middle of the screen, else at its top left
    int windowsWhole; // how many tool windows, opened first, hide no other window
    bool parkListOffMain; // the screen leaves the park list room beside the main window
    bool columnsInSight; // the screen leaves a window kept on top room off the other tool windows
};

class ToolWindowPiles : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setSpotFeed(&spots);
        db.fill([&](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "United States Of America", "K");
            insertTestPark(conn, 1, "K", "KFF-0001", "K-0001", "Acadia");
        });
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
    QRect place(screen->availableGeometry().topLeft(), main->size());
    if (GetParam().centred)
        place.moveCenter(screen->availableGeometry().center());
    main->move(place.topLeft());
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
    const QRect available = screen->availableGeometry();
    for (const Step &step : steps) {
        if (step.action)
            main->action(QString::fromLatin1(step.action))->trigger();
        QWidget *w = step.window();
        ASSERT_NE(w, nullptr) << step.action;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QRect r = w->frameGeometry();
        SCOPED_TRACE(w->windowTitle().toStdString() + " " + QDebug::toString(r).toStdString());
        EXPECT_TRUE(available.contains(r));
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
            const QRect both = r.intersected(o);
            if (!other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                // A window kept on top hides for good what lies under it: of another tool window
                // at most the end of its title bar, never its columns.
                if (onTop && other != main && GetParam().columnsInSight) {
                    EXPECT_TRUE(both.isEmpty() || both.bottom() < o.top() + 32)
                        << "over the columns of " << QDebug::toString(both).toStdString();
                }
                continue;
            }
            if (!onTop) {
                EXPECT_TRUE(both.isEmpty()) << "under a window kept on top";
            } else {
                // Two windows kept on top meet only in the strip by which, side by side, they
                // are wider than the screen.
                EXPECT_LE(both.width(), std::max(0, r.width() + o.width() - available.width()))
                    << "over another window kept on top";
                EXPECT_LE(both.height(), available.height()) << QDebug::toString(both).toStdString();
            }
        }
        if (GetParam().parkListOffMain && qobject_cast<TParkAdmin *>(w)) {
            EXPECT_FALSE(r.intersects(main->frameGeometry())) << "the park list under the main window";
        }
        opened << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolWindowPiles,
                         ::testing::Values(ScreenCase{1280, false, 1, false, false}, ScreenCase{1280, true, 0, true, false},
                                           ScreenCase{1920, false, 3, true, true}, ScreenCase{1920, true, 0, true, true}),
                         [](const ::testing::TestParamInfo<ScreenCase> &info) {
                             return std::to_string(info.param.width) + (info.param.centred ? "Centred" : "TopLeft");
                         });

} // namespace
