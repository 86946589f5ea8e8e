/*
 * Drives the Spot Builder. It builds the APRS/JS8 and SMS texts, reads parks and names through
 * SpotBuilderStore, and posts spots through SpotPoster's services to ParksnPeaks, POTA and CQGMA.
 * A park post is confirmed by confirmParkSpot, then spotParkOrBeach sends a beach to spotBota and
 * anything else to spotNow. spotNow builds one ParkSpot, sends it by target, and only when a
 * service took it records a row and writes "Spot Recorded." and the timer lines. spotBota and
 * sendSpotToGma forward the contact themselves, while park spots are forwarded only through
 * forwardContact. The dialog-text builders at the end make the same choices as the posting code.
 */
#include "spotting/SpotBuilder.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/DialogService.h"
#include "core/abcDialog.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "services/Frequency.h"
#include "stores/NamesStore.h"
#include "stores/ParkNotesStore.h"
#include "stores/ParkStore.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Appended to the comment of every post made here and to most spot log lines.
const QString kTag = QStringLiteral(" [Tolvar]");

// Formats day.month.year with 24-hour seconds, in whatever time zone the QDateTime holds.
QString stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// After "Spot now" that reached no service: the log has the services' answers.
void showSpotFailed()
{
    sharedMessageDialog().show(QStringLiteral("Spot failed"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                               TMsgDlgType::mtError,
                               {QStringLiteral("The spot was not posted: no service took it.     "),
                                QStringLiteral("The activity log shows what the services answered.")});
}

} // namespace

// ---- Messages ---------------------------------------------------------------------------------

QString aprsFrequency(const QString &mhz)
{
    // When khzNumber reads the text, its kHz text is used. Otherwise the input is returned with
    // every "." removed.
    if (const std::optional<double> khz = khzNumber(mhz))
        return khzText(*khz);
    return QString(mhz).remove(QLatin1Char('.'));
}

SpotMessages buildSpotMessages(const SpotMessageInput &in)
{
    QString addressee, sender, word, freq;
    const QString reference = in.pota ? in.potaId : in.wwffId;
    // There are three addressee forms. APSPOT serves either program, with sender ":!" and the
    // program word. POTAGW serves POTA, with the callsign as sender and no word. SMSGTE plus the
    // alias serves WWFF.
    if (in.useApSpot) {
        addressee = QStringLiteral(":APSPOT   ");
        sender = QStringLiteral(":!");
        word = in.pota ? QStringLiteral("POTA ") : QStringLiteral("WWFF ");
    } else if (in.pota) {
        addressee = QStringLiteral(":POTAGW   ");
        sender = QLatin1Char(':') + in.callsign;
    } else {
        addressee = QStringLiteral(":SMSGTE-") + in.alias;
        sender = QLatin1Char(':') + in.callsign;
        word = QStringLiteral("WWFF ");
    }
    // Only POTA converts the frequency. The SMS text always uses the input frequency. Example with
    // POTA, callsign "VK2X" and id "VK-0001": the js8 text starts "@APRSIS CMD :POTAGW   :VK2X
    // VK-0001 ", since the empty word adds nothing after the blank.
    freq = in.pota ? aprsFrequency(in.freq) : in.freq;
    const QString blank = QStringLiteral(" ");
    SpotMessages out;
    out.js8 = QStringLiteral("@APRSIS CMD ") + addressee + sender + blank + word + reference + blank + freq + blank +
              in.mode + blank + in.spotComment;
    out.sms = QStringLiteral("$ ") + (in.pota ? QStringLiteral("POTA") : QStringLiteral("WWFF")) + blank + reference +
              blank + in.freq + blank + in.mode + blank + in.spotComment;
    // Tests the converted frequency and commentText, not spotComment.
    out.complete = !in.callsign.isEmpty() && !freq.isEmpty() && !in.commentText.isEmpty();
    return out;
}

