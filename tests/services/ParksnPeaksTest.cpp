/*
 * Checks the ParksnPeaks client and the CheckOnline probe against HttpFake servers over HTTPS with
 * a test certificate or over plain HTTP, and against a stalled server and a closed port. A table
 * pins the method, percent-encoded target, User-Agent and JSON body of each request the client
 * makes. Separate tests show that requests carrying the API key need HTTPS, that the key is masked
 * as *** in error texts and log bodies, what a NetError holds for an error status, the defaults,
 * and how spot texts are escaped. The probe tests show which answers count as online and when the
 * POTA address is asked. The last test feeds the static reply readers recorded fixtures and broken
 * text.
 */
#include "CaseTable.h"
#include "HttpFake.h"
#include "TestCert.h"
#include "services/OnlineProbe.h"
#include "services/parksnpeaks/ParksnPeaks.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>

namespace {

// Returns an empty body when the file cannot be read.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/parksnpeaks/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds "/", "?" and "&", so the tests show it percent-encoded inside the delete path but sent
// unchanged inside JSON bodies.
const QString Key = QStringLiteral("k3y/with?odd&chars");

// caFile points at the test certificate so HTTPS fakes are trusted. A test clears it to get an
// untrusted server, or shortens totalTimeoutMs to limit a stalled one.
ParksnPeaksConfig configFor(const QString &baseUrl)
{
    ParksnPeaksConfig c;
    c.baseUrl = baseUrl;
    c.user = QStringLiteral("VK1ABC");
    c.apiKey = Key;
    c.net.connectTimeoutMs = 5000;
    c.net.totalTimeoutMs = 20000;
    c.net.caFile = testCert().certFile;
    return c;
}

// The server is destroyed on return, leaving the port with no listener.
int closedPort()
{
    StalledServer s;
    return s.port();
}

// Exact User-Agent every request must carry and that browserUserAgent() must return.
const QByteArray BrowserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                "Chrome/97.0.4692.99 Safari/537.36";

} // namespace

struct RequestCase : NamedCase
{
    std::function<QString(const ParksnPeaks &)> call;
    QByteArray method;
    QByteArray target; // as it must arrive, percent-encoded
    QByteArray body;   // empty for GET
};

class PnpRequests : public ::testing::TestWithParam<RequestCase>
{
};

// The fake is given the decoded target because it matches decoded paths, while r.target is
// compared with the raw encoded form. The quoted reply must come back unchanged, quotes included.
TEST_P(PnpRequests, ArriveWithMethodEncodedPathUserAgentAndBody)
{
    const RequestCase c = GetParam();
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    const QByteArray decoded = QByteArray::fromPercentEncoding(c.target);
    fake.setReply(c.method, decoded, 200, "\"the reply\"");

    ParksnPeaks pnp(configFor(fake.baseUrl()));
    EXPECT_EQ(c.call(pnp), QStringLiteral("\"the reply\""));

    ASSERT_EQ(fake.requests().size(), 1);
    const RecordedRequest r = fake.lastRequest();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.header("User-Agent"), BrowserAgent);
    EXPECT_EQ(r.body, c.body);
    if (c.method == "POST") {
        EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    }
}

