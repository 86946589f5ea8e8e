/*
 * Tests NetClient's HTTP side against local peers (HttpFake, StalledServer, and RouteServer on
 * cpp-httplib), together with the helpers for path encoding, safe file names, MLSD listings,
 * secret redaction, ordered JSON and the limits derived from NetConfig. localConfig gives each
 * client short time-outs, the test CA and a fixed user agent that the fakes can check. The tests
 * cover reply caps counted on unpacked bytes, stall and whole-request time-outs, and how
 * runOffThread keeps the caller's events running, rethrows errors and honours a stop predicate.
 * They also check that each NetError carries its service, curl code and HTTP status.
 */
#include "CaseTable.h"
#include "HttpFake.h"
#include "platform/NetClient.h"
#include "platform/NetJson.h"
#include "platform/NetOffThread.h"
#include "TestCert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <curl/curl.h>

namespace {

NetConfig localConfig()
{
    // Fields that are not set keep NetConfig's own defaults.
    NetConfig c;
    c.connectTimeoutMs = 5000;
    c.totalTimeoutMs = 20000;
    // Trusting the test certificate lets the HTTPS fakes pass verification.
    c.caFile = testCert().certFile;
    c.userAgent = QStringLiteral("TolvarTest/1");
    return c;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort()
{
    // Only the port number is kept. Once the server is gone, connecting there is refused, which is
    // what the closed-port cases expect.
    StalledServer s; // bound, then closed when it goes
    return s.port();
}

// `size` zero bytes packed with gzip: about a thousandth of that on the wire.
QByteArray gzipOfZeros(qint64 size)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocators.
    z_stream z{};
    // windowBits 15 + 16 asks deflate for a gzip wrapper instead of a zlib one. A failed init
    // returns an empty array, which the caller asserts against.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // One 1 MiB block of zeros fed repeatedly, so even 256 MiB of input never has to be held at
    // once.
    static const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        // At most 1 MiB per round: 256 MiB takes 256 rounds, while a size of 1000 takes one round
        // that is also the last.
        const qint64 n = qMin<qint64>(left, zeros.size());
        left -= n;
        // Only the round that uses up the input flushes with Z_FINISH, which writes the gzip
        // trailer. A size of 0 finishes at once.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = uInt(n);
        // deflate is called again while it fills the whole 64 KiB buffer. A partly filled buffer
        // means it has no more output for this input.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A cpp-httplib server on 127.0.0.1 whose routes the test writes itself (compressed bodies,
// replies that trickle or stop half-way).
class RouteServer
{
public:
    explicit RouteServer(const std::function<void(httplib::Server &)> &routes)
    {
        // One request per connection, so each client call arrives on its own connection.
        m_server.set_keep_alive_max_count(1);
        // Routes are registered before binding, so they are in place before any request can
        // arrive.
        routes(m_server);
        // bind_to_any_port picks a free port. If it fails, m_port stays at or below zero, no
        // thread is started and isListening() is false.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~RouteServer()
    {
        if (m_thread.joinable()) {
            // Waits up to about five seconds for the listening thread to report running, so stop()
            // reaches a loop that has started and join() can return.
            for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_server.stop();
            m_thread.join();
        }
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)); }
    bool isListening() const { return m_port > 0; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace

struct MethodCase
{
    QByteArray method;
    QByteArray body;
};

// gtest prints a parameter through this: for example "POST with body".
void PrintTo(const MethodCase &c, std::ostream *os)
{
    *os << c.method.constData() << (c.body.isEmpty() ? " without body" : " with body");
}

class HttpMethods : public ::testing::TestWithParam<MethodCase>
{
};

TEST_P(HttpMethods, SendsMethodHeadersAndBodyAndReturnsTheReply)
{
    const MethodCase c = GetParam();
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    // The reply is registered under the unencoded path, while the request itself goes out
    // percent-encoded.
    fake.setReply(c.method, "/things/a b", 201, "{\"ok\":true}", "application/json");

    HttpRequest r;
    r.method = c.method;
    r.url = fake.baseUrl() + QStringLiteral("/things/") + QString::fromLatin1(encodePathSegment(QStringLiteral("a b")));
    r.headers = {{"X-Test", "yes"}, {"Content-Type", "application/json"}};
    r.body = c.body;
    const HttpReply reply = NetClient(localConfig()).send(r);

    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, QByteArray("{\"ok\":true}"));
    // The header is looked up with a lower-case name.
    EXPECT_EQ(reply.header("content-type"), QByteArray("application/json"));
    const RecordedRequest seen = fake.lastRequest();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.target, QByteArray("/things/a%20b"));
    EXPECT_EQ(seen.header("X-Test"), QByteArray("yes"));
    // The user agent from localConfig must reach the server.
    EXPECT_EQ(seen.header("User-Agent"), QByteArray("TolvarTest/1"));
    EXPECT_EQ(seen.body, c.body);
}

// Five cases, including POST without a body and PUT with a non-ASCII UTF-8 body.
INSTANTIATE_TEST_SUITE_P(AllMethods, HttpMethods,
                         ::testing::Values(MethodCase{"GET", ""}, MethodCase{"POST", "{\"a\":1}"},
                                           MethodCase{"POST", ""}, MethodCase{"PUT", "{\"b\":\"ü\"}"},
                                           MethodCase{"DELETE", ""}),
                         [](const ::testing::TestParamInfo<MethodCase> &info) {
                             // Test names come out as GETEmpty, POSTWithBody, POSTEmpty,
                             // PUTWithBody and DELETEEmpty, which are unique because the two POST
                             // cases differ in body.
                             return info.param.method.toStdString() + (info.param.body.isEmpty() ? "Empty" : "WithBody");
                         });

TEST(NetClientHttp, ConvenienceCallsUseTheirMethod)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    NetClient client(localConfig());
    const QString url = fake.baseUrl() + QStringLiteral("/x");
    client.get(url);
    EXPECT_EQ(fake.lastRequest().method, QByteArray("GET"));
    client.post(url, "p=1", "application/x-www-form-urlencoded");
    EXPECT_EQ(fake.lastRequest().method, QByteArray("POST"));
    EXPECT_EQ(fake.lastRequest().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(fake.lastRequest().body, QByteArray("p=1"));
    client.put(url, "[1]", "application/json");
    EXPECT_EQ(fake.lastRequest().method, QByteArray("PUT"));
    EXPECT_EQ(fake.lastRequest().body, QByteArray("[1]"));
    client.del(url);
    EXPECT_EQ(fake.lastRequest().method, QByteArray("DELETE"));
    // Four calls gave exactly four recorded requests.
    EXPECT_EQ(fake.requests().size(), 4);
}

TEST(NetClientHttp, AnErrorStatusIsAReplyNotAnError)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/boom", 500, "<html><body>Internal Server Error</body></html>", "text/html");
    NetClient client(localConfig());
    HttpReply reply;
    // A 500 status comes back as a reply; no exception is thrown.
    ASSERT_NO_THROW(reply = client.get(fake.baseUrl() + QStringLiteral("/boom")));
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.text().contains(QStringLiteral("Internal Server Error")));

    // A path the fake does not know gives 404 with an empty body.
    ASSERT_NO_THROW(reply = client.get(fake.baseUrl() + QStringLiteral("/nothing-here")));
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.isEmpty());
}