QString qrpLocation(const QString &program, const QString &reference, const QString &parkName)
{
    // The park name is cut to 31 characters. "WWFF", "VKFF-0001" and a name give "WWFF:VKFF-0001:
    // " followed by at most 31 characters of the name.
    return program + QLatin1Char(':') + reference + QStringLiteral(": ") + parkName.left(31);
}

QString spotCommentOf(const QString &name, const QString &comment)
{
    return name.isEmpty() ? comment : name + QLatin1Char(' ') + comment;
}

QString postComment(const QString &spotComment, const QString &callsign, bool emptyDefault)
{
    QString c = spotComment;
    // %CALL is matched in any letter case. "on Frequency" replaces an empty result only when
    // emptyDefault is set, and BOTA posts pass false.
    c.replace(QStringLiteral("%CALL"), callsign, Qt::CaseInsensitive);
    if (c.isEmpty() && emptyDefault)
        return QStringLiteral("on Frequency");
    return c;
}

bool isSpotPlaceholder(const QString &reference)
{
    // A reference containing "-0000" is never sent as that park. POTA refuses it, and WWFF sends a
    // QRP spot instead.
    return reference.contains(QStringLiteral("-0000"));
}

bool isCqgmaPark(const QString &reference)
{
    // CQGMA takes only WWFF-style references that are not placeholders.
    return reference.contains(QLatin1String("FF-")) && !isSpotPlaceholder(reference);
}

// ---- Parks and names --------------------------------------------------------------------------

namespace {

QList<BuilderPark> builderParks(const QList<ParkStore::BuilderParkRow> &rows)
{
    QList<BuilderPark> out;
    // Trims the id, favourite, state and region fields; the three name fields are kept as stored.
    for (const ParkStore::BuilderParkRow &row : rows)
        out << BuilderPark{
            row.id,        row.wwffId.trimmed(),    row.potaId.trimmed(),  row.pnameNo,         row.pname,
            row.pnamePota, row.favourite.trimmed(), row.vkState.trimmed(), row.region.trimmed()};
    return out;
}

} // namespace

QList<BuilderPark> SpotBuilderStore::regionParks(const QString &region, bool orderPota) const
{
    return builderParks(ParkStore::regionParks(m_db, region, orderPota));
}

QList<BuilderPark> SpotBuilderStore::favouriteParks(bool orderPota) const
{
    return builderParks(ParkStore::favouriteBuilderParks(m_db, orderPota));
}

std::optional<BuilderPark> SpotBuilderStore::parkByReference(const QString &reference) const
{
    const std::optional<ParkStore::BuilderParkRow> row = ParkStore::builderParkByReference(m_db, reference);
    if (!row)
        return std::nullopt;
    // A single row gets the same trimming as the lists.
    return builderParks({*row}).first();
}

std::optional<QString> SpotBuilderStore::name(const QString &callsign) const
{
    return NamesStore(m_db).firstName(callsign);
}

void SpotBuilderStore::storeName(const QString &callsign, const QString &name)
{
    NamesStore(m_db).storeName(callsign, name);
}

void SpotBuilderStore::cleanNames()
{
    NamesStore(m_db).deleteRowsWithoutCallsign();
}

void SpotBuilderStore::insertSpot(const SpotRow &row)
{
    SpotLogStore::insertSpot(m_db, row);
}

// ---- Posting ----------------------------------------------------------------------------------

PnpSpot SpotPoster::pnp(const SpotContext &c, const QString &cls, const QString &site, const QString &comment) const
{
    // Every ParksnPeaks post shares the context's callsign, MHz text and mode. Only the class,
    // site and comment differ, and the tag is added here.
    return PnpSpot{cls, c.callsign, c.mhz, site, c.mode, comment + kTag};
}

