#include "platform/NetOffThread.h"
#include "core/Reg.h"
#include "platform/SecretStore.h"
#include "SettingsSandbox.h"
#include "core/vexaConst.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {
const QString kService = QStringLiteral("TolvarConverterTest");

// What the keyring itself holds, asked afresh (a store remembers what it read and wrote).
std::optional<QString> inKeyring(const QString &key)
{
    return KeychainSecretStore(kService).read(key);
}

const char *const kSecretKeys[] = {"Desktop/APIKey", "Desktop/QRZKey", "Desktop/GMAPWord", "vexaServer/SMTPPWord"};
} // namespace

// Secrets go to the real keyring and come back; the settings file never holds them.
TEST(Keyring, SettingsSecretsRoundTrip)
{
    SettingsSandbox box;
    QString unavailable;
    KeychainSecretStore keyring(kService, [&](const QString &why) { unavailable = why; });
    setSecretStore(&keyring);

    TSettings s;
    Read_Registry(s);
    s.srQRZKey = "real-keyring-qrz";
    s.srPnpAPIKey = "real-keyring-pnp";
    Write_Registry(s);
    ASSERT_TRUE(unavailable.isEmpty()) << unavailable.toStdString();
    ASSERT_TRUE(keyring.keyringAvailable());

    KeychainSecretStore again(kService);
    EXPECT_EQ(again.read("Desktop/QRZKey").value_or(""), "real-keyring-qrz");
    setSecretStore(&again);
    TSettings t;
    Read_Registry(t);
    EXPECT_EQ(t.srPnpAPIKey, "real-keyring-pnp");

    QFile ini(box.userFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("real-keyring"));
    EXPECT_TRUE(again.remove("Desktop/QRZKey"));
    EXPECT_FALSE(inKeyring("Desktop/QRZKey").has_value());
    EXPECT_TRUE(again.remove("Desktop/APIKey"));
    setSecretStore(&box.secrets);
}

// Without a keyring the secret is kept for the run only, and the caller is told once.
TEST(Keyring, NoKeyringKeepsSecretsForTheRun)
{
    int told = 0;
    KeychainSecretStore keyring(kService, [&](const QString &) { ++told; });
    EXPECT_TRUE(keyring.write("k", "v"));
    EXPECT_EQ(keyring.read("k").value_or(""), "v");
    EXPECT_TRUE(keyring.write("k2", "v2"));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(keyring.keyringAvailable());
    EXPECT_FALSE(keyring.keepsAcrossRuns());
}

// Saving writes a secret only when it changed: a new user's empty secrets never reach the
// keyring, and clearing one removes it.
TEST(UnlockedKeyring, OnlyChangedSecretsAreWritten)
{
    SettingsSandbox box;
    KeychainSecretStore keyring(kService);
    setSecretStore(&keyring);
    TSettings s;
    Read_Registry(s);
    Write_Registry(s);
    for (const char *key : kSecretKeys)
        EXPECT_FALSE(inKeyring(key).has_value()) << key;

    s.srGMAPWord = "gma-secret";
    Write_Registry(s);
    EXPECT_EQ(inKeyring("Desktop/GMAPWord").value_or(""), "gma-secret");
    EXPECT_FALSE(inKeyring("Desktop/QRZKey").has_value());

    s.srGMAPWord.clear();
    Write_Registry(s);
    EXPECT_FALSE(inKeyring("Desktop/GMAPWord").has_value());
    EXPECT_TRUE(keyring.keyringAvailable());
    setSecretStore(&box.secrets);
}

// A keychain job lives until it has finished and been delivered: nested event loops after
// a keyring call (the start-up check runs one) meet no destroyed job, and a call from a
// worker thread is answered while the window's thread waits in such a loop.
TEST(UnlockedKeyring, CallsSurviveNestedLoopsAndWorkerThreads)
{
    KeychainSecretStore keyring(kService);
    ASSERT_TRUE(keyring.write("nested", "first"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inKeyring("nested").value_or(""), "first");
        runOffThread([] { QThread::msleep(50); });
    }
    EXPECT_EQ(runOffThread([] { return inKeyring("nested"); }).value_or(""), "first");
    EXPECT_TRUE(runOffThread([] { return KeychainSecretStore(kService).write("nested", "second"); }));
    EXPECT_EQ(inKeyring("nested").value_or(""), "second");
    EXPECT_TRUE(keyring.remove("nested"));
    EXPECT_TRUE(keyring.keyringAvailable());
}

// A keyring that cannot store (no login collection) or never answers (stopped, or waiting
// for a prompt nobody answers): each call ends within its time limit, the run goes on with
// the secret kept in memory, and the caller is told once.
TEST(KeyringThatCannotStore, CallsEndWithinTheTimeLimit)
{
    constexpr int kLimitMs = 1500;
    SettingsSandbox box;
    QStringList told;
    KeychainSecretStore keyring(kService, [&](const QString &why) { told << why; }, kLimitMs);
    setSecretStore(&keyring);

    QElapsedTimer clock;
    clock.start();
    TSettings s;
    Read_Registry(s);
    s.srQRZKey = "kept-for-the-run";
    s.srPnpAPIKey = "also-kept";
    Write_Registry(s);
    // At most one call waits out the limit; a worker's hand-over waits twice as long.
    EXPECT_LT(clock.elapsed(), 2 * kLimitMs + 3000);

    EXPECT_FALSE(keyring.keyringAvailable());
    EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_EQ(keyring.read("Desktop/QRZKey").value_or(""), "kept-for-the-run");
    TSettings t;
    Read_Registry(t);
    EXPECT_EQ(t.srPnpAPIKey, "also-kept");

    clock.restart();
    EXPECT_TRUE(runOffThread([&] { return keyring.write("Desktop/GMAPWord", "later"); }));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(told.size(), 1);

    QFile ini(box.userFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("kept-for-the-run"));
    EXPECT_FALSE(text.contains("also-kept"));
    setSecretStore(&box.secrets);
}

// A bus with no keyring service says so at once, and that is the answer: the first call
// takes it, every later one (also from a worker) is served from memory without asking.
TEST(NoKeyringService, SecretCallsEndAtOnce)
{
    constexpr int kNeverMs = 600000; // a call that waited for a keyring would meet the hang guard
    QStringList told;
    KeychainSecretStore keyring(kService, [&](const QString &why) { told << why; }, kNeverMs);
    for (int i = 0; i < 20; ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        EXPECT_FALSE(keyring.read(key).has_value());
        EXPECT_TRUE(keyring.write(key, QStringLiteral("value%1").arg(i)));
    }
    EXPECT_TRUE(runOffThread([&] { return keyring.write("worker", "from a worker"); }));
    EXPECT_TRUE(keyring.remove("key0"));
    EXPECT_FALSE(keyring.read("key0").has_value());
    EXPECT_EQ(keyring.read("key19").value_or(""), "value19");
    EXPECT_EQ(keyring.read("worker").value_or(""), "from a worker");
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_EQ(told.constFirst().toStdString(), "no keyring service on the session bus");
    EXPECT_FALSE(keyring.keepsAcrossRuns());
}
