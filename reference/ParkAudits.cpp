/*
 * Runs the park audits against ParksnPeaks. Each VK audit asks the user first, then reads its park
 * list from ParkStore. It asks ParksnPeaks about one park per step through ParkAuditChecks and
 * saves the collected AuditErrors lines to a result file in the data folder. The ZL analysis reads
 * the saved reference file, reports parks without a POTA reference and queues deletes of the ones
 * marked deleted. Between steps a LongLoop reports a stop, and a request stopped mid-transfer
 * comes back as a NetError whose stopped() is true; both end the run with what was found so far.
 * Other request failures only count toward kAuditFailureLimit.
 */
#include "reference/ParkAudits.h"

#include "core/ActivityLog.h"
#include "stores/ParkStore.h"
#include "core/ShellLoop.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/PnPParkRefresh.h"
#include "services/OnlineLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Separator lines for the activity log: the shorter frames the ZL analysis blocks and its error
// list, the longer frames the early-end and closing messages of a VK audit.
const QString kDashes = QStringLiteral("-----------------------------");
const QString kLongDashes = QStringLiteral("----------------------------------------");

} // namespace

// Takes the data folder, ParksnPeaks access, both site addresses and the courtesy pause from the
// settings, and the connection from mainConnection(). Errors and progress may be left empty; the
// runs go through errorSinkOrQuiet and test progress before calling it.
ParkAuditSetup parkAuditSetup(const TSettings &s, ErrorSink *errors, std::function<void(int percent)> progress)
{
    ParkAuditSetup setup;
    setup.db = mainConnection();
    setup.dataDir = s.srDataDir;
    setup.parksnPeaks = parksnPeaksConfig(s);
    setup.pnpWebSite = s.srPnPWebSite;
    setup.potaWebSite = s.srPotaWebSite;
    setup.pauseMs = s.irCourtesyPauseMs;
    setup.errors = errors;
    setup.progress = std::move(progress);
    return setup;
}

// Both site addresses pass through siteBase once here, so the two page builders below only append
// a page path and the reference.
ParkAuditChecks::ParkAuditChecks(ParksnPeaksConfig config, QString pnpWebSite, QString potaWebSite)
    : m_pnp(std::move(config)), m_pnpSite(siteBase(std::move(pnpWebSite))), m_potaSite(siteBase(std::move(potaWebSite)))
{
}

// With ref VKFF-0001 this gives the ParksnPeaks base followed by /getPark.php?actPark=VKFF-0001;
// potaParkPage builds the same kind of link from the POTA base and /#/park/.
QString ParkAuditChecks::pnpParkPage(const QString &ref) const
{
    return m_pnpSite + QStringLiteral("/getPark.php?actPark=") + ref;
}

QString ParkAuditChecks::potaParkPage(const QString &ref) const
{
    return m_potaSite + QStringLiteral("/#/park/") + ref;
}

// Asks ParksnPeaks about one reference and pulls out the fields the checks compare. A failed
// request that was not stopped leaves the reply empty, so pnpParkRecord finds no record and the
// Record stays empty, which every check reports as code 4. Any answered request resets
// failuresInRow, so only consecutive failures count toward the limit. A stopped request is
// rethrown so RunVkAudit can end the audit.
ParkAuditChecks::Record ParkAuditChecks::request(const QString &ref)
{
    QString reply;
    try {
        // Off the window's thread; a request the user stops ends the audit (the caller's).
        reply = runTransfer([pnp = m_pnp, ref] { return pnp.info(ref); });
        failuresInRow = 0;
    } catch (const NetError &e) {
        if (e.stopped())
            throw;
        // Reported as what it is; the park still gets its no-reply finding.
        ++failuresInRow;
        activityLog().append(QStringLiteral("ParksnPeaks request failed for ") + ref + QStringLiteral(": ") +
                             e.message());
    }
    Record r;
    const std::optional<QJsonObject> record = pnpParkRecord(reply);
    if (!record)
        return r;
    r.empty = false;
    // A record without WWFFID leaves wwff empty and puts the whole raw reply in the activity log.
    if (record->contains(QStringLiteral("WWFFID")))
        r.wwff = pnpText(*record, QStringLiteral("WWFFID"));
    else
        activityLog().append(reply);
    r.pota = pnpText(*record, QStringLiteral("POTAID"));
    r.hasStatus = pnpHas(*record, QStringLiteral("Status"));
    r.status = pnpText(*record, QStringLiteral("Status"));
    return r;
}