TEST(NetClientHttp, RedirectsAreNotFollowed)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/moved", 302, "", "text/plain");
    const HttpReply reply = NetClient(localConfig()).get(fake.baseUrl() + QStringLiteral("/moved"));
    EXPECT_EQ(reply.status, 302);
    // One request only: the 302 was returned as it was, without a second request to follow it.
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST(NetClientHttp, AStalledServerRunsIntoTheTimeOut)
{
    StalledServer stalled;
    ASSERT_GT(stalled.port(), 0);
    NetConfig c = localConfig();
    // 300 ms becomes a stall time of one whole second (see the limits table), after which curl
    // gives up for lack of data.
    c.totalTimeoutMs = 300;
    try {
        NetClient(c).get(QStringLiteral("http://127.0.0.1:%1/api/ALL/").arg(stalled.port()));
        FAIL() << "no time-out";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_OPERATION_TIMEDOUT);
        // Code 28 is CURLE_OPERATION_TIMEDOUT, and the message names both the method and the
        // address.
        EXPECT_TRUE(e.message().contains(QStringLiteral("curl error 28"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("GET http://127.0.0.1"))) << e.message().toStdString();
    }
}

TEST(NetClientHttp, HttpsIsVerifiedAndTheCaFileOnlyAddsTrust)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/hello", 200, "hi", "text/plain");
    const QString url = fake.baseUrl() + QStringLiteral("/hello");

    // Succeeds because the test CA is added to the trust.
    EXPECT_EQ(NetClient(localConfig()).get(url).body, QByteArray("hi"));

    NetConfig untrusted = localConfig();
    // Without the CA file only the default trust is left, which does not contain the test
    // certificate.
    untrusted.caFile.clear();
    try {
        NetClient(untrusted).get(url);
        FAIL() << "an unknown certificate was accepted";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_PEER_FAILED_VERIFICATION);
    }
}

