#pragma once

#include "platform/NetClient.h"

#include <QList>
#include <QString>

// The maker's update server: an FTP server with explicit TLS holding the program version,
// the installer, the approved park-list files per prefix and the shared names files.
//
// The account comes from the settings (host, port, user); the password only from the
// secret store under "UpdateServer/Password". Each operation is one transfer; a refused
// connection, log-in or transfer throws (NetError, or AppError for a local file) and nothing
// retries. An account without address or password throws ServiceNotConfigured before
// anything is sent. The object holds the current folder, so the callers' "change to /updates/vk/,
// list, get" reads as before; it is not shared between threads.
struct UpdateServerConfig
{
    QString host;
    int port = 21;
    QString user;
    NetConfig net;
    // The keyring entry holding this account's password; empty: UpdateServer::PasswordKey.
    QString passwordKey;
};

class UpdateServer
{
public:
    static constexpr const char *PasswordKey = "UpdateServer/Password";
    // How errors name the service.
    static constexpr const char *ServiceName = "Update server";

    // What an account lacks before it can be used; nothing is sent to find out.
    enum class Gap { None, NoAddress, NoPassword };
    static Gap gapOf(const UpdateServerConfig &config);

    explicit UpdateServer(UpdateServerConfig config);

    // An absolute path ("/updates/vk/") or one relative to the current folder; ".." goes up.
    // Fails when the folder cannot be entered. The start folder is the account's log-in folder.
    void changeFolder(const QString &path);
    QString currentFolder() const { return m_folder; }

    // The current folder's entries. Names that could not safely become a local file name
    // ("/", "\", "..", control characters, undecodable bytes) are left out.
    QList<FtpEntry> list() const;
    // `name` in the current folder into `localPath`; an old file there stays until the new
    // one is complete.
    void get(const QString &name, const QString &localPath) const;
    // `localPath` as `name` in the current folder.
    void put(const QString &localPath, const QString &name) const;
    // Creates `path` (absolute or relative) with its missing parents; an existing one is fine.
    void makeFolder(const QString &path) const;

private:
    FtpAccount account() const;
    QString resolve(const QString &path) const;
    QString fileIn(const QString &name) const;

    UpdateServerConfig m_config;
    NetClient m_client;
    QString m_folder; // "" is the log-in folder; otherwise "/"-separated, absolute with a leading "/"
};
