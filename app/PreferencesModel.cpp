/*
 * Converts between the settings object and the Preferences window's plain values, and carries out
 * the window's actions: saving, folder picking, the Data tab figures, favourite removal, the SOTA
 * export date reset and the test mail. preferenceValuesOf turns stored minute or millisecond
 * values into item indexes by searching the PreferenceItems tables, and applyPreferenceValues
 * indexes the same tables to write them back, so a valid item round-trips unchanged. save checks
 * the Log Port before anything is applied, so a refused save leaves the settings untouched.
 * removeFavourite and resetSotaExport act only after a confirmation dialog returns OK, and
 * sendTestMail builds its message with testMail and reports the outcome in a dialog.
 */
#include "app/PreferencesModel.h"

#include "core/AppException.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "stores/ContactStatsStore.h"
#include "stores/NamesStore.h"
#include "core/Reg.h"
#include "core/ServiceConfig.h"
#include "stores/SpotLogStore.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "database/Db.h"

#include <QSqlError>

#include <curl/curl.h>

namespace {

// Used as the test mail's subject prefix.
const QString kProduct = QStringLiteral("TolvarConverter");

// The item of `value` among `choices`, or `fallback`.
int itemOf(int value, const int (&choices)[3], int fallback)
{
    // Linear search over the three choices: 360000 in kAutoSpotMs gives item 1, while 400000
    // matches none and yields the fallback.
    for (int i = 0; i < 3; ++i)
        if (choices[i] == value)
            return i;
    return fallback;
}

int clampItem(int item)
{
    // Pulls any index to the nearest end so the three-entry tables are never overrun: -3 becomes 0
    // and 7 becomes 2.
    return item < 0 ? 0 : (item > 2 ? 2 : item);
}

// A stored date-time keeps whole seconds as a plain value (the store's text has no more).
QDateTime plainSeconds(const QDateTime &t)
{
    // Rebuilds the value from its date and its hour, minute and second, so 12:34:56.789 becomes
    // 12:34:56.000.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

QString blanked(const QString &value)
{
    // Pads a Data tab figure for display, so "42" becomes " 42 ".
    return QLatin1Char(' ') + value + QLatin1Char(' ');
}

QString bold(const QString &value)
{
    // Escapes before wrapping, so a value such as "a<b" shows literally in the HTML mail instead
    // of being read as markup.
    return QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b>");
}

// Failures of the connection itself (no server, no TLS), as against the log-in or the message.
bool isConnectFailure(int curlCode)
{
    // Only decides whether sendTestMail shows the extra "Error connecting" message; any other curl
    // code still ends in the failure dialog.
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
    }
}

} // namespace

PreferenceValues preferenceValuesOf(const TSettings &s)
{
    using namespace PreferenceItems;
    PreferenceValues v;
    v.importDir = s.srImportDir;
    v.dataDir = s.srDataDir;
    v.exportDir = s.srExportDir;
    v.callSign = s.srCallSign;
    v.name = s.srName;
    v.email = s.srEmail;
    v.coordName = s.srCName;
    v.coordEmail = s.srCEmail;
    v.promptReview = s.brPromptReview;
    v.testMode = s.brTestMode;
    v.checkParksOnStart = s.brCheckParksOnStart;
    v.useThreads = s.brUseThreads;
    v.appCheck = s.bAppCheck;

    v.alias = s.srAlias;
    v.pnpUser = s.srPnpUser;
    v.pnpApiKey = s.srPnpAPIKey;
    // Worked example: imSpotInterval 540000 gives item 2, while nSpotAge 45 is no choice and opens
    // on item 0.
    v.autoSpotItem = itemOf(s.imSpotInterval, kAutoSpotMs, 1);
    v.historyItem = itemOf(s.nSpotAge, kHistoryMinutes, 0);
    v.refreshItem = itemOf(s.irSpotRefresh, kRefreshMs, 0);
    // Every listed service gets an entry, read with its own default passed in, so the map has a
    // key for each switch.
    for (const ServiceSwitch &sw : serviceSwitches())
        v.switches.insert(sw.key, settingFlag(s, sw.key, sw.defaultOn));

    v.gmaUser = s.srGMAUName;
    v.gmaPassword = s.srGMAPWord;

    v.smtpHost = s.srSMTPHost;
    v.smtpLogin = s.srSMTPLogin;
    v.smtpPassword = s.srSMTPPWord;
    // A stored value outside 0..2 opens as item 0 rather than an index the radio group lacks.
    v.emailSettings = s.irEurekaEmail >= 0 && s.irEurekaEmail <= 2 ? s.irEurekaEmail : 0;
    v.insertDummy = s.brInsertDummy;
    // Any stored value other than 1 shows as item 0.
    v.logSource = s.irLogSource == 1 ? 1 : 0;

    // Kept as text so the edit can hold whatever is typed; it is only checked on save.
    v.logPort = QString::number(s.irLogPort);
    v.logAddress = s.srLogAddress;
    v.qrzKey = s.srQRZKey;
    v.logUDP = s.brLogUDP;
    v.logQRZ = s.brLogQRZ;
    v.sendNamesToPnP = s.brSendNamesToPnP;
    v.enhanceComments = s.brEnhanceComments;
    return v;
}

