#include "reference/RequestRounds.h"

#include "core/ActivityLog.h"
#include "core/ShellLoop.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {
// Long enough to keep every request slot busy, short enough that the log follows the requests.
constexpr int kRoundMs = 500;
// Only so much of the list is handed to one round.
constexpr qsizetype kRoundRequests = 1000;

// Only the window's thread has a stop to ask for; elsewhere the rounds run in place.
bool stopAsked()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && longLoopHost().stopRequested();
}
} // namespace

RequestRounds::RequestRounds(NetClient client, QList<HttpRequest> requests)
    : m_client(std::move(client)), m_requests(std::move(requests))
{
}

HttpReply RequestRounds::take(qsizetype index)
{
    if (index < m_first || index >= m_requests.size())
        throw AppError(QStringLiteral("A request was taken out of order."));
    const qsizetype inHand = index - m_first;
    if (inHand > m_replies.size() || (inHand == m_replies.size() && !m_error))
        fetchFrom(index);
    const qsizetype at = index - m_first;
    if (at == m_replies.size()) {
        if (!m_error)
            throw AppError(QStringLiteral("A request got no reply."));
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    return m_replies[at];
}

void RequestRounds::fetchFrom(qsizetype index)
{
    m_first = index;
    m_replies.clear();
    m_error = nullptr;
    // A stop asked as the last round ended, or between rounds, ends the run here: the round's
    // own transfer would leave it to the loop around it. The stop is taken, as a transfer takes it.
    if (stopAsked()) {
        longLoopHost().clearStop();
        m_error = std::make_exception_ptr(
            NetError(m_client.config().service, QStringLiteral("The requests were stopped."), 0, 0, true));
        return;
    }
    const QList<HttpRequest> round = m_requests.mid(index, kRoundRequests);
    try {
        runTransfer([client = m_client, &round, &replies = m_replies, &inFlight = m_inFlight] {
            HttpBatchOptions options;
            options.startWithinMs = kRoundMs;
            options.maxInFlight = inFlight;
            options.onWait = [](const QString &line) { activityLog().append(line); };
            HttpBatchResult result = client.sendBatch(round, options);
            replies = std::move(result.replies);
            inFlight = result.inFlight;
            if (result.error)
                std::rethrow_exception(result.error);
        });
    } catch (...) {
        m_error = std::current_exception();
    }
}