void SpotPoster::timerLines(const SpotContext &c)
{
    if (!c.useTimer)
        return;
    // The next spot is due at now plus the interval. The minutes shown come from integer division,
    // so 450000 ms shows 7 minutes.
    const QDateTime next = appClock().now().addMSecs(c.intervalMs);
    activityLog().append(QStringLiteral("Auto Spot Timer: ON; WD=") + QString::number(c.nAutoWD) +
                         QStringLiteral("; Next Spot in ") + QString::number(c.intervalMs / 60000) +
                         QStringLiteral(" minutes") + QStringLiteral(": at ") +
                         next.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" o'clock"));
    activityLog().append(hyphens());
}

// Gives the message for the first missing field, callsign before mode, or an empty string when
// both are set.
QString SpotPoster::missingField(const SpotContext &c)
{
    if (c.callsign.isEmpty())
        return QStringLiteral("No CallSign set....");
    if (c.mode.isEmpty())
        return QStringLiteral("No Mode selected....");
    return {};
}

SpotPoster::GmaSpotEnd SpotPoster::spotToGma(const SpotContext &c, const QStringList &forwarding)
{
    // Both checks run before any question, and either one refuses without asking.
    if (!isCqgmaPark(c.sParkID)) {
        dialogs().showMessage(QStringLiteral("Not a WWFF Park"));
        return GmaSpotEnd::Refused;
    }
    if (c.gmaUser.isEmpty() || c.gmaPassword.isEmpty()) {
        sharedMessageDialog().show(
            QStringLiteral("Missing CQGMA Credentials"), {QStringLiteral("Cancel")}, {TMsgDlgBtn::mbCancel},
            TMsgDlgType::mtError,
            {QStringLiteral("There are no credentials for spotting to the CQGMA Cluster.        "), QString(),
             QStringLiteral("Please enter credentials into Preferences to enable this feature.        ")});
        return GmaSpotEnd::Refused;
    }
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Spot to CQGMA"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation, gmaConfirmLines(c, forwarding));
    if (answer != ModalResult::mrOk)
        return GmaSpotEnd::Declined;
    // Once the user has confirmed, the result is Sent even if no service took the spot; that
    // failure is only shown in a dialog.
    if (!sendSpotToGma(c))
        showSpotFailed();
    return GmaSpotEnd::Sent;
}

bool SpotPoster::confirmParkSpot(const SpotContext &c, const SpotConfirm &confirm)
{
    // Missing ParksnPeaks credentials only warn, and OK goes on to the main question.
    if (!c.hasPnPCredentials()) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Missing API Key"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtWarning, missingApiKeyLines(c.sPark));
        if (answer != ModalResult::mrOk)
            return false;
    }
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Spot to PnP and POTA"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        spotConfirmLines(c, confirm.viaPnP, confirm.vkffComment, confirm.forwarding, confirm.timerArmed));
    if (answer != ModalResult::mrOk)
        return false;
    // The online check comes after both questions. An unset checkOnline counts as offline and
    // refuses.
    if (!confirm.checkOnline || !confirm.checkOnline()) {
        sharedMessageDialog().show(QStringLiteral("Not Online"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                                   TMsgDlgType::mtError,
                                   {QStringLiteral("You are not currently online."),
                                    QStringLiteral("Cannot proceed with direct Spotting.     ")});
        return false;
    }
    return true;
}

SpotForward SpotPoster::forwardOf(const SpotContext &c, const QString &vkffComment, bool programIsPota,
                                  const QString &parkText)
{
    SpotForward f;
    // A non-empty beach overrides the target. Both is forwarded as POTA with the POTA id.
    const bool bota = !c.beach.isEmpty();
    if (bota) {
        f.program = QStringLiteral("BOTA");
        f.reference = c.beach64();
    } else if (c.target == SpotTarget::WWFF) {
        f.program = QStringLiteral("WWFF");
        f.reference = c.sParkID;
    } else {
        f.program = QStringLiteral("POTA");
        f.reference = c.sKParkID;
    }
    // The comment takes vkffComment first, then the beach, then a program word and parkText. The
    // word follows programIsPota, not the target.
    if (!vkffComment.isEmpty())
        f.comment = vkffComment;
    else if (bota)
        f.comment = QStringLiteral("BOTA ") + c.beach;
    else
        f.comment = (programIsPota ? QStringLiteral("POTA ") : QStringLiteral("WWFF ")) + parkText;
    return f;
}