TEST(NetClientHttp, SecretsInTheAddressNeverReachTheErrorText)
{
    // The "/" and "&" are percent-encoded in the address, so both the raw and the encoded forms
    // must be hidden.
    const QString key = QStringLiteral("s3cr3t/k&y");
    HttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1/api/DELETE/SPOT/1/VK1ABC/").arg(closedPort())
            + QString::fromLatin1(encodePathSegment(key)) + QStringLiteral("?key=") + QString::fromLatin1(encodePathSegment(key));
    // Tells the client which values to hide in any text it builds.
    r.secrets = {key};
    try {
        NetClient(localConfig()).send(r);
        FAIL() << "a closed port answered";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_COULDNT_CONNECT);
        const QString text = e.message();
        EXPECT_FALSE(text.contains(key)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(encodePathSegment(key)))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t"))) << text.toStdString();
        // Each secret occurrence is replaced by "***", and the rest of the address stays readable.
        EXPECT_TRUE(text.contains(QStringLiteral("/api/DELETE/SPOT/1/VK1ABC/***"))) << text.toStdString();
    }
}

TEST(NetClientHttp, RunOffThreadKeepsTheCallersEventsFlowing)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/slow", 200, "done", "text/plain");
    NetClient client(localConfig());

    // The worker waits for a timer that only the caller's thread can fire.
    std::atomic<bool> timerFired{false};
    // A zero-delay timer fires only when the caller's thread runs its event loop.
    QTimer::singleShot(0, [&] { timerFired = true; });
    // The worker waits up to ten seconds for that timer, so getting a body back shows that
    // runOffThread kept the caller's events running while it waited.
    const QByteArray body = runOffThread([&] {
        for (int i = 0; i < 10000 && !timerFired; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return client.get(fake.baseUrl() + QStringLiteral("/slow")).body;
    });
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(body, QByteArray("done"));
}