// The user callsign is upper-cased and its "/" encoded. postCallsign's third argument 0 selects
// /api/callsign/add, and any other value seen here (1, -7) selects /api/callsign/edit; its body
// repeats the name as alsoKnownAs. The spot body keeps its fields in a fixed order, with userID
// and APIKey last. Delete puts the spot id, user and encoded key in the path of a GET. CaseName()
// names each instance after its NamedCase name.
INSTANTIATE_TEST_SUITE_P(
    AllTen, PnpRequests,
    ::testing::Values(
        RequestCase{"all", [](const ParksnPeaks &p) { return p.allSpots(); }, "GET", "/api/ALL/", ""},
        RequestCase{"user", [](const ParksnPeaks &p) { return p.user(QStringLiteral("vk2jdl/p")); }, "GET",
                    "/api/users/VK2JDL%2FP", ""},
        RequestCase{"info", [](const ParksnPeaks &p) { return p.info(QStringLiteral("VKFF-0490")); }, "GET",
                    "/api/INFO/VKFF-0490", ""},
        RequestCase{"grid",
                    [](const ParksnPeaks &p) { return p.gridSquare(QStringLiteral("-32.750900"), QStringLiteral("152.143000")); },
                    "GET", "/api/GRIDSQUARE/-32.750900/152.143000", ""},
        RequestCase{"shire",
                    [](const ParksnPeaks &p) { return p.shireId(QStringLiteral("-36.3243"), QStringLiteral("140.4273")); },
                    "GET", "/api/SHIRESID/-36.3243/140.4273", ""},
        RequestCase{"rel", [](const ParksnPeaks &p) { return p.relations(QStringLiteral("ZL")); }, "GET", "/api/REL/ZL", ""},
        RequestCase{"callsigns", [](const ParksnPeaks &p) { return p.callsigns(); }, "GET", "/api/callsign/", ""},
        RequestCase{"spot",
                    [](const ParksnPeaks &p) {
                        return p.postSpot({QStringLiteral("WWFF"), QStringLiteral("VK2EG"), QStringLiteral("14.310"),
                                           QStringLiteral("VKFF-0490"), QStringLiteral("SSB"),
                                           QStringLiteral("Calling \"CQ\" now [Tolvar]")});
                    },
                    "POST", "/api/SPOT",
                    R"({"actClass":"WWFF","actCallsign":"VK2EG","freq":"14.310","actSite":"VKFF-0490","mode":"SSB",)"
                    R"("comments":"Calling \"CQ\" now [Tolvar]","userID":"VK1ABC","APIKey":"k3y/with?odd&chars"})"},
        RequestCase{"add",
                    [](const ParksnPeaks &p) { return p.postCallsign(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), 0); },
                    "POST", "/api/callsign/add",
                    R"({"userID":"VK1ABC","APIKey":"k3y/with?odd&chars","callSign":"VK3XYZ","name":"Jo","alsoKnownAs":"Jo"})"},
        RequestCase{"edit",
                    [](const ParksnPeaks &p) { return p.postCallsign(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), 1); },
                    "POST", "/api/callsign/edit",
                    R"({"userID":"VK1ABC","APIKey":"k3y/with?odd&chars","callSign":"VK3XYZ","name":"Jo","alsoKnownAs":"Jo"})"},
        RequestCase{"edit2",
                    [](const ParksnPeaks &p) { return p.postCallsign(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), -7); },
                    "POST", "/api/callsign/edit",
                    R"({"userID":"VK1ABC","APIKey":"k3y/with?odd&chars","callSign":"VK3XYZ","name":"Jo","alsoKnownAs":"Jo"})"},
        RequestCase{"delete", [](const ParksnPeaks &p) { return p.deleteSpot(QStringLiteral("2184839")); }, "GET",
                    "/api/DELETE/SPOT/2184839/VK1ABC/k3y%2Fwith%3Fodd%26chars", ""}),
    CaseName());

