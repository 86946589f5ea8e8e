#pragma once

#include "platform/NetOffThread.h"

#include <QElapsedTimer>

#include <type_traits>
#include <utility>

// Long loops that keep the window alive (conversion batch, park-list analyses, relation
// lists) run through a LongLoop: while one is alive the main window disables the commands
// that could start the same work again (a second "Open ADIF", Exit, ...), each pump() lets
// the window paint and take the commands that are still allowed, and a request to close
// the window only sets the stop flag; the close is carried out after the last loop ends.
//
//     LongLoop loop;
//     for (const QString &file : files) {
//         if (loop.pump())   // the user chose "Stop Analysis/Update process" or closed the window
//             break;
//         convert(file);
//     }
//
// Each loop's owner says when it clears the stop flag (clearStop()).
class LongLoopHost
{
public:
    virtual ~LongLoopHost() = default;
    virtual void longLoopStarted() = 0;
    virtual void longLoopEnded() = 0;
    virtual void pumpMessages() = 0;
    virtual bool stopRequested() const = 0;
    virtual void clearStop() = 0;
    // Asks the running work to stop (a window closed under it, the program told to end).
    virtual void requestStop() {}
};

// Whether any work runs now that keeps the window painting in a nested loop: a long loop or a
// transfer off the window's thread (main thread).
bool workRunning();

// The main window while it exists; otherwise a host that pumps the application's events
// and keeps its own stop flag.
LongLoopHost &longLoopHost();
void setLongLoopHost(LongLoopHost *host); // nullptr: the plain host

class LongLoop
{
public:
    LongLoop();
    ~LongLoop();
    LongLoop(const LongLoop &) = delete;
    LongLoop &operator=(const LongLoop &) = delete;

    // Processes pending events; true when a stop was asked for.
    bool pump();
    // For loops whose steps take a millisecond or less: processes events at most every 50 ms
    // (each pass costs about as much as a step), but sees a stop at every call.
    bool pumpNowAndThen();
    bool stopRequested() const;
    // Waits `milliseconds` while the window keeps painting; true when a stop was asked for.
    bool pause(int milliseconds);
    // Whether any long loop runs now (main thread).
    static bool running();

private:
    LongLoopHost *m_host;
    QElapsedTimer m_sincePump;
};

// A blocking transfer made for a window (or a few in `work`): it runs on a worker thread as one
// long loop, so the window keeps painting, the commands that could start it again are disabled
// meanwhile, and "Stop Analysis/Update process" ends it at once: the transfer throws a NetError
// that says it was stopped, and the stop is taken. A stop asked before the transfer began
// belongs to the loop around it and is left to that loop. On any other thread the work simply
// runs in place.
template<typename F>
auto runTransfer(F &&work) -> std::invoke_result_t<F &>
{
    // A worker thread has no window to keep painting (and must not touch the main window's).
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    LongLoop loop;
    const bool earlierStop = loop.stopRequested();
    try {
        return runOffThread(std::forward<F>(work), QEventLoop::AllEvents,
                            [&loop, earlierStop] { return !earlierStop && loop.stopRequested(); });
    } catch (const NetError &e) {
        if (e.stopped())
            longLoopHost().clearStop();
        throw;
    }
}
