#include "SecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

std::optional<QString> MemorySecretStore::read(const QString &key)
{
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString &key, const QString &value)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_values.insert(key, value);
    return true;
}

bool MemorySecretStore::remove(const QString &key)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_values.remove(key);
    return true;
}

KeychainSecretStore::KeychainSecretStore(QString service, std::function<void(const QString &)> onUnavailable)
    : m_service(std::move(service)), m_onUnavailable(std::move(onUnavailable))
{
}

void KeychainSecretStore::markUnavailable(const QString &why)
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    if (m_onUnavailable)
        m_onUnavailable(why);
}

namespace {
// Runs a keychain job to its end on a local loop.
void runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
}

bool backendMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::AccessDenied || e == QKeychain::AccessDeniedByUser
           || e == QKeychain::OtherError || e == QKeychain::NotImplemented;
}
} // namespace

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    if (m_unavailable)
        return m_runOnly.read(key);
    QKeychain::ReadPasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    runJob(job);
    if (job.error() == QKeychain::NoError)
        return job.textData();
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (backendMissing(job.error())) {
        markUnavailable(job.errorString());
        return m_runOnly.read(key);
    }
    return std::nullopt;
}

bool KeychainSecretStore::write(const QString &key, const QString &value)
{
    if (m_unavailable)
        return m_runOnly.write(key, value);
    QKeychain::WritePasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    runJob(job);
    if (job.error() == QKeychain::NoError)
        return true;
    markUnavailable(job.errorString());
    return m_runOnly.write(key, value);
}

bool KeychainSecretStore::remove(const QString &key)
{
    if (m_unavailable)
        return m_runOnly.remove(key);
    QKeychain::DeletePasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    runJob(job);
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

namespace {
MemorySecretStore g_defaultStore;
SecretStore *g_store = nullptr;
} // namespace

SecretStore &secretStore()
{
    return g_store ? *g_store : g_defaultStore;
}

void setSecretStore(SecretStore *store)
{
    g_store = store;
}
