#include "Db.h"
#include "DbCreate.h"
#include "DialogService.h"
#include "MainBlock.h"
#include "PnPQuery.h"
#include "Reg.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "Splsh.h"
#include "dmLocal.h"
#include "vexaConst.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

// A sandboxed start: its own settings, folders, scripted dialogs and database file.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override { setDialogPresenter(&dlg); }
    void TearDown() override
    {
        stop();
        setDialogPresenter(nullptr);
    }

    QString dbPath() const { return box.root() + "/db/tolvar.fdb"; }

    void makeDatabase(int version)
    {
        QDir().mkpath(box.root() + "/db");
        createDatabaseAtVersion(DbParams{dbPath(), QString(), "QUENTAVOR", QString()}, version);
    }

    int storedVersion()
    {
        openDatabase("probe", DbParams{dbPath(), QString(), "SYSDBA", QString()});
        int v = -1;
        {
            DbQuery q(QSqlDatabase::database("probe", false), "SELECT DBVERSION FROM CUSTID WHERE ID=1");
            q.exec();
            if (q.next())
                v = q.value(0).toInt();
        }
        closeDatabase("probe");
        return v;
    }

    void execSql(const QStringList &statements)
    {
        {
            QSqlDatabase db = openDatabase("fixture", DbParams{dbPath(), QString(), "QUENTAVOR", QString()});
            for (const QString &sql : statements) {
                DbQuery q(db);
                q.exec(sql);
            }
        }
        closeDatabase("fixture");
    }

    void start(const QStringList &args) { started = StartProgram(args); }
    void stop()
    {
        delete started.mainWindow;
        delete started.dataModule;
        delete started.splash;
        started = {};
        Splash = nullptr;
    }

    QStringList captions() const { return dlg.captions(); }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    StartedProgram started;
};

} // namespace

TEST(CommandLine, DatabaseAndServerParameters)
{
    struct Case
    {
        QStringList args;
        QString path;
        QString server;
        int local;
    };
    const QString def = "/default.fdb";
    const QString longPath = "/" + QString(300, 'p');
    for (const Case &c : {
             Case{{}, def, "", 1},
             Case{{"/D=/Data/My.FDB"}, "/Data/My.FDB", "", 1},
             Case{{"/s=dbhost"}, def, "dbhost", 0},
             Case{{"/S=first", "/s=second"}, def, "second", 0},
             Case{{"/s=127.0.0.1/3051", "/d=/srv/t.fdb"}, "/srv/t.fdb", "127.0.0.1/3051", 0},
             Case{{"/d="}, def, "", 1},
             Case{{"/s="}, def, "", 1},
             Case{{"/d=/a.fdb", "/d=/b.fdb"}, "/b.fdb", "", 1},
             Case{{"-d=/x.fdb", "whatever", "/dx"}, def, "", 1},
             Case{{"/d=" + longPath}, longPath.left(255), "", 1},
         }) {
        QString path = def, server;
        int local = 1;
        TdmLocalStore::applyCommandLine(c.args, path, server, local);
        EXPECT_EQ(path, c.path) << c.args.join(' ').toStdString();
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(local, c.local);
    }
}

TEST_F(Startup, Version16PassesFiveDialogsToVersion24)
{
    makeDatabase(16);
    start({"/d=" + dbPath()});
    EXPECT_EQ(captions(), (QStringList{"Database Version 16", "Database Version 20", "Database Version 21",
                                       "Database Version 22", "Database Version 23"}));
    ASSERT_EQ(dlg.dialogs.size(), 5);
    const DialogRequest &first = dlg.dialogs[0];
    EXPECT_EQ(first.type, TMsgDlgType::mtWarning);
    EXPECT_EQ(first.lines, (QStringList{"The database you are connecting to is a Version 16 database.     ",
                                        "and requires updating.", "", "Failure to update may result in runtime errors",
                                        "", "OK to continue? or Cancel to terminate and exit."}));
    EXPECT_EQ(first.buttons.size(), 2);
    EXPECT_EQ(first.buttons[0].caption, "Yes");
    EXPECT_EQ(first.buttons[0].modalResult, 6);
    EXPECT_EQ(first.buttons[1].caption, "Cancel");
    EXPECT_EQ(dlg.dialogs[2].type, TMsgDlgType::mtError);
    EXPECT_EQ(dlg.dialogs[4].buttons[0].caption, "Continue");
    EXPECT_EQ(dlg.dialogs[1].lines,
              (QStringList{"The database you are connecting to is a Version 20 database.", "and requires updating."}));

    EXPECT_FALSE(mrlCancel);
    ASSERT_NE(started.mainWindow, nullptr);
    EXPECT_EQ(started.splash, nullptr); // a parameter suppresses the splash
    EXPECT_EQ(settings().imVerNo, 24);
    stop();
    EXPECT_EQ(storedVersion(), 24);
}

