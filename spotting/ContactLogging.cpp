/*
 * Turns a selected spot into a logged contact. It builds the ADIF record, derives the comment, SIG
 * and SIG_INFO tags, and forwards the record either to the QRZ logbook or as a UDP datagram to a
 * logging program. LogthisActivationClick is the entry point: it confirms with the user, builds
 * the tags, forces brLogSpot on, and runs ContactForwarder::ForwardLog with a snapshot of the
 * settings. For SOTA and VKFF it then stores the contact in the spot log. The forwarder reads its
 * settings only from the ContactLogConfig it was given, and it reports its results through the
 * activity log it holds.
 */
#include "spotting/ContactLogging.h"

#include "core/ActivityLog.h"
#include "core/AdifWriter.h"
#include "core/AppException.h"
#include "core/Bands.h"
#include "core/Clock.h"
#include "core/DialogService.h"
#include "stores/SpotLogStore.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "services/Frequency.h"
#include "services/OnlineProbe.h"
#include "services/qrz/QrzLogbook.h"
#include "spotting/SpotTable.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QSqlError>
#include <QUdpSocket>

#include <cmath>

// Only a one-character suffix after "/" is removed. "VK1ABC/P" gives "VK1ABC", while "VK1ABC/PM"
// and "VK1ABC" are left unchanged.
QString dropOneCharSuffix(const QString &call)
{
    if (call.size() >= 2 && call.at(call.size() - 2) == QLatin1Char('/'))
        return call.left(call.size() - 2);
    return call;
}

QByteArray ContactRecord::adif() const
{
    AdifWriter w;
    // TIME_ON and TIME_OFF get the same second, because the contact has a single instant.
    const QString time = utc.toString(QStringLiteral("HHmmss"));
    w.add(QStringLiteral("QSO_DATE"), utc.toString(QStringLiteral("yyyyMMdd")), false);
    w.add(QStringLiteral("TIME_ON"), time);
    w.add(QStringLiteral("TIME_OFF"), time);
    w.add(QStringLiteral("CALL"), sCallsign);
    // The band comes from whole MHz: 14250 kHz gives 14.25, which truncates to 14. A frequency
    // that is not finite or is enormous gets an empty band, since casting such a double to long
    // long is undefined.
    const double mhz = std::trunc(fFreq / 1000.0);
    w.add(QStringLiteral("BAND"), std::isfinite(mhz) && std::fabs(mhz) < 1e12 ? Bands::bandOfWholeMHz(static_cast<long long>(mhz)) : QString());
    w.add(QStringLiteral("FREQ"), sWFreq);
    w.add(QStringLiteral("SIG"), sSIG);
    w.add(QStringLiteral("SIG_INFO"), sSIGINFO);
    // Each mode has fixed reports. CW gets 559. JS8 and FT4 get -00 and are logged as MFSK with
    // the mode as SUBMODE. FT8 gets -00 under its own MODE. Every other mode gets 55.
    if (sMode == QLatin1String("CW")) {
        w.add(QStringLiteral("RST_SENT"), QStringLiteral("559"));
        w.add(QStringLiteral("RST_RCVD"), QStringLiteral("559"));
        w.add(QStringLiteral("MODE"), QStringLiteral("CW"));
    } else if (sMode == QLatin1String("JS8") || sMode == QLatin1String("FT4")) {
        w.add(QStringLiteral("RST_SENT"), QStringLiteral("-00"));
        w.add(QStringLiteral("RST_RCVD"), QStringLiteral("-00"));
        w.add(QStringLiteral("MODE"), QStringLiteral("MFSK"));
        w.add(QStringLiteral("SUBMODE"), sMode);
    } else if (sMode == QLatin1String("FT8")) {
        w.add(QStringLiteral("RST_SENT"), QStringLiteral("-00"));
        w.add(QStringLiteral("RST_RCVD"), QStringLiteral("-00"));
        w.add(QStringLiteral("MODE"), QStringLiteral("FT8"));
    } else {
        w.add(QStringLiteral("RST_SENT"), QStringLiteral("55"));
        w.add(QStringLiteral("RST_RCVD"), QStringLiteral("55"));
        w.add(QStringLiteral("MODE"), sMode);
    }
    w.add(QStringLiteral("OPERATOR"), operatorCall);
    w.add(QStringLiteral("COMMENT"), slComment);
    w.add(QStringLiteral("QSLMSG"), slComment);
    w.endRecord();
    return w.bytes();
}

