/*
 * Maps the program's settings between a TSettings object and the user's native QSettings store.
 * One table lists every setting with its section, name, member and default, and it drives
 * defaults, loading, saving and the administrator listing. Secrets go to the keyring through
 * SecretStore. Other values go through Store, which finds a value under any spelling of its
 * section and writes it under the canonical one. Every store is opened through openSettingsStore,
 * and every save goes through syncSettings, which reads the file back and restores the old bytes
 * if it is cut. Read_Registry must set up the folders and move stray secrets to the keyring before
 * it reads the table, and Write_Registry writes the same keys back.
 */
#include "core/Reg.h"

#include "core/ActivityLog.h"
#include "core/ServiceSwitches.h"
#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "platform/SecretMask.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <optional>
#include <variant>

namespace {

// Set only by setProgramFolders. While it is empty, programFolders asks the system again on each
// call.
std::optional<ProgramFolders> g_folders;

using Member = std::variant<QString TSettings::*, bool TSettings::*, int TSettings::*, QDateTime TSettings::*>;

// Bits combined with |. Secret rows are read from and written to the keyring. ReadOnly rows are
// read but skipped by Write_Registry and listed by administratorSettings.
enum Flags { Plain = 0, Secret = 1, ReadOnly = 2 };

// One stored setting. The alternative held in `member` chooses the conversion used by
// applySettingDefaults, Read_Registry and Write_Registry: text, switch, whole number or date.
struct SettingDef
{
    const char *section;
    const char *name;
    Member member;
    QVariant def; // invalid: computed at load (folders, LastSOTA)
    // A combination of the Flags bits; Plain when neither is set.
    int flags = Plain;
};

// Section used by Read_RegistryStartup.
const QString kDesktop = QStringLiteral("Desktop");

// Every stored setting once: section, value name, variable, default.
const std::vector<SettingDef> &settingTable()
{
    // Built once on first use and never changed, so pointers into it, such as those tableRow
    // returns, stay valid. Rows whose default is left invalid (the three folders and LastSOTA) are
    // skipped by applySettingDefaults and computed in Read_Registry.
    static const std::vector<SettingDef> table = {
        {"Desktop", "ExportFolder", &TSettings::srExportDir, {}},
        {"Desktop", "DataFolder", &TSettings::srDataDir, {}},
        {"Desktop", "ImportFolder", &TSettings::srImportDir, {}},
        {"Desktop", "PromptReview", &TSettings::brPromptReview, true},
        {"Desktop", "InstallDummyRef", &TSettings::brInsertDummy, false},
        {"Desktop", "Name", &TSettings::srName, QString()},
        {"Desktop", "Callsign", &TSettings::srCallSign, QString()},
        {"Desktop", "email", &TSettings::srEmail, QString()},
        {"Desktop", "testmode", &TSettings::brTestMode, false},
        {"Desktop", "APSPOT", &TSettings::brUseAPSPOT, false},
        {"Desktop", "QRPSPOT", &TSettings::brUseQRPSpot, false},
        {"Desktop", "POTASPOT", &TSettings::brSendPOTA2PnP, false},
        {"Desktop", "LogSPOT", &TSettings::brLogSpot, false},
        {"Desktop", "PnpUser", &TSettings::srPnpUser, QString()},
        {"Desktop", "APIKey", &TSettings::srPnpAPIKey, QString(), Secret},
        {"Desktop", "ProgPrefix", &TSettings::srProgramPrefix, QStringLiteral("VK")},
        {"Desktop", "ProgRegion", &TSettings::srDefRegion, QStringLiteral("AU-NS")},
        {"Desktop", "SpotProg", &TSettings::irRGSpot, 0},
        {"Desktop", "LastPrefix", &TSettings::irLastPrefix, 0},
        {"Desktop", "LogSource", &TSettings::irLogSource, 1},
        {"Desktop", "LogPort", &TSettings::irLogPort, 2333},
        {"Desktop", "LogAddress", &TSettings::srLogAddress, QStringLiteral("127.0.0.1")},
        {"Desktop", "QRZKey", &TSettings::srQRZKey, QString(), Secret},
        {"Desktop", "LogQRZ", &TSettings::brLogQRZ, false},
        {"Desktop", "LogUDP", &TSettings::brLogUDP, false},
        {"Desktop", "LastSOTA", &TSettings::drLastSOTAExport, {}},
        {"Desktop", "SendNames", &TSettings::brSendNamesToPnP, false},
        {"Desktop", "CheckParksOnStart", &TSettings::brCheckParksOnStart, true},
        {"Desktop", "GetPnPSpots", &TSettings::brGetPnPSpots, true},
        {"Desktop", "GetPOTASpots", &TSettings::brGetPOTASpots, true},
        {"Desktop", "GetCQGMASpots", &TSettings::brGetCQGMASpots, false},
        {"Desktop", "GMAUser", &TSettings::srGMAUName, QString()},
        {"Desktop", "GMAPWord", &TSettings::srGMAPWord, QString(), Secret},
        {"Desktop", "UseThreads", &TSettings::brUseThreads, false},
        {"Desktop", "CheckAppUpdate", &TSettings::bAppCheck, false},
        {"Desktop", "LastRegion", &TSettings::srLastRegion, QString()},
        {"Desktop", "LastTolva", &TSettings::irLastTolva, 0},
        {"Desktop", "LastspotPark", &TSettings::irLastSpotPark, 0},
        {"Desktop", "LastspotFPark", &TSettings::irLastSpotFPark, 0},
        {"Desktop", "SpotsRefresh", &TSettings::irSpotRefresh, 60000},
        {"Desktop", "LogCEmail", &TSettings::srCEmail, QString()},
        {"Desktop", "LogCName", &TSettings::srCName, QString()},
        {"Desktop", "Alias", &TSettings::srAlias, QStringLiteral("PP")},
        {"Desktop", "Mode", &TSettings::srMode, QStringLiteral("SSB")},
        {"Desktop", "Freq", &TSettings::srFreq, QStringLiteral("7.144")},
        {"Desktop", "Park", &TSettings::srPark, QStringLiteral("Abercrombie River National Park (VKFF-0001)")},
        {"Desktop", "Favourites", &TSettings::brFavourites, false},
        {"Desktop", "SpotComment1", &TSettings::srComment1, QStringLiteral("QRV IN 15M")},
        {"Desktop", "SpotComment2", &TSettings::srComment2, QStringLiteral("JS8 CALLING CQ NOW")},
        {"Desktop", "SpotComment3", &TSettings::srComment3, QStringLiteral("QSY 7.074 FT8")},
        {"Desktop", "SpotComment4", &TSettings::srComment4, QStringLiteral("QRT TU ALL")},
        {"Desktop", "SpotComment5", &TSettings::srComment5, QStringLiteral("FT8 CALLING CQ NOW")},
        {"Desktop", "SpotCommentIndex", &TSettings::spotCommentIndx, 0},
        {"Desktop", "SOTASpots", &TSettings::brIgnoreSOTASpots, true},
        {"Desktop", "EnhanceComments", &TSettings::brEnhanceComments, false},
        {"vexaServer", "SMTPHost", &TSettings::srSMTPHost, QString()},
        {"vexaServer", "SMTPLogin", &TSettings::srSMTPLogin, QString()},
        {"vexaServer", "SMTPPWord", &TSettings::srSMTPPWord, QString(), Secret},
        {"vexaServer", "DBTarget", &TSettings::srServer, QStringLiteral("LOCALHOST")},
        {"vexaServer", "Embedded", &TSettings::brUseEmbedded, true},
        {"vexaServer", "DBPath", &TSettings::srPath, QStringLiteral("Ravlin")},
        {"client", "Eureka", &TSettings::irEurekaEmail, 2},
        // Our own: defaults from the system-wide file, never written by the program.
        {"Platform", "BuiltInSMTPHost", &TSettings::srBuiltInSMTPHost, QString(), ReadOnly},
        {"Platform", "BuiltInSMTPLogin", &TSettings::srBuiltInSMTPLogin, QString(), ReadOnly},
        {"Platform", "BuiltInSMTPPWord", &TSettings::srBuiltInSMTPPWord, QString(), ReadOnly | Secret},
        {"Platform", "ServerDBUser", &TSettings::srServerDBUser, QStringLiteral("QUENTAVOR"), ReadOnly},
        {"Platform", "ServerDBPassword", &TSettings::srServerDBPassword, QString(), ReadOnly | Secret},
        {"Platform", "LocalDBUser", &TSettings::srLocalDBUser, QStringLiteral("SYSDBA"), ReadOnly},
        {"Platform", "LocalDBPassword", &TSettings::srLocalDBPassword, QString(), ReadOnly | Secret},
        {"Platform", "NetConnectTimeout", &TSettings::irNetConnectTimeout, 15000, ReadOnly},
        {"Platform", "NetTimeout", &TSettings::irNetTimeout, 60000, ReadOnly},
        {"Platform", "NetTotalTimeout", &TSettings::irNetTotalTimeout, 600000, ReadOnly},
        {"Platform", "NetMaxReplyBytes", &TSettings::irNetMaxReplyBytes, 64 * 1024 * 1024, ReadOnly},
        {"Platform", "CAFile", &TSettings::srCAFile, QString(), ReadOnly},
        {"Platform", "PnPBaseUrl", &TSettings::srPnPBaseUrl, QStringLiteral("https://www.parksnpeaks.org"), ReadOnly},
        {"Platform", "PotaApiBaseUrl", &TSettings::srPotaApiBaseUrl, QStringLiteral("https://api.pota.app"), ReadOnly},
        {"Platform", "WwffDirectoryUrl", &TSettings::srWwffDirectoryUrl,
         QStringLiteral("https://wwff.co/wwff-data/wwff_directory.csv"), ReadOnly},
        {"Platform", "CourtesyPauseMs", &TSettings::irCourtesyPauseMs, 1000, ReadOnly},
        {"Platform", "ParkRequestsInFlight", &TSettings::irParkRequestsInFlight, 4, ReadOnly},
        {"Platform", "UpdateHost", &TSettings::srUpdateHost, QString(), ReadOnly},
        {"Platform", "UpdatePort", &TSettings::irUpdatePort, 21, ReadOnly},
        {"Platform", "UpdateUser", &TSettings::srUpdateUser, QString(), ReadOnly},
        {"Platform", "UpdatePublishUser", &TSettings::srUpdatePublishUser, QString(), ReadOnly},
        {"Platform", "MakerComputers", &TSettings::srMakerComputers, QString(), ReadOnly},
        {"Platform", "UpdatePackage", &TSettings::srUpdatePackage, QStringLiteral("setupTolvar.exe"), ReadOnly},
        {"Platform", "UpdatePublicKeyFile", &TSettings::srUpdatePublicKeyFile, QString(), ReadOnly},
        {"Platform", "UpdatePackageFolder", &TSettings::srUpdatePackageFolder, QString(), ReadOnly},
        {"Platform", "ListAdminEmail", &TSettings::srListAdminEmail, QString(), ReadOnly},
        {"Platform", "ListAdminName", &TSettings::srListAdminName, QString(), ReadOnly},
        {"Platform", "MailCopyAddress", &TSettings::srMailCopyAddress, QString(), ReadOnly},
        {"Platform", "MakerMailbox", &TSettings::srMakerMailbox, QString(), ReadOnly},
        {"Platform", "MailLogoUrl", &TSettings::srMailLogoUrl, QString(), ReadOnly},
        {"Platform", "QuickSupportProgram", &TSettings::srQuickSupportProgram, QString(), ReadOnly},
        {"Platform", "AdifMasterProgram", &TSettings::srAdifMasterProgram, QString(), ReadOnly},
        {"Platform", "PotaWebSite", &TSettings::srPotaWebSite, QStringLiteral("https://pota.app"), ReadOnly},
        {"Platform", "WwffWebSite", &TSettings::srWwffWebSite, QStringLiteral("https://wwff.co"), ReadOnly},
        {"Platform", "PnPWebSite", &TSettings::srPnPWebSite, QStringLiteral("https://parksnpeaks.org"), ReadOnly},
        {"Platform", "ZlotaWebSite", &TSettings::srZlotaWebSite, QStringLiteral("https://ontheair.nz"), ReadOnly},
        {"Platform", "BotaWebSite", &TSettings::srBotaWebSite, QStringLiteral("https://www.beachesontheair.com"), ReadOnly},
        {"Platform", "SotaDataWebSite", &TSettings::srSotaDataWebSite, QStringLiteral("https://sotadata.org.uk"), ReadOnly},
        {"Platform", "CQGMAWebSite", &TSettings::srCQGMAWebSite, QStringLiteral("https://www.cqgma.org"), ReadOnly},
        {"Platform", "MakerWebSite", &TSettings::srMakerWebSite, QString(), ReadOnly},
        {"Platform", "AdifMasterWebSite", &TSettings::srAdifMasterWebSite, QStringLiteral("https://www.dxshell.com"), ReadOnly},
        {"Platform", "FleWebSite", &TSettings::srFleWebSite, QStringLiteral("https://df3cb.com"), ReadOnly},
        {"Platform", "QrzWebSite", &TSettings::srQrzWebSite, QStringLiteral("https://www.qrz.com"), ReadOnly},
        {"Platform", "QrzLogbookUrl", &TSettings::srQrzLogbookUrl, QStringLiteral("https://logbook.qrz.com"), ReadOnly},
        {"Platform", "SiotaWebSite", &TSettings::srSiotaWebSite, QStringLiteral("https://www.silosontheair.com"), ReadOnly},
        {"Platform", "UdcAuthorCallsign", &TSettings::srUdcAuthorCallsign, QString(), ReadOnly},
        {"Platform", "UdcAuthorEmail", &TSettings::srUdcAuthorEmail, QString(), ReadOnly},
        {"Platform", "AnalysisCallSigns", &TSettings::srAnalysisCallSigns, AnalysisCallSignArray.join(QLatin1Char(',')),
         ReadOnly},
        {"Platform", "MapsWebSite", &TSettings::srMapsWebSite, QStringLiteral("http://maps.google.com"), ReadOnly},
        {"Platform", "SearchWebSite", &TSettings::srSearchWebSite, QStringLiteral("https://www.google.com"), ReadOnly},
    };
    return table;
}

// A value no TSettings member holds. Read_Registry keeps it in s.carried under "Section/Name", and
// Write_Registry writes it back unchanged. Secret rows use the keyring like Secret setting rows.
struct CarriedDef
{
    const char *section;
    const char *name;
    bool secret;
};

// Values of the maker's other programs: read and written back untouched.
const std::vector<CarriedDef> &carriedTable()
{
    static const std::vector<CarriedDef> table = {
        {"vexaServer", "Interval", false},      {"vexaServer", "EmailAlerts", false},  {"vexaServer", "EmailFromAddress", false},
        {"vexaServer", "LogFile", false},       {"vexaServer", "eTolerance", false},   {"vexaServer", "HeartBeatCycle", false},
        {"vexaServer", "DaysEscalate", false},  {"vexaServer", "Logging", false},      {"vexaServer", "Stats", false},
        {"vexaServer", "eHeartbeat", false},    {"vexaServer", "HelpText", false},     {"vexaServer", "DBUser", false},
        {"vexaServer", "DBPWord", true},        {"vexaServer", "DBRole", false},       {"vexaServer", "srPOPHost", false},
        {"vexaServer", "POP1Email", false},     {"vexaServer", "POP1Login", false},    {"vexaServer", "POP1PWord", true},
        {"vexaServer", "POP2Email", false},     {"vexaServer", "POP2Login", false},    {"vexaServer", "POP2PWord", true},
        {"vexaServer", "SMS1Active", false},    {"vexaServer", "SMS2Active", false},   {"client", "Wizards", false},
        {"client", "SenderFax", false},         {"Desktop", "SpotComment", false},     {"Desktop", "Program", false},
    };
    return table;
}

// Joins section and name with a slash, e.g. ("Desktop", "APIKey") gives "Desktop/APIKey". This one
// form is used as the QSettings key, the keyring key and the key of carried, secretsAsStored and
// serviceValues.
QString secretKey(const char *section, const char *name)
{
    return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(name);
}

// Linear, case-sensitive search of the table. "DeskTop/Park" finds no row, while "Desktop/Park"
// does.
const SettingDef *tableRow(const QString &key)
{
    for (const SettingDef &d : settingTable())
        if (key == secretKey(d.section, d.name))
            return &d;
    return nullptr;
}

// The sections whose other values are kept in serviceValues, as they are spelled canonically.
const QStringList &serviceValueSections()
{
    // Read_Registry collects serviceValues only from these sections, and Write_Registry writes
    // back only the Desktop ones.
    static const QStringList sections = {QStringLiteral("Desktop"), QStringLiteral("Platform")};
    return sections;
}

// The settings files QSettings reads, in its order: the user's own, then the system-wide
// ones; each on its own, without the others behind it.
std::vector<std::unique_ptr<QSettings>> settingsFiles()
{
    // Four stores: user scope for the application, then for the organisation, then the same two in
    // system scope. Fallbacks are off, so contains() on one of them answers for that file alone.
    std::vector<std::unique_ptr<QSettings>> files;
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        for (const QString &application : {QStringLiteral("TolvarConverter"), QString()}) {
            // An empty application name gives the organisation-wide file of that scope.
            auto f = std::make_unique<QSettings>(QSettings::NativeFormat, scope, QStringLiteral("vexa"), application);
            f->setFallbacksEnabled(false);
            files.push_back(std::move(f));
        }
    return files;
}

// The text after "name=" in the [section] of an INI file's text, as it stands there.
std::optional<QString> textAsWritten(const QByteArray &content, const QString &key)
{
    // A key without a slash belongs to [General]. In that case slash is -1, so mid(0) yields the
    // whole key as the name. For "Desktop/Park" the section is Desktop and the name is Park.
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QStringLiteral("General") : key.left(slash);
    const QString name = key.mid(slash + 1);
    QString current = QStringLiteral("General");
    std::optional<QString> found;
    // Lines before any header count as [General]. When a name occurs twice in a section, the later
    // line wins because `found` is overwritten.
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            current = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that start with '=' and lines without one. Names are compared after
        // trimming, so "Park = x" matches Park.
        if (current == section && eq > 0 && line.left(eq).trimmed() == name)
            found = line.mid(eq + 1).trimmed();
    }
    return found;
}

