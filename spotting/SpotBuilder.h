#pragma once

#include "stores/SpotLogStore.h"
#include "services/cqgma/Cqgma.h"
#include "services/parksnpeaks/ParksnPeaks.h"
#include "services/pota/Pota.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The Spot Builder's work without its window: the JS8Call and SMS messages, the parks it
// offers, the names it keeps, and the posting of a spot to the online services.

// ---- Messages ---------------------------------------------------------------------------------

struct SpotMessageInput
{
    bool useApSpot = false;
    bool pota = false; // the program: POTA, else WWFF
    QString callsign;
    QString alias; // the phone number alias of the SMS gateway
    QString freq;  // MHz as typed
    QString mode;
    QString spotComment;
    QString commentText; // the comment box's text
    QString wwffId;
    QString potaId;
};

struct SpotMessages
{
    QString js8; // as built; the window shows it in upper case
    QString sms;
    // Callsign, message frequency and comment are all there.
    bool complete = false;
};

SpotMessages buildSpotMessages(const SpotMessageInput &in);

// The frequency of an APRS message to the POTA gateways: MHz x 1000 ("7.15" gives "7150",
// "14.0745" gives "14074.5"); a text that is no number loses its dots.
QString aprsFrequency(const QString &mhz);

// "POTA:" / "WWFF:" + reference + ": " + the first 31 characters of the name.
QString qrpLocation(const QString &program, const QString &reference, const QString &parkName);

// The stored first name, a blank and the comment, or the comment alone.
QString spotCommentOf(const QString &name, const QString &comment);

// The comment a post carries: every "%CALL" (any case) replaced by the callsign; "on Frequency"
// when empty and `emptyDefault`.
QString postComment(const QString &spotComment, const QString &callsign, bool emptyDefault = true);

// A reference that stands for a park without one of the program's ("-0000").
bool isSpotPlaceholder(const QString &reference);
// A reference the CQGMA cluster takes: a WWFF park ("FF-"), never a placeholder.
bool isCqgmaPark(const QString &reference);

// ---- Parks and names --------------------------------------------------------------------------

struct BuilderPark
{
    qint64 id = 0;
    QString wwffId, potaId, pnameNo, pname, pnamePota, favourite, vkState, region;

    QString qrpLoc() const { return qrpLocation(QStringLiteral("POTA"), potaId, pname); }
    QString qrpWLoc() const { return qrpLocation(QStringLiteral("WWFF"), wwffId, pname); }
};

// The Spot Builder's parks, names and posted spots, through the stores of TOLVARLINK, LUNAMES and SPOTS.
class SpotBuilderStore
{
public:
    explicit SpotBuilderStore(QSqlDatabase db) : m_db(std::move(db)) {}
    const QSqlDatabase &db() const { return m_db; }

    // The parks of a region, or the favourites; ordered by PNAMEPOTA for POTA, else PNAMENO.
    QList<BuilderPark> regionParks(const QString &region, bool orderPota) const;
    QList<BuilderPark> favouriteParks(bool orderPota) const;

    // The park whose WWFF or POTA reference this is (the lowest ID when several are).
    std::optional<BuilderPark> parkByReference(const QString &reference) const;

    // The stored name of a callsign; nullopt when there is no row.
    std::optional<QString> name(const QString &callsign) const;
    // Through LUNAMES_IU, committed at once.
    void storeName(const QString &callsign, const QString &name);
    // Removes rows without a callsign.
    void cleanNames();

    using SpotRow = SpotLogStore::SpotRow; // sdate in UTC
    // Through SPOTS_INS, committed.
    void insertSpot(const SpotRow &row);

private:
    QSqlDatabase m_db;
};

// ---- Posting ----------------------------------------------------------------------------------

enum class SpotTarget { WWFF = 0, POTA = 1, Both = 2 };


// Where the spots go. The program's sends them; tests record them. Each post answers whether
// the service took the spot (test mode counts as taken); a refusal is logged by the sender.
class SpotSender
{
public:
    virtual ~SpotSender() = default;
    virtual bool postPotaSpot(const PotaSpotPost &spot) = 0;
    virtual bool postPnPSpot(const PnpSpot &spot) = 0;
    virtual bool postPnPBotaSpot(const PnpSpot &spot) = 0;
    virtual bool postCqgmaSpot(const CqgmaSpotPost &spot) = 0;
    // Adds (0) or edits (1) a callsign's name on ParksnPeaks.
    virtual void postPnPName(const QString &callsign, const QString &name, int edit) = 0;
    // Hands a spotted contact to the user's logbook.
    virtual void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &callsign,
                            const QString &program, const QString &reference, double khz) = 0;
};

// Everything a post needs, read from the window and the settings at the moment of posting.
struct SpotContext
{
    QString callsign, mode, mhz;
    QString freqSetting; // srFreq: the kHz come from it
    QString spotComment;
    QString sParkID, sKParkID, sPark, qrpLoc, qrpWLoc;
    QString beach;
    SpotTarget target = SpotTarget::Both;
    bool bQRPWWFF = false;
    bool logSpot = false; // "Log Spot as Contact" at that moment
    bool useTimer = false;
    int nAutoWD = 5;
    int intervalMs = 0;
    // Settings.
    QString ownCallSign, pnpUser, pnpApiKey, gmaUser, gmaPassword;
    bool useQRPSpot = false;
    bool testMode = false;

