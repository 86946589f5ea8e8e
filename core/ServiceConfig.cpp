#include "ServiceConfig.h"

#include "vexaConst.h"

NetConfig netConfig(const TSettings &s)
{
    NetConfig c;
    c.connectTimeoutMs = s.irNetConnectTimeout;
    c.totalTimeoutMs = s.irNetTimeout;
    c.caFile = s.srCAFile;
    return c;
}
