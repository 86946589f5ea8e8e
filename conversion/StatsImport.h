#pragma once

#include "core/ErrorSink.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// The user's own statistics downloaded from the POTA and WWFF web sites: parks hunted
// (PHPARKS), parks activated (PAPARKS) and hunted WWFF contacts (LSQSOS).

enum class StatsKind { None, Hunter, Activator, LogSearch };

struct StatsTable
{
    QString table;
    QStringList columns;      // in the file's field order
    QString intermediateName; // in the data folder
};

// The kind a downloaded file is, from its file name (not its folders), case-sensitive;
// when the name holds more than one of the marks the last in the order hunter, activator,
// log search wins.
StatsKind statsKindOf(const QString &path);
const StatsTable &statsTable(StatsKind kind);

// True for a line holding either download's header text anywhere in it.
bool isStatsHeaderLine(const QString &line);

// Replaces the table's rows with the records of a CSV file without header lines, in one
// transaction: any bad record (wrong field count, a date or number that is not one, a
// duplicate key, an overlong text) rolls back and throws, leaving the old rows.
// Errors name `sourceName` (default: the file's name) and, when given, the line of the source
// that each line of the file came from. Returns the number of rows loaded.
int loadStatsRows(const QSqlDatabase &db, StatsKind kind, const QString &csvFile, const QString &sourceName = {},
                  const QList<qint64> &sourceLines = {});
// The same from an open device, from its current position; errors name `sourceName`.
int loadStatsRows(const QSqlDatabase &db, StatsKind kind, QIODevice &csv, const QString &sourceName,
                  const QList<qint64> &sourceLines = {});

struct StatsImportSetup
{
    QString importDir; // srImportDir
    QString dataDir;   // srDataDir
    QSqlDatabase db;
    ErrorSink *errors = nullptr; // the main window's error list; none: errors are only logged
    int accessPauseMs = 3000; // the wait before the load
};

// "Import My Stats": asks, lets the user choose a download and loads it into its table.
void ImportMyStats(const StatsImportSetup &setup);

// "Download POTA Stats" and "Download WWFF QSOs": say where to save the download, then open
// the web page it comes from.
void DownloadPOTAStats(const QString &importDir, const QString &potaWebSite);
void DownloadWWFFQSOs(const QString &importDir, const QString &wwffWebSite);