TEST_F(Startup, CancelKeepsTheVersionAndShowsNoMainWindow)
{
    makeDatabase(21);
    dlg.answer(ModalResult::mrCancel);
    start({"/d=" + dbPath()});
    EXPECT_EQ(captions(), QStringList{"Database Version 21"});
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
    stop();
    EXPECT_EQ(storedVersion(), 21);
}

TEST_F(Startup, CurrentAndUnknownVersionsAskNothing)
{
    for (int version : {24, 17, 30}) {
        QFile::remove(dbPath());
        makeDatabase(24);
        if (version != 24)
            execSql({QString("UPDATE CUSTID SET DBVERSION=%1 WHERE ID=1").arg(version)});
        dlg.dialogs.clear();
        start({"/d=" + dbPath()});
        EXPECT_TRUE(dlg.dialogs.isEmpty()) << version;
        EXPECT_NE(started.mainWindow, nullptr) << version;
        EXPECT_EQ(settings().imVerNo, version);
        stop();
    }
}

TEST_F(Startup, AFailingScriptStopsTheLadder)
{
    makeDatabase(20);
    // Script 21 deletes program 63: make that delete fail on the server.
    execSql({"CREATE EXCEPTION E_BLOCKED 'deleting programs is blocked'",
             "INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (63, 63, 'Blocked', 'XX')",
             "CREATE TRIGGER POTAPROG_NO_DELETE FOR POTAPROG BEFORE DELETE AS BEGIN EXCEPTION E_BLOCKED; END"});
    start({"/d=" + dbPath()});
    EXPECT_EQ(captions(), (QStringList{"Database Version 20", "Version update Error"}));
    ASSERT_EQ(dlg.dialogs.size(), 2);
    const DialogRequest &err = dlg.dialogs[1];
    EXPECT_EQ(err.type, TMsgDlgType::mtError);
    ASSERT_EQ(err.buttons.size(), 1);
    EXPECT_EQ(err.buttons[0].caption, "Cancel");
    ASSERT_EQ(err.lines.size(), 3);
    EXPECT_EQ(err.lines[0], "The database has not been updated.");
    EXPECT_EQ(err.lines[1], "Please contact support for assistance.");
    EXPECT_TRUE(err.lines[2].startsWith("Error message: "));
    EXPECT_TRUE(err.lines[2].contains("deleting programs is blocked")) << err.lines[2].toStdString();
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
    stop();
    EXPECT_EQ(storedVersion(), 20);
}

TEST_F(Startup, AMissingDatabaseEndsTheProgramWithAMessage)
{
    start({"/d=" + box.root() + "/no/such.fdb"});
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(dlg.messages, QStringList{"Version Check: Resource unload incomplete\nplease try again"});
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
}

TEST_F(Startup, AFileThatIsNotADatabaseEndsTheProgramWithAMessage)
{
    QDir().mkpath(box.root() + "/db");
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database");
    f.close();
    start({"/d=" + dbPath()});
    EXPECT_EQ(dlg.messages, QStringList{"Version Check: Resource unload incomplete\nplease try again"});
    EXPECT_EQ(started.mainWindow, nullptr);
    QFile check(dbPath());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("this is not a database"));
}