// Each request that carries the key must throw before anything is sent: curlCode 0 shows no
// transfer ran, and the fake records no request at all.
TEST(ParksnPeaks, TheKeyIsNeverSentOverPlainHttp)
{
    HttpFake fake; // http://
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/api/ALL/", 200, "[]");
    ParksnPeaks pnp(configFor(fake.baseUrl()));

    const std::function<void()> keyed[] = {
        [&] { pnp.postSpot({QStringLiteral("WWFF"), QStringLiteral("VK2EG"), QStringLiteral("7.144"),
                            QStringLiteral("VKFF-0490"), QStringLiteral("SSB"), QStringLiteral("x")}); },
        [&] { pnp.postCallsign(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), 0); },
        [&] { pnp.deleteSpot(QStringLiteral("1")); },
    };
    // The error text must mention HTTPS and must not quote the key.
    for (const auto &call : keyed) {
        try {
            call();
            ADD_FAILURE() << "the key went out over http";
        } catch (const NetError &e) {
            EXPECT_EQ(e.curlCode(), 0);
            EXPECT_TRUE(e.message().contains(QStringLiteral("HTTPS"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("k3y"))) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(fake.requests().isEmpty());

    // Requests without the key may use it.
    EXPECT_EQ(pnp.allSpots(), QStringLiteral("[]"));
}

// The address is HTTPS, so the key rule passes and the connection itself fails with
// CURLE_COULDNT_CONNECT. The address in the message keeps the user but replaces the key with ***.
TEST(ParksnPeaks, TheKeyNeverShowsInAnErrorText)
{
    ParksnPeaks pnp(configFor(QStringLiteral("https://127.0.0.1:%1").arg(closedPort())));
    try {
        pnp.deleteSpot(QStringLiteral("99"));
        FAIL() << "a closed port answered";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_COULDNT_CONNECT);
        EXPECT_FALSE(e.message().contains(QStringLiteral("k3y"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("/api/DELETE/SPOT/99/VK1ABC/***"))) << e.message().toStdString();
    }
}

// An error status is the service's answer, never its data: every request throws a NetError
// that names the service, the status and the address (the key masked).
TEST(ParksnPeaks, AnErrorStatusThrowsNamingTheStatusAndTheAddress)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    const QByteArray page = "<html><head><title>503 Service Unavailable</title></head></html>";
    fake.setReply("GET", "/api/ALL/", 503, page, "text/html");
    // The 404 reply has an empty body, so the status alone must produce the error.
    fake.setReply("GET", "/api/callsign/", 404, "", "text/html");
    fake.setReply("GET", "/api/REL/VK", 500, page, "text/html");
    fake.setReply("POST", "/api/SPOT", 503, page, "text/html");
    ParksnPeaksConfig c = configFor(fake.baseUrl());
    c.user = QStringLiteral("VK1ABC");
    // A different key, so the test can check that exactly this value never appears in a message.
    c.apiKey = QStringLiteral("k3y-secret");
    const ParksnPeaks pnp(c);
    struct Case
    {
        const char *name;
        std::function<QString()> request;
        long status;
        QString address;
    };
    const QString base = fake.baseUrl();
    // info and user have no reply registered, and the fake answers them with 404. A default
    // PnpSpot still goes out as a POST and meets the 503 reply.
    const Case cases[] = {
        {"spots", [&] { return pnp.allSpots(); }, 503, base + "/api/ALL/"},
        {"callsigns", [&] { return pnp.callsigns(); }, 404, base + "/api/callsign/"},
        {"relations", [&] { return pnp.relations(QStringLiteral("VK")); }, 500, base + "/api/REL/VK"},
        {"info, nothing set", [&] { return pnp.info(QStringLiteral("VKFF-9999")); }, 404, base + "/api/INFO/VKFF-9999"},
        {"user", [&] { return pnp.user(QStringLiteral("vk2jdl")); }, 404, base + "/api/users/VK2JDL"},
        {"spot post", [&] { return pnp.postSpot(PnpSpot{}); }, 503, base + "/api/SPOT"},
        {"delete", [&] { return pnp.deleteSpot(QStringLiteral("7")); }, 404, base + "/api/DELETE/SPOT/7/VK1ABC/***"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        try {
            k.request();
            ADD_FAILURE() << "no error";
        } catch (const NetError &e) {
            EXPECT_EQ(e.httpStatus(), k.status);
            EXPECT_EQ(e.service(), QStringLiteral("ParksnPeaks"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("answered HTTP %1").arg(k.status))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(k.address)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("k3y-secret")));
        }
    }
}

// A default-constructed client points at the public HTTPS address.
TEST(ParksnPeaks, DefaultsToThePublicHttpsAddressAndTheBrowserAgent)
{
    const ParksnPeaks pnp;
    EXPECT_EQ(pnp.config().baseUrl, QStringLiteral("https://www.parksnpeaks.org"));
    EXPECT_EQ(browserUserAgent().toLatin1(), BrowserAgent);
}

TEST(ParksnPeaks, ATrailingSlashOnTheBaseAddressIsHarmless)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/api/ALL/", 200, "[]");
    // The base ends in "/", and the target must still be "/api/ALL/" with no doubled slash.
    ParksnPeaks pnp(configFor(fake.baseUrl() + QStringLiteral("/")));
    pnp.allSpots();
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/ALL/"));
}

