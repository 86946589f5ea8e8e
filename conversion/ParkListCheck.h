#pragma once

#include "platform/UpdateServer.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The park-list currency check: finds the newest approved park-list file of a prefix on the
// update server (/updates/<prefix in lower case>/), downloads it into the prefix's folder of
// the data folder for a later import, compares it with the import recorded in POTAPROG
// (LASTIMPORT, IMPORTFILEDATE) and says in the activity log whether the local list is
// current. It imports nothing.
//
// Main thread: the transfer runs on a worker thread while the window keeps painting (the
// commands that could re-enter are disabled meanwhile); the database is read on the calling
// thread's connection.

// How far back a park-list file still counts.
constexpr int kParkListMaxAgeDays = 1500;

// The newest entry of a listing: a file whose time is strictly later than `since` and than
// every entry before it (so ties keep the entry listed first). Folders and entries without a
// time are never chosen.
std::optional<FtpEntry> newestParkListEntry(const QList<FtpEntry> &entries, const QDateTime &since);

// A file whose name holds "Tolvar_" followed by the prefix exactly as given is downloaded.
bool isParkListFileFor(const QString &fileName, const QString &prefix);

// Out of date when the newest file's name differs from the recorded import or the recorded
// time is earlier than the file's; times that print the same to the second count as equal.
bool parkListOutOfDate(const QString &newestName, const QDateTime &newestTime, const QString &lastImport,
                       const QDateTime &importFileDate);

// The newest file of a prefix's approved folder as the server lists it.
struct NewestParkListFile
{
    QString name;
    QDateTime modified; // UTC, as the server lists it
};

// Lists /updates/<prefix in lower case>/ and downloads the newest entry into `folder` when
// it is the prefix's park-list file. Blocking, safe on a worker thread; throws on any failure.
std::optional<NewestParkListFile> fetchNewestParkListFile(const UpdateServerConfig &config, const QString &prefix,
                                                          const QString &folder, const QDateTime &since);

struct ParkListCheckSetup
{
    UpdateServerConfig server;
    QString dataDir;  // srDataDir
    QSqlDatabase db;  // the connection POTAPROG is read on
};

// True when the park list of `prefix` is out of date; false when it is current or the check
// failed (the failure is reported in the activity log). Sets settings().bmCheckedOK: true
// only when the list was found current. Never throws. Without an update server it asks
// nothing and says so once a run.
bool CheckForParkUpdate(const QString &prefix, const ParkListCheckSetup &setup);

// With the live settings, the update server's account and the main connection.
bool CheckForParkUpdate(const QString &prefix);
