/*
 * Runs the spot refreshes, either in line on a fetch thread or through the spot worker thread, and
 * installs each result as the global spot table. refreshNow waits for the fetch while the window
 * keeps painting. refresh starts a fetch and returns, and the outcome comes back on the main
 * thread to takeInLine or takeWorker. addSpotsOf merges one source into the current table. Every
 * successful path ends in replace, which sets the global table and then emits tableReplaced.
 */
#include "spotting/SpotRefresh.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "services/OnlineLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace {

// Counts the in-line fetch threads still running across all refreshers. It is raised before the
// thread is created and lowered by the thread itself as its last step.
std::atomic<int> g_runningFetches{0};

// Registered at load so that SpotRefreshReport can travel through queued signal connections.
const int g_reportType = qRegisterMetaType<SpotRefreshReport>();

QString clockNow()
{
    return appClock().now().toString(QStringLiteral("HH:mm:ss"));
}

void logProblems(const QStringList &problems, const QString &now)
{
    for (const QString &problem : problems)
        activityLog().append(now + QStringLiteral(":- ") + problem);
}

} // namespace

SpotRefreshResult programSpotFetch(const TSettings &snapshot, const DbParams &db, const FirstNameLookup &lookup,
                                   FirstNameCache &names)
{
    // The existing table passed in is empty, so the result holds only what the services returned.
    SpotRefresh refresh = refreshSpotsNow(spotFetchSettings(snapshot), spotServiceUrls(snapshot), db, lookup,
                                          SpotFetchMode::InLine, {}, &names);
    SpotRefreshResult result;
    result.table = std::make_shared<const SpotTable>(std::move(refresh.table));
    result.newSpot = refresh.newSpot;
    result.problems = refresh.problems;
    return result;
}

// Filled by the fetch thread and read on the main thread only after that thread has finished. The
// shared pointer keeps it alive between the two.
struct SpotRefresher::Outcome
{
    SpotRefreshResult result;
    bool failed = false;
    QString error;
};

SpotRefresher::SpotRefresher(std::function<DbParams()> database, QObject *parent)
    : QObject(parent), m_database(std::move(database))
{
    // Without a given source this uses the main connection's parameters, or default parameters
    // when there is no local store.
    if (!m_database)
        m_database = [] { return dmLocalStore ? dmLocalStore->mainDbParams() : DbParams(); };
    m_startWorker = [](SpotWorkerInput input, QObject *receiver, std::function<void(const SpotWorkerResult &)> done) {
        return GetSpotsThread(std::move(input), receiver, std::move(done));
    };
}

SpotRefresher::~SpotRefresher() = default;

int SpotRefresher::runningFetches()
{
    return g_runningFetches.load();
}

// The installed lookup, else the online lookups with the settings of this moment (taken here,
// on the main thread: the lookup runs off it).
FirstNameLookup SpotRefresher::lookupFor(const TSettings &s) const
{
    if (m_lookup)
        return m_lookup;
    const OnlineLookups lookups(onlineLookupsConfig(s));
    // The lookups are copied into the lambda, so later changes to the settings do not reach a
    // fetch that is under way.
    return [lookups](const QString &call) { return lookups.GetVKName(call); };
}

SpotWorkerInput SpotRefresher::workerInput(const TSettings &snapshot) const
{
    SpotWorkerInput input = spotWorkerInput(snapshot, m_database());
    // The same names as in line: one lookup, one cache.
    input.lookup = lookupFor(snapshot);
    input.names = m_names;
    return input;
}

