#pragma once

#include "database/Db.h"
#include "services/parksnpeaks/ParksnPeaks.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotTable.h"

#include <QMetaType>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

struct TSettings;

// Everything the spot worker thread reads, copied before it starts: it never touches the
// live settings.
struct SpotWorkerInput
{
    SpotFetchSettings settings;
    SpotServiceUrls urls;
    DbParams db;
    QString exportDir;      // srExportDir: the spot file goes there
    FirstNameLookup lookup; // empty: the thread's own ParksnPeaks users lookup
    std::shared_ptr<FirstNameCache> names; // the run's names; empty: this refresh's only
};
SpotWorkerInput spotWorkerInput(const TSettings &s, const DbParams &db);

// How a run ended. A run that fails still ends with a result, so that the window's busy flag
// is cleared and the next refresh can start.
struct SpotWorkerResult
{
    bool ok = false;
    QString filePath; // the spot file written (ok only)
    int spots = 0;
    bool newSpot = false; // bmBeep of the run
    QString error;        // why it failed
    QStringList problems; // what went wrong without stopping the run
};
Q_DECLARE_METATYPE(SpotWorkerResult)

// The thread's own first-name lookup: GET /api/users/<CALLSIGN>. "No Match", an empty or
// unreadable reply, a reply without "alsoKnownAs" and a failed request all give an empty name.
QString workerFirstName(const ParksnPeaksConfig &config, const QString &callsign);

// The work of one run on the calling thread: its own database connection, the POTA and
// ParksnPeaks fetches, names and counts, and FilteredSpots.csv in the export folder.
// Never throws.
SpotWorkerResult runSpotWorker(const SpotWorkerInput &input);

// The spot worker thread. It deletes itself when it has finished; nobody waits for it.
class TSWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit TSWorkerThread(SpotWorkerInput input);

signals:
    // Emitted once, from the worker, after the spot file is complete (or the run failed).
    void spotThreadComplete(const SpotWorkerResult &result);

protected:
    void run() override;

private:
    SpotWorkerInput m_input;
};

// Starts the worker unless one is running (they all write the same file): false when one
// is. `onComplete` runs on `receiver`'s thread when the run ends, unless `receiver` is gone
// by then.
bool GetSpotsThread(SpotWorkerInput input, QObject *receiver, std::function<void(const SpotWorkerResult &)> onComplete);
bool spotWorkerRunning();

// The log line's words after "Latest Spot: " for the newest spot (UTC): its time and "UTC", or
// "none" when the list is empty.
QString latestSpotText(const QDateTime &newest);

// The main thread's side of a finished run (the handler of the worker's message): reads
// the spot file into a new table, sets dtLastSpot to its newest spot (invalid when empty),
// plays notify.wav on a new spot and writes the log line for refresh number
// `refreshCount`. A failed run leaves dtLastSpot, logs why and gives nullptr. Throws AppError
// when the file cannot be read.
SpotTablePtr OnUmSpotThreadComplete(const SpotWorkerResult &result, TSettings &s, int refreshCount);
