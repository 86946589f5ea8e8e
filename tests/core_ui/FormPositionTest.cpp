// Where a tool window or dialog opens: its stored place when that lies on a screen, otherwise
// clear of the main window's menu and tool bar (tool windows) or centred on the owner (dialogs).
#include "SettingsSandbox.h"
#include "WindowLayout.h"
#include "core/Reg.h"
#include "core/ui/FormPosition.h"

#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The settings sandbox is declared before the main window, so it exists before the window is built
// and outlives it; each test gets a shown main window with a menu bar and one tool bar that
// placement must keep clear of.
class FormPositionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main.setMenuBar(new QMenuBar);
        main.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Exit"));
        main.addToolBar(QStringLiteral("ActionToolBar1"))->addAction(QStringLiteral("Spots"));
        main.resize(700, 420);
        main.show();
        // Placement depends on the main window's real geometry, so setup waits until the window is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    QRect screen() const { return main.screen()->geometry(); }

    SettingsSandbox box;
    QMainWindow main;
};

TEST_F(FormPositionTest, AToolWindowOpensOnItsStoredPlaceOnlyWhenThatIsOnTheScreen)
{
    struct Case
    {
        const char *name;
        std::optional<FormPosition> stored;
        bool storedUsed;
    };
    const Case cases[] = {
        {"never stored", std::nullopt, false},
        {"stored on the screen", FormPosition{100, 200, 500, 300}, true},
        {"stored off the screen", FormPosition{5000, 5000, 500, 300}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same caption is passed to writeFormPosition and set as the window title, so
        // ReadFormPosition can find the stored place for that window.
        const QString caption = QString::fromLatin1(c.name);
        if (c.stored)
            writeFormPosition(caption, *c.stored);
        QWidget tool(&main, Qt::Window);
        tool.setWindowTitle(caption);
        tool.resize(500, 300);
        // ReadFormPosition is called before show, so the window appears at the chosen place.
        ReadFormPosition(&tool);
        tool.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
        if (c.storedUsed) {
            EXPECT_EQ(tool.geometry(), QRect(c.stored->left, c.stored->top, c.stored->width, c.stored->height));
            continue;
        }
        // With no usable stored place, the size set before reading is kept, the frame still meets
        // the screen and stays off the main window's menu and tool bar.
        EXPECT_EQ(tool.size(), QSize(500, 300));
        EXPECT_TRUE(screen().intersects(tool.frameGeometry()));
        EXPECT_FALSE(tool.frameGeometry().intersects(menuAndToolBarOf(&main)))
            << tool.frameGeometry().x() << "," << tool.frameGeometry().y();
    }
}

TEST_F(FormPositionTest, ADialogWithNoUsableStoredPlaceIsCentredOnItsOwner)
{
    // Two runs: nothing stored, then a place at -4000,9000; both must fall back to centring on the
    // owner.
    for (const std::optional<FormPosition> &stored :
         {std::optional<FormPosition>(), std::optional(FormPosition{-4000, 9000, 300, 200})}) {
        if (stored)
            writeFormPosition(QStringLiteral("Tolvar Preferences"), *stored);
        QDialog dialog(&main);
        dialog.setWindowTitle(QStringLiteral("Tolvar Preferences"));
        dialog.resize(300, 200);
        ReadFormPosition(&dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The centres may differ by up to 2 pixels in total, which leaves room for rounding when
        // odd sizes are halved.
        EXPECT_LE((dialog.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
        EXPECT_EQ(dialog.size(), QSize(300, 200));
    }
}

TEST_F(FormPositionTest, AnotherToolWindowDoesNotOpenOnTopOfTheFirst)
{
    QWidget first(&main, Qt::Window), second(&main, Qt::Window);
    first.setWindowTitle(QStringLiteral("First"));
    second.setWindowTitle(QStringLiteral("Second"));
    for (QWidget *w : {&first, &second}) {
        w->resize(400, 250);
        ReadFormPosition(w);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // Neither window has a stored place in the sandbox, so both take the default placement and
    // must still get different corners.
    EXPECT_NE(first.frameGeometry().topLeft(), second.frameGeometry().topLeft());
    EXPECT_FALSE(second.frameGeometry().intersects(menuAndToolBarOf(&main)));
}

TEST_F(FormPositionTest, AWindowMadeWhileItsOwnerIsBeingMadeOpensBesideIt)
{
    // Parks Administration opens the park list before it shows itself.
    QWidget owner(&main, Qt::Window), list(nullptr, Qt::Window);
    owner.setWindowTitle(QStringLiteral("Parks Administration"));
    owner.resize(300, 200);
    ReadFormPosition(&owner);
    // The list is parented to the owner as a window and placed before the owner is shown, so its
    // place is chosen while the owner has not yet appeared.
    list.setParent(&owner, Qt::Window);
    list.setWindowTitle(QStringLiteral("Park Listing"));
    list.resize(250, 150);
    ReadFormPosition(&list);
    owner.show();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // On failure the message prints both frames and the screen so the overlap can be seen.
    EXPECT_FALSE(list.frameGeometry().intersects(owner.frameGeometry()))
        << QDebug::toString(list.frameGeometry()).toStdString() << " "
        << QDebug::toString(owner.frameGeometry()).toStdString() << " " << QDebug::toString(screen()).toStdString();
    EXPECT_FALSE(list.frameGeometry().intersects(menuAndToolBarOf(&main)));
}

} // namespace