TEST(NetClientHttp, RunOffThreadRethrowsOnTheCaller)
{
    NetConfig c = localConfig();
    const int port = closedPort();
    // The exception raised on the worker thread is thrown again on the caller's thread.
    EXPECT_THROW(runOffThread([&] { NetClient(c).get(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }), NetError);
    // A return value comes back unchanged.
    EXPECT_EQ(runOffThread([] { return 42; }), 42);
}

struct EncodeCase
{
    QString in;
    QByteArray out;
};

TEST(NetHelpers, EncodePathSegmentLeavesOnlyUnreservedCharacters)
{
    // Only letters, digits, "-", ".", "_" and "~" stay as they are. Everything else is encoded,
    // non-ASCII as its UTF-8 bytes (ā becomes %C4%81), and ".." passes through as two plain dots.
    const EncodeCase cases[] = {
        {QStringLiteral("VKFF-0490"), "VKFF-0490"},
        {QStringLiteral("VK2JDL/P"), "VK2JDL%2FP"},
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("?&#=+%"), "%3F%26%23%3D%2B%25"},
        {QStringLiteral("-32.750900"), "-32.750900"},
        {QStringLiteral("~_"), "~_"},
        {QStringLiteral("Wānaka"), "W%C4%81naka"},
        {QStringLiteral(".."), ".."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodePathSegment(c.in), c.out) << c.in.toStdString();
}

TEST(NetHelpers, SafeFileNames)
{
    // Empty names, "." and "..", any "..", either separator, control characters (including 0x7f
    // and 0x85) and a leading colon are refused. Blanks, non-ASCII letters and an inner colon are
    // allowed.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("Tolvar_VK_20240101.csv"), true},
        {QStringLiteral("VK1ABC_names.csv"), true},
        {QStringLiteral("name with blanks.txt"), true},
        {QStringLiteral("Wānaka.csv"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("../etc/passwd"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("bell\x07"), false},
        {QString(QChar(0x7f)), false},
        {QString(QChar(0x85)), false},
        {QStringLiteral(":VK1ABC_names.csv"), false},
        {QStringLiteral(":"), false},
        {QStringLiteral("VK1ABC:names.csv"), true},
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(isSafeFileName(name), safe) << name.toStdString();
}

TEST(NetHelpers, MlsdListingIsParsed)
{
    // Self and parent entries, fact names in any case, fractional seconds, an entry with no time,
    // and a line with no blank.
    const QByteArray listing = "type=cdir;modify=20240101000000; .\r\n"
                               "type=pdir;modify=20240101000000; ..\r\n"
                               "type=file;size=156;perm=r;modify=20231029155301; Tolvar_VK_2023.csv\r\n"
                               "Type=Dir;Modify=20231127230206.123;perm=el; sub folder\r\n"
                               "type=file;perm=r; no time.txt\r\n"
                               "garbage-without-blank\r\n";
    // Of the six lines, the cdir and pdir entries and the line without a blank are dropped, which
    // leaves 3 entries.
    const QList<FtpEntry> e = parseMlsdListing(listing);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].name, QStringLiteral("Tolvar_VK_2023.csv"));
    EXPECT_EQ(e[0].size, 156);
    EXPECT_FALSE(e[0].isFolder);
    EXPECT_EQ(e[0].modified, QDateTime(QDate(2023, 10, 29), QTime(15, 53, 1), QTimeZone::utc()));
    // The time is built with the UTC time zone, so its spec is Qt::TimeZone and not Qt::UTC.
    EXPECT_EQ(e[0].modified.timeSpec(), Qt::TimeZone);
    EXPECT_EQ(e[1].name, QStringLiteral("sub folder"));
    EXPECT_TRUE(e[1].isFolder);
    EXPECT_EQ(e[1].modified, QDateTime(QDate(2023, 11, 27), QTime(23, 2, 6), QTimeZone::utc()));
    EXPECT_EQ(e[2].name, QStringLiteral("no time.txt"));
    // With no modify fact, the time stays invalid.
    EXPECT_FALSE(e[2].modified.isValid());
}

TEST(NetHelpers, RedactSecretsCoversRawAndEncodedForms)
{
    const QString text = QStringLiteral("GET https://h/api/DELETE/SPOT/1/me/a%2Fb%20c and a/b c");
    // The secret is redacted in both its encoded and its plain form. The empty entry in the list
    // redacts nothing.
    EXPECT_EQ(redactSecrets(text, {QStringLiteral("a/b c"), QString()}),
              QStringLiteral("GET https://h/api/DELETE/SPOT/1/me/*** and ***"));
}

// Whoever built a text chose which characters to percent-encode, and in which case.
TEST(NetHelpers, RedactSecretsCoversEveryMixOfPlainAndEncodedCharacters)
{
    const struct
    {
        QString secret, text;
    } cases[] = {
        {QStringLiteral("Secret-Api-Key-42"), QStringLiteral("/x/Secret%2DApi-Key-42?")},
        {QStringLiteral("Secret-Api-Key-42"), QStringLiteral("/x/%53ecret%2dApi%2DKey-4%32?")},
        {QStringLiteral("a/b c"), QStringLiteral("/x/a%2fb%20c?")},
        {QStringLiteral("a/b c"), QStringLiteral("/x/%61/b%20c?")},
        {QStringLiteral("a/b c"), QStringLiteral("/x/a%2Fb c?")},
        {QStringLiteral("p.w+d(1)"), QStringLiteral("/x/p%2Ew%2Bd%281%29?")},
        {QStringLiteral("Tūī"), QStringLiteral("/x/T%C5%AB%c4%ab?")},
        {QStringLiteral("Tūī"), QStringLiteral("/x/Tū%C4%AB?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // In every case the whole secret, however it was encoded, becomes one "***".
        EXPECT_EQ(redactSecrets(c.text, {c.secret}), QStringLiteral("/x/***?"));
    }
    // Near misses stay.
    EXPECT_EQ(redactSecrets(QStringLiteral("a%2Gb c ab c"), {QStringLiteral("a/b c")}), QStringLiteral("a%2Gb c ab c"));
}

TEST(NetHelpers, OrderedJsonKeepsOrderAndEscapes)
{
    const QByteArray json = orderedJsonObject({{QStringLiteral("zeta"), QStringLiteral("say \"hi\"\n\\")},
                                               {QStringLiteral("alpha"), 0},
                                               {QStringLiteral("list"), QJsonArray{QJsonObject{{"A", "b"}}}}});
    // Keys keep the given order instead of being sorted, and quotes, newline and backslash are
    // escaped.
    EXPECT_EQ(json, QByteArray(R"({"zeta":"say \"hi\"\n\\","alpha":0,"list":[{"A":"b"}]})"));
    QJsonParseError error{};
    // The output parses back to the same values.
    const QJsonObject back = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(back.value(QStringLiteral("zeta")).toString(), QStringLiteral("say \"hi\"\n\\"));
}

// ---- limits: reply size, time-outs

TEST(NetLimitsTable, ZeroOrLessMeansTheDefaultAndTheStallTimeIsWholeSeconds)
{
    struct Case
    {
        int connectMs, transferMs;
        qint64 maxBytes;
        long wantConnectMs, wantStallSeconds;
        qint64 wantMaxBytes;
    };
    const qint64 defaultMax = NetConfig::DefaultMaxReplyBytes;
    // Values of zero or below give the defaults: 15000 ms to connect, 60 s stall and 64 MiB. The
    // stall time is rounded up to whole seconds: 300 ms and 1000 ms give 1 s, 1001 ms gives 2 s,
    // and 120000 ms gives 120 s.
    const Case cases[] = {
        {0, 0, 0, 15000, 60, defaultMax},
        {-1, -60000, -5, 15000, 60, defaultMax},
        {2500, 300, 1000, 2500, 1, 1000},
        {1, 1000, 1, 1, 1, 1},
        {15000, 1001, 4096, 15000, 2, 4096},
        {30000, 120000, 2147483647, 30000, 120, 2147483647},
    };
    EXPECT_EQ(defaultMax, qint64(64) * 1024 * 1024);
    for (const Case &c : cases) {
        NetConfig config;
        config.connectTimeoutMs = c.connectMs;
        config.totalTimeoutMs = c.transferMs;
        config.maxReplyBytes = c.maxBytes;
        const NetLimits l = netLimits(config);
        EXPECT_EQ(l.connectTimeoutMs, c.wantConnectMs) << c.connectMs;
        EXPECT_EQ(l.lowSpeedTimeSeconds, c.wantStallSeconds) << c.transferMs;
        // A stall therefore means less than 1 byte per second for the stall time.
        EXPECT_EQ(l.lowSpeedLimitBytes, 1);
        EXPECT_EQ(l.maxReplyBytes, c.wantMaxBytes) << c.maxBytes;
    }
    // The defaults of a configuration nobody touched.
    const NetLimits d = netLimits(NetConfig());
    EXPECT_EQ(d.connectTimeoutMs, 15000);
    EXPECT_EQ(d.lowSpeedTimeSeconds, 60);
    EXPECT_EQ(d.maxReplyBytes, defaultMax);
}

struct ReplyLimitCase : NamedCase
{
    const char *path;
    qint64 limit;
    bool refused;
};

class ReplyLimit : public ::testing::TestWithParam<ReplyLimitCase>
{
protected:
    // 256 MiB unpacked, against limits of 1 MiB and the 64 MiB default.
    static constexpr qint64 kBomb = 256LL * 1024 * 1024; // unpacked; about 250 KB on the wire
};

// Plain and gzip-packed bodies against the limit. The bomb would unpack to 256 MB: the client
// stops it at the limit, so it never holds more than that in memory.
TEST_P(ReplyLimit, RepliesPastTheLimitFailClearlyCountingUnpackedBytes)
{
    const ReplyLimitCase c = GetParam();
    // Static, so the 256 MiB deflate runs once for all the parameters.
    static const QByteArray bomb = gzipOfZeros(kBomb);
    static const QByteArray smallPacked = gzipOfZeros(1000);
    ASSERT_FALSE(bomb.isEmpty());
    // The packed size stays under the 1 MiB limit, so only a count of unpacked bytes can trip that
    // case.
    ASSERT_LT(bomb.size(), 1024 * 1024);
    RouteServer server([](httplib::Server &s) {
        const auto packed = [](const QByteArray &body) {
            return [body](const httplib::Request &, httplib::Response &res) {
                // The gzip header makes the client unpack the body, and the limit is counted after
                // unpacking.
                res.set_header("Content-Encoding", "gzip");
                res.set_content(body.constData(), size_t(body.size()), "application/octet-stream");
            };
        };
        s.Get("/bomb", packed(bomb));
        s.Get("/small-packed", packed(smallPacked));
        s.Get("/plain", [](const httplib::Request &, httplib::Response &res) {
            // 4096 bytes sent with their length announced.
            res.set_content(std::string(4096, 'p'), "application/octet-stream");
        });
        // No length announced: only the count while it arrives can stop it.
        s.Get("/plain-chunked", [](const httplib::Request &, httplib::Response &res) {
            // Four writes of 1024 bytes: the offset grows by what was written, and at 4096 the
            // provider ends the body.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                if (offset >= 4096) {
                    sink.done();
                    return true;
                }
                return sink.write(std::string(1024, 'c').data(), 1024);
            });
        });
    });
    ASSERT_TRUE(server.isListening());
    NetConfig config = localConfig();
    config.maxReplyBytes = c.limit;
    try {
        const HttpReply reply = NetClient(config).get(server.url(c.path));
        EXPECT_FALSE(c.refused) << "a reply past the limit was taken, " << reply.body.size() << " bytes";
        EXPECT_EQ(reply.status, 200);
        // An accepted body never exceeds the limit.
        EXPECT_LE(reply.body.size(), c.limit);
        if (QByteArray(c.path) == "/small-packed")
            EXPECT_EQ(reply.body, QByteArray(1000, '\0'));
        else
            EXPECT_EQ(reply.body.size(), 4096);
    } catch (const NetError &e) {
        EXPECT_TRUE(c.refused) << e.message().toStdString();
        EXPECT_EQ(e.curlCode(), CURLE_FILESIZE_EXCEEDED);
        // A limit of zero falls back to the default, so the message names 67108864 bytes.
        EXPECT_EQ(e.message(), QStringLiteral("GET %1 failed: the reply is larger than the limit of %2 bytes.")
                                   .arg(server.url(c.path))
                                   .arg(c.limit > 0 ? c.limit : NetConfig::DefaultMaxReplyBytes));
    }
}

