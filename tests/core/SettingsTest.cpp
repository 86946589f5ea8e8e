#include "Errors.h"
#include "Reg.h"
#include "SettingsSandbox.h"
#include "vexaConst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeUserValue(const QString &key, const QString &value)
{
    auto qs = openSettingsStore();
    qs->setValue(key, value);
    qs->sync();
}

} // namespace

TEST(Settings, DefaultsOnAnEmptyStore)
{
    SettingsSandbox box;
    TSettings s;
    Read_Registry(s);
    EXPECT_TRUE(s.brPromptReview);
    EXPECT_FALSE(s.brInsertDummy);
    EXPECT_EQ(s.srProgramPrefix, "VK");
    EXPECT_EQ(s.srDefRegion, "AU-NS");
    EXPECT_EQ(s.irLogSource, 1);
    EXPECT_EQ(s.irLogPort, 2333);
    EXPECT_EQ(s.srLogAddress, "127.0.0.1");
    EXPECT_TRUE(s.brCheckParksOnStart);
    EXPECT_TRUE(s.brGetPnPSpots);
    EXPECT_FALSE(s.brGetCQGMASpots);
    EXPECT_EQ(s.irSpotRefresh, 60000);
    EXPECT_EQ(s.srAlias, "PP");
    EXPECT_EQ(s.srFreq, "7.144");
    EXPECT_EQ(s.srPark, "Abercrombie River National Park (VKFF-0001)");
    EXPECT_EQ(s.srComment1, "QRV IN 15M");
    EXPECT_EQ(s.srComment5, "FT8 CALLING CQ NOW");
    EXPECT_TRUE(s.brIgnoreSOTASpots);
    EXPECT_EQ(s.srServer, "LOCALHOST");
    EXPECT_TRUE(s.brUseEmbedded);
    EXPECT_EQ(s.srPath, "Ravlin");
    EXPECT_EQ(s.irEurekaEmail, 2);
    EXPECT_EQ(s.irEquipmentPanelWidth, 300);

    const QString profile = box.documents() + "/Tolvar";
    EXPECT_EQ(s.smProfile, profile);
    EXPECT_EQ(s.srExportDir, profile + "/ExportData");
    EXPECT_EQ(s.srDataDir, profile + "/Documents");
    EXPECT_EQ(s.srImportDir, profile + "/ImportData");
    for (const char *sub : {"ImportData", "Documents", "ExportData"})
        EXPECT_TRUE(QDir(profile + "/" + sub).exists()) << sub;

    // LastSOTA defaults to the current time in UTC.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QDateTime expect(utc.date(), utc.time());
    EXPECT_LE(std::abs(s.drLastSOTAExport.secsTo(expect)), 5);
}

TEST(Settings, RoundTripOfEveryKindOfValue)
{
    SettingsSandbox box;
    TSettings s;
    Read_Registry(s);
    s.srCallSign = "VK2XYZ";
    s.srName = "Zoë";
    s.brInsertDummy = true;
    s.brCheckParksOnStart = false;
    s.irLogPort = 9999;
    s.irSpotRefresh = -5;
    s.drLastSOTAExport = QDateTime(QDate(2024, 3, 15), QTime(1, 2, 3));
    s.srPnpAPIKey = "pnp-secret-key";
    s.srQRZKey = "qrz-secret";
    s.srGMAPWord = "gma-secret";
    s.srSMTPPWord = "smtp-secret";
    s.carried.insert("vexaServer/Interval", "17");
    s.carried.insert("vexaServer/DBPWord", "db-secret");
    Write_Registry(s);

    TSettings t;
    Read_Registry(t);
    EXPECT_EQ(t.srCallSign, "VK2XYZ");
    EXPECT_EQ(t.srName, "Zoë");
    EXPECT_TRUE(t.brInsertDummy);
    EXPECT_FALSE(t.brCheckParksOnStart);
    EXPECT_EQ(t.irLogPort, 9999);
    EXPECT_EQ(t.irSpotRefresh, -5);
    EXPECT_EQ(t.drLastSOTAExport, s.drLastSOTAExport);
    EXPECT_EQ(t.srPnpAPIKey, "pnp-secret-key");
    EXPECT_EQ(t.srQRZKey, "qrz-secret");
    EXPECT_EQ(t.srGMAPWord, "gma-secret");
    EXPECT_EQ(t.srSMTPPWord, "smtp-secret");
    EXPECT_EQ(t.carried.value("vexaServer/Interval"), "17");
    EXPECT_EQ(t.carried.value("vexaServer/DBPWord"), "db-secret");

    // Text forms of the store, and no secret in the file.
    const QString ini = readFile(box.userFile());
    EXPECT_TRUE(ini.contains("InstallDummyRef=1")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("CheckParksOnStart=0"));
    EXPECT_TRUE(ini.contains("LastSOTA=15.03.2024 01:02:03"));
    for (const char *secret : {"pnp-secret-key", "qrz-secret", "gma-secret", "smtp-secret", "db-secret"})
        EXPECT_FALSE(ini.contains(secret)) << secret;
    EXPECT_EQ(box.secrets.read("Desktop/APIKey").value_or(""), "pnp-secret-key");
}