// Checks a VK pair from the WWFF side: W is requested, and the POTA reference ParksnPeaks holds
// for it must equal P. Each finding begins "P, W, " to fit the header "POTAID, WWFFID, Status,
// Comment". Codes are tested in the order 4, 3, 2, so a deleted park that also has a wrong pair
// reports only code 2.
int ParkAuditChecks::GetPairActiveStatus(const QString &W, const QString &P)
{
    const Record r = request(W);
    const QString head = P + QStringLiteral(", ") + W + QStringLiteral(", ");
    if (r.empty) {
        AuditErrors << head + QStringLiteral("No Return - missing, Check VKFF Logsearch Directory: ") + potaParkPage(P);
        return 4;
    }
    if (!r.hasStatus) {
        AuditErrors << head + QStringLiteral("Status unknown");
        return 3;
    }
    if (r.status == QLatin1String("Deleted")) {
        AuditErrors << head + QStringLiteral("Marked Deleted, ") + pnpParkPage(W);
        return 2;
    }
    // P equal to VK-0000 is accepted whatever ParksnPeaks holds; for example, P = VK-0000 with
    // POTAID VK-1234 still answers 0.
    if (r.pota == P || P == QLatin1String("VK-0000"))
        return 0;
    ActivityLog &log = activityLog();
    // An empty POTAID means ParksnPeaks lists no pair for W; any other value is a different pair.
    // Both cases end with the two-line "should be" note in the log.
    if (r.pota.isEmpty()) {
        AuditErrors << head + pnpParkPage(W) + QStringLiteral(", Missing pair: ") + P;
        log.append(QStringLiteral("Park ") + pnpParkPage(W) + QStringLiteral(": is missing pair,"));
    } else {
        AuditErrors << head + pnpParkPage(W) + QStringLiteral(", is wrong pair - should be: ") + P;
        log.append(QStringLiteral("Park ") + pnpParkPage(W) + QStringLiteral(": ") + r.pota +
                   QStringLiteral(" is wrong pair,"));
    }
    log.append({QStringLiteral("   should be: ") + potaParkPage(P), QStringLiteral("   ")});
    return 1;
}

// Checks a WWFF-only park by requesting W; the line head names VK-0000 whatever P holds. Once it
// gets past the 4, 3 and 2 checks it always answers 0. A record whose WWFFID equals W and whose
// POTAID equals P still adds a "result 0" line to the findings.
int ParkAuditChecks::ConfirmNoPOTAID(const QString &W, const QString &P)
{
    const Record r = request(W);
    const QString head = QStringLiteral("VK-0000, ") + W + QStringLiteral(", ");
    if (r.empty) {
        AuditErrors << head + QStringLiteral("No Return from ParksnPeaks - missing, Check VKFF Logsearch Directory");
        return 4;
    }
    if (!r.hasStatus) {
        AuditErrors << head + QStringLiteral("Status unknown");
        return 3;
    }
    if (r.status == QLatin1String("Deleted")) {
        AuditErrors << head + QStringLiteral("marked deleted");
        return 2;
    }
    if (r.wwff == W && r.pota == P)
        AuditErrors << head + QStringLiteral("result 0");
    return 0;
}

// Checks a POTA-only park by requesting P itself; W is not used. A WWFF reference on the record is
// reported as needing correction without ending the check, so the same park can also get a status
// or pairing result. Unlike GetPairActiveStatus, a wrong non-empty pair goes only to the log, not
// to AuditErrors.
int ParkAuditChecks::ConfirmNoWWFFID(const QString &W, const QString &P)
{
    Q_UNUSED(W);
    const Record r = request(P);
    if (r.empty) {
        AuditErrors << P + QStringLiteral(", VKFF-0000, No Return - missing, ") + potaParkPage(P);
        return 4;
    }
    if (!r.wwff.isEmpty())
        AuditErrors << P + QStringLiteral(", ") + r.wwff +
                           QStringLiteral(", Error - VKFF assigned - correction required, ") + pnpParkPage(r.wwff);
    if (!r.hasStatus) {
        AuditErrors << P + QStringLiteral(", VKFF-0000, Status unknown");
        return 3;
    }
    if (r.status == QLatin1String("Deleted")) {
        AuditErrors << P + QStringLiteral(", ") + r.wwff +
                           QStringLiteral(", Incorrectly marked Deleted, may require re-assignment");
        return 2;
    }
    if (r.pota == P || P == QLatin1String("VK-0000"))
        return 0;
    ActivityLog &log = activityLog();
    if (r.pota.isEmpty()) {
        AuditErrors << P + QStringLiteral(", ") + r.wwff + QStringLiteral(", Not listed");
        log.append(QStringLiteral("Park ") + pnpParkPage(P) + QStringLiteral(": has no pair,"));
    } else {
        log.append(QStringLiteral("Park ") + pnpParkPage(P) + QStringLiteral(": ") + r.pota +
                   QStringLiteral(" is wrong pair,"));
    }
    log.append({QStringLiteral("   should be: ") + potaParkPage(P), QStringLiteral("   ")});
    return 1;
}

