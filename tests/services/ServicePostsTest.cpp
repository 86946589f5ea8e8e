/*
 * Drives ServicePosts against a local HTTPS fake server and checks, post by post, the request that
 * arrives, the lines it logs and how secrets are hidden. Each test builds a fresh ServicePosts
 * from configFor, which points every service address at the same fake base URL. It then reads back
 * the MemoryActivityLog lines, whose time stamps come from the FakeClock that SetUp installs and
 * TearDown removes. Case tables cover normal replies, test mode, network and HTTP failures,
 * oversized replies and the client's HTTPS rule for ParksnPeaks. JsonObjectWriter is checked on
 * its own for member order and escaping.
 */
#include "HttpFake.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/Clock.h"
#include "fakes/SeamFakes.h"
#include "services/JsonWriter.h"
#include "services/ServicePosts.h"
#include "services/qrz/QrzLogbook.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The key holds a quote, ampersand, plus, equals, percent and slash, so each post must escape it
// correctly for JSON, form and URL-path encoding, and masking must find it in its escaped form.
const QString ApiKey = QStringLiteral("k\"3y&+=%/");
const QString QrzKey = QStringLiteral("QRZ-KEY-1234");
const QString GmaPass = QStringLiteral("gma\\pass");
// Must match the FakeClock time below written as dd.MM.yyyy hh:mm:ss, since every expected log
// line starts with it.
const QString Stamp = QStringLiteral("14.03.2025 09:05:07");
// Twenty-nine dashes: the separator line the log writes around entries.
const QString Rule = QString(29, QLatin1Char('-'));

// The same base serves PnP, POTA, CQGMA and QRZ, so one fake can answer any post by its path
// alone.
ServicePostsConfig configFor(const QString &base, bool testMode = false)
{
    ServicePostsConfig c;
    c.pnp.baseUrl = c.potaApiUrl = c.cqgmaUrl = c.qrzLogbookUrl = base;
    c.pnp.user = QStringLiteral("VK1ABC");
    c.pnp.apiKey = ApiKey;
    c.qrzKey = QrzKey;
    c.gmaUser = QStringLiteral("VK1ABC");
    c.gmaPassword = GmaPass;
    c.callSign = QStringLiteral("VK1ABC");
    c.testMode = testMode;
    c.net.connectTimeoutMs = 5000;
    // The stalled-server rows further down depend on this total limit to finish.
    c.net.totalTimeoutMs = 2000;
    c.net.caFile = testCert().certFile;
    return c;
}

// Installs the fake clock as the global clock for each test and clears it afterwards, so no other
// test sees the fixed time.
class ServicePostsTest : public ::testing::Test
{
protected:
    void SetUp() override { setClock(&clock); }
    void TearDown() override { setClock(nullptr); }

    FakeClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7))};
    MemoryActivityLog log;
};

// Returns an empty array when the file can't be opened, which the caller turns into a failed
// assertion.
QByteArray dataFile(const char *relative)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A spot payload holding the key, as the callers build them.
const QString Payload = QStringLiteral("{\"actClass\":\"WWFF\",\"comments\":\"a \\\"q\\\" & b\",\"APIKey\":\"k\\\"3y&+=%/\"}");
// Payload with only the APIKey value replaced by ***: what test mode must log instead of the real
// key.
const QString MaskedPayload = QStringLiteral("{\"actClass\":\"WWFF\",\"comments\":\"a \\\"q\\\" & b\",\"APIKey\":\"***\"}");

// One post per row: the call to make, the path the fake expects, the reply it gives and the exact
// log lines that must follow.
struct PostCase
{
    const char *name;
    std::function<void(ServicePosts &)> post;
    QByteArray path;
    QByteArray contentType; // empty: no such header may arrive
    QByteArray reply;
    QStringList lines;      // after the request
};

} // namespace

