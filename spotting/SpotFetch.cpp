/*
 * Fetches spots from every source that is switched on in parallel, turns each reply into table
 * rows and adds first names and worked counts. refreshSpotsNow drives a refresh: fetchSpotReplies
 * runs the requests on a pool of threads that stay alive and waits for all of them. A SpotFetcher
 * over a database connection owned by this thread then runs buildSpotTable, which feeds each reply
 * to addSpots and, in worker mode, ends with fillNamesAndCounts. Callsigns that neither the names
 * table nor the cache knows are collected, looked up together, and the rows are built once more
 * with the answers. Failures become problem lines instead of exceptions, except a database that
 * cannot be opened.
 */
#include "spotting/SpotFetch.h"

#include "core/Clock.h"
#include "core/Reg.h"
#include "core/ServiceConfig.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "services/parksnpeaks/PnpSpots.h"
#include "spotting/SpotStore.h"

#include <QSet>
#include <QThreadPool>

#include <future>
#include <limits>

namespace {

qint16 workedValue(int count)
{
    // Clamps to the qint16 range: a count of 40000 is stored as 32767.
    return qint16(qMin(count, int(std::numeric_limits<qint16>::max())));
}

QThreadPool &spotRequestPool()
{
    // Threads that stay: each keeps its own connection to a service alive between refreshes.
    // One per source asks for the spots; all of them ask for first names.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At most sixteen tasks run at once; further spot or name requests wait in the pool's
        // queue.
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

// Starts from each source's default switch; spotFetchSettings clears this list and uses the stored
// switches instead.
SpotFetchSettings::SpotFetchSettings()
{
    for (const SpotSource &source : spotSources())
        if (source.settings.switchDefault)
            sourcesOn << source.name;
}

void SpotFetchSettings::setOn(const QString &source, bool on)
{
    // Removing first keeps the list free of duplicates: calling setOn(x, true) twice leaves x in
    // the list once.
    sourcesOn.removeAll(source);
    if (on)
        sourcesOn << source;
}

SpotFetchSettings spotFetchSettings(const TSettings &s)
{
    SpotFetchSettings f;
    // The defaults from the constructor are cleared, so a source whose stored switch is off stays
    // off even when its default is on.
    f.sourcesOn.clear();
    for (const SpotSource &source : spotSources())
        if (settingFlag(s, source.settings.switchKey, source.settings.switchDefault))
            f.sourcesOn << source.name;
    f.nSpotAge = s.nSpotAge;
    f.brIgnoreSOTASpots = s.brIgnoreSOTASpots;
    f.dtLastSpot = s.dtLastSpot;
    f.srProgramPrefix = s.srProgramPrefix;
    return f;
}

QString callsignForName(const QString &callsign)
{
    // Only a one-character suffix is removed: "VK2EG/P" becomes "VK2EG", "VK2EG/QRP" stays as it
    // is, and "/P" alone becomes empty.
    if (callsign.size() >= 2 && callsign.at(callsign.size() - 2) == QLatin1Char('/'))
        return callsign.left(callsign.size() - 2);
    return callsign;
}

SpotFetcher::SpotFetcher(SpotFetchSettings settings, SpotStore &store, FirstNameLookup lookup, SpotFetchMode mode)
    : m_settings(std::move(settings)), m_store(store), m_lookup(std::move(lookup)), m_mode(mode)
{
}

QDateTime SpotFetcher::cutOff(int minutes)
{
    // For example, minutes 30 at 12:00 UTC gives 11:30 UTC.
    return appClock().utcNow().addSecs(-qint64(minutes) * 60);
}

std::optional<QString> FirstNameCache::find(const QString &callsign) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    const auto it = m_names.constFind(callsign);
    if (it == m_names.constEnd())
        return std::nullopt;
    // An empty name is a "no name" answer and expires after kNoNameRetrySeconds: asked at 10:00,
    // it is treated as unknown from 10:30 on. A non-empty name never expires.
    if (it->name.isEmpty() && it->askedUtc.addSecs(kNoNameRetrySeconds) <= appClock().utcNow())
        return std::nullopt;
    return it->name;
}

void FirstNameCache::insert(const QString &callsign, const QString &name)
{
    // The time is read before the lock is taken; inserting a callsign again replaces its answer
    // and its time.
    const QDateTime now = appClock().utcNow();
    std::lock_guard<std::mutex> g(m_mutex);
    m_names.insert(callsign, Answer{name, now});
}

// Looks in order at the names already settled in this fetcher, then the names table, then either
// the cache or a direct lookup. A cache miss gives an empty name for now and lists the callsign
// for the batch lookup. Whatever is found, empty included, goes into m_names, so each callsign is
// resolved once per fetcher and is listed as unknown at most once.
QString SpotFetcher::firstName(const QString &callsign)
{
    const auto known = m_names.constFind(callsign);
    if (known != m_names.constEnd())
        return *known;
    QString name;
    if (const std::optional<QString> stored = m_store.storedFirstName(callsign)) {
        name = *stored;
    } else if (m_nameCache) {
        if (const std::optional<QString> cached = m_nameCache->find(callsign))
            name = *cached;
        else
            m_unknownNames << callsign;
    } else if (m_lookup) {
        try {
            name = m_lookup(callsign);
        } catch (...) {
            // An unknown name; the spot stays.
        }
    }
    m_names.insert(callsign, name);
    return name;
}

void SpotFetcher::noteSpotTime(const QDateTime &t, qint64 graceSeconds)
{
    // With no earlier refresh, any added spot counts as new. With dtLastSpot 12:00:00 and 90
    // seconds of grace, a spot at 12:01:30 is not new but one at 12:01:31 is.
    if (!m_settings.dtLastSpot.isValid() || t > m_settings.dtLastSpot.addSecs(graceSeconds))
        m_newSpot = true;
}

void SpotFetcher::dropOneOldSpot(SpotTable &table, const QDateTime &cutOff) const
{
    // Only in line mode, and only when the table holds exactly one row older than the cut-off, is
    // that row removed; a table of two or more rows keeps its old rows.
    if (m_mode == SpotFetchMode::InLine && table.count() == 1 && table.at(0).actTime < cutOff)
        table.clear();
}

bool SpotFetcher::refusedWhole(const QString &service, const QString &refused)
{
    // An empty reason means the reply was taken; otherwise the service gets one problem line and
    // the caller adds none of its spots.
    if (refused.isEmpty())
        return false;
    m_problems << service + QStringLiteral(" spots: ") + refused;
    m_lastObjects = 0;
    return true;
}

void SpotFetcher::reportSkipped(const QString &service, int skipped, int notObjects)
{
    // There is nothing to report when every object was read. If nothing was unreadable and the
    // reply held no objects, the rejections mean the reply was not a list. Otherwise one line
    // gives the total: 2 unreadable plus 1 rejected reads "3 spot(s) could not be read".
    if (skipped + notObjects == 0)
        return;
    if (skipped == 0 && m_lastObjects == 0)
        m_problems << service + QStringLiteral(" spots: the reply is not a list of spots");
    else
        m_problems << service + QStringLiteral(" spots: %1 spot(s) could not be read").arg(skipped + notObjects);
}

void SpotFetcher::storeFailed(const QString &service, const AppError &error, int &failed)
{
    // The counter rises on every failure, even when the line is already listed.
    ++failed;
    // One line per cause: a broken connection fails every spot the same way.
    const QString line = service + QStringLiteral(" spots: ") + error.message();
    if (!m_problems.contains(line))
        m_problems << line;
}

std::optional<qint16> SpotFetcher::workedCount(const SpotWorkedCountOf &worked, const QString &mode)
{
    // None gives no value, so the row keeps the Worked value it has. NotCounted gives -1, and the
    // other cases ask the store and clamp the count.
    switch (worked.count) {
    case SpotWorkedCount::InModeAtReference:
        return workedValue(m_store.wwffWorked(mode, worked.reference));
    case SpotWorkedCount::AtPotaPark:
        return workedValue(m_store.potaWorked(worked.reference));
    case SpotWorkedCount::AtPotaParkFirstRow:
        return workedValue(m_store.potaSpotWorked(worked.reference));
    case SpotWorkedCount::NotCounted:
        return qint16(-1);
    case SpotWorkedCount::None:
        break;
    }
    return std::nullopt;
}

void SpotFetcher::addSpots(const SpotSource &source, const QByteArray &reply, SpotTable &table)
{
    const SpotListFilter filter{m_settings.brIgnoreSOTASpots, m_settings.srProgramPrefix};
    ListedSpots list = source.read(reply, filter);
    if (refusedWhole(source.name, list.refused))
        return;
    const SpotRowRules &rules = source.rules;
    // A source's own positive age limit takes the place of the user's: with ageMinutes 0 and
    // nSpotAge 30, spots newer than 30 minutes are kept.
    const QDateTime cut = cutOff(rules.ageMinutes > 0 ? rules.ageMinutes : m_settings.nSpotAge);
    const bool inLine = m_mode == SpotFetchMode::InLine;
    int dbFailed = 0;
    QList<SpotRecord> added; // sorted in once: a reply of many spots costs no more than its sort
    // The callsigns in the table, as stored.
    QSet<QString> calls;
    // The set is seeded with the rows already in the table, so such a source skips activators that
    // are already listed, including those added from an earlier source's reply.
    if (rules.firstSpotPerActivator)
        for (const SpotRecord &row : table.rows())
            calls.insert(row.actCallSign);
    for (const ListedSpot &s : list.spots) {
        // A spot exactly at the cut-off is dropped, as is an activator already listed for a source
        // that keeps the first spot only.
        if (!(s.time > cut) || (rules.firstSpotPerActivator && calls.contains(s.callsign)))
            continue;
        // A database error while building one spot drops only that spot; storeFailed logs each
        // distinct message once.
        try {
            SpotRecord r;
            r.actTime = s.time;
            r.actID = s.id;
            r.actMode = s.mode;
            r.actFreq = s.frequency;
            r.actSpotter = s.spotter;
            r.actSiteID = s.siteId;
            r.actCallSign = s.callsign;
            r.actClass = s.cls;
            r.altClass = s.altClass;
            r.actLocation = s.location;
            r.altLocation = s.altLocation;
            r.actComments = s.comments;
            r.WWFFid = s.wwffId;
            // Only in line mode are names, "*" marks and "&amp;" decoding done here; worker rows
            // get their names later in fillNamesAndCounts.
            if (inLine) {
                r.actName = firstName(callsignForName(s.activator));
                // An activator never hunted before is shown as "*VK2EG".
                if (rules.markUnhunted && !m_store.huntedBefore(s.callsign))
                    r.actCallSign = QLatin1Char('*') + s.callsign;
                if (rules.decodeAmpersands)
                    r.actComments.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            }
            // The worker's pass counts by the stored class; a summit without a park is never counted.
            if (inLine || s.worked == SpotWorkedCount::NotCounted)
                r.Worked = workedCount({s.worked, s.workedKey}, r.actMode);
            noteSpotTime(s.time, rules.newSpotGraceSeconds);
            r.clip();
            if (rules.firstSpotPerActivator)
                calls.insert(r.actCallSign);
            added << std::move(r);
        } catch (const AppError &e) {
            storeFailed(source.name, e, dbFailed);
        }
    }
    list.spots = QList<ListedSpot>(); // gone before the rows are sorted in
    table.insert(std::move(added));
    // Read by reportSkipped: zero objects with nothing unreadable marks a reply that is not a
    // list.
    m_lastObjects = list.objects;
    dropOneOldSpot(table, cut);
    reportSkipped(source.name, list.unreadable, list.rejected);
}

void SpotFetcher::fillNamesAndCounts(SpotTable &table)
{
    // updateRow edits each row in place, by its index.
    for (qsizetype i = 0; i < table.count(); ++i) {
        table.updateRow(i, [this](SpotRecord &r) {
            r.actName = firstName(callsignForName(r.actCallSign));
            // The source whose row it is says how it is counted.
            for (const SpotSource &source : spotSources()) {
                if (!source.storedWorked)
                    continue;
                const SpotWorkedCountOf worked = source.storedWorked(r.actClass, r.actSiteID, r.WWFFid);
                if (worked.count == SpotWorkedCount::None)
                    continue;
                if (const std::optional<qint16> count = workedCount(worked, r.actMode))
                    r.Worked = count;
                break;
            }
        });
    }
}

SpotServiceUrls spotServiceUrls(const TSettings &s)
{
    SpotServiceUrls u;
    for (const SpotSource &source : spotSources())
        u.addresses.insert(source.name,
                           settingText(s, source.settings.addressKey, source.settings.addressDefault));
    u.net = netConfig(s);
    return u;
}

ParksnPeaksConfig SpotServiceUrls::parksnPeaks() const
{
    ParksnPeaksConfig c;
    // The base URL is the ParksnPeaks spot source's address.
    c.baseUrl = address(pnpSpotSource().name);
    c.net = net;
    return c;
}

QList<ServiceSwitch> spotSourceSwitches()
{
    QList<ServiceSwitch> switches;
    for (const SpotSource &source : spotSources())
        switches << ServiceSwitch{source.settings.switchKey, source.settings.switchDefault,
                                  source.settings.switchCaption, source.settings.switchPage};
    return switches;
}

SpotReplies fetchSpotReplies(const SpotServiceUrls &urls, const SpotFetchSettings &settings, SpotFetchMode mode)
{
    const QList<SpotSource> &sources = spotSources();
    SpotReplies replies;
    // One slot per source, so each index matches spotSources(); sources that are not asked keep an
    // empty optional.
    replies.replies.resize(sources.size());
    std::vector<std::pair<qsizetype, std::future<QByteArray>>> jobs;
    // The pool's requests end on the caller's stop too (a refresh the user stops).
    const std::atomic_bool *stop = transferStopFlag();
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const SpotSource &source = sources[i];
        // Sources switched off, and for the worker those it does not run, are never requested.
        if (!settings.isOn(source.name) || (mode == SpotFetchMode::Worker && !source.inWorker))
            continue;
        // The packaged_task is shared because QThreadPool::start needs a copyable callable; the
        // request, address and network settings are copied into it, and its future carries back
        // the reply or the exception.
        auto task = std::make_shared<std::packaged_task<QByteArray()>>(
            [request = source.request, address = urls.address(source.name), net = urls.net] {
                return request(address, net);
            });
        jobs.emplace_back(i, task->get_future());
        spotRequestPool().start([task, stop] {
            // The task stores any exception in its future instead of throwing, so the reset after
            // it always runs and the next task on that thread starts without this refresh's flag.
            setTransferStopFlag(stop);
            (*task)();
            setTransferStopFlag(nullptr);
        });
    }
    // Waits on each future in turn, in the sources' order. Every exception becomes a failure line,
    // which is why this function never throws.
    for (auto &[i, result] : jobs) {
        try {
            replies.replies[i] = result.get();
        } catch (const ServiceError &e) {
            // The cause alone: the line starts with the service already.
            replies.failures << sources[i].name + QStringLiteral(" spots: ") + e.cause();
        } catch (const std::exception &e) {
            replies.failures << sources[i].name + QStringLiteral(" spots: ") + QString::fromUtf8(e.what());
        } catch (...) {
            replies.failures << sources[i].name + QStringLiteral(" spots: the request failed");
        }
    }
    return replies;
}