// The limits sit on both sides of the 4096-byte bodies: 4095 and 4000 are refused, and 4096
// passes.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyLimit,
                         ::testing::Values(ReplyLimitCase{"GzipBomb", "/bomb", 1024 * 1024, true},
                                           ReplyLimitCase{"GzipBombUnderTheDefaultLimit", "/bomb", 0, true},
                                           ReplyLimitCase{"GzipWithinTheLimit", "/small-packed", 1000, false},
                                           ReplyLimitCase{"PlainOverTheLimit", "/plain", 4095, true},
                                           ReplyLimitCase{"PlainExactlyTheLimit", "/plain", 4096, false},
                                           ReplyLimitCase{"ChunkedOverTheLimit", "/plain-chunked", 4000, true},
                                           ReplyLimitCase{"ChunkedExactlyTheLimit", "/plain-chunked", 4096, false}),
                         CaseName());

TEST(NetClientHttp, AnErrorStatusReplyIsCappedToo)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/huge-error", 500, QByteArray(5000, 'e'), "application/octet-stream");
    NetConfig config = localConfig();
    // One byte under the 5000-byte error page: error replies are capped too.
    config.maxReplyBytes = 4999;
    try {
        NetClient(config).get(fake.baseUrl() + QStringLiteral("/huge-error"));
        FAIL() << "an error page past the limit was taken";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_FILESIZE_EXCEEDED);
    }
}