// Pairs, and any value outside the enum, fall through to the paired-park file name.
QString vkAuditFileName(VkAudit audit)
{
    switch (audit) {
    case VkAudit::PotaStandalones: return QStringLiteral("POTAOnlyIDStatus.txt");
    case VkAudit::WwffStandalones: return QStringLiteral("WWFFOnlyIDStatus.txt");
    case VkAudit::Pairs: break;
    }
    return QStringLiteral("PairedParkStatus.txt");
}

namespace {

// What tells the three VK audits apart: the parks they take and their words.
struct VkAuditShape
{
    // Chooses which park list ParkStore::vkAuditParks returns for this audit.
    ParkStore::VkAuditParks parks;
    // Latin-1 text of the first log line; the park count and " records" follow it.
    const char *commencing;
    // Follows "Checking <count>" in the second log line.
    const char *description;
    // The second and third lines of the confirmation dialog.
    const char *secondLine;
    const char *thirdLine;
};

// Pairs and out-of-range values share the last return, as in vkAuditFileName. Only the WWFF
// standalones audit is described as taking minutes; the other two share the over-an-hour warning.
VkAuditShape vkAuditShape(VkAudit audit)
{
    static const char *const kOver = "The audit process will take over an hour to complete.";
    switch (audit) {
    case VkAudit::PotaStandalones:
        return {ParkStore::VkAuditParks::PotaStandalones, "Analysis commencing   ",
                " POTA-only parks which intentionally have no VKFF match,",
                "The ParksnPeaks website will be queried for POTA Parks only.  ", kOver};
    case VkAudit::WwffStandalones:
        return {ParkStore::VkAuditParks::WwffStandalones, "Analysis commencing...",
                " VKFF parks which intentionally have no POTA match,",
                "The ParksnPeaks website will be queried for VKFF Parks only.  ",
                "The audit process will take a few minutes to complete."};
    case VkAudit::Pairs: break;
    }
    return {ParkStore::VkAuditParks::Pairs, "Analysis commencing   ", " VKFF parks which are assigned a POTA match,",
            "The ParksnPeaks website will be queried for Parks Listed as paired.  ", kOver};
}

// Any result other than mrOk declines the audit.
bool confirmVkAudit(const VkAuditShape &shape, const QString &fileName)
{
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Audit VK Database"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("This option will audit the VK prefix.    "), QString::fromLatin1(shape.secondLine),
         QString::fromLatin1(shape.thirdLine), QString(),
         QStringLiteral("The audit result will be saved to a file named ") + fileName + QStringLiteral("          "),
         QStringLiteral("in your document directory."), QStringLiteral("OK to continue?")});
    return answer == ModalResult::mrOk;
}

// WWFF and POTA reference of each park the audit checks.
QList<std::pair<QString, QString>> vkAuditParkList(const ParkAuditSetup &setup, const VkAuditShape &shape)
{
    // Both references are trimmed because the checks compare them for equality with ParksnPeaks'
    // fields; for example, a stored "VK-1234 " would never equal "VK-1234".
    QList<std::pair<QString, QString>> parks;
    for (const auto &[wwffId, potaId] : ParkStore::vkAuditParks(setup.db, shape.parks))
        parks.append({wwffId.trimmed(), potaId.trimmed()});
    return parks;
}

