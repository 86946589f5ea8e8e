#include "reference/RelationLists.h"

#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"
#include "reference/AwardFiles.h"
#include "reference/PnPParkRefresh.h"
#include "reference/WwffDirectory.h"
#include "services/OnlineLookups.h"

#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kDashes = QStringLiteral("-----------------------------");

} // namespace

RelationListSetup relationListSetup(const TSettings &s, ShellErrorHooks errors)
{
    RelationListSetup setup;
    setup.dataDir = s.srDataDir;
    setup.db = mainConnection();
    setup.parksnPeaks = parksnPeaksConfig(s);
    setup.pauseMs = s.irCourtesyPauseMs;
    setup.errors = std::move(errors);
    return setup;
}

RelationListResult ProcessRELDN(const QString &prefix, ShellErrorHooks errors)
{
    return ProcessRELDN(relationListSetup(settings(), std::move(errors)), prefix);
}

RelationListResult ProcessRELDN(const RelationListSetup &setup, const QString &prefix)
{
    ActivityLog &log = activityLog();
    const ParksnPeaks pnp(setup.parksnPeaks);
    const bool vk = prefix == QLatin1String("VK");
    RelationListResult result;
    QStringList errMessages;
    if (setup.errors.clearErrors)
        setup.errors.clearErrors();
    if (setup.errors.resetStatus)
        setup.errors.resetStatus();
    QStringList refs, rels, log4om;
    // The award file's grid column takes the park's own grid square from the park table.
    QHash<QString, QString> grids;
    if (vk && setup.db.isValid()) {
        DbQuery q(setup.db, QStringLiteral("SELECT WWFFID, GRIDSQUARE FROM TOLVARLINK WHERE PREFIX = :PREFIX"));
        q.bind(QStringLiteral("PREFIX"), prefix);
        q.exec();
        while (q.next()) {
            const QString grid = q.value(1).toString().trimmed();
            if (isMaidenheadLocator(grid))
                grids.insert(q.value(0).toString().trimmed(), grid);
        }
    }

    log.append({QStringLiteral("Retrieving Park Data from ParksnPeaks website..."), kDashes});
    QString text = runTransfer([pnp, prefix] { return pnp.relations(prefix); });
    const QString over = jsonOverLimits(text.toUtf8(), kParkListLimits);
    if (!over.isEmpty())
        throw AppError(QStringLiteral("ParksnPeaks park list of %1: %2").arg(prefix, over));
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    text.replace(QStringLiteral("},{"), QStringLiteral("}\r\n{"));
    if (text.trimmed().isEmpty()) {
        log.append({kDashes, QStringLiteral("No API return ") + prefix, kDashes});
        if (setup.errors.addError)
            setup.errors.addError({QStringLiteral("No API return for ") + prefix});
        return result;
    }

    log.append(QStringLiteral("WWFFID,POTAID,ParkName"));
    log4om << QStringLiteral("Reference Code,Reference Description,Gridsquare,Reference Group,Reference "
                             "Subgroup,DXCC,Valid,ValidFrom,ValidTo");
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A reply ending in a line break has no entity after it.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const int n = static_cast<int>(lines.size());
    result.lines = n;

    LongLoop loop;
    auto stopped = [&] {
        log.append({kDashes, QStringLiteral("Download stopped by user prematurely...."), kDashes});
        longLoopHost().clearStop();
        return result;
    };
    for (int i = 0; i < n; ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i].toUtf8());
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            const QString name = pnpText(o, QStringLiteral("Name"));
            if (vk) {
                QString pota, wwff;
                if (!pnpHas(o, QStringLiteral("POTAID"))) {
                    ++result.missingPota;
                    errMessages << QStringLiteral("WWFF Park ");
                } else {
                    pota = pnpText(o, QStringLiteral("POTAID"));
                }
                if (!pnpHas(o, QStringLiteral("WWFFID"))) {
                    errMessages << QStringLiteral("WWFF Park ID missing");
                } else {
                    wwff = pnpText(o, QStringLiteral("WWFFID"));
                    refs << wwff;
                }
                QString status = QStringLiteral("Unknown");
                if (!wwff.isEmpty()) {
                    if (loop.pause(setup.pauseMs))
                        return stopped();
                    try {
                        status = runTransfer([pnp, wwff, prefix] { return GetGSfromParkRef(pnp, wwff, prefix); });
                    } catch (const NetError &e) {
                        if (!e.stopped())
                            throw;
                        return stopped();
                    }
                }
                rels << wwff + QLatin1Char(',') + pota + QStringLiteral(", ") + status;
                if (!pnpHas(o, QStringLiteral("Name")))
                    log.append(wwff + QLatin1Char(',') + pota);
                else
                    log.append(wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name + QStringLiteral(" (") +
                               QString::number(i) + QStringLiteral(" of ") + QString::number(n) + QLatin1Char(')'));
                const QString state = pnpText(o, QStringLiteral("State"));
                if (status != QLatin1String("Deleted"))
                    log4om << log4omText(wwff) + QLatin1Char(',') + log4omText(name) + QLatin1Char(',') +
                                  log4omText(grids.value(wwff)) + QStringLiteral(",VKFF,") + log4omText(state) +
                                  QStringLiteral(",150,True,01.01.1900,31.12.9998");
            } else if (pnpHas(o, QStringLiteral("POTAID")) || pnpHas(o, QStringLiteral("WWFFID"))) {
                ++result.entities;
                QString pota, wwff;
                if (!pnpHas(o, QStringLiteral("POTAID")))
                    ++result.missingPota;
                else
                    pota = pnpText(o, QStringLiteral("POTAID"));
                if (!pnpHas(o, QStringLiteral("WWFFID"))) {
                    ++result.missingWwff;
                } else {
                    wwff = pnpText(o, QStringLiteral("WWFFID"));
                    refs << wwff;
                }
                if (wwff.isEmpty() || pota.isEmpty())
                    errMessages << QStringLiteral("ZLOTAID Park ") + pnpText(o, QStringLiteral("ZLOTAID")) +
                                       QLatin1Char(',') + wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name;
                else
                    log.append(wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name);
            }
        }
        if (loop.pump())
            return stopped();
    }

    const int both = result.entities - result.missingWwff - result.missingPota;
    log.append({kDashes, QStringLiteral("Retrieved ") + QString::number(n) + QStringLiteral(" Entities")});
    if (!vk)
        log.append({QStringLiteral("Entities in one or other program ") + QString::number(result.entities) +
                        QStringLiteral(" Parks"),
                    QStringLiteral("Missing WWFFIDs = ") + QString::number(result.missingWwff)});
    log.append(QStringLiteral("Missing POTAIDs = ") + QString::number(result.missingPota));
    if (!vk)
        log.append(QStringLiteral("Parks with Both IDs = ") + QString::number(both));
    log.append(errMessages);
    log.append({kDashes, QStringLiteral("Download complete......."), kDashes, QString()});
    if (!vk)
        log.append({QStringLiteral("Missing WWFFIDs = ") + QString::number(result.missingWwff),
                    QStringLiteral("Missing POTAIDs = ") + QString::number(result.missingPota),
                    QStringLiteral("Parks with Both IDs = ") + QString::number(both),
                    QStringLiteral("Entities in both or one program ") + QString::number(result.missingWwff) +
                        QLatin1Char('+') + QString::number(result.missingPota) + QLatin1Char('+') +
                        QString::number(both) + QStringLiteral(" = ") + QString::number(result.entities) +
                        QStringLiteral(" Parks")});
    log.append({(vk ? QStringLiteral("VKParkrefs") : QStringLiteral("ZLParkrefs")) +
                    QStringLiteral(" File saved to Documents Directory..."),
                QString::number(refs.size()) + QStringLiteral(" WWFF parks"), kDashes, QString()});
    const QDir dir(setup.dataDir);
    if (vk) {
        saveTextLines(dir.filePath(QStringLiteral("VKparkrefs.txt")), refs);
        saveTextLines(dir.filePath(QStringLiteral("VKParkRels.csv")), rels);
        saveTextLines(dir.filePath(QStringLiteral("Log4OMVKFFAward.csv")), log4om);
    } else {
        saveTextLines(dir.filePath(QStringLiteral("ZLparkrefs.txt")), refs);
    }
    result.references = static_cast<int>(refs.size());
    result.written = true;
    return result;
}
