/*
 * Tests how the settings object is loaded from and saved to the sandboxed settings files through
 * Read_Registry and Write_Registry. Each test builds a SettingsSandbox first, so the store,
 * folders and secret store are its own. Tests that swap in an activity log or secret store do so
 * before the first load and set the log back to nullptr afterwards, so later tests see none of it.
 * The helpers write values either through the program's own store or as raw text, which is how a
 * person would edit the file. CountingSecretStore records each keyring call so tests can check
 * exactly which secrets reach the keyring.
 */
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmallDisk.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "core/ServiceSwitches.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file compares as empty
// rather than failing; modeOf is what tells a missing file apart.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Goes through the same store the program opens. The sync puts the value on disk before any later
// load in the test reads it.
void writeUserValue(const QString &key, const QString &value)
{
    auto qs = openSettingsStore();
    qs->setValue(key, value);
    qs->sync();
}

// Makes the parent folders first, because the sandbox may not have created the config folder yet.
// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Counts the calls that would reach a keyring.
class CountingSecretStore : public MemorySecretStore
{
public:
    // Records "write <key>" and then stores the value in memory, so later reads still find it and
    // tests can compare the exact order of calls.
    bool write(const QString &key, const QString &value) override
    {
        calls << QStringLiteral("write ") + key;
        return MemorySecretStore::write(key, value);
    }
    bool remove(const QString &key) override
    {
        calls << QStringLiteral("remove ") + key;
        return MemorySecretStore::remove(key);
    }
    // Lets a test act as a keyring that does not keep values across runs; in that case the
    // settings file keeps its secrets.
    bool keepsAcrossRuns() const override { return keeps; }
    // Tests clear this between phases, so each check sees only the calls of that phase.
    QStringList calls;
    bool keeps = true;
};

} // namespace

TEST(Settings, DefaultsOnAnEmptyStore)
{
    SettingsSandbox box;
    TSettings s;
    // A load from an empty store fills every default and also creates the profile folder and its
    // three subfolders checked below.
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

    // The profile is Tolvar under the sandbox's documents folder, and the export, data and import
    // folders sit inside it.
    const QString profile = box.documents() + "/Tolvar";
    EXPECT_EQ(s.smProfile, profile);
    EXPECT_EQ(s.srExportDir, profile + "/ExportData");
    EXPECT_EQ(s.srDataDir, profile + "/Documents");
    EXPECT_EQ(s.srImportDir, profile + "/ImportData");
    for (const char *sub : {"ImportData", "Documents", "ExportData"})
        EXPECT_TRUE(QDir(profile + "/" + sub).exists()) << sub;

    // LastSOTA defaults to the current time in UTC.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Rebuilds the current UTC time from its date and time parts, the same way the default is
    // built, so that secsTo compares like with like. The 5 seconds cover the time between the load
    // and this check.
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
    // A date with a time that is not midnight, so the full "date time" text form is used when
    // saving.
    s.drLastSOTAExport = QDateTime(QDate(2024, 3, 15), QTime(1, 2, 3));
    s.srPnpAPIKey = "pnp-secret-key";
    s.srQRZKey = "qrz-secret";
    s.srGMAPWord = "gma-secret";
    s.srSMTPPWord = "smtp-secret";
    // carried holds keys the object has no field for. Even so, DBPWord is treated as a secret: it
    // must not appear in the file text checked below.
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
    // Switches are saved as 1 and 0, not as true and false.
    EXPECT_TRUE(ini.contains("InstallDummyRef=1")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("CheckParksOnStart=0"));
    // The date-time is saved as day.month.year hours:minutes:seconds; 15 March 2024 01:02:03
    // becomes "15.03.2024 01:02:03".
    EXPECT_TRUE(ini.contains("LastSOTA=15.03.2024 01:02:03"));
    for (const char *secret : {"pnp-secret-key", "qrz-secret", "gma-secret", "smtp-secret", "db-secret"})
        EXPECT_FALSE(ini.contains(secret)) << secret;
    // The PnP key is kept in the sandbox's own secret store under Desktop/APIKey.
    EXPECT_EQ(box.secrets.read("Desktop/APIKey").value_or(""), "pnp-secret-key");
}

