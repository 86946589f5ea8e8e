/*
 * Holds the replaceable source of "now", defaulting to the system clock.
 */
#include "core/Clock.h"

#include "platform/Seam.h"

namespace {
Clock g_systemClock;
Seam<Clock> g_clock{g_systemClock};
}

Clock &appClock()
{
    return g_clock.get();
}

void setClock(Clock *c)
{
    g_clock.set(c);
}
