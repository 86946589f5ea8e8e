/*
 * Fills a connection with the park administration data the tests share, and reads single values
 * back. insertProgram and insertPark each run one INSERT with bound values, so names with quotes
 * or commas are stored as written. fill calls them with fixed IDs for four programs and ten parks,
 * and the tests' expected counts rest on exactly these rows. scalar returns the first column of a
 * query's first row.
 */
#pragma once

#include "database/Db.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Programs and parks shared by the park administration tests. VK has two programs, a WWFF
// duplicate, a POTA duplicate and placeholders ("-0000"); US has a real reference that
// contains "0000" (US-10000, twice), a park without a region and a POTA reference that also
// stands once in VK; ZZ has no parks.
namespace AdminTestData {

// Every program is stored with PACTIVE 'Y'; only PSELECTED varies between them.
inline void insertProgram(const QSqlDatabase &db, qint64 id, int pid, const char *name, const char *prefix,
                          const char *selected)
{
    DbQuery q(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED) "
                                 "VALUES (:ID, :PID, :PNAME, :PREFIX, 'Y', :PSELECTED)"));
    q.bind(QStringLiteral("ID"), id)
        .bind(QStringLiteral("PID"), pid)
        .bind(QStringLiteral("PNAME"), QString::fromUtf8(name))
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix))
        .bind(QStringLiteral("PSELECTED"), QString::fromLatin1(selected));
    q.exec();
}

// Parks are stored with PACTIVE 'N'. A null region pointer binds a null QVariant, so REGION
// becomes SQL NULL, not an empty string, as park 203 needs.
inline void insertPark(const QSqlDatabase &db, qint64 id, const char *prefix, const char *wwff, const char *pota,
                       const char *region, const char *name = "Some Park")
{
    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, PACTIVE) "
                                 "VALUES (:ID, :PREFIX, :WWFFID, :POTAID, :PNAME, :REGION, 'N')"));
    q.bind(QStringLiteral("ID"), id)
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix))
        .bind(QStringLiteral("WWFFID"), QString::fromLatin1(wwff))
        .bind(QStringLiteral("POTAID"), QString::fromLatin1(pota))
        .bind(QStringLiteral("PNAME"), QString::fromUtf8(name))
        .bind(QStringLiteral("REGION"), region ? QVariant(QString::fromLatin1(region)) : QVariant());
    q.exec();
}

// Park IDs run up to 204, the value after which the generator test expects 205. Each test calls
// fill once on its fresh database.
inline void fill(const QSqlDatabase &db)
{
    insertProgram(db, 1, 10, "Australia (POTA)", "VK", "N");
    insertProgram(db, 2, 11, "Australia (WWFF)", "VK", "N");
    insertProgram(db, 3, 20, "United States", "US", "Y");
    insertProgram(db, 4, 30, "Empty Land", "ZZ", "N");

    insertPark(db, 101, "VK", "VKFF-0001", "VK-0001", "AU-NS", "Alpha");
    insertPark(db, 102, "VK", "VKFF-0001", "VK-0002", "AU-NS", "Bravo");
    insertPark(db, 103, "VK", "VKFF-0000", "VK-0003", "AU-VI", "Charlie");
    insertPark(db, 104, "VK", "VKFF-0002", "VK-0000", "AU-VI", "Delta");
    insertPark(db, 105, "VK", "VKFF-0000", "VK-0000", "AU-VI", "Echo");
    insertPark(db, 106, "VK", "VKFF-0003", "VK-0003", "AU-VI", "Foxtrot");

    insertPark(db, 201, "US", "KFF-1000", "US-10000", "US-CA", "Golf");
    insertPark(db, 202, "US", "KFF-1001", "US-10000", "US-CA", "Hotel");
    insertPark(db, 203, "US", "KFF-1002", "US-0001", nullptr, "India");
    insertPark(db, 204, "US", "KFF-1003", "VK-0002", "US-CA", "Juliet");
}

// Returns a null QVariant when the query yields no row.
inline QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    DbQuery q(db, sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

} // namespace AdminTestData
