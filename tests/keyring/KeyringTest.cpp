#include "Reg.h"
#include "SecretStore.h"
#include "SettingsSandbox.h"
#include "vexaConst.h"

#include <QFile>
#include <gtest/gtest.h>

// Secrets go to the real keyring and come back; the settings file never holds them.
TEST(Keyring, SettingsSecretsRoundTrip)
{
    SettingsSandbox box;
    QString unavailable;
    KeychainSecretStore keyring("TolvarConverterTest", [&](const QString &why) { unavailable = why; });
    setSecretStore(&keyring);

    TSettings s;
    Read_Registry(s);
    s.srQRZKey = "real-keyring-qrz";
    s.srPnpAPIKey = "real-keyring-pnp";
    Write_Registry(s);
    ASSERT_TRUE(unavailable.isEmpty()) << unavailable.toStdString();
    ASSERT_TRUE(keyring.keyringAvailable());

    KeychainSecretStore again("TolvarConverterTest");
    EXPECT_EQ(again.read("Desktop/QRZKey").value_or(""), "real-keyring-qrz");
    setSecretStore(&again);
    TSettings t;
    Read_Registry(t);
    EXPECT_EQ(t.srPnpAPIKey, "real-keyring-pnp");

    QFile ini(box.userFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("real-keyring"));
    EXPECT_TRUE(again.remove("Desktop/QRZKey"));
    EXPECT_FALSE(again.read("Desktop/QRZKey").has_value());
    setSecretStore(&box.secrets);
}

// Without a keyring the secret is kept for the run only, and the caller is told once.
TEST(Keyring, NoKeyringKeepsSecretsForTheRun)
{
    int told = 0;
    KeychainSecretStore keyring("TolvarConverterTest", [&](const QString &) { ++told; });
    EXPECT_TRUE(keyring.write("k", "v"));
    EXPECT_EQ(keyring.read("k").value_or(""), "v");
    EXPECT_TRUE(keyring.write("k2", "v2"));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(keyring.keyringAvailable());
}
