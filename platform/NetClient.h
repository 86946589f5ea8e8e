#pragma once

#include "platform/Errors.h"
#include "platform/SecretMask.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>

// The program's one network client: HTTP(S), FTP with explicit TLS and SMTP over libcurl.
//
// Every request runs on the calling thread and blocks until it ends. Each thread keeps one
// curl handle for its requests, so keep-alive connections are reused between them; a NetClient
// object only holds the configuration and may be copied freely, also into worker threads.
// To keep a window painting during a transfer, wrap the call in runOffThread() (NetOffThread.h).
//
// Certificates are always verified. `caFile` adds one more trusted certificate (the system's
// store stays in use); it never turns checking off.
//
// A failed request throws a NetError (a ServiceError) that names the service of the
// configuration: the error handler reports it in one line, never as a program fault.

struct NetConfig
{
    static constexpr int DefaultConnectTimeoutMs = 15000;
    static constexpr int DefaultTransferTimeoutMs = 60000;
    static constexpr qint64 DefaultMaxReplyBytes = 64 * 1024 * 1024;
    static constexpr int DefaultRequestLimitMs = 10 * 60 * 1000;
    static constexpr int DefaultRequestsInFlight = 4;
    static constexpr int MaxRequestsInFlight = 16;

    // Each value of 0 or less means its default: no setting can switch a limit off.
    int connectTimeoutMs = DefaultConnectTimeoutMs;
    // A transfer that moves no data for this long is cut (a stalled peer, a reply that never
    // comes). Counted in whole seconds.
    int totalTimeoutMs = DefaultTransferTimeoutMs;
    // The most one request may take from start to end, however it keeps moving (a peer that
    // drips a byte a second); far above any real transfer.
    int requestLimitMs = DefaultRequestLimitMs;
    // The most bytes a reply may hold once decoded (a compressed reply counts unpacked), so
    // that no server can fill the memory or the disk; a reply past it fails.
    qint64 maxReplyBytes = DefaultMaxReplyBytes;
    // The most requests of one batch (NetClient::sendBatch) on the wire at once; 1 asks one
    // after another. At most MaxRequestsInFlight.
    int requestsInFlight = DefaultRequestsInFlight;
    QString caFile;
    QString userAgent;
    // The outside service the requests go to, as the user knows it ("POTA", "ParksnPeaks"):
    // every error names it.
    QString service;
};

// The configuration with the service named.
NetConfig forService(NetConfig config, const QString &service);

// What libcurl is told for a configuration: the defaults in place of values of 0 or less.
struct NetLimits
{
    long connectTimeoutMs;
    long lowSpeedLimitBytes; // per second, averaged by libcurl over the last few seconds
    long lowSpeedTimeSeconds;
    long requestLimitMs;
    qint64 maxReplyBytes;
};
NetLimits netLimits(const NetConfig &config);

// The browser user agent the online services have always been sent.
QString browserUserAgent();

// A failed transfer: no connection, name resolution, TLS, time-out, refused log-in or file, a
// reply larger than the limit (curl code CURLE_FILESIZE_EXCEEDED), a transfer stopped by the
// user (stopped()), or through sendChecked() an HTTP error status. send() itself returns a
// reply with an error status like any other reply.
class NetError : public ServiceError
{
public:
    NetError(QString service, QString cause, int curlCode, long httpStatus = 0, bool stopped = false)
        : ServiceError(std::move(service), std::move(cause)), m_curlCode(curlCode), m_httpStatus(httpStatus),
          m_stopped(stopped)
    {
    }
    // The libcurl result code (CURLcode); 0 when the request was refused before it went out
    // or the peer answered with an error status.
    int curlCode() const { return m_curlCode; }
    long httpStatus() const { return m_httpStatus; }
    bool stopped() const { return m_stopped; }

private:
    int m_curlCode;
    long m_httpStatus;
    bool m_stopped;
};

// While `flag` is set, every transfer of the calling thread ends at once with a NetError that
// says it was stopped; nullptr: none. runOffThread() installs its stop flag on its worker.
void setTransferStopFlag(const std::atomic_bool *flag);
// The calling thread's stop flag, for handing on to the threads that work for it.
const std::atomic_bool *transferStopFlag();

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QString url;
    HttpHeaders headers;
    QByteArray body;
    // Texts that must never show in an error (keys inside the address or the body).
    QStringList secrets;
};

struct HttpReply
{
    long status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The last value of a header, name compared without case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    QString text() const { return QString::fromUtf8(body); }
};

// What a batch of requests came to: the replies of its leading requests, in the order of the
// requests, and why the request after them failed (none when every request it started
// answered, or when it stopped starting them in time).
struct HttpBatchResult
{
    QList<HttpReply> replies;
    std::exception_ptr error;
    // How many were allowed on the wire at the end: fewer than at the start after a refusal.
    int inFlight = 0;
};

struct HttpBatchOptions
{
    // No request starts after this many milliseconds of the batch (those on the wire finish);
    // 0 or less: every request is sent.
    int startWithinMs = 0;
    // At most this many on the wire (a service refused an earlier batch); 0 or less: as the
    // configuration says.
    int maxInFlight = 0;
    // Told on the batch's thread each time a refusing service is waited for: one line for the
    // activity log naming the service, its host and the wait.
    std::function<void(const QString &line)> onWait;
};

// The longest a batch waits for a refusing service; a service that asks for longer fails the
// request instead.
constexpr qint64 kMaxRetryWaitMs = 60 * 1000;