QString vkffComment(const QString &altLocation, const QString &wwffId, const QString &siteId)
{
    QString place = altLocation;
    // "<wwffId> " is removed from the location, ignoring case. For example, "VKFF-0001 Some Park"
    // with wwffId "VKFF-0001" and siteId "VK1/AC-001" gives "WWFF Some Park (VKFF-0001) - SOTA
    // VK1/AC-001". An empty wwffId removes nothing and leaves "()".
    if (!wwffId.isEmpty())
        place.remove(wwffId + QLatin1Char(' '), Qt::CaseInsensitive);
    return QStringLiteral("WWFF ") + place + QStringLiteral(" (") + wwffId + QStringLiteral(") - SOTA ") + siteId;
}

ContactTags contactTags(const QString &actClass, const QString &siteId, const QString &location,
                        const QString &altLocation, const QString &wwffId)
{
    // plain tags SIG_INFO with the site id. byLocation tags it with the location cut to 64
    // characters. Both build the comment from the word and the location.
    const auto plain = [&](const QString &word) {
        return ContactTags{word + QLatin1Char(' ') + location, word, siteId};
    };
    const auto byLocation = [&](const QString &word) {
        return ContactTags{word + QLatin1Char(' ') + location, word, location.left(64)};
    };
    if (actClass == QLatin1String("WWFF") || actClass == QLatin1String("POTA") || actClass == QLatin1String("SiOTA")
        || actClass == QLatin1String("ZLOTA"))
        return plain(actClass);
    // VKFF is tagged with SIG "SOTA" and the summit as SIG_INFO. The WWFF park appears only in the
    // comment.
    if (actClass == QLatin1String("VKFF"))
        return {vkffComment(altLocation, wwffId, siteId), QStringLiteral("SOTA"), siteId};
    if (actClass == QLatin1String("SOTA"))
        return {altLocation.isEmpty() ? QStringLiteral("SOTA ") + siteId : altLocation + QStringLiteral(" - SOTA ") + siteId,
                QStringLiteral("SOTA"), siteId};
    if (actClass == QLatin1String("QRP") || actClass == QLatin1String("BOTA"))
        return byLocation(actClass);
    if (actClass == QLatin1String("GMA")) {
        // "FF-" is tested before "-", because a WWFF reference contains both. GMA sites with
        // neither, and any class not handled here, get empty tags.
        if (siteId.contains(QLatin1String("FF-")))
            return byLocation(QStringLiteral("WWFF"));
        if (siteId.contains(QLatin1Char('-')))
            return byLocation(QStringLiteral("POTA"));
    }
    return {};
}

// The settings are copied, so a forwarder keeps these values even if the settings change while it
// is in use.
ContactLogConfig contactLogConfig(const TSettings &s)
{
    ContactLogConfig c;
    c.posting = servicePostsConfig(s);
    c.logSpot = s.brLogSpot;
    c.logQRZ = s.brLogQRZ;
    c.logUDP = s.brLogUDP;
    c.logAddress = s.srLogAddress;
    c.logPort = s.irLogPort;
    return c;
}

ContactForwarder::ContactForwarder(ContactLogConfig config, ActivityLog &log, std::function<bool()> online)
    : m_config(std::move(config)), m_log(log), m_online(std::move(online))
{
    // No online check is given, so the default asks CheckOnline each time a UDP log is attempted.
    if (!m_online)
        m_online = [] { return CheckOnline(); };
}

QByteArray ContactForwarder::record(const QString &slComment, const QString &sWFreq, const QString &sMode,
                                    const QString &sCallsign, const QString &sSIG, const QString &sSIGINFO,
                                    double fFreq) const
{
    ContactRecord r;
    r.slComment = slComment;
    r.sWFreq = sWFreq;
    r.sMode = sMode;
    // The callsign loses its one-character suffix. The time is read from appClock at this call.
    r.sCallsign = dropOneCharSuffix(sCallsign);
    r.sSIG = sSIG;
    r.sSIGINFO = sSIGINFO;
    r.fFreq = fFreq;
    r.operatorCall = m_config.posting.callSign;
    r.utc = appClock().utcNow();
    return r.adif();
}