// A full disk under a save: the settings file stays as it was and the save fails naming the
// file and the disk's reason. (QSettings writes through Qt, not through the disk-full seam: this
// needs the small tmpfs, which the tests may mount as root.)
TEST(Settings, ASaveOnAFullDiskKeepsTheFileAndSaysWhy)
{
    SettingsSandbox box;
    SmallDisk disk(SmallDisk::Kind::Tmpfs);
    // Stops the test if the small disk could not be a tmpfs, because the full-disk refusal depends
    // on it.
    ASSERT_EQ(disk.kind(), SmallDisk::Kind::Tmpfs) << "a tmpfs could not be mounted";
    // Points user-scope native settings at the small disk so the next save lands there. The path
    // is set back at the end of the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.path());
    TSettings s;
    Read_Registry(s);
    s.srCallSign = "VK2XYZ";
    Write_Registry(s);
    const QString file = disk.path() + QStringLiteral("/vexa/TolvarConverter.conf");
    // A snapshot of the file after a good save; both failed rounds must leave exactly these bytes.
    const QByteArray before = readFile(file).toUtf8();
    ASSERT_TRUE(before.contains("VK2XYZ"));

    // Full first: QSettings keeps the refused save pending and writes it when the file is next
    // opened, on a disk that then has 4 KB.
    for (const qint64 left : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(left);
        // Fills the disk so that only `left` bytes remain. The filler is deleted at the end of
        // each round, so the next round starts with room again.
        disk.fillLeaving(left);
        s.srCallSign = "VK3ABC";
        // 8000 characters is more than either 0 or 4096 free bytes can hold, so the save must fail
        // in both rounds.
        s.srName = QString(8000, QLatin1Char('n')); // more than is left
        try {
            Write_Registry(s);
            ADD_FAILURE() << "saved on a full disk";
        } catch (const FileWriteError &e) {
            // The message names the file and the system's text for ENOSPC, decoded from the local
            // 8-bit encoding.
            EXPECT_EQ(e.message(), QStringLiteral("Cannot create file \"%1\". %2")
                                       .arg(file, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        }
        EXPECT_EQ(readFile(file).toUtf8(), before);
        TSettings t;
        // A load after the refused save must not push the pending data out either, so the file is
        // compared again below.
        Read_Registry(t);
        EXPECT_EQ(readFile(file).toUtf8(), before);
        QFile::remove(disk.path() + QStringLiteral("/.filler"));
    }
    // Sets the path back to the folder two levels above the user file, matching the
    // "vexa/TolvarConverter.conf" layout under it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QFileInfo(QFileInfo(box.userFile()).path()).path());
}

TEST(Settings, MidnightIsStoredWithoutTime)
{
    // At exactly midnight the time part is left out of the text; a date-only text reads back as
    // midnight.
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
    // Each stored text fails to parse as its key's type: a non-number, a fraction where an integer
    // is needed, a word that is not a switch, and an impossible date.
    for (const Case &c : {Case{"Desktop/LogPort", "abc"}, Case{"Desktop/SpotsRefresh", "12.5"},
                          Case{"Desktop/CheckParksOnStart", "maybe"}, Case{"Desktop/LastSOTA", "2024-13-45"}})
        writeUserValue(c.key, c.stored);
    TSettings s;
    Read_Registry(s);
    // Every unreadable value gives that key's default, not zero or false.
    EXPECT_EQ(s.irLogPort, 2333);
    EXPECT_EQ(s.irSpotRefresh, 60000);
    EXPECT_TRUE(s.brCheckParksOnStart);
    EXPECT_TRUE(s.drLastSOTAExport.isValid());
    EXPECT_LE(std::abs(s.drLastSOTAExport.secsTo(QDateTime(QDateTime::currentDateTimeUtc().date(),
                                                           QDateTime::currentDateTimeUtc().time()))),
              5);
}

// Switches written by hand into the settings file, the user's own or the administrator's.
TEST(Settings, SwitchesReadAsWrittenByHand)
{
    struct Case
    {
        const char *written; // the text after "=" in the file
        int on;              // 1 on, 0 off, -1 not a switch: the default, and one line in the log
        const char *shown;   // how the log line quotes a text that is not a switch
    };
    // The words are matched without regard to case, after surrounding spaces and one pair of
    // quotes are trimmed. For example, "\"\toff \"" loses its quotes and then the tab and space,
    // which leaves off. "-1" counts as on, while an empty text and "y" are not switches.
    const Case cases[] = {
        {"1", 1, ""},         {"0", 0, ""},       {"true", 1, ""},        {"false", 0, ""},
        {"TRUE", 1, ""},      {"False", 0, ""},   {"yes", 1, ""},         {"no", 0, ""},
        {"YES", 1, ""},       {"No", 0, ""},      {"on", 1, ""},          {"off", 0, ""},
        {"On", 1, ""},        {"OFF", 0, ""},     {"  yes  ", 1, ""},     {"\"\toff \"", 0, ""},
        {"\" True\"", 1, ""}, {"-1", 1, ""},      {"maybe", -1, "maybe"}, {"", -1, ""},
        {"0.5", -1, "0.5"},   {"onn", -1, "onn"}, {"y", -1, "y"},         {"\"no, thanks\"", -1, "no, thanks"},
    };
    // Two switches, one on by default and one off, under both spellings of their section.
    const auto fileText = [](const char *written) {
        // The same text is written for a switch that is on by default under [Desktop] and one that
        // is off by default under [DeskTop]. An unreadable value therefore shows both defaults,
        // and both log lines name [Desktop].
        return QByteArray("[Desktop]\nCheckParksOnStart=") + written + "\n[DeskTop]\nEnhanceComments=" + written + "\n";
    };
    // The text is read the same way from the user's file and from the system file.
    for (const bool administrators : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(administrators ? "system file: " : "user file: ") + c.written);
            SettingsSandbox box;
            MemoryActivityLog log;
            setActivityLog(&log);
            writeFile(administrators ? box.systemFile() : box.userFile(), fileText(c.written));
            TSettings s;
            // Three loads, but the expected log holds each warning only once, so a warning already
            // given is not repeated by later loads.
            Read_RegistryStartup(s);
            Read_Registry(s);
            Read_Registry(s); // a later load (the Spot Builder's) tells nothing new
            setActivityLog(nullptr);
            // An unreadable value keeps each switch's default: on for CheckParksOnStart, off for
            // EnhanceComments.
            EXPECT_EQ(s.brCheckParksOnStart, c.on < 0 ? true : c.on == 1);
            EXPECT_EQ(s.brEnhanceComments, c.on < 0 ? false : c.on == 1);
            const QString shown = QString::fromUtf8(c.shown);
            const QStringList expected =
                c.on >= 0 ? QStringList()
                          : QStringList{"Settings: the value \"" + shown +
                                            "\" of CheckParksOnStart in [Desktop] is not a switch (1/0, true/false, "
                                            "yes/no, on/off); the default (on) is used.",
                                        "Settings: the value \"" + shown +
                                            "\" of EnhanceComments in [Desktop] is not a switch (1/0, true/false, "
                                            "yes/no, on/off); the default (off) is used."};
            EXPECT_EQ(log.lines(), expected);
        }
    }
}

