/*
 * Checks TSplash, the start-up window, and builds each one over a fresh QTemporaryDir, so the only
 * picture it can find is one the test puts there. Parameter tables drive the timer and note chosen
 * by the check-parks flag, and the build string's fallback. The other tests cover the frameless
 * on-top 312x196 window centred on the primary screen, the picture taken from "splash-screen.BMP"
 * or else the built-in one, hiding when a modal window appears, and a timer tick that hides
 * without quitting.
 */
#include "CaseTable.h"
#include "Wait.h"
#include "core/ui/QtDialogs.h"
#include "core/ui/Splsh.h"

#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One start-up case: the name from NamedCase labels the instantiation through CaseName(), and the
// other fields say what the splash must do for that flag.
struct StartCase : NamedCase
{
    bool checkParksOnStart;
    int interval;
    bool noteShown;
};

class SplashStart : public ::testing::TestWithParam<StartCase>
{
};

// show() comes before the checks because a child label reports isVisible() true only once its
// window is shown, so the note's visibility then follows the flag alone.
TEST_P(SplashStart, CheckParksOnStartChoosesTimeAndNote)
{
    const StartCase &c = GetParam();
    QTemporaryDir dir;
    TSplash splash(c.checkParksOnStart, dir.path());
    splash.show();
    EXPECT_EQ(splash.Timer1->interval(), c.interval);
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_EQ(splash.LblUpdate->isVisible(), c.noteShown);
    // The note's text is set in both cases; only its visibility follows the flag.
    EXPECT_EQ(splash.LblUpdate->text(), "Checking for Parks List Update....");
    EXPECT_EQ(splash.Version->text(), "Version");
}

// Checking parks waits 6000 ms and shows the note; not checking waits 3000 ms and hides it.
INSTANTIATE_TEST_SUITE_P(Cases, SplashStart,
                         ::testing::Values(StartCase{"Checking", true, 6000, true}, StartCase{"NotChecking", false, 3000, false}),
                         CaseName());

TEST(Splash, IsAFramelessCentredWindowOnTop)
{
    QTemporaryDir dir;
    TSplash splash(true, dir.path());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.size(), QSize(312, 196));
    EXPECT_TRUE(splash.font().bold());
    // The window is centred at construction, without show(), and its centre must equal the primary
    // screen's exactly.
    EXPECT_EQ(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    EXPECT_EQ(splash.SMMBMP->objectName(), "SMMBMP");
}

struct VersionCase : NamedCase
{
    QString build;
    QString shown;
};

class SplashVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(SplashVersion, BuildStringOfTwoOrMoreCharactersIsShown)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path(), GetParam().build);
    EXPECT_EQ(splash.VersionNumber->text(), GetParam().shown);
}

// A missing build and a one-character build both fall back to "1.0.0"; from two characters on, the
// string is shown unchanged, e.g. "2a".
INSTANTIATE_TEST_SUITE_P(Cases, SplashVersion,
                         ::testing::Values(VersionCase{"Missing", "", "1.0.0"}, VersionCase{"OneCharacter", "7", "1.0.0"},
                                           VersionCase{"TwoCharacters", "2a", "2a"},
                                           VersionCase{"Full", "1.4.2.118", "1.4.2.118"}),
                         CaseName());

// The build string CMake was given, handed to the tests as a define of their own.
TEST(Splash, ShowsTheBuildStringCMakeSet)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path());
    // No build string is passed here, so the splash must show its compiled-in one, which the test
    // define repeats.
    EXPECT_EQ(splash.VersionNumber->text(), QStringLiteral(TOLVAR_EXPECTED_BUILD_STRING));
}

