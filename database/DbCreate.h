#pragma once

#include "database/Db.h"

#include <QSqlDatabase>
#include <QString>

// The user that owns new databases and that the upgrade ladder connects with.
inline constexpr const char *kDefaultDatabaseOwner = "QUENTAVOR";

// The schema version a database reaches after the last upgrade script.
inline constexpr int kCurrentSchemaVersion = 26;

// Creates an empty database file (page size 8192, character set UTF8) through the fbclient
// API, owned by params.user (kDefaultDatabaseOwner when empty). With params.server set the
// server creates it ("host/port:path", with the password). Throws DbError; an existing file
// is never overwritten.
void createDatabaseFile(const DbParams &params);

// Creates a database and brings it to the given schema version (16 or 20 .. 26): the base
// objects stamped 16, then each upgrade script up to the version. A failed creation drops
// the half-made database again. Throws DbError (ScriptStopped when `stoppable` and a stop
// was requested).
void createDatabaseAtVersion(const DbParams &params, int version, bool stoppable = false);

// Runs the upgrade script that brings a database to the given version (20 .. 26) on an
// open connection. Returns false, doing nothing, for any other number. Throws DbError when
// the script fails; the script commits its own work and writes the new version last, once
// every object it creates is there. Its transactions wait at most lockTimeout seconds for a lock.
// A `stoppable` script ends early on requestScriptStop() (ScriptRunner).
bool runUpgradeScript(QSqlDatabase &db, int version, int lockTimeout = 10, bool stoppable = false);

// Runs the script of the base objects (a version-16 database) on an open connection.
void runBaseScript(QSqlDatabase &db, bool stoppable = false);

// The text of a compiled-in script: 0 = base, 20 .. 26 = upgrade; empty when unknown.
QString schemaScript(int version);

// DBVERSION of the single CUSTID row; 0 when the row is missing. Throws DbError.
int readSchemaVersion(const QSqlDatabase &db);

// The database name the fbclient API expects: "path", or "host/port:path" on a server.
QString attachmentName(const DbParams &params);