// A service's own switch (one the Preferences window shows) is read the same way.
TEST(Settings, ServiceSwitchesReadAsWrittenByHand)
{
    // Registers two service switches with their defaults; the list is emptied again before the
    // checks, so other tests see none.
    setServiceSwitches({ServiceSwitch{"Desktop/GetTestSpots", true, "Test spots", {}},
                        ServiceSwitch{"Desktop/GetOtherSpots", false, "Other spots", {}}});
    SettingsSandbox box;
    MemoryActivityLog log;
    setActivityLog(&log);
    writeFile(box.userFile(), "[Desktop]\nGetTestSpots=Off\nGetOtherSpots=sometimes\n");
    TSettings s;
    Read_Registry(s);
    Read_Registry(s);
    setActivityLog(nullptr);
    setServiceSwitches({});
    // "Off" is read as off even though this switch is on by default.
    EXPECT_FALSE(settingFlag(s, "Desktop/GetTestSpots", true));
    // The unreadable value is not kept, so settingFlag gives back whatever default its caller
    // passes: false here and true on the next line.
    EXPECT_FALSE(settingFlag(s, "Desktop/GetOtherSpots", false));
    EXPECT_TRUE(settingFlag(s, "Desktop/GetOtherSpots", true));
    EXPECT_EQ(log.lines(),
              QStringList{"Settings: the value \"sometimes\" of GetOtherSpots in [Desktop] is not a switch "
                          "(1/0, true/false, yes/no, on/off); the default (off) is used."});
}