// How long a service that answers HTTP 429 or 503 asks to be left alone before it is asked
// again: its Retry-After (seconds or an HTTP date) when it gives one, else one second doubled
// for each earlier refusal (at most kMaxRetryWaitMs). A Retry-After may ask for more.
qint64 retryWaitMs(const QByteArray &retryAfter, int refusalsBefore, const QDateTime &nowUtc);

struct FtpAccount
{
    QString host;
    int port = 21;
    QString user;
    QString password;
};

struct FtpEntry
{
    QString name;
    QDateTime modified; // UTC; invalid when the server gave no time
    qint64 size = -1;
    bool isFolder = false;
};

struct SmtpAccount
{
    QString host;
    int port = 587;
    QString user;     // empty: no authentication
    QString password;
};

struct MailAttachment
{
    QString filePath;
    QString fileName; // name shown to the reader; empty: the file's own name
};

struct MailMessage
{
    QString from;      // "address" or "Display Name <address>"
    QStringList to;
    QStringList cc;
    QString replyTo;   // empty: no Reply-To header
    QString subject;
    QString html;      // empty: a plain-text message
    QString plainText;
    // The two copies (multipart/alternative) wrapped in a multipart/related part of type
    // "multipart/alternative", as the log mail is laid out.
    bool relatedBody = false;
    QList<MailAttachment> attachments;
    QDateTime date;    // invalid: now
};

class NetClient
{
public:
    explicit NetClient(NetConfig config = {});
    const NetConfig &config() const { return m_config; }

    // HTTP(S). Redirects are not followed; a 3xx is returned like any other reply.
    HttpReply send(const HttpRequest &request) const;
    // As send(), but a reply whose status is not 2xx throws a NetError naming the status.
    HttpReply sendChecked(const HttpRequest &request) const;
    HttpReply get(const QString &url, const HttpHeaders &headers = {}) const;
    HttpReply post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                   const HttpHeaders &headers = {}) const;
    HttpReply put(const QString &url, const QByteArray &body, const QByteArray &contentType,
                  const HttpHeaders &headers = {}) const;
    HttpReply del(const QString &url, const HttpHeaders &headers = {}) const;

    // Several HTTP requests, up to config().requestsInFlight on the wire at once, each reply
    // checked as sendChecked() checks it. The connections are kept for the next batch, so
    // requests to one host share them (one batch at a time uses that pool). A reply of HTTP 429
    // or 503 is asked again after retryWaitMs() (said through options.onWait), with fewer
    // requests in flight for the rest of the batch; the fifth such reply to one request, or one
    // that asks for a wait longer than kMaxRetryWaitMs, is its failure. The first request that fails
    // ends the batch: none starts after it and the later ones on the wire are dropped. A stop
    // (setTransferStopFlag) drops every transfer at once; it is the failure of the first
    // request without a reply.
    HttpBatchResult sendBatch(const QList<HttpRequest> &requests, const HttpBatchOptions &options = {}) const;

    // FTP with explicit TLS on the control and the data connection, passive mode, binary
    // transfers (files keep their bytes). Remote paths use "/"; a leading "/" starts at the
    // server's root, otherwise at the account's log-in folder.
    //
    // The download goes to a temporary file beside `localPath` that replaces it only when
    // complete: a failed download leaves the old file as it was.
    void ftpGet(const FtpAccount &account, const QString &remotePath, const QString &localPath) const;
    // Missing folders on the way are created.
    void ftpPut(const FtpAccount &account, const QString &localPath, const QString &remotePath) const;
    // The folder's entries with their times (MLSD); "." and ".." are left out.
    QList<FtpEntry> ftpList(const FtpAccount &account, const QString &remoteFolder) const;
    // Creates the folder and its missing parents; an existing folder is fine.
    void ftpMakeFolder(const FtpAccount &account, const QString &remoteFolder) const;
    // Fails when the folder cannot be entered.
    void ftpCheckFolder(const FtpAccount &account, const QString &remoteFolder) const;

    // One message over SMTP. STARTTLS is required before anything else is said, so the log-in
    // never travels in clear; a server that does not offer it is refused.
    void sendMail(const SmtpAccount &account, const MailMessage &message) const;

private:
    NetConfig m_config;
};

// Percent-encodes one segment of a URL path or one query value: everything but the
// unreserved characters (letters, digits, "-", ".", "_", "~"), so "/" and "?" become data.
QByteArray encodePathSegment(const QString &value);

// A name from outside (a listing, a reply, a row) that may become a file name: not empty,
// no "/", "\", "..", no control characters, and no leading ":" (a Qt resource path).
bool isSafeFileName(const QString &name);

// A service or web site address from the settings, trimmed and without trailing "/", ready
// to take a path that starts with "/".
QString siteBase(const QString &site);

// Parses a MLSD listing (RFC 3659): one entry per line, facts, a blank, the name.
QList<FtpEntry> parseMlsdListing(const QByteArray &listing);

// What a reply says, for one line of a log: its first `maxChars` characters with every run of
// blanks, line breaks and control characters made one blank, and "..." when there was more. A
// reply of any size costs only the characters shown.
QString replyLine(QStringView reply, qsizetype maxChars = 200);

// A request as messages name it: the method and the address without user info or query
// values, every secret masked ("GET https://api.pota.app/programs").
QString requestLine(const HttpRequest &request);
