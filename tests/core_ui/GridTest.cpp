/*
 * Drives TvexaGrid, a QTableView subclass, and a plain QTableView through mouse clicks,
 * context-menu events, the scroll-bar hooks and column fitting. The tests check the current index,
 * the emitted signals, the scroll-bar policy and the header section sizes. Each test builds its
 * own model, shows the view and waits until it is exposed before sending input, because cell
 * rectangles and section sizes only mean something once the view is laid out. The parameterised
 * cases set the grid's right-click handling beside the stock view's.
 */
#include "CaseTable.h"
#include "WindowLayout.h"
#include "core/ui/vexaIBGRID.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace {

// Builds a rows×2 model: column 0 holds a zero-padded four-digit reference counting from 1, and
// column 1 holds a name. For example, row 0 gives "VKFF-0001" and "Park 1". The caller owns the
// model and must keep it alive while a view uses it.
std::unique_ptr<QStandardItemModel> parkModel(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, 2);
    for (int r = 0; r < rows; ++r) {
        model->setItem(r, 0, new QStandardItem(QStringLiteral("VKFF-%1").arg(r + 1, 4, 10, QLatin1Char('0'))));
        model->setItem(r, 1, new QStandardItem(QStringLiteral("Park %1").arg(r + 1)));
    }
    return model;
}

QPoint cellCentre(QTableView &view, int row)
{
    // This is the centre of the row's column 1 cell in viewport coordinates, which is where QTest
    // mouse events sent to viewport() take their position.
    return view.visualRect(view.model()->index(row, 1)).center();
}

struct ClickCase : NamedCase
{
    bool vexaGrid;
    Qt::MouseButton button;
    int expectedRow; // current row after clicking row 4 with row 1 current
};

class GridClick : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(GridClick, RightClickLeavesTheCurrentRow)
{
    const ClickCase &c = GetParam();
    auto model = parkModel(6);
    // Held as the base type, so one test body serves both kinds of view.
    std::unique_ptr<QTableView> view(c.vexaGrid ? new TvexaGrid : new QTableView);
    view->setModel(model.get());
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Row 1 is made current first, so that a click which leaves the row can be told apart from one
    // that moves it.
    view->setCurrentIndex(model->index(1, 1));

    QTest::mouseClick(view->viewport(), c.button, Qt::NoModifier, cellCentre(*view, 4));
    EXPECT_EQ(view->currentIndex().row(), c.expectedRow);
}

// The stock view moves on a right click, the grid moves on a left click, and the grid stays on row
// 1 on a right click. CaseName() names each instance from its case.
INSTANTIATE_TEST_SUITE_P(Cases, GridClick,
                         ::testing::Values(ClickCase{"PlainViewRightClickMoves", false, Qt::RightButton, 4},
                                           ClickCase{"GridLeftClickMoves", true, Qt::LeftButton, 4},
                                           ClickCase{"GridRightClickStays", true, Qt::RightButton, 1}),
                         CaseName());

TEST(Grid, PopupMenuOpensOnRightClickAndActsOnThePreviousRow)
{
    auto model = parkModel(6);
    TvexaGrid grid;
    grid.setModel(model.get());
    grid.resize(400, 300);
    QMenu menu;
    int actedOnRow = -1;
    QAction *copy = menu.addAction(QStringLiteral("Copy Park"));
    // The slot reads the current row at the moment the action fires, so it records whether the
    // right click moved the row before the menu acted.
    QObject::connect(copy, &QAction::triggered, [&] { actedOnRow = grid.currentIndex().row(); });
    grid.setPopupMenu(&menu);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Row 2 is current, and the right click below lands on row 5.
    grid.setCurrentIndex(model->index(2, 0));

    QSignalSpy downs(&grid, &TvexaGrid::mouseDown);
    QSignalSpy opening(&grid, &TvexaGrid::popupAboutToOpen);
    const QPoint at = cellCentre(grid, 5);
    // Press, context-menu event, then release, in the order a real right click delivers them to
    // the viewport.
    QTest::mousePress(grid.viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &context);
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, Qt::NoModifier, at);

    // ASSERT here, so the at(0) reads below never touch an empty spy.
    ASSERT_EQ(downs.count(), 1);
    EXPECT_EQ(downs.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(opening.count(), 1);
    EXPECT_TRUE(menu.isVisible());
    // The action is fired directly instead of through the menu's own loop, and the menu is then
    // closed so it is not left open.
    copy->trigger();
    menu.close();
    // The menu acted on row 2, the row current before the click, and not on row 5 where the click
    // landed.
    EXPECT_EQ(actedOnRow, 2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
}

TEST(Grid, WithoutPopupMenuTheContextRequestStillReachesTheWindow)
{
    auto model = parkModel(3);
    TvexaGrid grid;
    grid.setModel(model.get());
    // With CustomContextMenu, the stock QWidget path emits customContextMenuRequested. The grid
    // has no popup menu set, and the test expects that signal exactly once.
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(&grid, &QWidget::customContextMenuRequested);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QPoint at = cellCentre(grid, 1);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &context);
    EXPECT_EQ(requested.count(), 1);
}