TEST(Settings, SectionSpellingsAreOneSection)
{
    SettingsSandbox box;
    // Values written under the other spellings, DeskTop and vexaserver, are merged into the
    // canonical sections when read.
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
    // After a save only the canonical [Desktop] spelling is left in the file.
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
    // The start-up read takes CheckParksOnStart alone; the callsign stays empty until a full load.
    Read_RegistryStartup(s);
    EXPECT_FALSE(s.brCheckParksOnStart);
    EXPECT_TRUE(s.srCallSign.isEmpty());
}

TEST(Settings, EquipmentPanelWidthZeroReadsAs300)
{
    SettingsSandbox box;
    // A stored width of 0 is treated as unset and read as 300.
    writeUserValue("client/EquipmentPanelWidth", "0");
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.irEquipmentPanelWidth, 300);
}

TEST(Settings, PlatformValuesComeFromTheSystemFileAndAreNeverWritten)
{
    SettingsSandbox box;
    {
        // Uses the same organisation and application names as the program, so this writes the
        // administrator's system-scope file.
        QSettings sys(QSettings::NativeFormat, QSettings::SystemScope, "vexa", "TolvarConverter");
        sys.setValue("Platform/BuiltInSMTPHost", "mail.example.org");
        sys.setValue("Platform/BuiltInSMTPPWord", "from-admin");
        sys.sync();
    }
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.srBuiltInSMTPHost, "mail.example.org");
    EXPECT_EQ(s.srBuiltInSMTPPWord, "from-admin");
    // Platform values come only from the system file: a save copies neither the host nor the
    // password into the user's file.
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
    // Once start-up is marked done, a later load keeps the database path, server, embedded flag
    // and SMTP host chosen at start-up. Ordinary values such as the callsign are still reloaded.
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
        // The documents folder is given under a plain file, so it cannot be made, which raises the
        // R01 error.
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
        // Here the documents path itself is a file, so the Tolvar profile folder cannot be made
        // inside it, which raises R03.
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
    // The system's documents folder is elsewhere, but an existing home/Documents/Tolvar is taken
    // as the profile instead.
    setProgramFolders({box.home(), other, box.root() + "/exe"});
    QDir().mkpath(box.home() + "/Documents/Tolvar");
    TSettings s;
    Read_Registry(s);
    EXPECT_EQ(s.smProfile, box.home() + "/Documents/Tolvar");
    // The documents folder itself gets none of the program's folders.
    EXPECT_FALSE(QDir(other + "/ImportData").exists());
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
             // A window is moved only when its left or top edge is off the screen. x 5000 with
             // width 800 on a 1920-wide screen becomes 1920-800=1120, and y 2000 with height 600
             // on 1080 becomes 480. The window at 1500,900 sticks out but starts on screen, so it
             // stays.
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
    // The caption is used as the key as it stands, with its slash and spaces.
    writeFormPosition("Parks / Admin", {1, 2, 300, 400});
    EXPECT_EQ(readFormPosition("Parks / Admin", {9, 9, 9, 9}), (FormPosition{1, 2, 300, 400}));
    // A caption that was never stored gives back the default passed in.
    EXPECT_EQ(readFormPosition("Never Stored", {9, 8, 7, 6}), (FormPosition{9, 8, 7, 6}));
}

