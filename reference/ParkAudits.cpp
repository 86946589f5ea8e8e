#include "reference/ParkAudits.h"

#include "core/ActivityLog.h"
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

namespace {

const QString kDashes = QStringLiteral("-----------------------------");
const QString kLongDashes = QStringLiteral("----------------------------------------");

} // namespace

ParkAuditSetup parkAuditSetup(const TSettings &s, ShellErrorHooks errors, std::function<void(int percent)> progress)
{
    ParkAuditSetup setup;
    setup.db = mainConnection();
    setup.dataDir = s.srDataDir;
    setup.parksnPeaks = parksnPeaksConfig(s);
    setup.pnpWebSite = s.srPnPWebSite;
    setup.potaWebSite = s.srPotaWebSite;
    setup.pauseMs = s.irCourtesyPauseMs;
    setup.errors = std::move(errors);
    setup.progress = std::move(progress);
    return setup;
}

ParkAuditChecks::ParkAuditChecks(ParksnPeaksConfig config, QString pnpWebSite, QString potaWebSite)
    : m_pnp(std::move(config)), m_pnpSite(siteBase(std::move(pnpWebSite))), m_potaSite(siteBase(std::move(potaWebSite)))
{
}

QString ParkAuditChecks::pnpParkPage(const QString &ref) const
{
    return m_pnpSite + QStringLiteral("/getPark.php?actPark=") + ref;
}

QString ParkAuditChecks::potaParkPage(const QString &ref) const
{
    return m_potaSite + QStringLiteral("/#/park/") + ref;
}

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
    if (record->contains(QStringLiteral("WWFFID")))
        r.wwff = pnpText(*record, QStringLiteral("WWFFID"));
    else
        activityLog().append(reply);
    r.pota = pnpText(*record, QStringLiteral("POTAID"));
    r.hasStatus = pnpHas(*record, QStringLiteral("Status"));
    r.status = pnpText(*record, QStringLiteral("Status"));
    return r;
}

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
    if (r.pota == P || P == QLatin1String("VK-0000"))
        return 0;
    ActivityLog &log = activityLog();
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

QString vkAuditFileName(VkAudit audit)
{
    switch (audit) {
    case VkAudit::PotaStandalones: return QStringLiteral("POTAOnlyIDStatus.txt");
    case VkAudit::WwffStandalones: return QStringLiteral("WWFFOnlyIDStatus.txt");
    case VkAudit::Pairs: break;
    }
    return QStringLiteral("PairedParkStatus.txt");
}

