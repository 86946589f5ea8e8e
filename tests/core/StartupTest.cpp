#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "Wait.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/Splsh.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/CrashReport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A sandboxed start: its own settings, folders, scripted dialogs and database file.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetProcessState();
        setDialogPresenter(&dlg);
    }
    void TearDown() override
    {
        stop();
        resetProcessState();
        setDialogPresenter(nullptr);
    }

    // What one start leaves in the process must not reach the next one: a termination signal
    // seen, the crash reporter as the settings configured it, and its mails under way (a
    // failed one reports through a queued call, delivered here to this test's dialogs).
    static void resetProcessState()
    {
        resetTerminationRequest();
        CrashReporter &reporter = crashReporter();
        reporter.waitForMails();
        QCoreApplication::sendPostedEvents();
        reporter.configure(CrashReportConfig());
        reporter.setFilter({});
        reporter.setSendFailedHandler({});
        reporter.setMailProgram({});
        reporter.setOn();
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
    EXPECT_EQ(settings().imVerNo, kCurrentSchemaVersion);
    stop();
    EXPECT_EQ(storedVersion(), kCurrentSchemaVersion);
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
    for (int version : {kCurrentSchemaVersion, 17, 30}) {
        QFile::remove(dbPath());
        makeDatabase(kCurrentSchemaVersion);
        if (version != kCurrentSchemaVersion)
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

// The start-up message: its two fixed lines, then the reason (the file and what Firebird said).
static void expectStartupMessage(const QStringList &messages, const char *first, const QString &file,
                                 const QString &firebird)
{
    ASSERT_EQ(messages.size(), 1);
    const QStringList lines = messages.first().split('\n');
    ASSERT_EQ(lines.size(), 3) << messages.first().toStdString();
    EXPECT_EQ(lines[0], QString::fromLatin1(first));
    EXPECT_EQ(lines[1], "please try again");
    EXPECT_TRUE(lines[2].contains("\"" + file + "\"")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(firebird, Qt::CaseInsensitive)) << lines[2].toStdString();
}

TEST_F(Startup, AMissingDatabaseEndsTheProgramWithAMessage)
{
    const QString missing = box.root() + "/no/such.fdb";
    start({"/d=" + missing});
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    expectStartupMessage(dlg.messages, "Version Check: Resource unload incomplete", missing, "No such file");
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
}

// Another process (here isql) holds the embedded file, as a copy of the program that is
// already running does: one message says so, without advising to try again, and the start
// ends with nothing of the database left open; once the other process is gone, a start works.
TEST_F(Startup, ADatabaseHeldByAnotherProcessIsNamedInTheMessage)
{
    makeDatabase(24);
    QProcess holder;
    holder.start("isql-fb", {"-q", "-user", "SYSDBA", dbPath()});
    ASSERT_TRUE(holder.waitForStarted()) << holder.errorString().toStdString();
    holder.write("SELECT 1 FROM RDB$DATABASE;\n");
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("1"); ++i) {
        holder.waitForReadyRead(100);
        out += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("1")) << out.toStdString() << holder.readAllStandardError().toStdString();

    start({"/d=" + dbPath()});
    EXPECT_EQ(started.mainWindow, nullptr);
    EXPECT_TRUE(mrlCancel);
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(dlg.messages, QStringList{"Tolvar Converter is already running with this database:\n" + dbPath() +
                                        "\nOnly one copy can use it at a time; this one ends now."});
    for (const QString &m : dlg.messages) {
        EXPECT_FALSE(m.contains("try again", Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.contains("ISC ERROR CODE")) << m.toStdString();
    }
    for (const char *name : {TdmLocalStore::kMainConnection, TdmLocalStore::kVersionConnection})
        EXPECT_FALSE(QSqlDatabase::database(QString::fromLatin1(name), false).isOpen()) << name;
    stop();

    holder.closeWriteChannel();
    if (!holder.waitForFinished(5000))
        holder.kill();
    holder.waitForFinished();
    dlg.messages.clear();
    start({"/d=" + dbPath()});
    EXPECT_NE(started.mainWindow, nullptr) << dlg.messages.join('|').toStdString();
}

TEST_F(Startup, AFileThatIsNotADatabaseEndsTheProgramWithAMessage)
{
    QDir().mkpath(box.root() + "/db");
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database");
    f.close();
    start({"/d=" + dbPath()});
    expectStartupMessage(dlg.messages, "Version Check: Resource unload incomplete", dbPath(), "ISC ERROR CODE:");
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
    EXPECT_EQ(settings().imVerNo, kCurrentSchemaVersion);
    QSqlDatabase main = started.dataModule->IB_Connection1();
    ASSERT_TRUE(main.isOpen());
    EXPECT_EQ(main.hostName(), "127.0.0.1");
    EXPECT_EQ(main.port(), server.port());
    DbQuery q(main, "SELECT DBVERSION FROM CUSTID WHERE ID=1");
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), kCurrentSchemaVersion);
}

