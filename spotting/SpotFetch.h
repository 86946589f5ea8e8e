#pragma once

#include "core/ServiceSwitches.h"
#include "platform/NetClient.h"
#include "services/SpotObjects.h"
#include "services/SpotSources.h"
#include "services/parksnpeaks/ParksnPeaks.h"
#include "spotting/SpotTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

struct TSettings;
class AppError;
class SpotStore;

// What a spots refresh reads of the settings, copied so that a refresh on another thread
// never sees them change.
struct SpotFetchSettings
{
    // Each source with its default switch (spotSources()).
    SpotFetchSettings();

    QStringList sourcesOn;         // the names of the sources switched on
    int nSpotAge = 30;             // minutes
    bool brIgnoreSOTASpots = true; // SOTA spots only for VK and ZL summits
    QDateTime dtLastSpot;          // UTC; invalid before the first refresh
    QString srProgramPrefix;       // the current program's: its POTA parks pass besides VK and ZL

    bool isOn(const QString &source) const { return sourcesOn.contains(source); }
    void setOn(const QString &source, bool on);
};
SpotFetchSettings spotFetchSettings(const TSettings &s);

// The first name an online service knows for a callsign; empty when it knows none. Called
// from the refresh's thread. An exception it throws counts as an empty name.
using FirstNameLookup = std::function<QString(const QString &callsign)>;

// The first names the online lookup gave during this run, so that a callsign is asked once per
// run. A "no name" answer is kept for kNoNameRetrySeconds only: someone who registers a name
// meanwhile gets it at a later refresh. Any thread.
class FirstNameCache
{
public:
    static constexpr qint64 kNoNameRetrySeconds = 30 * 60;

    // The name kept for the callsign; nothing when it was never asked, or when the answer was
    // "no name" and is old enough to be asked again.
    std::optional<QString> find(const QString &callsign) const;
    void insert(const QString &callsign, const QString &name);

private:
    struct Answer
    {
        QString name;
        QDateTime askedUtc;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Answer> m_names;
};

// In line: the rows of the window's own refresh (names, "*" marks, "&amp;" replaced and worked
// counts while fetching). Worker: the rows of the spot worker thread (none of those while
// fetching; its pass fills names and counts by the stored class; no CQGMA spots).
enum class SpotFetchMode { InLine, Worker };

// The callsign without a portable suffix of one character ("VK2EG/P" -> "VK2EG").
QString callsignForName(const QString &callsign);

// Turns service replies into spot rows. One object per refresh: it remembers the names it
// has looked up (once per callsign) and whether a new spot arrived.
class SpotFetcher
{
public:
    SpotFetcher(SpotFetchSettings settings, SpotStore &store, FirstNameLookup lookup, SpotFetchMode mode);

    // Adds the spots of one reply of `source` that pass its filters and the age limit, with
    // names, "*" marks and worked counts as the mode has them. A malformed object skips only
    // itself and is counted in problems().
    void addSpots(const SpotSource &source, const QByteArray &reply, SpotTable &table);
    // The worker's pass after its fetches: names, and worked counts by the stored class as each
    // source counts its rows (SpotSource::storedWorked).
    void fillNamesAndCounts(SpotTable &table);

    // A spot later than dtLastSpot (a POTA spot later by more than 90 seconds) was added.
    bool newSpot() const { return m_newSpot; }
    // What went wrong, one line each, for the activity log.
    const QStringList &problems() const { return m_problems; }
    void addProblem(const QString &line) { m_problems << line; }

    // Cut-off of the age filter: now (UTC) less `minutes`.
    static QDateTime cutOff(int minutes);

    // Online names from `cache` only: a callsign neither the names table nor the cache knows
    // gets no name and is listed in unknownNames(), to be asked for all at once.
    void takeNamesFrom(const FirstNameCache *cache) { m_nameCache = cache; }
    const QStringList &unknownNames() const { return m_unknownNames; }
    // Names this refresh already has (answers to the unknown names).
    void knowNames(const QHash<QString, QString> &names) { m_names.insert(names); }

private:
    QString firstName(const QString &callsign);
    std::optional<qint16> workedCount(const SpotWorkedCountOf &worked, const QString &mode);
    void noteSpotTime(const QDateTime &t, qint64 graceSeconds);
    void dropOneOldSpot(SpotTable &table, const QDateTime &cutOff) const;
    void reportSkipped(const QString &service, int skipped, int notObjects);
    // A reply over the limits of a spot list: one problem line, no spot.
    bool refusedWhole(const QString &service, const QString &refused);
    void storeFailed(const QString &service, const AppError &error, int &failed);

    SpotFetchSettings m_settings;
    SpotStore &m_store;
    FirstNameLookup m_lookup;
    SpotFetchMode m_mode;
    QHash<QString, QString> m_names;
    const FirstNameCache *m_nameCache = nullptr;
    QStringList m_unknownNames;
    bool m_newSpot = false;
    QStringList m_problems;
    int m_lastObjects = 0;
};

// Where the services are and how to reach them.
struct SpotServiceUrls
{
    QMap<QString, QString> addresses; // by source name
    NetConfig net;

    QString address(const QString &source) const { return addresses.value(source); }
    // The ParksnPeaks users lookup of the spot worker thread: ParksnPeaks' address with these
    // network settings.
    ParksnPeaksConfig parksnPeaks() const;
};
SpotServiceUrls spotServiceUrls(const TSettings &s);

// The switches of spotSources() (services/SpotSources.h) as the Preferences window shows them, in the list's order.
QList<ServiceSwitch> spotSourceSwitches();

// The replies of one refresh, one per source in the list's order; a source not asked or whose
// request failed has none.
struct SpotReplies
{
    QList<std::optional<QByteArray>> replies;
    QStringList failures; // one line per failed request
};

// Asks the sources the settings switch on (and, for the worker, those it runs), all at once, each on a thread of a small pool
// that keeps its connections alive between refreshes. Blocks until all have answered or
// failed; never throws.
SpotReplies fetchSpotReplies(const SpotServiceUrls &urls, const SpotFetchSettings &settings,
                             SpotFetchMode mode = SpotFetchMode::InLine);

// Fills `table` from the replies in the sources' order, then, for the worker, the pass of
// names and counts.
void buildSpotTable(SpotFetcher &fetcher, const SpotReplies &replies, SpotFetchMode mode, SpotTable &table);

struct DbParams;

// One whole refresh on the calling thread: the requests, then the rows, with a database
// connection of the calling thread's own (opened from `db` and closed again). For a window,
// call it through runOffThread(). Throws DbError when the database cannot be opened.
struct SpotRefresh
{
    SpotTable table;
    bool newSpot = false; // bmBeep
    QStringList problems;
};
// `rows` are the spots the table starts from (a fetch that adds to the current table). The names
// the lookup is asked for go out all at once, on the refresh's pool; `names` keeps its answers
// for later refreshes (none: for this refresh only).
SpotRefresh refreshSpotsNow(const SpotFetchSettings &settings, const SpotServiceUrls &urls, const DbParams &db,
                            const FirstNameLookup &lookup, SpotFetchMode mode, const SpotTable &rows = {},
                            FirstNameCache *names = nullptr);
