/*
 * Fetches a prefix's ParksnPeaks relation list and turns it into reference files in the data
 * folder. ProcessRELDN clears the error list and has a RelationRun read the VK grid squares.
 * fetchEntities then fetches the JSON array, and the run walks its elements; for VK it pauses
 * before each park's status request. When no WWFF reference came, the old files are kept;
 * otherwise the figures are logged and the files saved. No reply, a stop or no references return
 * the result with written false, and failed requests throw before any file is touched.
 */
#include "reference/RelationLists.h"

#include "core/ActivityLog.h"
#include "stores/ParkStore.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"
#include "reference/AwardFiles.h"
#include "reference/PnPParkRefresh.h"
#include "reference/WwffDirectory.h"
#include "services/OnlineLookups.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// Frames the blocks of the activity log and of the error reports.
const QString kDashes = QStringLiteral("-----------------------------");

} // namespace

// Takes the data folder, the ParksnPeaks configuration and the courtesy pause from the settings;
// the database is the main connection as it is at the time of the call.
RelationListSetup relationListSetup(const TSettings &s, ErrorSink *errors)
{
    RelationListSetup setup;
    setup.dataDir = s.srDataDir;
    setup.db = mainConnection();
    setup.parksnPeaks = parksnPeaksConfig(s);
    setup.pauseMs = s.irCourtesyPauseMs;
    setup.errors = errors;
    return setup;
}

// The setup is built from the settings on each call, so a changed setting takes effect on the next
// download.
RelationListResult ProcessRELDN(const QString &prefix, ErrorSink *errors)
{
    return ProcessRELDN(relationListSetup(settings(), errors), prefix);
}

namespace {

// The prefix's own grid squares by WWFF reference, for the VK award file's grid column.
QHash<QString, QString> awardFileGrids(const RelationListSetup &setup, const QString &prefix)
{
    // With an invalid connection the map stays empty, and every award-file line then gets an empty
    // grid column.
    QHash<QString, QString> grids;
    if (!setup.db.isValid())
        return grids;
    // Only squares that pass isMaidenheadLocator after trimming are kept, keyed by the trimmed
    // WWFF ID; a park with a blank or malformed square gets an empty grid, because QHash::value
    // returns an empty string for a missing key.
    for (const auto &[wwffId, gridSquare] : ParkStore::parkGrids(setup.db, prefix)) {
        const QString grid = gridSquare.trimmed();
        if (isMaidenheadLocator(grid))
            grids.insert(wwffId.trimmed(), grid);
    }
    return grids;
}

// The files a download of the prefix writes, for the line that says they were kept.
QString keptFilesText(const QString &prefix)
{
    // Only VK writes three files; any other prefix names its single file, e.g. "ZL" gives
    // "ZLparkrefs.txt was kept as it was.".
    if (prefix == QLatin1String("VK"))
        return QStringLiteral("VKparkrefs.txt, VKParkRels.csv and Log4OMVKFFAward.csv were kept as they were.");
    return prefix + QStringLiteral("parkrefs.txt was kept as it was.");
}

// The prefix's relation list from ParksnPeaks: the elements of the reply's JSON array, laid
// out in any way. Nothing when the list is empty, which is reported as an error. A failed
// request, an error status and a reply that is no JSON array end the run with one line that
// names the service and the address; no file is touched.
std::optional<QJsonArray> fetchEntities(const RelationListSetup &setup, const ParksnPeaks &pnp, const QString &prefix)
{
    // The kept-files sentence is prepared up front, so every way out of this function can say
    // which files stayed untouched.
    activityLog().append({QStringLiteral("Retrieving Park Data from ParksnPeaks website..."), kDashes});
    const QString kept = keptFilesText(prefix);
    QString text;
    try {
        // pnp and prefix are captured by value, so the transfer's lambda owns its own copies.
        text = runTransfer([pnp, prefix] { return pnp.relations(prefix); });
    } catch (const NetError &e) {
        // A stop is rethrown unchanged so the caller still sees a stop; any other failure is
        // thrown again with the same service, codes and status, its cause extended by the
        // kept-files sentence.
        if (e.stopped())
            throw;
        throw NetError(e.service(), e.cause() + QLatin1Char(' ') + kept, e.curlCode(), e.httpStatus());
    }
    const QString where = pnp.address(QStringLiteral("/api/REL/") + prefix);
    const QString service = QStringLiteral("ParksnPeaks");
    if (!text.trimmed().isEmpty()) {
        // The reply is turned into bytes and the text cleared, so the reply is not held twice
        // while it is checked and parsed.
        const QByteArray bytes = text.toUtf8();
        text.clear();
        // A non-empty answer from jsonOverLimits names the limit that was passed, and the run ends
        // before the reply is parsed.
        const QString over = jsonOverLimits(bytes, kParkListLimits);
        if (!over.isEmpty())
            throw ServiceError(service, QStringLiteral("the park list from %1: %2. %3").arg(where, over, kept));
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        // A parse error gives its own text; valid JSON that is an object or a plain value is
        // called "another JSON value". Only the first 1024 bytes go to replyLine for the quoted
        // excerpt.
        if (!doc.isArray())
            throw ServiceError(service, QStringLiteral("the park list from %1 is not a JSON array (%2): \"%3\" %4")
                                            .arg(where,
                                                 parseError.error != QJsonParseError::NoError
                                                     ? parseError.errorString()
                                                     : QStringLiteral("another JSON value"),
                                                 replyLine(QString::fromUtf8(bytes.left(1024)), 80), kept));
        // An empty array falls through to the same report as a blank reply.
        if (!doc.array().isEmpty())
            return doc.array();
    }
    // The run ends with nullopt, so ProcessRELDN writes nothing; the report puts the framed lines
    // in the log and a single line in the error list.
    reportError(errorSinkOrQuiet(setup.errors),
                {kDashes, QStringLiteral("No API return ") + prefix, kept, kDashes},
                {QStringLiteral("No API return for ") + prefix});
    return std::nullopt;
}

// One download of a relation list: reads the entities, then logs the figures and writes the
// files. VK asks each park's status as well and writes the relations and the award file.
class RelationRun
{
public:
    // m_vk is fixed here: only the exact prefix "VK" takes the three-file path, and any other
    // prefix takes the ZL path. m_setup is held by reference, so the setup must outlive the run,
    // as it does in ProcessRELDN.
    RelationRun(const RelationListSetup &setup, const QString &prefix)
        : m_setup(setup), m_pnp(setup.parksnPeaks), m_prefix(prefix), m_vk(prefix == QLatin1String("VK"))
    {
    }

