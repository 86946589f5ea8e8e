/*
 * Gives tests three loopback servers. HttpFake serves HTTP or HTTPS with cpp-httplib on its own
 * thread, records each request, answers from a table keyed by method and path, with 404 and no
 * body otherwise, and can hold matching requests until release(); one mutex guards what the test
 * and that thread share. StalledServer listens but never accepts; ClosingServer accepts and closes
 * each connection at once.
 */
#include "HttpFake.h"

#include "TestCert.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Names match without regard to case; the first match wins and a missing header gives an empty
    // array.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpFake::HttpFake(Scheme scheme) : m_scheme(scheme)
{
    if (scheme == Scheme::Https) {
        const TestCert &cert = testCert();
        // Without a certificate the fake has no server and starts no thread.
        if (cert.certFile.isEmpty())
            return;
        m_server = std::make_unique<httplib::SSLServer>(cert.certFile.toLocal8Bit().constData(),
                                                        cert.keyFile.toLocal8Bit().constData());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }

    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        RecordedRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.target = QByteArray::fromStdString(req.target);
        r.path = QByteArray::fromStdString(req.path);
        r.body = QByteArray::fromStdString(req.body);
        for (const auto &h : req.headers)
            r.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
        Reply reply{404, {}, "text/plain"};
        {
            std::unique_lock<std::mutex> g(m_mutex);
            m_requests.append(r);
            // Holds match by method and path prefix; once m_released is set nothing is held.
            for (const auto &[key, arrived] : m_held) {
                if (m_released || key.first != r.method || !r.path.startsWith(key.second))
                    continue;
                if (arrived)
                    QMetaObject::invokeMethod(qApp, arrived, Qt::QueuedConnection);
                // The wait gives up the mutex, letting other requests be recorded, and returns
                // only after release().
                m_releasedCv.wait(g, [this] { return m_released; });
                break;
            }
            // Replies need the exact method and path; the path has no query, so /items?page=2 uses
            // the reply set for /items.
            auto it = m_replies.find({r.method, r.path});
            if (it != m_replies.end())
                reply = it->second;
        }
        res.status = reply.status;
        if (!reply.body.isEmpty())
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    };
    // One request per connection: a client's idle keep-alive connection would hold up stop().
    m_server->set_keep_alive_max_count(1);
    // The pattern .* sends every path of these five methods to the one handler.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);

    // Bound and listening before the thread starts: no start-up race.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // A failed bind starts no listening thread.
    if (m_port > 0)
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

HttpFake::~HttpFake()
{
    // Released first so a handler waiting on a hold returns; otherwise stop() and join would wait
    // on it.
    release();
    if (m_thread.joinable()) {
        // stop() acts only once the loop runs.
        for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server->stop();
        m_thread.join();
    }
}

QString HttpFake::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

void HttpFake::setReply(const QByteArray &method, const QByteArray &path, int status, const QByteArray &body,
                        const QByteArray &contentType)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_replies[{method, path}] = Reply{status, body, contentType};
}

void HttpFake::hold(const QByteArray &method, const QByteArray &path, std::function<void()> arrived)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Clearing m_released re-arms holding after an earlier release().
    m_released = false;
    m_held[{method, path}] = std::move(arrived);
}

void HttpFake::release()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_released = true;
        m_held.clear();
    }
    // Notified after unlocking; every waiting handler then sees m_released and goes on.
    m_releasedCv.notify_all();
}

QList<RecordedRequest> HttpFake::requests() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
}

RecordedRequest HttpFake::lastRequest() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last();
}

namespace {

// A socket listening on 127.0.0.1 at a free port; the port stays -1 when none could be had.
int listenOnLoopback(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Port 0 lets the system choose; *port is written only when bind, listen and getsockname all
    // succeed, yet the descriptor is returned either way.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        *port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

StalledServer::StalledServer()
{
    m_fd = listenOnLoopback(&m_port);
}

bool StalledServer::hasWaitingConnection() const
{
    pollfd p{m_fd, POLLIN, 0};
    // A zero timeout only checks: true when a connection waits in the backlog, which this server
    // never accepts.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

StalledServer::~StalledServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ClosingServer::ClosingServer()
{
    m_fd = listenOnLoopback(&m_port);
    if (m_port < 0)
        return;
    // The thread takes the descriptor by value and closes each client at once, unread, so clients
    // see the connection end.
    m_thread = std::thread([fd = m_fd] {
        // Ends when the socket is shut down by the destructor.
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client < 0)
                return;
            ::close(client);
        }
    });
}

QString ClosingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

ClosingServer::~ClosingServer()
{
    // Shutdown makes the blocked accept fail so the thread ends before join; close comes after,
    // once nothing uses the descriptor.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}
