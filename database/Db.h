#pragma once

#include "platform/Errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QSqlError;

// Where a database lives and who connects to it.
struct DbParams
{
    QString path;     // the database file, as the engine (embedded or server) sees it
    QString server;   // empty = embedded engine; else "host" or "host/port"
    QString user;
    QString password;
};

// Firebird status codes the program tests for.
namespace IscCode {
constexpr long ArithmeticOrTruncation = 335544321; // numeric overflow, string truncation
constexpr long ConversionError = 335544334;
constexpr long Deadlock = 335544336;               // also update conflicts
constexpr long IoError = 335544344;                // includes a missing database file
constexpr long LockConflict = 335544345;
constexpr long NoMetadataUpdate = 335544351;       // "unsuccessful metadata update" (e.g. already exists)
constexpr long NoPermission = 335544352;
constexpr long UniqueIndexDuplicate = 335544349;
constexpr long UnavailableDatabase = 335544375;
constexpr long LoginFailed = 335544472;
constexpr long DynamicSqlError = 335544569;
constexpr long UniqueKeyViolation = 335544665;
constexpr long NetworkError = 335544721;
} // namespace IscCode

// The connection to the database is gone (network failure, lost connection, server or database
// shut down): nothing more can be stored in this run.
bool isLostConnection(long iscCode);

class DbError;
// The embedded database file is open in another process (another copy of the program): the
// engine refuses a second process ("Database already opened with engine instance ...").
bool isHeldByAnotherProcess(const DbError &error);

// Every failure of the database layer. The message reads
// "ISC ERROR CODE:<code>" followed by the server's text, which is what the
// application-wide error handler matches on.
class DbError : public AppError
{
public:
    DbError(long iscCode, const QString &serverMessage, const QString &statement = QString());

    // The Firebird status code (first code of the status vector); 0 when unknown.
    long iscCode() const { return m_code; }
    // The server's own text (the status vector's messages joined by " - ").
    const QString &serverMessage() const { return m_serverMessage; }

    // From a QIBASE error; the status code is recovered from the message text.
    static DbError fromSqlError(const QSqlError &error, const QString &statement = QString());
    // From a raw fbclient status vector (ISC_STATUS is intptr_t).
    static DbError fromStatusVector(const intptr_t *status, const QString &statement = QString());

private:
    long m_code;
    QString m_serverMessage;
};

// A transaction that could not be started or committed. The command ends with a message and
// nothing of it stored; the program carries on (a lost connection keeps its own error code).
class DbTransactionError : public DbError
{
public:
    enum Step { Start, Commit };
    DbTransactionError(Step step, const DbError &cause);
    Step step() const { return m_step; }

private:
    Step m_step;
};

// One row of a command over several rows was refused. The command stored none of its rows; the
// message names the row before the server's text, and `rowId` says which row it was.
class DbRowError : public DbError
{
public:
    DbRowError(const QString &row, qint64 rowId, const DbError &cause);
    qint64 rowId() const { return m_rowId; }

private:
    qint64 m_rowId;
};

// Runs one row's part of a command; a failure is raised again naming the row: a DbError as
// DbRowError, any other AppError with the row in front of its text. A lost connection goes on as
// it is.
void forRow(const QString &row, qint64 rowId, const std::function<void()> &work);

// The status code whose Firebird message starts the given server text, or 0.
// QIBASE only reports the SQLCODE; the text it passes on is the status
// vector's messages, so we match it against the installed message file.
long iscCodeFromMessage(const QString &serverText);
// Firebird's own text for a status code with the given arguments (for tests and messages).
QString iscMessageText(long code, const QStringList &arguments = QStringList());

// Opens (or reopens) the named connection with character set UTF8. Each thread uses
// its own connection name; a connection is never shared across threads.
QSqlDatabase openDatabase(const QString &connectionName, const DbParams &params);
// A second connection to the database that `likeConnection` is open on, for reading on the
// calling thread (another than that connection's); closed with closeDatabase. Opening it is not
// counted as a write (dbWriteCount).
QSqlDatabase openReadingConnection(const QString &likeConnection, const QString &connectionName);
// Closes and forgets a named connection (no-op when unknown). Call it from the thread that
// opened the connection, after every QSqlDatabase/DbQuery copy of it is gone.
void closeDatabase(const QString &connectionName);
// A connection name of the calling thread: base + "-" + the thread's id. A worker thread
// opens its own connection under this name and closes it before it ends.
QString threadConnectionName(const QString &base);

