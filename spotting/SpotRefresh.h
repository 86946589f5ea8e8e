#pragma once

#include "database/Db.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotTable.h"
#include "spotting/SpotWorker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TSettings;

// The spots of one refresh and whether one of them is newer than the newest of the refresh
// before (the new-spot sound).
struct SpotRefreshResult
{
    SpotTablePtr table;
    bool newSpot = false;
    // What went wrong on the way (a service that did not answer, a spot that was skipped):
    // lines for the activity log.
    QStringList problems;
};

// A refresh that has replaced the current spot table.
struct SpotRefreshReport
{
    SpotTablePtr table;
    bool newSpot = false;
    bool worker = false;   // read from the spot worker thread's file
    bool byWindow = false; // asked by the Merged Spots window (its timer or Refresh)
};
Q_DECLARE_METATYPE(SpotRefreshReport)

// The one road by which the spots are refreshed, for the main window's "Spots" and for the
// Merged Spots window's timer and Refresh alike. It owns the run's first names, the fetch off
// the caller's thread (or the spot worker thread, brUseThreads), the current spot table and the
// log lines of a refresh. Main thread; it outlives the windows that ask it.
class SpotRefresher : public QObject
{
    Q_OBJECT
public:
    // One in-line refresh: the services, names (the lookup, through `names`) and worked counts.
    // Runs off the main thread on a copy of the settings.
    using Fetch = std::function<SpotRefreshResult(const TSettings &snapshot, const FirstNameLookup &lookup,
                                                  FirstNameCache &names)>;
    // Starts the spot worker thread; false when one runs already.
    using WorkerStart =
        std::function<bool(SpotWorkerInput input, QObject *receiver, std::function<void(const SpotWorkerResult &)>)>;

    // `database`: where names and counts are read; unset, the main connection's.
    explicit SpotRefresher(std::function<DbParams()> database = {}, QObject *parent = nullptr);
    ~SpotRefresher() override;

    // Tests put fakes of the services here; unset, the program's.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setWorkerStart(WorkerStart start) { m_startWorker = std::move(start); }
    // The first-name lookup; unset, the online lookups with the settings of the moment.
    void setFirstNameLookup(FirstNameLookup lookup) { m_lookup = std::move(lookup); }

    // The main window's "Spots": waits with the window painting and replaces the table; its row
    // count. With brUseThreads it starts the worker and gives 0: the table comes later. Errors
    // go to the activity log (0).
    int refreshNow(const TSettings &snapshot);
    // The Merged Spots window's refresh: starts it and returns; the table comes through
    // tableReplaced, or refreshFailed. False when a refresh of the window runs already. A result
    // that arrives after `owner` is gone is dropped.
    bool refresh(const TSettings &snapshot, QObject *owner);
    // The window that asked is closing: the result of its refresh under way is dropped.
    void forget(QObject *owner);
    // "Test SFTP": the spots of the source of that name join the current table; its row count,
    // -1 without a table.
    int addSpotsOf(const QString &sourceName);

    // Refreshes since the Merged Spots window opened (the log lines count them).
    int refreshCount() const { return m_refreshes; }
    void resetRefreshCount() { m_refreshes = 0; }
    // Whether a refresh the window asked for is under way.
    bool busy() const { return m_busy; }
    // In-line refreshes whose fetch still runs, in every refresher.
    static int runningFetches();

signals:
    void tableReplaced(const SpotRefreshReport &report);
    // The refresh ended without a new table (the reason is in the activity log).
    void refreshFailed();

private:
    struct Outcome;
    FirstNameLookup lookupFor(const TSettings &s) const;
    SpotWorkerInput workerInput(const TSettings &snapshot) const;
    void takeInLine(const Outcome &outcome, bool byWindow);
    void takeWorker(const SpotWorkerResult &result, bool byWindow);
    void replace(const SpotRefreshReport &report);

    std::function<DbParams()> m_database;
    Fetch m_fetch;
    WorkerStart m_startWorker;
    FirstNameLookup m_lookup;
    std::shared_ptr<FirstNameCache> m_names = std::make_shared<FirstNameCache>();
    int m_refreshes = 0;
    bool m_busy = false;
    QPointer<QObject> m_owner; // the window whose refresh runs
};

// The program's in-line fetch: refreshSpotsNow() on `db`.
SpotRefreshResult programSpotFetch(const TSettings &snapshot, const DbParams &db, const FirstNameLookup &lookup,
                                   FirstNameCache &names);
