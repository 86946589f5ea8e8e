/*
 * Builds a text picture of a database's user-defined metadata that stays the same when the same
 * objects were created in a different order. schemaSnapshot runs one system-table query per kind
 * of object through addRows, which turns each row into one line: the kind tag followed by the
 * row's columns. Two kinds of column are rewritten on the way. Engine-made names have their
 * numbers masked by generated(), and source texts are shortened by digest(). The lines are then
 * sorted, and snapshotDifferences compares two such lists as multisets.
 */
#include "database/tools/SchemaSnapshot.h"

#include "database/Db.h"

#include <QCryptographicHash>
#include <QSqlRecord>
#include <QRegularExpression>

namespace {

// Masks the number of an engine-made name while keeping the rest: "RDB$123" becomes "RDB$*",
// "INTEG_45" becomes "INTEG_*". Because \d* may match no digits, "RDB$PRIMARY7" becomes
// "RDB$*PRIMARY7". Names without either prefix come back trimmed and unchanged.
QString generated(const QString &name)
{
    static const QRegularExpression re(QStringLiteral(R"(^(RDB\$|INTEG_)\d*)"));
    const QString n = name.trimmed();
    const auto m = re.match(n);
    return m.hasMatch() ? m.captured(1) + QLatin1Char('*') + n.mid(m.capturedLength()) : n;
}

// Makes source texts that differ only in spacing or line breaks give the same token, because
// simplified() collapses whitespace first. An empty or null text gives "-". Any other text gives
// the first 12 hex digits of the SHA-1 of its UTF-8 bytes.
QString digest(const QVariant &text)
{
    const QString t = text.toString().simplified();
    if (t.isEmpty())
        return QStringLiteral("-");
    return QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Appends one line per result row: the tag and then every column, joined by single spaces. Digest
// columns are checked before generated columns, so a column listed in both is digested. For
// example, a ROLE row ("X   ", NULL) gives "ROLE X null". The trimming removes the padding of
// fixed-length CHAR names.
void addRows(QStringList &out, const QSqlDatabase &db, const char *tag, const char *sql,
             const QList<int> &generatedColumns = {}, const QList<int> &digestColumns = {})
{
    DbQuery q(db, QString::fromLatin1(sql));
    q.exec();
    const int columns = q.query().record().count();
    while (q.next()) {
        QStringList parts{QString::fromLatin1(tag)};
        for (int i = 0; i < columns; ++i) {
            const QVariant v = q.value(i);
            if (digestColumns.contains(i))
                parts << digest(v);
            else if (generatedColumns.contains(i))
                parts << generated(v.toString());
            else
                parts << (v.isNull() ? QStringLiteral("null") : v.toString().trimmed());
        }
        out << parts.join(QLatin1Char(' '));
    }
}

} // namespace

QStringList schemaSnapshot(const QSqlDatabase &db)
{
    QStringList out;
    addRows(out, db, "RELATION",
            "SELECT RDB$RELATION_NAME, RDB$RELATION_TYPE, RDB$OWNER_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            {}, {3});
    // A column by its domain, or by its type where the engine named the domain.
    addRows(out, db, "COLUMN",
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_SOURCE, "
            "RF.RDB$NULL_FLAG, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_SUB_TYPE, "
            "F.RDB$CHARACTER_LENGTH, F.RDB$COMPUTED_SOURCE, RF.RDB$DEFAULT_SOURCE "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0",
            {3}, {10, 11});
    addRows(out, db, "DOMAIN",
            "SELECT RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_LENGTH, RDB$FIELD_SCALE, RDB$FIELD_SUB_TYPE, "
            "RDB$CHARACTER_LENGTH, RDB$NULL_FLAG, RDB$DEFAULT_SOURCE, RDB$VALIDATION_SOURCE FROM RDB$FIELDS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$FIELD_NAME NOT STARTING WITH 'RDB$'",
            {}, {7, 8});
    addRows(out, db, "INDEX",
            "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, COALESCE(I.RDB$INDEX_INACTIVE, 0), "
            "I.RDB$INDEX_TYPE, I.RDB$FOREIGN_KEY, I.RDB$SEGMENT_COUNT, "
            "(SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT S2.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS S2 "
            "WHERE S2.RDB$INDEX_NAME = I.RDB$INDEX_NAME ORDER BY S2.RDB$FIELD_POSITION) S) "
            "FROM RDB$INDICES I WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0",
            {0, 5});
    addRows(out, db, "CONSTRAINT",
            "SELECT C.RDB$CONSTRAINT_NAME, C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$INDEX_NAME, "
            "(SELECT LIST(TRIM(K.RDB$TRIGGER_NAME), ',') FROM RDB$CHECK_CONSTRAINTS K "
            "WHERE K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME AND C.RDB$CONSTRAINT_TYPE = 'NOT NULL') "
            "FROM RDB$RELATION_CONSTRAINTS C",
            {0, 3});
    addRows(out, db, "TRIGGER",
            "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
            "COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            {}, {5});
    addRows(out, db, "PROCEDURE",
            "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_INPUTS, RDB$PROCEDURE_OUTPUTS, RDB$PROCEDURE_SOURCE, "
            "RDB$OWNER_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            {}, {3});
    addRows(out, db, "PARAMETER",
            "SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, "
            "P.RDB$FIELD_SOURCE, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH FROM RDB$PROCEDURE_PARAMETERS P "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0",
            {4});
    addRows(out, db, "FUNCTION",
            "SELECT RDB$FUNCTION_NAME, RDB$RETURN_ARGUMENT, RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            {}, {2});
    addRows(out, db, "GENERATOR",
            "SELECT RDB$GENERATOR_NAME, RDB$INITIAL_VALUE, RDB$GENERATOR_INCREMENT FROM RDB$GENERATORS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    addRows(out, db, "EXCEPTION",
            "SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    addRows(out, db, "ROLE",
            "SELECT RDB$ROLE_NAME, RDB$OWNER_NAME FROM RDB$ROLES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    addRows(out, db, "PRIVILEGE",
            "SELECT RDB$USER, RDB$GRANTOR, RDB$PRIVILEGE, RDB$GRANT_OPTION, RDB$RELATION_NAME, RDB$FIELD_NAME, "
            "RDB$USER_TYPE, RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME NOT STARTING WITH "
            "'RDB$' AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$'",
            {4});
    // Sorting makes the result independent of the order of the queries above and of the row order
    // the engine returns.
    out.sort();
    return out;
}

// Each actual line can match only one expected line, so duplicates count. With expected [A, A] and
// actual [A] the result is ["- A"]. The "- " lines come first, in expected order, and the "+ "
// lines follow in actual order.
QStringList snapshotDifferences(const QStringList &expected, const QStringList &actual)
{
    QStringList diff;
    QStringList rest = actual;
    for (const QString &line : expected) {
        if (!rest.removeOne(line))
            diff << QStringLiteral("- ") + line;
    }
    for (const QString &line : rest)
        diff << QStringLiteral("+ ") + line;
    return diff;
}