int SpotRefresher::refreshNow(const TSettings &snapshot)
{
    TSettings &s = settings();
    // The global table is replaced by an empty one before any fetch, so readers see no spots until
    // the result arrives.
    FreeSpotTable();
    CreateSpotTable();
    if (snapshot.brUseThreads) {
        s.bmBeep = false;
        const bool started = m_startWorker(workerInput(snapshot), this,
                                           [this](const SpotWorkerResult &result) { takeWorker(result, false); });
        // A worker that is already running is not an error: the skip is only logged, and 0 is
        // returned either way.
        if (!started)
            activityLog().append(clockNow() + QStringLiteral(":- Spots refresh skipped: the previous one is still running"));
        return 0;
    }
    const QString now = clockNow();
    try {
        const FirstNameLookup lookup = lookupFor(snapshot);
        const DbParams db = m_database();
        const std::shared_ptr<FirstNameCache> names = m_names;
        Fetch fetch = m_fetch ? m_fetch : Fetch([db](const TSettings &t, const FirstNameLookup &l, FirstNameCache &n) {
            return programSpotFetch(t, db, l, n);
        });
        // The window keeps painting and takes Stop; the commands that could ask again wait.
        SpotRefreshResult result = runTransfer([&] { return fetch(snapshot, lookup, *names); });
        logProblems(result.problems, now);
        if (result.newSpot)
            s.bmBeep = true;
        SpotRefreshReport report;
        report.table = result.table ? result.table : std::make_shared<const SpotTable>();
        report.newSpot = result.newSpot;
        replace(report);
        return int(report.table->count());
    } catch (const std::exception &e) {
        // An AppError gives its own message; any other exception gives its what() text.
        const AppError *app = dynamic_cast<const AppError *>(&e);
        activityLog().append(now + QStringLiteral(":- Spots not refreshed: ") +
                             (app ? app->message() : QString::fromUtf8(e.what())));
        return 0;
    }
}

