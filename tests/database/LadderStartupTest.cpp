// The upgrade ladder as the program runs it at start: the copy of the file, a failed or
// interrupted ladder, a database that is not ours, a lock held elsewhere, and the reason of
// every start-up failure in the activity-log file and on stderr.
#include "CaseTable.h"
#include "core/ActivityLog.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "core/DialogService.h"
#include "FirebirdServer.h"
#include "database/LadderBackup.h"
#include "app/MainBlock.h"
#include "database/tools/SchemaSnapshot.h"
#include "SeamFakes.h"
#include "database/ScriptRunner.h"
#include "SettingsSandbox.h"
#include "app/PnPQuery.h"
#include "core/ui/Splsh.h"
#include "TempDb.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kVersionCheckMessage = QStringLiteral("Version Check: Resource unload incomplete\nplease try again");

class StartupLadder : public ::testing::Test
{
public:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        startupActivityLog().clear();
        QDir().mkpath(box.root() + QStringLiteral("/db"));
    }
    void TearDown() override
    {
        stop();
        setDialogPresenter(nullptr);
    }

    QString dbPath() const { return box.root() + QStringLiteral("/db/tolvar.fdb"); }
    DbParams owner() const { return DbParams{dbPath(), QString(), QStringLiteral("QUENTAVOR"), QString()}; }
    // How the database file's schema differs from a new database's at the current version.
    QStringList differencesFromANewDatabase() const
    {
        QTemporaryDir freshDir;
        const DbParams fresh{QDir(freshDir.path()).filePath(QStringLiteral("fresh.fdb")), QString(),
                             QStringLiteral("QUENTAVOR"), QString()};
        createDatabaseAtVersion(fresh, kCurrentSchemaVersion);
        QStringList differences;
        {
            QSqlDatabase a = openDatabase(QStringLiteral("fresh"), fresh);
            QSqlDatabase b = openDatabase(QStringLiteral("upgraded"), owner());
            differences = snapshotDifferences(schemaSnapshot(a), schemaSnapshot(b));
        }
        closeDatabase(QStringLiteral("fresh"));
        closeDatabase(QStringLiteral("upgraded"));
        return differences;
    }

    void makeDatabase(int version) { createDatabaseAtVersion(owner(), version); }

    void execSql(const QStringList &statements)
    {
        {
            QSqlDatabase db = openDatabase(QStringLiteral("fixture"), owner());
            for (const QString &sql : statements)
                DbQuery(db).exec(sql);
        }
        closeDatabase(QStringLiteral("fixture"));
    }

    QStringList query(const QString &sql)
    {
        QStringList out;
        {
            QSqlDatabase db = openDatabase(QStringLiteral("probe"), owner());
            DbQuery q(db, sql);
            q.exec();
            while (q.next())
                out << q.value(0).toString().trimmed();
        }
        closeDatabase(QStringLiteral("probe"));
        return out;
    }

    int storedVersion()
    {
        const QStringList v = query(QStringLiteral("SELECT DBVERSION FROM CUSTID WHERE ID=1"));
        return v.isEmpty() ? -1 : v.first().toInt();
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

    // Every activity-log file written to the data folder, joined.
    QString activityLogFiles() const
    {
        QString text;
        const QDir dir(settings().srDataDir);
        for (const QString &name : dir.entryList({QStringLiteral("Activity Log - *.txt")})) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    bool backupLeft() const { return LadderBackup(dbPath()).exists(); }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    StartedProgram started;
};

// How a start-up fails: the fixture, the message the user sees, and the reason that must be
// written to the activity-log file and stderr.
struct FailureCase
{
    const char *name;
    std::function<void(StartupLadder &)> prepare;
    bool ladderError; // the "Version update Error" dialog rather than a plain message
    QString message;
    QString reason; // a part of the reason line
    int versionAfter = 0; // of a database the ladder failed on
};

} // namespace

