#pragma once

#include "core/AppException.h"

#include <functional>
#include <stdexcept>

// Errors of a command never cross the event loop: they go to the application's handler.
// True when the work ran to its end.
inline bool guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        AppException(e);
    } catch (...) {
        AppException(std::runtime_error("Unknown error"));
    }
    return false;
}