void buildSpotTable(SpotFetcher &fetcher, const SpotReplies &replies, SpotFetchMode mode, SpotTable &table)
{
    // Request failures are listed before the problems of any reply.
    for (const QString &failure : replies.failures)
        fetcher.addProblem(failure);
    const QList<SpotSource> &sources = spotSources();
    // Bounded by both sizes, so a list of replies shorter than the list of sources is still read.
    for (qsizetype i = 0; i < sources.size() && i < replies.replies.size(); ++i) {
        const SpotSource &source = sources[i];
        // A reply without a value, because the source was not asked or its request failed, is
        // skipped.
        if (replies.replies[i] && (mode == SpotFetchMode::InLine || source.inWorker))
            fetcher.addSpots(source, *replies.replies[i], table);
    }
    if (mode == SpotFetchMode::Worker)
        fetcher.fillNamesAndCounts(table);
}

namespace {

// Asks the lookup for every callsign at once on the refresh's pool; the answers by callsign.
// An answer goes into `cache`; a lookup that throws counts as no name for this refresh only.
QHash<QString, QString> lookUpFirstNames(const QStringList &callsigns, const FirstNameLookup &lookup,
                                         FirstNameCache &cache)
{
    std::vector<std::future<QString>> results;
    results.reserve(size_t(callsigns.size()));
    for (const QString &callsign : callsigns) {
        // The lookup and callsign are copied into each task; these tasks share the pool with the
        // spot requests.
        auto task = std::make_shared<std::packaged_task<QString()>>([lookup, callsign] { return lookup(callsign); });
        results.push_back(task->get_future());
        spotRequestPool().start([task] { (*task)(); });
    }
    QHash<QString, QString> names;
    for (qsizetype i = 0; i < callsigns.size(); ++i) {
        QString name;
        // A lookup that throws gives an empty name here but nothing in the cache, so it is asked
        // again at the next refresh. An empty answer is cached and asked again after
        // kNoNameRetrySeconds.
        try {
            name = results[size_t(i)].get();
            cache.insert(callsigns[i], name);
        } catch (...) {
            // An unknown name; the spot stays.
        }
        names.insert(callsigns[i], name);
    }
    return names;
}

} // namespace

