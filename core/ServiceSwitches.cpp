/*
 * Keeps the installed service switches in one process-wide list; each reader gets its own copy.
 */
#include "core/ServiceSwitches.h"

namespace {
QList<ServiceSwitch> g_switches;
} // namespace

QList<ServiceSwitch> serviceSwitches()
{
    return g_switches;
}

void setServiceSwitches(QList<ServiceSwitch> switches)
{
    g_switches = std::move(switches);
}
