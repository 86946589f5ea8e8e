#pragma once

#include <QDateTime>

// The one source of "now"; tests replace it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    virtual QDateTime utcNow() const { return QDateTime::currentDateTimeUtc(); }
};

class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime local) : m_now(std::move(local)) {}
    QDateTime now() const override { return m_now; }
    QDateTime utcNow() const override { return m_now.toUTC(); }
    void set(QDateTime t) { m_now = std::move(t); }
    void advanceSeconds(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

Clock &appClock();
void setClock(Clock *c); // nullptr restores the system clock