TEST_F(ServicePostsTest, EachPostSendsItsRequestAndLogsTheReply)
{
    const QString call = QStringLiteral("VK2\"X\\");
    // Expected body for both name paths: the key escaped as in Payload, and the name with its
    // newline escaped as \n in both name and alsoKnownAs.
    const QByteArray nameJson = "{\"userID\":\"VK1ABC\",\"APIKey\":\"k\\\"3y&+=%/\",\"callSign\":\"VK2\\\"X\\\\\","
                                "\"name\":\"Jo\\nAnn\",\"alsoKnownAs\":\"Jo\\nAnn\"}";
    const QByteArray documentedGmaReply = dataFile("cqgma/cqgma_spot_post_reply_doc_example.json");
    ASSERT_FALSE(documentedGmaReply.isEmpty());
    // CQGMA logs Success! only when the reply is a JSON object whose CHECKLOG member is "all
    // fine"; otherwise it logs the raw reply, and its lines carry no closing rule. POTA logs only
    // when its own call appears in the reply. Name op 0 adds and any other op (1, 7) edits.
    const QList<PostCase> cases = {
        {"pnp wwff", [](ServicePosts &p) { p.doPostPnPSpot(Payload); }, "/api/SPOT", "application/json", "ok",
         {Stamp + ": WWFF Spot: ok", Rule}},
        {"pnp bota", [](ServicePosts &p) { p.doPostPnPBOTASpot(Payload); }, "/api/SPOT", "application/json", "[true]",
         {Stamp + ": BOTA Spot: [true]", Rule}},
        {"pnp zlota", [](ServicePosts &p) { p.doPostPnPZLOTASpot(Payload); }, "/api/SPOT", "application/json", "x",
         {Stamp + ": ZLOTA Spot: x", Rule}},
        {"pnp sota", [](ServicePosts &p) { p.doPostPnPSOTASpot(Payload); }, "/api/SPOT", "application/json", "y",
         {Stamp + ": SOTA Spot: y", Rule}},
        {"cqgma all fine", [](ServicePosts &p) { p.doPostCQGMAspot(Payload); }, "/api/spot/", "application/json",
         "{\"CHECKLOG\":\"all fine\"}", {Stamp + ": CQGMA Spot: Success!"}},
        {"cqgma documented reply", [](ServicePosts &p) { p.doPostCQGMAspot(Payload); }, "/api/spot/", "application/json",
         documentedGmaReply, {Stamp + ": CQGMA Spot: Success!"}},
        {"cqgma refused", [](ServicePosts &p) { p.doPostCQGMAspot(Payload); }, "/api/spot/", "application/json",
         "{\"CHECKLOG\": \"no login\", \"note\": \"all fine\"}",
         {Stamp + ": CQGMA Spot: {\"CHECKLOG\": \"no login\", \"note\": \"all fine\"}"}},
        {"cqgma not json", [](ServicePosts &p) { p.doPostCQGMAspot(Payload); }, "/api/spot/", "application/json",
         "\"CHECKLOG\":\"all fine\"", {Stamp + ": CQGMA Spot: \"CHECKLOG\":\"all fine\""}},
        {"name add", [call](ServicePosts &p) { p.doPostPnPNameCall(call, QStringLiteral("Jo\nAnn"), 0); },
         "/api/callsign/add", "application/json", "done",
         {Stamp + ": Callsign " + call + "/Jo\nAnn Added.. done", Rule}},
        {"name edit op 1", [call](ServicePosts &p) { p.doPostPnPNameCall(call, QStringLiteral("Jo\nAnn"), 1); },
         "/api/callsign/edit", "application/json", "done", {Stamp + ": Callsign " + call + "/Jo\nAnn Edited.. done", Rule}},
        {"name edit op 7", [call](ServicePosts &p) { p.doPostPnPNameCall(call, QStringLiteral("Jo\nAnn"), 7); },
         "/api/callsign/edit", "application/json", "done", {Stamp + ": Callsign " + call + "/Jo\nAnn Edited.. done", Rule}},
        {"pota own call in reply", [](ServicePosts &p) { p.doPostPOTASpot(Payload); }, "/spot", "",
         "[{\"activator\":\"VK1ABC\"}]", {Stamp + ": POTA Spot: Success!", Rule}},
        {"pota reply without own call", [](ServicePosts &p) { p.doPostPOTASpot(Payload); }, "/spot", "", "[]", {}},
        {"qrz ok", [](ServicePosts &p) { EXPECT_TRUE(qrzLogged(p.doPostQRZLog(QStringLiteral("<CALL:4>VK2X")))); },
         "/api", "application/x-www-form-urlencoded", "RESULT=OK&LOGID=77", {Stamp + ": QRZ Log: RESULT=OK&LOGID=77", Rule}},
        {"qrz auth", [](ServicePosts &p) { EXPECT_FALSE(qrzLogged(p.doPostQRZLog(QStringLiteral("x")))); }, "/api",
         "application/x-www-form-urlencoded", "RESULT=AUTH&REASON=bad key", {Stamp + ": QRZ Log: RESULT=AUTH&REASON=bad key", Rule}},
    };
    // Request bodies by path; spot posts forward the payload unchanged, and the QRZ form body is
    // checked separately.
    const QMap<QByteArray, QByteArray> bodies = {
        {"/api/SPOT", Payload.toUtf8()},
        {"/api/spot/", Payload.toUtf8()},
        {"/api/callsign/add", nameJson},
        {"/api/callsign/edit", nameJson},
        {"/spot", Payload.toUtf8()},
    };
    for (const PostCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake per case makes requests() hold only this case's request, so the count of 1
        // below proves a single post.
        HttpFake fake(HttpFake::Scheme::Https);
        ASSERT_TRUE(fake.isListening());
        fake.setReply("POST", c.path, 200, c.reply, "text/plain");
        log.clear();
        ServicePosts posting(configFor(fake.baseUrl()), log);
        c.post(posting);
        ASSERT_EQ(fake.requests().size(), 1);
        const RecordedRequest r = fake.lastRequest();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.header("Content-Type"), c.contentType);
        // "KEY=" (4) + "QRZ-KEY-1234" (12) + "&ACT" (4) is 20 bytes: the form must start with the
        // key and then the action.
        if (c.path == "/api")
            EXPECT_EQ(r.body.left(20), "KEY=QRZ-KEY-1234&ACT");
        else
            EXPECT_EQ(r.body, bodies.value(c.path));
        // Every post, whatever the service, must send a browser-style User-Agent.
        EXPECT_TRUE(r.header("User-Agent").startsWith("Mozilla/5.0"));
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// Both the key and the record contain &, +, = and %, so a form that failed to encode any of them
// would split or decode differently.
TEST_F(ServicePostsTest, QrzFormDecodesBackToTheExactRecord)
{
    // The literal "%20" only decodes back to itself if the % was sent encoded; a raw % would turn
    // into a space.
    const QString record = QStringLiteral("<CALL:4>VK2X\r\n <COMMENT:16>A&B+C=D%20 \"x\"\\\r\n <EOR>");
    HttpFake fake(HttpFake::Scheme::Https);
    fake.setReply("POST", "/api", 200, "RESULT=OK", "text/plain");
    ServicePostsConfig c = configFor(fake.baseUrl());
    c.qrzKey = QStringLiteral("a&b=c+d");
    ServicePosts(c, log).doPostQRZLog(record);
    const QByteArray body = fake.lastRequest().body;
    // Exactly 3 pairs proves every & inside the key and record was encoded, leaving only the two
    // separators.
    const QStringList pairs = QString::fromLatin1(body).split(QLatin1Char('&'));
    ASSERT_EQ(pairs.size(), 3) << body.constData();
    QMap<QString, QString> form;
    for (const QString &p : pairs) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        // Splitting at the first = keeps any encoded = in the value intact.
        form[p.left(eq)] = QUrl::fromPercentEncoding(p.mid(eq + 1).toLatin1());
    }
    EXPECT_EQ(form.value(QStringLiteral("KEY")), c.qrzKey);
    EXPECT_EQ(form.value(QStringLiteral("ACTION")), QStringLiteral("INSERT"));
    EXPECT_EQ(form.value(QStringLiteral("ADIF")), record);
}

