#pragma once

#include "core/ErrorSink.h"
#include "platform/UpdateServer.h"
#include "services/parksnpeaks/ParksnPeaks.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

struct TSettings;

// Filling and sharing the callsign-to-first-name list LUNAMES: the names file exported and
// uploaded to the update server, other users' names files downloaded and merged, a local
// names file merged, and names added from the ParksnPeaks callsign list. A merge only adds
// callsigns that are missing; it never changes a name already in the list.

struct NamesSetup
{
    QSqlDatabase db;
    QString callSign;  // srCallSign
    QString exportDir; // srExportDir
    QString importDir; // srImportDir
    QString dataDir;   // srDataDir
    UpdateServerConfig server;
    ParksnPeaksConfig parksnPeaks;
    ErrorSink *errors = nullptr; // the main window's error list; none: errors are only logged
};

// The live settings and the main connection; the window adds its error hooks.
NamesSetup namesSetup(const TSettings &s, const QSqlDatabase &db, ErrorSink *errors = nullptr);

// "<callsign>_names.csv" for a callsign usable as a file name; empty when it is not (holds
// "/", "\", "..", a control character).
QString namesFileName(const QString &callSign);

// What writing a names file did, each pair as "CALLSIGN/name".
struct NamesFileReport
{
    QStringList refused;    // left out: a comma in the callsign, a line break, the header text
    QStringList blanked;    // a comma in the name written as a blank
    QStringList referenced; // a letter outside ISO-8859-1 written as a character reference
};

// Writes the list as a names file: header "CALLSIGN,NAME", CR LF, never quoted, ISO-8859-1
// with other letters as character references ("&#333;"), as every copy reads it.
NamesFileReport writeNamesFile(const QSqlDatabase &db, const QString &path);

// "Export and Submit Names File (.csv)".
void ExportAndSubmitNames(const NamesSetup &setup);
// "Import/Merge Local Names File".
void ImportNamesFile(const NamesSetup &setup);
// Merges one names file into the list, in one transaction; false when the file was refused
// (reported in the activity log and the error list).
bool MergeNameFile(const NamesSetup &setup, const QString &path);
// "Download and Merge Names".
void DownloadAndMergeNames(const NamesSetup &setup);
// "Update Names from ParksnPeaks".
void UpdateNamesFromParksnPeaks(const NamesSetup &setup);