// A file that cannot be opened reads as an empty, null QByteArray.
QByteArray fileContent(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the settings file holds every saved key: each key's line is there (in its written
// form: plain names only) and the file ends with a whole line. A file cut by a full disk fails.
bool holdsEveryKey(const QByteArray &file, const QStringList &keys)
{
    // Nothing was saved, so any file, even an empty one, passes.
    if (keys.isEmpty())
        return true;
    // A write cut mid-line leaves no final line feed and fails here, before any key is looked at.
    if (!file.endsWith('\n'))
        return false;
    // Names with other characters are not looked for, so a key such as "Forms/My Form/FormLeft"
    // passes unchecked.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    for (const QString &key : keys) {
        // Only the last part of the key is matched, e.g. "Forms/Main/FormLeft" is looked for as
        // "FormLeft=".
        const QString name = key.section(QLatin1Char('/'), -1);
        if (!plain.match(name).hasMatch())
            continue;
        const QByteArray line = name.toUtf8() + '=';
        // A key of a sub-group is written as "group\name=".
        if (!file.startsWith(line) && !file.contains('\n' + line) && !file.contains('\\' + line))
            return false;
    }
    return true;
}

// The keys of the user's file alone, not of the system file behind it.
QStringList storedKeys(QSettings &qs)
{
    // The caller's fallback state is restored, so a store opened with fallbacks on keeps them.
    const bool fallbacks = qs.fallbacksEnabled();
    qs.setFallbacksEnabled(false);
    const QStringList keys = qs.allKeys();
    qs.setFallbacksEnabled(fallbacks);
    return keys;
}

