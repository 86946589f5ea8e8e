/*
 * Checks TSplash, the start-up window, building each one over a fresh QTemporaryDir so that only
 * the pictures a test writes there are seen. Parameterised cases cover the timer interval and
 * update note chosen by the check-parks flag, and the build string's fallback to "1.0.0". The rest
 * cover the window's shape and placement, loading "splash-screen.BMP", a null pixmap when that
 * file is missing or unreadable, and a tick that hides without quitting. The PrintTo overloads and
 * the lambdas given to INSTANTIATE_TEST_SUITE_P both name each case by its name field.
 */
#include "Splsh.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct StartCase
{
    const char *name;
    bool checkParksOnStart;
    int interval;
    bool noteShown;
};

// gtest finds this overload and prints a StartCase parameter as its name in failure messages
// instead of as raw bytes.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplashStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(SplashStart, CheckParksOnStartChoosesTimeAndNote)
{
    const StartCase &c = GetParam();
    QTemporaryDir dir;
    TSplash splash(c.checkParksOnStart, dir.path());
    splash.show();
    // Checking parks gives 6000 ms and not checking gives 3000 ms; in both cases the timer is
    // running once the window is shown.
    EXPECT_EQ(splash.Timer1->interval(), c.interval);
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_EQ(splash.LblUpdate->isVisible(), c.noteShown);
    EXPECT_EQ(splash.LblUpdate->text(), "Checking for Parks List Update....");
    EXPECT_EQ(splash.Version->text(), "Version");
}

INSTANTIATE_TEST_SUITE_P(Cases, SplashStart,
                         ::testing::Values(StartCase{"Checking", true, 6000, true}, StartCase{"NotChecking", false, 3000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Splash, IsAFramelessCentredWindowOnTop)
{
    QTemporaryDir dir;
    TSplash splash(true, dir.path());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.size(), QSize(312, 196));
    EXPECT_TRUE(splash.font().bold());
    EXPECT_EQ(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    EXPECT_EQ(splash.SMMBMP->objectName(), "SMMBMP");
}

struct VersionCase
{
    const char *name;
    QString build;
    QString shown;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplashVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(SplashVersion, BuildStringOfTwoOrMoreCharactersIsShown)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path(), GetParam().build);
    EXPECT_EQ(splash.VersionNumber->text(), GetParam().shown);
}

// The empty and one-character builds fall back to "1.0.0"; longer strings are shown as given.
INSTANTIATE_TEST_SUITE_P(Cases, SplashVersion,
                         ::testing::Values(VersionCase{"Missing", "", "1.0.0"}, VersionCase{"OneCharacter", "7", "1.0.0"},
                                           VersionCase{"TwoCharacters", "2a", "2a"},
                                           VersionCase{"Full", "1.4.2.118", "1.4.2.118"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The build string CMake was given, handed to the tests as a define of their own.
TEST(Splash, ShowsTheBuildStringCMakeSet)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path());
    EXPECT_EQ(splash.VersionNumber->text(), QStringLiteral(TOLVAR_EXPECTED_BUILD_STRING));
}

TEST(Splash, PictureBesideTheProgramIsShown)
{
    QTemporaryDir dir;
    QImage picture(317, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The upper-case extension is part of the file name the splash looks for in the directory it
    // is given.
    ASSERT_TRUE(picture.save(dir.filePath("splash-screen.BMP"), "BMP"));
    TSplash splash(true, dir.path());
    ASSERT_FALSE(splash.SMMBMP->pixmap().isNull());
    EXPECT_EQ(splash.SMMBMP->pixmap().size(), QSize(317, 200));
    EXPECT_EQ(splash.SMMBMP->pixmap().toImage().pixelColor(10, 10), QColor(Qt::darkGreen));
}

// Where no usable "splash-screen.BMP" exists, the label's pixmap stays null rather than holding
// any picture.
TEST(Splash, WithoutPictureTheImageStaysEmpty)
{
    QTemporaryDir dir;
    // Another name, and a file of that name that is no picture, both leave it empty.
    QImage picture(20, 20, QImage::Format_RGB32);
    // The picture is saved under a name the splash does not look for, so the directory holds a
    // picture but not the wanted one.
    ASSERT_TRUE(picture.save(dir.filePath("splash.bmp"), "BMP"));
    TSplash withoutFile(true, dir.path());
    EXPECT_TRUE(withoutFile.SMMBMP->pixmap().isNull());

    QFile broken(dir.filePath("splash-screen.BMP"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closed so that the bytes are on disk before the second splash reads the file.
    broken.close();
    TSplash withBrokenFile(true, dir.path());
    EXPECT_TRUE(withBrokenFile.SMMBMP->pixmap().isNull());
}

TEST(Splash, TickHidesTheWindowWithoutEndingTheProgram)
{
    QTemporaryDir dir;
    TSplash splash(false, dir.path());
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    EXPECT_FALSE(splash.testAttribute(Qt::WA_QuitOnClose));
    splash.Timer1->setInterval(0); // let the tick come now
    // Runs events for up to 5000 ms until the zero-interval tick has hidden the window.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 5000);
    // Later ticks find it hidden and change nothing.
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