TEST(Settings, MidnightIsStoredWithoutTime)
{
    EXPECT_EQ(dateTimeToStoreText(QDateTime(QDate(2024, 1, 2), QTime(0, 0))), "02.01.2024");
    EXPECT_EQ(dateTimeFromStoreText("02.01.2024"), QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
}

TEST(Settings, UnreadableValuesFallBackToDefaults)
{
    struct Case
    {
        const char *key;
        const char *stored;
    };
    SettingsSandbox box;
    for (const Case &c : {Case{"Desktop/LogPort", "abc"}, Case{"Desktop/SpotsRefresh", "12.5"},
                          Case{"Desktop/CheckParksOnStart", "yes"}, Case{"Desktop/LastSOTA", "2024-13-45"}})
        writeUserValue(c.key, c.stored);
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.irLogPort, 2333);
    EXPECT_EQ(s.irSpotRefresh, 60000);
    EXPECT_TRUE(s.brCheckParksOnStart);
    EXPECT_TRUE(s.drLastSOTAExport.isValid());
    EXPECT_LE(std::abs(s.drLastSOTAExport.secsTo(QDateTime(QDateTime::currentDateTimeUtc().date(),
                                                           QDateTime::currentDateTimeUtc().time()))),
              5);
}

TEST(Settings, SectionSpellingsAreOneSection)
{
    SettingsSandbox box;
    writeUserValue("DeskTop/SOTASpots", "0");
    writeUserValue("DeskTop/EnhanceComments", "1");
    writeUserValue("vexaserver/DaysEscalate", "7");
    TSettings s;
    Read_Registry(s);
    EXPECT_FALSE(s.brIgnoreSOTASpots);
    EXPECT_TRUE(s.brEnhanceComments);
    EXPECT_EQ(s.carried.value("vexaServer/DaysEscalate"), "7");

    Write_Registry(s);
    const QString ini = readFile(box.userFile());
    EXPECT_FALSE(ini.contains("[DeskTop]")) << ini.toStdString();
    TSettings t;
    Read_Registry(t);
    EXPECT_FALSE(t.brIgnoreSOTASpots);
    EXPECT_EQ(t.carried.value("vexaServer/DaysEscalate"), "7");
}

TEST(Settings, StartupReadsOnlyTheParkCheck)
{
    SettingsSandbox box;
    writeUserValue("Desktop/CheckParksOnStart", "0");
    writeUserValue("Desktop/Callsign", "VK1AA");
    TSettings s;
    Read_RegistryStartup(s);
    EXPECT_FALSE(s.brCheckParksOnStart);
    EXPECT_TRUE(s.srCallSign.isEmpty());
}

TEST(Settings, EquipmentPanelWidthZeroReadsAs300)
{
    SettingsSandbox box;
    writeUserValue("client/EquipmentPanelWidth", "0");
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.irEquipmentPanelWidth, 300);
}

TEST(Settings, PlatformValuesComeFromTheSystemFileAndAreNeverWritten)
{
    SettingsSandbox box;
    {
        QSettings sys(QSettings::NativeFormat, QSettings::SystemScope, "vexa", "TolvarConverter");
        sys.setValue("Platform/BuiltInSMTPHost", "mail.example.org");
        sys.setValue("Platform/BuiltInSMTPPWord", "from-admin");
        sys.sync();
    }
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.srBuiltInSMTPHost, "mail.example.org");
    EXPECT_EQ(s.srBuiltInSMTPPWord, "from-admin");
    Write_Registry(s);
    const QString ini = readFile(box.userFile());
    EXPECT_FALSE(ini.contains("BuiltInSMTPHost"));
    EXPECT_FALSE(ini.contains("from-admin"));
}

