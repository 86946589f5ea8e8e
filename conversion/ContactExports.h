#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class ActivityLog;

// The logged contacts of SPOTS (QSOLOG = 1) handed to outside logbooks: the park contacts as
// a CSV file and an ADIF file, the SOTA chaser contacts as a SOTA V2 CSV file and an ADIF
// file, and the clean-up of old park contacts. SOTA log rows carry "SOTA" in both WWFFID and
// POTAID; every other row is a park row. Main thread, on the connection the caller gives.
namespace ContactExports {

// What one export wrote.
struct Written
{
    QString csvPath, adifPath;
    int contacts = 0;
};

// Every logged park contact, newest first, to "ParkSpotContacts <stamp>.csv" and
// "ParkContact Log - <stamp>.adi" in `exportDir`, both written even when there is none.
// A frequency that is not a number gets an empty band and a line in `log`. Throws AppError
// when a file cannot be written, DbError when the query fails.
Written exportParkContacts(QSqlDatabase db, const QString &exportDir, const QString &callSign, const QString &stamp,
                           const QString &version, ActivityLog &log);

// The SOTA contacts logged strictly after `after` (UTC) to "SOTAContacts <stamp>.csv" and
// "SOTA Contact Log - <stamp>.adi". With no such contact nothing is written (contacts 0).
Written exportSOTAContacts(QSqlDatabase db, const QString &exportDir, const QString &callSign, const QDateTime &after,
                           const QString &stamp, const QString &version, ActivityLog &log);

// Deletes the logged park contacts older than `before` (UTC); spots sent and the SOTA log
// stay. Answers the number of rows deleted.
int deleteParkContactsBefore(QSqlDatabase db, const QDateTime &before);

// The main window's commands, on the main connection, the settings and the activity log.
// "Export Parks Contact Log (.csv and .adi)": asks nothing.
void ExportContactLog1Click();
// "Export SOTA Contact Log (.csv and .adi)": asks first; on success moves the export date,
// saves the settings and opens the export folder and the SOTA upload page. True when files
// were written.
bool ExportSOTAContactLogcsvandadi1Click();
// "Clear Log Entries for Worked Parks": asks, exports the park contacts, then deletes the
// logged park contacts older than 30 days.
void ClearLogSpots1Click();

} // namespace ContactExports
