#pragma once

#include "services/parksnpeaks/ParksnPeaks.h"

struct TSettings;

// The program's online probe `CheckOnline`: can the internet's services be reached? Asked
// before work that needs the internet (the conversion batch's park-list check, the spots
// window, spot posting, contact forwarding); nothing is reported. Each service's own failure is
// left to the work that asks it, which names it: so ParksnPeaks answering at all, even with an
// error status or "No Match", means online, and only when it cannot be reached (no
// connection, name resolution, TLS, time-out) is the POTA API asked too; offline when neither
// answers. Called from the window's thread, the requests run on a worker thread while the
// window keeps painting; the caller disables the commands that could re-enter meanwhile.

// `config`: parksnPeaksConfig() of the settings, or a test's; `potaApiUrl`: the POTA API's
// address (empty: ParksnPeaks alone is asked).
bool CheckOnline(const ParksnPeaksConfig &config, const QString &potaApiUrl = QString());
// With the live settings.
bool CheckOnline();
