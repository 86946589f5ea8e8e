/*
 * Wraps Qt's QIBASE driver for Firebird: it opens and closes named connections, runs statements
 * through DbQuery and turns every failure into a DbError that carries an ISC code. The driver
 * passes server errors on only as text, so the code is recovered by matching that text against
 * patterns built once from the client library's own message table. Before executing, DbQuery
 * checks bound text against the parameter sizes the server describes, and it trims CHAR results to
 * their declared length. A global counter, raised around writes, commits and opens, lets a reader
 * tell whether rows it took may be stale.
 */
#include "database/Db.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <ibase.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Produces the text AppError shows, for example code 335544321 with message "x" gives "ISC ERROR
// CODE:335544321", a blank line, the message heading and "x"; the statement section is added only
// when the statement is not blank.
QString formatDbMessage(long code, const QString &serverMessage, const QString &statement)
{
    QString text = QStringLiteral("ISC ERROR CODE:%1\n\nISC ERROR MESSAGE:\n%2").arg(code).arg(serverMessage.trimmed());
    if (!statement.trimmed().isEmpty())
        text += QStringLiteral("\n\nSTATEMENT:\n") + statement.trimmed();
    return text;
}

// Status vector messages as the driver joins them: each message, separated by " - ".
QString interpretStatus(const ISC_STATUS *status)
{
    QString text;
    const ISC_STATUS *p = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &p)) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += QString::fromUtf8(buffer);
    }
    return text;
}

// One Firebird message turned into a pattern that recognises it with any arguments.
struct MessagePattern
{
    // The ISC code whose message text this entry recognises.
    long code;
    // Anchored at the start; each argument becomes a lazy group, and the end must be a " - "
    // separator or the end of the text.
    QRegularExpression pattern;
    // How many fixed characters the message has besides its arguments; when several patterns
    // match, the longest one names the code.
    int literalLength;
};

// How many marker arguments are filled into each message, so that every "@n" slot up to nine is
// replaced by a recognisable marker.
constexpr int kMarkerCount = 9;

QByteArray markerFor(int index)
{
    // Index 0 gives the bytes 0x01, 'A', 0x02, and index 8 gives 'I' between them; markerRe in
    // messagePatterns finds exactly this shape.
    return QByteArray("\x01") + char('A' + index) + QByteArray("\x02");
}

// Firebird's text of an ISC code with these string arguments; empty when it has none.
QString interpretedMessage(long code, const std::vector<QByteArray> &arguments)
{
    // Builds a status vector of one gds code followed by string arguments; the pointers point into
    // the caller's QByteArrays, which stay alive until fb_interpret returns.
    std::vector<ISC_STATUS> vector{isc_arg_gds, static_cast<ISC_STATUS>(code)};
    for (const QByteArray &a : arguments) {
        vector.push_back(isc_arg_string);
        vector.push_back(reinterpret_cast<ISC_STATUS>(a.constData()));
    }
    vector.push_back(isc_arg_end);
    const ISC_STATUS *p = vector.data();
    char buffer[1024];
    if (!fb_interpret(buffer, sizeof buffer, &p))
        return QString();
    return QString::fromUtf8(buffer);
}

QString messageWithMarkers(long code)
{
    std::vector<QByteArray> markers;
    for (int i = 0; i < kMarkerCount; ++i)
        markers.push_back(markerFor(i));
    return interpretedMessage(code, markers);
}

