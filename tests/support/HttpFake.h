#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

// One request as the fake saw it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // as sent, still percent-encoded
    QByteArray path;   // decoded
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// An HTTP(S) server on 127.0.0.1 in the test process, serving replies set by the test and
// recording every request. TLS uses the test certificate (TestCert.h).
class HttpFake
{
public:
    enum class Scheme { Http, Https };

    explicit HttpFake(Scheme scheme = Scheme::Http);
    ~HttpFake();
    HttpFake(const HttpFake &) = delete;
    HttpFake &operator=(const HttpFake &) = delete;

    bool isListening() const { return m_port > 0; }
    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>" or "https://..."

    // The reply to `method` on the decoded `path`; anything not set gets 404 with an empty body.
    void setReply(const QByteArray &method, const QByteArray &path, int status, const QByteArray &body,
                  const QByteArray &contentType = "application/json");

    QList<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const; // empty when none came

    // A slow service: a request to `method` on a path starting with `path` is held, unanswered, until release() (or
    // the fake's end); `arrived` runs on the application's thread, queued, once it has come.
    void hold(const QByteArray &method, const QByteArray &path, std::function<void()> arrived);
    void release();

private:
    struct Reply
    {
        int status;
        QByteArray body;
        QByteArray contentType;
    };

    Scheme m_scheme;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::map<std::pair<QByteArray, QByteArray>, Reply> m_replies;
    QList<RecordedRequest> m_requests;
    std::map<std::pair<QByteArray, QByteArray>, std::function<void()>> m_held;
    std::condition_variable m_releasedCv;
    bool m_released = false;
};

// A socket on 127.0.0.1 that takes connections into its backlog but never answers:
// a request to it runs into the client's time-out.
class StalledServer
{
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer &) = delete;
    StalledServer &operator=(const StalledServer &) = delete;
    int port() const { return m_port; }
    // A client has connected and waits for an answer.
    bool hasWaitingConnection() const;

private:
    int m_fd = -1;
    int m_port = -1;
};

// A socket on 127.0.0.1 that accepts each connection and closes it at once, unanswered: a
// service whose server drops the line.
class ClosingServer
{
public:
    ClosingServer();
    ~ClosingServer();
    ClosingServer(const ClosingServer &) = delete;
    ClosingServer &operator=(const ClosingServer &) = delete;
    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

private:
    int m_fd = -1;
    int m_port = -1;
    std::thread m_thread;
};