// QSettings saves through QSaveFile, which takes a failed last write for success and puts an
// empty or cut file in place (a full disk). So the saved file is checked; one that does not
// hold what was saved is put back as it was, and the save fails with what the disk says.
void syncSettings(QSettings &qs)
{
    const QString path = qs.fileName();
    // Taken before sync so that the file can be put back byte for byte.
    const QByteArray before = fileContent(path);
    const QStringList keys = storedKeys(qs);
    // Rough size of the save: key length plus value text length plus 4 for each key. For
    // "Desktop/Freq" holding "7.144" that is 12 + 5 + 4 = 21. It sizes the probe write below.
    qsizetype size = 0;
    for (const QString &key : keys)
        size += key.size() + qs.value(key).toString().size() + 4;
    qs.sync();
    // Success needs both a clean status and a read-back file that still holds every key and ends
    // with a whole line.
    if (qs.status() == QSettings::NoError && holdsEveryKey(fileContent(path), keys))
        return;
    saveFileAtomically(path, before);
    // The reason is the disk's: a write of the size the save needed is asked of it.
    QString reason = QStringLiteral("The saved file read back incomplete.");
    // The probe asks for the estimated size plus 4096 bytes at the same path. Only a
    // FileWriteError it throws replaces the fixed reason.
    try {
        SafeFile probe(path);
        probe.create();
        probe.writeAll(QByteArray(size + 4096, ' '));
        probe.finish();
    } catch (const FileWriteError &e) {
        reason = e.reason();
    }
    // Reached only after a failed save, so every failed check ends in this exception.
    throw FileWriteError(path, reason);
}

