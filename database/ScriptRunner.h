#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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
// - Every DDL statement runs and commits on its own, after committing any open DML
//   (as isql does with AUTODDL on); DML runs inside one transaction up to the next COMMIT.
// - CREATE TABLE/INDEX/SEQUENCE/GENERATOR/DOMAIN/ROLE/EXCEPTION and ALTER TABLE ... ADD of a
//   column or constraint are skipped when the object already exists, so that a script
//   interrupted half-way can be run again.
// On any failure the open transaction is rolled back and DbError is thrown.
// The runner manages the connection's transactions itself: call it with none open.
class ScriptRunner
{
public:
    explicit ScriptRunner(const QSqlDatabase &db);

    void run(const QString &script);

    // The statements of a script, SET TERM applied and removed; comments kept inside statements.
    static QList<ScriptStatement> split(const QString &script);

    // Statements of the last run that were skipped because their object exists.
    const QStringList &skippedStatements() const { return m_skipped; }
    int executedCount() const { return m_executed; }

private:
    enum class Kind { Ignore, Commit, Rollback, Ddl, Dml };
    static Kind classify(const QString &head);
    bool objectExists(const QString &head);
    void execute(const ScriptStatement &statement);

    QSqlDatabase m_db;
    QStringList m_skipped;
    int m_executed = 0;
};

// The statement text without leading blanks and comments.
QString stripLeadingComments(const QString &statement);
