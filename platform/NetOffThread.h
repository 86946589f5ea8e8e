#pragma once

#include "platform/NetClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` (a blocking transfer, say) on a worker thread while the calling thread keeps
// processing its events, so a window goes on painting; returns its result or rethrows its
// exception on the calling thread.
//
// Re-entry: while the local event loop runs, clicks and timers of the window are delivered.
// The window disables the commands that could start another request before the call and
// enables them after it; or it passes QEventLoop::ExcludeUserInputEvents to hold user input
// back until the transfer ends (timers still fire and must check their own busy flag).
//
// `stopRequested`, when given, is asked a few times a second while the work runs; once it
// answers true, the worker's transfers end at once (setTransferStopFlag) with a NetError that
// says they were stopped.
//
// Called from a thread other than the application's main thread, or without an application
// object, the work simply runs in place.
//
// offThreadWorkRunning() says whether such work runs now: windows are not closed under it.
bool offThreadWorkRunning();

namespace detail {
struct OffThreadWorkScope
{
    OffThreadWorkScope();
    ~OffThreadWorkScope();
    OffThreadWorkScope(const OffThreadWorkScope &) = delete;
    OffThreadWorkScope &operator=(const OffThreadWorkScope &) = delete;
};
} // namespace detail

template<typename F>
auto runOffThread(F &&work, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents,
                  const std::function<bool()> &stopRequested = {}) -> std::invoke_result_t<F &>
{
    using T = std::invoke_result_t<F &>;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();

    const detail::OffThreadWorkScope running;
    std::exception_ptr error;
    std::atomic_bool stop{false};
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    QThread *thread = QThread::create([&] {
        setTransferStopFlag(&stop);
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        setTransferStopFlag(nullptr);
    });
    QEventLoop loop;
    // Queued: the signal comes from the worker, the loop lives here.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer poll;
    if (stopRequested) {
        const auto check = [&] {
            if (stopRequested())
                stop = true;
        };
        check();
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(50);
    }
    thread->start();
    loop.exec(flags);
    poll.stop();
    thread->wait();
    delete thread;
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
