#include "services/OnlineProbe.h"

#include "core/ServiceConfig.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"

ParksnPeaksConfig onlineProbeConfig(const TSettings &s)
{
    ParksnPeaksConfig c;
    c.baseUrl = s.srPnPBaseUrl;
    c.net = netConfig(s);
    return c;
}

bool CheckOnline(const ParksnPeaksConfig &config)
{
    // checkOnline() never throws; the copy keeps the worker off the caller's objects.
    return runTransfer([config] { return ParksnPeaks(config).checkOnline(); });
}

bool CheckOnline()
{
    return CheckOnline(onlineProbeConfig(settings()));
}