bool SpotPoster::spotParkOrBeach(const SpotContext &c, bool hasProfile, bool viaPnP)
{
    // A beach always takes the BOTA path. A false result from either path shows the failure dialog
    // once. A frequency that throws passes straight through, with no dialog.
    const bool taken = !c.beach.isEmpty() ? spotBota(c) : spotNow(c, hasProfile, viaPnP);
    if (!taken)
        showSpotFailed();
    return taken;
}

void SpotPoster::forwardContact(const SpotContext &c, const SpotForward &forward, bool logSpot)
{
    // A beach is excluded because spotBota already forwards its own contact. khzOrThrow can throw
    // when the frequency is not a number.
    if (logSpot && c.beach.isEmpty())
        m_services.forwardLog(forward.comment, c.mhz, c.mode, c.callsign, forward.program, forward.reference,
                              khzOrThrow(c.freqSetting));
}

bool SpotPoster::sendsName(bool sendNames, bool ownCallsign, const QString &callsign, const QString &name)
{
    // All four must hold, so one's own callsign never has a name sent.
    return sendNames && !ownCallsign && !callsign.isEmpty() && !name.isEmpty();
}

// The texts and the POTA body of one park spot, worked out before anything is sent.
struct SpotPoster::ParkSpot
{
    // A reference, so a ParkSpot must not outlive the SpotContext it was built from.
    const SpotContext &c;
    // mhzTail and potaFields are log-line tails. potaFields carries kHz and the POTA id, while
    // mhzTail carries MHz.
    QString khz, comment, mhzTail, potaFields;
    bool wwffPlaceholder = false;
    PotaSpotPost potaSpot;

    explicit ParkSpot(const SpotContext &context) : c(context)
    {
        // A frequency that is no number ends here, before anything is sent.
        khz = khzText(khzOrThrow(c.freqSetting));
        comment = postComment(c.spotComment, c.callsign);
        mhzTail =
            QStringLiteral("; Freq: ") + c.mhz + QStringLiteral("; Mode: ") + c.mode + QStringLiteral("; ") + comment;
        potaFields = c.callsign + QStringLiteral("; POTA: ") + c.sKParkID + QStringLiteral("; Freq: ") + khz +
                     QStringLiteral("; Mode: ") + c.mode + QStringLiteral("; ") + comment + kTag;
        wwffPlaceholder = isSpotPlaceholder(c.sParkID);
        // The POTA post carries the activator, the own callsign, kHz, the POTA id, mode, "Web" and
        // the tagged comment.
        potaSpot =
            PotaSpotPost{c.callsign, c.ownCallSign, khz, c.sKParkID, c.mode, QStringLiteral("Web"), comment + kTag};
    }
};

void SpotPoster::placeholderWarning(const ParkSpot &p)
{
    // Logs only when the placeholder alone forces QRP, not when QRP was chosen anyway.
    if (p.wwffPlaceholder && !p.c.useQRPSpot)
        activityLog().append(p.c.sParkID + QStringLiteral(": is invalid for WWFF, setting and sending QRP spot."));
}

