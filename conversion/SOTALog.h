#pragma once

#include "stores/SpotLogStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

#include <optional>

// The user's SOTA chaser log: rows of SPOTS with "SOTA" in both WWFFID and POTAID, QSOLOG = 1
// and the summit reference in SCOMMENT. Its window lists, edits, adds and deletes them and
// moves the SOTA export date (the settings' drLastSOTAExport, a UTC time) back. The
// statements live in SpotLogStore. Main thread, on the connection the caller gives.
namespace SOTALog {

// One entry as the window shows it. SDATE is the UTC time of the contact (as the table holds
// it, without a zone; here with the UTC zone set).
struct Entry
{
    qint64 id = 0;
    QDateTime sdate;
    QString freq, mode, dxcall, scomment;
    QString fname; // from LUNAMES (the callsign before any "/"); not edited
};

// Every entry, newest first (ties by ID, newest first).
QList<Entry> read(QSqlDatabase db);

// Adds an empty entry at `utc`; answers its ID. Does not commit an open transaction.
qint64 insertNew(QSqlDatabase db, const QDateTime &utc);

// Stores the edited values of entries and deletes entries, all in one transaction of the
// connection: either every change is kept or none. When the database refuses an entry, throws
// DbRowError naming it, with its ID (nothing changed); a lost connection throws its DbError.
void save(QSqlDatabase db, const QList<Entry> &edited, const QList<Entry> &deleted);

// An entry as a message names it: its callsign and date.
QString entryName(const Entry &e);

// Longest texts the columns hold.
using SpotLogStore::kCallChars, SpotLogStore::kFreqChars, SpotLogStore::kModeChars, SpotLogStore::kReferenceChars;

// How an entry stands against the export date.
enum class ExportState {
    Exported, // earlier: already exported
    Waiting,  // later: goes with the next export
    AtDate    // exactly at the date: neither (the export takes only later entries)
};
ExportState exportState(const QDateTime &sdate, const QDateTime &lastExport);

// The export date that makes an entry and every later one count as not yet exported:
// 0.006 days (518.4 seconds) before it, as a UTC time.
QDateTime resetDateFor(const QDateTime &sdate);

// "SOTA Log - Exported up to UTC: " and the date.
QString titleLine(const QDateTime &lastExport);

// A date and time as the window shows and takes it: "dd.MM.yyyy HH:mm:ss" (the time left out
// at midnight when shown).
QString dateTimeText(const QDateTime &t);
// A typed "dd.MM.yyyy hh:nn:ss" (or a date alone) as a UTC time; nothing when it is not a
// real date and time.
std::optional<QDateTime> parseTypedDateTime(const QString &typed);

// The QRZ page of a callsign; invalid when the callsign is empty or the site is not set.
QUrl qrzPage(const QString &site, const QString &callsign);
// The ParksnPeaks page of a summit; invalid when the site is not set.
QUrl summitPage(const QString &site, const QString &reference);

} // namespace SOTALog
