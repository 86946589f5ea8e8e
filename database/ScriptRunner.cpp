/*
 * Runs Firebird SQL scripts statement by statement on the native attachment of an open Qt
 * connection. split cuts the text at the current terminator, following SET TERM and passing over
 * comments and quoted text; classify sorts each piece and runStatements sends it through an
 * ApiTransaction. DML gathers in one transaction, while each DDL statement is skipped when its
 * object exists and otherwise commits alone. createdObjects lists what the script should leave
 * behind, and verify checks that list before any DBVERSION write and at the end. A global flag
 * stops a stoppable run, with StopWatcher cancelling the statement under way.
 */
#include "database/ScriptRunner.h"

#include "database/Db.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Set by requestScriptStop, read by StopWatcher's thread and before each statement; it stays set
// until clearScriptStopRequest.
std::atomic<bool> g_scriptStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Either a double-quoted name, where "" stands for one quote, or a bare name starting with a
// letter; the inner group does not capture, so each kName in a pattern adds exactly one capture.
const QString kName = QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))");

// Matches how names are stored in the system tables: a quoted name keeps its case and loses its
// quotes ("My""T" gives My"T), a bare name is upper-cased (foo gives FOO).
QString normaliseName(const QString &name)
{
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name.toUpper();
}

// Anchored at the start of the statement, case-insensitive, and with . crossing line breaks so a
// pattern can span a multi-line statement.
QRegularExpression headPattern(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^") + pattern,
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Walks the status vector entry by entry: a cstring argument takes two slots (length and pointer),
// every other type one. True as soon as a gds entry carries the code.
bool statusHolds(const ISC_STATUS *status, ISC_STATUS code)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS type = *p++;
        if (type == isc_arg_cstring) {
            p += 2;
            continue;
        }
        if (type == isc_arg_gds && *p == code)
            return true;
        ++p;
    }
    return false;
}

// The driver hands the native handle over in a QVariant; its size must match isc_db_handle and the
// handle must be non-zero, or the connection counts as not open.
isc_db_handle attachmentOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_db_handle)) || !handle.constData())
        throw DbError(0, QStringLiteral("The connection is not open."));
    const isc_db_handle h = *static_cast<const isc_db_handle *>(handle.constData());
    if (!h)
        throw DbError(0, QStringLiteral("The connection is not open."));
    return h;
}

// While a stoppable script runs: once a stop is requested, cancels the statement under way
// on the attachment (a single index build can outlast the time a stop may take).
class StopWatcher
{
public:
    explicit StopWatcher(isc_db_handle db) : m_db(db), m_thread([this] { watch(); }) {}
    // Sets m_done under the mutex and wakes the thread so it leaves its wait at once; after the
    // join no cancel can reach the attachment.
    ~StopWatcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    StopWatcher(const StopWatcher &) = delete;
    StopWatcher &operator=(const StopWatcher &) = delete;

private:
    // Polls the stop flag every 20 ms or when woken. On a stop it cancels once with
    // fb_cancel_raise and returns, so the running statement fails with a DbError that run() turns
    // into ScriptStopped.
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (g_scriptStop.load()) {
                ISC_STATUS_ARRAY status;
                fb_cancel_operation(status, &m_db, fb_cancel_raise);
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    isc_db_handle m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members above exist
};

// A transaction on the connection's attachment through the fbclient API, so that its
// parameters (lock time-out) and every commit's status are ours to set and read.
class ApiTransaction
{
public:
    // attachmentOf throws before any transaction exists when the connection is not open.
    ApiTransaction(const QSqlDatabase &db, int lockTimeout) : m_lockTimeout(lockTimeout), m_db(attachmentOf(db)) {}
    // Whatever is not committed when the object goes, including on an exception, is rolled back.
    ~ApiTransaction() { rollback(); }
    ApiTransaction(const ApiTransaction &) = delete;
    ApiTransaction &operator=(const ApiTransaction &) = delete;

    bool active() const { return m_tr != 0; }