TEST_F(Startup, TheMailAccountIsForcedAndTheSplashShowsWithoutParameters)
{
    makeDatabase(24);
    {
        QSettings sys(QSettings::NativeFormat, QSettings::SystemScope, "vexa", "TolvarConverter");
        sys.setValue("Platform/BuiltInSMTPHost", "mail.builtin.example");
        sys.setValue("Platform/BuiltInSMTPLogin", "tolvar@builtin.example");
        sys.sync();
    }
    box.secrets.write("Platform/BuiltInSMTPPWord", "builtin-pass");
    {
        auto qs = openSettingsStore();
        qs->setValue("vexaServer/SMTPHost", "user.host");
        qs->setValue("vexaServer/SMTPLogin", "user@login");
        qs->sync();
    }
    box.secrets.write("vexaServer/SMTPPWord", "user-pass");

    // No parameter: the default database, so point home at a folder holding it.
    QDir().mkpath(box.home() + "/tolvar-data");
    ASSERT_TRUE(QFile::copy(dbPath(), box.home() + "/tolvar-data/tolvar.fdb"));
    start({});
    ASSERT_NE(started.splash, nullptr);
    EXPECT_EQ(Splash, started.splash);
    ASSERT_NE(started.mainWindow, nullptr);
    EXPECT_EQ(settings().srPath, box.home() + "/tolvar-data/tolvar.fdb");
    EXPECT_TRUE(settings().brUseEmbedded);
    EXPECT_EQ(settings().srSMTPHost, "mail.builtin.example");
    EXPECT_EQ(settings().srSMTPLogin, "tolvar@builtin.example");
    EXPECT_EQ(settings().srSMTPPWord, "builtin-pass");
}

#include "FirebirdServer.h"
#include "TempDb.h"

// The program's own connection code against a real server on loopback.
TEST_F(Startup, ServerModeUpgradesAndConnectsThroughTheServer)
{
    FirebirdServer server;
    server.start();
    TempDb db(server, 23);
    box.secrets.write("Platform/ServerDBPassword", server.ownerPassword());

    start({"/s=" + server.server(), "/d=" + db.path()});
    EXPECT_EQ(captions(), QStringList{"Database Version 23"});
    ASSERT_NE(started.mainWindow, nullptr) << dlg.messages.join('|').toStdString();
    EXPECT_EQ(settings().ircpLocal, 0);
    EXPECT_FALSE(settings().brUseEmbedded);
    EXPECT_EQ(settings().imVerNo, 24);
    QSqlDatabase main = started.dataModule->IB_Connection1();
    ASSERT_TRUE(main.isOpen());
    EXPECT_EQ(main.hostName(), "127.0.0.1");
    EXPECT_EQ(main.port(), server.port());
    DbQuery q(main, "SELECT DBVERSION FROM CUSTID WHERE ID=1");
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 24);
}

TEST_F(Startup, ServerModeWithAWrongPasswordEndsWithAMessage)
{
    FirebirdServer server;
    server.start();
    TempDb db(server, 24);
    box.secrets.write("Platform/ServerDBPassword", "wrong-password");
    start({"/s=" + server.server(), "/d=" + db.path()});
    EXPECT_EQ(dlg.messages, QStringList{"Version Check: Resource unload incomplete\nplease try again"});
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
}

#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <csignal>

// A termination signal closes the main window in order: settings and position saved,
// database disconnected, no question asked.
TEST_F(Startup, ATerminationSignalClosesTheProgramInOrder)
{
    makeDatabase(24);
    start({"/d=" + dbPath()});
    ASSERT_NE(started.mainWindow, nullptr);
    QPointer<QWidget> window = started.mainWindow;
    InstallTerminationHandlers();
    settings().srCallSign = "VK5SIG";
    std::raise(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 5000);
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_FALSE(started.dataModule->IB_Connection1().isOpen());
    auto qs = openSettingsStore();
    EXPECT_EQ(qs->value("Desktop/Callsign").toString(), "VK5SIG");
    EXPECT_TRUE(qs->contains("Forms/Tolvar Converter/FormLeft"));
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (window.isNull())
        started.mainWindow = nullptr;
}
