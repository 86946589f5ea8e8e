#pragma once

#include "core/abcDialog.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

struct DbParams;
class LadderBackup;

// The data module: brings the process into working order at start (settings, database
// choice, schema ladder, connection) and owns the main thread's database connection.
// Only the main thread uses it; a worker opens its own named connection from the same
// settings (mainDbParams()).
class TdmLocalStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kMainConnection = "IB_Connection1";
    static constexpr const char *kVersionConnection = "IB_ConnectionVersion";

    explicit TdmLocalStore(QObject *parent = nullptr);
    ~TdmLocalStore() override;

    // Everything start-up needs, in order; `arguments` are the command-line parameters
    // without the program name. Sets mrlCancel when the program must end.
    void DataModuleCreate(const QStringList &arguments);

    // Walks the schema ladder on the version connection.
    void DoVersionCheck();
    // Runs the upgrade script of `targetVersion` (20..26); false after a failure (reported).
    bool DoVersionUpdate(int targetVersion);
    // How long the ladder's transactions wait for a lock held elsewhere, in seconds.
    void setLadderLockTimeout(int seconds) { m_ladderLockTimeout = seconds; }

    // On a true first run (no parameter chose the database and its folder does not exist):
    // creates the default database at the current version. True when it did.
    bool createFirstDatabase();

    // The connection parameters chosen for this run.
    DbParams mainDbParams() const;
    DbParams versionDbParams() const;

    QSqlDatabase IB_Connection1() const;
    // Opens the main connection again when it is closed (a window that needs it asks).
    void openMainConnection();
    void disconnectDatabase();

    QString udpHost() const { return m_udpHost; }
    int udpPort() const { return m_udpPort; }
    void setUdpTarget(const QString &host, int port);

    TabcMessageDialog abcMessageDlg1;

    static QString defaultDatabasePath();
    // The command-line rules for /d= and /s= applied to the settings.
    static void applyCommandLine(const QStringList &arguments, QString &path, QString &server, int &local);
    static QString GetComputerNetName();

private:
    int readDbVersion();
    void showUpdateError(const QString &message);
    void endStartup();
    void failVersionCheck(const QString &reason);
    // Another process holds the embedded database file: says so once and ends the start.
    void failAlreadyRunning(const QString &path);
    // The steps of DoVersionCheck; each false one has ended the start.
    bool restoreInterruptedLadder(const DbParams &params, LadderBackup &backup);
    bool readStartingVersion(const DbParams &params);
    bool runLadderStep(size_t i, const DbParams &params, LadderBackup &backup, bool ownFile);
    // Closes the version connection and drops the copy of the file; false when the copy stays.
    bool endLadder(LadderBackup &backup);
    // The reason behind a start-up failure goes to the activity log, its file and stderr:
    // the message the user sees does not carry it.
    void reportStartupFailure(const QString &reason);
    int m_ladderLockTimeout = 10;
    bool m_ladderBackupTaken = false; // this start holds a copy of the file from before the ladder
    int m_versionBeforeLadder = 0;
    QString m_udpHost;
    int m_udpPort = 0;
};

extern TdmLocalStore *dmLocalStore;

// The main thread's connection (kMainConnection), whether or not the data module exists;
// not open before start-up has opened it or after the program has closed it.
QSqlDatabase mainConnection();
