#pragma once

#include <QString>
#include <sys/types.h>

// The embedded Firebird engine keeps its lock files in one folder, /tmp/firebird unless
// FIREBIRD_LOCK names another. That machine-wide folder may belong to another user (then every
// open fails with "Permission denied") and may hold a mutex left locked by a killed process
// (then every open hangs). The program therefore gives the engine a folder of this user's own.

// Where a lock folder may go; the real values come from the environment.
struct EngineLockPlaces
{
    QString firebirdLock; // FIREBIRD_LOCK as the user set it: used as it is
    QString runtimeDir;   // XDG_RUNTIME_DIR
    QString tempDir;      // <tempDir>/tolvar-firebird-<uid>
    QString cacheDir;     // <cacheDir>/tolvar-firebird, the last resort
    uid_t uid = 0;
};

// A folder in use by the engine of this process. While a claim lives, this process holds a
// shared lock on a marker file in the folder, so no later start takes the folder's engine
// files for stale ones.
class EngineLockFolder
{
public:
    EngineLockFolder() = default;
    EngineLockFolder(EngineLockFolder &&other) noexcept;
    EngineLockFolder &operator=(EngineLockFolder &&other) noexcept;
    EngineLockFolder(const EngineLockFolder &) = delete;
    EngineLockFolder &operator=(const EngineLockFolder &) = delete;
    ~EngineLockFolder();

    QString path;          // empty when no folder could be made: the engine keeps its default
    bool fromUser = false; // FIREBIRD_LOCK was set already
    int staleRemoved = 0;  // engine files of an earlier run removed
    QString problem;       // why no folder of our own could be used

private:
    friend EngineLockFolder claimEngineLockFolder(const EngineLockPlaces &places);
    int m_marker = -1;
};

// Picks the first usable folder: the user's FIREBIRD_LOCK; else <runtimeDir>/tolvar-firebird
// when the runtime folder is this user's and closed to others; else <tempDir>/tolvar-firebird-<uid>;
// else <cacheDir>/tolvar-firebird. A folder of ours is made mode 0700 and refused when it is a
// link, belongs to another user or is open to group or others.
EngineLockFolder claimEngineLockFolder(const EngineLockPlaces &places);

// At the top of a program's main, before the first database is opened: claims a folder for the
// process's lifetime and sets FIREBIRD_LOCK to it. A problem goes to standard error and is
// answered; empty when none.
QString useOwnEngineLockFolder();