const std::vector<MessagePattern> &messagePatterns()
{
    // Built once under call_once, so threads that match messages at the same time share one table.
    static std::vector<MessagePattern> patterns;
    static std::once_flag once;
    std::call_once(once, [] {
        // Facilities whose codes start a status vector: engine, DSQL, DYN, SQL errors.
        struct Range
        {
            int facility;
            int first;
            int last;
        };
        static const Range ranges[] = {{0, 0, 1100}, {7, 0, 120}, {8, 0, 400}, {13, 850, 1150}};
        const QRegularExpression markerRe(QStringLiteral("\x01[A-Z]\x02"));
        for (const Range &r : ranges) {
            for (int n = r.first; n <= r.last; ++n) {
                // The code is assembled from facility and number bit fields, for example facility
                // 7 and number 5 give 0x14000000 | 0x70000 | 5 = 0x14070005.
                const long code = 0x14000000L | (long(r.facility & 0x1F) << 16) | (n & 0x3FFF);
                const QString text = messageWithMarkers(code);
                // Numbers with no message of their own are left out of the table.
                if (text.isEmpty() || text.startsWith(QLatin1String("unknown ISC error")))
                    continue;
                QString regex = QStringLiteral("^");
                int literal = 0;
                int pos = 0;
                auto it = markerRe.globalMatch(text);
                while (it.hasNext()) {
                    const auto m = it.next();
                    // The text between the previous marker and this one is escaped literally and
                    // counted in the literal length.
                    const QString piece = text.mid(pos, m.capturedStart() - pos);
                    literal += piece.size();
                    regex += QRegularExpression::escape(piece) + QStringLiteral("(.*?)");
                    pos = m.capturedEnd();
                }
                const QString tail = text.mid(pos);
                literal += tail.size();
                regex += QRegularExpression::escape(tail) + QStringLiteral("(?: - |$)");
                if (literal < 4)
                    continue; // "@1" alone would match anything
                // DotMatchesEverythingOption lets an argument span line breaks.
                QRegularExpression re(regex, QRegularExpression::DotMatchesEverythingOption);
                if (re.isValid())
                    patterns.push_back({code, re, literal});
            }
        }
    });
    return patterns;
}

// Maps the low byte of a parameter's sub-type (its character set) to the most bytes one character
// takes; every other set is counted at one byte.
int bytesPerChar(int charsetId)
{
    switch (charsetId) {
    case 4: // UTF8
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

// Joins the same three messages the server gives for an overlong string, so the error reads like
// one the server raised, with isc_arith_except as its code.
DbError truncationError(int expected, int actual, const QString &statement)
{
    const QString text = iscMessageText(isc_arith_except) + QStringLiteral(" - ") +
                         iscMessageText(isc_string_truncation) + QStringLiteral(" - ") +
                         iscMessageText(isc_trunc_limits, {QString::number(expected), QString::number(actual)});
    return DbError(isc_arith_except, text, statement);
}

} // namespace

// Keeps the code and the unformatted server message apart from the formatted text that AppError
// holds.
DbError::DbError(long iscCode, const QString &serverMessage, const QString &statement)
    : AppError(formatDbMessage(iscCode, serverMessage, statement)), m_code(iscCode), m_serverMessage(serverMessage)
{
}

DbError DbError::fromSqlError(const QSqlError &error, const QString &statement)
{
    // Shows the driver text when the server says nothing, but the code is still taken from the
    // server text alone, so it is 0 in that case.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return DbError(iscCodeFromMessage(error.databaseText()), text, statement);
}

DbError DbError::fromStatusVector(const intptr_t *status, const QString &statement)
{
    const auto *st = reinterpret_cast<const ISC_STATUS *>(status);
    // A vector that does not start with isc_arg_gds yields code 0.
    const long code = (st[0] == isc_arg_gds) ? long(st[1]) : 0;
    return DbError(code, interpretStatus(st), statement);
}

bool isHeldByAnotherProcess(const DbError &error)
{
    // The status vector's later code, which QIBASE passes on only as text.
    static const QString text = [] {
        // Only the part before the first comma is compared, so arguments after it do not affect
        // the match; the English fallback applies when the client library returns no text.
        const QString t = iscMessageText(isc_already_opened).trimmed();
        return t.isEmpty() ? QStringLiteral("Database already opened with engine instance") : t.section(QLatin1Char(','), 0, 0);
    }();
    // Compared without regard to case anywhere in the server message.
    return error.serverMessage().contains(text, Qt::CaseInsensitive);
}

long iscCodeFromMessage(const QString &serverText)
{
    const QString text = serverText.trimmed();
    if (text.isEmpty())
        return 0;
    long best = 0;
    int bestLength = -1;
    for (const MessagePattern &p : messagePatterns()) {
        // Patterns no longer than the best match so far are skipped without matching; among
        // patterns of equal length the first match wins.
        if (p.literalLength <= bestLength)
            continue;
        if (p.pattern.match(text).hasMatch()) {
            best = p.code;
            bestLength = p.literalLength;
        }
    }
    return best;
}

QString iscMessageText(long code, const QStringList &arguments)
{
    std::vector<QByteArray> args;
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    return interpretedMessage(code, args);
}

// Counts characters the way Firebird does, as code points: a surrogate pair counts once, so "a"
// followed by an emoji counts 2 while its UTF-16 size is 3.
int firebirdCharCount(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QSqlDatabase openDatabase(const QString &connectionName, const DbParams &params)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw DbError(0, QStringLiteral("The Firebird driver (QIBASE) is not available."));

    QSqlDatabase db;
    // An existing connection under this name is closed and given the new settings instead of being
    // added a second time.
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    }
    db.setDatabaseName(params.path);
    if (params.server.trimmed().isEmpty()) {
        db.setHostName(QString());
        db.setPort(-1);
    } else {
        const QString server = params.server.trimmed();
        // A server of the form "host/port" is split, for example "db.local/3051" gives host
        // "db.local" and port 3051; a port that is not a number falls back to -1, the driver's
        // default.
        const int slash = server.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            bool ok = false;
            const int port = server.mid(slash + 1).toInt(&ok);
            db.setHostName(server.left(slash));
            db.setPort(ok ? port : -1);
        } else {
            db.setHostName(server);
            db.setPort(-1);
        }
    }
    db.setUserName(params.user);
    db.setPassword(params.password);
    // Always UTF8; DbQuery::value and checkParameterSizes depend on the server describing text in
    // this character set.
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    noteDbWrite(); // the file may be another one than before (a restore)
    if (!db.open())
        throw DbError::fromSqlError(db.lastError());
    return db;
}

