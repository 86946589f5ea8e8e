#pragma once

#include "platform/NetClient.h"

#include <QList>

#include <exception>

// The replies to a run's per-park requests, fetched ahead of the run a few at once
// (NetClient::sendBatch) on a worker thread, in rounds of about half a second, so that the
// window keeps painting, Stop ends a round at once, and the activity log follows the requests
// closely. The run takes the replies in the order of the requests; a request that failed
// throws its error when the run takes it, at the park where a request made alone would have
// failed. A stop is taken as runTransfer() takes it (core/ShellLoop.h); a stop that came after
// a round's requests had ended is taken before the next round asks for anything. The caller
// keeps a LongLoop alive across the rounds, so that no round clears the stop of the run.
class RequestRounds
{
public:
    RequestRounds(NetClient client, QList<HttpRequest> requests);

    qsizetype size() const { return m_requests.size(); }
    // The reply to request `index`; indexes are taken in increasing order (some may be skipped).
    HttpReply take(qsizetype index);

private:
    void fetchFrom(qsizetype index);

    NetClient m_client;
    QList<HttpRequest> m_requests;
    qsizetype m_first = 0; // the request of m_replies[0]
    QList<HttpReply> m_replies;
    std::exception_ptr m_error; // of the request after the replies in hand
    int m_inFlight = 0;         // fewer than the configuration's once the service refused some
};