TEST(GridScrollBar, HookKeepsTheVerticalBarShownAndOffRestoresIt)
{
    auto model = parkModel(2); // far fewer rows than fit: the bar would normally hide
    TvexaGrid grid;
    grid.setModel(model.get());
    grid.resize(400, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Lets the deferred layout settle the scroll bars before their visibility is read.
    QApplication::processEvents();
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());

    TurnOnGridScrollBar(&grid);
    QApplication::processEvents();
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(grid.verticalScrollBar()->isVisible());

    // A second "on" keeps the grid's own policy to come back to.
    TurnOnGridScrollBar(&grid);
    TurnOffGridScrollBar(&grid);
    QApplication::processEvents();
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
}

TEST(GridScrollBar, WorksOnAPlainTableViewToo)
{
    auto model = parkModel(2);
    QTableView view;
    view.setModel(model.get());
    // A non-default starting policy shows that "off" brings back whatever was set before, not a
    // fixed value. No show() is needed, since only the policy is read.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TurnOnGridScrollBar(&view);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    TurnOffGridScrollBar(&view);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(GridColumns, FittedColumnsWidenToTheirTitleAndRowsAsRowsArriveAndChange)
{
    // Column 0: the design's 30 pixels; 1 stretched; 2 sized by its window; 3 bold rows.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("WWFF Reference"), QStringLiteral("Name"), QStringLiteral("Comments"), QStringLiteral("Freq")});
    TvexaGrid grid;
    grid.setModel(&model);
    grid.setColumnWidths({30, TvexaGrid::Stretched, TvexaGrid::Unfitted, 20});
    grid.resize(600, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), header->sectionSizeHint(0)); // the title is wider than 30
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
    // Kept so the test can later show that long comment text never widens this Unfitted column.
    const int comments = header->sectionSize(2);

    // Appends one row with a long comment and column 3 in bold. Fitting therefore has to measure
    // each item with its own font.
    const auto addRow = [&](const QString &ref, const QString &freq) {
        QList<QStandardItem *> row{new QStandardItem(ref), new QStandardItem(QStringLiteral("Park")),
                                   new QStandardItem(QStringLiteral("a comment far longer than its column is wide")),
                                   new QStandardItem(freq)};
        QFont bold = grid.font();
        bold.setBold(true);
        row[3]->setFont(bold);
        model.appendRow(row);
    };
    addRow(QStringLiteral("VKFF-0001"), QStringLiteral("14.0545"));
    addRow(QStringLiteral("VKFF-0002 and a long tail"), QStringLiteral("1296.2000"));
    // Tells expectEveryCellFits that column 3 is bold, matching the font set in addRow.
    const auto bold = [](const QModelIndex &index) { return CellLook{index.column() == 3, 0}; };
    expectEveryCellFits(&grid, {bold, -1, {2}});
    // This is still the width taken before any rows arrived, so column 2 does not follow its
    // content.
    EXPECT_EQ(header->sectionSize(2), comments);

    // A cell's text grows: its column follows.
    model.item(0, 3)->setText(QStringLiteral("10368100.000"));
    expectEveryCellFits(&grid, {bold, -1, {2}});
    // Fewer rows never make a column jump back and forth.
    const int freq = header->sectionSize(3);
    model.removeRow(0);
    EXPECT_EQ(header->sectionSize(3), freq);
}

TEST(GridColumns, RowsFarDownAreMeasuredAsTheyScrollIntoView)
{
    // Puts 400 rows in a window 200 pixels tall, so row 390 starts far below the viewport.
    auto model = parkModel(400);
    const QString longest = QStringLiteral("VKFF-0390 and a long tail");
    model->item(390, 0)->setText(longest);
    TvexaGrid grid;
    grid.setModel(model.get());
    grid.setColumnWidths({40, 60});
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    // Before scrolling, row 390's longer text has not yet widened column 0.
    EXPECT_LT(header->sectionSize(0), grid.fontMetrics().horizontalAdvance(longest)); // not read yet
    // Bringing row 390 into view is what makes the grid measure it.
    grid.scrollTo(model->index(390, 0));
    expectEveryCellFits(&grid);
}

TEST(GridColumns, AWidthTheUserDragsWinsOverFitting)
{
    auto model = parkModel(3);
    TvexaGrid grid;
    grid.setModel(model.get());
    grid.setColumnWidths({40, 60});
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    const int fitted = header->sectionSize(0);
    EXPECT_GT(fitted, 40); // "VKFF-0001" needs more

    // Drags section 0's edge 15 pixels to the left, so it becomes fitted - 15 (for example, 70
    // would become 55). That value is recorded as the user's width.
    dragColumnEdge(header, 0, -15);
    EXPECT_EQ(header->sectionSize(0), fitted - 15);
    EXPECT_EQ(grid.userColumnWidths(), (QMap<int, int>{{0, fitted - 15}}));
    // A longer new row would widen a fitted column, but the dragged width holds.
    model->appendRow(
        {new QStandardItem(QStringLiteral("VKFF-0004 with more text")), new QStandardItem(QStringLiteral("x"))});
    EXPECT_EQ(header->sectionSize(0), fitted - 15);
    // Column 1 was only fitted, never dragged.
    EXPECT_FALSE(grid.userColumnWidths().contains(1));

    // A stored width comes back before the columns are known, and wins once they are.
    TvexaGrid again;
    // A stored width set before any model exists is applied once setColumnWidths defines the
    // columns, and it overrides the design's 40.
    again.setUserColumnWidths({{0, 33}});
    again.setModel(model.get());
    again.setColumnWidths({40, 60});
    EXPECT_EQ(again.horizontalHeader()->sectionSize(0), 33);
}

} // namespace