QSqlDatabase openReadingConnection(const QString &likeConnection, const QString &connectionName)
{
    // Takes the settings of an existing connection under a new name, which gives a second
    // connection to the same database.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(likeConnection, connectionName);
    if (!db.open())
        throw DbError::fromSqlError(db.lastError());
    return db;
}

namespace {
// Raised by each write, each commit and each open; a reader compares values taken before and after
// its read.
std::atomic<quint64> g_writes{0};
}

quint64 dbWriteCount()
{
    return g_writes.load();
}

void noteDbWrite()
{
    ++g_writes;
}

void closeDatabase(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString threadConnectionName(const QString &base)
{
    // Qt connections may only be used in the thread that created them, so each thread gets its own
    // name, for example base "main" with thread id 0x1a2b gives "main-1a2b".
    return base + QLatin1Char('-') + QString::number(quintptr(QThread::currentThreadId()), 16);
}

DbQuery::DbQuery(const QSqlDatabase &db) : m_db(db), m_query(db) {}

DbQuery::DbQuery(const QSqlDatabase &db, const QString &sql) : m_db(db), m_query(db)
{
    prepare(sql);
}

void DbQuery::prepare(const QString &sql)
{
    // Every cached description belongs to the previous statement, so each one is reset here and
    // filled in again when it is first needed.
    m_sql = sql;
    // Any statement that does not begin with SELECT is counted as a write, including EXECUTE
    // PROCEDURE and WITH queries.
    m_writes = !sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    m_charLengthsKnown = false;
    m_parametersDescribed = false;
    m_parameterSizes.clear();
    m_hasColumns = -1;
    m_query = QSqlQuery(m_db);
    if (!m_query.prepare(sql))
        throw DbError::fromSqlError(m_query.lastError(), sql);
}

DbQuery &DbQuery::bind(const QString &name, const QVariant &value)
{
    // Accepts names with or without the colon, so "id" and ":id" bind the same parameter.
    m_query.bindValue(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name, value);
    return *this;
}

void checkCharLength(const QVariant &value, int maxChars, const QString &statement)
{
    // A null value, or a negative limit, is not checked.
    if (!value.isNull() && maxChars >= 0) {
        const int actual = firebirdCharCount(value.toString());
        if (actual > maxChars)
            throw truncationError(maxChars, actual, statement);
    }
}

DbQuery &DbQuery::bind(const QString &name, const QVariant &value, int maxChars)
{
    checkCharLength(value, maxChars, m_sql);
    return bind(name, value);
}

void DbQuery::checkParameterSizes()
{
    const QVariantList values = m_query.boundValues();
    // Nothing is checked when no values are bound or the query has no result object yet.
    if (values.isEmpty() || !m_query.result())
        return;
    // The statement's parameters are described once; each execution only compares sizes.
    if (!m_parametersDescribed) {
        const QVariant handle = m_query.result()->handle();
        // The driver's handle is used only when its type has the size of a statement handle;
        // otherwise the check is skipped and the server alone judges sizes.
        if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_stmt_handle)))
            return;
        isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(handle.constData());
        if (!stmt)
            return;
        short count = short(values.size());
        std::vector<char> buffer(XSQLDA_LENGTH(count));
        auto *da = reinterpret_cast<XSQLDA *>(buffer.data());
        da->version = SQLDA_VERSION1;
        da->sqln = count;
        ISC_STATUS_ARRAY status;
        if (isc_dsql_describe_bind(status, &stmt, SQL_DIALECT_V6, da))
            return; // the driver reports its own failure when it executes
        // The first description has room only for as many parameters as there are bound values; if
        // the server reports more, it is repeated with room for all of them.
        if (da->sqld > da->sqln) {
            count = da->sqld;
            buffer.assign(XSQLDA_LENGTH(count), 0);
            da = reinterpret_cast<XSQLDA *>(buffer.data());
            da->version = SQLDA_VERSION1;
            da->sqln = count;
            if (isc_dsql_describe_bind(status, &stmt, SQL_DIALECT_V6, da))
                return;
        }
        m_parameterSizes.clear();
        for (int i = 0; i < da->sqld; ++i) {
            const XSQLVAR &var = da->sqlvar[i];
            const int type = var.sqltype & ~1;
            // Only CHAR and VARCHAR parameters are checked; the nullable flag bit is masked off
            // the type first.
            m_parameterSizes.push_back(
                {type == SQL_VARYING || type == SQL_TEXT, int(var.sqllen), bytesPerChar(var.sqlsubtype & 0xFF)});
        }
        m_parametersDescribed = true;
    }
    // Bound values are matched to parameters by position, up to the shorter of the two lists.
    const int n = std::min<int>(int(m_parameterSizes.size()), int(values.size()));
    for (int i = 0; i < n; ++i) {
        const ParameterSize &p = m_parameterSizes[size_t(i)];
        if (!p.text)
            continue;
        const QVariant &v = values.at(i);
        if (v.isNull())
            continue;
        qsizetype bytes = 0;
        if (v.metaType().id() == QMetaType::QByteArray) {
            bytes = v.toByteArray().size();
        } else {
            const QString text = v.toString();
            // No UTF-16 unit takes more than three bytes in UTF-8: most texts need no count.
            bytes = text.size() * 3 <= p.bytes ? text.size() : text.toUtf8().size();
        }
        // The limit is reported in characters, for example 40 bytes in UTF8 gives 10, and the
        // actual value as Firebird counts characters.
        if (bytes > p.bytes)
            throw truncationError(p.bytes / p.bytesPerChar, firebirdCharCount(v.toString()), m_sql);
    }
}

