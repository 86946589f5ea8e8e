#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The parks and programs: the park table TOLVARLINK and the programs table POTAPROG. The
// statements the program runs on them live here, with bound parameters; windows and engines
// call these functions. Any thread, on the connection the caller gives (its own thread's).
namespace ParkStore {

// What POTAPROG records of a prefix's last park-list import.
struct ParkListImport
{
    QString lastImport;       // LASTIMPORT: the file's name; empty when never imported
    QDateTime importFileDate; // IMPORTFILEDATE: invalid when never imported
};

// The recorded import of `prefix`; both parts empty when the prefix has no row. Throws
// DbError, also for a prefix longer than the column.
ParkListImport lastParkListImport(const QSqlDatabase &db, const QString &prefix);

// How many parks are marked for removal (PACTIVE 'Y'). Throws DbError.
int countParksMarkedForRemoval(const QSqlDatabase &db);

} // namespace ParkStore