TEST(Settings, ACorruptSettingsFileGivesDefaults)
{
    SettingsSandbox box;
    QDir().mkpath(QFileInfo(box.userFile()).path());
    QFile f(box.userFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text holds a zero byte, so its length comes from the array, not from strlen.
    static const char corrupt[] = "\x00\xff[Desktop\nLogPort=\x01\x02\n=====\n[Desktop]\nCallsign=VK4QQ\n";
    // The -1 leaves out the array's terminating zero and keeps the zero byte inside the text.
    f.write(QByteArray(corrupt, sizeof corrupt - 1));
    f.close();
    TSettings s;
    // The load must not throw. The garbled LogPort falls back to its default, while the later
    // well-formed [Desktop] section still supplies the callsign.
    Read_Registry(s);
    EXPECT_EQ(s.irLogPort, 2333);
    EXPECT_EQ(s.srProgramPrefix, "VK");
    EXPECT_EQ(s.srCallSign, "VK4QQ"); // what can be read is kept
}

TEST(Settings, DefaultsComeFromTheOneTable)
{
    // A settings object nobody has loaded yet holds the same defaults as a load from an
    // empty store.
    SettingsSandbox box;
    // Built without any load, so its fields show the defaults set in the constructor.
    const TSettings fresh;
    TSettings loaded;
    Read_Registry(loaded);
    const QString comments[] = {"QRV IN 15M", "JS8 CALLING CQ NOW", "QSY 7.074 FT8", "QRT TU ALL", "FT8 CALLING CQ NOW"};
    // Pointers to members let one loop check the five comments on both objects.
    const QString TSettings::*members[] = {&TSettings::srComment1, &TSettings::srComment2, &TSettings::srComment3,
                                           &TSettings::srComment4, &TSettings::srComment5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fresh.*members[i], comments[i]) << i;
        EXPECT_EQ(loaded.*members[i], comments[i]) << i;
    }
    EXPECT_EQ(fresh.srProgramPrefix, loaded.srProgramPrefix);
    EXPECT_EQ(fresh.irLogPort, 2333);
    EXPECT_EQ(fresh.irLogSource, 1);
    EXPECT_EQ(fresh.irSpotRefresh, 60000);
    EXPECT_TRUE(fresh.brCheckParksOnStart);
    EXPECT_TRUE(fresh.brIgnoreSOTASpots);
    EXPECT_FALSE(fresh.brGetCQGMASpots);
    EXPECT_EQ(fresh.srPath, "Ravlin");
    EXPECT_EQ(fresh.irEurekaEmail, 2);
    EXPECT_EQ(fresh.irEquipmentPanelWidth, 300);
    // Port and timeout are compared between the two objects instead of against fixed numbers.
    EXPECT_EQ(fresh.irUpdatePort, loaded.irUpdatePort);
    EXPECT_EQ(fresh.irNetTimeout, loaded.irNetTimeout);
}

TEST(Settings, HandWrittenValuesWithCommasReadAsWritten)
{
    struct Case
    {
        const char *key;
        QString TSettings::*member;
        const char *line;     // as a person writes it into the file
        const char *expected; // what the program reads
    };
    // Commas stay in the text as written. Quotes around the whole value are dropped (Name), but
    // quotes inside it are kept (ProgRegion).
    const Case cases[] = {
        {"Platform/MakerComputers", &TSettings::srMakerComputers, "MakerComputers=CRANE,HAWK", "CRANE,HAWK"},
        {"Desktop/LastRegion", &TSettings::srLastRegion, "LastRegion=Bay of Plenty, Waikato", "Bay of Plenty, Waikato"},
        {"Desktop/ProgRegion", &TSettings::srDefRegion, "ProgRegion=a,\"b,c\"", "a,\"b,c\""},
        {"Desktop/Name", &TSettings::srName, "Name=\"Smith, John\"", "Smith, John"},
        {"Desktop/Park", &TSettings::srPark, "Park=Mount Kaputar, Nandewar (VKFF-0339) ,", "Mount Kaputar, Nandewar (VKFF-0339) ,"},
        {"Desktop/Callsign", &TSettings::srCallSign, "Callsign=VK2XYZ", "VK2XYZ"},
    };
    SettingsSandbox box;
    QByteArray desktop = "[Desktop]\n";
    QByteArray platform = "[Platform]\n";
    for (const Case &c : cases)
        (QByteArray(c.key).startsWith("Desktop") ? desktop : platform) += QByteArray(c.line) + "\n";
    writeFile(box.userFile(), desktop + platform);

    TSettings s;
    Read_Registry(s);
    for (const Case &c : cases)
        EXPECT_EQ(s.*c.member, QString::fromUtf8(c.expected)) << c.key;

    // Saved and loaded again (the file rewritten), every text is unchanged.
    Write_Registry(s);
    TSettings t;
    Read_Registry(t);
    for (const Case &c : cases)
        EXPECT_EQ(t.*c.member, QString::fromUtf8(c.expected)) << c.key << " after saving";

    // The same from the administrator's system-wide file.
    SettingsSandbox other;
    // A second sandbox with only the system file, so MakerComputers can come from nowhere else.
    writeFile(other.systemFile(), "[Platform]\nMakerComputers=EAGLE, KITE,OWL\n");
    TSettings u;
    Read_Registry(u);
    EXPECT_EQ(u.srMakerComputers, "EAGLE, KITE,OWL");
}

