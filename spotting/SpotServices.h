#pragma once

#include <QString>

// What the main window's "Spots" command needs from the spot services: the online probe and
// a refresh of the spot table. The program installs its own at start; tests install a fake.
// Without an installed one this build has no spot services and the command does nothing.
class SpotServices
{
public:
    virtual ~SpotServices() = default;
    // False for the default: no spot services in this build.
    virtual bool available() const { return true; }
    virtual bool checkOnline() = 0;
    // Builds the spot table and fetches; its row count, -1 when the table is not open.
    virtual int refreshSpots() = 0;
};

SpotServices &spotServices();
void setSpotServices(SpotServices *services); // nullptr: none

// The program's: the online probe `CheckOnline`; the spot table is not part of this build yet.
class OnlineSpotServices : public SpotServices
{
public:
    bool checkOnline() override;
    int refreshSpots() override { return -1; }
};

// The Merged Spots window's caption `stSpotsInView` for `rows` rows (0 when the table is not
// open) and the refresh interval `spotRefreshMs`, in whole minutes.
QString spotsInViewCaption(int rows, int spotRefreshMs);