TEST_F(Startup, ServerModeWithAWrongPasswordEndsWithAMessage)
{
    FirebirdServer server;
    server.start();
    TempDb db(server, 24);
    box.secrets.write("Platform/ServerDBPassword", "wrong-password");
    start({"/s=" + server.server(), "/d=" + db.path()});
    expectStartupMessage(dlg.messages, "Version Check: Resource unload incomplete", db.path(),
                         "ISC ERROR CODE:335544472");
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
    ASSERT_TRUE(waitUntil([&] { return window.isNull() || !window->isVisible(); }));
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

#include "core/ActivityLog.h"
#include "platform/CrashReport.h"
#include "core/ui/QtDialogs.h"
#include "core/abcDialog.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <pthread.h>
#include <thread>

namespace {

// The crash reports written into a folder, each file's text.
QStringList crashReportsIn(const QString &folder)
{
    QStringList texts;
    QDirIterator it(folder, {"CrashReport-*.txt"}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(f.readAll());
    }
    return texts;
}

QString sixLines(const QString &message)
{
    return QStringList{"-----------------------------", "An Error has occurred: " + message,
                       "An error report will be sent for further analysis.",
                       "Please wait while the report is compiled....",
                       "If this error persists, you may wish to exit and re-start.     ",
                       "-----------------------------"}
        .join('\n');
}

// A termination signal as the system sends it: from outside the main thread, while the main
// thread waits in its event loop (so the wait is interrupted, as with a real SIGTERM).
class SignalSender
{
public:
    void sendSoon(int sig = SIGTERM)
    {
        const pthread_t main = pthread_self();
        m_thread = std::thread([main, sig] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            pthread_kill(main, sig);
        });
    }
    ~SignalSender()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Runs `check` on the first modal window that shows up (polling from the event loop).
void onFirstModalWindow(std::function<void(QWidget *)> check)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            check(w);
        }
    });
    timer->start(10);
}

// In-process starts that take termination signals: handlers in, and the default ones back after.
class StartupSignals : public Startup
{
protected:
    void SetUp() override
    {
        Startup::SetUp();
        resetTerminationRequest();
        InstallTerminationHandlers();
    }
    void TearDown() override
    {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            signal(sig, SIG_DFL);
        resetTerminationRequest();
        Startup::TearDown();
    }
};

} // namespace

// An error while the folders are made (the documents folder cannot be made, or the profile
// folder inside it) goes through the error translation: the activity-log lines, shown in the
// plain message box since no main window exists, and a crash report; the program ends with 1.
TEST_F(Startup, FolderErrorsEndTheStartWithTheMessageAndACrashReport)
{
    struct Case
    {
        const char *name;
        QString blocker;   // a file where a folder is needed
        QString documents; // the documents folder the system reports
        QString message;
    };
    const Case cases[] = {
        {"R01", box.root() + "/blocker", box.root() + "/blocker/Documents",
         "R01: Failed to create root operating directory: " + box.root() + "/blocker/Documents"},
        {"R03", box.documents(), box.documents(),
         "R03: Failed to create root operating directory: " + box.documents() + "/Tolvar"},
    };
    makeDatabase(24);
    const QString reports = box.root() + "/reports";
    CrashReportConfig config = crashReporter().config();
    config.folder = reports;
    crashReporter().configure(config);
    crashReporter().setOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(reports).removeRecursively();
        QFile blocker(c.blocker);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setProgramFolders({box.home(), c.documents, box.root() + "/exe"});
        dlg.messages.clear();

        const int rc = RunProgram(*qApp, {"/d=" + dbPath()});
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(mrlCancel);
        EXPECT_EQ(frmShell, nullptr);
        EXPECT_TRUE(dlg.dialogs.isEmpty());
        EXPECT_EQ(dlg.messages, QStringList{sixLines(c.message)});
        const QStringList texts = crashReportsIn(reports);
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].contains(c.message));
        QFile::remove(c.blocker);
    }
}