bool SpotPoster::postWwff(const ParkSpot &p, const WwffLines &lines)
{
    const SpotContext &c = p.c;
    // Without credentials nothing is logged or sent and the result is false. In Both, the POTA
    // result then decides alone.
    if (!c.hasPnPCredentials())
        return false;
    ActivityLog &log = activityLog();
    // A QRP spot for a park ParksnPeaks cannot take as such.
    if (p.wwffPlaceholder || c.useQRPSpot) {
        // bQRPWWFF picks between qrpWLoc and qrpLoc, and the matching heading is logged first when
        // the lines give one.
        const QString loc = c.bQRPWWFF ? c.qrpWLoc : c.qrpLoc;
        if (const char *heading = c.bQRPWWFF ? lines.qrpW : lines.qrpP)
            log.append(QString::fromLatin1(heading));
        log.append(lines.number + QStringLiteral(": Spotted Callsign: ") + c.callsign + QStringLiteral("; QRP: ") +
                   loc + p.mhzTail + kTag);
        return m_services.postPnPSpot(pnp(c, QStringLiteral("QRP"), loc, p.comment));
    }
    if (lines.plain)
        log.append(QString::fromLatin1(lines.plain));
    // tagWwffLine affects only this log line; the posted comment always gets the tag through pnp.
    log.append(lines.number + QStringLiteral(": Spotted Callsign: ") + c.callsign + QStringLiteral("; WWFF: ") +
               c.sParkID + p.mhzTail + (lines.tagWwffLine ? kTag : QString()));
    return m_services.postPnPSpot(pnp(c, QStringLiteral("WWFF"), c.sParkID, p.comment));
}

bool SpotPoster::spotWwffOnly(const ParkSpot &p)
{
    placeholderWarning(p);
    // Log lines are numbered "0", the WWFF line is untagged, and each branch has its own heading.
    return postWwff(p, WwffLines{QStringLiteral("0"), false, "Spotting WWFF only - qrpW", "Spotting WWFF only - qrpP",
                          "Spotting WWFF only - WWFF"});
}

// Returns nullopt for a placeholder POTA reference, so spotNow returns false without its failure
// lines. Otherwise it returns the post's result, or false without a profile.
std::optional<bool> SpotPoster::spotPotaOnly(const ParkSpot &p, bool hasProfile)
{
    ActivityLog &log = activityLog();
    if (isSpotPlaceholder(p.c.sKParkID)) {
        log.append(p.c.sKParkID + QStringLiteral(": is invalid for POTA, spot not sent."));
        return std::nullopt;
    }
    log.append(QStringLiteral("Spotting POTA only"));
    if (hasProfile) {
        log.append(QStringLiteral("1: Spotted Callsign: ") + p.potaFields);
        return m_services.postPotaSpot(p.potaSpot);
    }
    log.append(QStringLiteral("No Profile, NOT Spotted Callsign: ") + p.potaFields);
    return false;
}

bool SpotPoster::spotBoth(const ParkSpot &p, bool hasProfile, bool viaPnP)
{
    ActivityLog &log = activityLog();
    // A POTA spot that went through ParksnPeaks carries the WWFF reference there already.
    bool potaViaPnP = false;
    bool taken = false;
    // A placeholder POTA reference skips only the POTA part, and the WWFF part still runs.
    if (isSpotPlaceholder(p.c.sKParkID)) {
        log.append(p.c.sKParkID + QStringLiteral(": is invalid for POTA, spot not sent."));
    } else {
        log.append(QStringLiteral("Spotting Both"));
        // With a profile and viaPnP, the POTA spot goes to ParksnPeaks as class POTA and stands in
        // for the separate WWFF post.
        if (hasProfile && viaPnP) {
            log.append(QStringLiteral("2W: Spotted Callsign: ") + p.potaFields);
            taken = m_services.postPnPSpot(pnp(p.c, QStringLiteral("POTA"), p.c.sKParkID, p.comment));
            potaViaPnP = true;
        } else if (hasProfile) {
            log.append(QStringLiteral("2P: Spotted Callsign: ") + p.potaFields);
            taken = m_services.postPotaSpot(p.potaSpot);
        } else {
            log.append(QStringLiteral("No Profile, NOT Spotted Callsign: ") + p.potaFields);
        }
    }
    placeholderWarning(p);
    // The WWFF post is skipped whenever the POTA spot went via ParksnPeaks, whatever that post
    // returned. Either post succeeding makes the result true.
    if (!potaViaPnP && postWwff(p, WwffLines{QStringLiteral("2W"), true, nullptr, nullptr, nullptr}))
        taken = true;
    return taken;
}