// A save made while the settings are read: when the disk refuses it the file stays as it was,
// and the same save is made again at the next start.
void syncSettingsWhileReading(QSettings &qs)
{
    // While reading, a refused save is logged rather than thrown, so loading continues with the
    // values in memory.
    try {
        syncSettings(qs);
    } catch (const FileWriteError &e) {
        activityLog().append(e.message());
    }
}

// QSettings reads a hand-written value holding a comma as a list, and any later save
// rewrites it reformatted. Before anything is saved, each such value of the user's file
// becomes the one text it was written as.
void keepHandWrittenTexts(QSettings &qs)
{
    // Only the user's own file is rewritten. List values that come from system files are left to
    // Store::text.
    qs.setFallbacksEnabled(false);
    QByteArray content;
    for (const QString &key : qs.allKeys()) {
        // Only values that QSettings turned into lists are touched. Plain texts are already read
        // as written.
        if (qs.value(key).typeId() != QMetaType::QStringList)
            continue;
        // The file is read lazily and at most once, and only if some list value exists.
        if (content.isNull())
            content = fileContent(qs.fileName());
        if (const std::optional<QString> written = textAsWritten(content, key))
            qs.setValue(key, *written);
    }
    // Saved only when something was rewritten. A refused save is logged and retried at the next
    // start.
    if (!content.isNull())
        syncSettingsWhileReading(qs);
    // Callers of openSettingsStore get the store with fallbacks on again.
    qs.setFallbacksEnabled(true);
}

// INI keys are case-sensitive but the sections were spelled two ways ("Desktop"/"DeskTop"):
// a value is found under any spelling of its section and written under the canonical one.
class Store
{
public:
    // Sections are indexed by their lower-cased name. A multi-hash keeps both "Desktop" and
    // "DeskTop" under "desktop". The index is taken once, so groups added later are not seen by
    // otherSpellings.
    explicit Store(QSettings &qs) : m_qs(qs)
    {
        for (const QString &g : m_qs.childGroups())
            m_groups.insert(g.toLower(), g);
    }

    // The canonical spelling is tried first, then the others. With fallbacks on, contains() also
    // sees the system files.
    std::optional<QString> read(const QString &section, const QString &name)
    {
        if (m_qs.contains(section + QLatin1Char('/') + name))
            return text(section, name);
        for (const QString &spelling : otherSpellings(section))
            if (m_qs.contains(spelling + QLatin1Char('/') + name))
                return text(spelling, name);
        return std::nullopt;
    }

    // Removing the other spellings first leaves one copy. A value found under "DeskTop/Park" ends
    // up only under "Desktop/Park".
    void write(const QString &section, const QString &name, const QString &value)
    {
        for (const QString &spelling : otherSpellings(section))
            m_qs.remove(spelling + QLatin1Char('/') + name);
        m_qs.setValue(section + QLatin1Char('/') + name, value);
    }

    // Clears the key under every known spelling, so no stale copy of a removed secret stays in the
    // file.
    void remove(const QString &section, const QString &name)
    {
        m_qs.remove(section + QLatin1Char('/') + name);
        for (const QString &spelling : otherSpellings(section))
            m_qs.remove(spelling + QLatin1Char('/') + name);
    }

private:
    QStringList otherSpellings(const QString &section) const
    {
        QStringList spellings;
        // Walks all entries stored under the lower-cased key and drops the spelling asked for
        // itself.
        for (auto it = m_groups.constFind(section.toLower()); it != m_groups.constEnd() && it.key() == section.toLower(); ++it)
            if (*it != section)
                spellings << *it;
        return spellings;
    }

