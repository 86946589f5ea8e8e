#pragma once

#include "spotting/SpotRefresh.h"

#include <QString>

// How the main window asks for a spots refresh.
struct SpotRefreshRequest
{
    // The current program's prefix: the POTA parks of that program pass the reference filter
    // besides those of Australia and New Zealand.
    QString programPrefix;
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
    // The spots of one source (spotSources()) join the current spot table; its row count, -1
    // when there is no table (nothing is done then).
    virtual int addSpotsOf(const QString &sourceName)
    {
        Q_UNUSED(sourceName);
        return -1;
    }
    // The refresher the Merged Spots window asks too; none without spot services.
    virtual SpotRefresher *refresher() { return nullptr; }
};

SpotFeed &spotFeed();
void setSpotFeed(SpotFeed *feed); // nullptr: none

// The program's: the online probe `CheckOnline` and the one spot refresher, in line (off the
// window's thread, while it keeps painting) or on the spot worker thread (`brUseThreads`).
class OnlineSpotFeed : public SpotFeed
{
public:
    // `database`: where the refresh reads names and counts; unset, the main connection's.
    explicit OnlineSpotFeed(std::function<DbParams()> database = {});

    bool checkOnline() override;
    int refreshSpots(const SpotRefreshRequest &request) override;
    int addSpotsOf(const QString &sourceName) override;
    SpotRefresher *refresher() override { return &m_refresher; }

    // The main window's first-name lookup (online lookups), for every refresh.
    void setFirstNameLookup(FirstNameLookup lookup) { m_refresher.setFirstNameLookup(std::move(lookup)); }

private:
    SpotRefresher m_refresher;
};

// The Merged Spots window's caption `stSpotsInView` for `rows` rows (0 when the table is not
// open) and the refresh interval `spotRefreshMs`: in whole minutes, or in seconds when it is
// under a minute.
QString spotsInViewCaption(int rows, int spotRefreshMs);
