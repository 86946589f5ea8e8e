#pragma once

#include "core/ServiceSwitches.h"
#include "core/vexaConst.h"
#include "platform/NetClient.h"
#include "stores/ParkNotesStore.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// What the Preferences window's controls hold, as plain values: filled from the settings when
// the window opens and written back on Save.
struct PreferenceValues
{
    // Paths & Settings
    QString importDir, dataDir, exportDir;
    QString callSign, name, email, coordName, coordEmail;
    bool promptReview = false, testMode = false, checkParksOnStart = false, useThreads = false, appCheck = false;

    // Spotting
    QString alias, pnpUser, pnpApiKey;
    int autoSpotItem = 1; // 3, 6 or 9 minutes
    int historyItem = 0;  // 30, 60 or 90 minutes
    int refreshItem = 0;  // 1, 2 or 3 minutes
    // The services' switches (serviceSwitches()), by settings key.
    QMap<QString, bool> switches;

    // CQ GMA
    QString gmaUser, gmaPassword;

    // Error Reporting
    QString smtpHost, smtpLogin, smtpPassword;
    int emailSettings = 0; // do not send, the mail program, SMTP
    bool insertDummy = false;
    int logSource = 0; // POTA, WWFF

    // Data
    QString logPort; // as typed
    QString logAddress, qrzKey;
    bool logUDP = false, logQRZ = false;
    bool sendNamesToPnP = false, enhanceComments = false;

    bool operator==(const PreferenceValues &) const = default;
};

// The three choices of each minutes group, in item order.
namespace PreferenceItems {
constexpr int kAutoSpotMs[3] = {180000, 360000, 540000};
constexpr int kHistoryMinutes[3] = {30, 60, 90};
constexpr int kRefreshMs[3] = {60000, 120000, 180000};
} // namespace PreferenceItems

// The controls' values for these settings. Each minutes group opens on the item of its
// current value; a value that is none of them opens "Auto Spot Timer Minutes" on 6 and the
// other two groups on their first item.
PreferenceValues preferenceValuesOf(const TSettings &s);

// The Log Port as a number, when it is a whole number from 1 to 65535.
std::optional<int> logPortOf(const QString &text);

// The values into the settings variables (the Log Port must be valid).
void applyPreferenceValues(const PreferenceValues &v, TSettings &s);

// The "Data" tab's figures, each as shown (between single blanks).
struct PreferencesDataInfo
{
    QString server, dataPath, version, profile, names, latestQso;
};

// What the Preferences window does beside drawing: the settings it saves, the folder pickers,
// the favourites and their removal, the SOTA export date reset, the test mail. Dialogs go
// through the shared message dialog; SQL runs on the connection it is given. Main thread.
class PreferencesModel
{
public:
    explicit PreferencesModel(QSqlDatabase db, TSettings &s = settings());

    TSettings &settingsObject() const { return m_s; }

    // Save: refuses a Log Port that is not a whole number from 1 to 65535 with a message and
    // changes nothing (false). Otherwise shows the Test Mode notice when it is ticked, takes
    // the values over, sets the crash reporter and the log forwarding target up from them
    // and writes the settings store.
    bool save(const PreferenceValues &v);

    // A folder picker: the chosen folder (the old one when cancelled) goes at once into its
    // variable and is returned.
    enum class Folder { Import, Data, Export };
    QString pickFolder(Folder folder);

    PreferencesDataInfo dataInfo() const;

    QList<FavouritePark> favourites(FavouriteOrder order = FavouriteOrder::Name,
                                    Qt::SortOrder direction = Qt::AscendingOrder) const;
    // Asks first; on OK the park is no longer a favourite (committed). True when removed.
    bool removeFavourite(const FavouritePark &park);

    // One day before the oldest SOTA log entry, or one day before now (UTC) without one.
    QDateTime sotaResetDate() const;
    // Asks first; on OK drLastSOTAExport takes sotaResetDate(). True when it did.
    bool resetSotaExport();

    // The test mail for these field values: the settings in memory for the rest.
    MailMessage testMail(const QString &host) const;
    // Sends it through `host` ("host" or "host:port", port 587 by default) and tells the
    // outcome in a dialog. `run` carries the transfer (the window keeps painting meanwhile);
    // empty: in place. True when sent.
    using Runner = std::function<void(const std::function<void()> &transfer)>;
    bool sendTestMail(const QString &host, const QString &user, const QString &password, const Runner &run = {});

    static SmtpAccount smtpAccountFor(const QString &host, const QString &user, const QString &password);

private:
    QSqlDatabase m_db;
    TSettings &m_s;
};