void DbQuery::exec()
{
    checkParameterSizes();
    // Counted before and after: a reader that took its rows in between must not trust them.
    if (m_writes)
        noteDbWrite();
    const bool ok = m_query.exec();
    if (m_writes)
        noteDbWrite();
    if (!ok)
        throw DbError::fromSqlError(m_query.lastError(), m_sql);
}

QVariant DbQuery::value(int index) const
{
    QVariant v = m_query.value(index);
    // Only strings are trimmed; every other type is returned as the driver gave it.
    if (v.metaType().id() != QMetaType::QString)
        return v;
    if (!m_charLengthsKnown) {
        const QSqlRecord record = m_query.record();
        m_charLengths.clear();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField field = record.field(i);
            // The connection is UTF8, so the server describes every CHAR at four bytes a character.
            m_charLengths << ((field.typeID() & ~1) == SQL_TEXT && field.length() > 0 ? int(field.length()) / 4 : -1);
        }
        m_charLengthsKnown = true;
    }
    // Columns that are not CHAR, and indexes outside the record, are returned unchanged.
    if (index < 0 || index >= m_charLengths.size() || m_charLengths.at(index) < 0)
        return v;
    const QString text = v.toString();
    const int limit = m_charLengths.at(index);
    int units = 0;
    // Takes at most limit characters, counting a surrogate pair as one; for example a described
    // length of 20 gives a limit of 5, and a 20-unit value comes back as its first 5 units.
    for (int chars = 0; units < text.size() && chars < limit; ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units < text.size() ? QVariant(text.left(units)) : v;
}

