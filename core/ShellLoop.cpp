/*
 * Counts the live LongLoop objects in g_running and sends every pump and stop query to the host
 * from longLoopHost(), which is the plain host below until setLongLoopHost installs another. A
 * LongLoop keeps the host it found at construction, so a host swapped while a loop runs does not
 * reach that loop.
 */
#include "core/ShellLoop.h"

#include "platform/Seam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// Host used when no window is set: it has nothing to enable or disable, so start and end do
// nothing, and it pumps events only once a QCoreApplication exists.
class PlainHost : public LongLoopHost
{
public:
    void longLoopStarted() override {}
    void longLoopEnded() override {}
    void pumpMessages() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    bool stopRequested() const override { return m_stop; }
    void clearStop() override { m_stop = false; }
    void requestStop() override { m_stop = true; }

private:
    bool m_stop = false;
};

PlainHost g_plainHost;
int g_running = 0;
Seam<LongLoopHost> g_host{g_plainHost};

} // namespace

LongLoopHost &longLoopHost()
{
    return g_host.get();
}

void setLongLoopHost(LongLoopHost *host)
{
    g_host.set(host);
}

LongLoop::LongLoop() : m_host(&longLoopHost())
{
    ++g_running;
    m_host->longLoopStarted();
}

LongLoop::~LongLoop()
{
    m_host->longLoopEnded();
    --g_running;
}

bool LongLoop::running()
{
    return g_running > 0;
}

bool workRunning()
{
    return LongLoop::running() || offThreadWorkRunning();
}

bool LongLoop::pump()
{
    m_host->pumpMessages();
    return m_host->stopRequested();
}

bool LongLoop::pumpNowAndThen()
{
    // An invalid timer marks the first call, which always pumps; e.g. calls at 0, 30 and 55 ms
    // pump at 0 and 55 only.
    if (!m_sincePump.isValid() || m_sincePump.elapsed() >= 50) {
        m_sincePump.start();
        return pump();
    }
    return m_host->stopRequested();
}

bool LongLoop::stopRequested() const
{
    return m_host->stopRequested();
}

bool LongLoop::pause(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (pump())
            return true;
        // Sleeps in slices of 1 to 20 ms, never past the deadline. The pump after the loop means
        // even pause(0) processes events once and reports a stop.
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(milliseconds - timer.elapsed(), 1, 20)));
    }
    return pump();
}
