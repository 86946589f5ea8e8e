#pragma once

#include "spotting/ui/PnPSpots.h"

struct DbParams;

// The program's refresh in line: the services the settings switch on, asked at once; the
// rows with first names, never-hunted marks and worked counts, read on a connection of the
// calling thread to the database `db`. Runs on the window's worker thread.
SpotRefreshResult inLineSpotRefresh(const TSettings &settings, const DbParams &db);

// The refresh of the main connection's database as it is now; none without a data module.
SpotRefreshFunction programSpotRefresh();