QVariant DbQuery::value(const QString &column) const
{
    return value(m_query.record().indexOf(column));
}

bool DbQuery::next()
{
    // QIBASE crashes when asked for rows of a statement that has no result columns.
    if (!m_query.isActive())
        return false;
    // Decided once per prepared statement; prepare resets it to unknown (-1).
    if (m_hasColumns < 0)
        m_hasColumns = m_query.isSelect() && !m_query.record().isEmpty() ? 1 : 0;
    if (!m_hasColumns)
        return false;
    if (m_query.next())
        return true;
    // A failed fetch throws, so the caller can tell a failure from the end of the rows.
    if (m_query.lastError().isValid())
        throw DbError::fromSqlError(m_query.lastError(), m_sql);
    return false;
}

void DbQuery::exec(const QString &sql)
{
    prepare(sql);
    exec();
}

namespace {

[[noreturn]] void throwTransactionFailure(DbTransactionError::Step step, const DbError &cause)
{
    // A connection that is gone is not the command's failure: its own handling (exit) applies.
    if (isLostConnection(cause.iscCode()))
        throw cause;
    throw DbTransactionError(step, cause);
}

} // namespace

bool isLostConnection(long iscCode)
{
    switch (iscCode) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_shutinprog:
    case isc_bad_db_handle:
        return true;
    default:
        return false;
    }
}

// The row label is put before the server message; the statement is not kept, and the row's id is
// stored for the caller.
DbRowError::DbRowError(const QString &row, qint64 rowId, const DbError &cause)
    : DbError(cause.iscCode(), row + QStringLiteral(": ") + cause.serverMessage()), m_rowId(rowId)
{
}

void forRow(const QString &row, qint64 rowId, const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbRowError &) {
        throw;
    } catch (const DbError &e) {
        // Lost connections keep their own error so that their exit handling still applies.
        if (isLostConnection(e.iscCode()))
            throw;
        throw DbRowError(row, rowId, e);
    } catch (const ServiceError &) {
        throw;
    } catch (const AppError &e) {
        // Other application errors get the same row prefix but are rethrown as a plain AppError.
        throw AppError(row + QStringLiteral(": ") + e.message());
    }
}

// The step picks the opening words; an empty server message is replaced by the busy-connection
// text.
DbTransactionError::DbTransactionError(Step step, const DbError &cause)
    : DbError(cause.iscCode(), (step == Start ? QStringLiteral("The database transaction could not be started: ")
                                              : QStringLiteral("The database transaction could not be committed: ")) +
                                   // The driver says nothing when the connection already has a transaction open.
                                   (cause.serverMessage().trimmed().isEmpty()
                                        ? QStringLiteral("the connection is busy with another piece of work")
                                        : cause.serverMessage())),
      m_step(step)
{
}

int countWith(DbQuery &q, const QList<std::pair<QString, QString>> &params)
{
    // Each pair is bound as text; the statement must return the count in its first column.
    for (const auto &[name, value] : params)
        q.bind(name, value);
    q.exec();
    // No row counts as 0; finish releases the result so the query can run again.
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

void beginTransaction(QSqlDatabase &db)
{
    if (!db.transaction())
        throwTransactionFailure(DbTransactionError::Start, DbError::fromSqlError(db.lastError()));
}

void commitTransaction(QSqlDatabase &db)
{
    // The counter is raised even when the commit fails, since the server may have applied part of
    // it.
    const bool committed = db.commit();
    // After the commit: what was read before it may be old now.
    noteDbWrite();
    if (committed)
        return;
    const DbError cause = DbError::fromSqlError(db.lastError());
    // A failed commit is rolled back before the error is thrown, so the connection is free for the
    // next transaction.
    db.rollback();
    throwTransactionFailure(DbTransactionError::Commit, cause);
}

void runInTransaction(QSqlDatabase &db, const std::function<void()> &work)
{
    beginTransaction(db);
    try {
        work();
    } catch (...) {
        db.rollback();
        throw;
    }
    commitTransaction(db);
}
