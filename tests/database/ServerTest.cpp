// Databases on a real Firebird server on 127.0.0.1, and the tolvar-mkdb tool.
#include "DbTestUtil.h"
#include "FirebirdServer.h"
#include "TempDb.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One FirebirdServer is shared by every test of this fixture. It is started once before the first
// test and deleted after the last, through the static pointer.
class OnServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new FirebirdServer;
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        // Reset to null so the static pointer is not left dangling between suites.
        server = nullptr;
    }
    static FirebirdServer *server;
};

FirebirdServer *OnServer::server = nullptr;

// exitCode is -1 when the tool did not start, did not finish in time, or did not exit normally.
struct ToolResult
{
    int exitCode;
    QString output;
};

// TOLVAR_MKDB_PROGRAM must expand to a string literal, since it is passed to QStringLiteral.
ToolResult runTool(const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    // With the channels merged, error text written to stderr shows up in output next to stdout.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TOLVAR_MKDB_PROGRAM), arguments);
    // Waits up to 10 s for the start and 60 s for the finish. On either time-out the process is
    // killed and given 1 s to be reaped before -1 is returned.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return {-1, QStringLiteral("tolvar-mkdb did not finish")};
    }
    // On a crash exitCode() means nothing, so -1 is reported instead.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Returns an empty array for a file that cannot be opened. A SHA-256 digest is never empty, so a
// missing file never matches a real hash.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(OnServer, CreatesAndOpensADatabaseThroughTheServer)
{
    // Every check after this needs the server, so the test stops here if it is down.
    ASSERT_TRUE(server->isRunning());
    TempDb temp(*server, 24);
    EXPECT_TRUE(QFile::exists(temp.path()));
    QSqlDatabase db = temp.open(QStringLiteral("server-test"));
    EXPECT_EQ(db.hostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(db.port(), server->port());
    EXPECT_EQ(readSchemaVersion(db), 24);

    // The server's character sets are installed: UTF8 text survives the round trip.
    DbQuery(db, QStringLiteral("EXECUTE PROCEDURE LUNAMES_IU(:CALLSIGN, :FNAME)"))
        .bind(QStringLiteral("CALLSIGN"), QStringLiteral("ZL1ABC"))
        .bind(QStringLiteral("FNAME"), QStringLiteral("Whanganui Te Pā"))
        .exec();
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT FNAME FROM LUNAMES")).toString(), QStringLiteral("Whanganui Te Pā"));
}

TEST_F(OnServer, WrongPasswordGivesTheLoginCode)
{
    TempDb temp(*server, 16);
    DbParams wrong = temp.params();
    wrong.password = QStringLiteral("not-the-password");
    try {
        openDatabase(QStringLiteral("server-wrong"), wrong);
        FAIL() << "logged in with a wrong password";
    } catch (const DbError &e) {
        EXPECT_EQ(e.iscCode(), IscCode::LoginFailed) << e.message().toStdString();
        // The message starts with the numeric code in this literal form, so callers can match on
        // the prefix.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ISC ERROR CODE:335544472")));
        EXPECT_FALSE(e.message().contains(wrong.password)) << "the password never shows in an error";
    }
    closeDatabase(QStringLiteral("server-wrong"));
}

TEST_F(OnServer, ToolCreatesOnTheServerWithThePasswordFromTheEnvironment)
{
    // The database file is placed under the server's data directory.
    QTemporaryDir dir(QDir(server->dataDir()).filePath(QStringLiteral("tool-XXXXXX")));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("remote.fdb"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool gets only the variable's name on its command line; the password itself travels in
    // the child's environment.
    env.insert(QStringLiteral("TOLVAR_TEST_DB_PASSWORD"), server->ownerPassword());
    const ToolResult r = runTool({QStringLiteral("--server"), server->server(), QStringLiteral("--user"),
                                  server->ownerName(), QStringLiteral("--password-env"),
                                  QStringLiteral("TOLVAR_TEST_DB_PASSWORD"), path, QStringLiteral("23")},
                                 env);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The tool's output, stdout and stderr together, must not echo the password.
    EXPECT_FALSE(r.output.contains(server->ownerPassword()));
    {
        // The handle lives only inside this block, so it is gone before closeDatabase runs with
        // the same connection name.
        QSqlDatabase db = openDatabase(QStringLiteral("server-tool"), server->ownerParams(path));
        EXPECT_EQ(readSchemaVersion(db), 23);
    }
    closeDatabase(QStringLiteral("server-tool"));
}

TEST(MkdbTool, CreatesAnEmbeddedDatabaseAtTheVersion)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("new.fdb"));
    // With no --server option the tool creates an embedded database, given just the path and the
    // version.
    const ToolResult r = runTool({path, QStringLiteral("22")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    DbParams p;
    p.path = path;
    // The embedded open uses only a path and this user, with no password.
    p.user = QStringLiteral("QUENTAVOR");
    {
        QSqlDatabase db = openDatabase(QStringLiteral("tool-embedded"), p);
        EXPECT_EQ(readSchemaVersion(db), 22);
    }
    closeDatabase(QStringLiteral("tool-embedded"));
}

TEST(MkdbTool, RefusesBadArgumentsAndExistingFiles)
{
    QTemporaryDir dir;
    const QString existing = QDir(dir.path()).filePath(QStringLiteral("existing.fdb"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database, and it stays as it is");
    }
    const QByteArray before = fileHash(existing);
    const QString fresh = QDir(dir.path()).filePath(QStringLiteral("fresh.fdb"));

    // Each case is a bad command line and a phrase the tool's output must contain; every one must
    // exit non-zero.
    const struct
    {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{existing, QStringLiteral("24")}, "already exists"},
        {{fresh, QStringLiteral("17")}, "version must be"},
        {{fresh, QStringLiteral("abc")}, "version must be"},
        {{fresh}, "usage"},
        {{QStringLiteral("--password-env"), QStringLiteral("TOLVAR_UNSET_VARIABLE_FOR_TEST"), fresh, QStringLiteral("24")},
         "is not set"},
    };
    for (const auto &c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed even if the caller's environment sets it, so the --password-env case really
        // meets an unset variable.
        env.remove(QStringLiteral("TOLVAR_UNSET_VARIABLE_FOR_TEST"));
        const ToolResult r = runTool(c.arguments, env);
        EXPECT_NE(r.exitCode, 0) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromLatin1(c.says))) << r.output.toStdString();
    }
    // No case may touch the existing file or create the fresh one.
    EXPECT_EQ(fileHash(existing), before);
    EXPECT_FALSE(QFile::exists(fresh));
}

