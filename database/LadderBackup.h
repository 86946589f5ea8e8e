#pragma once

#include <QString>

// A copy of a database file taken before the first step of an upgrade ladder and kept
// beside it ("<file>.upgrade-backup") until the ladder has ended. A copy still there at the
// next start means the ladder was interrupted: putting it back gives the ladder a clean
// start instead of running a step again over half of its own work.
// Only for a file the program opens itself (embedded engine); no connection may hold the
// file while it is copied. Every failure throws AppError.
class LadderBackup
{
public:
    explicit LadderBackup(const QString &databasePath);

    const QString &databasePath() const { return m_database; }
    QString backupPath() const { return m_database + QStringLiteral(".upgrade-backup"); }
    // A complete copy is there (a copy cut short never gets the final name).
    bool exists() const;

    // Copies the database to the backup.
    void take();
    // Puts the backup in the database's place; the backup stays until discard().
    void restore();
    void discard();

private:
    QString m_database;
};