// The time-out cuts a transfer that stops, never one that keeps moving: a reply trickling
// in over several times the stall time arrives whole.
TEST(NetClientHttp, ASlowButMovingReplyIsNotCut)
{
    RouteServer server([](httplib::Server &s) {
        s.Get("/trickle", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                // Twelve chunks of 100 bytes, each after 300 ms, which is about 3.6 s in all.
                if (offset >= 12 * 100) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return sink.write(std::string(100, 't').data(), 100);
            });
        });
    });
    ASSERT_TRUE(server.isListening());
    NetConfig config = localConfig();
    config.totalTimeoutMs = 1000; // stall time 1 s; the whole reply takes about 3.6 s
    const HttpReply reply = NetClient(config).get(server.url("/trickle"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray(1200, 't'));
}

// A peer that sends the start of a reply and then nothing is cut after the stall time
// (checked only against a generous bound: no timed assertion).
TEST(NetClientHttp, AReplyThatStopsHalfWayIsCut)
{
    // Lets the test release the provider that is waiting, so the server can stop without waiting
    // out the 60 seconds.
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    {
        // The inner block makes the server's destructor run only after the provider has been
        // released.
        RouteServer server([&](httplib::Server &s) {
            s.Get("/half", [&](const httplib::Request &, httplib::Response &res) {
                // 100000 bytes are announced, but only the first 1000 are sent.
                res.set_content_provider(100000, "application/octet-stream",
                                         [&](size_t offset, size_t, httplib::DataSink &sink) {
                                             if (offset == 0)
                                                 return sink.write(std::string(1000, 'h').data(), 1000);
                                             std::unique_lock<std::mutex> lock(mutex);
                                             released.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
                                             // Returning false ends the provider once it is
                                             // released or the wait runs out.
                                             return false;
                                         });
            });
        });
        ASSERT_TRUE(server.isListening());
        NetConfig config = localConfig();
        config.totalTimeoutMs = 1000;
        const auto start = std::chrono::steady_clock::now();
        try {
            NetClient(config).get(server.url("/half"));
            ADD_FAILURE() << "a reply that stopped half-way was taken";
        } catch (const NetError &e) {
            EXPECT_EQ(e.curlCode(), CURLE_OPERATION_TIMEDOUT) << e.message().toStdString();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        {
            std::lock_guard<std::mutex> g(mutex);
            // Set under the lock, so the waiting provider cannot miss it between its check and its
            // wait.
            done = true;
        }
        released.notify_all();
    }
}

// A peer that keeps a reply alive a byte at a time never meets the stall limit; the limit on
// the whole request cuts it.
TEST(NetClientHttp, ADrippingReplyIsCutByTheRequestLimit)
{
    // Set once a write fails, so later provider calls end at once instead of sleeping.
    std::atomic_bool clientGone{false};
    RouteServer server([&](httplib::Server &s) {
        s.Get("/drip", [&](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink &sink) {
                // 60 bytes at one every 0.2 s is 12 s in all.
                if (offset >= 60 || clientGone) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!sink.write("d", 1)) {
                    clientGone = true;
                    return false;
                }
                return true;
            });
        });
    });
    ASSERT_TRUE(server.isListening());
    NetConfig config = localConfig();
    config.totalTimeoutMs = 1000; // never reached: a byte comes every 0.2 s
    // The whole request is cut after 1.5 s, while the data keeps arriving.
    config.requestLimitMs = 1500; // the whole drip would take 12 s
    const auto start = std::chrono::steady_clock::now();
    try {
        const HttpReply reply = NetClient(config).get(server.url("/drip"));
        ADD_FAILURE() << "the drip was taken whole: " << reply.body.size() << " bytes";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_OPERATION_TIMEDOUT) << e.message().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // Lets the provider end before the server is stopped and joined.
    clientGone = true;
}

