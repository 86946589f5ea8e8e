#include "reference/DuplicateAudit.h"

#include "database/Db.h"

namespace DuplicateAudit {

namespace {

QList<Dupe> read(const QSqlDatabase &db, const QString &sql, const QString &prefix)
{
    DbQuery q(db, sql);
    q.bind(QStringLiteral("PREFIX"), prefix);
    q.exec();
    QList<Dupe> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toInt()});
    return rows;
}

} // namespace

QList<Dupe> potaDupes(const QSqlDatabase &db, const QString &prefix)
{
    return read(db,
                QStringLiteral("SELECT POTAID, COUNT(*) DUPECOUNT FROM TOLVARLINK "
                               "WHERE POTAID NOT LIKE '%-0000' AND PREFIX=:PREFIX "
                               "GROUP BY 1 HAVING COUNT(*)>1 ORDER BY 1"),
                prefix);
}

QList<Dupe> wwffDupes(const QSqlDatabase &db, const QString &prefix)
{
    return read(db,
                QStringLiteral("SELECT WWFFID, COUNT(*) DUPECOUNT FROM TOLVARLINK "
                               "WHERE WWFFID NOT LIKE '%-0000' AND PREFIX=:PREFIX "
                               "GROUP BY 1 HAVING COUNT(*)>1 ORDER BY 1"),
                prefix);
}

} // namespace DuplicateAudit
