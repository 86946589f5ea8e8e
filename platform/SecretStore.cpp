#include "platform/SecretStore.h"

#include "platform/Seam.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <memory>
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

namespace {

enum class JobKind { Read, Write, Remove };

struct JobOutcome
{
    bool answered = false; // false: no answer within the time limit
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// One keychain job on the application's thread. The job lives on the heap and deletes
// itself once it has finished and its events are delivered, so neither our time limit nor
// a nested event loop elsewhere ever meets a job that is already gone. Our connections end
// with the local loop: a job left behind by the time limit finishes later unheard.
JobOutcome runJobHere(const QString &service, JobKind kind, const QString &key, const QString &value, int timeLimitMs)
{
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto *w = new QKeychain::WritePasswordJob(service);
        w->setTextData(value);
        job = w;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setInsecureFallback(false); // never the settings file
    job->setKey(key);
    job->setAutoDelete(true);

    JobOutcome outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        outcome.answered = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome.text = r->textData();
        loop.quit();
    });
    QTimer::singleShot(timeLimitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

// Keychain jobs belong to the application's thread; a worker hands its call over and waits.
JobOutcome runJob(const QString &service, JobKind kind, const QString &key, const QString &value, int timeLimitMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        JobOutcome none;
        none.answered = true;
        none.error = QKeychain::OtherError;
        none.errorString = QStringLiteral("no application object");
        return none;
    }
    if (QThread::currentThread() == app->thread())
        return runJobHere(service, kind, key, value, timeLimitMs);

    struct Handover
    {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<JobOutcome> outcome;
    };
    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        app,
        [handover, service, kind, key, value, timeLimitMs] {
            JobOutcome o = runJobHere(service, kind, key, value, timeLimitMs);
            std::lock_guard<std::mutex> g(handover->mutex);
            handover->outcome = std::move(o);
            handover->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(handover->mutex);
    // The application's thread may first finish what it is doing; then its own limit runs.
    if (!handover->ready.wait_for(lock, std::chrono::milliseconds(2 * timeLimitMs),
                                  [&] { return handover->outcome.has_value(); }))
        return JobOutcome{};
    return *handover->outcome;
}

// The services QtKeychain talks to on this system. Where the session bus says at once that
// none runs and none can be started, that is the answer: a keychain job would only fail or
// wait out its time limit.
QString noKeyringServiceOnBus(int timeLimitMs)
{
    static const QStringList kServices{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                       QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no session bus");
    for (const char *list : {"ListNames", "ListActivatableNames"}) {
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(list)),
            QDBus::Block, timeLimitMs);
        // A bus that does not answer plainly: let the keychain job find out.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        const QStringList names = reply.arguments().constFirst().toStringList();
        for (const QString &service : kServices)
            if (names.contains(service))
                return QString();
    }
    return QStringLiteral("no keyring service on the session bus");
}

// What a call stands for when no keyring is there to ask.
const JobOutcome kNoJob{true, QKeychain::NoError, QString(), QString()};

QString noAnswer(int timeLimitMs)
{
    return QStringLiteral("no answer within %1 s").arg(timeLimitMs / 1000.0);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::function<void(const QString &)> onUnavailable,
                                         int timeLimitMs)
    : m_service(std::move(service)), m_onUnavailable(std::move(onUnavailable)), m_timeLimitMs(timeLimitMs)
{
}

bool KeychainSecretStore::keyringAvailable() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return !m_unavailable;
}

bool KeychainSecretStore::askBusOnce()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_busAsked)
            return !m_unavailable;
        m_busAsked = true;
    }
    const QString none = noKeyringServiceOnBus(m_timeLimitMs);
    if (none.isEmpty())
        return true;
    markUnavailable(none);
    return false;
}

void KeychainSecretStore::markUnavailable(const QString &why)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_unavailable)
            return;
        m_unavailable = true;
    }
    if (!m_onUnavailable)
        return;
    // The callback writes to the activity log, which belongs to the application's thread.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        m_onUnavailable(why);
    else
        QMetaObject::invokeMethod(app, [tell = m_onUnavailable, why] { tell(why); }, Qt::QueuedConnection);
}

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_known.constFind(key);
        if (it != m_known.constEnd())
            return *it;
        if (m_unavailable)
            return std::nullopt;
    }
    if (!askBusOnce())
        return std::nullopt;
    const JobOutcome o = runJob(m_service, JobKind::Read, key, QString(), m_timeLimitMs);
    if (!o.answered) {
        markUnavailable(noAnswer(m_timeLimitMs));
        return std::nullopt;
    }
    std::optional<QString> value;
    if (o.error == QKeychain::NoError)
        value = o.text;
    else if (o.error != QKeychain::EntryNotFound) {
        markUnavailable(o.errorString);
        return std::nullopt;
    }
    std::lock_guard<std::mutex> g(m_mutex);
    m_known.insert(key, value);
    return value;
}

bool KeychainSecretStore::write(const QString &key, const QString &value)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_known.constFind(key);
        if (it != m_known.constEnd() && *it == value)
            return true; // the keyring holds it already
        if (m_unavailable) {
            m_known.insert(key, value);
            return true;
        }
    }
    const JobOutcome o = askBusOnce() ? runJob(m_service, JobKind::Write, key, value, m_timeLimitMs) : kNoJob;
    if (!o.answered)
        markUnavailable(noAnswer(m_timeLimitMs));
    else if (o.error != QKeychain::NoError)
        markUnavailable(o.errorString);
    std::lock_guard<std::mutex> g(m_mutex);
    m_known.insert(key, value); // in the keyring, or for this run only
    return true;
}

bool KeychainSecretStore::remove(const QString &key)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_known.constFind(key);
        if (it != m_known.constEnd() && !it->has_value())
            return true;
        if (m_unavailable) {
            m_known.insert(key, std::nullopt);
            return true;
        }
    }
    const JobOutcome o = askBusOnce() ? runJob(m_service, JobKind::Remove, key, QString(), m_timeLimitMs) : kNoJob;
    if (!o.answered)
        markUnavailable(noAnswer(m_timeLimitMs));
    else if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound)
        return false;
    std::lock_guard<std::mutex> g(m_mutex);
    m_known.insert(key, std::nullopt); // gone from the keyring, or for this run only
    return o.answered;
}

namespace {
MemorySecretStore g_defaultStore;
Seam<SecretStore> g_store{g_defaultStore};
} // namespace

SecretStore &secretStore()
{
    return g_store.get();
}

void setSecretStore(SecretStore *store)
{
    g_store.set(store);
}
