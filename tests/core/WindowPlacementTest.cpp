// Where windows open: a stored place only on a screen, a first place where it hides least of
// the windows open and never over the main window's bars, a dialog over its window.
#include "SettingsSandbox.h"
#include "core/Reg.h"
#include "core/WindowPlacement.h"

#include <QDebug>

#include <gtest/gtest.h>


namespace {

TEST(WindowPlacement, AStoredPlaceIsUsedOnlyWhenItLiesOnAScreen)
{
    struct Case
    {
        const char *name;
        QRect stored;
        std::optional<QRect> placed;
    };
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    const Case cases[] = {
        {"on the first screen", QRect(100, 200, 600, 400), QRect(100, 200, 600, 400)},
        {"on the second screen", QRect(1500, 50, 600, 400), QRect(1500, 50, 600, 400)},
        {"partly off the right: left as it is", QRect(2900, 10, 800, 600), QRect(2900, 10, 800, 600)},
        {"left edge off the first screen", QRect(-50, 10, 800, 600), QRect(0, 10, 800, 600)},
        {"top edge off the first screen", QRect(10, -3, 800, 600), QRect(10, 0, 800, 600)},
        {"beyond every screen", QRect(5000, 10, 800, 600), std::nullopt},
        {"below every screen", QRect(10, 2000, 800, 600), std::nullopt},
        {"far up and left", QRect(-3000, -3000, 800, 600), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedPlacement(c.stored, screens), c.placed) << c.name;
    EXPECT_EQ(storedPlacement(QRect(10, 10, 100, 100), {}), std::nullopt);
}

TEST(WindowPlacement, AFirstPlaceHidesTheLeastOfTheWindowsAlreadyOpen)
{
    struct Case
    {
        const char *name;
        QSize frame;
        QRect owner, bars;
        QList<QRect> open;
        QRect placed;
        QSize minimum = {}; // none: it keeps its size
        QList<QRect> onTop = {};
    };
    const QRect screen(0, 0, 1280, 1024);
    const QRect main(0, 0, 882, 474), mainBars(0, 0, 882, 80);
    const QRect admin(0, 474, 660, 444);
    const Case cases[] = {
        {"to the right", QSize(300, 400), main, mainBars, {}, QRect(882, 0, 300, 400)},
        {"below when too wide for the right", QSize(700, 400), main, mainBars, {}, QRect(0, 474, 700, 400)},
        {"below the first tool window on the right",
         QSize(300, 400),
         main,
         mainBars,
         {main, QRect(882, 0, 300, 400)},
         QRect(882, 400, 300, 400)},
        {"beside the window below the main window, not on it",
         QSize(600, 400),
         main,
         mainBars,
         {main, QRect(0, 474, 600, 400)},
         QRect(600, 474, 600, 400)},
        {"to the left of an owner on the right",
         QSize(300, 400),
         QRect(980, 0, 300, 1024),
         QRect(),
         {},
         QRect(680, 0, 300, 400)},
        {"above an owner at the bottom",
         QSize(1280, 300),
         QRect(0, 700, 1280, 324),
         QRect(),
         {},
         QRect(0, 400, 1280, 300)},
        // Nothing free: the whole window hides the owner wherever it goes; under the bars and
        // made shorter to fit the screen.
        {"over a main window that fills the screen",
         QSize(900, 1000),
         QRect(0, 0, 1280, 1024),
         QRect(0, 0, 1280, 80),
         {},
         QRect(0, 80, 900, 944)},
        {"never on the corner of a window it would hide as much",
         QSize(900, 944),
         QRect(0, 0, 1280, 1024),
         QRect(0, 0, 1280, 80),
         {QRect(0, 0, 1280, 1024), QRect(0, 80, 900, 944)},
         QRect(380, 80, 900, 944)},
        {"below the owner rather than over its title bar",
         QSize(900, 500),
         QRect(100, 300, 1100, 600),
         mainBars,
         {},
         QRect(0, 524, 900, 500)},
        {"above an owner low on the screen",
         QSize(900, 500),
         QRect(600, 600, 680, 424),
         mainBars,
         {},
         QRect(0, 100, 900, 500)},
        // The main window and Parks Administration below it leave no free room as wide as the
        // park list: it hides the least of the two.
        {"the park list beside Parks Administration",
         QSize(760, 420),
         admin,
         mainBars,
         {main, admin},
         QRect(520, 604, 760, 420)},
        {"made shorter to fit free space rather than hide a window",
         QSize(300, 700),
         main,
         mainBars,
         {main},
         QRect(882, 0, 300, 700)},
        {"made shorter down to its least height",
         QSize(600, 700),
         main,
         mainBars,
         {main, QRect(882, 0, 398, 1024)},
         QRect(0, 474, 600, 550),
         QSize(600, 420)},
        {"over the main window rather than under a window kept on top",
         QSize(762, 486),
         admin,
         mainBars,
         {main, admin},
         QRect(518, 80, 762, 394),
         QSize(762, 291),
         {admin}},
        {"not shorter than its least height",
         QSize(600, 700),
         main,
         mainBars,
         {main, QRect(882, 0, 398, 1024)},
         QRect(680, 324, 600, 700), // over the other window rather than the main window
         QSize(600, 600)},
    };
    for (const Case &c : cases) {
        const QRect placed = firstPlacement(c.frame, c.owner, c.bars, screen, c.open, c.minimum, c.onTop);
        EXPECT_EQ(placed, c.placed) << c.name;
        EXPECT_FALSE(c.bars.isValid() && placed.intersects(c.bars)) << c.name;
        EXPECT_TRUE(screen.contains(placed)) << c.name;
    }
}

// The program's tool windows opened in turn, with the frames they have under a real window
// manager, each placed among those already open: never two on one corner, never over the bars,
// on the screen; where the screen has the room, none over another; no window under one kept on
// top, and no two kept on top over each other, where the screen leaves another place.
TEST(WindowPlacement, ToolWindowsOpenedInTurnDoNotPileUp)
{
    struct Opened
    {
        const char *name;
        QSize frame;
        int leastHeight;
        int owner; // index among the windows opened before; -1 the main window
        bool onTop; // kept on top of the other windows
    };
    const QList<Opened> tools{
        {"Parks Administration", QSize(662, 465), 465, -1, true},
        {"Park Listing", QSize(762, 485), 195, 0, false},
        {"Tally Sheet", QSize(702, 445), 195, -1, false},
        {"Merged Spots", QSize(941, 353), 195, -1, false},
        {"Spot Builder", QSize(652, 440), 440, -1, true},
    };
    struct Screen
    {
        const char *name;
        QRect screen;
        QRect main;
        int roomFor; // how many of the windows above fit without one hiding another
        QList<QRect> placed;
        // Two windows kept on top that cannot stand apart on this screen: wider together than
        // the screen, taller together than the room below the bars.
        bool onTopMeet = false;
    };
    const Screen screens[] = {
        {"1280x1024, main window at the top left",
         QRect(0, 0, 1280, 1024),
         QRect(0, 0, 884, 499),
         1,
         {QRect(0, 559, 662, 465), QRect(518, 88, 762, 471), QRect(0, 114, 702, 445), QRect(339, 206, 941, 353),
          QRect(628, 119, 652, 440)}},
        {"1280x1024, main window where the window manager puts it",
         QRect(0, 0, 1280, 1024),
         QRect(198, 262, 884, 499),
         0,
         {QRect(0, 559, 662, 465), QRect(0, 0, 762, 262), QRect(0, 350, 702, 209), QRect(339, 350, 941, 209),
          QRect(628, 350, 652, 440)},
         true},
        {"1920x1080, main window at the top left",
         QRect(0, 0, 1920, 1080),
         QRect(0, 0, 884, 499),
         3,
         {QRect(0, 615, 662, 465), QRect(662, 499, 762, 485), QRect(884, 0, 702, 445), QRect(979, 727, 941, 353),
          QRect(0, 175, 652, 440)}},
        {"1920x1080, main window where the window manager puts it",
         QRect(0, 0, 1920, 1080),
         QRect(518, 290, 884, 499),
         0,
         {QRect(0, 615, 662, 465), QRect(662, 789, 762, 291), QRect(662, 0, 702, 290), QRect(0, 378, 941, 237),
          QRect(1268, 378, 652, 440)}},
    };
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        const QRect main = s.main, bars(main.topLeft(), QSize(main.width(), 88));
        QList<QRect> open{main}, onTop;
        for (int i = 0; i < tools.size(); ++i) {
            const Opened &t = tools[i];
            const QRect owner = t.owner < 0 ? main : open[t.owner + 1];
            const QRect r = firstPlacement(t.frame, owner, bars, s.screen, open, QSize(t.frame.width(), t.leastHeight),
                                           onTop, t.onTop);
            SCOPED_TRACE(t.name);
            if (!s.placed.isEmpty()) {
                EXPECT_EQ(r, s.placed.value(i)) << QDebug::toString(r).toStdString();
            }
            EXPECT_TRUE(s.screen.contains(r));
            EXPECT_FALSE(r.intersects(bars));
            for (const QRect &o : open) {
                // Not on another's place: corners apart.
                EXPECT_GE((r.topLeft() - o.topLeft()).manhattanLength(), 48);
                if (open.size() <= s.roomFor) {
                    EXPECT_FALSE(r.intersects(o))
                        << QDebug::toString(r).toStdString() << " " << QDebug::toString(o).toStdString();
                }
            }
            // A window kept on top hides for good what lies under it.
            for (const QRect &o : onTop) {
                const QRect both = r.intersected(o);
                if (!t.onTop || !s.onTopMeet) {
                    EXPECT_TRUE(both.isEmpty()) << QDebug::toString(r).toStdString();
                } else { // only a strip where the two cannot stand apart
                    EXPECT_LE(both.width(), t.frame.width() + o.width() - s.screen.width())
                        << QDebug::toString(r).toStdString();
                }
            }
            open << r;
            if (t.onTop)
                onTop << r;
        }
    }
}

TEST(WindowPlacement, ADialogIsCentredOnItsWindowAndKeptOnTheScreen)
{
    struct Case
    {
        const char *name;
        QSize frame;
        QRect owner;
        QRect placed;
    };
    const QRect screen(0, 0, 1280, 1024);
    const Case cases[] = {
        {"centred on its window", QSize(300, 200), QRect(600, 500, 600, 400), QRect(750, 600, 300, 200)},
        {"moved in from the right edge", QSize(400, 200), QRect(1100, 100, 180, 100), QRect(880, 50, 400, 200)},
        {"moved down from the top edge", QSize(300, 400), QRect(0, 0, 200, 100), QRect(0, 0, 300, 400)},
        {"taller than the screen: its top on the screen", QSize(300, 1122), QRect(0, 0, 882, 474),
         QRect(291, 0, 300, 1122)},
        {"no window: centred on the screen", QSize(300, 200), QRect(), QRect(490, 412, 300, 200)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(centredPlacement(c.frame, c.owner, screen), c.placed) << c.name;
}

TEST(WindowPlacement, OnlyAStoredLeftAndTopCountAsAStoredPlace)
{
    SettingsSandbox box;
    EXPECT_EQ(storedFormPosition("Tally Sheet"), std::nullopt);
    writeFormPosition("Tally Sheet", {0, 0, 640, 300});
    EXPECT_EQ(storedFormPosition("Tally Sheet"), (FormPosition{0, 0, 640, 300}));
}

TEST(WindowPlacement, ColumnWidthsAreStoredPerWindowAndGrid)
{
    SettingsSandbox box;
    EXPECT_TRUE(readColumnWidths("Parks / Admin", "vexaGrid1").isEmpty());
    writeColumnWidths("Parks / Admin", "vexaGrid1", {{1, 80}, {4, 120}});
    writeColumnWidths("Parks / Admin", "vexaGrid2", {{2, 33}});
    EXPECT_EQ(readColumnWidths("Parks / Admin", "vexaGrid1"), (QMap<int, int>{{1, 80}, {4, 120}}));
    EXPECT_EQ(readColumnWidths("Parks / Admin", "vexaGrid2"), (QMap<int, int>{{2, 33}}));
    EXPECT_TRUE(readColumnWidths("Tally Sheet", "vexaGrid1").isEmpty());
}

} // namespace
