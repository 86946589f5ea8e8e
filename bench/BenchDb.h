#pragma once
// What the directory benches share: a timer and a new database at the current schema.
#include "database/Db.h"
#include "database/DbCreate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <functional>

namespace benchdb {

inline double msOf(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

inline QSqlDatabase freshDatabase(const QString &dir, const QString &name)
{
    DbParams params;
    params.path = QDir(dir).filePath(name + QStringLiteral(".fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    QFile::remove(params.path);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    return openDatabase(name, params);
}

// Parks in TOLVARLINK; -1 when the count cannot be read.
inline int count(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK"));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace benchdb
