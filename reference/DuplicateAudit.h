#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Which reference a park is found by in the park list.
enum class ParkReference { WWFF, POTA };

// The real references (not ending in "-0000") that stand on more than one park row of a
// prefix. A reference shared with another prefix counts only its rows in this one. Throws
// DbError.
namespace DuplicateAudit {

struct Dupe
{
    QString reference;
    int count = 0;
};

// In reference order.
QList<Dupe> potaDupes(const QSqlDatabase &db, const QString &prefix);
QList<Dupe> wwffDupes(const QSqlDatabase &db, const QString &prefix);

} // namespace DuplicateAudit