void ContactForwarder::logged(const QString &call, const QString &comment)
{
    m_log.append({ServicePosts::rule(), ServicePosts::stamp() + QStringLiteral(": Logged:"),
                  QStringLiteral("Call: ") + call, QStringLiteral("Comment: ") + comment, ServicePosts::rule()});
}

void ContactForwarder::sendDatagram(const QByteArray &record)
{
    // A literal IP address is used as it is. Anything else goes through a blocking name lookup,
    // and the first address found is used.
    QHostAddress address(m_config.logAddress.trimmed());
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(m_config.logAddress.trimmed());
        if (info.addresses().isEmpty())
            throw AppError(QStringLiteral("The logging program's address \"%1\" cannot be found.").arg(m_config.logAddress));
        address = info.addresses().first();
    }
    QUdpSocket socket; // opened and closed around each record
    // A datagram that is written short or fails throws, with the socket's error text.
    if (socket.writeDatagram(record, address, quint16(m_config.logPort)) != record.size())
        throw AppError(QStringLiteral("The contact could not be sent to %1:%2: %3")
                           .arg(m_config.logAddress)
                           .arg(m_config.logPort)
                           .arg(socket.errorString()));
}

void ContactForwarder::ForwardLog(const QString &slComment, const QString &sWFreq, const QString &sMode,
                                  const QString &sCallsign, const QString &sSIG, const QString &sSIGINFO, double fFreq)
{
    // The ADIF record is built before the early return below, so a bad frequency or tag affects
    // even contacts that are not forwarded.
    const QByteArray adif = record(slComment, sWFreq, sMode, sCallsign, sSIG, sSIGINFO, fFreq);
    const QString call = dropOneCharSuffix(sCallsign);
    const ServicePostsConfig &p = m_config.posting;
    // Nothing is forwarded when logging is off, or when the call, without its suffix, is the
    // operator's own.
    if (!m_config.logSpot || call == p.callSign)
        return;
    const QString text = QString::fromUtf8(adif);
    const bool digital = sMode == QLatin1String("FT8") || sMode == QLatin1String("FT4");
    // With a QRZ key and QRZ logging on, QRZ takes the contact and the UDP path is never reached.
    // This holds even for FT8 and FT4, which only get a note.
    if (!p.qrzKey.isEmpty() && m_config.logQRZ) {
        if (digital) {
            m_log.append(
                {ServicePosts::rule(), QStringLiteral("Digital Modes not logging confirmed."), ServicePosts::rule()});
        } else if (p.testMode) {
            m_log.append({ServicePosts::rule(), ServicePosts::stamp() + QStringLiteral(": Test Log (QRZ):"), text,
                          ServicePosts::rule()});
        } else {
            const QString reply = ServicePosts(p, m_log).doPostQRZLog(text);
            // A reply that is not RESULT=OK is shown to the user as it came, and no "Logged" entry
            // is written.
            if (qrzLogged(reply))
                logged(call, slComment);
            else
                ShowOkDialog(QStringLiteral("QRZ Log"), TMsgDlgType::mtError, false,
                             {QStringLiteral("The QRZ logbook did not take the contact:"), reply});
        }
        return;
    }
    if (!m_config.logUDP)
        return;
    // UDP logging requires the online check to pass first. When it fails, only a note is logged.
    if (!m_online()) {
        m_log.append({ServicePosts::rule(), QStringLiteral("Internet not available, reconnect and try again"),
                      ServicePosts::rule()});
        return;
    }
    // FT8 is sent even in test mode, and without a "Logged" entry. Other modes are sent only
    // outside test mode.
    if (sMode == QLatin1String("FT8")) {
        sendDatagram(adif);
    } else if (p.testMode) {
        m_log.append({ServicePosts::rule(), ServicePosts::stamp() + QStringLiteral(": Test Log (UDP):"), text,
                      ServicePosts::rule()});
    } else {
        sendDatagram(adif);
        logged(call, slComment);
    }
}