std::optional<int> logPortOf(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

void applyPreferenceValues(const PreferenceValues &v, TSettings &s)
{
    using namespace PreferenceItems;
    // The index is clamped before the lookup, so refreshItem 1 stores 120000 and a stray 5 stores
    // 180000.
    s.irSpotRefresh = kRefreshMs[clampItem(v.refreshItem)];
    s.imSpotInterval = kAutoSpotMs[clampItem(v.autoSpotItem)];
    s.nSpotAge = kHistoryMinutes[clampItem(v.historyItem)];

    s.srImportDir = v.importDir;
    s.srDataDir = v.dataDir;
    s.srExportDir = v.exportDir;
    s.srCallSign = v.callSign;
    s.srName = v.name;
    s.srEmail = v.email;
    s.srCName = v.coordName;
    s.srCEmail = v.coordEmail;
    s.brPromptReview = v.promptReview;
    s.brTestMode = v.testMode;
    s.brCheckParksOnStart = v.checkParksOnStart;
    s.brUseThreads = v.useThreads;
    s.bAppCheck = v.appCheck;
    s.srAlias = v.alias;
    s.srPnpUser = v.pnpUser;
    s.srPnpAPIKey = v.pnpApiKey;
    // Only keys present in the map are written; a key missing from it leaves its setting as it
    // was.
    for (auto it = v.switches.constBegin(); it != v.switches.constEnd(); ++it)
        setSettingFlag(s, it.key(), *it);
    s.srGMAUName = v.gmaUser;
    s.srGMAPWord = v.gmaPassword;
    s.brInsertDummy = v.insertDummy;
    s.brEnhanceComments = v.enhanceComments;

    s.srSMTPHost = v.smtpHost;
    s.srSMTPLogin = v.smtpLogin;
    s.srSMTPPWord = v.smtpPassword;
    // SMTP authentication has no control of its own: it is on exactly when a login is entered.
    s.brUseSMTPAuthentication = !v.smtpLogin.isEmpty();
    s.irEurekaEmail = clampItem(v.emailSettings);

    s.irLogSource = v.logSource == 1 ? 1 : 0;
    s.srLogAddress = v.logAddress;
    // An invalid port leaves irLogPort unchanged; save refuses such values earlier, so only other
    // callers reach that case.
    if (const auto port = logPortOf(v.logPort))
        s.irLogPort = *port;
    s.srQRZKey = v.qrzKey;
    s.brLogUDP = v.logUDP;
    s.brLogQRZ = v.logQRZ;
    s.brSendNamesToPnP = v.sendNamesToPnP;
}

PreferencesModel::PreferencesModel(QSqlDatabase db, TSettings &s) : m_db(std::move(db)), m_s(s) {}

bool PreferencesModel::save(const PreferenceValues &v)
{
    // Checked first so that a refusal changes nothing in memory or in the store.
    if (!logPortOf(v.logPort)) {
        ShowOkDialog(QStringLiteral("Invalid Log Port"), TMsgDlgType::mtError, false,
                     {QStringLiteral("The Log Port \"") + v.logPort.trimmed() + QStringLiteral("\" is not valid."),
                      QStringLiteral("Enter a whole number from 1 to 65535."), QString(),
                      QStringLiteral("Nothing has been saved.")});
        return false;
    }
    // The notice only informs; saving goes on after it is dismissed.
    if (v.testMode)
        ShowOkDialog(QStringLiteral("Test Mode"), TMsgDlgType::mtInformation, false,
                     {QStringLiteral("You have set Test Mode."),
                      QStringLiteral("All outbound email will be directed to your email.        "), QString(),
                      v.email});

    // The settings are updated before the crash reporter, the UDP target and the store write,
    // because each of those reads the new values from m_s.
    applyPreferenceValues(v, m_s);
    configureCrashReporter(m_s);
    // When there is no local store object, the forwarding target is not updated here.
    if (dmLocalStore)
        dmLocalStore->setUdpTarget(m_s.srLogAddress, m_s.irLogPort);
    Write_Registry(m_s);
    return true;
}

QString PreferencesModel::pickFolder(Folder folder)
{
    struct Picker
    {
        QString TSettings::*variable;
        const char *caption;
        const char *prompt;
    };
    // Indexed by int(folder), so its order must follow the Folder enum: Import, Data, Export.
    static const Picker pickers[] = {
        {&TSettings::srImportDir, "Import Directory",
         "Browse to and select a default folder used as a source for file import operations."},
        {&TSettings::srDataDir, "Document Folder",
         "Browse to and select a folder to be used for general document creation e.g. print and pdf files."},
        {&TSettings::srExportDir, "Export Folder",
         "Browse to and select a folder to be used for export files and temporary document creation."},
    };
    const Picker &p = pickers[int(folder)];
    FileRequest request;
    request.title = QString::fromLatin1(p.caption);
    request.prompt = QString::fromLatin1(p.prompt);
    request.folder = m_s.*p.variable;
    const QString chosen = fileChooser().chooseFolder(request);
    // An empty result means the picker was cancelled; the old folder stays and is returned.
    if (!chosen.isEmpty())
        m_s.*p.variable = chosen;
    return m_s.*p.variable;
}

PreferencesDataInfo PreferencesModel::dataInfo() const
{
    PreferencesDataInfo info;
    // An empty server name is shown as " Embedded " instead of a blank pair.
    info.server = m_s.srServer.isEmpty() ? QStringLiteral(" Embedded ") : blanked(m_s.srServer);
    info.dataPath = blanked(m_s.srPath);
    info.version = blanked(QString::number(m_s.imVerNo));
    info.profile = blanked(m_s.smProfile);

    info.names = blanked(QString::number(NamesStore(m_db).count()));

    QDateTime when(QDate(1899, 12, 30), QTime(0, 0)); // the zero date-time: no contact at all
    // When there is a latest contact, it is shown at midnight of that day.
    if (const std::optional<QDate> latest = ContactStats::latestContact(m_db))
        when = QDateTime(*latest, QTime(0, 0));
    info.latestQso = blanked(dateTimeToStoreText(when));
    return info;
}

QList<FavouritePark> PreferencesModel::favourites(FavouriteOrder order, Qt::SortOrder direction) const
{
    // Order and direction are passed to the store, which does the sorting.
    return ParkStore::favouriteParks(m_db, order, direction);
}

bool PreferencesModel::removeFavourite(const FavouritePark &park)
{
    const int answer = ShowOkDialog(QStringLiteral("Remove this Favourite"), TMsgDlgType::mtConfirmation, true,
                                    {QStringLiteral("Remove this park from your favourites list?          "), QString(),
                                     park.name, QString(), QStringLiteral("You may add it back at any time.        ")});
    if (answer != ModalResult::mrOk)
        return false;
    // The deletion runs in a transaction and only after the user confirmed.
    runInTransaction(m_db, [&] { ParkStore::removeFavourite(m_db, park.id); });
    return true;
}

QDateTime PreferencesModel::sotaResetDate() const
{
    // Uses the store's oldest-entry date trimmed to seconds; without one, falls back to the clock.
    if (const std::optional<QDateTime> first = SpotLogStore::dayBeforeFirstSotaContact(m_db))
        return plainSeconds(*first);
    // The export date is kept in UTC, so "now" is the UTC clock's.
    return plainSeconds(appClock().utcNow().addDays(-1));
}

bool PreferencesModel::resetSotaExport()
{
    // Computed once so the date shown in the dialog is exactly the one stored.
    const QDateTime value = sotaResetDate();
    const int answer = ShowOkDialog(QStringLiteral("Reset SOTA Export"), TMsgDlgType::mtConfirmation, true,
                                    {QStringLiteral("Reset last SOTA Export date to:      "),
                                     dateTimeToStoreText(value), QString(), QStringLiteral("Confirm?")});
    if (answer != ModalResult::mrOk)
        return false;
    // Only the in-memory setting changes; nothing here writes the settings store.
    m_s.drLastSOTAExport = value;
    return true;
}

MailMessage PreferencesModel::testMail(const QString &host) const
{
    const TSettings &s = m_s;
    const QString computer = TdmLocalStore::GetComputerNetName();
    QString html;
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>TolvarConverter Emailer</title></head>\n"
                           "<body style=\"font-family: Verdana; font-size: 15px;\">\n"
                           "<table><tr>");
    // The logo cell appears only when a logo URL is set, trimmed and escaped into the src
    // attribute.
    if (!s.srMailLogoUrl.trimmed().isEmpty())
        html += QStringLiteral("<td><img src=\"") + s.srMailLogoUrl.trimmed().toHtmlEscaped() +
                QStringLiteral("\" alt=\"vexa\"></td>");
    html += QStringLiteral("<td><b>TolvarConverter</b><br>\n"
                           "<small>This email has been server generated, please do not reply.</small></td>"
                           "</tr></table>\n");
    // The visible timestamp is the local clock trimmed to seconds, while m.date below keeps the
    // clock's full value.
    html += QStringLiteral("<p>") + dateTimeToStoreText(plainSeconds(appClock().now())).toHtmlEscaped() +
            QStringLiteral(": Test email from <b>TolvarConverter</b> Preferences by ") +
            bold(s.srCallSign + QLatin1Char('/') + s.srName + QStringLiteral(": ") + computer) +
            QStringLiteral(" via SMTPHost: ") + bold(host);
    // Each value is escaped through bold, so user text cannot alter the mail's markup.
    const QPair<QString, QString> lines[] = {
        {QStringLiteral("User Email: "), s.srEmail},
        {QStringLiteral("Version Build: "), programBuildNumber()},
        {QStringLiteral("WWFF Coordinator: "), s.srCName},
        {QStringLiteral("Coordinator Email: "), s.srCEmail},
        {QStringLiteral("Prompt for Review: "), s.brPromptReview ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("SMSGTE Alias: "), s.srAlias},
        {QStringLiteral("Import Folder: "), s.srImportDir},
        {QStringLiteral("Documents Folder: "), s.srDataDir},
        {QStringLiteral("Export Folder: "), s.srExportDir},
    };
    for (const auto &[label, value] : lines)
        html += QStringLiteral("\n<br>") + label + bold(value);
    html += QStringLiteral("</p>\n<p><small>This email has been sent by<br>\n"
                           "TolvarConverter Preferences to test email connections. </small></p>\n"
                           "</body></html>\n");

    MailMessage m;
    // The sender is the built-in SMTP login and the recipient is srMakerMailbox; the typed host,
    // user and password only choose the server and the log-in.
    m.from = QStringLiteral("Tolvar <") + s.srBuiltInSMTPLogin.trimmed() + QLatin1Char('>');
    m.to = QStringList{s.srMakerMailbox.trimmed()};
    m.subject = kProduct + QStringLiteral(" Test Message");
    m.html = html;
    // The plain-text part is derived from the same HTML, so both parts carry the same content.
    m.plainText = HtmlToText(html);
    m.date = appClock().now();
    return m;
}