bool RunVkAudit(const ParkAuditSetup &setup, VkAudit audit)
{
    struct Shape
    {
        const char *where;
        const char *notTemp;
        const char *order;
        const char *commencing;
        const char *description;
        const char *secondLine;
        const char *thirdLine;
    };
    static const char *const kOver = "The audit process will take over an hour to complete.";
    static const char *const kNotTemp = "AND SUBSTRING(PNAME FROM 1 FOR 5)<>'Temp '";
    const Shape shape = [&]() -> Shape {
        switch (audit) {
        case VkAudit::PotaStandalones:
            return {"WHERE COALESCE(POTAID, '')<>'VK-0000' AND COALESCE(WWFFID, '')='VKFF-0000' AND PREFIX=:PREFIX",
                    kNotTemp,
                    "ORDER BY POTAID",
                    "Analysis commencing   ",
                    " POTA-only parks which intentionally have no VKFF match,",
                    "The ParksnPeaks website will be queried for POTA Parks only.  ",
                    kOver};
        case VkAudit::WwffStandalones:
            return {"WHERE COALESCE(WWFFID, '')<>'VKFF-0000' AND COALESCE(POTAID, '')='VK-0000' AND PREFIX=:PREFIX",
                    nullptr,
                    "ORDER BY WWFFID",
                    "Analysis commencing...",
                    " VKFF parks which intentionally have no POTA match,",
                    "The ParksnPeaks website will be queried for VKFF Parks only.  ",
                    "The audit process will take a few minutes to complete."};
        case VkAudit::Pairs: break;
        }
        return {"WHERE COALESCE(WWFFID, '')<>'VKFF-0000' AND COALESCE(POTAID, '')<>'VK-0000' AND PREFIX=:PREFIX",
                kNotTemp,
                "ORDER BY WWFFID",
                "Analysis commencing   ",
                " VKFF parks which are assigned a POTA match,",
                "The ParksnPeaks website will be queried for Parks Listed as paired.  ",
                kOver};
    }();
    const QString fileName = vkAuditFileName(audit);

    const int answer = sharedMessageDialog().show(
        QStringLiteral("Audit VK Database"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("This option will audit the VK prefix.    "), QString::fromLatin1(shape.secondLine),
         QString::fromLatin1(shape.thirdLine), QString(),
         QStringLiteral("The audit result will be saved to a file named ") + fileName + QStringLiteral("          "),
         QStringLiteral("in your document directory."), QStringLiteral("OK to continue?")});
    if (answer != ModalResult::mrOk)
        return false;

    ParkAuditChecks checks(setup.parksnPeaks, setup.pnpWebSite, setup.potaWebSite);
    checks.AuditErrors << QStringLiteral("POTAID, WWFFID, Status, Comment");

    QStringList statement{QStringLiteral("SELECT WWFFID, POTAID FROM TOLVARLINK "), QString::fromLatin1(shape.where)};
    if (shape.notTemp)
        statement << QString::fromLatin1(shape.notTemp);
    statement << QString::fromLatin1(shape.order);
    QList<std::pair<QString, QString>> parks;
    {
        DbQuery q(setup.db, statement.join(QLatin1Char('\n')));
        q.bind(QStringLiteral("PREFIX"), QStringLiteral("VK"));
        q.exec();
        while (q.next())
            parks.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    }
    const QString c = QString::number(parks.size());
    const QString path = QDir(setup.dataDir).filePath(fileName);
    ActivityLog &log = activityLog();
    log.append({QString::fromLatin1(shape.commencing) + c + QStringLiteral(" records"),
                QStringLiteral("Checking ") + c + QString::fromLatin1(shape.description)});

    LongLoop loop;
    auto endEarly = [&](const QString &why) {
        log.append({kLongDashes, why, QStringLiteral("saving partial output to: ") + path, kLongDashes});
        saveTextLines(path, checks.AuditErrors);
    };
    for (qsizetype k = 0; k < parks.size(); ++k) {
        const QString &w = parks[k].first;
        const QString &p = parks[k].second;
        if (loop.pause(setup.pauseMs)) {
            endEarly(QStringLiteral("Analysis stopped by user prematurely...."));
            longLoopHost().clearStop();
            return true;
        }
        QString progressId, codeId;
        int code = 0;
        switch (audit) {
        case VkAudit::PotaStandalones: progressId = codeId = p; break;
        case VkAudit::WwffStandalones: progressId = codeId = w; break;
        case VkAudit::Pairs:
            progressId = w + QLatin1Char('/') + p;
            codeId = w;
            break;
        }
        log.append(QStringLiteral("Checking... ") + progressId + QStringLiteral(": ") + QString::number(k + 1) +
                   QStringLiteral(" of ") + c + QStringLiteral(" records"));
        try {
            switch (audit) {
            case VkAudit::PotaStandalones: code = checks.ConfirmNoWWFFID(w, p); break;
            case VkAudit::WwffStandalones: code = checks.ConfirmNoPOTAID(w, p); break;
            case VkAudit::Pairs: code = checks.GetPairActiveStatus(w, p); break;
            }
        } catch (const NetError &e) {
            if (!e.stopped())
                throw;
            endEarly(QStringLiteral("Analysis stopped by user prematurely...."));
            return true;
        }
        if (code == 2)
            log.append(codeId + QStringLiteral(" not active - but should be"));
        else if (code == 3)
            log.append(QStringLiteral("Status unknown for ") + codeId);
        if (loop.pump()) {
            endEarly(QStringLiteral("Analysis stopped by user prematurely...."));
            longLoopHost().clearStop();
            return true;
        }
        if (checks.failuresInRow >= kAuditFailureLimit) {
            endEarly(QStringLiteral("Analysis stopped: ParksnPeaks did not answer ") +
                     QString::number(kAuditFailureLimit) + QStringLiteral(" requests in a row"));
            return true;
        }
    }
    log.append({kLongDashes, QStringLiteral("Analysis complete   ") + c + QStringLiteral(" records"),
                QStringLiteral("output saved to: ") + path});
    saveTextLines(path, checks.AuditErrors);
    return true;
}

int zlAnalysisProgress(int i, int L)
{
    if (L <= 2)
        return 0;
    const int percent = static_cast<int>(static_cast<double>(i) / (L - 2) * 100);
    return std::clamp(percent, 0, 100);
}

