// The real desktop layer where it can run unattended: starting another program.
#include "core/Desktop.h"
#include "core/ui/DesktopQt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// While a QtDesktop object lives, every global seam accessor returns its Qt implementation. Once
// it is destroyed, they return something else that starts no program, opens no URL and chooses no
// files.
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
    // The script writes `pwd` to a relative path, so the marker file lands in the working folder
    // the launcher chose. That proves the program runs in its own folder.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("support.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > started.txt\n");
        f.close();
        // The script is run directly, so the owner needs execute permission.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QtProgramLauncher launcher;
    ASSERT_TRUE(launcher.startDetached(script));
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    // The file can exist before pwd has written to it, so only a non-empty file counts as written.
    auto written = [&] { return QFile::exists(marker) && QFile(marker).size() > 0; };
    QDeadlineTimer deadline(10000); // a bound on a hang, not a speed test
    while (!written() && !deadline.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(written());
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The canonical path is compared because the temporary folder may be reached through a
    // symlink; trimmed() drops pwd's newline.
    EXPECT_EQ(f.readAll().trimmed(), QDir(dir.path()).canonicalPath().toLocal8Bit());

    // A path to a program that does not exist must be reported as not started.
    EXPECT_FALSE(launcher.startDetached(dir.filePath(QStringLiteral("missing-program"))));
}

// The desktop's associations live in the XDG folders: a scratch set of them stands for a
// desktop with no program for the package, then for one that has one.
class XdgFolders
{
public:
    // For each of the four XDG variables, saves its value and whether it was set at all, then
    // points it at a fresh folder under m_root.
    XdgFolders()
    {
        for (const char *name : kNames) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            const QString folder = m_root.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, folder.toLocal8Bit());
        }
    }
    // Restores each variable exactly: a variable that was unset before is unset again rather than
    // left empty.
    ~XdgFolders()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // Registers a program as the default for `mimeType`.
    void registerProgram(const QString &mimeType)
    {
        // Writes a .desktop entry under the data folder and a mimeapps.list default under the
        // config folder. Together these make the scratch desktop name that entry for `mimeType`.
        const QDir data(m_root.filePath(QStringLiteral("XDG_DATA_HOME")));
        data.mkpath(QStringLiteral("applications"));
        QFile desktop(data.filePath(QStringLiteral("applications/tolvar-test-setup.desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Setup\nExec=true %f\nMimeType=" + mimeType.toLatin1() +
                      ";\n");
        desktop.close();
        QFile list(m_root.filePath(QStringLiteral("XDG_CONFIG_HOME/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\n" + mimeType.toLatin1() + "=tolvar-test-setup.desktop\n");
    }
    QString filePath(const QString &name) const { return m_root.filePath(name); }

private:
    // The four variables through which the desktop finds its associations.
    static constexpr const char *kNames[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    // Deleted with its whole contents when the object is destroyed, after the destructor body has
    // put the environment back.
    QTemporaryDir m_root;
    QList<Saved> m_saved;
};

// "Run Setup" ends the program only when the desktop took the package: a package that no
// program of the desktop opens is not taken.
TEST(QtUrlOpener, ALocalFileIsTakenOnlyWhenTheDesktopHasAProgramForIt)
{
    XdgFolders desktop;
    const QString package = desktop.filePath(QStringLiteral("setupTolvar.exe"));
    {
        QFile f(package);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ\x90\x00 not a real installer");
    }
    QtUrlOpener opener;
    // With empty XDG folders no program claims the file, so both the lookup and opening it fail; a
    // file that does not exist fails too.
    EXPECT_TRUE(QtUrlOpener::defaultProgramFor(package).isEmpty());
    EXPECT_FALSE(opener.openUrl(QUrl::fromLocalFile(package)));
    EXPECT_FALSE(opener.openUrl(QUrl::fromLocalFile(desktop.filePath(QStringLiteral("missing.exe")))));

    // The MIME type is asked of xdg-mime itself, so the association is registered for exactly the
    // type that the later lookup resolves.
    QProcess type;
    type.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), package});
    ASSERT_TRUE(type.waitForFinished(10000));
    const QString mimeType = QString::fromLocal8Bit(type.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(mimeType.isEmpty());
    desktop.registerProgram(mimeType);
    // Once the association exists, the lookup returns the name of the registered .desktop file.
    EXPECT_EQ(QtUrlOpener::defaultProgramFor(package), QStringLiteral("tolvar-test-setup.desktop"));
}

} // namespace