    const ParksnPeaks &pnp() const { return m_pnp; }
    // ProcessRELDN returns this object by value once the run has ended, whichever way it ended.
    RelationListResult &result() { return m_result; }

    // VK: the grid squares the award file takes.
    void readGrids()
    {
        if (m_vk)
            m_grids = awardFileGrids(m_setup, m_prefix);
    }

    // False when the user stopped the run (logged).
    bool readEntities(const QJsonArray &entities)
    {
        // The award file's header is its first line; readVkEntity appends each park's fields in
        // the same column order.
        activityLog().append(QStringLiteral("WWFFID,POTAID,ParkName"));
        m_log4om << QStringLiteral("Reference Code,Reference Description,Gridsquare,Reference Group,Reference "
                                   "Subgroup,DXCC,Valid,ValidFrom,ValidTo");
        // lines counts every element of the array, objects or not, so it can be larger than the
        // entities counted.
        const int n = static_cast<int>(entities.size());
        m_result.lines = n;
        // One LongLoop spans all elements, so a stop asked during any pause, request or pump is
        // seen within this same read.
        LongLoop loop;
        for (int i = 0; i < n; ++i) {
            // An element that is no object is skipped: in no count and in no file.
            const QJsonValue entity = entities.at(i);
            if (entity.isObject()) {
                if (m_vk) {
                    // A false answer from readVkEntity means a stop during the pause or during the
                    // status request; stopped() logs it and clears it.
                    if (!readVkEntity(entity.toObject(), i, n, loop))
                        return stopped();
                } else {
                    readZlEntity(entity.toObject());
                }
            }
            // Checked after each element, skipped or not; a true answer ends the read, and
            // ProcessRELDN then writes no file.
            if (loop.pump())
                return stopped();
        }
        return true;
    }

