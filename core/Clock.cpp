#include "core/Clock.h"

namespace {
Clock g_systemClock;
Clock *g_clock = nullptr;
}

Clock &appClock()
{
    return g_clock ? *g_clock : g_systemClock;
}

void setClock(Clock *c)
{
    g_clock = c;
}
