/*
 * Lets googletest print QString and QVariant values readably, and gives tests three short ways to
 * run SQL on a QSqlDatabase through DbQuery. scalar and column bind each named parameter, execute,
 * and read column 0; execSql runs a statement that has no parameters and no result.
 */
#pragma once

#include "database/Db.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <ostream>
#include <utility>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QVariant &v, std::ostream *os)
{
    // A null value prints as NULL, so a failed check tells a missing value apart from any text.
    if (v.isNull())
        *os << "NULL";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}

// Small helpers for reading a database in tests.
inline QVariant scalar(const QSqlDatabase &db, const QString &sql,
                       std::initializer_list<std::pair<const char *, QVariant>> binds = {})
{
    DbQuery q(db, sql);
    for (const auto &b : binds)
        q.bind(QString::fromLatin1(b.first), b.second);
    q.exec();
    // When no row comes back, the result is a default QVariant, which reports isNull.
    return q.next() ? q.value(0) : QVariant();
}

inline QStringList column(const QSqlDatabase &db, const QString &sql,
                          std::initializer_list<std::pair<const char *, QVariant>> binds = {})
{
    DbQuery q(db, sql);
    for (const auto &b : binds)
        q.bind(QString::fromLatin1(b.first), b.second);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

inline void execSql(const QSqlDatabase &db, const QString &sql)
{
    DbQuery(db).exec(sql);
}
