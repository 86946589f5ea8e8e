// The real desktop layer where it can run unattended: starting another program.
#include "core/Desktop.h"
#include "core/ui/DesktopQt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(QtDesktop, InstallsItselfForItsLifetime)
{
    {
        QtDesktop desktop;
        EXPECT_NE(dynamic_cast<QtProgramLauncher *>(&programLauncher()), nullptr);
        EXPECT_NE(dynamic_cast<QtUrlOpener *>(&urlOpener()), nullptr);
        EXPECT_NE(dynamic_cast<QtFileChooser *>(&fileChooser()), nullptr);
        EXPECT_NE(dynamic_cast<QtSoundPlayer *>(&soundPlayer()), nullptr);
    }
    EXPECT_EQ(dynamic_cast<QtProgramLauncher *>(&programLauncher()), nullptr);
    EXPECT_FALSE(programLauncher().startDetached(QStringLiteral("/bin/true")));
    EXPECT_FALSE(urlOpener().openUrl(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_TRUE(fileChooser().openFiles({}).isEmpty());
}

TEST(QtProgramLauncher, StartsAProgramThatOutlivesTheCallInItsFolder)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("support.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > started.txt\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QtProgramLauncher launcher;
    ASSERT_TRUE(launcher.startDetached(script));
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    auto written = [&] { return QFile::exists(marker) && QFile(marker).size() > 0; };
    QDeadlineTimer deadline(10000); // a bound on a hang, not a speed test
    while (!written() && !deadline.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(written());
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), QDir(dir.path()).canonicalPath().toLocal8Bit());

    EXPECT_FALSE(launcher.startDetached(dir.filePath(QStringLiteral("missing-program"))));
}

} // namespace