    // Does nothing while a transaction is open. Write, concurrency and wait, with the lock
    // time-out as four little-endian bytes: 10 seconds gives 10, 0, 0, 0. A time-out of zero or
    // less turns wait into nowait, so a lock conflict fails at once.
    void start()
    {
        if (m_tr)
            return;
        std::vector<char> tpb{char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency),
                              char(isc_tpb_wait)};
        if (m_lockTimeout > 0) {
            const quint32 t = quint32(m_lockTimeout);
            tpb.insert(tpb.end(), {char(isc_tpb_lock_timeout), char(4), char(t & 0xFF), char((t >> 8) & 0xFF),
                                   char((t >> 16) & 0xFF), char((t >> 24) & 0xFF)});
        } else {
            tpb.back() = char(isc_tpb_nowait);
        }
        ISC_STATUS_ARRAY status;
        if (isc_start_transaction(status, &m_tr, 1, &m_db, short(tpb.size()), tpb.data())) {
            // The handle goes back to zero so active(), commit() and rollback() see no
            // transaction.
            m_tr = 0;
            throw error(status, QStringLiteral("(start of transaction)"));
        }
    }

    void execute(const QString &sql, const QString &context)
    {
        // Starts a transaction on demand, so DML after a commit opens a new one.
        start();
        const QByteArray text = sql.toUtf8();
        ISC_STATUS_ARRAY status;
        if (isc_dsql_execute_immediate(status, &m_db, &m_tr, 0, text.constData(), SQL_DIALECT_V6, nullptr))
            throw error(status, context);
    }

    void commit(const QString &context)
    {
        if (!m_tr)
            return;
        ISC_STATUS_ARRAY status;
        const ISC_STATUS failed = isc_commit_transaction(status, &m_tr);
        // Counted as a write even when the commit fails, since the outcome is then unknown to
        // dbWriteCount's readers.
        noteDbWrite();
        if (failed) {
            // The error is built from this status before the rollback, which leaves nothing open
            // after a failed commit.
            const DbError e = error(status, context);
            rollback();
            throw e;
        }
        m_tr = 0;
    }

    // noexcept because the destructor calls it; a failed rollback is tried once more and the
    // handle is cleared either way.
    void rollback() noexcept
    {
        if (!m_tr)
            return;
        ISC_STATUS_ARRAY status;
        if (isc_rollback_transaction(status, &m_tr))
            isc_rollback_transaction(status, &m_tr);
        m_tr = 0;
    }

private:
    // When a lock wait is to blame, the code and server text are kept and a sentence naming the
    // wait is put in front: with a 10-second time-out the message starts "... (waited at most 10
    // seconds). - ".
    DbError error(const ISC_STATUS *status, const QString &context) const
    {
        const DbError raw = DbError::fromStatusVector(reinterpret_cast<const intptr_t *>(status), context);
        // A wait that timed out ends as a lock time-out, or as an update conflict for a row.
        bool inUse = false;
        for (ISC_STATUS code : {isc_lock_timeout, isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_obj_in_use})
            inUse = inUse || statusHolds(status, code);
        if (!inUse)
            return raw;
        return DbError(raw.iscCode(),
                       QStringLiteral("The database is in use by another connection: it holds a lock this update "
                                      "needs (waited at most %1 seconds). - ")
                               .arg(m_lockTimeout) +
                           raw.serverMessage(),
                       context);
    }

    int m_lockTimeout;
    isc_db_handle m_db = 0;
    isc_tr_handle m_tr = 0;
};

} // namespace