bool APIAnalysisZL(const ParkAuditSetup &setup)
{
    const QString prefix = QStringLiteral("ZL");
    const ParksnPeaks pnp(setup.parksnPeaks);
    QStringList errMessages;
    if (setup.errors.clearErrors)
        setup.errors.clearErrors();
    longLoopHost().clearStop();
    auto addError = [&](const QStringList &lines) {
        errMessages << lines;
        if (setup.errors.addError)
            setup.errors.addError(lines);
    };

    const QString path = QDir(setup.dataDir).filePath(prefix + QStringLiteral("parkrefs.txt"));
    if (!QFileInfo::exists(path)) {
        sharedMessageDialog().show(
            QStringLiteral("No Analysis File"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK}, TMsgDlgType::mtError,
            {QStringLiteral("No ") + prefix + QStringLiteral("Parks Analysis file exists."),
             QStringLiteral("Run Download ") + prefix + QStringLiteral("Parks Park List before continuing.")});
        return false;
    }
    QStringList refs;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
        refs = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        // The string-list form ends every line, the last one too.
        if (!refs.isEmpty() && refs.last().isEmpty())
            refs.removeLast();
    }
    if (setup.progress)
        setup.progress(0);
    ActivityLog &log = activityLog();
    log.append({kDashes, QStringLiteral("Analysis begins...")});

    const int L = static_cast<int>(refs.size());
    QSqlDatabase db = setup.db;
    beginTransaction(db);
    // Deletes so far are committed when the run ends, also on a stop; a failure rolls them back.
    struct Guard
    {
        QSqlDatabase &db;
        bool open = true;
        ~Guard()
        {
            if (open)
                db.rollback();
        }
        void commit()
        {
            open = false;
            commitTransaction(db);
        }
    } guard{db};

    LongLoop loop;
    int failuresInRow = 0;
    for (int i = 0; i < L; ++i) {
        const QString &r = refs[i];
        QString reply;
        try {
            reply = runTransfer([pnp, r] { return pnp.info(r); });
            failuresInRow = 0;
        } catch (const NetError &e) {
            if (e.stopped()) {
                log.append(
                    {QStringLiteral("Analysis halted...(") + QString::number(i) + QStringLiteral(" parks processed)"),
                     kDashes, QString()});
                guard.commit();
                return true;
            }
            ++failuresInRow;
            log.append({QStringLiteral("Exception API call on: ") + r, e.message()});
        }
        if (setup.progress)
            setup.progress(zlAnalysisProgress(i, L));
        const std::optional<QJsonObject> record = pnpParkRecord(reply);
        if (record) {
            const QString fullName = pnpText(*record, QStringLiteral("FullName"));
            const QString wwff = pnpText(*record, QStringLiteral("WWFFID"));
            if (!pnpHas(*record, QStringLiteral("POTAID"))) {
                const QString status = pnpHas(*record, QStringLiteral("Status"))
                                           ? pnpText(*record, QStringLiteral("Status"))
                                           : QStringLiteral("Status Unknown");
                if (status == QLatin1String("Deleted")) {
                    DbQuery del(db, QStringLiteral("DELETE FROM TOLVARLINK WHERE WWFFID=:WWFFID"));
                    del.bind(QStringLiteral("WWFFID"), r);
                    del.exec();
                }
                addError({QStringLiteral("No POTAID for park: ") + r + QStringLiteral("; ") + fullName +
                          QStringLiteral("; ") + QStringLiteral("Status: ") + status});
                log.append({kDashes,
                            QStringLiteral("Query Returns POTAID ") + prefix + QStringLiteral("-0000") +
                                QStringLiteral(" for: ") + fullName + QStringLiteral(" (") + wwff + QLatin1Char(')'),
                            kDashes});
            } else {
                log.append(QStringLiteral("Query Returns POTAID ") + pnpText(*record, QStringLiteral("POTAID")) +
                           QStringLiteral(" for: ") + fullName + QStringLiteral(" (") + wwff + QLatin1Char(')'));
            }
        } else {
            log.append({kDashes, QStringLiteral("No API return for park: ") + r, kDashes});
            addError({kDashes,
                      QStringLiteral("No API return for park: ") + r + QStringLiteral("; ID: ") + prefix +
                          QStringLiteral("-0000 would be substituted"),
                      kDashes});
        }
        if (loop.pump()) {
            log.append(
                {QStringLiteral("Analysis halted...(") + QString::number(i) + QStringLiteral(" parks processed)"),
                 kDashes, QString()});
            // Left set, the flag would end the next long run at its first step.
            longLoopHost().clearStop();
            guard.commit();
            return true;
        }
        if (failuresInRow >= kAuditFailureLimit) {
            log.append({QStringLiteral("Analysis halted: ParksnPeaks did not answer ") +
                            QString::number(kAuditFailureLimit) + QStringLiteral(" requests in a row (") +
                            QString::number(i + 1) + QStringLiteral(" parks processed)"),
                        kDashes, QString()});
            guard.commit();
            return true;
        }
    }
    log.append({kDashes,
                QStringLiteral("Analysis complete...(") + QString::number(L) + QStringLiteral(" parks processed)"),
                kDashes, QStringLiteral("Summary of Errors..."), kDashes});
    log.append(errMessages);
    log.append({kDashes, QString()});
    guard.commit();
    return true;
}
