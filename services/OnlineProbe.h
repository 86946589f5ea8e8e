#pragma once

#include "services/parksnpeaks/ParksnPeaks.h"

struct TSettings;

// The program's online probe `CheckOnline`: is the ParksnPeaks service reachable? Asked
// before work that needs the internet (the conversion batch's park-list check, the spots
// window, spot posting, contact forwarding); every failure reads as offline and nothing is
// reported. Called from the window's thread, the request runs on a worker thread while the
// window keeps painting; the caller disables the commands that could re-enter meanwhile.

// `config`: parksnPeaksConfig() of the settings, or a test's.
bool CheckOnline(const ParksnPeaksConfig &config);
// With the live settings.
bool CheckOnline();