    void logFigures() const
    {
        ActivityLog &log = activityLog();
        const RelationListResult &r = m_result;
        // For ZL, both is derived rather than counted: e.g. 120 entities with 15 missing WWFF IDs
        // and 10 missing POTA IDs give 95 parks with both. For VK, entities and missingWwff stay
        // 0, so both goes negative, but it is logged only on the ZL path.
        const int both = r.entities - r.missingWwff - r.missingPota;
        log.append({kDashes, QStringLiteral("Retrieved ") + QString::number(r.lines) + QStringLiteral(" Entities")});
        if (!m_vk)
            log.append({QStringLiteral("Entities in one or other program ") + QString::number(r.entities) +
                            QStringLiteral(" Parks"),
                        QStringLiteral("Missing WWFFIDs = ") + QString::number(r.missingWwff)});
        log.append(QStringLiteral("Missing POTAIDs = ") + QString::number(r.missingPota));
        if (!m_vk)
            log.append(QStringLiteral("Parks with Both IDs = ") + QString::number(both));
        // The lines for parks missing an ID come after the counts and before the closing frame.
        log.append(m_errMessages);
        log.append({kDashes, QStringLiteral("Download complete......."), kDashes, QString()});
        if (!m_vk)
            log.append({QStringLiteral("Missing WWFFIDs = ") + QString::number(r.missingWwff),
                        QStringLiteral("Missing POTAIDs = ") + QString::number(r.missingPota),
                        QStringLiteral("Parks with Both IDs = ") + QString::number(both),
                        QStringLiteral("Entities in both or one program ") + QString::number(r.missingWwff) +
                            QLatin1Char('+') + QString::number(r.missingPota) + QLatin1Char('+') +
                            QString::number(both) + QStringLiteral(" = ") + QString::number(r.entities) +
                            QStringLiteral(" Parks")});
        // The count is the number of WWFF IDs collected, which is the number of lines saveFiles
        // writes to the references file.
        log.append({(m_vk ? QStringLiteral("VKParkrefs") : QStringLiteral("ZLParkrefs")) +
                        QStringLiteral(" File saved to Documents Directory..."),
                    QString::number(m_refs.size()) + QStringLiteral(" WWFF parks"), kDashes, QString()});
    }

    // A list without a single WWFF reference would empty the files: they stay as they were,
    // and the log and the error list say so.
    bool keptOldFiles() const
    {
        // Runs after the read and before logFigures, so an empty result writes neither the figures
        // nor the files.
        if (!m_refs.isEmpty())
            return false;
        reportError(errorSinkOrQuiet(m_setup.errors),
                    {kDashes,
                     QStringLiteral("Retrieved ") + QString::number(m_result.lines) +
                         QStringLiteral(" Entities, none with a WWFF reference"),
                     keptFilesText(m_prefix), kDashes},
                    {QStringLiteral("No WWFF references from ParksnPeaks for ") + m_prefix});
        return true;
    }

    void saveFiles()
    {
        // Files go straight into dataDir under fixed names. references records the number of WWFF
        // lines written, and written is set only here, so written is false on every other way out.
        const QDir dir(m_setup.dataDir);
        if (m_vk) {
            saveTextLines(dir.filePath(QStringLiteral("VKparkrefs.txt")), m_refs);
            saveTextLines(dir.filePath(QStringLiteral("VKParkRels.csv")), m_rels);
            saveTextLines(dir.filePath(QStringLiteral("Log4OMVKFFAward.csv")), m_log4om);
        } else {
            saveTextLines(dir.filePath(QStringLiteral("ZLparkrefs.txt")), m_refs);
        }
        m_result.references = static_cast<int>(m_refs.size());
        m_result.written = true;
    }

private:
    // The stop is cleared so that the next long loop does not see it; the false answer lets the
    // callers return it directly.
    bool stopped()
    {
        activityLog().append({kDashes, QStringLiteral("Download stopped by user prematurely...."), kDashes});
        longLoopHost().clearStop();
        return false;
    }

