#include "core/ServiceConfig.h"

#include "core/vexaConst.h"

NetConfig netConfig(const TSettings &s)
{
    NetConfig c;
    c.connectTimeoutMs = s.irNetConnectTimeout;
    c.totalTimeoutMs = s.irNetTimeout;
    c.maxReplyBytes = s.irNetMaxReplyBytes;
    c.caFile = s.srCAFile;
    return c;
}