TEST(Splash, PictureBesideTheProgramIsShown)
{
    QTemporaryDir dir;
    QImage picture(317, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The upper-case extension is part of the name the splash looks for in the directory it is
    // given.
    ASSERT_TRUE(picture.save(dir.filePath("splash-screen.BMP"), "BMP"));
    TSplash splash(true, dir.path());
    ASSERT_FALSE(splash.SMMBMP->pixmap().isNull());
    EXPECT_EQ(splash.SMMBMP->pixmap().size(), QSize(317, 200));
    // The pixel colour proves the label holds this file's picture and not the built-in one, which
    // has the same 317x200 size.
    EXPECT_EQ(splash.SMMBMP->pixmap().toImage().pixelColor(10, 10), QColor(Qt::darkGreen));
}

// Without a usable "splash-screen.BMP" beside the program (none, another name only, or a
// file of that name that is no picture) the program's own picture shows.
TEST(Splash, WithoutAUsablePictureTheBuiltInOneShows)
{
    // The built-in picture is the reference that each case below must match.
    const QImage builtIn(TSplash::builtInPicture());
    ASSERT_EQ(builtIn.size(), QSize(317, 200));
    // A real picture, not one colour.
    EXPECT_NE(builtIn.pixelColor(10, 10), builtIn.pixelColor(10, 190));

    struct Case
    {
        const char *name;
        const char *file;
        QByteArray content; // empty: a real BMP picture
    };
    for (const Case &c : {Case{"NoFile", nullptr, {}}, Case{"OtherName", "splash.bmp", {}},
                          Case{"NotAPicture", "splash-screen.BMP", "not a picture"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A file name with empty content means a real 20x20 picture saved under that name; with
        // content, it means those raw bytes instead.
        if (c.file && c.content.isEmpty()) {
            QImage picture(20, 20, QImage::Format_RGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(dir.filePath(c.file), "BMP"));
        } else if (c.file) {
            QFile f(dir.filePath(c.file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        TSplash splash(true, dir.path());
        ASSERT_FALSE(splash.SMMBMP->pixmap().isNull());
        // The label's image is converted to the reference's format first, so pixels are compared
        // and not the storage format.
        EXPECT_EQ(splash.SMMBMP->pixmap().toImage().convertToFormat(builtIn.format()), builtIn);
    }
}

// A modal window shown while the splash is up is never under it: the splash goes. The main
// window (not modal) leaves it showing.
TEST(Splash, AModalWindowHidesTheSplash)
{
    struct Case
    {
        const char *name;
        std::function<void()> showModal; // returns once the window was answered
    };
    const Case cases[] = {
        {"Dialog",
         [] {
             QDialog d;
             d.exec();
         }},
        {"MessageBox",
         [] {
             QMessageBox box(QMessageBox::Warning, "Tolvar Converter", "A question", QMessageBox::Ok);
             box.exec();
         }},
        {"SharedDialog",
         [] {
             QtDialogPresenter real;
             DialogRequest r;
             r.caption = "Database Version 16";
             r.lines = {"and requires updating."};
             r.buttons = {{"Yes", 6}, {"Cancel", 2}};
             real.showDialog(r);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TSplash splash(true, dir.path());
        splash.show();
        QWidget mainWindow;
        mainWindow.show();
        EXPECT_TRUE(splash.isVisible());

        // Starts true so that a poll that never finds a modal window fails the check below.
        bool splashShownWithDialog = true;
        bool dialogSeen = false;
        // The poll ticks inside the modal window's own event loop. At the first tick that finds a
        // modal widget, it records whether the dialog and the splash are visible, stops, and
        // closes the dialog so showModal() returns.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                dialogSeen = w->isVisible();
                splashShownWithDialog = splash.isVisible();
                poll.stop();
                w->close();
            }
        });
        poll.start(10);
        c.showModal();
        EXPECT_TRUE(dialogSeen);
        EXPECT_FALSE(splashShownWithDialog);
        EXPECT_FALSE(splash.isVisible());
    }
}

TEST(Splash, TickHidesTheWindowWithoutEndingTheProgram)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path());
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    // The splash does not count for quitting, so hiding it cannot end the application.
    EXPECT_FALSE(splash.testAttribute(Qt::WA_QuitOnClose));
    splash.Timer1->setInterval(0); // let the tick come now
    ASSERT_TRUE(waitUntil([&] { return !splash.isVisible(); }));
    // Later ticks find it hidden and change nothing.
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
