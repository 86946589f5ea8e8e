#pragma once

#include <QDateTime>

// The one source of "now"; tests replace it (FakeClock in tests/support/fakes).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    virtual QDateTime utcNow() const { return QDateTime::currentDateTimeUtc(); }
};

Clock &appClock();
void setClock(Clock *c); // nullptr restores the system clock