// The log versions of both bodies replace the key with ***, while spotBody itself carries the real
// key unencoded.
TEST(ParksnPeaks, BodiesForTheLogHideTheKey)
{
    const ParksnPeaks pnp(configFor(QStringLiteral("https://example.invalid")));
    const PnpSpot spot{QStringLiteral("BOTA"), QStringLiteral("VK2EG"), QStringLiteral("7.144"),
                       QStringLiteral("Bondi Beach"), QStringLiteral("CW"), QStringLiteral("x [Tolvar]")};
    EXPECT_FALSE(pnp.spotBodyForLog(spot).contains(QStringLiteral("k3y")));
    EXPECT_TRUE(pnp.spotBodyForLog(spot).contains(QStringLiteral("\"APIKey\":\"***\"")));
    EXPECT_FALSE(pnp.callsignBodyForLog(QStringLiteral("VK3X"), QStringLiteral("Jo")).contains(QStringLiteral("k3y")));
    EXPECT_TRUE(pnp.spotBody(spot).contains("\"APIKey\":\"k3y/with?odd&chars\""));
}

TEST(ParksnPeaks, SpotTextsWithQuotesAndLineBreaksStayValidJson)
{
    const ParksnPeaks pnp(configFor(QStringLiteral("https://example.invalid")));
    // Quotes, a backslash, a newline, a tab and JSON punctuation all have to be escaped to
    // survive.
    const QString comment = QStringLiteral("He said \"QRT\"\\now\nnext line\t{},[] [Tolvar]");
    const QByteArray body = pnp.spotBody({QStringLiteral("WWFF"), QStringLiteral("VK2EG"), QStringLiteral("7.144"),
                                          QStringLiteral("VKFF-0490"), QStringLiteral("SSB"), comment});
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("comments")).toString(), comment);
    // The eight keys are the six spot fields plus userID and APIKey.
    EXPECT_EQ(o.keys().size(), 8);
}

// ---- the online probe

struct ProbeCase : NamedCase
{
    // status and body are ParksnPeaks' reply for /api/users/VK2JDL.
    int status;
    QByteArray body;
};

class OnlineProbe : public ::testing::TestWithParam<ProbeCase>
{
};

