#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

// Lets the event loop run until `done` holds or `ms` have passed; whether it held. Use it as
// ASSERT_TRUE(waitUntil(...)): Qt's QTRY_ macros only return from the test function when they
// time out, which GoogleTest does not count as a failure.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
