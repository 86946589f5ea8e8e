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

// The desktop keyring through QtKeychain. When no keyring answers, the secrets are
// kept for this run only and `onUnavailable` is told once.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service, std::function<void(const QString &)> onUnavailable = {});
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    bool keyringAvailable() const { return !m_unavailable; }

private:
    void markUnavailable(const QString &why);
    QString m_service;
    std::function<void(const QString &)> m_onUnavailable;
    bool m_unavailable = false;
    MemorySecretStore m_runOnly;
};

SecretStore &secretStore();
void setSecretStore(SecretStore *store); // nullptr: an in-memory store
