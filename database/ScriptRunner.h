#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "database/Db.h"

// One statement of a script and the line it starts on.
struct ScriptStatement
{
    QString text;
    int line = 1;
};

// Runs an isql-style script on an open connection.
// - Statements end with the current terminator; SET TERM changes it.
// - SET SQL DIALECT, SET NAMES and SET AUTODDL are ignored (the connection fixes them).
// - COMMIT commits the open transaction of the connection; ROLLBACK rolls it back.
// - Every DDL statement runs and commits in a transaction of its own, after committing any
//   open DML (as isql does with AUTODDL on); DML runs inside one transaction up to the next
//   COMMIT. Every commit is checked: Firebird reports many DDL errors only at commit.
// - Transactions run through the fbclient API on the connection's attachment (the driver's
//   own autocommit drops commit errors and waits for locks without limit); they wait for a
//   lock at most lockTimeout seconds.
// - CREATE TABLE/INDEX/SEQUENCE/GENERATOR/DOMAIN/ROLE/EXCEPTION and ALTER TABLE ... ADD of a
//   column or constraint are skipped when the object already exists, so that a script
//   interrupted half-way can be run again.
// - Before a statement that writes CUSTID.DBVERSION, and at the end, every object the script
//   creates (including grants) is checked in the system tables.
// - A stoppable runner stops on requestScriptStop(): before its next statement, or by
//   cancelling the statement under way (an index build can take seconds); it then throws
//   ScriptStopped. What it had committed stays committed.
// On any failure the open transaction is rolled back and DbError is thrown.
// The runner manages the connection's transactions itself: call it with none open.
class ScriptRunner
{
public:
    static constexpr int kDefaultLockTimeout = 10; // seconds

    explicit ScriptRunner(const QSqlDatabase &db, int lockTimeout = kDefaultLockTimeout, bool stoppable = false);

    void run(const QString &script);

    // The objects a script creates, as "KIND NAME" lines (e.g. "INDEX LSQSOS_IDX2",
    // "CONSTRAINT LUNAMES.PK_LUNAMES", "GRANT S ON LUNAMES TO QUENTAVOR").
    static QStringList createdObjects(const QString &script);
    // The entries of createdObjects() missing from the database (empty = complete).
    static QStringList missingObjects(const QSqlDatabase &db, const QStringList &objects);

    // The statements of a script, SET TERM applied and removed; comments kept inside statements.
    static QList<ScriptStatement> split(const QString &script);

    // Statements of the last run that were skipped because their object exists.
    const QStringList &skippedStatements() const { return m_skipped; }
    int executedCount() const { return m_executed; }

private:
    enum class Kind { Ignore, Commit, Rollback, Ddl, Dml };
    static Kind classify(const QString &head);
    bool objectExists(const QString &head);
    void verify(const QStringList &objects);

    void runStatements(const QString &script);

    QSqlDatabase m_db;
    int m_lockTimeout;
    bool m_stoppable;
    QStringList m_skipped;
    int m_executed = 0;
};

// The statement text without leading blanks and comments.
QString stripLeadingComments(const QString &statement);

// The process is ending: stoppable scripts stop. Safe to call from a signal handler.
void requestScriptStop() noexcept;
bool scriptStopRequested() noexcept;
void clearScriptStopRequest() noexcept;

// A stoppable script ended early on requestScriptStop().
class ScriptStopped : public DbError
{
public:
    ScriptStopped();
};