// Checks one park (the k-th of `of`) and logs what needs a look. A stopped request throws NetError.
void checkVkPark(ParkAuditChecks &checks, VkAudit audit, const QString &w, const QString &p, qsizetype k,
                 const QString &of)
{
    // progressId names the park in the progress line, and codeId names it in the code 2 and 3
    // lines. For a pair, the progress line shows W/P but the code lines show only W. Codes 0, 1
    // and 4 add nothing to the log here.
    ActivityLog &log = activityLog();
    QString progressId, codeId;
    switch (audit) {
    case VkAudit::PotaStandalones: progressId = codeId = p; break;
    case VkAudit::WwffStandalones: progressId = codeId = w; break;
    case VkAudit::Pairs:
        progressId = w + QLatin1Char('/') + p;
        codeId = w;
        break;
    }
    // k is zero-based, so the first park shows as "1 of N".
    log.append(QStringLiteral("Checking... ") + progressId + QStringLiteral(": ") + QString::number(k + 1) +
               QStringLiteral(" of ") + of + QStringLiteral(" records"));
    int code = 0;
    // The POTA standalones audit confirms the missing WWFF reference, and the WWFF standalones
    // audit confirms the missing POTA one.
    switch (audit) {
    case VkAudit::PotaStandalones: code = checks.ConfirmNoWWFFID(w, p); break;
    case VkAudit::WwffStandalones: code = checks.ConfirmNoPOTAID(w, p); break;
    case VkAudit::Pairs: code = checks.GetPairActiveStatus(w, p); break;
    }
    if (code == 2)
        log.append(codeId + QStringLiteral(" not active - but should be"));
    else if (code == 3)
        log.append(QStringLiteral("Status unknown for ") + codeId);
}

} // namespace

bool RunVkAudit(const ParkAuditSetup &setup, VkAudit audit)
{
    const VkAuditShape shape = vkAuditShape(audit);
    const QString fileName = vkAuditFileName(audit);
    if (!confirmVkAudit(shape, fileName))
        return false;

    ParkAuditChecks checks(setup.parksnPeaks, setup.pnpWebSite, setup.potaWebSite);
    // The findings start with a header line, so the saved file reads as comma-separated rows. The
    // file is written only at the end or in endEarly, so a declined audit, or an exception other
    // than a stopped request, writes nothing.
    checks.AuditErrors << QStringLiteral("POTAID, WWFFID, Status, Comment");

    const QList<std::pair<QString, QString>> parks = vkAuditParkList(setup, shape);
    // The park count as text, reused in every progress line and in the closing message.
    const QString c = QString::number(parks.size());
    const QString path = QDir(setup.dataDir).filePath(fileName);
    ActivityLog &log = activityLog();
    log.append({QString::fromLatin1(shape.commencing) + c + QStringLiteral(" records"),
                QStringLiteral("Checking ") + c + QString::fromLatin1(shape.description)});

    LongLoop loop;
    // The audit ends early with what it has found so far.
    auto endEarly = [&](const QString &why) {
        log.append({kLongDashes, why, QStringLiteral("saving partial output to: ") + path, kLongDashes});
        saveTextLines(path, checks.AuditErrors);
        return true;
    };
    const QString byUser = QStringLiteral("Analysis stopped by user prematurely....");
    for (qsizetype k = 0; k < parks.size(); ++k) {
        // pause waits the courtesy pause before each request and reports a stop made meanwhile.
        // The stop flag is cleared after saving, so it cannot end the next long run at its first
        // step.
        if (loop.pause(setup.pauseMs)) {
            endEarly(byUser);
            longLoopHost().clearStop();
            return true;
        }
        try {
            checkVkPark(checks, audit, parks[k].first, parks[k].second, k, c);
        } catch (const NetError &e) {
            if (!e.stopped())
                throw;
            // A stop during the transfer arrives as a stopped NetError; the findings so far are
            // saved and the audit ends.
            return endEarly(byUser);
        }
        if (loop.pump()) {
            endEarly(byUser);
            longLoopHost().clearStop();
            return true;
        }
        // This is checked after the step, so the tenth consecutive failed park is still recorded
        // (as code 4) before the audit stops.
        if (checks.failuresInRow >= kAuditFailureLimit)
            return endEarly(QStringLiteral("Analysis stopped: ParksnPeaks did not answer ") +
                            QString::number(kAuditFailureLimit) + QStringLiteral(" requests in a row"));
    }
    log.append({kLongDashes, QStringLiteral("Analysis complete   ") + c + QStringLiteral(" records"),
                QStringLiteral("output saved to: ") + path});
    saveTextLines(path, checks.AuditErrors);
    return true;
}

