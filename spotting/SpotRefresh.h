#pragma once

#include "spotting/SpotTable.h"
#include "spotting/SpotWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

struct DbParams;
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

// Fetches the spots of one refresh. Runs on a worker thread with a copy of the settings and
// touches no window.
using SpotRefreshFunction = std::function<SpotRefreshResult(const TSettings &settings)>;

// The program's refresh in line: the services the settings switch on, asked at once; the
// rows with first names, never-hunted marks and worked counts, read on a connection of the
// calling thread to the database `db`. Runs on the window's worker thread.
SpotRefreshResult inLineSpotRefresh(const TSettings &settings, const DbParams &db);

// The refresh of the main connection's database as it is now; none without a data module.
SpotRefreshFunction programSpotRefresh();

// Starts the spot worker thread on a copy of the settings; its result reaches `onComplete` on
// `receiver`'s thread unless `receiver` is gone. False when a worker is running already.
using SpotWorkerStarter = std::function<bool(const TSettings &settings, QObject *receiver,
                                             std::function<void(const SpotWorkerResult &)> onComplete)>;

// The spot worker thread on the main connection's database; none without a data module.
SpotWorkerStarter programSpotWorker();