class StartupFailure : public StartupLadder, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(StartupFailure, ShowsTheMessageAndWritesTheReason)
{
    const FailureCase &c = GetParam();
    c.prepare(*this);
    ::testing::internal::CaptureStderr();
    start({QStringLiteral("/d=") + dbPath()});
    const QString err = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());

    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
    if (c.ladderError) {
        ASSERT_FALSE(dlg.dialogs.isEmpty());
        EXPECT_EQ(dlg.dialogs.last().caption, QStringLiteral("Version update Error"));
        EXPECT_TRUE(dlg.messages.isEmpty());
        stop();
        EXPECT_EQ(storedVersion(), c.versionAfter);
    } else {
        // The two fixed lines, then the reason as the log has it.
        const QString reason = err.split(QLatin1Char('\n')).filter(c.reason).value(0);
        EXPECT_FALSE(reason.isEmpty()) << err.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1Char('"') + dbPath() + QLatin1Char('"'))) << reason.toStdString();
        EXPECT_EQ(dlg.messages, QStringList{c.message + QLatin1Char('\n') + reason});
    }
    EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
    const QString file = activityLogFiles();
    EXPECT_TRUE(file.contains(c.reason)) << file.toStdString();
    // The same line reaches both.
    const QStringList lines = err.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(c.reason)) {
            EXPECT_TRUE(file.contains(line)) << line.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    ::testing::Values(
        FailureCase{"MissingFile", [](StartupLadder &) {}, false, kVersionCheckMessage,
                    QStringLiteral("ISC ERROR CODE:335544344 I/O error")},
        FailureCase{"NotADatabase",
                    [](StartupLadder &t) {
                        QFile f(t.dbPath());
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write(QByteArray(4096, 'x'));
                    },
                    false, kVersionCheckMessage, QStringLiteral("Version Check: cannot read the version")},
        FailureCase{"NotOurs",
                    [](StartupLadder &t) {
                        t.makeDatabase(24);
                        t.execSql({QStringLiteral("DELETE FROM CUSTID")});
                    },
                    false, kVersionCheckMessage, QStringLiteral("is not a Tolvar Converter database")},
        FailureCase{"LadderScript",
                    [](StartupLadder &t) {
                        t.makeDatabase(20);
                        t.execSql({QStringLiteral("CREATE EXCEPTION E_BLOCKED 'deleting programs is blocked'"),
                                   QStringLiteral("CREATE TRIGGER POTAPROG_NO_DELETE FOR POTAPROG BEFORE DELETE AS "
                                                  "BEGIN EXCEPTION E_BLOCKED; END"),
                                   QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (63, 63, 'B', "
                                                  "'XX')")});
                    },
                    true, QString(), QStringLiteral("ISC ERROR CODE:335544517 exception"), 20},
        // Firebird refuses the primary key only when its statement commits.
        FailureCase{"KeyRefusedAtCommit",
                    [](StartupLadder &t) {
                        t.makeDatabase(22);
                        t.execSql({QStringLiteral("CREATE TABLE LUNAMES (CALLSIGN SHORTDES NOT NULL, FNAME MEDIUMDES)"),
                                   QStringLiteral("INSERT INTO LUNAMES VALUES ('VK2AB', 'Ann')"),
                                   QStringLiteral("INSERT INTO LUNAMES VALUES ('VK2AB', 'Bob')")});
                    },
                    true, QString(), QStringLiteral("ISC ERROR CODE:335544665 violation of PRIMARY or UNIQUE KEY"), 22},
        FailureCase{"MainConnection",
                    [](StartupLadder &t) {
                        t.makeDatabase(24);
                        // The main connection's user is refused by the database itself.
                        t.execSql({QStringLiteral("CREATE EXCEPTION E_NOT_YOU 'main user refused'"),
                                   QStringLiteral("CREATE TRIGGER REFUSE_MAIN ON CONNECT AS BEGIN IF (CURRENT_USER = "
                                                  "'MAINUSER') THEN EXCEPTION E_NOT_YOU; END")});
                        QSettings sys(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("vexa"),
                                      QStringLiteral("TolvarConverter"));
                        sys.setValue(QStringLiteral("Platform/LocalDBUser"), QStringLiteral("MAINUSER"));
                        sys.sync();
                    },
                    false, QStringLiteral("Startup: Resource unload incomplete\nplease try again"),
                    QStringLiteral("ISC ERROR CODE:335544517 exception")}),
    CaseName());

// A version the database does not hold (an empty CUSTID, 0 or none) is never taken as current.
TEST_F(StartupLadder, AnEmptyVersionIsNotOneOfOurs)
{
    for (const char *sql : {"DELETE FROM CUSTID", "UPDATE CUSTID SET DBVERSION=0 WHERE ID=1",
                            "UPDATE CUSTID SET DBVERSION=NULL WHERE ID=1"}) {
        QFile::remove(dbPath());
        makeDatabase(24);
        execSql({QString::fromLatin1(sql)});
        dlg.dialogs.clear();
        dlg.messages.clear();
        mrlCancel = false;
        start({QStringLiteral("/d=") + dbPath()});
        EXPECT_TRUE(dlg.dialogs.isEmpty()) << sql;
        EXPECT_EQ(dlg.messages,
                  QStringList{kVersionCheckMessage + QStringLiteral("\nVersion Check: \"") + dbPath() +
                              QStringLiteral("\" is not a Tolvar Converter database (CUSTID holds no version)")})
            << sql;
        EXPECT_TRUE(mrlCancel) << sql;
        EXPECT_EQ(started.mainWindow, nullptr) << sql;
        stop();
    }
}

