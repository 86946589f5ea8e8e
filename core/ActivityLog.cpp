/*
 * Holds the process-wide activity log behind a swappable seam, falling back to one in-memory log
 * made on first use.
 */
#include "core/ActivityLog.h"

#include "platform/Seam.h"

namespace {
Seam<ActivityLog> g_log{+[]() -> ActivityLog & { return startupActivityLog(); }};
}

MemoryActivityLog &startupActivityLog()
{
    static MemoryActivityLog log;
    return log;
}

ActivityLog &activityLog()
{
    return g_log.get();
}

void setActivityLog(ActivityLog *log)
{
    g_log.set(log);
}
