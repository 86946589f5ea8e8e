// The program started by a user who cannot enter the engine's machine-wide lock folder
// (/tmp/firebird of another user, closed to the rest, as the Firebird server leaves it) still
// creates its database and reaches its main window, with the engine's lock files in a folder
// of that user's own.
#include "CaseTable.h"
#include "Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uid_t kNobody = 65534;
const char kDefaultLockFolder[] = "/tmp/firebird";

// The engine's default folder exists as another user's, closed to nobody. Made that way when
// missing (CI runs as root); an existing one is only checked: other processes may use it.
void requireAForeignDefaultFolder()
{
    struct stat st;
    if (::lstat(kDefaultLockFolder, &st) != 0) {
        ASSERT_EQ(errno, ENOENT);
        if (::mkdir(kDefaultLockFolder, 0770) == 0) {
            ASSERT_EQ(::chmod(kDefaultLockFolder, 0770), 0);
        } else {
            ASSERT_EQ(errno, EEXIST); // made meanwhile by another process
        }
        ASSERT_EQ(::lstat(kDefaultLockFolder, &st), 0);
    }
    ASSERT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_NE(st.st_uid, kNobody);
    ASSERT_NE(st.st_gid, gid_t(kNobody));
    ASSERT_EQ(st.st_mode & S_IRWXO, 0u) << kDefaultLockFolder << " is open to every user";
}

QStringList asNobody(const QString &program, const QStringList &args)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
           args;
}

struct UserCase : NamedCase
{
    bool runtimeFolder; // XDG_RUNTIME_DIR set (a session) or not (a plain login, cron)
    const char *lockFolder;
};

const UserCase kUsers[] = {
    {{"WithARuntimeFolder"}, true, "run/tolvar-firebird"},
    {{"WithoutARuntimeFolder"}, false, "tmp/tolvar-firebird-65534"},
};

class OtherUsersLockFolder : public ::testing::TestWithParam<UserCase>
{
protected:
    void SetUp() override
    {
        requireAForeignDefaultFolder();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        for (const char *d : {"home", "config", "sysconfig", "cache", "tmp", "run"})
            ASSERT_TRUE(QDir().mkpath(path(d)));
        {
            // The park-list check would go out to the internet.
            QSettings user(path("config/vexa/TolvarConverter.conf"), QSettings::IniFormat);
            user.setValue("Desktop/CheckParksOnStart", "0");
        }
        // Everything of the start belongs to nobody.
        ASSERT_EQ(::chown(QFile::encodeName(root()).constData(), kNobody, kNobody), 0) << "the test runs as root";
        QDirIterator it(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0)
                << it.filePath().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(path("run")).constData(), 0700), 0);

        // nobody can reach the scratch folder and run the built program.
        QProcess probe;
        probe.start(QStringLiteral("setpriv"),
                    asNobody(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("test -w \"$0\" && test -x \"$1\""), root(),
                              QStringLiteral(TOLVAR_PROGRAM)}));
        ASSERT_TRUE(probe.waitForFinished(10000));
        ASSERT_EQ(probe.exitCode(), 0) << "nobody cannot write " << root().toStdString() << " or run " << TOLVAR_PROGRAM
                                       << ": " << probe.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    QString root() const { return m_dir.path(); }
    QString path(const char *relative) const { return root() + QLatin1Char('/') + QLatin1String(relative); }

    void start(const UserCase &c)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("FIREBIRD_LOCK"); // the test's own: this start must find a folder by itself
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_CONFIG_DIRS", path("sysconfig"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        if (c.runtimeFolder)
            env.insert("XDG_RUNTIME_DIR", path("run"));
        else
            env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", path("tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("TOLVAR_READY_FILE", path("ready"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_program, &QProcess::readyReadStandardError,
                         [this] { errors += QString::fromLocal8Bit(m_program.readAllStandardError()); });
        m_program.start(QStringLiteral("setpriv"), asNobody(QStringLiteral(TOLVAR_PROGRAM), {}));
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    QString announced() const
    {
        QFile f(path("ready"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString errors;
    QProcess m_program;

private:
    QTemporaryDir m_dir;
};

TEST_P(OtherUsersLockFolder, TheProgramStartsAsANormalUser)
{
    const UserCase &c = GetParam();
    start(c);
    // Until the main window, a message (the start failed) or the end.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString lines = announced();
            return lines.contains(QStringLiteral("main window\n")) || lines.startsWith(QStringLiteral("message ")) ||
                   lines.contains(QStringLiteral("\nmessage ")) || m_program.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_TRUE(announced().contains(QStringLiteral("main window\n")))
        << "announced: " << announced().toStdString() << "\nerrors: " << errors.toStdString();

    // The engine worked in the user's own folder.
    const QString lock = path(c.lockFolder);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0) << lock.toStdString();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(QDir(lock).entryList({QStringLiteral("fb_*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("home/tolvar-data/tolvar.fdb")));

    m_program.terminate();
    ASSERT_TRUE(m_program.waitForFinished(10000)) << errors.toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Users, OtherUsersLockFolder, ::testing::ValuesIn(kUsers), CaseName());

} // namespace