// The first start makes the profile folder and its three folders, and nothing else in the
// user's documents folder.
TEST_F(Startup, OnlyTheProgramsFoldersAreMade)
{
    makeDatabase(24);
    start({"/d=" + dbPath()});
    ASSERT_NE(started.mainWindow, nullptr);
    EXPECT_EQ(QDir(box.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Tolvar"});
    EXPECT_EQ(QDir(box.documents() + "/Tolvar").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Documents", "ExportData", "ImportData"}));
}

// Without parameters, a true first run (neither the default database nor its folder) creates
// the database at the current version; every other missing database keeps the message.
TEST_F(Startup, OnlyATrueFirstRunCreatesTheDefaultDatabase)
{
    struct Case
    {
        const char *name;
        bool folderExists;
        QStringList args;
        bool created;
    };
    const QString defaultDb = box.home() + "/tolvar-data/tolvar.fdb";
    const Case cases[] = {
        {"FirstRun", false, {}, true},
        {"UnknownParameterOnly", false, {"-x"}, true},
        {"FolderWithoutFile", true, {}, false},
        {"DatabaseParameter", false, {"/d=" + box.root() + "/new/tolvar.fdb"}, false},
        {"ServerParameter", false, {"/s=127.0.0.1/1"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(box.home() + "/tolvar-data").removeRecursively();
        if (c.folderExists)
            QDir().mkpath(box.home() + "/tolvar-data");
        dlg.messages.clear();
        startupActivityLog().clear();
        start(c.args);
        if (c.created) {
            ASSERT_NE(started.mainWindow, nullptr) << dlg.messages.join('|').toStdString();
            EXPECT_TRUE(dlg.messages.isEmpty());
            EXPECT_TRUE(dlg.dialogs.isEmpty()); // no ladder question: it is current
            EXPECT_EQ(settings().imVerNo, kCurrentSchemaVersion);
            const QStringList lines = started.mainWindow->activityLogLines();
            EXPECT_EQ(lines.filter("Created the database").size(), 1);
            EXPECT_TRUE(lines.contains("Created the database " + defaultDb + QString(" at version %1.").arg(kCurrentSchemaVersion)));
            stop();
            openDatabase("probe", DbParams{defaultDb, QString(), "SYSDBA", QString()});
            {
                DbQuery q(QSqlDatabase::database("probe", false), "SELECT DBVERSION FROM CUSTID WHERE ID=1");
                q.exec();
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toInt(), kCurrentSchemaVersion);
            }
            closeDatabase("probe");
        } else {
            EXPECT_EQ(started.mainWindow, nullptr);
            // The reason names the file (the server parameter's file is the default path).
            const QString file = c.args.value(0).startsWith("/d=") ? c.args[0].mid(3) : QString("tolvar.fdb");
            ASSERT_EQ(dlg.messages.size(), 1);
            EXPECT_TRUE(dlg.messages[0].startsWith("Version Check: Resource unload incomplete\nplease try again\n"))
                << dlg.messages[0].toStdString();
            EXPECT_TRUE(dlg.messages[0].section('\n', 2).contains(file)) << dlg.messages[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(defaultDb));
            EXPECT_EQ(QFileInfo::exists(box.home() + "/tolvar-data"), c.folderExists);
            stop();
        }
    }
}

// The main connection fails after the version check passed (the file went away, or another
// file took its place, while the last ladder question was open; the ladder's own connection
// keeps the moved file): the plain message with its two lines, no main window, and the
// program ends with 1.
TEST_F(Startup, AFailedMainConnectionEndsWithTheStartupMessage)
{
    struct Case
    {
        const char *name;
        QByteArray replacement; // written where the database was; empty: nothing there
    };
    for (const Case &c : {Case{"FileGone", {}}, Case{"NotADatabase", "this is not a database"}}) {
        SCOPED_TRACE(c.name);
        QDir(box.root() + "/db").removeRecursively();
        makeDatabase(22);
        dlg.dialogs.clear();
        dlg.messages.clear();
        dlg.answerWith([&](const DialogRequest &r) {
            // The first step copies the file and opens the ladder's connection; at the second
            // question that connection keeps the moved file and the main connection finds the path.
            if (r.caption != QStringLiteral("Database Version 23"))
                return ModalResult::mrYes;
            EXPECT_TRUE(QFile::rename(dbPath(), dbPath() + ".moved"));
            if (!c.replacement.isEmpty()) {
                QFile f(dbPath());
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(c.replacement);
            }
            return ModalResult::mrYes;
        });
        const int rc = RunProgram(*qApp, {"/d=" + dbPath()});
        EXPECT_EQ(captions(), (QStringList{"Database Version 22", "Database Version 23"}));
        expectStartupMessage(dlg.messages, "Startup: Resource unload incomplete", dbPath(), "ISC ERROR CODE:");
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(mrlCancel);
        EXPECT_EQ(frmShell, nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<QMainWindow *>(w), nullptr);
    }
}

// A termination signal while the schema-ladder question is open answers it as Cancel: the
// start-up stops before the main window and the database keeps its version.
TEST_F(StartupSignals, ATerminationSignalDuringTheLadderQuestionCancelsIt)
{
    makeDatabase(16);
    QtDialogPresenter real;
    setDialogPresenter(&real);
    SignalSender sender;
    QString caption;
    onFirstModalWindow([&](QWidget *w) {
        caption = w->windowTitle();
        sender.sendSoon();
    });
    QElapsedTimer clock;
    clock.start();
    start({"/d=" + dbPath()});
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(caption, "Database Version 16");
    EXPECT_TRUE(terminationRequested());
    EXPECT_TRUE(started.terminated);
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    stop();
    EXPECT_EQ(storedVersion(), 16);
}

// The same for the plain message box of a failed start, and for a dialog of the running
// program: the dialog answers Cancel, later dialogs are not shown, the main window closes and saves.
TEST_F(StartupSignals, ATerminationSignalCancelsThePlainMessageBox)
{
    QtDialogPresenter real;
    setDialogPresenter(&real);
    SignalSender sender;
    QString shown;
    onFirstModalWindow([&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            shown = box->text();
        sender.sendSoon();
    });
    start({"/d=" + box.root() + "/no/such.fdb"});
    expectStartupMessage({shown}, "Version Check: Resource unload incomplete", box.root() + "/no/such.fdb",
                         "No such file");
    EXPECT_TRUE(started.terminated);
    EXPECT_EQ(started.mainWindow, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StartupSignals, ATerminationSignalCancelsADialogOfTheMainWindowAndClosesIt)
{
    makeDatabase(24);
    start({"/d=" + dbPath()});
    ASSERT_NE(started.mainWindow, nullptr);
    QPointer<QWidget> window = started.mainWindow;
    settings().srCallSign = "VK5SIG";
    QtDialogPresenter real;
    setDialogPresenter(&real);
    SignalSender sender;
    onFirstModalWindow([&](QWidget *) { sender.sendSoon(); });
    const int answer = sharedMessageDialog().show("Batch question", {"OK", "Cancel"},
                                                  {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                                  {"Convert the next log?"});
    EXPECT_EQ(answer, ModalResult::mrCancel);
    EXPECT_TRUE(terminationRequested());
    // Later questions are answered Cancel without a window.
    EXPECT_EQ(sharedMessageDialog().show("Another", {"OK"}, {TMsgDlgBtn::mbOK}, TMsgDlgType::mtWarning, {"x"}),
              ModalResult::mrCancel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window.isNull() || !window->isVisible(); }));
    EXPECT_FALSE(started.dataModule->IB_Connection1().isOpen());
    EXPECT_EQ(openSettingsStore()->value("Desktop/Callsign").toString(), "VK5SIG");
}

namespace {

// The built program in a scratch home of its own, on the offscreen platform, with no
// keyring and no session bus, so nothing leaves the machine.
class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *d : {"home", "config", "sysconfig", "tmp", "db"})
            QDir().mkpath(root() + "/" + d);
        QDir().mkpath(root() + "/runtime");
        QFile(root() + "/runtime").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The park-list check would go out to the internet.
        QSettings user(root() + "/config/vexa/TolvarConverter.conf", QSettings::IniFormat);
        user.setValue("Desktop/CheckParksOnStart", "0");
    }
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString root() const { return m_dir.path(); }
    QString readyFile() const { return root() + "/ready"; }

    void startProgram(const QStringList &args, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", root() + "/config");
        env.insert("XDG_CONFIG_DIRS", root() + "/sysconfig");
        env.insert("XDG_RUNTIME_DIR", root() + "/runtime");
        env.insert("TMPDIR", root() + "/tmp");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("TOLVAR_READY_FILE", readyFile());
        if (!lockDir.isEmpty())
            env.insert("FIREBIRD_LOCK", lockDir);
        env.remove("DISPLAY");
        QFile::remove(readyFile());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        });
        m_process.start(QStringLiteral(TOLVAR_PROGRAM), args);
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    // True once the program holds `file` open (a database connection).
    bool holds(const QString &file) const
    {
        QDirIterator it(QString("/proc/%1/fd").arg(m_process.processId()), QDir::System | QDir::Files);
        while (it.hasNext()) {
            if (QFileInfo(it.next()).symLinkTarget() == file)
                return true;
        }
        return false;
    }

    // Polls `condition` while the program runs; false after `ms` or when it ended.
    bool waitFor(std::function<bool()> condition, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && m_process.state() == QProcess::Running) {
            if (condition())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    // The lines the program has announced so far.
    QStringList announcedLines() const
    {
        QFile f(readyFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // True once the program has announced a line starting with `what` (it writes one line per
    // state it reaches to the file named by TOLVAR_READY_FILE); false when it ended first or
    // after `ms`.
    bool waitForAnnounced(const QString &what, int ms)
    {
        return waitFor(
            [&] {
                QFile f(readyFile());
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
                return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(what); });
            },
            ms);
    }

    // SIGTERM; the exit code when the program ended in order within `ms`, else -1.
    int terminateAndWait(int ms)
    {
        QElapsedTimer t;
        t.start();
        m_process.terminate();
        if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_endedAfterMs = t.elapsed();
        return m_process.exitCode();
    }

    int schemaVersion(const QString &file)
    {
        int v = -1;
        openDatabase("probe", DbParams{file, QString(), "SYSDBA", QString()});
        {
            DbQuery q(QSqlDatabase::database("probe", false), "SELECT DBVERSION FROM CUSTID WHERE ID=1");
            q.exec();
            if (q.next())
                v = q.value(0).toInt();
        }
        closeDatabase("probe");
        return v;
    }

    // A lock folder of the test's own for programs it kills (empty: the test's environment).
    QString lockDir;
    QString errors;
    qint64 m_endedAfterMs = 0;
    QProcess m_process;

private:
    QTemporaryDir m_dir;
};

} // namespace

// SIGTERM while the schema-ladder question is open: the question is cancelled, the program
// ends at once (start-up stopped: 1) and the database keeps its version.
TEST_F(Program, ASigtermDuringTheLadderQuestionEndsInOrder)
{
    for (int version : {16, 23}) {
        SCOPED_TRACE(version);
        const QString file = root() + QString("/db/v%1.fdb").arg(version);
        createDatabaseAtVersion(DbParams{file, QString(), "QUENTAVOR", QString()}, version);
        startProgram({"/d=" + file}, root() + "/home");
        ASSERT_TRUE(waitForAnnounced(QString("dialog Database Version %1").arg(version), 30000)) << errors.toStdString();
        ASSERT_TRUE(holds(file)) << "the database is open while the question waits";
        EXPECT_EQ(terminateAndWait(5000), 1) << errors.toStdString();
        EXPECT_LT(m_endedAfterMs, 5000);
        EXPECT_EQ(schemaVersion(file), version);
    }
}

// A folder the program needs cannot be made: the error's lines on standard error and in the
// plain message box (which SIGTERM closes), a crash report, and exit code 1 (not an abort).
TEST_F(Program, AFolderThatCannotBeMadeEndsWithTheMessageAndACrashReport)
{
    QFile blocker(root() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString message = "R01: Failed to create root operating directory: " + root() + "/blocker/home/Documents";
    startProgram({}, root() + "/blocker/home");
    EXPECT_TRUE(waitFor([&] { return errors.contains(sixLines(message)); }, 15000)) << errors.toStdString();
    EXPECT_TRUE(waitForAnnounced("message", 15000)) << errors.toStdString();
    EXPECT_EQ(terminateAndWait(5000), 1) << errors.toStdString();
    const QStringList reports = crashReportsIn(root() + "/tmp");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(message));
}

// The first start without parameters creates the default database at the current version,
// reaches its main window and closes it in order on SIGTERM.
TEST_F(Program, TheFirstStartCreatesTheDefaultDatabase)
{
    const QString home = root() + "/home";
    const QString file = home + "/tolvar-data/tolvar.fdb";
    startProgram({}, home);
    // SIGTERM before the main window is made would stop the start-up instead.
    ASSERT_TRUE(waitForAnnounced("main window", 60000)) << errors.toStdString();
    EXPECT_EQ(terminateAndWait(5000), 0) << errors.toStdString();
    EXPECT_EQ(schemaVersion(file), kCurrentSchemaVersion);
    QSettings user(root() + "/config/vexa/TolvarConverter.conf", QSettings::IniFormat);
    EXPECT_TRUE(user.contains("Forms/Tolvar Converter/FormLeft")); // closed and saved as usual
    EXPECT_EQ(QDir(home + "/Documents").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Tolvar"});
}

// The ladder question of a start without parameters (splash up) is not covered by the splash.
TEST_F(Startup, TheSplashNeverCoversAStartupQuestion)
{
    makeDatabase(23);
    QDir().mkpath(box.home() + "/tolvar-data");
    ASSERT_TRUE(QFile::copy(dbPath(), box.home() + "/tolvar-data/tolvar.fdb"));
    QtDialogPresenter real;
    setDialogPresenter(&real);
    bool splashVisible = true;
    QString caption;
    onFirstModalWindow([&](QWidget *w) {
        caption = w->windowTitle();
        splashVisible = Splash && Splash->isVisible();
        w->close(); // Cancel
    });
    start({});
    ASSERT_NE(started.splash, nullptr);
    EXPECT_EQ(caption, "Database Version 23");
    EXPECT_FALSE(splashVisible);
    EXPECT_TRUE(mrlCancel);
}

namespace {

// Parks enough that building the park list's ordering indexes takes seconds.
void addParks(const QString &file, int parks)
{
    {
        QSqlDatabase db = openDatabase("fill", DbParams{file, QString(), "QUENTAVOR", QString()});
        // Run as it is: the block's own variables look like bound parameters to a prepared query.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                   "INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, GRIDSQUARE, "
                                   "LATITUDE, LONGITUDE) VALUES (:I, 'VK', 'VKFF-' || LPAD(:I, 5, '0'), "
                                   "'VK-' || LPAD(:I, 5, '0'), 'Park ' || MOD(:I * 7919, 3001), 'AU-NS', 'QF56', "
                                   "-30 - :I * 0.0001, 150 + :I * 0.0001); I = I + 1; END END")
                               .arg(parks)))
            << q.lastError().text().toStdString();
    }
    closeDatabase("fill");
}

} // namespace