// Scales i against L - 2, so the bar reaches 100 one line before the end and is clamped there. For
// example, with L = 12, i = 5 gives 5 / 10 * 100 = 50, i = 10 gives 100, and i = 11 gives 110,
// clamped to 100. L of 2 or less returns 0, which also keeps L = 2 from dividing by zero.
int zlAnalysisProgress(int i, int L)
{
    if (L <= 2)
        return 0;
    const int percent = static_cast<int>(static_cast<double>(i) / (L - 2) * 100);
    return std::clamp(percent, 0, 100);
}

namespace {

// The references the ZL park download saved; nothing, after saying so, when there is no file.
std::optional<QStringList> savedParkReferences(const ParkAuditSetup &setup, const QString &prefix)
{
    // For the ZL prefix this is ZLparkrefs.txt in the data folder. A missing file is reported in
    // an error dialog and answers nullopt; a file that exists but cannot be opened throws AppError
    // instead.
    const QString path = QDir(setup.dataDir).filePath(prefix + QStringLiteral("parkrefs.txt"));
    if (!QFileInfo::exists(path)) {
        sharedMessageDialog().show(
            QStringLiteral("No Analysis File"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK}, TMsgDlgType::mtError,
            {QStringLiteral("No ") + prefix + QStringLiteral("Parks Analysis file exists."),
             QStringLiteral("Run Download ") + prefix + QStringLiteral("Parks Park List before continuing.")});
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    // The pattern tries \r\n first, so a CRLF ending splits once and leaves no empty line between
    // references. For example, "ZL-0001\r\nZL-0002\r\n" gives ZL-0001, ZL-0002 and a trailing
    // empty string. Empty lines in the middle stay in the list.
    QStringList refs = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The string-list form ends every line, the last one too.
    if (!refs.isEmpty() && refs.last().isEmpty())
        refs.removeLast();
    return refs;
}

// The analysis's deletes: gathered while ParksnPeaks is asked and written in one transaction
// when the run ends, also on a stop, so that no transaction waits on a request; after a failure
// none is written.
class AnalysisTransaction
{
public:
    // Keeps a reference to the caller's connection, so that QSqlDatabase must outlive this object;
    // copying is deleted.
    explicit AnalysisTransaction(QSqlDatabase &db) : m_db(db) {}
    AnalysisTransaction(const AnalysisTransaction &) = delete;
    AnalysisTransaction &operator=(const AnalysisTransaction &) = delete;
    // Only queues the reference; the database is not touched until commit.
    void deleteParksWithWwffId(const QString &wwffId) { m_deletes << wwffId; }
    // Runs every queued delete inside a single runInTransaction call; with nothing queued, the
    // body does nothing.
    void commit()
    {
        runInTransaction(m_db, [this] {
            for (const QString &wwffId : std::as_const(m_deletes))
                ParkStore::deleteParksWithWwffId(m_db, wwffId);
        });
    }

private:
    QSqlDatabase &m_db;
    QStringList m_deletes;
};

// What ParksnPeaks says of park `r`: a park without a POTA reference is an error (and leaves
// the park table when ParksnPeaks marks it deleted); no record at all is one too.
void analyseParkRecord(AnalysisTransaction &transaction, const QString &prefix, const QString &r, const QString &reply,
                       const std::function<void(const QStringList &)> &addError)
{
    // An empty reply from a failed request also lands in the first branch, so that park is
    // reported as having no API return. Parks with a POTAID are only logged. Parks without one are
    // added to the errors, and when marked Deleted the queried reference r is queued for deletion,
    // not the record's WWFFID.
    ActivityLog &log = activityLog();
    const std::optional<QJsonObject> record = pnpParkRecord(reply);
    if (!record) {
        log.append({kDashes, QStringLiteral("No API return for park: ") + r, kDashes});
        addError({kDashes,
                  QStringLiteral("No API return for park: ") + r + QStringLiteral("; ID: ") + prefix +
                      QStringLiteral("-0000 would be substituted"),
                  kDashes});
        return;
    }
    const QString fullName = pnpText(*record, QStringLiteral("FullName"));
    const QString wwff = pnpText(*record, QStringLiteral("WWFFID"));
    if (pnpHas(*record, QStringLiteral("POTAID"))) {
        log.append(QStringLiteral("Query Returns POTAID ") + pnpText(*record, QStringLiteral("POTAID")) +
                   QStringLiteral(" for: ") + fullName + QStringLiteral(" (") + wwff + QLatin1Char(')'));
        return;
    }
    // A record without Status reads as "Status Unknown", which never equals "Deleted", so such a
    // park is reported but kept.
    const QString status = pnpHas(*record, QStringLiteral("Status")) ? pnpText(*record, QStringLiteral("Status"))
                                                                     : QStringLiteral("Status Unknown");
    if (status == QLatin1String("Deleted"))
        transaction.deleteParksWithWwffId(r);
    addError({QStringLiteral("No POTAID for park: ") + r + QStringLiteral("; ") + fullName + QStringLiteral("; ") +
              QStringLiteral("Status: ") + status});
    log.append({kDashes,
                QStringLiteral("Query Returns POTAID ") + prefix + QStringLiteral("-0000") + QStringLiteral(" for: ") +
                    fullName + QStringLiteral(" (") + wwff + QLatin1Char(')'),
                kDashes});
}

// The caller supplies the processed count; a dashes line and a blank line follow it.
QStringList haltedLines(int processed)
{
    return {QStringLiteral("Analysis halted...(") + QString::number(processed) + QStringLiteral(" parks processed)"),
            kDashes, QString()};
}

} // namespace

// Clears the error list and any leftover stop flag first, so an earlier stop cannot end this run
// at once. addError keeps a copy of each finding in errMessages for the closing summary, besides
// adding it to the error list. Every exit after the file is read (stop, failure limit or
// completion) commits the queued deletes and answers true. An exception escaping the loop skips
// commit, so no delete is written.
bool APIAnalysisZL(const ParkAuditSetup &setup)
{
    const QString prefix = QStringLiteral("ZL");
    const ParksnPeaks pnp(setup.parksnPeaks);
    QStringList errMessages;
    errorSinkOrQuiet(setup.errors).clearErrors();
    longLoopHost().clearStop();
    auto addError = [&](const QStringList &lines) {
        errMessages << lines;
        errorSinkOrQuiet(setup.errors).addError(lines);
    };

    const std::optional<QStringList> saved = savedParkReferences(setup, prefix);
    if (!saved)
        return false;
    const QStringList &refs = *saved;
    if (setup.progress)
        setup.progress(0);
    ActivityLog &log = activityLog();
    log.append({kDashes, QStringLiteral("Analysis begins...")});

    const int L = static_cast<int>(refs.size());
    // The transaction refers to this local connection, which lives until the function returns,
    // past every commit.
    QSqlDatabase db = setup.db;
    AnalysisTransaction transaction(db);
    LongLoop loop;
    // Counts consecutive failed requests; an answered request resets it.
    int failuresInRow = 0;
    for (int i = 0; i < L; ++i) {
        const QString &r = refs[i];
        QString reply;
        try {
            reply = runTransfer([pnp, r] { return pnp.info(r); });
            failuresInRow = 0;
        } catch (const NetError &e) {
            // A stop during the transfer reports i parks processed, since park i was not analysed,
            // and still commits the deletes found so far.
            if (e.stopped()) {
                log.append(haltedLines(i));
                transaction.commit();
                return true;
            }
            ++failuresInRow;
            // The failed park goes on with an empty reply, so it is still reported.
            log.append({QStringLiteral("Exception API call on: ") + r, e.message()});
        }
        if (setup.progress)
            setup.progress(zlAnalysisProgress(i, L));
        analyseParkRecord(transaction, prefix, r, reply, addError);
        // A stop noticed while pumping ends the run after this park's record has been analysed.
        if (loop.pump()) {
            log.append(haltedLines(i));
            // Left set, the flag would end the next long run at its first step.
            longLoopHost().clearStop();
            transaction.commit();
            return true;
        }
        // This is checked after analysis, so the tenth consecutive failed park is reported before
        // the halt; the count shown is i + 1 because park i was handled.
        if (failuresInRow >= kAuditFailureLimit) {
            log.append({QStringLiteral("Analysis halted: ParksnPeaks did not answer ") +
                            QString::number(kAuditFailureLimit) + QStringLiteral(" requests in a row (") +
                            QString::number(i + 1) + QStringLiteral(" parks processed)"),
                        kDashes, QString()});
            transaction.commit();
            return true;
        }
    }
    // The summary repeats every finding gathered by addError, between separator lines, before the
    // deletes are committed.
    log.append({kDashes,
                QStringLiteral("Analysis complete...(") + QString::number(L) + QStringLiteral(" parks processed)"),
                kDashes, QStringLiteral("Summary of Errors..."), kDashes});
    log.append(errMessages);
    log.append({kDashes, QString()});
    transaction.commit();
    return true;
}
