#pragma once

#include "spotting/Respot.h"
#include "spotting/ui/PnPSpots.h"

#include <QSqlDatabase>

#include <functional>

// The Merged Spots window's posting, contact logging and re-spotting, each with the live
// settings: the POTA QRT spot, the deletion of one's own ParksnPeaks spot, "Log this Contact
// Now" (SOTA contacts kept on `db`) and "Re-spot this Activation". `shell` is the main window
// (its status line shows the re-spot); `reSpotActivation` carries a park on to the Spot
// Builder (unset: such re-spots stop after the status line).
PnPSpotsHooks spotPostingHooks(IShellWindow *shell, std::function<QSqlDatabase()> db,
                               std::function<void(const RespotValues &)> reSpotActivation);
