#pragma once

#include "spotting/SpotFetch.h"
#include "spotting/SpotWorker.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// How the main window asks for a spots refresh.
struct SpotRefreshRequest
{
    // The current program's prefix: the POTA parks of that program pass the reference filter
    // besides those of Australia and New Zealand.
    QString programPrefix;
    // Where the end of a run of the spot worker thread (brUseThreads) is reported: on
    // `receiver`'s thread, unless the receiver is gone by then. Unset: the result only
    // replaces the spot table.
    QPointer<QObject> receiver;
    std::function<void(const SpotWorkerResult &)> onThreadComplete;
};

// What the main window's "Spots" command needs from the spot services: the online probe and
// a refresh of the spot table. The program installs its own at start; tests install a fake.
// Without an installed one this build has no spot services and the command does nothing.
class SpotFeed
{
public:
    virtual ~SpotFeed() = default;
    // False for the default: no spot services in this build.
    virtual bool available() const { return true; }
    virtual bool checkOnline() = 0;
    // Builds the spot table and fetches; its row count, -1 when the table is not open. On the
    // spot worker thread the table stays empty until the run reports.
    virtual int refreshSpots(const SpotRefreshRequest &request) = 0;
    // "Test SFTP": the CQGMA fetch alone, into the current spot table; its row count, -1
    // when there is no table (nothing is done then).
    virtual int fetchCQGMASpots() { return -1; }
};

SpotFeed &spotFeed();
void setSpotFeed(SpotFeed *feed); // nullptr: none

// The program's: the online probe `CheckOnline` and the spots refresh of the main window,
// in line (off the window's thread, while it keeps painting) or on the spot worker thread
// (`brUseThreads`).
class OnlineSpotFeed : public SpotFeed
{
public:
    bool checkOnline() override;
    int refreshSpots(const SpotRefreshRequest &request) override;
    int fetchCQGMASpots() override;

    // The main window's first-name lookup (online lookups). Without one, the worker
    // thread's own ParksnPeaks users lookup is used.
    void setFirstNameLookup(FirstNameLookup lookup) { m_lookup = std::move(lookup); }

protected:
    // The database the refresh reads names and counts from: the main connection's.
    virtual DbParams spotDatabase() const;

private:
    FirstNameLookup firstNameLookup(const TSettings &s) const;

    FirstNameLookup m_lookup;
    // Names asked online during this run, for every later refresh, in line or on the worker.
    std::shared_ptr<FirstNameCache> m_firstNames = std::make_shared<FirstNameCache>();
    int m_threadRefreshes = 0;
};

// The Merged Spots window's caption `stSpotsInView` for `rows` rows (0 when the table is not
// open) and the refresh interval `spotRefreshMs`, in whole minutes.
QString spotsInViewCaption(int rows, int spotRefreshMs);
