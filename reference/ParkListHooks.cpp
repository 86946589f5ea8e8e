#include "reference/ParkListHooks.h"

// One set of hooks for the whole run, made on first use.
ParkListHooks &parkListHooks()
{
    static ParkListHooks hooks;
    return hooks;
}