void SpotPoster::recordSpot(const ParkSpot &p)
{
    const SpotContext &c = p.c;
    // Test mode and one's own call leave no row.
    if (c.testMode || c.callsign.compare(c.ownCallSign, Qt::CaseInsensitive) == 0 || !m_record)
        return;
    SpotBuilderStore::SpotRow row;
    row.sdate = appClock().utcNow();
    row.freq = c.mhz;
    row.mode = c.mode;
    row.dxcall = c.callsign;
    row.wwffId = c.sParkID;
    row.potaId = c.sKParkID;
    row.comment = p.comment;
    row.qrp = c.bQRPWWFF;
    // A Both target marks the row as both WWFF and POTA.
    row.wwff = c.target == SpotTarget::WWFF || c.target == SpotTarget::Both;
    row.pota = c.target == SpotTarget::POTA || c.target == SpotTarget::Both;
    row.logSpot = c.logSpot;
    m_record(row);
}

bool SpotPoster::spotNow(const SpotContext &c, bool hasProfile, bool viaPnP)
{
    // The ParkSpot is built first, so a frequency that is not a number throws before any log line
    // or post.
    const ParkSpot p(c);
    bool taken = false;
    switch (c.target) {
    case SpotTarget::WWFF: taken = spotWwffOnly(p); break;
    case SpotTarget::POTA: {
        const std::optional<bool> pota = spotPotaOnly(p, hasProfile);
        if (!pota)
            return false;
        taken = *pota;
        break;
    }
    case SpotTarget::Both: taken = spotBoth(p, hasProfile, viaPnP); break;
    }
    // A spot no service took is no spot: no record, and the log says so.
    if (!taken) {
        activityLog().append(stamp(appClock().now()) + QStringLiteral(": Spot failed: no service took the spot."));
        activityLog().append(hyphens());
        return false;
    }
    // The row, the "Spot Recorded." line and the timer lines follow only a spot that was taken.
    recordSpot(p);
    activityLog().append(stamp(appClock().now()) + QStringLiteral(": Spot Recorded."));
    activityLog().append(hyphens());
    timerLines(c);
    return true;
}

bool SpotPoster::spotBota(const SpotContext &c)
{
    // Worked out before logging, so a bad frequency throws before anything is sent.
    const double khz = khzOrThrow(c.freqSetting);
    // emptyDefault is false, so an empty comment stays empty instead of becoming "on Frequency".
    const QString comment = postComment(c.spotComment, c.callsign, false);
    const QString beach = c.beach64();
    activityLog().append(QStringLiteral("B: Spotted Callsign: ") + c.callsign + QStringLiteral("; BOTA: ") + beach +
                         QStringLiteral("; Freq: ") + c.mhz + QStringLiteral("; Mode: ") + c.mode + QStringLiteral("; ") +
                         comment + kTag);
    if (!m_services.postPnPBotaSpot(pnp(c, QStringLiteral("BOTA"), beach, comment))) {
        activityLog().append(stamp(appClock().now()) + QStringLiteral(": Spot failed: ParksnPeaks did not take the spot."));
        activityLog().append(hyphens());
        return false;
    }
    activityLog().append(hyphens());
    timerLines(c);
    // Called for every taken BOTA spot, after the timer lines; this method does not look at
    // c.logSpot.
    m_services.forwardLog(QStringLiteral("BOTA ") + beach, c.mhz, c.mode, c.callsign, QStringLiteral("BOTA"), beach, khz);
    return true;
}

