/*
 * Runs one spot refresh on a background thread and hands its outcome back to the main thread.
 * spotWorkerInput copies what a run needs out of the live settings. GetSpotsThread starts a
 * self-deleting TSWorkerThread only when the shared atomic flag shows no run in progress. The
 * thread calls runSpotWorker, which fetches the spots, writes the spot file and packs the outcome
 * into a SpotWorkerResult; it then clears the flag and emits the result, which a queued connection
 * delivers to the receiver's thread. There OnUmSpotThreadComplete reads the file back into a
 * table, logs the refresh and plays the notification.
 */
#include "spotting/SpotWorker.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/ServiceConfig.h"
#include "core/vexaConst.h"
#include "services/JsonSplit.h"
#include "spotting/SpotFile.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

// Set by GetSpotsThread on the calling thread and cleared by the worker thread; atomic because
// both threads read and write it.
std::atomic<bool> g_workerRunning{false};

// Registers the result type at static initialisation so queued connections can copy it from the
// worker thread to the receiver.
const int g_resultType = qRegisterMetaType<SpotWorkerResult>();

} // namespace

SpotWorkerInput spotWorkerInput(const TSettings &s, const DbParams &db)
{
    SpotWorkerInput in;
    in.settings = spotFetchSettings(s);
    in.urls = spotServiceUrls(s);
    in.db = db;
    in.exportDir = s.srExportDir;
    return in;
}

QString workerFirstName(const ParksnPeaksConfig &config, const QString &callsign)
{
    // Any exception from the request or the parsing gives an empty name, so one failed lookup does
    // not end the refresh.
    try {
        const QString reply = ParksnPeaks(config).user(callsign);
        if (ParksnPeaks::isNoMatch(reply) || reply.trimmed().isEmpty())
            return {};
        const std::optional<QJsonObject> user = singleJsonObject(reply.toUtf8());
        if (!user)
            return {};
        const QJsonValue name = user->value(QLatin1String("alsoKnownAs"));
        return name.isString() ? name.toString() : QString();
    } catch (const std::exception &) {
        return {}; // a failed request reads as "No Match"
    }
}

SpotWorkerResult runSpotWorker(const SpotWorkerInput &input)
{
    SpotWorkerResult result;
    try {
        // A lookup supplied in the input wins; otherwise the lambda captures a copy of the
        // ParksnPeaks config, so the worker thread never reads the settings.
        FirstNameLookup lookup = input.lookup;
        if (!lookup) {
            const ParksnPeaksConfig pnp = input.urls.parksnPeaks();
            lookup = [pnp](const QString &callsign) { return workerFirstName(pnp, callsign); };
        }
        const SpotRefresh refresh =
            refreshSpotsNow(input.settings, input.urls, input.db, lookup, SpotFetchMode::Worker, {}, input.names.get());
        // ok and the other fields are set only after writeSpotFile returns, so a throw from the
        // fetch or the write leaves ok false with only the error filled in.
        const QString path = spotFilePath(input.exportDir);
        writeSpotFile(refresh.table, path);
        result.ok = true;
        result.filePath = path;
        result.spots = int(refresh.table.count());
        result.newSpot = refresh.newSpot;
        result.problems = refresh.problems;
    } catch (const AppError &e) {
        result.error = e.message();
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
    } catch (...) {
        result.error = QStringLiteral("unknown failure");
    }
    return result;
}

TSWorkerThread::TSWorkerThread(SpotWorkerInput input) : m_input(std::move(input))
{
    // deleteLater runs in the event loop of the thread that created this object, after run() has
    // returned and finished was emitted.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TSWorkerThread::run()
{
    const SpotWorkerResult result = runSpotWorker(m_input);
    // The file is complete: the next refresh may start a worker from the completion handler.
    g_workerRunning = false;
    emit spotThreadComplete(result);
}

bool GetSpotsThread(SpotWorkerInput input, QObject *receiver, std::function<void(const SpotWorkerResult &)> onComplete)
{
    bool idle = false;
    // Sets the flag only when it was false; with a run in progress `idle` receives true and
    // nothing is created.
    if (!g_workerRunning.compare_exchange_strong(idle, true))
        return false;
    auto *thread = new TSWorkerThread(std::move(input));
    // Without a receiver or callback the run still happens, but its result goes nowhere; the
    // queued connection runs the callback in the receiver's event loop.
    if (receiver && onComplete)
        QObject::connect(thread, &TSWorkerThread::spotThreadComplete, receiver, std::move(onComplete),
                         Qt::QueuedConnection);
    thread->start();
    return true;
}

bool spotWorkerRunning()
{
    return g_workerRunning;
}

QString latestSpotText(const QDateTime &newest)
{
    // Converts to UTC before formatting; a valid time gives e.g. "09:30:00 UTC".
    return newest.isValid() ? newest.toUTC().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC")
                            : QStringLiteral("none");
}

SpotTablePtr OnUmSpotThreadComplete(const SpotWorkerResult &result, TSettings &s, int refreshCount)
{
    const QString now = appClock().now().toString(QStringLiteral("HH:mm:ss"));
    for (const QString &problem : result.problems)
        activityLog().append(now + QStringLiteral(":- ") + problem);
    // Problems were logged above even for a failed run; the caller gets nullptr and keeps its
    // current table.
    if (!result.ok) {
        activityLog().append(now + QStringLiteral(":- Spots not refreshed - Background Thread: ") + result.error);
        s.bmBeep = false;
        return nullptr;
    }
    // If reading throws, nothing below runs: dtLastSpot and bmBeep keep their values.
    auto table = std::make_shared<const SpotTable>(readSpotFile(result.filePath));
    s.dtLastSpot = table->newestTime();
    QString line = now + QStringLiteral(":- Spots Refreshed (") + QString::number(refreshCount) +
                   QStringLiteral("); Latest Spot: ") + latestSpotText(s.dtLastSpot) +
                   QStringLiteral(" - Background Thread");
    if (result.newSpot) {
        const QString wav = QDir(s.srExeDir).filePath(QStringLiteral("notify.wav"));
        // The sound plays only when notify.wav sits in the program folder; without it the log line
        // still gets " - New Spot".
        if (QFileInfo::exists(wav))
            soundPlayer().play(wav);
        line += QStringLiteral(" - New Spot");
    }
    activityLog().append(line);
    s.bmBeep = false;
    return table;
}