// In test mode each post writes what it would send between two rules, with every secret shown as
// ***, and sends nothing.
TEST_F(ServicePostsTest, TestModeSendsNothingAndMasksEverySecret)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ServicePosts posting(configFor(fake.baseUrl(), true), log);
    struct Row
    {
        const char *name;
        std::function<void()> post;
        QStringList lines;
    };
    const QString gmaPayload = QString::fromUtf8(
        JsonObjectWriter().text(QStringLiteral("USER"), QStringLiteral("VK1ABC")).text(QStringLiteral("PSWD"), GmaPass).bytes());
    // QRZ logs two lines: the raw record, then the form body with the key masked and the record
    // percent-encoded.
    const QList<Row> rows = {
        {"pota", [&] { posting.doPostPOTASpot(Payload); }, {Rule, Stamp + ": Test Mode (POTA) - " + MaskedPayload, Rule}},
        {"wwff", [&] { posting.doPostPnPSpot(Payload); }, {Rule, Stamp + ": Test Mode (WWFF) - " + MaskedPayload, Rule}},
        {"bota", [&] { posting.doPostPnPBOTASpot(Payload); }, {Rule, Stamp + ": Test Mode (BOTA) - " + MaskedPayload, Rule}},
        {"zlota", [&] { posting.doPostPnPZLOTASpot(Payload); }, {Rule, Stamp + ": Test Mode (ZLOTA) - " + MaskedPayload, Rule}},
        {"sota", [&] { posting.doPostPnPSOTASpot(Payload); }, {Rule, Stamp + ": Test Mode (SOTA) - " + MaskedPayload, Rule}},
        {"cqgma", [&] { posting.doPostCQGMAspot(gmaPayload); },
         {Rule, Stamp + ": Test Mode (CQGMA) - {\"USER\":\"VK1ABC\",\"PSWD\":\"***\"}", Rule}},
        {"name", [&] { posting.doPostPnPNameCall(QStringLiteral("VK2X"), QStringLiteral("Jo"), 0); },
         {Rule,
          Stamp + ": Test Mode (Callsign) - {\"userID\":\"VK1ABC\",\"APIKey\":\"***\",\"callSign\":\"VK2X\",\"name\":\"Jo\","
                  "\"alsoKnownAs\":\"Jo\"}",
          Rule}},
        {"qrz", [&] { posting.doPostQRZLog(QStringLiteral("<CALL:4>VK2X")); },
         {Rule, Stamp + ": Test Mode (QRZ) - <CALL:4>VK2X",
          Stamp + ": Test Mode (QRZ) - KEY=***&ACTION=INSERT&ADIF=%3CCALL%3A4%3EVK2X", Rule}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        row.post();
        EXPECT_EQ(log.lines(), row.lines);
        // The last secret is the JSON-escaped password, as it appears in the CQGMA payload text.
        for (const QString &line : log.lines())
            for (const QString &secret : {ApiKey, QrzKey, GmaPass, QStringLiteral("gma\\\\pass")})
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    // No row reached the server even though each one was posted.
    EXPECT_TRUE(fake.requests().isEmpty());

    // The deletion still goes out.
    fake.setReply("GET", "/api/DELETE/SPOT/42/VK1ABC/" + ApiKey.toUtf8(), 200, "Success", "text/plain");
    // Deleting a spot is a GET that test mode doesn't hold back, and it returns the reply text.
    EXPECT_EQ(posting.DeleteSpotfromPnP(QStringLiteral("42")), QStringLiteral("Success"));
    ASSERT_EQ(fake.requests().size(), 1);
    // The target shows the key percent-encoded in the path: " → %22, & → %26, + → %2B, = → %3D, %
    // → %25, / → %2F.
    EXPECT_EQ(fake.lastRequest().target, "/api/DELETE/SPOT/42/VK1ABC/k%223y%26%2B%3D%25%2F");
}

// PnP, CQGMA and name posts log failures and return; POTA and QRZ throw AppError and log nothing.
TEST_F(ServicePostsTest, FailuresAreLoggedOrRaisedAsEachServiceWants)
{
    // Accepts connections but gives no answer, so the post runs into the client's time limit.
    StalledServer stalled;
    HttpFake html(HttpFake::Scheme::Https);
    html.setReply("POST", "/spot", 500, "<html><body>Oops</body></html>", "text/html");
    html.setReply("POST", "/api", 503, "<html>down</html>", "text/html");
    html.setReply("POST", "/api/SPOT", 500, "<html>bad</html>", "text/html");
    const QString stalls = QStringLiteral("https://127.0.0.1:%1").arg(stalled.port());
    QString down;
    {
        StalledServer gone; // its port is closed again when it goes
        down = QStringLiteral("https://127.0.0.1:%1").arg(gone.port());
    }
    struct Row
    {
        const char *name;
        QString base;
        std::function<void(ServicePosts &)> post;
        bool throws;
        QStringList lines; // the first line's start, then the rest exactly
    };
    const QList<Row> rows = {
        {"pnp stalled", stalls, [](ServicePosts &p) { p.doPostPnPSpot(Payload); }, false,
         {"Check Spots.... ", "Error message: ", Rule, Stamp + ": WWFF Spot: ", Rule}},
        {"pnp html error", html.baseUrl(), [](ServicePosts &p) { p.doPostPnPSpot(Payload); }, false,
         {"Check Spots.... ", "Error message: ", Rule, Stamp + ": WWFF Spot: <html>bad</html>", Rule}},
        {"cqgma down", down, [](ServicePosts &p) { p.doPostCQGMAspot(Payload); }, false,
         {"Check Spots.... ", "Error message: ", Rule, Stamp + ": CQGMA Spot: "}},
        // A name that did not reach the service is not logged as added.
        {"name down", down, [](ServicePosts &p) { p.doPostPnPNameCall("VK2X", "Jo", 0); }, false,
         {"Check Callsign.... ", "Error message: ", Rule}},
        {"name html error", html.baseUrl(), [](ServicePosts &p) { p.doPostPnPNameCall("VK2X", "Jo", 1); }, false,
         {"Check Callsign.... ", "Error message: ", Rule}},
        {"pota html error", html.baseUrl(), [](ServicePosts &p) { p.doPostPOTASpot(Payload); }, true, {}},
        {"pota stalled", stalls, [](ServicePosts &p) { p.doPostPOTASpot(Payload); }, true, {}},
        {"qrz html error", html.baseUrl(), [](ServicePosts &p) { p.doPostQRZLog("x"); }, true, {}},
        {"pnp over http", QStringLiteral("http://127.0.0.1:1"), [](ServicePosts &p) { p.doPostPnPSpot(Payload); }, false,
         {"Check Spots.... ", "Error message: ", Rule, Stamp + ": WWFF Spot: ", Rule}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        ServicePosts posting(configFor(row.base), log);
        // A thrown AppError is recorded instead of ending the test, so each row's log lines can
        // still be compared.
        bool threw = false;
        try {
            row.post(posting);
        } catch (const AppError &) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throws);
        const QStringList lines = log.lines();
        // Line counts must match before any line-by-line comparison is made.
        ASSERT_EQ(lines.size(), row.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The text after "Error message: " depends on the network stack, so only its start is
            // compared; all other lines must match exactly.
            if (row.lines[i] == QLatin1String("Error message: "))
                EXPECT_TRUE(lines[i].startsWith(row.lines[i]));
            else
                EXPECT_EQ(lines[i], row.lines[i]);
            // Error messages can quote the request, so the key must be absent even there.
            EXPECT_FALSE(lines[i].contains(ApiKey));
        }
    }
    // A deletion that fails gives an empty answer.
    EXPECT_EQ(ServicePosts(configFor(stalls), log).DeleteSpotfromPnP(QStringLiteral("42")), QString());
}

// An error status is the service's refusal, and a reply longer than any answer no answer: the
// post says it was not taken and the log names the service, the status and the address. A reply
// of any size is logged on one short line.
TEST_F(ServicePostsTest, ARefusalOrAHugeReplyIsOneBoundedLine)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    const QByteArray huge = QByteArray("line of a huge reply\n").repeated(400000); // 8.4 MB
    // The post's return value says whether the service took the post. The name case returns a
    // constant, so for it only the log lines are checked.
    struct Case
    {
        const char *name;
        QByteArray path;
        int status;
        QByteArray reply;
        std::function<bool(ServicePosts &)> post;
        bool taken;
        QString refusal; // the error line that must show; empty: none
    };
    const QString base = fake.baseUrl();
    // A refusal line names the service, the status and the method with the full URL, e.g.
    // "ParksnPeaks answered HTTP 503 to POST <base>/api/SPOT".
    const QList<Case> cases = {
        {"pnp 503", "/api/SPOT", 503, "Service Unavailable", [](ServicePosts &p) { return p.doPostPnPSpot(Payload); },
         false, "Error message: ParksnPeaks answered HTTP 503 to POST " + base + "/api/SPOT"},
        {"pnp 404 html", "/api/SPOT", 404, "<html><body>\n<h1>Not Found</h1>\n</body></html>",
         [](ServicePosts &p) { return p.doPostPnPBOTASpot(Payload); }, false,
         "Error message: ParksnPeaks answered HTTP 404 to POST " + base + "/api/SPOT"},
        {"pnp huge", "/api/SPOT", 200, huge, [](ServicePosts &p) { return p.doPostPnPSpot(Payload); }, false, {}},
        {"cqgma 500", "/api/spot/", 500, "{\"CHECKLOG\":\"all fine\"}",
         [](ServicePosts &p) { return p.doPostCQGMAspot(Payload); }, false,
         "Error message: CQGMA answered HTTP 500 to POST " + base + "/api/spot/"},
        {"cqgma huge", "/api/spot/", 200, huge, [](ServicePosts &p) { return p.doPostCQGMAspot(Payload); }, false, {}},
        {"name huge",
         "/api/callsign/add",
         200,
         huge,
         [](ServicePosts &p) {
             // The name post returns nothing to compare, so the lambda always reports true.
             p.doPostPnPNameCall(QStringLiteral("VK2X"), QStringLiteral("Jo"), 0);
             return true;
         },
         true,
         {}},
        {"qrz huge",
         "/api",
         200,
         huge,
         [](ServicePosts &p) { return !qrzLogged(p.doPostQRZLog(QStringLiteral("x"))); },
         true,
         {}},
    };
    // One fake serves every case; each case sets its reply for its path again before posting.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply("POST", c.path, c.status, c.reply, "text/html");
        log.clear();
        ServicePosts posting(configFor(base), log);
        EXPECT_EQ(c.post(posting), c.taken);
        const QStringList lines = log.lines();
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &line : lines) {
            // Even the 8.4 MB reply may leave no line longer than 300 characters.
            EXPECT_LE(line.size(), 300) << line.left(80).toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) && line.contains(QStringLiteral("huge")));
        }
        // A case with an empty refusal expects no particular error line.
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(lines.contains(c.refusal)) << lines.join('\n').toStdString();
        }
        // The shortened reply must keep two repeats joined by a space, so the reply's newlines are
        // flattened rather than cut at the first one.
        if (c.reply == huge) {
            EXPECT_FALSE(lines.filter(QStringLiteral("line of a huge reply line of a huge reply")).isEmpty());
        }
    }
}