    bool hasPnPCredentials() const { return !pnpUser.isEmpty() && !pnpApiKey.isEmpty(); }
    QString beach64() const { return beach.left(64); }
};

// Where a spotted contact is forwarded: the comment, the program and the reference.
struct SpotForward
{
    QString comment, program, reference;
};

// What "Spot now" asks before a park or beach spot goes out.
struct SpotConfirm
{
    bool viaPnP = false;     // the POTA spot through ParksnPeaks
    bool timerArmed = false; // the auto-spot timer was started by this click
    QString vkffComment;
    QStringList forwarding; // forwardingLines
    std::function<bool()> checkOnline;
};

// Posts the spots of "Spot now" and of the auto-spot timer and writes their log lines; decides
// what "Spot now" asks and forwards. The questions go through the program's dialogs.
class SpotPoster
{
public:
    // The message for a spot without a callsign or mode; empty when it has both.
    static QString missingField(const SpotContext &c);
    // "CQGMA only": a WWFF park and the cluster's account are needed (else Refused); then the
    // spot is confirmed and sent.
    enum class GmaSpotEnd { Refused, Declined, Sent };
    GmaSpotEnd spotToGma(const SpotContext &c, const QStringList &forwarding);
    // A park or beach spot: a missing ParksnPeaks account, the confirmation and the online
    // probe. False when it must not go out.
    static bool confirmParkSpot(const SpotContext &c, const SpotConfirm &confirm);
    // Where the contact of a spot is forwarded: the beach, else the target's reference; the
    // comment is `vkffComment` when set, else "BOTA <beach>" or the program and park text.
    static SpotForward forwardOf(const SpotContext &c, const QString &vkffComment, bool programIsPota,
                                 const QString &parkText);
    // The beach spot when a beach is given, else the park spot. When no service took it, a
    // dialog says that the spot failed. False then.
    bool spotParkOrBeach(const SpotContext &c, bool hasProfile, bool viaPnP);
    // Forwards the contact of a park spot when `logSpot` says so (a beach spot forwards its own).
    void forwardContact(const SpotContext &c, const SpotForward &forward, bool logSpot);
    // Whether the name typed for a callsign goes to ParksnPeaks.
    static bool sendsName(bool sendNames, bool ownCallsign, const QString &callsign, const QString &name);

    SpotPoster(SpotSender &services, std::function<void(const SpotBuilderStore::SpotRow &)> record)
        : m_services(services), m_record(std::move(record))
    {
    }

    // The park spot of the target. False when it ended without a record: nothing was sent,
    // or no service took the spot (then logged as "Spot failed", never "Spot Recorded.").
    bool spotNow(const SpotContext &c, bool hasProfile, bool viaPnP);
    // The beach spot (ParksnPeaks, class BOTA); forwards the contact itself. False when
    // ParksnPeaks did not take it.
    bool spotBota(const SpotContext &c);
    // The WWFF spot to the CQGMA cluster. False when it was not sent or not taken.
    bool sendSpotToGma(const SpotContext &c);

    static QString hyphens() { return QString(29, QLatin1Char('-')); }

private:
    struct ParkSpot;
    // The log lines of a WWFF part: its number, whether the WWFF line carries the tag, and the
    // headings of a QRP spot (qrpW, qrpP) and of a plain one; null: no heading.
    struct WwffLines
    {
        QString number;
        bool tagWwffLine;
        const char *qrpW, *qrpP, *plain;
    };

    // The steps of spotNow.
    void placeholderWarning(const ParkSpot &p);
    // Each returns whether a service took a spot.
    bool postWwff(const ParkSpot &p, const WwffLines &lines);
    bool spotWwffOnly(const ParkSpot &p);
    std::optional<bool> spotPotaOnly(const ParkSpot &p, bool hasProfile); // nothing: not sent
    bool spotBoth(const ParkSpot &p, bool hasProfile, bool viaPnP);
    void recordSpot(const ParkSpot &p);
    void timerLines(const SpotContext &c);
    PnpSpot pnp(const SpotContext &c, const QString &cls, const QString &site, const QString &comment) const;

    SpotSender &m_services;
    std::function<void(const SpotBuilderStore::SpotRow &)> m_record;
};

// ---- Dialog texts -----------------------------------------------------------------------------

// The forwarding lines of the confirmations.
QStringList forwardingLines(bool logSpot, bool logUdp, bool logQrz);
QStringList gmaConfirmLines(const SpotContext &c, const QStringList &forwarding);
QStringList missingApiKeyLines(const QString &park);
QStringList spotConfirmLines(const SpotContext &c, bool viaPnP, const QString &vkffComment,
                             const QStringList &forwarding, bool timerArmed);

struct CheckSettingsFacts
{
    QString wwffId, potaId;
    bool wwffValid = false, potaValid = false;
    QString beach, vkffComment, callsign, name;
    bool profile = false;
};
QStringList checkSettingsLines(const CheckSettingsFacts &f);
