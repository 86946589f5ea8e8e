#pragma once

#include <QElapsedTimer>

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
};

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

private:
    LongLoopHost *m_host;
    QElapsedTimer m_sincePump;
};
