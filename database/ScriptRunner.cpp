#include "ScriptRunner.h"

#include "Db.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kName = QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))");

QString normaliseName(const QString &name)
{
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name.toUpper();
}

QRegularExpression headPattern(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^") + pattern,
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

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
    static const QRegularExpression setTerm = headPattern(QStringLiteral(R"(SET\s+TERM\s+(\S+)\s*$)"));

    QList<ScriptStatement> result;
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 1;
    bool started = false;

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
        if (!started && !c.isSpace()) {
            started = true;
            startLine = line;
        }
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
    finish();
    return result;
}

ScriptRunner::ScriptRunner(const QSqlDatabase &db) : m_db(db) {}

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
        if (m.lastCapturedIndex() >= 2)
            q.bind(QStringLiteral("N2"), normaliseName(m.captured(2)));
        q.exec();
        const bool exists = q.next();
        q.finish();
        return exists;
    }
    return false;
}

void ScriptRunner::execute(const ScriptStatement &statement)
{
    QSqlQuery q(m_db);
    if (!q.exec(statement.text))
        throw DbError::fromSqlError(q.lastError(),
                                    QStringLiteral("(line %1) ").arg(statement.line) + statement.text.left(2000));
    ++m_executed;
}

void ScriptRunner::run(const QString &script)
{
    m_skipped.clear();
    m_executed = 0;
    const QList<ScriptStatement> statements = split(script);
    bool inTransaction = false;

    auto commit = [&]() {
        if (!inTransaction)
            return;
        inTransaction = false;
        if (!m_db.commit()) {
            const DbError error = DbError::fromSqlError(m_db.lastError(), QStringLiteral("COMMIT"));
            m_db.rollback();
            throw error;
        }
    };

    try {
        for (const ScriptStatement &statement : statements) {
            const QString head = stripLeadingComments(statement.text);
            switch (classify(head)) {
            case Kind::Ignore:
                break;
            case Kind::Commit:
                commit();
                break;
            case Kind::Rollback:
                if (inTransaction) {
                    inTransaction = false;
                    m_db.rollback();
                }
                break;
            case Kind::Ddl:
                commit();
                if (objectExists(head)) {
                    m_skipped << statement.text;
                    break;
                }
                execute(statement);
                break;
            case Kind::Dml:
                if (!inTransaction) {
                    if (!m_db.transaction())
                        throw DbError::fromSqlError(m_db.lastError(), QStringLiteral("(start of transaction)"));
                    inTransaction = true;
                }
                execute(statement);
                break;
            }
        }
        commit();
    } catch (...) {
        if (inTransaction)
            m_db.rollback();
        throw;
    }
}