// Every failure names the service it was meant for, whatever the cause; an error status
// counts as a failure where the caller asks for success.
TEST(NetClientHttp, FailuresNameTheirService)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/busy", 503, "try later", "text/plain");
    fake.setReply("GET", "/big", 200, QByteArray(5000, 'b'), "text/plain");
    struct Case
    {
        const char *name;
        QString url;
        bool checked;
        int curlCode;
        long status;
    };
    // The .invalid domain never resolves. The 503 case sets no curl code (0) but carries its HTTP
    // status, because only sendChecked counts it as a failure.
    const Case cases[] = {
        {"closed port", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()), false, CURLE_COULDNT_CONNECT, 0},
        {"unknown host", QStringLiteral("http://nonexistent.invalid/x"), false, CURLE_COULDNT_RESOLVE_HOST, 0},
        {"error status", fake.baseUrl() + QStringLiteral("/busy"), true, 0, 503},
        {"size cap", fake.baseUrl() + QStringLiteral("/big"), false, CURLE_FILESIZE_EXCEEDED, 0},
    };
    // forService names the service. Every message then starts with "POTA: ", and e.service()
    // returns the name.
    NetConfig config = forService(localConfig(), QStringLiteral("POTA"));
    // The 5000-byte /big reply passes this cap, so the size-cap case fails.
    config.maxReplyBytes = 1000;
    const NetClient client(config);
    for (const Case &c : cases) {
        HttpRequest request;
        request.url = c.url;
        try {
            if (c.checked)
                client.sendChecked(request);
            else
                client.send(request);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NetError &e) {
            EXPECT_EQ(e.service(), QStringLiteral("POTA")) << c.name;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("POTA: GET ")))
                << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.curlCode(), c.curlCode) << c.name;
            EXPECT_EQ(e.httpStatus(), c.status) << c.name;
            // None of these failures was caused by a stop.
            EXPECT_FALSE(e.stopped()) << c.name;
        }
    }
    // A reply with a good status passes the check unchanged.
    fake.setReply("GET", "/ok", 200, "fine", "text/plain");
    HttpRequest ok;
    ok.url = fake.baseUrl() + QStringLiteral("/ok");
    // A 200 reply passes sendChecked and is returned unchanged.
    EXPECT_EQ(client.sendChecked(ok).body, QByteArray("fine"));
}