TEST(Settings, ALaterLoadKeepsWhatStartupChose)
{
    SettingsSandbox box;
    TSettings s;
    Read_Registry(s);
    s.srPath = "/data/run.fdb";
    s.srServer = "10.1.1.1";
    s.brUseEmbedded = false;
    s.srSMTPHost = "forced.host";
    s.bmStartupDone = true;
    writeUserValue("vexaServer/DBPath", "/elsewhere.fdb");
    writeUserValue("Desktop/Callsign", "VK3ZZ");
    Read_Registry(s);
    EXPECT_EQ(s.srPath, "/data/run.fdb");
    EXPECT_EQ(s.srServer, "10.1.1.1");
    EXPECT_FALSE(s.brUseEmbedded);
    EXPECT_EQ(s.srSMTPHost, "forced.host");
    EXPECT_EQ(s.srCallSign, "VK3ZZ");
}

TEST(Settings, FolderErrors)
{
    {
        // The documents folder cannot be made: its parent is a file.
        SettingsSandbox box;
        QFile blocker(box.root() + "/blocker");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setProgramFolders({box.home(), box.root() + "/blocker/Documents", box.root() + "/exe"});
        TSettings s;
        try {
            Read_Registry(s);
            FAIL() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), "R01: Failed to create root operating directory: " + box.root() + "/blocker/Documents");
        }
    }
    {
        // The documents "folder" is a file: the profile folder cannot be made in it.
        SettingsSandbox box;
        QFile docs(box.documents());
        ASSERT_TRUE(docs.open(QIODevice::WriteOnly));
        docs.close();
        TSettings s;
        try {
            Read_Registry(s);
            FAIL() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), "R03: Failed to create root operating directory: " + box.documents() + "/Tolvar");
        }
    }
}

TEST(Settings, AnExistingHomeDocumentsTolvarIsTheProfile)
{
    SettingsSandbox box;
    const QString other = box.root() + "/xdg-docs";
    setProgramFolders({box.home(), other, box.root() + "/exe"});
    QDir().mkpath(box.home() + "/Documents/Tolvar");
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.smProfile, box.home() + "/Documents/Tolvar");
    EXPECT_TRUE(QDir(other + "/ImportData").exists());
}

TEST(FormPositions, KeptOnTheScreen)
{
    struct Case
    {
        FormPosition in;
        FormPosition out;
    };
    const QSize screen(1920, 1080);
    for (const Case &c : {
             Case{{-50, 10, 800, 600}, {0, 10, 800, 600}},
             Case{{5000, 10, 800, 600}, {1120, 10, 800, 600}},
             Case{{10, -3, 800, 600}, {10, 0, 800, 600}},
             Case{{10, 2000, 800, 600}, {10, 480, 800, 600}},
             Case{{1500, 900, 800, 600}, {1500, 900, 800, 600}}, // partly off: not moved
         })
        EXPECT_EQ(keepOnScreen(c.in, screen), c.out);
}

TEST(FormPositions, StoredUnderTheCaption)
{
    SettingsSandbox box;
    writeFormPosition("Parks / Admin", {1, 2, 300, 400});
    EXPECT_EQ(readFormPosition("Parks / Admin", {9, 9, 9, 9}), (FormPosition{1, 2, 300, 400}));
    EXPECT_EQ(readFormPosition("Never Stored", {9, 8, 7, 6}), (FormPosition{9, 8, 7, 6}));
}

TEST(Settings, ACorruptSettingsFileGivesDefaults)
{
    SettingsSandbox box;
    QDir().mkpath(QFileInfo(box.userFile()).path());
    QFile f(box.userFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    static const char corrupt[] = "\x00\xff[Desktop\nLogPort=\x01\x02\n=====\n[Desktop]\nCallsign=VK4QQ\n";
    f.write(corrupt, sizeof corrupt - 1); // the leading NUL included, the closing one not
    f.close();
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.irLogPort, 2333);
    EXPECT_EQ(s.srProgramPrefix, "VK");
    EXPECT_EQ(s.srCallSign, "VK4QQ"); // what can be read is kept
}
