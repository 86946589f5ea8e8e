#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

// Passwords and keys. They never go into the settings file, a log or any file we write.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;
    // False once what is written is only kept for this run.
    virtual bool keepsAcrossRuns() const { return true; }
};

class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_values;
};

// The desktop keyring through QtKeychain. Every call runs on the application's thread and
// has a time limit; when no keyring answers (none on the session bus, none running, an
// error, a prompt nobody answers) the secrets are kept for this run only and
// `onUnavailable` is told once.
class KeychainSecretStore : public SecretStore
{
public:
    static constexpr int kDefaultTimeLimitMs = 5000;

    explicit KeychainSecretStore(QString service, std::function<void(const QString &)> onUnavailable = {},
                                 int timeLimitMs = kDefaultTimeLimitMs);
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    bool keepsAcrossRuns() const override { return keyringAvailable(); }
    bool keyringAvailable() const;

private:
    void markUnavailable(const QString &why);
    // Before the first keychain job: false when the bus says no keyring service exists.
    bool askBusOnce();
    QString m_service;
    std::function<void(const QString &)> m_onUnavailable;
    int m_timeLimitMs;
    mutable std::mutex m_mutex;
    bool m_unavailable = false;
    bool m_busAsked = false;
    // What this run knows of each key: read from the keyring or written in this run
    // (nullopt: known to be absent). Once the keyring is unavailable, the only copy.
    QHash<QString, std::optional<QString>> m_known;
};

SecretStore &secretStore();
void setSecretStore(SecretStore *store); // nullptr: an in-memory store