// An FTP server that takes the connection and never greets: the stop ends the transfer at once,
// long before the time-outs.
TEST(NetClientFtp, AStopEndsATransferThatWaitsForASilentServer)
{
    StalledServer stalled;
    ASSERT_GT(stalled.port(), 0);
    NetConfig config = forService(localConfig(), QStringLiteral("Update server"));
    // Both time-outs are a minute, so only the stop can end the transfer within the bound below.
    config.connectTimeoutMs = 60000;
    config.totalTimeoutMs = 60000;
    const auto start = std::chrono::steady_clock::now();
    try {
        // The third argument is the stop predicate, which turns true once the client's connection
        // is waiting at the silent server.
        runOffThread(
            [config, port = stalled.port()] {
                // Captures config and port by value, so the worker does not rely on the caller's
                // locals.
                return NetClient(config).ftpList({QStringLiteral("127.0.0.1"), port, QStringLiteral("user"),
                                                  QStringLiteral("secret")},
                                                 QStringLiteral("/updates/"));
            },
            QEventLoop::AllEvents, [&] { return stalled.hasWaitingConnection(); });
        ADD_FAILURE() << "a silent server answered";
    } catch (const NetError &e) {
        EXPECT_TRUE(e.stopped()) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("was stopped."))) << e.message().toStdString();
    }
    // A hang guard: the time-outs are a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A server that takes the connection and never answers: the caller's events keep flowing
// (a timer on the calling thread goes on firing), and a stop ends the transfer at once.
TEST(NetClientHttp, AStopEndsATransferThatWaitsForASilentServer)
{
    StalledServer stalled;
    ASSERT_GT(stalled.port(), 0);
    NetConfig config = forService(localConfig(), QStringLiteral("POTA"));
    config.totalTimeoutMs = 60000;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 20 ms on the calling thread.
    ticker.start(20);
    bool stopAsked = false;
    // Asks for the stop after 400 ms.
    QTimer::singleShot(400, [&] { stopAsked = true; });
    const auto start = std::chrono::steady_clock::now();
    try {
        runOffThread(
            [config, port = stalled.port()] {
                return NetClient(config).get(QStringLiteral("http://127.0.0.1:%1/program/parks/VK").arg(port));
            },
            QEventLoop::AllEvents, [&] { return stopAsked; });
        ADD_FAILURE() << "a silent server answered";
    } catch (const NetError &e) {
        EXPECT_TRUE(e.stopped()) << e.message().toStdString();
        EXPECT_EQ(e.service(), QStringLiteral("POTA"));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("was stopped."))) << e.message().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Ten ticks means at least about 200 ms of timer events on the caller's thread while the
    // transfer waited.
    EXPECT_GE(ticks, 10);
}
