#include "OnlineProbe.h"

#include "NetOffThread.h"
#include "vexaConst.h"

ParksnPeaksConfig onlineProbeConfig(const TSettings &s)
{
    ParksnPeaksConfig c;
    c.net.connectTimeoutMs = s.irNetConnectTimeout;
    c.net.totalTimeoutMs = s.irNetTimeout;
    c.net.caFile = s.srCAFile;
    return c;
}

bool CheckOnline(const ParksnPeaksConfig &config)
{
    // checkOnline() never throws; the copy keeps the worker off the caller's objects.
    return runOffThread([config] { return ParksnPeaks(config).checkOnline(); });
}

bool CheckOnline()
{
    return CheckOnline(onlineProbeConfig(settings()));
}