bool SpotPoster::sendSpotToGma(const SpotContext &c)
{
    // Checked here too, so a direct call with a non-WWFF park is logged and refused.
    if (!isCqgmaPark(c.sParkID)) {
        activityLog().append(c.sParkID + QStringLiteral(": is invalid for WWFF, spot not sent."));
        return false;
    }
    const double khz = khzOrThrow(c.freqSetting);
    const QString comment = postComment(c.spotComment, c.callsign);
    activityLog().append(QStringLiteral("G: Spotted Callsign: ") + c.callsign + QStringLiteral("; CQGMA: ") + c.sParkID +
                         QStringLiteral("; Freq: ") + c.mhz + QStringLiteral("; Mode: ") + c.mode + QStringLiteral("; ") +
                         comment + kTag);
    if (!m_services.postCqgmaSpot(
            CqgmaSpotPost{c.ownCallSign, c.callsign, c.sParkID, khzText(khz), c.mode, comment + kTag})) {
        activityLog().append(stamp(appClock().now()) + QStringLiteral(": Spot failed: CQGMA did not take the spot."));
        activityLog().append(hyphens());
        return false;
    }
    activityLog().append(hyphens());
    timerLines(c);
    // The forwarded comment is the park name, with WWFF as the program.
    m_services.forwardLog(c.sPark, c.mhz, c.mode, c.callsign, QStringLiteral("WWFF"), c.sParkID, khz);
    return true;
}

// ---- Dialog texts -----------------------------------------------------------------------------

QStringList forwardingLines(bool logSpot, bool logUdp, bool logQrz)
{
    // Empty when logSpot is off. Otherwise it adds a line and a blank line for each road that is
    // on, UDP before QRZ.
    QStringList out;
    if (!logSpot)
        return out;
    if (logUdp)
        out << QStringLiteral("Contact will be forwarded via UDP") << QString();
    if (logQrz)
        out << QStringLiteral("Contact will be forwarded via QRZ") << QString();
    return out;
}

namespace {

QString frequencyLine(const SpotContext &c)
{
    // A setting that khzNumber cannot read is shown as typed instead of converted.
    const std::optional<double> khz = khzNumber(c.freqSetting);
    return QStringLiteral("Frequency: ") + c.mhz + QStringLiteral("MHz / ") + (khz ? khzText(*khz) : c.freqSetting) +
           QStringLiteral("kHz");
}

} // namespace

QStringList gmaConfirmLines(const SpotContext &c, const QStringList &forwarding)
{
    QStringList out{QStringLiteral("You are about to send spots via the Internet...         "),
                    QStringLiteral("You will spot WWFF Park ID: ") + c.sParkID +
                        QStringLiteral(" to the CQGMA Cluster.         "),
                    QString()};
    // The forwarding lines sit between the heading and the park details.
    out << forwarding;
    out << QStringLiteral("for Park: ") + c.sPark << QStringLiteral("Comment: ") + postComment(c.spotComment, c.callsign)
        << frequencyLine(c) << QStringLiteral("Do you still wish to continue?     ");
    return out;
}

QStringList missingApiKeyLines(const QString &park)
{
    return {QStringLiteral("Spotting to ParksnPeaks requires a User Name and API Key.        "),
            QStringLiteral("One or both are missing from your Preferences (Spotting)."),
            QString(),
            QStringLiteral("If you proceed, only the POTA spot will be posted."),
            QStringLiteral("for Park: ") + park + QStringLiteral("; (with POTA ID)"),
            QString(),
            QStringLiteral("You may cancel and correct the setup in Preferences now."),
            QStringLiteral("Do you still wish to continue?     ")};
}