// ParksnPeaks answering at all, whatever it says, means the internet is there: its own
// failure is for the work that asks it to name. POTA is not asked then.
TEST_P(OnlineProbe, AnyAnswerOfParksnPeaksMeansOnline)
{
    // The POTA fake has no replies and must receive no request: ParksnPeaks answering ends the
    // probe.
    const ProbeCase c = GetParam();
    HttpFake fake(HttpFake::Scheme::Https);
    HttpFake pota(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/api/users/VK2JDL", c.status, c.body, "text/html");
    EXPECT_TRUE(CheckOnline(configFor(fake.baseUrl()), pota.baseUrl()));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/users/VK2JDL"));
    EXPECT_EQ(fake.lastRequest().header("User-Agent"), BrowserAgent);
    EXPECT_TRUE(pota.requests().isEmpty());
}

// Errors without a body (500, 429), HTML error pages and negative answers all count as online, as
// long as a reply arrived.
INSTANTIATE_TEST_SUITE_P(
    Replies, OnlineProbe,
    ::testing::Values(ProbeCase{"KnownUser", 200, fixture(QStringLiteral("pnp_callsign_VK2JDL.json"))},
                      ProbeCase{"NoMatch", 200, "\"No Match\""}, ProbeCase{"EmptyBody", 200, ""},
                      ProbeCase{"ErrorWithoutBody", 500, ""},
                      ProbeCase{"FalseArray", 200, fixture(QStringLiteral("pnp_callsign_missing.json"))},
                      ProbeCase{"HtmlErrorPage", 503, "<html><body>Service Unavailable</body></html>"},
                      ProbeCase{"NotFoundPage", 404, "<html><body>Not Found</body></html>"},
                      ProbeCase{"TooMany", 429, ""}),
    CaseName());

// ParksnPeaks out of reach: online when the POTA API answers (with anything), offline when
// it cannot be reached either, or when there is no POTA address to ask.
TEST(OnlineProbeFailures, OfflineOnlyWhenNoServiceCanBeReached)
{
    HttpFake pota; // plain HTTP: the rows' certificate settings are ParksnPeaks' matter

    ASSERT_TRUE(pota.isListening());
    HttpFake trusted(HttpFake::Scheme::Https);
    ASSERT_TRUE(trusted.isListening());
    trusted.setReply("GET", "/api/users/VK2JDL", 200, "{}");
    // Same HTTPS fake without a CA file, so the connection fails on the certificate.
    ParksnPeaksConfig untrusted = configFor(trusted.baseUrl());
    untrusted.net.caFile.clear();
    StalledServer stalled;
    // A plain-HTTP address on a server that never replies; 300 ms caps the wait.
    ParksnPeaksConfig slow = configFor(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
    slow.net.totalTimeoutMs = 300;
    const QString nobody = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    struct Row
    {
        const char *name;
        ParksnPeaksConfig pnp;
    };
    const Row rows[] = {{"nobody listening", configFor(nobody)},
                        {"a certificate nobody trusts", untrusted},
                        {"a server that never answers", slow}};
    // For each unreachable ParksnPeaks: a POTA fake with no replies answers 404, which counts as
    // online and costs exactly one request; POTA at a closed port gives offline, and so does no
    // POTA address at all.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const qsizetype before = pota.requests().size();
        EXPECT_TRUE(CheckOnline(r.pnp, pota.baseUrl())); // 404 from POTA: it answers
        EXPECT_EQ(pota.requests().size(), before + 1);
        EXPECT_FALSE(CheckOnline(r.pnp, nobody));
        EXPECT_FALSE(CheckOnline(r.pnp));
    }
    // With a trusted ParksnPeaks answering, the probe is online even though the POTA address is
    // dead.
    EXPECT_TRUE(CheckOnline(configFor(trusted.baseUrl()), nobody));
}

// ---- reading replies

TEST(PnpReplies, RealRepliesAndBrokenOnesAreReadWithoutTrust)
{
    // firstObject gives the first JSON object of a reply, or no value; objects gives all of them.
    const auto park = ParksnPeaks::firstObject(QString::fromUtf8(fixture(QStringLiteral("pnp_park_VKFF-0490.json"))));
    ASSERT_TRUE(park.has_value());
    EXPECT_EQ(park->value(QStringLiteral("WWFFID")).toString(), QStringLiteral("VKFF-0490"));
    EXPECT_EQ(park->value(QStringLiteral("POTAID")).toString(), QStringLiteral("VK-1697"));

    const auto user = ParksnPeaks::firstObject(QString::fromUtf8(fixture(QStringLiteral("pnp_callsign_VK2JDL.json"))));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->value(QStringLiteral("alsoKnownAs")).toString(), QStringLiteral("Philip"));

    const QList<QJsonObject> all = ParksnPeaks::objects(QString::fromUtf8(fixture(QStringLiteral("pnp_spots_ALL_2023.json"))));
    ASSERT_EQ(all.size(), 52);
    EXPECT_EQ(all.first().value(QStringLiteral("actSpoter")).toString(), QStringLiteral("ZLOTA"));
    // The second spot fixture uses CRLF line ends and must still yield all 34 objects.
    EXPECT_EQ(ParksnPeaks::objects(QString::fromUtf8(fixture(QStringLiteral("pnp_spots_vk.json")))).size(), 34); // CRLF

    // Nothing usable, nothing thrown.
    const QString broken[] = {
        QString(),
        QStringLiteral("   "),
        QString::fromUtf8(fixture(QStringLiteral("pnp_callsign_missing.json"))), // [false]
        QString::fromUtf8(fixture(QStringLiteral("sitesWWFF_extract.json"))),    // cut off mid-array
        QStringLiteral("\"No Match\""),
        QStringLiteral("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>"),
        QStringLiteral("[[[[[[[[[["),
        QStringLiteral("{\"a\":"),
    };
    for (const QString &reply : broken) {
        EXPECT_FALSE(ParksnPeaks::firstObject(reply).has_value()) << reply.left(40).toStdString();
        EXPECT_TRUE(ParksnPeaks::objects(reply).isEmpty()) << reply.left(40).toStdString();
    }
    // A trailing newline is accepted, but the quotes are required.
    EXPECT_TRUE(ParksnPeaks::isNoMatch(QStringLiteral("\"No Match\"\n")));
    EXPECT_FALSE(ParksnPeaks::isNoMatch(QStringLiteral("No Match")));
}