    // A plain value is returned as its text. A list value is looked for in the settings files in
    // QSettings order, and the first file holding the key supplies its raw text. The list joined
    // with commas is used when no file holds it or the line cannot be found.
    QString text(const QString &section, const QString &name)
    {
        const QString key = section + QLatin1Char('/') + name;
        const QVariant v = m_qs.value(key);
        if (v.typeId() != QMetaType::QStringList)
            return v.toString();
        // A hand-written value holding a comma in a system-wide file reads as a list: take
        // the text as it stands there.
        for (const auto &file : settingsFiles())
            if (file->contains(key))
                return textAsWritten(fileContent(file->fileName()), key).value_or(v.toStringList().join(QLatin1Char(',')));
        return v.toStringList().join(QLatin1Char(','));
    }

    QSettings &m_qs;
    QMultiHash<QString, QString> m_groups;
};

// Surrounding spaces are ignored. Text that is not a whole number, or is out of int range, gives
// nullopt.
std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A switch as a person may write it: 1 or 0, true or false, yes or no, on or off in any case,
// or any whole number (not 0: on, as the maker's other programs store it); nullopt otherwise.
std::optional<bool> parseSwitch(const QString &text)
{
    // " Yes " gives true, "OFF" gives false, "2" and "-1" give true, and "maybe" gives nullopt.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
        return false;
    if (const std::optional<int> n = parseInt(t))
        return *n != 0;
    return std::nullopt;
}

// A switch of the store ("Section/Name"): what it says, else `def`. One that says neither on nor
// off is named in the activity log, once a run for each text it holds.
bool readSwitch(TSettings &s, const QString &key, const std::optional<QString> &raw, bool def)
{
    // A missing value takes the default without any log entry.
    if (!raw)
        return def;
    if (const std::optional<bool> on = parseSwitch(*raw))
        return *on;
    // The remembered text includes the bad value, so the same key holding a different bad text is
    // logged again. Repeats are suppressed only as long as this TSettings keeps badSwitchesTold.
    const QString told = key + QLatin1Char('=') + *raw;
    if (!s.badSwitchesTold.contains(told)) {
        s.badSwitchesTold.insert(told);
        // Splits the key for the message, e.g. "Desktop/LogQRZ" becomes name LogQRZ in section
        // [Desktop].
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        activityLog().append(
            QStringLiteral("Settings: the value \"%1\" of %2 in [%3] is not a switch (1/0, true/false, "
                           "yes/no, on/off); the default (%4) is used.")
                .arg(raw->trimmed(), key.mid(slash + 1), key.left(slash),
                     def ? QStringLiteral("on") : QStringLiteral("off")));
    }
    return def;
}

QDateTime lastSotaDefault()
{
    // The local clock moved back by the zone's offset: the UTC time, kept as a plain local value.
    const QDateTime now = QDateTime::currentDateTime();
    // At a zone offset of +10:00, a local clock showing 10:00 gives 00:00 of the same day.
    QDateTime t = now.addSecs(-now.offsetFromUtc());
    // Rebuilt from date, hours, minutes and seconds only, so the milliseconds and the zone are
    // dropped and the value is a local time.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// True when the folder was made or already exists as a folder. No parent folders are made, and a
// plain file at the path gives false.
bool makeDir(const QString &path)
{
    return QDir().mkdir(path) || QFileInfo(path).isDir();
}

// Used by applySettingDefaults and when the stored width is missing, unreadable or zero.
constexpr int kEquipmentPanelWidthDefault = 300;

// Earlier versions kept passwords and keys in the settings file. Each one found there goes
// to the keyring (unless the keyring holds that value already) and leaves the file; where
// no keyring keeps it across runs it stays in the file rather than be lost, and the user is
// told so once.
void moveSecretsToKeyring(QSettings &qs, SecretStore &secrets, TSettings &s)
{
    qs.setFallbacksEnabled(false); // the user's own file only
    Store store(qs);
    bool keptInFile = false;
    // The keyring gets the file's value only when it has none for that key and the value is not
    // empty. The file copy is removed only when the keyring keeps values across runs. Otherwise a
    // non-empty value stays in the file and is reported once below.
    auto move = [&](const char *section, const char *name) {
        const QString sec = QString::fromLatin1(section);
        const QString nm = QString::fromLatin1(name);
        const std::optional<QString> inFile = store.read(sec, nm);
        if (!inFile)
            return;
        const QString key = secretKey(section, name);
        if (!secrets.read(key) && !inFile->isEmpty())
            secrets.write(key, *inFile);
        if (secrets.keepsAcrossRuns())
            store.remove(sec, nm);
        else if (!inFile->isEmpty())
            keptInFile = true;
    };
    // Every Secret row is moved, ReadOnly ones included, and then every secret carried value.
    for (const SettingDef &d : settingTable())
        if (d.flags & Secret)
            move(d.section, d.name);
    for (const CarriedDef &c : carriedTable())
        if (c.secret)
            move(c.section, c.name);
    // One save for all moves. If it is refused, the removals stay pending and are retried at the
    // next start.
    syncSettingsWhileReading(qs);
    qs.setFallbacksEnabled(true);
    // bmSecretsInFileTold on s keeps the message to one per TSettings.
    if (keptInFile && !s.bmSecretsInFileTold) {
        s.bmSecretsInFileTold = true;
        activityLog().append(QStringLiteral("No keyring answered: the passwords and keys found in the settings file %1 "
                                            "stay there, readable by you alone.")
                                 .arg(QDir::toNativeSeparators(qs.fileName())));
    }
}

// The settings file may hold secrets (see above): it is readable by its owner alone from the
// moment it exists. QSettings saves through a temporary file that is made 0600 and takes the
// permissions of the file it replaces, so a file that is 0600 before the first save stays so.
// `create`: before a save, a missing file is made empty with those permissions.
void keepOwnerOnly(const QString &fileName, bool create)
{
    // Owner read and write only (0600). The owner's execute bit is dropped as well when this set
    // is applied.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile file(fileName);
    if (!file.exists()) {
        // Readers pass false, so opening a store never creates the file.
        if (!create)
            return;
        QDir().mkpath(QFileInfo(fileName).path());
        // Made empty with its final permissions; a race with another copy making it is harmless.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            file.close();
    } else if (file.permissions() & others) {
        file.setPermissions(ownerOnly);
    }
}

} // namespace

// Rows with an invalid default keep the member's current value. There is no branch for QDateTime,
// so LastSOTA is never set here. The panel width is not in the table and is set separately.
void applySettingDefaults(TSettings &s)
{
    for (const SettingDef &d : settingTable()) {
        if (!d.def.isValid())
            continue; // computed at load: the folders and LastSOTA
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                if constexpr (std::is_same_v<T, QString>)
                    s.*member = d.def.toString();
                else if constexpr (std::is_same_v<T, bool>)
                    s.*member = d.def.toBool();
                else if constexpr (std::is_same_v<T, int>)
                    s.*member = d.def.toInt();
            },
            d.member);
    }
    s.irEquipmentPanelWidth = kEquipmentPanelWidthDefault;
}