QString stripLeadingComments(const QString &statement)
{
    int i = 0;
    const int n = statement.size();
    while (i < n) {
        if (statement.at(i).isSpace()) {
            ++i;
        } else if (statement.mid(i, 2) == QLatin1String("--")) {
            const int end = statement.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (statement.mid(i, 2) == QLatin1String("/*")) {
            const int end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return statement.mid(i);
}

QList<ScriptStatement> ScriptRunner::split(const QString &script)
{
    // The whole head must be SET TERM and one token, optionally followed by spaces.
    static const QRegularExpression setTerm = headPattern(QStringLiteral(R"(SET\s+TERM\s+(\S+)\s*$)"));

    QList<ScriptStatement> result;
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 1;
    bool started = false;

    // A SET TERM piece is never emitted: its token becomes the terminator for the rest of the
    // script. After "SET TERM ^ ;" statements end at ^ until "SET TERM ; ^". Pieces that hold only
    // comments and spaces are dropped.
    auto finish = [&]() {
        const QString head = stripLeadingComments(current).trimmed();
        if (!head.isEmpty()) {
            const auto m = setTerm.match(head);
            if (m.hasMatch()) {
                QString next = m.captured(1);
                if (next.size() > terminator.size() && next.endsWith(terminator))
                    next.chop(terminator.size());
                terminator = next;
            } else {
                result.append({current.trimmed(), startLine});
            }
        }
        current.clear();
        started = false;
    };

    const int n = script.size();
    int i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        // A statement's line is that of its first non-space character, which may belong to a
        // leading comment.
        if (!started && !c.isSpace()) {
            started = true;
            startLine = line;
        }
        // Comments are copied whole so a terminator inside them never ends a statement; the
        // newline after a -- comment is left for the main loop to count.
        if (script.mid(i, 2) == QLatin1String("--")) {
            int end = script.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            current += script.mid(i, end - i);
            i = end;
            continue;
        }
        if (script.mid(i, 2) == QLatin1String("/*")) {
            int end = script.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            const QString part = script.mid(i, end - i);
            line += part.count(QLatin1Char('\n'));
            current += part;
            i = end;
            continue;
        }
        // A quoted text runs to its closing quote, a doubled quote staying inside; an unclosed one
        // runs to the end of the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const int end = j < n ? j + 1 : n;
            const QString part = script.mid(i, end - i);
            line += part.count(QLatin1Char('\n'));
            current += part;
            i = end;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            const int length = terminator.size(); // SET TERM replaces it in finish()
            finish();
            i += length;
            continue;
        }
        if (c == QLatin1Char('\n'))
            ++line;
        current += c;
        ++i;
    }
    // A last statement without a terminator is still emitted.
    finish();
    return result;
}

// Only stores to the lock-free flag, so a signal handler may call it.
void requestScriptStop() noexcept
{
    g_scriptStop.store(true);
}

bool scriptStopRequested() noexcept
{
    return g_scriptStop.load();
}

// Needed before the next stoppable run: while the flag is set, each stoppable run throws
// ScriptStopped before it touches the database.
void clearScriptStopRequest() noexcept
{
    g_scriptStop.store(false);
}

ScriptStopped::ScriptStopped() : DbError(0, QStringLiteral("The script was stopped: the program is ending.")) {}

ScriptRunner::ScriptRunner(const QSqlDatabase &db, int lockTimeout, bool stoppable)
    : m_db(db), m_lockTimeout(lockTimeout), m_stoppable(stoppable)
{
}

// Compares upper-cased words with whitespace collapsed, a keyword counting only when followed by a
// space, "(" or nothing: "create   table t(" is DDL. Anything unmatched, SELECT included, is DML.
ScriptRunner::Kind ScriptRunner::classify(const QString &head)
{
    const QString words = head.simplified().toUpper();
    auto startsWithWord = [&](const QString &w) {
        return words == w || words.startsWith(w + QLatin1Char(' ')) || words.startsWith(w + QLatin1Char('('));
    };
    if (startsWithWord(QStringLiteral("SET SQL DIALECT")) || startsWithWord(QStringLiteral("SET NAMES")) ||
        startsWithWord(QStringLiteral("SET AUTODDL")))
        return Kind::Ignore;
    if (words == QLatin1String("COMMIT") || words == QLatin1String("COMMIT WORK"))
        return Kind::Commit;
    if (words == QLatin1String("ROLLBACK") || words == QLatin1String("ROLLBACK WORK"))
        return Kind::Rollback;
    static const char *const ddl[] = {"CREATE", "ALTER",   "DROP",          "RECREATE",       "DECLARE",
                                      "GRANT",  "REVOKE",  "COMMENT",       "SET GENERATOR",  "SET STATISTICS"};
    for (const char *w : ddl) {
        if (startsWithWord(QString::fromLatin1(w)))
            return Kind::Ddl;
    }
    return Kind::Dml;
}

bool ScriptRunner::objectExists(const QString &head)
{
    struct Check
    {
        QRegularExpression pattern;
        const char *sql;
    };
    // The first matching pattern decides. The constraint pattern comes before the column one, and
    // the column pattern's lookahead keeps ADD CONSTRAINT, PRIMARY, UNIQUE, FOREIGN and CHECK out
    // of it.
    static const Check checks[] = {
        {headPattern(QStringLiteral(R"(CREATE\s+TABLE\s+)") + kName),
         "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N1"},
        {headPattern(QStringLiteral(R"(CREATE\s+(?:UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+)") + kName),
         "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N1"},
        {headPattern(QStringLiteral(R"(CREATE\s+(?:SEQUENCE|GENERATOR)\s+)") + kName),
         "SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N1"},
        {headPattern(QStringLiteral(R"(CREATE\s+DOMAIN\s+)") + kName),
         "SELECT 1 FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :N1"},
        {headPattern(QStringLiteral(R"(CREATE\s+ROLE\s+)") + kName), "SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = :N1"},
        {headPattern(QStringLiteral(R"(CREATE\s+EXCEPTION\s+)") + kName),
         "SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = :N1"},
        {headPattern(QStringLiteral(R"(ALTER\s+TABLE\s+)") + kName + QStringLiteral(R"(\s+ADD\s+CONSTRAINT\s+)") + kName),
         "SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :N1 AND RDB$CONSTRAINT_NAME = :N2"},
        {headPattern(QStringLiteral(R"(ALTER\s+TABLE\s+)") + kName +
                     QStringLiteral(R"(\s+ADD\s+(?!(?:CONSTRAINT|PRIMARY|UNIQUE|FOREIGN|CHECK)\b))") + kName),
         "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :N1 AND RDB$FIELD_NAME = :N2"},
    };
    for (const Check &check : checks) {
        const auto m = check.pattern.match(head);
        if (!m.hasMatch())
            continue;
        DbQuery q(m_db, QString::fromLatin1(check.sql));
        q.bind(QStringLiteral("N1"), normaliseName(m.captured(1)));
        // Only the ALTER TABLE patterns have a second name: "ALTER TABLE T ADD C INTEGER" looks up
        // RDB$RELATION_FIELDS with N1 = T and N2 = C.
        if (m.lastCapturedIndex() >= 2)
            q.bind(QStringLiteral("N2"), normaliseName(m.captured(2)));
        q.exec();
        const bool exists = q.next();
        q.finish();
        return exists;
    }
    // Statements with no check here (views, procedures, triggers, grants and others) are never
    // reported as existing and so always run.
    return false;
}

namespace {

// Any UPDATE, UPDATE OR INSERT INTO or INSERT INTO on CUSTID that mentions DBVERSION anywhere
// after the table name.
bool writesVersion(const QString &head)
{
    static const QRegularExpression re = headPattern(
        QStringLiteral(R"((?:UPDATE(?:\s+OR\s+INSERT\s+INTO)?|INSERT\s+INTO)\s+CUSTID\b.*\bDBVERSION\b)"));
    return re.match(head).hasMatch();
}

QString statementContext(const ScriptStatement &statement)
{
    return QStringLiteral("(line %1) ").arg(statement.line) + statement.text.left(2000);
}

} // namespace

// Entries read "KIND NAME", "CONSTRAINT T.C", "COLUMN T.C" or "GRANT L ON O TO G"; GENERATOR is
// folded into SEQUENCE so both spellings meet. Only DDL statements count, duplicates are kept
// once, and a DROP removes an earlier entry, so an object the script drops and does not create
// again is not expected.
QStringList ScriptRunner::createdObjects(const QString &script)
{
    static const QRegularExpression createRe = headPattern(
        QStringLiteral(R"((?:CREATE(?:\s+OR\s+ALTER)?|RECREATE)\s+(TABLE|VIEW|PROCEDURE|TRIGGER|FUNCTION|EXCEPTION|DOMAIN|ROLE|SEQUENCE|GENERATOR)\s+)") +
        kName);
    static const QRegularExpression indexRe = headPattern(
        QStringLiteral(R"(CREATE\s+(?:UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+)") + kName);
    static const QRegularExpression constraintRe =
        headPattern(QStringLiteral(R"(ALTER\s+TABLE\s+)") + kName + QStringLiteral(R"(\s+ADD\s+CONSTRAINT\s+)") + kName);
    static const QRegularExpression columnRe =
        headPattern(QStringLiteral(R"(ALTER\s+TABLE\s+)") + kName +
                    QStringLiteral(R"(\s+ADD\s+(?!(?:CONSTRAINT|PRIMARY|UNIQUE|FOREIGN|CHECK)\b))") + kName);
    static const QRegularExpression grantRe = headPattern(
        QStringLiteral(R"(GRANT\s+([A-Z ,]+?)\s+ON\s+(?:(?:TABLE|PROCEDURE|FUNCTION|SEQUENCE|GENERATOR)\s+)?)") + kName +
        QStringLiteral(R"(\s+TO\s+(?:(?:ROLE|USER|PROCEDURE|TRIGGER|FUNCTION)\s+)?)") + kName);
    static const QRegularExpression dropRe = headPattern(
        QStringLiteral(R"(DROP\s+(TABLE|VIEW|PROCEDURE|TRIGGER|FUNCTION|EXCEPTION|DOMAIN|ROLE|SEQUENCE|GENERATOR|INDEX)\s+)") +
        kName);

    QStringList objects;
    auto add = [&objects](const QString &entry) {
        if (!objects.contains(entry))
            objects << entry;
    };
    for (const ScriptStatement &statement : split(script)) {
        const QString head = stripLeadingComments(statement.text);
        if (classify(head) != Kind::Ddl)
            continue;
        QRegularExpressionMatch m;
        if ((m = createRe.match(head)).hasMatch()) {
            QString kind = m.captured(1).toUpper();
            if (kind == QLatin1String("GENERATOR"))
                kind = QStringLiteral("SEQUENCE");
            add(kind + QLatin1Char(' ') + normaliseName(m.captured(2)));
        } else if ((m = indexRe.match(head)).hasMatch()) {
            add(QStringLiteral("INDEX ") + normaliseName(m.captured(1)));
        } else if ((m = constraintRe.match(head)).hasMatch()) {
            add(QStringLiteral("CONSTRAINT %1.%2").arg(normaliseName(m.captured(1)), normaliseName(m.captured(2))));
        } else if ((m = columnRe.match(head)).hasMatch()) {
            add(QStringLiteral("COLUMN %1.%2").arg(normaliseName(m.captured(1)), normaliseName(m.captured(2))));
        } else if ((m = grantRe.match(head)).hasMatch()) {
            static const struct
            {
                const char *word;
                char letter;
            } privileges[] = {{"SELECT", 'S'}, {"INSERT", 'I'},  {"UPDATE", 'U'}, {"DELETE", 'D'},
                              {"REFERENCES", 'R'}, {"EXECUTE", 'X'}, {"USAGE", 'G'}};
            const QString object = normaliseName(m.captured(2));
            const QString grantee = normaliseName(m.captured(3));
            // Each listed privilege becomes its own entry under a one-letter code: "GRANT SELECT,
            // UPDATE ON T TO R" gives "GRANT S ON T TO R" and "GRANT U ON T TO R". Words outside
            // the table add nothing.
            for (const QString &word : m.captured(1).toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                for (const auto &p : privileges) {
                    if (word.trimmed() == QLatin1String(p.word))
                        add(QStringLiteral("GRANT %1 ON %2 TO %3").arg(QChar::fromLatin1(p.letter)).arg(object, grantee));
                }
            }
        } else if ((m = dropRe.match(head)).hasMatch()) {
            QString kind = m.captured(1).toUpper();
            if (kind == QLatin1String("GENERATOR"))
                kind = QStringLiteral("SEQUENCE");
            objects.removeAll(kind + QLatin1Char(' ') + normaliseName(m.captured(2)));
        }
    }
    return objects;
}

// One query per entry; an entry counts as missing when its query returns no row. Grants are looked
// up by grantee, object and privilege letter; entries of an unknown kind are passed over, never
// reported.
QStringList ScriptRunner::missingObjects(const QSqlDatabase &db, const QStringList &objects)
{
    struct Check
    {
        const char *kind;
        const char *sql; // :A, and :B for "A.B" names
    };
    static const Check checks[] = {
        {"TABLE", "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :A AND RDB$VIEW_BLR IS NULL"},
        {"VIEW", "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :A AND RDB$VIEW_BLR IS NOT NULL"},
        {"PROCEDURE", "SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :A AND RDB$PACKAGE_NAME IS NULL"},
        {"FUNCTION", "SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = :A AND RDB$PACKAGE_NAME IS NULL"},
        {"TRIGGER", "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :A AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"},
        {"EXCEPTION", "SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = :A"},
        {"DOMAIN", "SELECT 1 FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :A"},
        {"ROLE", "SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = :A"},
        {"SEQUENCE", "SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :A"},
        {"INDEX", "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :A AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0"},
        // A key or unique constraint is only whole with its active index.
        {"CONSTRAINT", "SELECT 1 FROM RDB$RELATION_CONSTRAINTS C LEFT JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = "
                       "C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = :A AND C.RDB$CONSTRAINT_NAME = :B AND "
                       "(C.RDB$INDEX_NAME IS NULL OR COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND I.RDB$INDEX_NAME IS "
                       "NOT NULL)"},
        {"COLUMN", "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :A AND RDB$FIELD_NAME = :B"},
    };
    static const QRegularExpression grantRe(QStringLiteral(R"(^GRANT (\S) ON (.+) TO (.+)$)"));

    QStringList missing;
    for (const QString &object : objects) {
        DbQuery q(db);
        const auto g = grantRe.match(object);
        if (g.hasMatch()) {
            q.prepare(QStringLiteral("SELECT 1 FROM RDB$USER_PRIVILEGES WHERE RDB$USER = :U AND "
                                     "RDB$RELATION_NAME = :O AND RDB$PRIVILEGE = :P"));
            q.bind(QStringLiteral("U"), g.captured(3));
            q.bind(QStringLiteral("O"), g.captured(2));
            q.bind(QStringLiteral("P"), g.captured(1));
        } else {
            const int space = object.indexOf(QLatin1Char(' '));
            const QString kind = object.left(space);
            const QString name = object.mid(space + 1);
            const Check *check = nullptr;
            for (const Check &c : checks) {
                if (kind == QLatin1String(c.kind))
                    check = &c;
            }
            if (!check)
                continue;
            q.prepare(QString::fromLatin1(check->sql));
            // Only CONSTRAINT and COLUMN names are split, at their first dot: "COLUMN T.C" binds A
            // = T and B = C.
            const int dot = (kind == QLatin1String("CONSTRAINT") || kind == QLatin1String("COLUMN"))
                                ? name.indexOf(QLatin1Char('.'))
                                : -1;
            q.bind(QStringLiteral("A"), dot < 0 ? name : name.left(dot));
            if (dot >= 0)
                q.bind(QStringLiteral("B"), name.mid(dot + 1));
        }
        q.exec();
        if (!q.next())
            missing << object;
        q.finish();
    }
    return missing;
}

void ScriptRunner::verify(const QStringList &objects)
{
    // Throws one DbError naming every missing entry, joined by ", ".
    const QStringList missing = missingObjects(m_db, objects);
    if (!missing.isEmpty())
        throw DbError(0, QStringLiteral("The schema is incomplete after the script; missing: ") +
                             missing.join(QStringLiteral(", ")));
}

void ScriptRunner::run(const QString &script)
{
    // A run that cannot be stopped needs no watcher thread.
    if (!m_stoppable) {
        runStatements(script);
        return;
    }
    // A stop requested before the run throws without touching the database.
    if (g_scriptStop.load())
        throw ScriptStopped();
    try {
        StopWatcher watcher(attachmentOf(m_db));
        runStatements(script);
    } catch (const ScriptStopped &) {
        // Caught first so it passes on unchanged instead of being handled as a plain DbError.
        throw;
    } catch (const DbError &) {
        // The watcher cancelled the statement under way.
        if (g_scriptStop.load())
            throw ScriptStopped();
        throw;
    }
}

void ScriptRunner::runStatements(const QString &script)
{
    // Counters start over for every run, so they describe the last script only.
    m_skipped.clear();
    m_executed = 0;
    const QList<ScriptStatement> statements = split(script);
    // Computed from the whole script before anything runs, so the check before a DBVERSION write
    // also covers objects created later in the script.
    const QStringList expected = createdObjects(script);

    ApiTransaction tr(m_db, m_lockTimeout);
    for (const ScriptStatement &statement : statements) {
        if (m_stoppable && g_scriptStop.load()) {
            // Uncommitted DML since the last commit is discarded; every DDL statement already ran
            // in its own transaction and stays.
            tr.rollback();
            throw ScriptStopped();
        }
        const QString head = stripLeadingComments(statement.text);
        switch (classify(head)) {
        case Kind::Ignore:
            break;
        case Kind::Commit:
            tr.commit(QStringLiteral("COMMIT"));
            break;
        case Kind::Rollback:
            tr.rollback();
            break;
        case Kind::Ddl:
            // Pending DML is committed before each DDL statement so no DDL shares a transaction
            // with earlier work.
            tr.commit(QStringLiteral("COMMIT"));
            if (objectExists(head)) {
                // Skipped statements are recorded and not counted in m_executed.
                m_skipped << statement.text;
                break;
            }
            // Each DDL statement in a transaction of its own whose commit is checked.
            tr.execute(statement.text, statementContext(statement));
            tr.commit(statementContext(statement));
            ++m_executed;
            break;
        case Kind::Dml:
            // The version is only written once every expected object is there, so a database never
            // claims a version whose objects are missing.
            if (writesVersion(head))
                verify(expected);
            tr.execute(statement.text, statementContext(statement));
            ++m_executed;
            break;
        }
    }
    // The final commit is followed by a second check, which also covers a script that never writes
    // DBVERSION.
    tr.commit(QStringLiteral("COMMIT"));
    verify(expected);
}
