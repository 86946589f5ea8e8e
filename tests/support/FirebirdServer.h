#pragma once

#include "database/Db.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real Firebird 3 server for one test, listening on 127.0.0.1 only, on a free port.
// Everything it needs lives in a private temporary root (configuration, security database,
// lock files, databases); its environment is set for the child process only.
// Users: SYSDBA and the database owner QUENTAVOR (may create databases), each with a
// password made for this run, plus any extra users given to start().
class FirebirdServer
{
public:
    struct User
    {
        QString name;
        QString password;
        bool mayCreateDatabases = false;
    };

    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer &) = delete;
    FirebirdServer &operator=(const FirebirdServer &) = delete;

    // Starts the server and waits until it accepts an attachment. Throws std::runtime_error.
    void start(const QList<User> &extraUsers = {});
    // Stops the server (SIGTERM, then kill); called by the destructor too.
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    // The server as DbParams::server and the database tools want it: "127.0.0.1/<port>".
    QString server() const;
    QString rootDir() const { return m_root.path(); }
    // A folder the server may create databases in.
    QString dataDir() const;
    QString sysdbaPassword() const { return m_sysdbaPassword; }
    QString ownerName() const;
    QString ownerPassword() const { return m_ownerPassword; }
    // Connection parameters for a database on this server, as the owner.
    DbParams ownerParams(const QString &path) const;
    // The server's own messages (for failure reports).
    QString log() const;

private:
    void writeConfiguration();
    void writePortConfiguration();
    bool startOnPort(const QString &firebird);
    void createSecurityDatabase(const QList<User> &users);
    void waitUntilReady();
    QProcessEnvironment childEnvironment() const;

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_sysdbaPassword;
    QString m_ownerPassword;
};