// Each ReadOnly row gives its bare name, without section, and its default as text. For
// AnalysisCallSigns that is the list joined with commas.
QList<std::pair<QString, QString>> administratorSettings()
{
    QList<std::pair<QString, QString>> out;
    for (const SettingDef &d : settingTable())
        if (d.flags & ReadOnly)
            out.append({QString::fromLatin1(d.name), d.def.toString()});
    return out;
}

// A table row with a bool member answers from the member. Any other key, including a table row of
// another type, is looked up in serviceValues. A missing or unreadable text gives def.
bool settingFlag(const TSettings &s, const QString &key, bool def)
{
    if (const SettingDef *d = tableRow(key))
        if (const auto *member = std::get_if<bool TSettings::*>(&d->member))
            return s.**member;
    const auto it = s.serviceValues.constFind(key);
    if (it == s.serviceValues.constEnd())
        return def;
    return parseSwitch(*it).value_or(def);
}

// Same order as settingFlag: a QString table member first, then serviceValues, then def.
QString settingText(const TSettings &s, const QString &key, const QString &def)
{
    if (const SettingDef *d = tableRow(key))
        if (const auto *member = std::get_if<QString TSettings::*>(&d->member))
            return s.**member;
    return s.serviceValues.value(key, def);
}

// A key without a bool member is stored as "1" or "0" in serviceValues. Write_Registry saves it
// unless its section is Platform.
void setSettingFlag(TSettings &s, const QString &key, bool on)
{
    if (const SettingDef *d = tableRow(key))
        if (const auto *member = std::get_if<bool TSettings::*>(&d->member)) {
            s.**member = on;
            return;
        }
    s.serviceValues.insert(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Defined here so that the settings object takes its defaults from the one table.
TSettings::TSettings()
{
    // Every TSettings starts from the table defaults. The folders and LastSOTA stay empty until
    // Read_Registry computes them.
    applySettingDefaults(*this);
}

// Without a documents location from the system, <home>/Documents is used. The executable's folder
// needs an application object; without one the current folder stands in.
ProgramFolders systemProgramFolders()
{
    ProgramFolders f;
    f.home = QDir::homePath();
    f.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (f.documents.isEmpty())
        f.documents = f.home + QStringLiteral("/Documents");
    f.exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return f;
}

ProgramFolders programFolders()
{
    // A set of folders from setProgramFolders overrides the system's.
    return g_folders ? *g_folders : systemProgramFolders();
}

void setProgramFolders(const ProgramFolders &folders)
{
    g_folders = folders;
}

// Always opens the user's own store for the application, with fallbacks to the other files on.
std::unique_ptr<QSettings> openSettingsStore()
{
    // A save the disk refused stays pending inside QSettings, which writes it unchecked when the
    // file is next opened: a file that write cut is put back as it was before the opening.
    static QString lastFile;
    // Read before the QSettings object is made, since opening it can write the pending save.
    const QByteArray before = lastFile.isEmpty() ? QByteArray() : fileContent(lastFile);
    auto qs = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vexa"),
                                          QStringLiteral("TolvarConverter"));
    // Restored only when the same file is opened again, it had content, and it now misses a key or
    // ends mid-line.
    if (qs->fileName() == lastFile && !before.isEmpty() &&
        !holdsEveryKey(fileContent(lastFile), storedKeys(*qs))) {
        try {
            saveFileAtomically(lastFile, before);
        } catch (const FileWriteError &e) {
            activityLog().append(e.message());
        }
    }
    // Remembered for the next call. The first call in a run has no earlier content to compare
    // with.
    lastFile = qs->fileName();
    // Tightens an existing file only; creation is left to the writers.
    keepOwnerOnly(qs->fileName(), false);
    keepHandWrittenTexts(*qs);
    return qs;
}

QString GetDocumentDirectory()
{
    return programFolders().documents;
}

// Written as "dd.MM.yyyy", followed by " HH:mm:ss" unless the time is exactly midnight.
// Milliseconds are not stored.
QString dateTimeToStoreText(const QDateTime &dt)
{
    QString text = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
    return text;
}

// The full form is tried first, then the date alone at midnight, so both forms written by
// dateTimeToStoreText read back. Any other text gives an invalid QDateTime and *ok false.
QDateTime dateTimeFromStoreText(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (ok)
        *ok = dt.isValid();
    return dt;
}

// Reads only CheckParksOnStart, default on, without the folder set-up and secret handling of
// Read_Registry.
void Read_RegistryStartup(TSettings &s)
{
    auto qs = openSettingsStore();
    Store store(*qs);
    s.brCheckParksOnStart = readSwitch(s, kDesktop + QStringLiteral("/CheckParksOnStart"),
                                       store.read(kDesktop, QStringLiteral("CheckParksOnStart")), true);
}

void Read_Registry(TSettings &s)
{
    const ProgramFolders folders = programFolders();
    // Always ends with a slash.
    s.srExeDir = QDir::cleanPath(folders.exeDir) + QLatin1Char('/');
    // A home path already set is kept.
    if (s.uPath.isEmpty())
        s.uPath = folders.home;

    // The documents path is cut to its first 255 characters.
    const QString docs = GetDocumentDirectory().left(255);
    if (!QFileInfo::exists(docs) && !QDir().mkpath(docs))
        throw AppError(QStringLiteral("R01: Failed to create root operating directory: ") + docs);
    // Only the program's own folders are made, all inside the profile folder below; the
    // user's documents folder itself gets nothing else.

    // The profile folder: an existing <home>/Documents/Tolvar, else Tolvar in the documents
    // folder (the old "My Documents" of other systems is that same folder here).
    QString profile = s.uPath + QStringLiteral("/Documents/Tolvar");
    if (!QFileInfo(profile).isDir())
        profile = docs + QStringLiteral("/Tolvar");
    s.smProfile = profile;
    if (!makeDir(profile))
        throw AppError(QStringLiteral("R03: Failed to create root operating directory: ") + profile);
    // The subfolders are made one level deep; a failure here is ignored.
    for (const char *sub : {"ImportData", "Documents", "ExportData"})
        QDir().mkdir(profile + QLatin1Char('/') + QLatin1String(sub));

    // What start-up chose for this run stays, whatever a later load finds in the store.
    const TSettings chosen = s;

    // The store is opened before secrets are moved. Store is constructed afterwards, so its
    // section index reflects the removals.
    auto qs = openSettingsStore();
    SecretStore &secrets = secretStore();
    moveSecretsToKeyring(*qs, secrets, s);
    Store store(*qs);
    // Refilled below with what the keyring holds, so that Write_Registry writes only secrets that
    // changed.
    s.secretsAsStored.clear();
    QSettings systemFile(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("vexa"),
                         QStringLiteral("TolvarConverter"));

    for (const SettingDef &d : settingTable()) {
        const QString section = QString::fromLatin1(d.section);
        const QString name = QString::fromLatin1(d.name);
        std::optional<QString> raw;
        // A writable secret is recorded as stored, empty when absent. A ReadOnly secret missing
        // from the keyring falls back to the system file only. Every secret read, even an empty
        // one, goes to rememberSecret.
        if (d.flags & Secret) {
            raw = secrets.read(secretKey(d.section, d.name));
            if (!(d.flags & ReadOnly))
                s.secretsAsStored.insert(secretKey(d.section, d.name), raw.value_or(QString()));
            else if (!raw && systemFile.contains(section + QLatin1Char('/') + name))
                raw = systemFile.value(section + QLatin1Char('/') + name).toString();
            rememberSecret(raw.value_or(QString()));
        } else {
            raw = store.read(section, name);
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                if constexpr (std::is_same_v<T, QString>) {
                    QString def = d.def.toString();
                    // The three folder rows default to subfolders of the profile folder.
                    if (member == &TSettings::srExportDir)
                        def = profile + QStringLiteral("/ExportData");
                    else if (member == &TSettings::srDataDir)
                        def = profile + QStringLiteral("/Documents");
                    else if (member == &TSettings::srImportDir)
                        def = profile + QStringLiteral("/ImportData");
                    // A stored empty text is kept as empty; the default applies only when the key
                    // is absent.
                    s.*member = raw ? *raw : def;
                } else if constexpr (std::is_same_v<T, bool>) {
                    s.*member = readSwitch(s, section + QLatin1Char('/') + name, raw, d.def.toBool());
                } else if constexpr (std::is_same_v<T, int>) {
                    // An unreadable number falls back to the table default without a log entry.
                    const auto n = raw ? parseInt(*raw) : std::nullopt;
                    s.*member = n ? *n : d.def.toInt();
                } else {
                    // Only LastSOTA reaches this branch. A missing or unreadable date becomes
                    // lastSotaDefault().
                    bool ok = false;
                    const QDateTime dt = raw ? dateTimeFromStoreText(*raw, &ok) : QDateTime();
                    s.*member = ok ? dt : lastSotaDefault();
                }
            },
            d.member);
    }

    s.carried.clear();
    for (const CarriedDef &c : carriedTable()) {
        // Secret carried values come only from the keyring and others only from the store. An
        // absent value is left out of carried, so Write_Registry does not write it.
        const auto raw = c.secret ? secrets.read(secretKey(c.section, c.name))
                                  : store.read(QString::fromLatin1(c.section), QString::fromLatin1(c.name));
        if (c.secret) {
            s.secretsAsStored.insert(secretKey(c.section, c.name), raw.value_or(QString()));
            rememberSecret(raw.value_or(QString()));
        }
        if (raw)
            s.carried.insert(secretKey(c.section, c.name), *raw);
    }
    s.serviceValues.clear();
    // allKeys includes the system files' keys, since fallbacks are on. Only keys with exactly one
    // slash ("Section/Name") are taken.
    for (const QString &key : qs->allKeys()) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0 || key.indexOf(QLatin1Char('/'), slash + 1) >= 0)
            continue;
        const QString name = key.mid(slash + 1);
        // Sections match regardless of case and are stored under the canonical spelling:
        // "DeskTop/Foo" becomes "Desktop/Foo". Table rows and carried values are skipped so they
        // are not held twice.
        for (const QString &section : serviceValueSections()) {
            if (key.left(slash).compare(section, Qt::CaseInsensitive) != 0)
                continue;
            const QString canonical = section + QLatin1Char('/') + name;
            if (tableRow(canonical) || s.carried.contains(canonical))
                continue;
            if (const std::optional<QString> raw = store.read(section, name))
                s.serviceValues.insert(canonical, *raw);
        }
    }
    // The services' switches are read when used (settingFlag); an unreadable one is named now.
    for (const ServiceSwitch &sw : serviceSwitches()) {
        // The result is discarded; the call is made only so that an unreadable switch is logged.
        const auto it = s.serviceValues.constFind(sw.key);
        if (it != s.serviceValues.constEnd())
            readSwitch(s, sw.key, *it, sw.defaultOn);
    }
    const auto width = store.read(QStringLiteral("client"), QStringLiteral("EquipmentPanelWidth"));
    const auto w = width ? parseInt(*width) : std::nullopt;
    // Missing, unreadable or zero gives 300.
    s.irEquipmentPanelWidth = (!w || *w == 0) ? kEquipmentPanelWidthDefault : *w;

    // After start-up, the database and mail server choices made for this run override the store.
    if (chosen.bmStartupDone) {
        s.srPath = chosen.srPath;
        s.srServer = chosen.srServer;
        s.brUseEmbedded = chosen.brUseEmbedded;
        s.srSMTPHost = chosen.srSMTPHost;
        s.srSMTPLogin = chosen.srSMTPLogin;
        s.srSMTPPWord = chosen.srSMTPPWord;
    }
    // Derived from the login on every load rather than read from the stored value.
    s.brUseSMTPAuthentication = !s.srSMTPLogin.isEmpty();
}