TEST(Settings, SecretsInTheFileMoveToTheKeyring)
{
    struct Case
    {
        const char *key;   // where the secret lives in the keyring
        const char *value; // as an earlier version left it in the file
    };
    const Case cases[] = {
        {"Desktop/APIKey", "old-pnp-key"},          {"Desktop/QRZKey", "old-qrz-key"},
        {"Desktop/GMAPWord", "old-gma-word"},       {"vexaServer/SMTPPWord", "old-smtp-word"},
        {"vexaServer/DBPWord", "old-db-word"},      {"vexaServer/POP1PWord", "old-pop-word"},
        {"Platform/LocalDBPassword", "old-local"},
    };
    // Old section spellings and the canonical ones, as earlier versions wrote them.
    const QByteArray file = "[DeskTop]\nAPIKey=old-pnp-key\nQRZKey=old-qrz-key\nCallsign=VK2OLD\n"
                            "[Desktop]\nGMAPWord=old-gma-word\n"
                            "[vexaserver]\nSMTPPWord=old-smtp-word\nPOP1PWord=old-pop-word\n"
                            "[vexaServer]\nDBPWord=old-db-word\nSMTPLogin=me\n"
                            "[Platform]\nLocalDBPassword=old-local\n";
    for (bool keyringKeeps : {true, false}) {
        SCOPED_TRACE(keyringKeeps ? "keyring" : "no keyring");
        SettingsSandbox box;
        // Replaces the sandbox's secret store for this round, so keyring calls can be counted.
        CountingSecretStore secrets;
        secrets.keeps = keyringKeeps;
        setSecretStore(&secrets);
        writeFile(box.userFile(), file);

        TSettings s;
        Read_Registry(s);
        EXPECT_EQ(s.srPnpAPIKey, "old-pnp-key");
        EXPECT_EQ(s.srQRZKey, "old-qrz-key");
        EXPECT_EQ(s.srGMAPWord, "old-gma-word");
        EXPECT_EQ(s.srSMTPPWord, "old-smtp-word");
        EXPECT_EQ(s.srLocalDBPassword, "old-local");
        EXPECT_EQ(s.carried.value("vexaServer/DBPWord"), "old-db-word");
        EXPECT_EQ(s.srCallSign, "VK2OLD");
        EXPECT_EQ(s.srSMTPLogin, "me");
        // Every secret found in the file reaches the secret store, whether or not the keyring
        // keeps values across runs.
        for (const Case &c : cases)
            EXPECT_EQ(secrets.read(c.key).value_or(""), c.value) << c.key;

        // With a keyring they leave the file; without one they stay rather than be lost.
        const QString ini = readFile(box.userFile());
        for (const Case &c : cases)
            EXPECT_EQ(ini.contains(c.value), !keyringKeeps) << c.key << "\n" << ini.toStdString();
        EXPECT_TRUE(ini.contains("VK2OLD"));

        // Moved once: the next load and save find nothing more to do.
        secrets.calls.clear();
        TSettings t;
        Read_Registry(t);
        Write_Registry(t);
        // Even when the keyring does not keep values, a second load and save make no keyring call,
        // because the store already holds the same values.
        EXPECT_TRUE(secrets.calls.isEmpty()) << secrets.calls.join(", ").toStdString();
        EXPECT_EQ(t.srQRZKey, "old-qrz-key");
    }
}

