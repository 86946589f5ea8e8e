/*
 * Tests NetClient against local servers and checks the helper functions the network code shares.
 * HttpFake answers registered method and path pairs and records each request it receives;
 * StalledServer accepts connections but never answers; closedPort borrows a port that nothing
 * listens on. Each HTTP test builds its client from localConfig, so the test certificate and the
 * user agent are in place, and then checks both the reply and the request the fake saw. Failures
 * arrive as NetError, which carries a curl code and a message. The remaining tests cover
 * runOffThread, path encoding, file-name checks, MLSD parsing, secret redaction and ordered JSON
 * output.
 */
#include "HttpFake.h"
#include "NetClient.h"
#include "NetJson.h"
#include "NetOffThread.h"
#include "TestCert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <curl/curl.h>

namespace {

NetConfig localConfig()
{
    // The timeouts keep a hanging test bounded. caFile adds the test certificate so the HTTPS fake
    // is accepted, and the user agent is the value the method test looks for.
    NetConfig c;
    c.connectTimeoutMs = 5000;
    c.totalTimeoutMs = 20000;
    c.caFile = testCert().certFile;
    c.userAgent = QStringLiteral("TolvarTest/1");
    return c;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort()
{
    // The server releases its port when it goes out of scope on return, so a connection to the
    // returned port is expected to be refused; the tests expect CURLE_COULDNT_CONNECT.
    StalledServer s; // bound, then closed when it goes
    return s.port();
}

} // namespace

struct MethodCase
{
    QByteArray method;
    QByteArray body;
};

// Googletest calls this to print a parameter in failure messages, for example "POST with body",
// instead of raw bytes.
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
    // A status of 201 rather than 200 shows that the client passes on the status exactly as the
    // server sent it.
    fake.setReply(c.method, "/things/a b", 201, "{\"ok\":true}", "application/json");

    HttpRequest r;
    r.method = c.method;
    // encodePathSegment percent-encodes the blank in "a b", so the fake must see the target
    // "/things/a%20b".
    r.url = fake.baseUrl() + QStringLiteral("/things/") + QString::fromLatin1(encodePathSegment(QStringLiteral("a b")));
    r.headers = {{"X-Test", "yes"}, {"Content-Type", "application/json"}};
    r.body = c.body;
    const HttpReply reply = NetClient(localConfig()).send(r);

    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, QByteArray("{\"ok\":true}"));
    EXPECT_EQ(reply.header("content-type"), QByteArray("application/json"));
    const RecordedRequest seen = fake.lastRequest();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.target, QByteArray("/things/a%20b"));
    EXPECT_EQ(seen.header("X-Test"), QByteArray("yes"));
    // The user agent comes from localConfig, even though the request sets no such header.
    EXPECT_EQ(seen.header("User-Agent"), QByteArray("TolvarTest/1"));
    // An empty body must also arrive empty, including for POST.
    EXPECT_EQ(seen.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, HttpMethods,
                         ::testing::Values(MethodCase{"GET", ""}, MethodCase{"POST", "{\"a\":1}"},
                                           MethodCase{"POST", ""}, MethodCase{"PUT", "{\"b\":\"ü\"}"},
                                           MethodCase{"DELETE", ""}),
                         [](const ::testing::TestParamInfo<MethodCase> &info) {
                             // Produces names such as POSTWithBody and POSTEmpty; the two POST
                             // cases differ in body, so every generated name stays distinct, as
                             // googletest requires.
                             return info.param.method.toStdString() + (info.param.body.isEmpty() ? "Empty" : "WithBody");
                         });

TEST(NetClientHttp, ConvenienceCallsUseTheirMethod)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    NetClient client(localConfig());
    const QString url = fake.baseUrl() + QStringLiteral("/x");
    // Each call is checked right after it is made, since lastRequest holds only the newest
    // request; the final total of four shows that no call sent an extra request.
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
    EXPECT_EQ(fake.requests().size(), 4);
}

TEST(NetClientHttp, AnErrorStatusIsAReplyNotAnError)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    // An error status comes back as an ordinary reply with its status and body; only transport
    // failures throw.
    fake.setReply("GET", "/boom", 500, "<html><body>Internal Server Error</body></html>", "text/html");
    NetClient client(localConfig());
    HttpReply reply;
    ASSERT_NO_THROW(reply = client.get(fake.baseUrl() + QStringLiteral("/boom")));
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.text().contains(QStringLiteral("Internal Server Error")));

    // For a path with no registered reply, the fake answers 404 with an empty body.
    ASSERT_NO_THROW(reply = client.get(fake.baseUrl() + QStringLiteral("/nothing-here")));
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.isEmpty());
}

