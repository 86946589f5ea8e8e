#include "platform/NetOffThread.h"

namespace {
// Main thread only, like the loops it counts.
int g_depth = 0;
} // namespace

bool offThreadWorkRunning()
{
    return g_depth > 0;
}

detail::OffThreadWorkScope::OffThreadWorkScope()
{
    ++g_depth;
}

detail::OffThreadWorkScope::~OffThreadWorkScope()
{
    --g_depth;
}