TEST_F(StartupLadder, AFailedLadderGivesBackTheOriginalFile)
{
    makeDatabase(16);
    // Programs that scripts 20 and 21 delete, and a table in the way of script 23.
    execSql({QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (63, 63, 'P', 'VK')"),
             QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (155, 155, 'P', 'VK')"),
             QStringLiteral("CREATE TABLE LUNAMES (X INTEGER)")});
    start({QStringLiteral("/d=") + dbPath()});
    EXPECT_EQ(dlg.captions(), (QStringList{"Database Version 16", "Database Version 20", "Database Version 21",
                                           "Database Version 22", "Version update Error"}));
    ASSERT_EQ(dlg.dialogs.size(), 5);
    EXPECT_EQ(dlg.dialogs[4].lines.value(0), QStringLiteral("The database has not been updated."));
    EXPECT_TRUE(mrlCancel);
    EXPECT_EQ(started.mainWindow, nullptr);
    EXPECT_EQ(settings().imVerNo, 16);
    stop();

    EXPECT_EQ(storedVersion(), 16);
    EXPECT_EQ(query(QStringLiteral("SELECT ID FROM POTAPROG WHERE ID IN (63, 155) ORDER BY ID")),
              (QStringList{"63", "155"}));
    EXPECT_TRUE(query(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TOLVARLINK_IDX4'")).isEmpty());
    EXPECT_FALSE(backupLeft());
    EXPECT_TRUE(startupActivityLog().lines().join('\n').contains(QStringLiteral("is back as it was before the update")));
}

// The copy left by a ladder that was cut short is put back, and the ladder runs from it.
TEST_F(StartupLadder, AnInterruptedLadderStartsAgainFromItsCopy)
{
    makeDatabase(16);
    execSql({QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (200, 200, 'Kept', 'VK')"),
             QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (201, 201, 'Kept', 'VK')")});
    ASSERT_TRUE(QFile::copy(dbPath(), LadderBackup(dbPath()).backupPath()));
    // The live file is where the cut left it: steps 20 to 22 done, 23 half-way.
    {
        QSqlDatabase db = openDatabase(QStringLiteral("cut"), owner());
        for (int v = 20; v <= 22; ++v)
            runUpgradeScript(db, v);
        const QString script = schemaScript(23);
        ScriptRunner(db).run(script.left(script.indexOf(QStringLiteral("ALTER TABLE LUNAMES ADD CONSTRAINT"))));
    }
    closeDatabase(QStringLiteral("cut"));
    ASSERT_EQ(storedVersion(), 22);

    start({QStringLiteral("/d=") + dbPath()});
    EXPECT_EQ(dlg.captions(), (QStringList{"Database Version 16", "Database Version 20", "Database Version 21",
                                           "Database Version 22", "Database Version 23"}));
    ASSERT_NE(started.mainWindow, nullptr);
    stop();
    EXPECT_FALSE(backupLeft());
    EXPECT_EQ(storedVersion(), kCurrentSchemaVersion);
    EXPECT_EQ(query(QStringLiteral("SELECT ID FROM POTAPROG ORDER BY ID")), (QStringList{"200", "201"}));

    const QStringList differences = differencesFromANewDatabase();
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
}

// The park list's indexes: those of version 25, then the descending ones of version 26.
const char *const kIndexesOf25[] = {"TOLVARLINK_IDX5", "TOLVARLINK_IDX6", "TOLVARLINK_IDX7",
                                    "TOLVARLINK_IDX8", "TOLVARLINK_IDX9", "TOLVARLINK_IDX10"};
const char *const kIndexesOf26[] = {"TOLVARLINK_IDX11", "TOLVARLINK_IDX12", "TOLVARLINK_IDX13",
                                    "TOLVARLINK_IDX14", "TOLVARLINK_IDX15", "TOLVARLINK_IDX16"};

// A version-24 or version-25 database gets the park list's indexes without a question,
// through the same copy of the file; it then matches a new database.
TEST_F(StartupLadder, TheIndexStepsRunWithoutAQuestion)
{
    for (const int from : {24, 25}) {
        SCOPED_TRACE(from);
        QFile::remove(dbPath());
        makeDatabase(from);
        execSql({QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, PNAME) VALUES (7, 'VK', 'Kept')")});
        const auto indexActive = [&](const char *index) {
            return query(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1' "
                                        "AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0")
                             .arg(QString::fromLatin1(index))) == QStringList{"1"};
        };
        for (const char *index : kIndexesOf25)
            EXPECT_EQ(indexActive(index), from >= 25) << index;
        for (const char *index : kIndexesOf26)
            ASSERT_FALSE(indexActive(index)) << index;
        dlg.dialogs.clear();
        start({QStringLiteral("/d=") + dbPath()});
        EXPECT_TRUE(dlg.captions().isEmpty()) << dlg.captions().join(QLatin1Char(',')).toStdString();
        ASSERT_NE(started.mainWindow, nullptr);
        EXPECT_EQ(settings().imVerNo, 26);
        stop();
        EXPECT_EQ(storedVersion(), 26);
        EXPECT_FALSE(backupLeft());
        EXPECT_EQ(query(QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=7")), QStringList{"Kept"});
        for (const char *index : kIndexesOf25)
            EXPECT_TRUE(indexActive(index)) << index;
        for (const char *index : kIndexesOf26)
            EXPECT_TRUE(indexActive(index)) << index;

        const QStringList differences = differencesFromANewDatabase();
        EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    }
}

// A failed index step gives back the file as it was, with the error shown.
TEST_F(StartupLadder, AFailedIndexStepGivesBackTheFileAsItWas)
{
    for (const int from : {24, 25}) {
        SCOPED_TRACE(from);
        QFile::remove(dbPath());
        makeDatabase(from);
        // The version cannot be written: the step fails after its indexes are made.
        execSql({QStringLiteral("CREATE EXCEPTION NO_VERSION 'the version stays'"),
                 QStringLiteral("CREATE TRIGGER CUSTID_NO_VERSION FOR CUSTID BEFORE UPDATE AS BEGIN EXCEPTION "
                                "NO_VERSION; END")});
        dlg.dialogs.clear();
        mrlCancel = false;
        start({QStringLiteral("/d=") + dbPath()});
        EXPECT_EQ(dlg.captions(), QStringList{"Version update Error"});
        EXPECT_TRUE(mrlCancel);
        EXPECT_EQ(started.mainWindow, nullptr);
        stop();
        EXPECT_EQ(storedVersion(), from);
        // The first index the failed step made is gone again with the copy put back.
        EXPECT_TRUE(query(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1'")
                              .arg(QString::fromLatin1(from == 24 ? kIndexesOf25[0] : kIndexesOf26[0])))
                        .isEmpty());
        EXPECT_FALSE(backupLeft());
    }
}

// Refused half-way: the steps already run stay, and no copy is left to be put back later.
TEST_F(StartupLadder, ARefusalKeepsTheStepsRunAndDropsTheCopy)
{
    makeDatabase(20);
    dlg.answer(ModalResult::mrYes);
    dlg.answer(ModalResult::mrCancel);
    start({QStringLiteral("/d=") + dbPath()});
    EXPECT_EQ(dlg.captions(), (QStringList{"Database Version 20", "Database Version 21"}));
    EXPECT_TRUE(mrlCancel);
    stop();
    EXPECT_EQ(storedVersion(), 21);
    EXPECT_FALSE(backupLeft());
}

// Another connection holds the version row through the server: the step gives up after the
// time-out with a message that says so, and the database stays as it was.
TEST_F(StartupLadder, ALockHeldElsewhereEndsTheLadderWithAClearMessage)
{
    FirebirdServer server;
    server.start();
    TempDb db(server, 20);
    QSqlDatabase other = db.open(QStringLiteral("lock-holder"));
    ASSERT_TRUE(other.transaction());
    DbQuery(other).exec(QStringLiteral("UPDATE CUSTID SET DBVERSION = DBVERSION WHERE ID=1"));

    TSettings &s = settings();
    s.srPath = db.path();
    s.srServer = server.server();
    s.ircpLocal = 0;
    s.srServerDBUser = db.params().user;
    s.srServerDBPassword = db.params().password;
    TdmLocalStore dm;
    dm.setLadderLockTimeout(1);
    ::testing::internal::CaptureStderr();
    dm.DoVersionCheck();
    const QString err = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    other.rollback();

    EXPECT_TRUE(mrlCancel);
    ASSERT_EQ(dlg.captions(), (QStringList{"Database Version 20", "Version update Error"}));
    const QString line = dlg.dialogs[1].lines.value(2);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Error message: "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("in use by another connection"))) << line.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("in use by another connection"))) << err.toStdString();
    DbQuery q(other, QStringLiteral("SELECT DBVERSION FROM CUSTID WHERE ID=1"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 20);
}