void recordSotaContact(QSqlDatabase db, const QDateTime &utc, const QString &freq, const QString &mode,
                       const QString &call, const QString &summit)
{
    SpotLogStore::SpotRow row;
    // The column holds the UTC wall-clock time, without a zone.
    row.sdate = QDateTime(utc.date(), utc.time());
    row.freq = freq;
    row.mode = mode;
    row.dxcall = call;
    // Both park-id columns are set to "SOTA" to mark the row as a summit contact, and the summit
    // reference goes into comment.
    row.wwffId = QStringLiteral("SOTA");
    row.potaId = QStringLiteral("SOTA");
    row.comment = summit;
    row.logSpot = true;
    SpotLogStore::insertSpot(db, row);
}

void LogthisActivationClick(const SpotRecord &spot, QSqlDatabase db, std::function<bool()> online)
{
    // Digital contacts need an extra confirmation, since they may already be logged over UDP by
    // the FT8 client.
    if (spot.actMode == QLatin1String("FT8") || spot.actMode == QLatin1String("FT4")) {
        const int answer = ShowOkDialog(
            QStringLiteral("Log Digital"), TMsgDlgType::mtConfirmation, true,
            {QStringLiteral("Digital QSO may be logged automatically via UDP from FT8 Client.     "),
             QStringLiteral("Are you sure you wish to log this QSO?"), QString(), QStringLiteral("OK to continue..")});
        if (answer == ModalResult::mrCancel)
            return;
    }
    QString call = dropOneCharSuffix(spot.actCallSign);
    // After the suffix is dropped, anything up to and including a "*" is cut: "*VK1ABC/P" becomes
    // "*VK1ABC", then "VK1ABC".
    if (const qsizetype star = call.indexOf(QLatin1Char('*')); star >= 0)
        call = call.mid(star + 1);
    const QString freq = spot.actFreq;
    const QString site = spot.actSiteID;
    const QString mode = spot.actMode;
    QString actClass = spot.actClass;
    // Class markers such as "*POTA" lose their star, so that contactTags sees "POTA".
    actClass.remove(QLatin1Char('*'));
    const ContactTags tags = contactTags(actClass, site, spot.actLocation, spot.altLocation, spot.WWFFid);
    // The empty-call check comes after the tags are built, but before any dialog or forwarding.
    if (call.isEmpty()) {
        dialogs().showMessage(QStringLiteral("No spot selected..."));
        return;
    }
    const bool summit = actClass == QLatin1String("VKFF") || actClass == QLatin1String("SOTA");
    TSettings &s = settings();
    QStringList lines = {QStringLiteral("Log Contact:       "),
                         QString(),
                         QStringLiteral("Callsign:        ") + call,
                         QStringLiteral("Frequency:   ") + freq + QStringLiteral(" MHz"),
                         QStringLiteral("Mode:            ") + mode,
                         QStringLiteral("Location/Log Comment: "),
                         QString(5, QLatin1Char(' ')) + tags.comment + QString(11, QLatin1Char(' '))};
    if (summit)
        lines << QString() << QStringLiteral("also logging as: SOTA ") + site + QString(6, QLatin1Char(' '))
              << QStringLiteral("SOTA export log feature enabled.");
    lines << QString() << QStringLiteral("forwarding on UDP Port: ") + s.srLogAddress + QLatin1Char(':') + QString::number(s.irLogPort)
          << QString() << QStringLiteral("OK Proceeed?");
    if (ShowOkDialog(QStringLiteral("Log as Contact"), TMsgDlgType::mtConfirmation, true, lines) != ModalResult::mrOk)
        return;
    // brLogSpot is switched on in the shared settings before the config is taken. This keeps
    // ForwardLog from returning early, and the setting stays on afterwards.
    s.brLogSpot = true;
    const double khz = khzOrThrow(freq);
    ContactForwarder(contactLogConfig(s), activityLog(), std::move(online))
        .ForwardLog(tags.comment, freq, mode, call, tags.sig, tags.sigInfo, khz);
    // The SOTA row is written only after ForwardLog returns. If forwarding throws, the row is not
    // written. Its time comes from a second clock read.
    if (summit)
        recordSotaContact(db, appClock().utcNow(), freq, mode, call, site);
}
