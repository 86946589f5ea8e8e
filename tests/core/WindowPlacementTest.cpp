// Where windows open: a stored place only on a screen, a first place beside the owner or
// cascaded below the main window's bars.
#include "SettingsSandbox.h"
#include "core/Reg.h"
#include "core/WindowPlacement.h"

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

TEST(WindowPlacement, AFirstPlaceIsBesideTheOwnerOrCascadedBelowTheBars)
{
    struct Case
    {
        const char *name;
        QSize frame;
        QRect owner, bars;
        QList<QPoint> taken;
        QRect placed;
        QSize minimum = {}; // none: it keeps its size
    };
    const QRect screen(0, 0, 1280, 1024);
    const QRect main(0, 0, 882, 474), mainBars(0, 0, 882, 80);
    const Case cases[] = {
        {"to the right", QSize(300, 400), main, mainBars, {}, QRect(882, 0, 300, 400)},
        {"below when too wide for the right", QSize(700, 400), main, mainBars, {}, QRect(0, 474, 700, 400)},
        {"the right is taken: cascaded on",
         QSize(300, 400),
         main,
         mainBars,
         {QPoint(882, 0)},
         QRect(912, 30, 300, 400)},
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
        // No side has the room: all cover the whole owner, so cascaded below the main window's
        // bars, made shorter to fit the screen.
        {"cascaded over a large main window",
         QSize(900, 1000),
         QRect(0, 0, 1280, 1024),
         QRect(0, 0, 1280, 80),
         {},
         QRect(30, 80, 900, 944)},
        // No side has the room: the one moved into the screen that covers least of the owner.
        {"over the owner's top strip only",
         QSize(900, 500),
         QRect(100, 300, 1100, 600),
         mainBars,
         {},
         QRect(100, 80, 900, 500)},
        {"above an owner low on the screen",
         QSize(900, 500),
         QRect(600, 600, 680, 424),
         mainBars,
         {},
         QRect(380, 100, 900, 500)},
        {"the park list beside Parks Administration",
         QSize(760, 420),
         QRect(0, 474, 660, 444),
         mainBars,
         {},
         QRect(0, 80, 760, 420)},
        {"made shorter to leave Parks Administration whole",
         QSize(760, 420),
         QRect(0, 474, 660, 444),
         mainBars,
         {},
         QRect(0, 80, 760, 394),
         QSize(635, 170)},
        {"no shorter than it can be",
         QSize(760, 420),
         QRect(0, 474, 660, 444),
         mainBars,
         {},
         QRect(0, 80, 760, 420),
         QSize(635, 400)},
    };
    for (const Case &c : cases) {
        const QRect placed = firstPlacement(c.frame, c.owner, c.bars, screen, c.taken, c.minimum);
        EXPECT_EQ(placed, c.placed) << c.name;
        EXPECT_FALSE(c.bars.isValid() && placed.intersects(c.bars)) << c.name;
        EXPECT_TRUE(screen.contains(placed)) << c.name;
    }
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