TEST(NetClientHttp, RedirectsAreNotFollowed)
{
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    // A 302 status and a single recorded request show that the client returns the redirect and
    // does not request another location.
    fake.setReply("GET", "/moved", 302, "", "text/plain");
    const HttpReply reply = NetClient(localConfig()).get(fake.baseUrl() + QStringLiteral("/moved"));
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST(NetClientHttp, AStalledServerRunsIntoTheTimeOut)
{
    StalledServer stalled;
    ASSERT_GT(stalled.port(), 0);
    NetConfig c = localConfig();
    // A 300 ms total limit keeps the test short while the server never answers; the message must
    // name curl error 28 along with the method and the address.
    c.totalTimeoutMs = 300;
    try {
        NetClient(c).get(QStringLiteral("http://127.0.0.1:%1/api/ALL/").arg(stalled.port()));
        FAIL() << "no time-out";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_OPERATION_TIMEDOUT);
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

    // With caFile set to the test certificate, the request succeeds.
    EXPECT_EQ(NetClient(localConfig()).get(url).body, QByteArray("hi"));

    NetConfig untrusted = localConfig();
    // Without caFile only the default trust remains, and it does not include the test certificate,
    // so the request must fail with CURLE_PEER_FAILED_VERIFICATION instead of skipping
    // verification.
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
    // The key contains '/' and '&', so its encoded form differs from the raw one, and the test
    // checks both forms.
    const QString key = QStringLiteral("s3cr3t/k&y");
    HttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1/api/DELETE/SPOT/1/VK1ABC/").arg(closedPort())
            + QString::fromLatin1(encodePathSegment(key)) + QStringLiteral("?key=") + QString::fromLatin1(encodePathSegment(key));
    // Listing the key in secrets makes NetClient replace it in error texts; the closed port makes
    // the send fail, so an error message is produced.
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
        // The path up to the key must survive, with the key replaced by "***", so the message
        // still shows what was attempted.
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
    // A zero-delay timer fires only when the calling thread processes its events.
    QTimer::singleShot(0, [&] { timerFired = true; });
    const QByteArray body = runOffThread([&] {
        // Waits for the timer for up to 10000 rounds of 1 ms; if runOffThread blocked event
        // processing on the caller, the loop would run out and timerFired would stay false.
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
    // A NetError thrown on the worker thread must reach the caller, and a plain return value must
    // come back unchanged.
    EXPECT_THROW(runOffThread([&] { NetClient(c).get(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }), NetError);
    EXPECT_EQ(runOffThread([] { return 42; }), 42);
}

struct EncodeCase
{
    QString in;
    QByteArray out;
};

TEST(NetHelpers, EncodePathSegmentLeavesOnlyUnreservedCharacters)
{
    // Letters, digits, '-', '.', '_' and '~' are kept; every other byte of the UTF-8 form is
    // percent-encoded, so 'ā' becomes %C4%81. ".." gets no special treatment.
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
    // Names with blanks or non-ASCII letters pass. Refused are: the empty name, ".", any name that
    // contains "..", either kind of slash, and control characters, including tab, BEL, DEL (0x7f)
    // and the C1 code 0x85.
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
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(isSafeFileName(name), safe) << name.toStdString();
}

TEST(NetHelpers, MlsdListingIsParsed)
{
    // Six lines give three entries: the cdir and pdir lines are skipped, and so is the line with
    // no blank between its facts and a name. Fact names match regardless of case, and the name is
    // everything after the first "; ", blanks included.
    const QByteArray listing = "type=cdir;modify=20240101000000; .\r\n"
                               "type=pdir;modify=20240101000000; ..\r\n"
                               "type=file;size=156;perm=r;modify=20231029155301; Tolvar_VK_2023.csv\r\n"
                               "Type=Dir;Modify=20231127230206.123;perm=el; sub folder\r\n"
                               "type=file;perm=r; no time.txt\r\n"
                               "garbage-without-blank\r\n";
    const QList<FtpEntry> e = parseMlsdListing(listing);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].name, QStringLiteral("Tolvar_VK_2023.csv"));
    EXPECT_EQ(e[0].size, 156);
    EXPECT_FALSE(e[0].isFolder);
    // Modification times are read as UTC and stored with a time-zone spec rather than Qt::UTC; the
    // folder's fractional ".123" is dropped, so its time equals a whole-second value.
    EXPECT_EQ(e[0].modified, QDateTime(QDate(2023, 10, 29), QTime(15, 53, 1), QTimeZone::utc()));
    EXPECT_EQ(e[0].modified.timeSpec(), Qt::TimeZone);
    EXPECT_EQ(e[1].name, QStringLiteral("sub folder"));
    EXPECT_TRUE(e[1].isFolder);
    EXPECT_EQ(e[1].modified, QDateTime(QDate(2023, 11, 27), QTime(23, 2, 6), QTimeZone::utc()));
    EXPECT_EQ(e[2].name, QStringLiteral("no time.txt"));
    // An entry without a modify fact keeps an invalid time.
    EXPECT_FALSE(e[2].modified.isValid());
}

TEST(NetHelpers, RedactSecretsCoversRawAndEncodedForms)
{
    const QString text = QStringLiteral("GET https://h/api/DELETE/SPOT/1/me/a%2Fb%20c and a/b c");
    // "a/b c" is replaced both in its raw form and in its percent-encoded form "a%2Fb%20c"; the
    // null entry in the list leaves the rest of the text untouched.
    EXPECT_EQ(redactSecrets(text, {QStringLiteral("a/b c"), QString()}),
              QStringLiteral("GET https://h/api/DELETE/SPOT/1/me/*** and ***"));
}

TEST(NetHelpers, OrderedJsonKeepsOrderAndEscapes)
{
    // Keys come out in the order given, zeta before alpha, not in the sorted order that
    // QJsonObject would use.
    const QByteArray json = orderedJsonObject({{QStringLiteral("zeta"), QStringLiteral("say \"hi\"\n\\")},
                                               {QStringLiteral("alpha"), 0},
                                               {QStringLiteral("list"), QJsonArray{QJsonObject{{"A", "b"}}}}});
    // The quote, the newline and the backslash are escaped as JSON requires, and parsing the
    // output gives back the original string.
    EXPECT_EQ(json, QByteArray(R"({"zeta":"say \"hi\"\n\\","alpha":0,"list":[{"A":"b"}]})"));
    QJsonParseError error{};
    const QJsonObject back = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(back.value(QStringLiteral("zeta")).toString(), QStringLiteral("say \"hi\"\n\\"));
}