SpotRefresh refreshSpotsNow(const SpotFetchSettings &settings, const SpotServiceUrls &urls, const DbParams &db,
                            const FirstNameLookup &lookup, SpotFetchMode mode, const SpotTable &rows,
                            FirstNameCache *names)
{
    // A copy, so that the caller's settings keep the sources the worker excludes switched on.
    SpotFetchSettings asked = settings;
    // The sources the worker thread does not run are off for it.
    if (mode == SpotFetchMode::Worker)
        for (const SpotSource &source : spotSources())
            if (!source.inWorker)
                asked.setOn(source.name, false);
    const SpotReplies replies = fetchSpotReplies(urls, asked, mode);

    // The connection has a name of this thread's own. It is closed after the try whether or not
    // the refresh threw, and the error is rethrown only after that.
    const QString connection = threadConnectionName(QStringLiteral("spots"));
    SpotRefresh out;
    std::exception_ptr error;
    try {
        // Every copy of the connection is gone before it is closed.
        const QSqlDatabase conn = openDatabase(connection, db);
        SpotStore store(conn);
        FirstNameCache thisRefresh;
        // With no cache given, the answers last for this refresh only.
        FirstNameCache &cache = names ? *names : thisRefresh;
        // Each build starts a new fetcher and starts again from `rows`, so the second build
        // replaces the first one's table, new-spot flag and problems instead of adding to them.
        auto build = [&](const QHash<QString, QString> &answers) {
            SpotFetcher fetcher(asked, store, lookup, mode);
            // Without a lookup no cache is set, so firstName uses neither and unknownNames stays
            // empty: only one build runs.
            if (lookup)
                fetcher.takeNamesFrom(&cache);
            fetcher.knowNames(answers);
            out.table = rows;
            buildSpotTable(fetcher, replies, mode, out.table);
            out.newSpot = fetcher.newSpot();
            out.problems = fetcher.problems();
            return fetcher.unknownNames();
        };
        // Callsigns new to this run are asked for together; the rows are then built again with
        // their names (a few milliseconds against one round trip per name).
        const QStringList unknown = build({});
        // In the second build, knowNames puts the answers first in firstName's order, ahead of the
        // names table and the cache.
        if (!unknown.isEmpty())
            build(lookUpFirstNames(unknown, lookup, cache));
    } catch (...) {
        error = std::current_exception();
    }
    closeDatabase(connection);
    if (error)
        std::rethrow_exception(error);
    return out;
}
