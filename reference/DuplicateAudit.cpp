/*
 * Lists the park references of one prefix that the park store reports as duplicated, for either
 * the POTA or the WWFF column. Both public functions pass their column to `read`, which copies
 * each (reference, count) pair returned by ParkStore::duplicateReferences into a Dupe, in the
 * order the store returns them.
 */
#include "reference/DuplicateAudit.h"

#include "stores/ParkStore.h"

namespace DuplicateAudit {

namespace {

QList<Dupe> read(const QSqlDatabase &db, const QString &prefix, ParkStore::ReferenceColumn column)
{
    QList<Dupe> rows;
    for (const auto &[reference, count] : ParkStore::duplicateReferences(db, prefix, column))
        rows.append({reference, count});
    return rows;
}

} // namespace

QList<Dupe> potaDupes(const QSqlDatabase &db, const QString &prefix)
{
    return read(db, prefix, ParkStore::ReferenceColumn::Pota);
}

QList<Dupe> wwffDupes(const QSqlDatabase &db, const QString &prefix)
{
    return read(db, prefix, ParkStore::ReferenceColumn::Wwff);
}

} // namespace DuplicateAudit
