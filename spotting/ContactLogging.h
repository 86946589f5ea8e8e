#pragma once

#include "services/ServicePosts.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class ActivityLog;
struct SpotRecord;
struct TSettings;

// The callsign without a one-character suffix: "VK2X/P" gives "VK2X"; "VK2X/QRP" stays.
QString dropOneCharSuffix(const QString &call);

// A contact as one ADIF record.
struct ContactRecord
{
    QString slComment; // COMMENT and QSLMSG
    QString sWFreq;    // FREQ, MHz as text
    QString sMode;
    QString sCallsign; // CALL, after the one-character suffix is dropped
    QString sSIG;
    QString sSIGINFO;
    double fFreq = 0;  // kHz: gives the band
    QString operatorCall; // OPERATOR (srCallSign)
    QDateTime utc;     // QSO_DATE, TIME_ON and TIME_OFF

    // The record's lines (the first without a leading blank, then " <EOR>"), each ended by
    // CR LF, in UTF-8.
    QByteArray adif() const;
};

// The comment, SIG and SIG_INFO of a contact logged from a spot, by the spot's class.
struct ContactTags
{
    QString comment;
    QString sig;
    QString sigInfo;
};
ContactTags contactTags(const QString &actClass, const QString &siteId, const QString &location,
                        const QString &altLocation, const QString &wwffId);

// "WWFF " + the alternative location without the WWFF reference and its blank + " (" + the
// reference + ") - SOTA " + the summit. An empty reference removes nothing.
QString vkffComment(const QString &altLocation, const QString &wwffId, const QString &siteId);

// Where a logged contact goes: the QRZ logbook, or a datagram to a local logging program.
struct ContactLogConfig
{
    ServicePostsConfig posting; // QRZ logbook key, own callsign, test mode
    bool logSpot = false;  // brLogSpot
    bool logQRZ = false;   // brLogQRZ
    bool logUDP = false;   // brLogUDP
    QString logAddress = QStringLiteral("127.0.0.1"); // srLogAddress
    int logPort = 2333;    // irLogPort
};
ContactLogConfig contactLogConfig(const TSettings &s);

// Forwards one contact. Called on the window's thread; the QRZ post runs off it.
class ContactForwarder
{
public:
    // `online` answers the online probe (CheckOnline); unset: the probe with the live settings.
    ContactForwarder(ContactLogConfig config, ActivityLog &log, std::function<bool()> online = {});

    // Builds the record and sends it down the road the settings choose. A QRZ post that fails
    // throws (NetError or AppError), as does a datagram that cannot be sent.
    void ForwardLog(const QString &slComment, const QString &sWFreq, const QString &sMode, const QString &sCallsign,
                    const QString &sSIG, const QString &sSIGINFO, double fFreq);

    // The record ForwardLog would send now.
    QByteArray record(const QString &slComment, const QString &sWFreq, const QString &sMode, const QString &sCallsign,
                      const QString &sSIG, const QString &sSIGINFO, double fFreq) const;

private:
    void logged(const QString &call, const QString &comment);
    void sendDatagram(const QByteArray &record);

    ContactLogConfig m_config;
    ActivityLog &m_log;
    std::function<bool()> m_online;
};

// "Log this Contact Now" on a spot of the Merged Spots window: asks, forwards the contact
// with the live settings (setting brLogSpot) and keeps SOTA contacts in SPOTS on `db`.
// `online` as for ContactForwarder.
void LogthisActivationClick(const SpotRecord &spot, QSqlDatabase db, std::function<bool()> online = {});

// The SOTA-log row of a contact with a summit (SPOTS_INS), committed.
void recordSotaContact(QSqlDatabase db, const QDateTime &utc, const QString &freq, const QString &mode,
                       const QString &call, const QString &summit);