// The first start killed at moments spread over it (SIGKILL): the next start reaches its main
// window on the default database at the current version, and nothing half-built is left.
TEST_F(Program, TheFirstStartKilledAtAnyMomentLeavesAStartThatWorks)
{
    lockDir = root() + "/lock";
    QDir().mkpath(lockDir);
    const QString home = root() + "/home";
    const QString folder = home + "/tolvar-data";
    const QString file = folder + "/tolvar.fdb";
    auto firstRunAgain = [&] {
        QDir(folder).removeRecursively();
        QDir(folder + ".building").removeRecursively();
    };
    QElapsedTimer clock;
    clock.start();
    startProgram({}, home);
    ASSERT_TRUE(waitForAnnounced("main window", 60000)) << errors.toStdString();
    const int span = int(clock.elapsed());
    ASSERT_EQ(terminateAndWait(5000), 0) << errors.toStdString();

    for (int percent : {10, 25, 40, 55, 70, 85}) {
        SCOPED_TRACE(percent);
        // A start that ends before its moment (a busy machine times differently) is tried again
        // with half the delay, so that every moment really cuts the first start.
        bool killed = false;
        for (int delay = span * percent / 100, attempt = 0; attempt < 5 && !killed; ++attempt, delay /= 2) {
            firstRunAgain();
            startProgram({}, home);
            if (m_process.waitForFinished(delay))
                continue;
            QFile ready(readyFile());
            if (ready.open(QIODevice::ReadOnly) && ready.readAll().contains("main window")) {
                m_process.kill();
                m_process.waitForFinished(5000);
                continue; // too late: the first start was over
            }
            m_process.kill(); // SIGKILL
            killed = m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::CrashExit;
        }
        EXPECT_TRUE(killed);
        errors.clear();
        startProgram({}, home);
        // A question or a message instead of the main window is a failed start.
        waitFor([&] { return announcedLines().filter(QRegularExpression("^(main window|dialog|message)")).size() > 0; },
                60000);
        const bool windowShown = announcedLines().contains("main window");
        EXPECT_TRUE(windowShown) << errors.toStdString();
        if (!windowShown) {
            m_process.kill();
            m_process.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(terminateAndWait(5000), 0) << errors.toStdString();
        EXPECT_EQ(schemaVersion(file), kCurrentSchemaVersion);
        EXPECT_FALSE(QFileInfo::exists(folder + ".building"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"tolvar.fdb"});
    }
}

// SIGTERM while the ladder builds indexes without a question open: the program ends at once
// (not after the rest of the ladder), the database at a whole version, and the next start
// upgrades it.
TEST_F(Program, ASigtermDuringTheLadderEndsItAtAWholeVersion)
{
    lockDir = root() + "/lock";
    QDir().mkpath(lockDir);
    const QString file = root() + "/db/parks.fdb";
    createDatabaseAtVersion(DbParams{file, QString(), "QUENTAVOR", QString()}, 24);
    addParks(file, 40000);

    startProgram({"/d=" + file}, root() + "/home");
    ASSERT_TRUE(waitForAnnounced("ladder step 25", 60000)) << errors.toStdString();
    // The version below shows the ladder stopped; the time only guards against a stop that
    // waits for the rest of it.
    EXPECT_EQ(terminateAndWait(30000), 1) << errors.toStdString();
    EXPECT_LT(m_endedAfterMs, 15000);

    const int version = schemaVersion(file);
    EXPECT_TRUE(version == 24 || version == 25) << version;
    int ascending = -1, descending = -1;
    openDatabase("probe", DbParams{file, QString(), "SYSDBA", QString()});
    {
        DbQuery q(
            QSqlDatabase::database("probe", false),
            "SELECT SUM(IIF(COALESCE(RDB$INDEX_TYPE, 0) = 0, 1, 0)), SUM(IIF(RDB$INDEX_TYPE = 1, 1, 0)) "
            "FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'TOLVARLINK' AND RDB$INDEX_NAME STARTING WITH 'TOLVARLINK_IDX' "
            "AND RDB$INDEX_NAME NOT IN ('TOLVARLINK_IDX1', 'TOLVARLINK_IDX2', 'TOLVARLINK_IDX3', 'TOLVARLINK_IDX4')");
        q.exec();
        ASSERT_TRUE(q.next());
        ascending = q.value(0).toInt();
        descending = q.value(1).toInt();
    }
    closeDatabase("probe");
    // Version 24 has none of the ordering indexes, version 25 the six ascending ones.
    EXPECT_EQ(ascending, version == 25 ? 6 : 0);
    EXPECT_EQ(descending, 0);
    EXPECT_FALSE(QFileInfo::exists(file + ".upgrade-backup"));

    errors.clear();
    startProgram({"/d=" + file}, root() + "/home");
    ASSERT_TRUE(waitForAnnounced("main window", 120000)) << errors.toStdString();
    EXPECT_EQ(terminateAndWait(5000), 0) << errors.toStdString();
    EXPECT_EQ(schemaVersion(file), kCurrentSchemaVersion);
}