// Members must come out in call order: text escapes quote, backslash and newline, number is
// unquoted, and raw is inserted as given.
TEST(JsonWriterTest, KeepsOrderAndEscapes)
{
    const QByteArray inner = JsonObjectWriter().text(QStringLiteral("MYCALL"), QStringLiteral("VK1\"A\\")).number(QStringLiteral("N"), 3).bytes();
    const QByteArray outer = JsonObjectWriter()
                                 .text(QStringLiteral("USER"), QStringLiteral("u\nv"))
                                 .number(QStringLiteral("DUMP"), 0)
                                 .raw(QStringLiteral("SPOT"), jsonArray({inner}))
                                 .bytes();
    // The inner object is embedded unchanged as the single element of the SPOT array.
    EXPECT_EQ(outer, "{\"USER\":\"u\\nv\",\"DUMP\":0,\"SPOT\":[{\"MYCALL\":\"VK1\\\"A\\\\\",\"N\":3}]}");
    // Parsing checks that the hand-built text is valid JSON as well as matching the string above.
    QJsonParseError error{};
    QJsonDocument::fromJson(outer, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}

namespace {

// The ParksnPeaks client's refusal of a post with the key over plain http.
QString clientRefusal(const ParksnPeaksConfig &c)
{
    // Returns the NetError message from the ParksnPeaks client, or an empty string if the post
    // didn't throw.
    try {
        ParksnPeaks(c).postCallsign(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), 0);
    } catch (const NetError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// ServicePosts must pass on the client's refusal of plain http rather than sending the key anyway.
TEST_F(ServicePostsTest, ParksnPeaksPostsKeepTheClientsHttpsRule)
{
    // The default scheme is plain http, which the client refuses.
    HttpFake fake; // http://
    ASSERT_TRUE(fake.isListening());
    const ServicePostsConfig c = configFor(fake.baseUrl());
    // The exact refusal text is captured first, so the log check below can match the whole line.
    const QString refusal = clientRefusal(c.pnp);
    ASSERT_TRUE(refusal.contains(QStringLiteral("HTTPS"))) << refusal.toStdString();

    // The name post must log the same refusal after "Error message: " instead of throwing.
    ServicePosts(c, log).doPostPnPNameCall(QStringLiteral("VK3XYZ"), QStringLiteral("Jo"), 0);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Error message: ") + refusal)) << log.lines().join('\n').toStdString();
    // No request at all may reach the http server, so the key is never sent.
    EXPECT_TRUE(fake.requests().isEmpty());
}