bool SpotRefresher::refresh(const TSettings &snapshot, QObject *owner)
{
    if (m_busy)
        return false;
    m_owner = owner;
    // The window closed (or went) meanwhile: its result is dropped.
    const auto ownerGone = [this, owner] { return owner && m_owner != owner; };
    if (snapshot.brUseThreads) {
        // m_busy stays false when the worker could not start, so the window may ask again.
        m_busy = m_startWorker(workerInput(snapshot), this, [this, ownerGone](const SpotWorkerResult &result) {
            m_busy = false;
            if (!ownerGone())
                takeWorker(result, true);
        });
        return m_busy;
    }
    m_busy = true;
    auto outcome = std::make_shared<Outcome>();
    const FirstNameLookup lookup = lookupFor(snapshot);
    const std::shared_ptr<FirstNameCache> names = m_names;
    Fetch fetch = m_fetch;
    if (!fetch)
        fetch = [db = m_database()](const TSettings &t, const FirstNameLookup &l, FirstNameCache &n) {
            return programSpotFetch(t, db, l, n);
        };
    g_runningFetches.fetch_add(1);
    // Everything the thread uses is captured by value, so it touches no member of the refresher
    // while it runs.
    QThread *thread = QThread::create([fetch, snapshot, lookup, names, outcome] {
        try {
            outcome->result = fetch(snapshot, lookup, *names);
        } catch (const AppError &e) {
            outcome->failed = true;
            outcome->error = e.message();
        } catch (const std::exception &e) {
            outcome->failed = true;
            outcome->error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome->failed = true;
            outcome->error = QStringLiteral("unknown error");
        }
        // Reached after every outcome, since all exceptions are caught above.
        g_runningFetches.fetch_sub(1);
    });
    thread->setObjectName(QStringLiteral("SpotRefresh"));
    // Queued to the refresher, which outlives the windows; the window's part is dropped when it
    // has gone.
    connect(thread, &QThread::finished, this, [this, outcome, ownerGone] {
        m_busy = false;
        if (!ownerGone())
            takeInLine(*outcome, true);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

void SpotRefresher::forget(QObject *owner)
{
    if (m_owner == owner)
        m_owner = nullptr;
}

void SpotRefresher::takeInLine(const Outcome &outcome, bool byWindow)
{
    TSettings &s = settings();
    const QString now = clockNow();
    // Problems are logged even when the fetch failed.
    logProblems(outcome.result.problems, now);
    if (outcome.failed) {
        activityLog().append(now + QStringLiteral(":- Spots not refreshed: ") + outcome.error);
        s.bmBeep = false;
        emit refreshFailed();
        return;
    }
    SpotRefreshReport report;
    report.table = outcome.result.table ? outcome.result.table : std::make_shared<const SpotTable>();
    report.newSpot = outcome.result.newSpot;
    report.byWindow = byWindow;
    // Counted only on success, so the number in the log line is that of the tables installed.
    ++m_refreshes;
    s.dtLastSpot = report.table->newestTime();
    // The flag may already be set by an earlier in-line refresh; either that or this refresh's new
    // spot rings the sound.
    s.bmBeep = s.bmBeep || report.newSpot;
    QString line = now + QStringLiteral(":- Spots Refreshed (") + QString::number(m_refreshes) +
                   QStringLiteral("); Latest Spot: ") + latestSpotText(s.dtLastSpot);
    if (s.bmBeep) {
        line += QStringLiteral(" - New Spot");
        const QString wav = QDir(s.srExeDir).filePath(QStringLiteral("notify.wav"));
        // A missing sound file next to the program only skips the sound; the log line still says
        // New Spot.
        if (QFileInfo::exists(wav))
            soundPlayer().play(wav);
    }
    activityLog().append(line);
    s.bmBeep = false;
    replace(report);
}

void SpotRefresher::takeWorker(const SpotWorkerResult &result, bool byWindow)
{
    SpotTablePtr table;
    try {
        // Reads the spot file, plays the sound and writes the log line.
        table = OnUmSpotThreadComplete(result, settings(), m_refreshes + 1);
    } catch (const AppError &e) {
        activityLog().append(clockNow() + QStringLiteral(":- Spots not refreshed - Background Thread: ") + e.message());
    }
    // A caught AppError and a null return both end here in refreshFailed.
    if (!table) {
        emit refreshFailed();
        return;
    }
    ++m_refreshes;
    SpotRefreshReport report;
    report.table = std::move(table);
    report.newSpot = result.newSpot;
    report.worker = true;
    report.byWindow = byWindow;
    replace(report);
}

void SpotRefresher::replace(const SpotRefreshReport &report)
{
    // The global table is set before the signal, so slots that call spotTable() already see the
    // new one.
    setSpotTable(report.table);
    emit tableReplaced(report);
}

int SpotRefresher::addSpotsOf(const QString &sourceName)
{
    const SpotTablePtr current = spotTable();
    // -1 tells the caller that no table is open, which differs from a count of 0.
    if (!current)
        return -1;
    TSettings &s = settings();
    const QString now = clockNow();
    try {
        const SpotSource &source = spotSource(sourceName);
        SpotFetchSettings fetch = spotFetchSettings(s);
        // Only the named source is fetched. The current table is passed in, so its rows stay and
        // the new spots join them.
        fetch.sourcesOn = {source.name};
        const SpotServiceUrls urls = spotServiceUrls(s);
        const DbParams db = m_database();
        const FirstNameLookup lookup = lookupFor(s);
        const std::shared_ptr<FirstNameCache> names = m_names;
        SpotRefresh refresh = runTransfer([&] {
            return refreshSpotsNow(fetch, urls, db, lookup, SpotFetchMode::InLine, *current, names.get());
        });
        logProblems(refresh.problems, now);
        if (refresh.newSpot)
            s.bmBeep = true;
        SpotRefreshReport report;
        report.table = std::make_shared<const SpotTable>(std::move(refresh.table));
        report.newSpot = refresh.newSpot;
        replace(report);
        return int(report.table->count());
    } catch (const AppError &e) {
        activityLog().append(now + QStringLiteral(":- ") + sourceName + QStringLiteral(" spots: ") + e.message());
        // On failure the current table stays installed and its own count is returned.
        return int(current->count());
    }
}
