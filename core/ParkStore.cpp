/*
 * Runs single-row reads on the programs and park tables through DbQuery, binding parameters by
 * name and finishing each statement before returning its value.
 */
#include "ParkStore.h"

#include "Db.h"

namespace {

constexpr int kPrefixChars = 10; // POTAPROG.PREFIX

} // namespace

namespace ParkStore {

ParkListImport lastParkListImport(const QSqlDatabase &db, const QString &prefix)
{
    ParkListImport recorded;
    DbQuery q(db, QStringLiteral("SELECT LASTIMPORT, IMPORTFILEDATE FROM POTAPROG WHERE PREFIX=:PREFIX"));
    q.bind(QStringLiteral("PREFIX"), prefix, kPrefixChars);
    q.exec();
    // Only the first row is read; when there is none, the result keeps its empty name and invalid
    // date.
    if (q.next()) {
        recorded.lastImport = q.value(0).toString();
        recorded.importFileDate = q.value(1).toDateTime();
    }
    q.finish();
    return recorded;
}

int countParksMarkedForRemoval(const QSqlDatabase &db)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) NACTIVES FROM TOLVARLINK WHERE PACTIVE='Y'"));
    q.exec();
    // The count is read by its alias; when no row comes back the result is 0.
    const int n = q.next() ? q.value(QStringLiteral("NACTIVES")).toInt() : 0;
    q.finish();
    return n;
}

} // namespace ParkStore
