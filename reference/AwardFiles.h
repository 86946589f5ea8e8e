#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct TSettings;

// Award reference files for outside logging programs, written into the data folder: the
// Log4OM award files of a prefix (one of its WWFF and one of its POTA references) and the
// N1MM Logger+ user-defined contest files (".udc"), one per park.

// A value of a Log4OM award file: its lines are split on commas and nothing is quoted, so a
// value keeps no comma and no line break.
QString log4omText(const QString &value);

// Writes "Log4OMWWFF-<prefix>-Award.csv" and "Log4OMPOTA-<prefix>-Award.csv"; returns the two
// paths. Placeholders are left out; names lose their commas.
QStringList writeLog4OMAwardFiles(const QSqlDatabase &db, const QString &dataDir, const QString &prefix);
// "Create Log4OM Awards File": the files of the prefix, then the message naming them.
QStringList CreateLog4OMAwardsFile(const QSqlDatabase &db, const QString &dataDir, const QString &prefix);
// The same on the main connection and the live data folder.
void CreateLog4OMAwardsFile(const QString &prefix);

enum class UdcProgram { Pota, Wwff };

struct UdcSetup
{
    QSqlDatabase db;
    QString dataDir;        // srDataDir
    QString authorCallsign; // srUdcAuthorCallsign
    QString authorEmail;    // srUdcAuthorEmail
    QString webAddress;     // the program's web site (line "WebAddress = ")
};

// The live settings and the main connection, with the web site of the program.
UdcSetup udcSetup(const TSettings &s, UdcProgram program);

// The lines of the contest file of reference `ref` and park name `name`.
QStringList udcFileLines(UdcProgram program, const QString &ref, const QString &name, const UdcSetup &setup);

// Writes "<reference>.udc" of the park row `id`; the path, or empty when the row is missing or
// its reference cannot be a file name.
QString WriteUDCFile(const UdcSetup &setup, UdcProgram program, qint64 id);

// "Create POTA N1MMLogger+ udc file" and "Create WWFF N1MMLogger+ udc file" of the park list:
// `selected` the selected rows, or empty for the current row `current`. Several rows are
// confirmed first and their placeholders skipped; the current row is written whatever its
// reference. Returns the number of files written, -1 when the user declined.
int CreateN1MMLoggerUdcFiles(const UdcSetup &setup, UdcProgram program, const QList<qint64> &selected, qint64 current);
// The same with the live settings.
int CreateN1MMLoggerUdcFiles(UdcProgram program, const QList<qint64> &selected, qint64 current);