void Write_Registry(TSettings &s)
{
    auto qs = openSettingsStore();
    // Before the first save a missing file is created owner-only, so the file QSettings writes
    // keeps those permissions.
    keepOwnerOnly(qs->fileName(), true);
    Store store(*qs);
    SecretStore &secrets = secretStore();
    // A secret goes to the keyring only when it differs from what the keyring holds: an
    // unchanged or empty one costs no keyring call (and no prompt).
    auto saveSecret = [&](const QString &section, const QString &name, const QString &text) {
        const QString key = section + QLatin1Char('/') + name;
        rememberSecret(text);
        // Compared with the text recorded at load or at the last save. An emptied secret is
        // removed from the keyring rather than stored empty.
        if (text != s.secretsAsStored.value(key)) {
            if (text.isEmpty())
                secrets.remove(key);
            else
                secrets.write(key, text);
            s.secretsAsStored.insert(key, text);
        }
        if (secrets.keepsAcrossRuns())
            store.remove(section, name); // never a secret in the file
    };

    for (const SettingDef &d : settingTable()) {
        // ReadOnly rows come from administrators' files and are never written.
        if (d.flags & ReadOnly)
            continue;
        const QString section = QString::fromLatin1(d.section);
        const QString name = QString::fromLatin1(d.name);
        QString text;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                // Stored as text: a switch as "1" or "0", a number in decimal, a date through
                // dateTimeToStoreText.
                if constexpr (std::is_same_v<T, QString>)
                    text = s.*member;
                else if constexpr (std::is_same_v<T, bool>)
                    text = (s.*member) ? QStringLiteral("1") : QStringLiteral("0");
                else if constexpr (std::is_same_v<T, int>)
                    text = QString::number(s.*member);
                else
                    text = dateTimeToStoreText(s.*member);
            },
            d.member);
        if (d.flags & Secret)
            saveSecret(section, name, text);
        else
            store.write(section, name, text);
    }

    // Only carried values present at load are written back.
    for (const CarriedDef &c : carriedTable()) {
        const QString key = secretKey(c.section, c.name);
        auto it = s.carried.constFind(key);
        if (it == s.carried.constEnd())
            continue;
        if (c.secret)
            saveSecret(QString::fromLatin1(c.section), QString::fromLatin1(c.name), *it);
        else
            store.write(QString::fromLatin1(c.section), QString::fromLatin1(c.name), *it);
    }
    // Service values go back under their canonical section, except those of Platform.
    for (auto it = s.serviceValues.constBegin(); it != s.serviceValues.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (it.key().left(slash) != QLatin1String("Platform"))
            store.write(it.key().left(slash), it.key().mid(slash + 1), *it);
    }
    // The panel width is kept outside the table under [client].
    store.write(QStringLiteral("client"), QStringLiteral("EquipmentPanelWidth"), QString::number(s.irEquipmentPanelWidth));
    store.write(QStringLiteral("vexaServer"), QStringLiteral("UseSMTPAuthentication"),
                s.brUseSMTPAuthentication ? QStringLiteral("1") : QStringLiteral("0"));
    // Unlike the reads, a refused save throws FileWriteError to the caller, with the file
    // restored.
    syncSettings(*qs);
}