// The server going away under an open connection gives the codes of a lost connection, which
// keep the way out of the program; a command's transaction does not hide them.
TEST(ServerGone, WorkAfterTheServerStoppedFailsWithALostConnectionCode)
{
    // Uses its own server rather than the shared one, so stopping it leaves the other tests
    // unaffected.
    FirebirdServer own;
    own.start();
    TempDb temp(own, 24);
    QSqlDatabase db = temp.open(QStringLiteral("server-gone"));
    ASSERT_EQ(readSchemaVersion(db), 24);
    own.stop();
    try {
        DbQuery(db, QStringLiteral("SELECT COUNT(*) FROM LUNAMES")).exec();
        ADD_FAILURE() << "the statement ran without its server";
    } catch (const DbError &e) {
        // A plain statement reports a lost connection code.
        EXPECT_TRUE(isLostConnection(e.iscCode())) << e.message().toStdString();
    }
    try {
        // Inside runInTransaction, the lost connection must surface as a DbError with its lost
        // connection code, not as the command's own failure; the DbTransactionError handler comes
        // first to tell the two apart.
        runInTransaction(db, [&] { DbQuery(db, QStringLiteral("DELETE FROM LUNAMES")).exec(); });
        ADD_FAILURE() << "the command ran without its server";
    } catch (const DbTransactionError &e) {
        ADD_FAILURE() << "taken for the command's failure: " << e.message().toStdString();
    } catch (const DbError &e) {
        EXPECT_TRUE(isLostConnection(e.iscCode())) << e.message().toStdString();
    }
}