// One statement: prepare, bind by name, execute; throws DbError on failure.
// String values are checked against the statement's parameter sizes before the
// driver sees them, since QIBASE cuts over-long strings silently.
class DbQuery
{
public:
    explicit DbQuery(const QSqlDatabase &db);
    DbQuery(const QSqlDatabase &db, const QString &sql);

    void prepare(const QString &sql);
    // name with or without the leading ':'; an invalid QVariant binds NULL.
    DbQuery &bind(const QString &name, const QVariant &value);
    // As bind, after checking a text against a column length in characters.
    DbQuery &bind(const QString &name, const QVariant &value, int maxChars);

    void exec();
    // Runs a statement with no parameters.
    void exec(const QString &sql);

    // Next row of a result; false at the end or for a statement without one. A failed fetch throws.
    bool next();
    // A column of the current row. CHAR columns come back at their declared length: QIBASE
    // pads them to their size in bytes, four per character in UTF8.
    QVariant value(int index) const;
    QVariant value(const QString &column) const;
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    void finish() { m_query.finish(); }
    QSqlQuery &query() { return m_query; }

private:
    void checkParameterSizes();

    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_sql;
    bool m_writes = false; // any statement but a SELECT (dbWriteCount)
    // What the statement's description gives, read once per prepare.
    mutable QList<int> m_charLengths; // per column: characters of a CHAR column, else -1
    mutable bool m_charLengthsKnown = false;
    struct ParameterSize
    {
        bool text = false; // CHAR or VARCHAR
        int bytes = 0;
        int bytesPerChar = 1;
    };
    std::vector<ParameterSize> m_parameterSizes;
    bool m_parametersDescribed = false;
    int m_hasColumns = -1; // unknown, 0 or 1
};

// A store's statements, each prepared on its first use and run again with new values while
// the store lives; the store numbers them.
template <size_t N>
class PreparedStatements
{
public:
    explicit PreparedStatements(QSqlDatabase db) : m_db(std::move(db)) {}
    DbQuery &get(size_t which, const char *sql)
    {
        std::unique_ptr<DbQuery> &q = m_statements.at(which);
        if (!q)
            q = std::make_unique<DbQuery>(m_db, QString::fromLatin1(sql));
        return *q;
    }

private:
    QSqlDatabase m_db;
    std::array<std::unique_ptr<DbQuery>, N> m_statements;
};

// A statement prepared once and run for row after row: each named parameter takes a member of
// the row (an invalid QVariant binds NULL). A store names the parameters next to its SQL text.
template<class Row>
class RowStatement
{
public:
    struct Parameter
    {
        const char *name;
        QVariant Row::*member;
    };
    RowStatement(const QSqlDatabase &db, const QString &sql, std::initializer_list<Parameter> parameters)
        : m_query(db, sql), m_parameters(parameters)
    {
    }
    void run(const Row &row)
    {
        for (const Parameter &p : m_parameters)
            m_query.bind(QString::fromLatin1(p.name), row.*p.member);
        m_query.exec();
    }

private:
    DbQuery m_query;
    std::vector<Parameter> m_parameters;
};

// Binds each named value, runs q and gives the first column of its first row as an integer
// (0 when there is no row).
int countWith(DbQuery &q, const QList<std::pair<QString, QString>> &params);

// Runs work in one transaction of db: commit when it returns, roll back on any exception.
// A transaction that cannot start or commit raises DbTransactionError.
void runInTransaction(QSqlDatabase &db, const std::function<void()> &work);
// The two steps on their own, for work that commits at several points.
void beginTransaction(QSqlDatabase &db);
void commitTransaction(QSqlDatabase &db);

// Throws the engine's string truncation error when a text has more characters than a column holds.
void checkCharLength(const QVariant &value, int maxChars, const QString &statement = QString());

// How many times this process has written to a database: every statement other than a SELECT,
// every commit and every connection opened (a restored file) counts. Rows read while the count stayed n are
// still what is stored while it is n, as far as this process's own writes go. Any thread.
quint64 dbWriteCount();
void noteDbWrite();

// Number of characters Firebird counts in a text (Unicode code points).
int firebirdCharCount(const QString &text);
