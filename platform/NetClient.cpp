/*
 * Wraps libcurl for the program's HTTP, FTP and SMTP traffic. A single request runs on the calling
 * thread's easy handle from threadHandle, which applyCommon and a protocol step set up anew. Each
 * reply goes through a ReplySink that caps its size, and each failure becomes a NetError with the
 * request's secrets masked. sendBatch drives many HTTP requests at once on a multi handle whose
 * slots share one connection pool, retries 429 and 503 refusals after the service's wait, and
 * returns the replies in order up to the first failure. A per-thread stop flag, read by libcurl's
 * progress callback and by the batch loop, cancels transfers from outside.
 */
#include "platform/NetClient.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

QString browserUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/97.0.4692.99 Safari/537.36");
}

// A setting at zero or below takes its default. The stall time is rounded up to whole seconds:
// 2500 ms gives 3 s and 1 ms gives 1 s, never 0.
NetLimits netLimits(const NetConfig &config)
{
    NetLimits l{};
    l.connectTimeoutMs = config.connectTimeoutMs > 0 ? config.connectTimeoutMs : NetConfig::DefaultConnectTimeoutMs;
    const qint64 stallMs = config.totalTimeoutMs > 0 ? config.totalTimeoutMs : NetConfig::DefaultTransferTimeoutMs;
    // libcurl counts this in seconds: round up, so a short setting never becomes "off".
    l.lowSpeedTimeSeconds = long(qMax<qint64>(1, (stallMs + 999) / 1000));
    // Any byte keeps a transfer alive: only a peer that has stopped sending is cut.
    l.lowSpeedLimitBytes = 1;
    l.requestLimitMs = config.requestLimitMs > 0 ? config.requestLimitMs : NetConfig::DefaultRequestLimitMs;
    l.maxReplyBytes = config.maxReplyBytes > 0 ? config.maxReplyBytes : NetConfig::DefaultMaxReplyBytes;
    return l;
}

// The config comes by value, so only the returned copy carries the service name.
NetConfig forService(NetConfig config, const QString &service)
{
    config.service = service;
    return config;
}

// Names match without regard to case. When a name comes more than once the last value wins; an
// absent name gives an empty array.
QByteArray HttpReply::header(const QByteArray &name) const
{
    QByteArray value;
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            value = h.second;
    return value;
}

// "/" is encoded too, as %2F, so a value never splits into two path segments.
QByteArray encodePathSegment(const QString &value)
{
    // QUrl keeps exactly the unreserved set of RFC 3986 by default.
    return QUrl::toPercentEncoding(value);
}