    // A VK park: its references, its status asked of ParksnPeaks, its award-file line. False
    // when the user stopped during the request.
    bool readVkEntity(const QJsonObject &o, int i, int n, LongLoop &loop)
    {
        const QString name = pnpText(o, QStringLiteral("Name"));
        QString pota, wwff;
        // A missing POTAID is counted; a missing WWFFID only adds a message, since no count of
        // missing WWFF IDs is kept for VK.
        if (!pnpHas(o, QStringLiteral("POTAID"))) {
            ++m_result.missingPota;
            m_errMessages << QStringLiteral("WWFF Park ");
        } else {
            pota = pnpText(o, QStringLiteral("POTAID"));
        }
        if (!pnpHas(o, QStringLiteral("WWFFID"))) {
            m_errMessages << QStringLiteral("WWFF Park ID missing");
        } else {
            wwff = pnpText(o, QStringLiteral("WWFFID"));
            // Every WWFF ID read is collected here, which is what keptOldFiles tests.
            m_refs << wwff;
        }
        // A park without a WWFF ID keeps the status "Unknown", and no request is made for it.
        QString status = QStringLiteral("Unknown");
        if (!wwff.isEmpty()) {
            // The pause comes before each status request, so n parks with WWFF IDs take at least n
            // times pauseMs; a stop during the pause ends the read.
            if (loop.pause(m_setup.pauseMs))
                return false;
            try {
                // The lambda captures copies of the client, the reference and the prefix for the
                // transfer.
                status =
                    runTransfer([pnp = m_pnp, wwff, prefix = m_prefix] { return GetGSfromParkRef(pnp, wwff, prefix); });
            } catch (const NetError &e) {
                // Only a stop becomes false; any other network failure propagates and ends the
                // whole run before any file is written.
                if (!e.stopped())
                    throw;
                return false;
            }
        }
        // The relations line is written even without a WWFF ID: a park with only a POTA ID gives
        // "," followed by the POTA ID and ", Unknown".
        m_rels << wwff + QLatin1Char(',') + pota + QStringLiteral(", ") + status;
        // i counts from 0, so the first park of n logs "(0 of n)".
        if (!pnpHas(o, QStringLiteral("Name")))
            activityLog().append(wwff + QLatin1Char(',') + pota);
        else
            activityLog().append(wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name + QStringLiteral(" (") +
                                 QString::number(i) + QStringLiteral(" of ") + QString::number(n) + QLatin1Char(')'));
        const QString state = pnpText(o, QStringLiteral("State"));
        // A park whose status is "Deleted" stays in the reference and relations files but gets no
        // award-file line; a fixed tail fills the header's last columns.
        if (status != QLatin1String("Deleted"))
            m_log4om << log4omText(wwff) + QLatin1Char(',') + log4omText(name) + QLatin1Char(',') +
                            log4omText(m_grids.value(wwff)) + QStringLiteral(",VKFF,") + log4omText(state) +
                            QStringLiteral(",150,True,01.01.1900,31.12.9998");
        return true;
    }

    // A ZL entity: counted when it belongs to either program; one without both references is noted.
    void readZlEntity(const QJsonObject &o)
    {
        // An element with neither ID is left out of every count except lines.
        if (!pnpHas(o, QStringLiteral("POTAID")) && !pnpHas(o, QStringLiteral("WWFFID")))
            return;
        const QString name = pnpText(o, QStringLiteral("Name"));
        // entities counts the elements that have at least one of the two IDs.
        ++m_result.entities;
        QString pota, wwff;
        if (!pnpHas(o, QStringLiteral("POTAID")))
            ++m_result.missingPota;
        else
            pota = pnpText(o, QStringLiteral("POTAID"));
        if (!pnpHas(o, QStringLiteral("WWFFID"))) {
            ++m_result.missingWwff;
        } else {
            wwff = pnpText(o, QStringLiteral("WWFFID"));
            m_refs << wwff;
        }
        // A park missing either ID goes to the message list together with its ZLOTAID; a park with
        // both IDs is logged at once.
        if (wwff.isEmpty() || pota.isEmpty())
            m_errMessages << QStringLiteral("ZLOTAID Park ") + pnpText(o, QStringLiteral("ZLOTAID")) +
                                 QLatin1Char(',') + wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name;
        else
            activityLog().append(wwff + QLatin1Char(',') + pota + QLatin1Char(',') + name);
    }

    const RelationListSetup &m_setup;
    const ParksnPeaks m_pnp;
    const QString m_prefix;
    const bool m_vk;
    RelationListResult m_result;
    QHash<QString, QString> m_grids;
    // m_refs holds the WWFF IDs, m_rels the VK relation lines, m_log4om the award-file lines after
    // its header, and m_errMessages the lines logged after the figures.
    QStringList m_refs, m_rels, m_log4om, m_errMessages;
};

} // namespace

RelationListResult ProcessRELDN(const RelationListSetup &setup, const QString &prefix)
{
    RelationRun run(setup, prefix);
    // The error list and status are cleared before anything is fetched, so they show only this
    // run's problems.
    errorSinkOrQuiet(setup.errors).clearErrors();
    errorSinkOrQuiet(setup.errors).resetStatus();
    // The grid squares are read before the fetch; they come from the local park table, not from
    // ParksnPeaks.
    run.readGrids();
    const std::optional<QJsonArray> entities = fetchEntities(setup, run.pnp(), prefix);
    // No reply or a stop returns at once with written false, and no file is touched.
    if (!entities || !run.readEntities(*entities))
        return run.result();
    if (run.keptOldFiles())
        return run.result();
    run.logFigures();
    run.saveFiles();
    return run.result();
}