QStringList spotConfirmLines(const SpotContext &c, bool viaPnP, const QString &vkffComment,
                             const QStringList &forwarding, bool timerArmed)
{
    QStringList out{QStringLiteral("You are about to send spots via the Internet to         ")};
    const bool bota = !c.beach.isEmpty();
    // Without the ParksnPeaks account only the POTA spot of "both" goes out, as the question
    // before this one said: this one says the same.
    const SpotTarget target =
        c.target == SpotTarget::Both && !viaPnP && !c.hasPnPCredentials() ? SpotTarget::POTA : c.target;
    // A beach overrides the target here, as it does in spotParkOrBeach.
    if (bota) {
        out << QStringLiteral("You will spot BOTA: ") + c.beach + QStringLiteral(" to the ParksnPeaks website.         ");
    } else {
        switch (target) {
        case SpotTarget::WWFF:
            out << QStringLiteral("the ParksnPeaks website only - direct") << QString()
                << QStringLiteral("You will spot WWFF Park ID: ") + c.sParkID +
                       QStringLiteral(" to the ParksnPeaks website.         ");
            break;
        case SpotTarget::POTA:
            out << QStringLiteral("the POTA website only - direct") << QString()
                << QStringLiteral("You will spot POTA Park ID: ") + c.sKParkID +
                       QStringLiteral(" will be spotted to the POTA website.");
            break;
        case SpotTarget::Both:
            out << QStringLiteral("both the ParksnPeaks and POTA website - direct") << QString();
            // With viaPnP only the POTA id is named, since spotBoth then skips the separate WWFF
            // post.
            if (viaPnP)
                out << QString()
                    << QStringLiteral("You will spot POTA Park ID: ") + c.sKParkID +
                           QStringLiteral(" to the ParksnPeaks website         ")
                    << QStringLiteral("which will be forwarded to POTA by ParksnPeaks.")
                    << QStringLiteral("(subject to the activator having a POTA profile)");
            else
                out << QStringLiteral("You will spot WWFF Park ID: ") + c.sParkID +
                           QStringLiteral(" to the ParksnPeaks website         ")
                    << QStringLiteral("and POTA Park ID: ") + c.sKParkID +
                           QStringLiteral(" will be spotted to the POTA website.");
            break;
        }
    }
    if (!vkffComment.isEmpty())
        out << QString() << QStringLiteral("You will log this contact with the following comment:         ")
            << vkffComment << QString()
            << QStringLiteral("Warning: You may be duplicating this log entry - Use Spots Log instead        ");
    out << QString() << forwarding;
    out << (bota ? QStringLiteral("for Beach: ") + c.beach : QStringLiteral("for Park: ") + c.sPark);
    // Shows the comment as it will be posted: "on Frequency" for an empty park comment, and empty
    // for a beach.
    out << QStringLiteral("Comment: ") + postComment(c.spotComment, c.callsign, !bota) << frequencyLine(c);
    if (timerArmed)
        out << QString() << QStringLiteral("Auto Timer is ON     ");
    out << QString() << QStringLiteral("Do you still wish to continue?     ");
    return out;
}

QStringList checkSettingsLines(const CheckSettingsFacts &f)
{
    QStringList out{QStringLiteral("Checking both Callsign and Park Reference        "), QString()};
    // Adds three lines per reference: the id, the verdict and a blank. Both references are always
    // listed, even when empty.
    const auto park = [&](const QString &id, bool valid) {
        out << QStringLiteral("Park: ") + id
            << (valid ? QStringLiteral("is valid and is available on ParksnPeaks")
                      : QStringLiteral("is not available on ParksnPeaks, QRP spotting recommended.     "))
            << QString();
    };
    park(f.wwffId, f.wwffValid);
    park(f.potaId, f.potaValid);
    if (!f.beach.isEmpty())
        out << QStringLiteral("Beach: ") + f.beach << QStringLiteral("will be posted to ParksnPeaks") << QString();
    if (!f.vkffComment.isEmpty())
        out << QStringLiteral("Park/SOTA Comment: ") << f.vkffComment + QStringLiteral("      ")
            << QStringLiteral("will be logged for this contact.") << QString();
    // Without a callsign, one notice replaces the name and profile lines.
    if (f.callsign.isEmpty()) {
        out << QStringLiteral("No Callsign.. nothing tested");
    } else {
        out << QStringLiteral("Callsign: ") + f.callsign
            << QStringLiteral("Name: ") + (f.name.isEmpty() ? QStringLiteral("Name not recorded on ParksnPeaks") : f.name);
        out << (f.profile ? QStringLiteral("Has a POTA profile ... spotting to POTA is possible       ")
                          : QStringLiteral("Has no POTA profile ... spotting to POTA is NOT possible      "));
    }
    return out;
}