SmtpAccount PreferencesModel::smtpAccountFor(const QString &host, const QString &user, const QString &password)
{
    // No log-in without a user.
    return smtpAccount(host, user, user.isEmpty() ? QString() : password);
}

bool PreferencesModel::sendTestMail(const QString &host, const QString &user, const QString &password,
                                    const Runner &run)
{
    const SmtpAccount account = smtpAccountFor(host, user, password);
    // The network settings come from memory and are labelled "Mail server" for this client.
    const NetClient client(forService(netConfig(m_s), QStringLiteral("Mail server")));
    QString error;
    try {
        // Built inside the try so that a failure while composing is reported like a send failure.
        const MailMessage message = testMail(host);
        auto transfer = [&] { client.sendMail(account, message); };
        // With a runner the transfer is handed over so the window keeps painting; without one it
        // runs here and blocks.
        if (run)
            run(transfer);
        else
            transfer();
    } catch (const NetError &e) {
        // The password is removed from the error text before it can appear in any dialog.
        error = redactSecrets(e.message(), {password});
        // Connection failures get an extra message first; the failure dialog below follows in
        // every case.
        if (isConnectFailure(e.curlCode()))
            dialogs().showMessage(QStringLiteral("Error connecting to SMTP server: ") + error);
    } catch (const std::exception &e) {
        error = redactSecrets(QString::fromUtf8(e.what()), {password});
    }
    if (!error.isEmpty()) {
        ShowOkDialog(QStringLiteral("SMTP Email Test Failure"), TMsgDlgType::mtError, false,
                     {QStringLiteral("Email Server settings appear incorrect..."),
                      QStringLiteral("Test email has failed with message:"), error});
        return false;
    }
    // Reached only when no error text was captured; the dialog names this computer and the host
    // used.
    ShowOkDialog(QStringLiteral("SMTP Email Test Success"), TMsgDlgType::mtInformation, false,
                 {QStringLiteral("Email Server settings appear correct..."),
                  QStringLiteral("Test email has been sent by"), TdmLocalStore::GetComputerNetName(),
                  QStringLiteral("via ") + host});
    return true;
}
