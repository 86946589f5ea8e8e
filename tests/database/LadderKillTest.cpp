// The start-up ladder from version 16, killed with SIGKILL at moments spread over its run,
// then started again: always the current version with the schema of a fresh database and the rows kept.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Result
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString output;
};

Result runLadder(const QString &lockDir, const QStringList &args, int killAfterMs = -1)
{
    QProcess p;
    // The engine's lock files of these databases stay private to the killed processes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lockDir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TOLVAR_LADDER_RUN), args);
    EXPECT_TRUE(p.waitForStarted());
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs))
        p.kill(); // SIGKILL
    if (p.state() != QProcess::NotRunning) {
        EXPECT_TRUE(p.waitForFinished(120000));
    }
    return {p.exitCode(), p.exitStatus(), QString::fromLocal8Bit(p.readAll())};
}

class LadderKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(lockDir()));
        ASSERT_EQ(runLadder(lockDir(), {QStringLiteral("make"), path("reference.fdb"), QStringLiteral("26")}).exitCode, 0);
        ASSERT_EQ(runLadder(lockDir(), {QStringLiteral("make"), path("v16.fdb"), QStringLiteral("16")}).exitCode, 0);
    }
    QString lockDir() const { return QDir(dir.path()).filePath(QStringLiteral("lock")); }
    QString path(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    void freshCopy()
    {
        for (const QString &f : QDir(dir.path()).entryList({QStringLiteral("t.fdb*")}))
            QFile::remove(QDir(dir.path()).filePath(f));
        ASSERT_TRUE(QFile::copy(path("v16.fdb"), path("t.fdb")));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(LadderKill, EveryCutLadderEndsCompleteAfterARestart)
{
    freshCopy();
    QElapsedTimer timer;
    timer.start();
    const Result uncut = runLadder(lockDir(), {QStringLiteral("upgrade"), path("t.fdb")});
    const int span = int(timer.elapsed());
    ASSERT_EQ(uncut.exitCode, 0) << uncut.output.toStdString();
    const Result first = runLadder(lockDir(), {QStringLiteral("check"), path("t.fdb"), path("reference.fdb")});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();

    for (int percent : {10, 30, 50, 70, 90}) {
        SCOPED_TRACE(percent);
        // A run that ends before its moment (a busy machine times differently) is tried
        // again with half the delay, so that every moment really cuts the ladder.
        Result killed;
        for (int delay = span * percent / 100, attempt = 0; attempt < 5; ++attempt, delay /= 2) {
            freshCopy();
            killed = runLadder(lockDir(), {QStringLiteral("upgrade"), path("t.fdb")}, delay);
            if (killed.status == QProcess::CrashExit)
                break;
        }
        EXPECT_EQ(killed.status, QProcess::CrashExit);
        const Result restart = runLadder(lockDir(), {QStringLiteral("upgrade"), path("t.fdb")});
        EXPECT_EQ(restart.exitCode, 0) << restart.output.toStdString();
        const Result check = runLadder(lockDir(), {QStringLiteral("check"), path("t.fdb"), path("reference.fdb")});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(QFile::exists(path("t.fdb") + QStringLiteral(".upgrade-backup")));
    }
}