// The permission bits of a file, -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    // Keeps the permission bits plus the setuid, setgid and sticky bits, and drops the file-type
    // bits; returns -1 when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Without a keyring old secrets stay in the settings file: it is readable by its owner alone
// after every save, whether it was new, or left readable by an earlier version.
TEST(Settings, TheSettingsFileIsReadableByItsOwnerAlone)
{
    // With umask 022 a new file would be 0644 unless the program narrows it itself. The old mask
    // is set back at the end.
    const mode_t oldMask = ::umask(022);
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "left by an earlier version" : "new");
        SettingsSandbox box;
        CountingSecretStore secrets;
        secrets.keeps = false;
        setSecretStore(&secrets);
        MemoryActivityLog log;
        setActivityLog(&log);
        if (existing) {
            writeFile(box.userFile(), "[Desktop]\nQRZKey=old-qrz-key\nCallsign=VK2OLD\n");
            // Starts from a file that group and others can read.
            ASSERT_TRUE(QFile::setPermissions(box.userFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
            ASSERT_EQ(modeOf(box.userFile()), 0644);
        }

        TSettings &s = settings();
        Read_Registry(s);
        // A load alone narrows an existing file to 0600, and creates no file when there is none.
        EXPECT_EQ(modeOf(box.userFile()), existing ? 0600 : -1); // reading makes no file
        s.srCallSign = QStringLiteral("VK2NEW");
        s.srPnpAPIKey = QStringLiteral("new-pnp-key");
        Write_Registry(s);
        EXPECT_EQ(modeOf(box.userFile()), 0600);
        // Saving a form position rewrites the same file and must keep it at 0600.
        writeFormPosition(QStringLiteral("Tally Sheet"), FormPosition{1, 2, 3, 4});
        EXPECT_EQ(modeOf(box.userFile()), 0600);
        const QString ini = readFile(box.userFile());
        EXPECT_TRUE(ini.contains(QStringLiteral("VK2NEW")));
        EXPECT_FALSE(ini.contains(QStringLiteral("new-pnp-key"))); // new secrets never go into the file
        EXPECT_EQ(ini.contains(QStringLiteral("old-qrz-key")), existing);

        // Said once, and only when a secret does stay in the file.
        Read_Registry(s);
        const QStringList told = log.lines().filter(QStringLiteral("No keyring answered"));
        if (existing) {
            ASSERT_EQ(told.size(), 1) << log.lines().join('\n').toStdString();
            EXPECT_EQ(told[0], QStringLiteral("No keyring answered: the passwords and keys found in the settings file "
                                              "%1 stay there, readable by you alone.")
                                   .arg(box.userFile()));
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
        setActivityLog(nullptr);
    }
    ::umask(oldMask);
}

TEST(Settings, OnlyChangedSecretsReachTheKeyring)
{
    SettingsSandbox box;
    CountingSecretStore secrets;
    setSecretStore(&secrets);
    // Calling the base write directly puts the value in the store without recording a call.
    secrets.MemorySecretStore::write("Desktop/QRZKey", "stored-qrz");

    TSettings s;
    Read_Registry(s);
    // Nothing changed, so nothing is sent to the keyring, not even for the empty secrets.
    Write_Registry(s); // closing without a change: nothing written, empty secrets included
    EXPECT_TRUE(secrets.calls.isEmpty()) << secrets.calls.join(", ").toStdString();

    s.srPnpAPIKey = "new-key";
    s.srQRZKey.clear();
    Write_Registry(s);
    // A changed key is written and a cleared key is removed, in that order.
    EXPECT_EQ(secrets.calls, QStringList({"write Desktop/APIKey", "remove Desktop/QRZKey"}));
    EXPECT_EQ(secrets.read("Desktop/APIKey").value_or(""), "new-key");
    EXPECT_FALSE(secrets.read("Desktop/QRZKey").has_value());

    secrets.calls.clear();
    // Saving again with no change makes no keyring call.
    Write_Registry(s);
    EXPECT_TRUE(secrets.calls.isEmpty()) << secrets.calls.join(", ").toStdString();
}