namespace {
// % is escaped first so the later escapes are not escaped again. "Log/Export 50%" becomes
// "Forms/Log%2FExport 50%25", one group level whatever the caption holds.
QString formGroup(const QString &caption)
{
    QString c = caption;
    c.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('/'), QStringLiteral("%2F"))
        .replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return QStringLiteral("Forms/") + c;
}
} // namespace

// Each field falls back on its own to the value in `current` when it is missing or not a number.
FormPosition readFormPosition(const QString &caption, const FormPosition &current)
{
    auto qs = openSettingsStore();
    const QString g = formGroup(caption) + QLatin1Char('/');
    auto read = [&](const char *name, int def) {
        const auto n = parseInt(qs->value(g + QLatin1String(name)).toString());
        return n ? *n : def;
    };
    return FormPosition{read("FormLeft", current.left), read("FormTop", current.top), read("FormWidth", current.width),
                        read("FormHeight", current.height)};
}

// All four fields are stored as text in the caption's group. The save can throw like syncSettings.
void writeFormPosition(const QString &caption, const FormPosition &pos)
{
    auto qs = openSettingsStore();
    keepOwnerOnly(qs->fileName(), true);
    const QString g = formGroup(caption) + QLatin1Char('/');
    qs->setValue(g + QStringLiteral("FormLeft"), QString::number(pos.left));
    qs->setValue(g + QStringLiteral("FormTop"), QString::number(pos.top));
    qs->setValue(g + QStringLiteral("FormWidth"), QString::number(pos.width));
    qs->setValue(g + QStringLiteral("FormHeight"), QString::number(pos.height));
    syncSettings(*qs);
}

// A position counts as stored only when both left and top read as numbers. A missing width or
// height falls back to a value-initialised FormPosition.
std::optional<FormPosition> storedFormPosition(const QString &caption)
{
    auto qs = openSettingsStore();
    const QString g = formGroup(caption) + QLatin1Char('/');
    if (!parseInt(qs->value(g + QStringLiteral("FormLeft")).toString()) ||
        !parseInt(qs->value(g + QStringLiteral("FormTop")).toString()))
        return std::nullopt;
    return readFormPosition(caption, {});
}

// "column=width" pairs joined by ",", e.g. "1=80,4=120".
QMap<int, int> readColumnWidths(const QString &caption, const QString &grid)
{
    // Read from "<grid>ColumnWidths" in the caption's form group.
    auto qs = openSettingsStore();
    const QString text =
        qs->value(formGroup(caption) + QLatin1Char('/') + grid + QStringLiteral("ColumnWidths")).toString();
    QMap<int, int> widths;
    // "1=80,x=5,4=0,2=-3" gives {1: 80}. Pairs that are malformed, have a negative column or have
    // a width below 1 are dropped.
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const auto column = parseInt(parts[0]);
        const auto width = parseInt(parts[1]);
        if (column && width && *column >= 0 && *width > 0)
            widths.insert(*column, *width);
    }
    return widths;
}

// The pairs follow the map's ascending column order. An empty map stores an empty text.
void writeColumnWidths(const QString &caption, const QString &grid, const QMap<int, int> &widths)
{
    QStringList pairs;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        pairs << QString::number(it.key()) + QLatin1Char('=') + QString::number(it.value());
    auto qs = openSettingsStore();
    qs->setValue(formGroup(caption) + QLatin1Char('/') + grid + QStringLiteral("ColumnWidths"),
                 pairs.join(QLatin1Char(',')));
    syncSettings(*qs);
}

// A negative left or top is moved to 0. For a 1920-wide screen, left 2000 and width 400 give left
// 1520. A window that starts on screen but runs past its edge is left as it is.
FormPosition keepOnScreen(FormPosition pos, const QSize &screen)
{
    if (pos.left < 0)
        pos.left = 0;
    else if (pos.left > screen.width())
        pos.left = screen.width() - pos.width;
    if (pos.top < 0)
        pos.top = 0;
    else if (pos.top > screen.height())
        pos.top = screen.height() - pos.height;
    return pos;
}