// Blanks go first, then every trailing slash: " host// " gives "host".
QString siteBase(const QString &site)
{
    QString base = site.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Any ".." anywhere refuses the name, so "a..b" is refused as well as "..".
bool isSafeFileName(const QString &name)
{
    // A leading ":" makes Qt take the name for a resource path, whatever folder it is joined to.
    if (name.isEmpty() || name == QLatin1String(".") || name.startsWith(QLatin1Char(':')) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Each line is "facts name", split at its first space, so a name may hold spaces; the facts are
// "key=value" pairs joined by ";". For "type=file;size=12; notes.txt" the entry is the file
// "notes.txt" of 12 bytes. Lines without a space, such as the empty one after the final line
// break, are skipped.
QList<FtpEntry> parseMlsdListing(const QByteArray &listing)
{
    QList<FtpEntry> entries;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray facts = line.left(space);
        FtpEntry e;
        e.name = QString::fromUtf8(line.mid(space + 1));
        QByteArray type;
        for (const QByteArray &fact : facts.split(';')) {
            const int eq = fact.indexOf('=');
            // A fact with no "=" or with an empty key is ignored; keys match without regard to
            // case.
            if (eq <= 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (key == "type") {
                type = value.toLower();
            } else if (key == "size") {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                // A size that is not a whole number leaves the entry's size as it was.
                if (ok)
                    e.size = n;
            } else if (key == "modify") {
                // YYYYMMDDHHMMSS[.sss], always UTC
                QDateTime t = QDateTime::fromString(QString::fromLatin1(value.left(14)), QStringLiteral("yyyyMMddHHmmss"));
                // Only the first 14 characters are read, so fractions of a second are dropped; an
                // unreadable time leaves modified as it was.
                if (t.isValid()) {
                    t.setTimeZone(QTimeZone::utc());
                    e.modified = t;
                }
            }
        }
        // The listed folder itself ("cdir"), its parent ("pdir") and the names "." and ".." are
        // left out. An entry with no type fact counts as a file.
        if (type == "cdir" || type == "pdir" || e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        e.isFolder = (type == "dir");
        entries.append(e);
    }
    return entries;
}

namespace {

// Set per thread, so a flag set on one thread stops only the transfers that thread runs; null
// means nothing stops them.
thread_local const std::atomic_bool *t_stopFlag = nullptr;

// Called by libcurl while a transfer runs, also while it waits for a peer that says nothing.
int checkStopFlag(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. fail() reports that as
    // a stop only while the flag is still set.
    return t_stopFlag && t_stopFlag->load() ? 1 : 0;
}

// call_once, so concurrent first requests start libcurl only once; nothing here shuts it down.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread: reused for every request of that thread so that its
// connection cache gives keep-alive.
struct ThreadHandle
{
    CURL *handle = nullptr;
    QString trust; // the CA file its cached connections were verified with
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ~ThreadHandle()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

ThreadHandle &threadHandle(const NetConfig &config)
{
    // thread_local: one handle per thread, freed by ~ThreadHandle when the thread ends.
    thread_local ThreadHandle t;
    // libcurl may hand an FTP or SMTP connection upgraded to TLS to a request with other trust
    // settings; a new handle keeps connections verified under one setting to that setting.
    if (t.handle && t.trust != config.caFile) {
        curl_easy_cleanup(t.handle);
        t.handle = nullptr;
    }
    t.trust = config.caFile;
    if (!t.handle) {
        globalInit();
        t.handle = curl_easy_init();
        if (!t.handle)
            throw NetError(config.service, QStringLiteral("The network library could not be started."),
                           CURLE_FAILED_INIT);
    } else {
        // curl_easy_reset clears every option but keeps the connection cache, so each request sets
        // all of its options again, starting with applyCommon.
        curl_easy_reset(t.handle);
    }
    // Cleared, so failureDetail never shows the text of an earlier failure.
    t.errorBuffer[0] = 0;
    return t;
}

struct SList
{
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

// With totalTimeoutMs at 30000, a transfer that brings less than 1 byte per second for 30 s is
// cut; requestLimitMs bounds the whole request whatever its speed.
void applyCommon(ThreadHandle &t, const NetConfig &c)
{
    CURL *h = t.handle;
    const NetLimits limits = netLimits(c);
    // No signals: libcurl's timeouts then work in any thread of a multithreaded program.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // A peer that stops sending (or never answers) is cut soon; one that keeps a transfer
    // alive a byte at a time is cut by the limit on the whole request.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedLimitBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.requestLimitMs);
    // Without 0 here libcurl would never call checkStopFlag.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStopFlag);
    // The FTP and SMTP replies to each command wait just as long.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.lowSpeedTimeSeconds);
    // Refused early when the peer announces the size; counted while it arrives otherwise.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxReplyBytes));
    // Setting the file keeps the system's certificate folder in use: it adds trust only.
    if (!c.caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(c.caFile).constData());
}

// The error buffer holds libcurl's own text for this transfer. When it is empty, the generic text
// of the code is used instead; either one is followed by "(curl error N)".
QString failureDetail(const ThreadHandle &t, CURLcode code)
{
    const QString detail = t.errorBuffer[0] ? QString::fromUtf8(t.errorBuffer).trimmed()
                                            : QString::fromUtf8(curl_easy_strerror(code));
    return QStringLiteral("%1 (curl error %2)").arg(detail).arg(int(code));
}

// The message is masked with the given secrets before it is thrown. A callback abort counts as a
// stop, marked by the last NetError argument, only while the stop flag is still set.
[[noreturn]] void fail(const NetConfig &c, const ThreadHandle &t, CURLcode code, const QString &what,
                       const QStringList &secrets)
{
    if (code == CURLE_ABORTED_BY_CALLBACK && t_stopFlag && t_stopFlag->load())
        throw NetError(c.service, redactSecrets(QStringLiteral("%1 was stopped.").arg(what), secrets), int(code), 0,
                       true);
    throw NetError(c.service, redactSecrets(QStringLiteral("%1 failed: %2").arg(what, failureDetail(t, code)), secrets),
                   int(code));
}

// Where a reply goes, with the count of its bytes as they arrive (decoded, when the peer
// compressed them): past the limit the transfer is stopped.
struct ReplySink
{
    explicit ReplySink(const NetConfig &config) : limit(netLimits(config).maxReplyBytes) {}
    // The buffer, the file or both may be set; writeReply feeds each one that is set.
    QByteArray *buffer = nullptr;
    SafeFile *file = nullptr;
    HttpHeaders *headers = nullptr;
    // The same limit applies to the body and to the header block, each counted on its own.
    qint64 limit;
    qint64 bodyBytes = 0;
    qint64 headerBytes = 0;
    bool overLimit = false;
    bool writeFailed = false;
};

// libcurl calls this with each chunk. The test is written as n > limit - bodyBytes so no sum can
// overflow. With a limit of 100, 90 bytes so far and a chunk of 20, 20 > 10 marks overLimit, and
// the 0 return makes libcurl end the transfer with a write error.
size_t writeReply(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<ReplySink *>(target);
    const qint64 n = qint64(size * count);
    if (n > sink->limit - sink->bodyBytes) {
        sink->overLimit = true;
        return 0; // libcurl stops the transfer
    }
    sink->bodyBytes += n;
    // The chunk goes into the buffer before the file write, so a file failure still leaves it
    // there.
    if (sink->buffer)
        sink->buffer->append(data, qsizetype(n));
    // A short file write sets writeFailed, which ftpGet reads so that it reports the file's error
    // rather than libcurl's.
    if (sink->file && sink->file->write(data, n) != n) {
        sink->writeFailed = true;
        return 0;
    }
    return size_t(n);
}

// A reply past the limit, whether libcurl refused it from its announced size or we stopped it.
void failIfTooLarge(const NetConfig &c, const ReplySink &sink, CURLcode code, const QString &what,
                    const QStringList &secrets)
{
    // Returns quietly for any other failure, and the caller goes on to its general report. Both
    // kinds of size failure are reported with the code CURLE_FILESIZE_EXCEEDED.
    if (!sink.overLimit && code != CURLE_FILESIZE_EXCEEDED)
        return;
    throw NetError(
        c.service,
        redactSecrets(
            QStringLiteral("%1 failed: the reply is larger than the limit of %2 bytes.").arg(what).arg(sink.limit),
            secrets),
        int(CURLE_FILESIZE_EXCEEDED));
}

// libcurl calls this once per header line, line break included, and trimming removes the line
// break. The blank line that ends the block has no colon and adds nothing.
size_t collectHeader(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<ReplySink *>(target);
    // The header block counts against the limit of its own: an endless one is refused too.
    if (qint64(size * count) > sink->limit - sink->headerBytes) {
        sink->overLimit = true;
        return 0;
    }
    sink->headerBytes += qint64(size * count);
    HttpHeaders *headers = sink->headers;
    QByteArray line(data, qsizetype(size * count));
    line = line.trimmed();
    // Redirects are not followed, so a second status line comes only after an interim reply such
    // as 100 Continue, and the headers of the last reply remain.
    if (line.startsWith("HTTP/")) {
        headers->clear(); // a new reply (after 100 Continue, for one)
    } else {
        const int colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, is dropped.
        if (colon > 0)
            headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

// The address as shown in texts: no user info, no query values.
QString displayUrl(const QString &url)
{
    QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("(invalid address)");
    return u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// ---- FTP

QStringList pathSegments(const QString &path)
{
    // Empty parts go, so "a//b/" gives "a" and "b", and "/" gives none.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// libcurl decodes the whole path, then splits it at "/" and enters each folder in turn
// (CWD a, CWD b); a leading "%2F" makes the first step "CWD /".
QByteArray ftpUrl(const FtpAccount &a, const QString &path, bool folder)
{
    QByteArray url = "ftp://";
    QString host = a.host;
    // An IPv6 literal such as ::1 gets brackets, so its colons are not read as the port separator.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    url += host.toUtf8() + ':' + QByteArray::number(a.port > 0 ? a.port : 21) + '/';
    const bool absolute = path.startsWith(QLatin1Char('/'));
    if (absolute)
        url += "%2F";
    const QStringList segments = pathSegments(path);
    QByteArrayList encoded;
    for (const QString &s : segments) {
        // "." and ".." are refused before any connection. Every other segment is percent-encoded,
        // so a "?" or "#" in a name stays part of that name.
        if (s == QLatin1String("..") || s == QLatin1String("."))
            throw AppError(QStringLiteral("The FTP path \"%1\" is not allowed.").arg(path));
        encoded.append(encodePathSegment(s));
    }
    url += encoded.join('/');
    // A relative path with no segments stays at the login folder: the bare "/" after the port.
    if (folder && (!segments.isEmpty() || absolute))
        url += '/';
    return url;
}

// For messages only: the host, the port as the account holds it, and the path; never the user or
// the password.
QString ftpDisplay(const FtpAccount &a, const QString &path)
{
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    return QStringLiteral("ftp://%1:%2%3").arg(a.host).arg(a.port).arg(p);
}

void applyFtp(ThreadHandle &t, const NetConfig &c, const FtpAccount &a, const QByteArray &url)
{
    applyCommon(t, c);
    CURL *h = t.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    // TLS is required: a server that cannot switch to it fails the request rather than going on in
    // clear, and AUTH TLS is asked for first.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    // Binary mode, so files arrive byte for byte.
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(h, CURLOPT_USERNAME, a.user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, a.password.toUtf8().constData());
}

// A read of 0 at the end of the file ends the upload; a read error aborts it.
size_t readFromFile(char *buffer, size_t size, size_t count, void *source)
{
    auto *file = static_cast<QFile *>(source);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// ---- SMTP

QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

// Only characters above 0x7e count against it; control characters pass as ASCII.
bool isAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 encoded words, each at most 75 characters, split between whole characters.
QByteArray encodeHeaderWords(const QString &text)
{
    if (isAscii(text))
        return text.toUtf8();
    QByteArrayList words;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        QString ch(text.at(i));
        // A surrogate pair is taken whole, so one character is never split between two words.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        const QByteArray bytes = ch.toUtf8();
        // 45 bytes encode to 60 Base64 characters, plus 12 for "=?UTF-8?B?" and "?=", 72 in all,
        // within the limit of 75. With two-byte characters a word takes 22 of them (44 bytes),
        // because a 23rd would make 46.
        if (chunk.size() + bytes.size() > 45) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
    // Readers drop the space between adjacent encoded words, so the text comes back without gaps.
    return words.join(' ');
}

struct MailAddress
{
    QString name;
    QString address;
};

// The last "<" and ">" pair holds the address, and the text before it is the name. With no such
// pair the whole line is the address; an empty line gives an empty address, which callers skip.
MailAddress parseAddress(const QString &raw)
{
    const QString s = oneLine(raw);
    const int open = s.lastIndexOf(QLatin1Char('<'));
    const int close = s.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) {
        QString name = s.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
            // A quoted string (RFC 5322): a quoted pair "\x" stands for x, so that quoting the
            // name again for the header does not escape it twice.
            QString plain;
            // Reads between the outer quotes. A backslash stands for the character after it, so
            // "a\"b" gives a"b; a backslash just before the closing quote is kept as it is.
            for (qsizetype i = 1; i + 1 < name.size(); ++i) {
                if (name.at(i) == QLatin1Char('\\') && i + 2 < name.size())
                    ++i;
                plain += name.at(i);
            }
            name = plain;
        }
        return {name, s.mid(open + 1, close - open - 1).trimmed()};
    }
    return {QString(), s};
}

// An ASCII name is quoted with its backslashes and quotes escaped, so a"b becomes "a\"b". Any
// other name becomes encoded words, which go unquoted.
QByteArray headerAddress(const MailAddress &a)
{
    if (a.name.isEmpty())
        return a.address.toUtf8();
    QByteArray name;
    if (isAscii(a.name)) {
        QString quoted = a.name;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        name = '"' + quoted.toUtf8() + '"';
    } else {
        name = encodeHeaderWords(a.name);
    }
    return name + " <" + a.address.toUtf8() + '>';
}

// The Content-Disposition of an attached file. A name that is not plain ASCII goes as an RFC
// 2231 parameter (filename*=UTF-8''<percent-encoded>), with an ASCII stand-in for readers
// that know only "filename".
QByteArray attachmentDisposition(const QString &fileName)
{
    // For "ä.txt" the value is: attachment; filename="_.txt"; filename*=UTF-8''%C3%A4.txt.
    QString ascii = fileName;
    for (QChar &c : ascii)
        if (c.unicode() > 0x7e || c.unicode() < 0x20)
            c = QLatin1Char('_');
    ascii.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    QByteArray value = "attachment; filename=\"" + ascii.toLatin1() + '"';
    if (!isAscii(fileName))
        // attribute-char: ASCII but blanks, controls, "*", "'", "%" and the tspecials.
        value += "; filename*=UTF-8''" + QUrl::toPercentEncoding(fileName, "!#$&+^`|");
    return value;
}

// An invalid date means the current time. The C locale gives English day and month names. The
// offset is counted in minutes, so UTC+5:30 gives 330 and "+0530", and UTC-3 gives -180 and
// "-0300".
QByteArray mailDate(const QDateTime &when)
{
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    const int offset = t.offsetFromUtc() / 60;
    const int absOffset = qAbs(offset);
    return QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1()
           + (offset < 0 ? '-' : '+')
           + QByteArray::number(absOffset / 60).rightJustified(2, '0')
           + QByteArray::number(absOffset % 60).rightJustified(2, '0');
}

// Owns a MIME tree until curl_mime_subparts hands it to a parent part. The owner then sets mime to
// null, so the tree is freed only once, with its parent.
struct Mime
{
    curl_mime *mime = nullptr;
    explicit Mime(CURL *h) : mime(curl_mime_init(h)) {}
    ~Mime() { curl_mime_free(mime); }
};

void addTextPart(curl_mime *mime, const QString &text, const char *type)
{
    // curl_mime_data copies the bytes, so the local array may go as soon as the call returns.
    const QByteArray bytes = text.toUtf8();
    curl_mimepart *part = curl_mime_addpart(mime);
    curl_mime_data(part, bytes.constData(), size_t(bytes.size()));
    curl_mime_type(part, type);
    // Quoted-printable sends the UTF-8 text as 7-bit lines of limited length.
    curl_mime_encoder(part, "quoted-printable");
}

} // namespace

NetClient::NetClient(NetConfig config) : m_config(std::move(config)) {}

namespace {

// One HTTP transfer set up on a handle: what must live until it ends.
struct HttpTransfer
{
    // sink.buffer and sink.headers point into reply, so a transfer must stay where it is until it
    // ends; sendBatch keeps each one on the heap for that reason.
    explicit HttpTransfer(const NetConfig &config) : sink(config) {}
    HttpReply reply;
    ReplySink sink;
    SList headers;
    QByteArray method;
};

void prepareHttp(ThreadHandle &t, const NetConfig &config, const HttpRequest &request, HttpTransfer &x)
{
    applyCommon(t, config);
    CURL *h = t.handle;
    const QByteArray url = request.url.toUtf8();
    x.method = request.method.toUpper();
    const QByteArray &method = x.method;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 3xx reply comes back with its own status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string offers every encoding libcurl can decode, and the sink then counts the
    // decoded bytes.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (!config.userAgent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, config.userAgent.toUtf8().constData());

    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST")
            curl_easy_setopt(h, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
        // A POST always sends its body, even an empty one; other methods send a body only when one
        // is given. libcurl does not copy POSTFIELDS, so request.body must outlive the transfer,
        // as it does in send and sendBatch.
        if (method == "POST" || !request.body.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        }
    }

    // Checked before anything is sent; a bad header throws AppError with no connection made.
    for (const auto &hd : request.headers) {
        // A line break would start a header of its own.
        if (hd.first.contains('\r') || hd.first.contains('\n') || hd.second.contains('\r') || hd.second.contains('\n'))
            throw AppError(QStringLiteral("The request header \"%1\" holds a line break.").arg(QString::fromLatin1(hd.first)));
        x.headers.append(hd.first + ": " + hd.second);
    }
    x.headers.append("Expect:"); // no 100-continue round trip
    // The list stays owned by x.headers; finishHttp or drop takes it off the handle before the
    // list is freed.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, x.headers.list);

    // Both callbacks get the same sink, which counts the body and the headers apart.
    x.sink.buffer = &x.reply.body;
    x.sink.headers = &x.reply.headers;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x.sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &x.sink);
}

// The end of a transfer: its reply, or throws why it failed.
void finishHttp(ThreadHandle &t, const NetConfig &config, const HttpRequest &request, HttpTransfer &x, CURLcode rc)
{
    // The header list dies with the transfer while the handle lives on, so it is taken off first,
    // on success and on failure alike.
    curl_easy_setopt(t.handle, CURLOPT_HTTPHEADER, nullptr);
    if (rc != CURLE_OK) {
        const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(x.method), displayUrl(request.url));
        // The size test comes before the general one, so a reply stopped for its size is not
        // reported as a write error.
        failIfTooLarge(config, x.sink, rc, what, request.secrets);
        fail(config, t, rc, what, request.secrets);
    }
    // Read only on success. The status is whatever the server answered, 2xx or not.
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &x.reply.status);
}

[[noreturn]] void failStatus(const NetConfig &config, const HttpRequest &request, long status)
{
    // Thrown with code 0 and the HTTP status: the transfer worked, but the answer was a failure.
    throw NetError(config.service,
                   redactSecrets(QStringLiteral("%1 %2 answered HTTP %3.")
                                     .arg(QString::fromLatin1(request.method.toUpper()), displayUrl(request.url))
                                     .arg(status),
                                 request.secrets),
                   0, status);
}

} // namespace

// Any HTTP status comes back as a reply; only a failed transfer throws. sendChecked adds the 2xx
// check.
HttpReply NetClient::send(const HttpRequest &request) const
{
    ThreadHandle &t = threadHandle(m_config);
    HttpTransfer x(m_config);
    prepareHttp(t, m_config, request, x);
    const CURLcode rc = curl_easy_perform(t.handle);
    finishHttp(t, m_config, request, x, rc);
    return std::move(x.reply);
}

HttpReply NetClient::sendChecked(const HttpRequest &request) const
{
    HttpReply reply = send(request);
    if (reply.status < 200 || reply.status > 299)
        failStatus(m_config, request, reply.status);
    return reply;
}

qint64 retryWaitMs(const QByteArray &retryAfter, int refusalsBefore, const QDateTime &nowUtc)
{
    // Far beyond any wait that is waited, small enough to count in milliseconds.
    constexpr qint64 kMaxAskedSeconds = qint64(1) << 40;
    // Without a usable Retry-After the wait doubles with each earlier refusal, starting from 1 s:
    // 0 refusals give 1 s, 3 give 8 s, and 6 or more give 64 s, each capped at kMaxRetryWaitMs.
    qint64 ms = std::min(qint64(1000) << qBound(0, refusalsBefore, 6), kMaxRetryWaitMs);
    const QByteArray value = retryAfter.trimmed();
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // "120" gives 120000 ms. A negative number is not taken as seconds; it then fails to read as a
    // date and leaves the doubled wait.
    if (isNumber && seconds >= 0) {
        // The cap of 2^40 s keeps the product in milliseconds within qint64.
        ms = std::min(seconds, kMaxAskedSeconds) * 1000;
    } else if (!value.isEmpty()) {
        // An HTTP date ends in "GMT", which Qt reads only as an offset.
        QString date = QString::fromLatin1(value);
        if (date.endsWith(QLatin1String(" GMT")))
            date = date.chopped(4) + QLatin1String(" +0000");
        const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
        // A date already past gives 0. Text that reads as neither a number nor a date keeps the
        // doubled wait.
        if (at.isValid())
            ms = qMax<qint64>(0, nowUtc.msecsTo(at));
    }
    return ms;
}

namespace {

// The connections of every batch, kept between batches (and their threads). libcurl may not use
// one connection pool from two threads at once: one batch at a time takes it.
struct BatchPool
{
    // Held for the whole of a sendBatch, so a batch on another thread waits until the first one
    // ends.
    std::mutex batch;
    // One mutex for each kind of shared data; libcurl locks and unlocks them through the functions
    // set below.
    std::mutex locks[CURL_LOCK_DATA_LAST];
    CURLSH *share = nullptr;
};

BatchPool &batchPool()
{
    static BatchPool *pool = [] {
        globalInit();
        auto *p = new BatchPool; // lives as long as the program: connections may outlive any caller
        p->share = curl_share_init();
        // The unary + turns each capture-less lambda into the plain function pointer the C
        // interface takes; USERDATA hands them the pool.
        curl_share_setopt(p->share, CURLSHOPT_LOCKFUNC, +[](CURL *, curl_lock_data data, curl_lock_access, void *user) {
            static_cast<BatchPool *>(user)->locks[data].lock();
        });
        curl_share_setopt(p->share, CURLSHOPT_UNLOCKFUNC, +[](CURL *, curl_lock_data data, void *user) {
            static_cast<BatchPool *>(user)->locks[data].unlock();
        });
        curl_share_setopt(p->share, CURLSHOPT_USERDATA, p);
        // Connections, name lookups and TLS sessions are shared among every handle that sets
        // CURLOPT_SHARE to this pool.
        curl_share_setopt(p->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(p->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(p->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return p;
    }();
    return *pool;
}

struct BatchMulti
{
    // curl_multi_cleanup runs on every way out of sendBatch, throws included.
    CURLM *handle = curl_multi_init();
    ~BatchMulti() { curl_multi_cleanup(handle); }
};

} // namespace

HttpBatchResult NetClient::sendBatch(const QList<HttpRequest> &requests, const HttpBatchOptions &options) const
{
    // A request refused with 429 or 503 is retried up to 4 times; its fifth refusal is reported as
    // a failing status.
    constexpr int kMaxRefusals = 5;
    using Clock = std::chrono::steady_clock;
    const qsizetype n = requests.size();
    HttpBatchResult result;
    // An empty batch returns an empty result at once, without taking the pool.
    if (n == 0)
        return result;
    globalInit();
    BatchPool &pool = batchPool();
    const std::lock_guard<std::mutex> onePoolUser(pool.batch);

    // One slot per request on the wire, its handle reused for the next request.
    struct Slot
    {
        // The slot's own easy handle, made here rather than by threadHandle, and freed with the
        // slot.
        ThreadHandle t;
        std::unique_ptr<HttpTransfer> transfer;
        // The request this slot runs, or -1 while the slot is free.
        qsizetype index = -1;
    };
    // The configured count, or the default when none is set, kept between 1 and
    // MaxRequestsInFlight; options.maxInFlight can only lower it.
    int inFlight = qBound(1, m_config.requestsInFlight > 0 ? m_config.requestsInFlight : NetConfig::DefaultRequestsInFlight,
                          NetConfig::MaxRequestsInFlight);
    if (options.maxInFlight > 0)
        inFlight = std::min(inFlight, options.maxInFlight);
    std::vector<std::unique_ptr<Slot>> wire;
    BatchMulti transfers;
    if (!transfers.handle)
        throw NetError(m_config.service, QStringLiteral("The network library could not be started."), CURLE_FAILED_INIT);

    // Indexed by request: the reply, or the error that ended that request.
    std::vector<std::optional<HttpReply>> replies(static_cast<size_t>(n));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
    std::vector<int> refusals(static_cast<size_t>(n), 0);
    std::set<qsizetype> waiting; // they go out in order; a refused request goes first again
    for (qsizetype i = 0; i < n; ++i)
        waiting.insert(waiting.end(), i);
    // The lowest index that failed, or n while none has. Nothing at or after it starts, and
    // transfers after it are dropped.
    qsizetype firstFailure = n;
    // Requests first go out in index order, so a waiting index below started was sent before and
    // refused. Its retry may go out even after the start deadline.
    qsizetype started = 0; // requests sent at least once
    int active = 0;
    bool stopped = false;
    // No request starts before this time; each refusal can move it later.
    Clock::time_point resumeAt = Clock::now();
    const Clock::time_point begun = Clock::now();
    // A startWithinMs of 0 or below means no deadline for first sends.
    const auto deadlinePassed = [&] {
        return options.startWithinMs > 0 && Clock::now() - begun >= std::chrono::milliseconds(options.startWithinMs);
    };

    // Takes the handle off the multi handle and off its header list before the transfer that owns
    // the list is freed; the slot is then free again.
    const auto drop = [&](Slot &slot) {
        curl_multi_remove_handle(transfers.handle, slot.t.handle);
        curl_easy_setopt(slot.t.handle, CURLOPT_HTTPHEADER, nullptr);
        slot.transfer.reset();
        slot.index = -1;
        --active;
    };

    while (true) {
        // The calling thread's flag. checkStopFlag reads the same one during curl_multi_perform,
        // because the transfers run on this thread.
        if (t_stopFlag && t_stopFlag->load()) {
            stopped = true;
            break;
        }
        // Start what may start: in order, up to the limit, not before a refusing service's wait.
        while (active < inFlight && !waiting.empty() && *waiting.begin() < firstFailure && Clock::now() >= resumeAt &&
               (*waiting.begin() < started || !deadlinePassed())) {
            const qsizetype index = *waiting.begin();
            waiting.erase(waiting.begin());
            Slot *slot = nullptr;
            // A free slot is reused, and a new one is made only when all are busy, so there are
            // never more slots than the largest inFlight.
            for (auto &s : wire)
                if (s->index < 0)
                    slot = s.get();
            if (!slot) {
                wire.push_back(std::make_unique<Slot>());
                slot = wire.back().get();
                slot->t.handle = curl_easy_init();
                if (!slot->t.handle)
                    throw NetError(m_config.service, QStringLiteral("The network library could not be started."),
                                   CURLE_FAILED_INIT);
            } else {
                // The reset also clears the share and private settings, so both are set again
                // below.
                curl_easy_reset(slot->t.handle);
            }
            slot->t.errorBuffer[0] = 0;
            slot->transfer = std::make_unique<HttpTransfer>(m_config);
            // A request that cannot be prepared, such as one with a line break in a header, fails
            // at once and nothing after its index starts; the slot stays free.
            try {
                prepareHttp(slot->t, m_config, requests[index], *slot->transfer);
            } catch (...) {
                slot->transfer.reset();
                errors[size_t(index)] = std::current_exception();
                firstFailure = std::min(firstFailure, index);
                continue;
            }
            curl_easy_setopt(slot->t.handle, CURLOPT_SHARE, pool.share);
            // Lets a finished handle lead back to its slot.
            curl_easy_setopt(slot->t.handle, CURLOPT_PRIVATE, slot);
            slot->index = index;
            started = std::max(started, index + 1);
            ++active;
            curl_multi_add_handle(transfers.handle, slot->t.handle);
        }
        // Neither resumeAt nor the in-flight limit counts here: while a refusal's wait runs with
        // nothing active, the loop keeps polling rather than ending.
        const bool mayStartMore = !waiting.empty() && *waiting.begin() < firstFailure &&
                                  (*waiting.begin() < started || !deadlinePassed());
        if (active == 0 && !mayStartMore)
            break;

        int running = 0;
        // Runs the transfers on this thread without blocking; the ones that finished are read
        // below.
        curl_multi_perform(transfers.handle, &running);
        int left = 0;
        bool ended = false;
        while (CURLMsg *msg = curl_multi_info_read(transfers.handle, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Slot *slot = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
            const CURLcode rc = msg->data.result;
            const qsizetype index = slot->index;
            const HttpRequest &request = requests[index];
            try {
                // finishHttp throws for a failed transfer, a stop included; the catch below keeps
                // that as this request's error.
                finishHttp(slot->t, m_config, request, *slot->transfer, rc);
                const long status = slot->transfer->reply.status;
                if ((status == 429 || status == 503) && refusals[size_t(index)] < kMaxRefusals - 1) {
                    // The service asks for less: wait as it says, then go on with fewer at once.
                    const qint64 waitMs = retryWaitMs(slot->transfer->reply.header("Retry-After"),
                                                      refusals[size_t(index)]++, QDateTime::currentDateTimeUtc());
                    const QString host = QUrl(request.url).host();
                    const auto seconds = [](qint64 ms) { return QString::number((ms + 999) / 1000); };
                    // A wait longer than the program allows fails this request with its status
                    // rather than holding up the batch.
                    if (waitMs > kMaxRetryWaitMs)
                        throw NetError(m_config.service,
                                       QStringLiteral("%1 answered HTTP %2 and asks to be left alone for %3 s; the "
                                                      "program waits at most %4 s. Try again later.")
                                           .arg(host)
                                           .arg(status)
                                           .arg(seconds(waitMs), seconds(kMaxRetryWaitMs)),
                                       0, status);
                    // Only a real wait is announced, and only when the caller gave onWait.
                    if (waitMs > 0 && options.onWait) {
                        const QString who = m_config.service.isEmpty()
                                                ? host
                                                : m_config.service + QStringLiteral(" (") + host + QLatin1Char(')');
                        options.onWait(QStringLiteral("%1 answered HTTP %2: waiting %3 s before asking again.")
                                           .arg(who)
                                           .arg(status)
                                           .arg(seconds(waitMs)));
                    }
                    // The wait holds back every request, not only the refused one, and max keeps a
                    // later resume time set by another refusal. inFlight then halves from 8 to 4,
                    // 2 and 1, never below 1.
                    resumeAt = std::max(resumeAt, Clock::now() + std::chrono::milliseconds(waitMs));
                    inFlight = std::max(1, inFlight / 2);
                    // Back in the ordered set, it goes out before any later index.
                    waiting.insert(index);
                } else if (status < 200 || status > 299) {
                    failStatus(m_config, request, status);
                } else {
                    // Moved out before drop frees the transfer that holds it.
                    replies[size_t(index)] = std::move(slot->transfer->reply);
                }
            } catch (...) {
                errors[size_t(index)] = std::current_exception();
                firstFailure = std::min(firstFailure, index);
            }
            drop(*slot);
            ended = true;
        }
        // Requests after a failure are of no use.
        for (auto &s : wire)
            if (s->index > firstFailure && s->index < n)
                drop(*s);

        // A slot came free: fill it before waiting.
        if (ended)
            continue;
        // Wake for the next reply, a stop, or the end of a refusing service's wait.
        int timeoutMs = 50;
        // With transfers active, the poll waits up to 50 ms, so the stop flag is seen at least
        // that often. With none active, it waits only for the rest of a refusal's wait, at most 50
        // ms, and not at all once that wait has passed.
        if (active == 0) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(resumeAt - Clock::now()).count();
            timeoutMs = int(std::clamp<long long>(until, 0, 50));
        }
        if (active > 0 || timeoutMs > 0)
            curl_multi_poll(transfers.handle, nullptr, 0, timeoutMs, nullptr);
    }
    // Slots still busy after a stop or a failure are dropped, so no transfer outlives the batch.
    for (auto &s : wire)
        if (s->index >= 0)
            drop(*s);

    // The in-flight count as refusals left it.
    result.inFlight = inFlight;
    qsizetype k = 0;
    // Replies are given in request order, up to the first one that is missing.
    while (k < n && replies[size_t(k)]) {
        result.replies.append(std::move(*replies[size_t(k)]));
        ++k;
    }
    // The missing request's own error comes first; otherwise a stop gives a "was stopped" error
    // for it. When only the start deadline left the rest unsent, there is no error and the replies
    // simply end early.
    if (k < n) {
        if (errors[size_t(k)])
            result.error = errors[size_t(k)];
        else if (stopped)
            result.error = std::make_exception_ptr(NetError(
                m_config.service,
                redactSecrets(QStringLiteral("%1 %2 was stopped.")
                                  .arg(QString::fromLatin1(requests[k].method.toUpper()), displayUrl(requests[k].url)),
                              requests[k].secrets),
                int(CURLE_ABORTED_BY_CALLBACK), 0, true));
    }
    return result;
}

HttpReply NetClient::get(const QString &url, const HttpHeaders &headers) const
{
    return send({"GET", url, headers, {}, {}});
}

HttpReply NetClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                          const HttpHeaders &headers) const
{
    HttpHeaders all = headers;
    // Content-Type is added after the caller's headers.
    all.append({"Content-Type", contentType});
    return send({"POST", url, all, body, {}});
}

HttpReply NetClient::put(const QString &url, const QByteArray &body, const QByteArray &contentType,
                         const HttpHeaders &headers) const
{
    HttpHeaders all = headers;
    all.append({"Content-Type", contentType});
    return send({"PUT", url, all, body, {}});
}

HttpReply NetClient::del(const QString &url, const HttpHeaders &headers) const
{
    return send({"DELETE", url, headers, {}, {}});
}

void NetClient::ftpGet(const FtpAccount &account, const QString &remotePath, const QString &localPath) const
{
    const QByteArray url = ftpUrl(account, remotePath, false);
    // The download goes into a SafeFile, and commit runs only after the transfer has succeeded;
    // every failure path throws before it.
    SafeFile file(localPath);
    file.create();

    ThreadHandle &t = threadHandle(m_config);
    applyFtp(t, m_config, account, url);
    ReplySink sink(m_config);
    // Only the file is set, so the reply goes straight to disk while it is still counted against
    // the size limit.
    sink.file = &file;
    curl_easy_setopt(t.handle, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(t.handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(t.handle);
    if (rc != CURLE_OK) {
        const QString what = QStringLiteral("Download of %1").arg(ftpDisplay(account, remotePath));
        failIfTooLarge(m_config, sink, rc, what, {account.password});
        // Checked after the size test and before the general report, so a failed write is reported
        // with the file's own error.
        if (sink.writeFailed)
            file.fail(file.errorString());
        fail(m_config, t, rc, what, {account.password});
    }
    file.commit();
}

void NetClient::ftpPut(const FtpAccount &account, const QString &localPath, const QString &remotePath) const
{
    const QByteArray url = ftpUrl(account, remotePath, false);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read \"%1\": %2").arg(localPath, file.errorString()));

    ThreadHandle &t = threadHandle(m_config);
    applyFtp(t, m_config, account, url);
    // Nothing is received on an upload, so no ReplySink or reply size limit takes part.
    curl_easy_setopt(t.handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(t.handle, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(t.handle, CURLOPT_READDATA, &file);
    // The size is announced before the transfer starts.
    curl_easy_setopt(t.handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // Missing remote folders on the path are created; when creating one fails, libcurl tries once
    // more to change into it.
    curl_easy_setopt(t.handle, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    const CURLcode rc = curl_easy_perform(t.handle);
    if (rc != CURLE_OK)
        fail(m_config, t, rc, QStringLiteral("Upload to %1").arg(ftpDisplay(account, remotePath)), {account.password});
}

QList<FtpEntry> NetClient::ftpList(const FtpAccount &account, const QString &remoteFolder) const
{
    // Built as a folder address, ending in "/", so libcurl enters the folder before listing it.
    const QByteArray url = ftpUrl(account, remoteFolder, true);
    ThreadHandle &t = threadHandle(m_config);
    applyFtp(t, m_config, account, url);
    QByteArray listing;
    ReplySink sink(m_config);
    sink.buffer = &listing;
    // MLSD gives machine-readable times with seconds, in UTC; LIST does neither.
    curl_easy_setopt(t.handle, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(t.handle, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(t.handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(t.handle);
    if (rc != CURLE_OK) {
        const QString what = QStringLiteral("Listing of %1").arg(ftpDisplay(account, remoteFolder));
        failIfTooLarge(m_config, sink, rc, what, {account.password});
        fail(m_config, t, rc, what, {account.password});
    }
    // The listing was held to the sink's size limit while it arrived.
    return parseMlsdListing(listing);
}

void NetClient::ftpMakeFolder(const FtpAccount &account, const QString &remoteFolder) const
{
    const QByteArray url = ftpUrl(account, remoteFolder, true);
    ThreadHandle &t = threadHandle(m_config);
    applyFtp(t, m_config, account, url);
    // With no body, libcurl only walks into the folder one segment at a time and creates each
    // missing one; nothing is transferred.
    curl_easy_setopt(t.handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(t.handle, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    const CURLcode rc = curl_easy_perform(t.handle);
    if (rc != CURLE_OK)
        fail(m_config, t, rc, QStringLiteral("Creating the folder %1").arg(ftpDisplay(account, remoteFolder)),
             {account.password});
}

void NetClient::ftpCheckFolder(const FtpAccount &account, const QString &remoteFolder) const
{
    const QByteArray url = ftpUrl(account, remoteFolder, true);
    ThreadHandle &t = threadHandle(m_config);
    applyFtp(t, m_config, account, url);
    // The same walk without creating, so any missing folder fails the request.
    curl_easy_setopt(t.handle, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(t.handle);
    if (rc != CURLE_OK)
        fail(m_config, t, rc, QStringLiteral("Changing to the folder %1").arg(ftpDisplay(account, remoteFolder)),
             {account.password});
}

void NetClient::sendMail(const SmtpAccount &account, const MailMessage &message) const
{
    const MailAddress from = parseAddress(message.from);
    // Every check runs before a connection: a missing host or sender throws ServiceNotConfigured,
    // recipients with an empty address are dropped, and a message left with none, or with an
    // unreadable attachment, throws AppError.
    if (account.host.trimmed().isEmpty())
        throw ServiceNotConfigured(m_config.service, QStringLiteral("no mail account is set up."));
    if (from.address.isEmpty())
        throw ServiceNotConfigured(m_config.service, QStringLiteral("The message has no sender address."));
    QList<MailAddress> to, cc;
    for (const QString &s : message.to)
        if (const MailAddress a = parseAddress(s); !a.address.isEmpty())
            to.append(a);
    for (const QString &s : message.cc)
        if (const MailAddress a = parseAddress(s); !a.address.isEmpty())
            cc.append(a);
    if (to.isEmpty() && cc.isEmpty())
        throw AppError(QStringLiteral("The message has no recipient."));
    for (const MailAttachment &a : message.attachments)
        if (!QFileInfo(a.filePath).isFile() || !QFileInfo(a.filePath).isReadable())
            throw AppError(QStringLiteral("The attachment \"%1\" cannot be read.").arg(a.filePath));

    ThreadHandle &t = threadHandle(m_config);
    applyCommon(t, m_config);
    CURL *h = t.handle;
    QString host = account.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Port 587 when the account gives none.
    const QByteArray url = "smtp://" + host.toUtf8() + ':' + QByteArray::number(account.port > 0 ? account.port : 587);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    // STARTTLS or nothing: the log-in and the message never go out in clear.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!account.user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
    }
    const QByteArray mailFrom = '<' + from.address.toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    SList rcpt;
    // The envelope takes the To and Cc addresses; there is no separate blind-copy list here.
    for (const MailAddress &a : to + cc)
        rcpt.append('<' + a.address.toUtf8() + '>');
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.list);

    // libcurl adds neither Date nor Message-ID.
    QString domain = from.address.section(QLatin1Char('@'), -1);
    // section(-1) of a text with no "@" is the whole text, hence the test; the Message-ID then
    // uses "localhost".
    if (!from.address.contains(QLatin1Char('@')) || domain.isEmpty())
        domain = QStringLiteral("localhost");
    SList headers;
    headers.append("Date: " + mailDate(message.date));
    headers.append("From: " + headerAddress(from));
    QByteArrayList list;
    for (const MailAddress &a : to)
        list.append(headerAddress(a));
    if (!list.isEmpty())
        headers.append("To: " + list.join(", "));
    list.clear();
    for (const MailAddress &a : cc)
        list.append(headerAddress(a));
    if (!list.isEmpty())
        headers.append("Cc: " + list.join(", "));
    if (const MailAddress r = parseAddress(message.replyTo); !r.address.isEmpty())
        headers.append("Reply-To: " + headerAddress(r));
    headers.append("Subject: " + encodeHeaderWords(oneLine(message.subject)));
    headers.append("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
                   + oneLine(domain).toUtf8() + '>');
    // With a MIME body, libcurl writes this list as the mail's top-level headers.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

    Mime mime(h);
    Mime alternative(h);
    Mime related(h);
    curl_mimepart *body = curl_mime_addpart(mime.mime);
    if (message.html.isEmpty()) {
        const QByteArray bytes = message.plainText.toUtf8();
        curl_mime_data(body, bytes.constData(), size_t(bytes.size()));
        curl_mime_type(body, "text/plain; charset=utf-8");
        curl_mime_encoder(body, "quoted-printable");
    } else {
        // The reader's program shows the last alternative it understands: HTML last.
        addTextPart(alternative.mime, message.plainText, "text/plain; charset=utf-8");
        addTextPart(alternative.mime, message.html, "text/html; charset=utf-8");
        // With relatedBody, the alternative goes one level down, into a part of its own inside a
        // multipart/related body; without it, the body part holds the alternative directly.
        // Attachments follow the body as parts of their own.
        curl_mimepart *holder = message.relatedBody ? curl_mime_addpart(related.mime) : body;
        curl_mime_subparts(holder, alternative.mime);
        alternative.mime = nullptr; // now owned by its holder
        curl_mime_type(holder, "multipart/alternative");
        if (message.relatedBody) {
            curl_mime_subparts(body, related.mime);
            related.mime = nullptr;
            curl_mime_type(body, "multipart/related; type=\"multipart/alternative\"");
        }
    }
    // The last argument 1 hands the list to the part, which frees it.
    curl_mime_headers(body, curl_slist_append(nullptr, "Content-Disposition: inline"), 1);
    for (const MailAttachment &a : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.mime);
        curl_mime_filedata(part, QFile::encodeName(a.filePath).constData());
        // The given fileName, or else the file's own name, made one line.
        const QString name = oneLine(a.fileName.isEmpty() ? QFileInfo(a.filePath).fileName() : a.fileName);
        curl_mime_filename(part, name.toUtf8().constData()); // libcurl takes the content type from its extension
        // Our own disposition: libcurl would write the name as raw UTF-8.
        const QByteArray disposition = "Content-Disposition: " + attachmentDisposition(name);
        curl_mime_headers(part, curl_slist_append(nullptr, disposition.constData()), 1);
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.mime);

    const CURLcode rc = curl_easy_perform(h);
    // Taken off after the send, success or not, because the lists and the MIME tree are freed when
    // this function returns while the thread's handle lives on.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
    if (rc != CURLE_OK)
        fail(m_config, t, rc, QStringLiteral("Sending mail through %1:%2").arg(account.host).arg(account.port),
             {account.password});
}

// Applies only to the calling thread. The flag must outlive its use, and null clears it.
void setTransferStopFlag(const std::atomic_bool *flag)
{
    t_stopFlag = flag;
}

const std::atomic_bool *transferStopFlag()
{
    return t_stopFlag;
}

// Each run of blanks and control characters becomes one space, and leading blanks go. "..." is
// added only when text other than blanks remains after the cut: with maxChars 3, "abcdef" gives
// "abc..." but "abc   " gives "abc".
QString replyLine(QStringView reply, qsizetype maxChars)
{
    QString line;
    line.reserve(maxChars + 3);
    bool blank = false;
    qsizetype i = 0;
    for (; i < reply.size() && line.size() < maxChars; ++i) {
        const QChar c = reply.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank)
            line += QLatin1Char(' ');
        blank = false;
        line += c;
    }
    // Blanks at the end are no more text.
    while (i < reply.size() && (reply.at(i).isSpace() || reply.at(i).category() == QChar::Other_Control))
        ++i;
    if (i < reply.size())
        line += QStringLiteral("...");
    return line;
}

// The method in capitals and the address without user info or query, masked with the request's
// secrets.
QString requestLine(const HttpRequest &request)
{
    return redactSecrets(QString::fromLatin1(request.method.toUpper()) + QLatin1Char(' ') + displayUrl(request.url),
                         request.secrets);
}
