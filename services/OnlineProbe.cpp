#include "services/OnlineProbe.h"

#include "core/ShellLoop.h"
#include "core/vexaConst.h"

bool CheckOnline(const ParksnPeaksConfig &config)
{
    // checkOnline() never throws; the copy keeps the worker off the caller's objects.
    return runTransfer([config] { return ParksnPeaks(config).checkOnline(); });
}

bool CheckOnline()
{
    return CheckOnline(parksnPeaksConfig(settings()));
}
