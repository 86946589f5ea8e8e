#include "core/ActivityLog.h"

namespace {
ActivityLog *g_log = nullptr;
}

MemoryActivityLog &startupActivityLog()
{
    static MemoryActivityLog log;
    return log;
}

ActivityLog &activityLog()
{
    return g_log ? *g_log : startupActivityLog();
}

void setActivityLog(ActivityLog *log)
{
    g_log = log;
}
