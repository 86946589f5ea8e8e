/*
 * Checks OnlineLookups against a local HttpFake server, or against an address where nothing
 * listens, for each lookup it offers: a callsign's name, whether a callsign is known, park checks,
 * the POTA profile and position lookups. Each test builds an OnlineLookups from configFor,
 * registers canned replies by method and path, makes one call and then checks the answer and the
 * request targets the fake recorded. The name, callsign and position lookups turn every failure
 * into an empty or false answer. Park checks and the POTA profile check let a failed connection
 * out as a NetError, and park checks also throw on error statuses and unreadable bodies.
 * LogCapture sends the activity log to memory so the profile tests can read the lines written.
 */
#include "CaseTable.h"
#include "HttpFake.h"
#include "core/ActivityLog.h"
#include "services/OnlineLookups.h"
#include "services/pota/Pota.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// pnpUrl becomes the ParksnPeaks base address and potaUrl the POTA API address; most tests pass
// the same fake for both. Both timeouts are 3000 ms, which bounds how long a test against an
// unreachable address can wait.
OnlineLookupsConfig configFor(const QString &pnpUrl, const QString &potaUrl)
{
    OnlineLookupsConfig c;
    c.pnp.baseUrl = pnpUrl;
    c.pnp.net.connectTimeoutMs = 3000;
    c.pnp.net.totalTimeoutMs = 3000;
    c.potaApiUrl = potaUrl;
    return c;
}

// An address where nothing listens: every request fails to connect.
QString deadUrl()
{
    // The StalledServer lives only inside the inner block, so its port is taken while it listens
    // and released when the block ends; the URL built afterwards names that port with no listener
    // on it.
    int port = 0;
    {
        StalledServer s;
        port = s.port();
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Second line the activity log must hold after a missing POTA profile.
const QString Hyphens29 = QString(29, QLatin1Char('-'));

// The service's recorded reply for a park (pretty-printed, tabs).
QByteArray parkFixture()
{
    // TOLVAR_TEST_DATA_DIR is a string literal joined to the file name by adjacent-literal
    // concatenation. An unreadable file yields "<missing>", which is no park record, so the
    // recorded_park row then fails instead of passing.
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/parksnpeaks/pnp_park_VKFF-0490.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Installs the member log as the activity log for its own lifetime; the destructor resets it to
// nullptr so nothing writes into the log after it is gone. Tests declare it before the fake and
// the lookups, so it is destroyed last.
class LogCapture
{
public:
    LogCapture() { setActivityLog(&log); }
    ~LogCapture() { setActivityLog(nullptr); }
    MemoryActivityLog log;
};

} // namespace

// ---- The first name of a callsign -----------------------------------------------------------

struct NameCase : NamedCase
{
    // status and body are the fake's reply for /api/users/VK2EG; expected is what GetVKName must
    // return.
    int status;
    QByteArray body;
    QString expected;
};

class NameLookup : public ::testing::TestWithParam<NameCase>
{
};

// The callsign is passed in lower case, but the fake only answers the upper-case path and exactly
// one request may arrive, so the lookup must upper-case before asking and must not retry.
TEST_P(NameLookup, AnswersTheNameOrEmpty)
{
    const NameCase c = GetParam();
    HttpFake fake;
    ASSERT_TRUE(fake.isListening());
    fake.setReply("GET", "/api/users/VK2EG", c.status, c.body);
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));

    EXPECT_EQ(lookups.GetVKName(QStringLiteral("vk2eg")), c.expected);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/users/VK2EG"));
}

// The reply may be an array or a single object, with any spacing and CRLF. Member names are
// matched exactly: "ALSOKNOWNAS" is ignored in favour of "alsoKnownAs". A number comes back as its
// text, "42". A null or missing member, the quoted "No Match", an empty body, [] or [false], error
// statuses and truncated JSON all give an empty name.
INSTANTIATE_TEST_SUITE_P(
    Replies, NameLookup,
    ::testing::Values(
        NameCase{"array", 200, R"([{"callSign":"VK2EG","name":"Edward","alsoKnownAs":"Ted"}])", QStringLiteral("Ted")},
        NameCase{"object", 200, R"({"callSign":"VK2EG","alsoKnownAs":"Ted"})", QStringLiteral("Ted")},
        NameCase{"spaced_crlf", 200, "[ {\r\n \"callSign\" : \"VK2EG\",\r\n \"alsoKnownAs\" : \"Ted\"\r\n} ]\r\n",
                 QStringLiteral("Ted")},
        NameCase{"member_name_case", 200, R"([{"ALSOKNOWNAS":"x","alsoKnownAs":"Ted"}])", QStringLiteral("Ted")},
        NameCase{"utf8", 200, "[{\"alsoKnownAs\":\"J\xc3\xb6rg\"}]", QStringLiteral("J\u00f6rg")},
        NameCase{"null_name", 200, R"([{"callSign":"VK2EG","alsoKnownAs":null}])", QString()},
        NameCase{"no_member", 200, R"([{"callSign":"VK2EG"}])", QString()},
        NameCase{"number", 200, R"([{"alsoKnownAs":42}])", QStringLiteral("42")},
        NameCase{"no_match", 200, "\"No Match\"", QString()},
        NameCase{"no_match_crlf", 200, "\"No Match\"\r\n", QString()},
        NameCase{"empty", 200, "", QString()}, NameCase{"empty_array", 200, "[]", QString()},
        NameCase{"false", 200, "[false]", QString()},
        NameCase{"html", 500, "<html><body>Internal error</body></html>", QString()},
        NameCase{"not_found", 404, "", QString()}, NameCase{"truncated", 200, R"([{"alsoKnownAs":"Te)", QString()}));

// name starts as "unset", so an empty result shows that the call returned and assigned rather than
// threw.
TEST(OnlineLookups, NameLookupNeverThrowsWhenTheServiceIsDown)
{
    const OnlineLookups lookups(configFor(deadUrl(), deadUrl()));
    QString name = QStringLiteral("unset");
    EXPECT_NO_THROW(name = lookups.GetVKName(QStringLiteral("VK2EG")));
    EXPECT_TRUE(name.isEmpty());
}

// "/", "#" and "?" must arrive percent-encoded (%2F, %23, %3F) after upper-casing so they stay
// inside one path segment. The fake matches the decoded path, while target keeps the bytes as
// sent.
TEST(OnlineLookups, NameLookupEncodesTheCallsign)
{
    HttpFake fake;
    fake.setReply("GET", "/api/users/VK2EG/P#?", 200, R"([{"alsoKnownAs":"Ted"}])");
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    EXPECT_EQ(lookups.GetVKName(QStringLiteral("vk2eg/p#?")), QStringLiteral("Ted"));
    EXPECT_EQ(fake.lastRequest().target, QByteArray("/api/users/VK2EG%2FP%23%3F"));
}

// ---- Is the callsign known -------------------------------------------------------------------

struct KnownCase : NamedCase
{
    // status and body are the fake's reply for /api/users/VK3XYZ; expected is GetVKCallsign's
    // answer.
    int status;
    QByteArray body;
    bool expected;
};

class CallsignKnown : public ::testing::TestWithParam<KnownCase>
{
};

TEST_P(CallsignKnown, TrueUnlessNoMatch)
{
    const KnownCase c = GetParam();
    HttpFake fake;
    fake.setReply("GET", "/api/users/VK3XYZ", c.status, c.body);
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    EXPECT_EQ(lookups.GetVKCallsign(QStringLiteral("vk3xyz")), c.expected);
}

// Only the JSON string "No Match", with or without a trailing CRLF, or an error status, makes a
// callsign unknown. An empty 200 body and the unquoted text No Match both count as known.
INSTANTIATE_TEST_SUITE_P(Replies, CallsignKnown,
                         ::testing::Values(KnownCase{"record", 200, R"([{"callSign":"VK3XYZ"}])", true},
                                           KnownCase{"empty_body", 200, "", true},
                                           // An error status is a failed request: "No Match".
                                           KnownCase{"not_found_empty", 404, "", false},
                                           KnownCase{"unavailable_page", 503, "<html>down</html>", false},
                                           KnownCase{"no_match", 200, "\"No Match\"", false},
                                           KnownCase{"no_match_crlf", 200, "\"No Match\"\r\n", false},
                                           KnownCase{"unquoted_no_match", 200, "No Match", true}));

// A failed connection must give false, not an exception, since a throw would fail this check.
TEST(OnlineLookups, CallsignIsUnknownWhenTheServiceIsDown)
{
    const OnlineLookups lookups(configFor(deadUrl(), deadUrl()));
    EXPECT_FALSE(lookups.GetVKCallsign(QStringLiteral("VK3XYZ")));
}

// ---- Park checks -----------------------------------------------------------------------------

struct ParkCase : NamedCase
{
    // status and body are sent for both INFO paths; expected is the answer of both park checks.
    int status;
    QByteArray body;
    bool expected;
};

class ParkCheck : public ::testing::TestWithParam<ParkCase>
{
};

// One reply serves both paths, so IsValidVKFF and IsValidPOTA must read a body the same way. The
// two requests must arrive in call order and each must ask /api/INFO/ followed by the park as
// given.
TEST_P(ParkCheck, KnownWhenTheReplyHoldsAParkRecord)
{
    const ParkCase c = GetParam();
    HttpFake fake;
    fake.setReply("GET", "/api/INFO/VKFF-0490", c.status, c.body);
    fake.setReply("GET", "/api/INFO/VK-0490", c.status, c.body);
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    EXPECT_EQ(lookups.IsValidVKFF(QStringLiteral("VKFF-0490")), c.expected);
    EXPECT_EQ(lookups.IsValidPOTA(QStringLiteral("VK-0490")), c.expected);
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0).target, QByteArray("/api/INFO/VKFF-0490"));
    EXPECT_EQ(fake.requests().at(1).target, QByteArray("/api/INFO/VK-0490"));
}

// Blank or valid JSON without a record (empty, "[]", "[false]", "false", a lone line end) is a
// plain false, unlike the unreadable bodies in the next test, which throw.
INSTANTIATE_TEST_SUITE_P(Replies, ParkCheck,
                         ::testing::Values(ParkCase{"park", 200, R"([{"ParkID":"VKFF-0490"}])", true},
                                           ParkCase{"recorded_park", 200, parkFixture(), true},
                                           ParkCase{"empty", 200, "", false}, ParkCase{"empty_list", 200, "[]", false},
                                           ParkCase{"false_list", 200, "[false]", false},
                                           ParkCase{"bare_false", 200, "false", false},
                                           ParkCase{"line_end_only", 200, "\r\n", false}));

// A 200 whose body is neither a park record nor the service's "no such park" is the service's
// failure: "Check settings" shows one line naming it, never "is not available on ParksnPeaks".
TEST(OnlineLookups, ParkCheckThrowsOnAnAnswerItCannotRead)
{
    // One fake serves the whole loop; each setReply on the same path replaces the reply that the
    // next check reads.
    HttpFake fake;
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    for (const QByteArray &body :
         {QByteArray("<!DOCTYPE html><html><body>oops</body></html>"), QByteArray(R"([{"ParkID":"VKFF-04)"),
          QByteArray(8 * 1024 * 1024, '#'), QByteArray("[42]")}) {
        // Only the first 20 bytes go into the trace, so the 8 MiB body does not flood the failure
        // output.
        SCOPED_TRACE(body.left(20).toStdString());
        fake.setReply("GET", "/api/INFO/VKFF-0490", 200, body, "text/html");
        try {
            lookups.IsValidVKFF(QStringLiteral("VKFF-0490"));
            ADD_FAILURE() << "no error";
        } catch (const ServiceError &e) {
            EXPECT_EQ(e.service(), QStringLiteral("ParksnPeaks"));
            // The message names the service, the method, the full address and the status before
            // saying what was wrong with the body.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("ParksnPeaks: GET ") + fake.baseUrl() +
                                               QStringLiteral("/api/INFO/VKFF-0490 answered HTTP 200, but ")))
                << e.message().toStdString();
            // Keeps the message to one short line even when the body was 8 MiB, so the body is not
            // echoed into it.
            EXPECT_LT(e.message().size(), 300);
        }
    }
}

// An error status is the service's answer, not a park: the check ends with a NetError that
// names the status and the address ("Check settings" then shows one line, never "is valid").
TEST(OnlineLookups, ParkCheckThrowsOnAnErrorStatusNamingIt)
{
    HttpFake fake;
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    // Even 404 throws here, whereas the name lookup turns the same status into an empty name.
    for (const int status : {404, 500, 503}) {
        SCOPED_TRACE(status);
        fake.setReply("GET", "/api/INFO/VKFF-0490", status, "<html><body>Service Unavailable</body></html>", "text/html");
        try {
            lookups.IsValidVKFF(QStringLiteral("VKFF-0490"));
            ADD_FAILURE() << "no error";
        } catch (const NetError &e) {
            EXPECT_EQ(e.httpStatus(), status);
            EXPECT_EQ(e.service(), QStringLiteral("ParksnPeaks"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("HTTP %1").arg(status))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(fake.baseUrl() + QStringLiteral("/api/INFO/VKFF-0490")))
                << e.message().toStdString();
        }
    }
}

// With nothing listening, both park checks throw NetError rather than answering false, so a
// network fault is never reported as an unknown park.
TEST(OnlineLookups, ParkCheckLetsAFailedConnectionThrough)
{
    const OnlineLookups lookups(configFor(deadUrl(), deadUrl()));
    EXPECT_THROW(lookups.IsValidVKFF(QStringLiteral("VKFF-0490")), NetError);
    EXPECT_THROW(lookups.IsValidPOTA(QStringLiteral("VK-0490")), NetError);
}

// ---- POTA profile ----------------------------------------------------------------------------

struct ProfileCallCase
{
    // call is the callsign given; asked is what potaProfileCallsign must return.
    QString call;
    QString asked;
};

class PotaProfileCallsign : public ::testing::TestWithParam<ProfileCallCase>
{
};

TEST_P(PotaProfileCallsign, DropsSuffixAndCountryPrefix)
{
    EXPECT_EQ(potaProfileCallsign(GetParam().call), GetParam().asked);
}

// A trailing "/P" is dropped, and so is a prefix before the first "/" whether it is a country like
// VK or ZL or a district like VK2. Longer suffixes such as "/QRP" and "/PM" keep the whole
// callsign. "/P" alone and an empty callsign both give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Calls, PotaProfileCallsign,
    ::testing::Values(ProfileCallCase{QStringLiteral("VK2EG"), QStringLiteral("VK2EG")},
                      ProfileCallCase{QStringLiteral("VK2EG/P"), QStringLiteral("VK2EG")},
                      ProfileCallCase{QStringLiteral("VK/G4ABC/P"), QStringLiteral("G4ABC")},
                      ProfileCallCase{QStringLiteral("ZL/VK2EG"), QStringLiteral("VK2EG")},
                      ProfileCallCase{QStringLiteral("VK2/G4ABC"), QStringLiteral("G4ABC")},
                      ProfileCallCase{QStringLiteral("VK2EG/QRP"), QStringLiteral("VK2EG/QRP")},
                      ProfileCallCase{QStringLiteral("VK2EG/PM"), QStringLiteral("VK2EG/PM")},
                      ProfileCallCase{QStringLiteral("/P"), QString()}, ProfileCallCase{QString(), QString()}));

struct ProfileCase : NamedCase
{
    // status is the fake POTA reply's status; expected is HasPOTAAccount's answer.
    int status;
    bool expected;
};

class PotaProfile : public ::testing::TestWithParam<ProfileCase>
{
};

// The ParksnPeaks address is dead, so the only request can go to POTA. configFor gets a POTA base
// ending in "/", and the exact target "/profile/G4ABC" shows the slash is not doubled.
TEST_P(PotaProfile, AsksForTheBareCallsignAndLogsAMissingProfile)
{
    const ProfileCase c = GetParam();
    LogCapture capture;
    HttpFake pota;
    pota.setReply("GET", "/profile/G4ABC", c.status, "{\"callsign\":\"G4ABC\"}");
    const OnlineLookups lookups(configFor(deadUrl(), pota.baseUrl() + QStringLiteral("/")));

    // The call omits the second argument; a missing profile is then logged with "; No spot
    // posted". The log line keeps the callsign as given, not the stripped G4ABC.
    EXPECT_EQ(lookups.HasPOTAAccount(QStringLiteral("VK/G4ABC/P")), c.expected);
    ASSERT_EQ(pota.requests().size(), 1);
    EXPECT_EQ(pota.lastRequest().method, QByteArray("GET"));
    EXPECT_EQ(pota.lastRequest().target, QByteArray("/profile/G4ABC"));
    if (c.expected)
        EXPECT_TRUE(capture.log.lines().isEmpty());
    else
        EXPECT_EQ(capture.log.lines(),
                  QStringList({QStringLiteral("No POTA Profile for: VK/G4ABC/P; No spot posted"), Hyphens29}));

    // Asked by a check, which posts nothing: the line says no more than what was found.
    capture.log.clear();
    // With false as the second argument the line ends after the callsign. Both forms are followed
    // by the 29-hyphen line, and a found profile logs nothing.
    EXPECT_EQ(lookups.HasPOTAAccount(QStringLiteral("VK/G4ABC/P"), false), c.expected);
    if (c.expected)
        EXPECT_TRUE(capture.log.lines().isEmpty());
    else
        EXPECT_EQ(capture.log.lines(), QStringList({QStringLiteral("No POTA Profile for: VK/G4ABC/P"), Hyphens29}));
}

// Every status but 200, including 403 and 503, counts as no profile, not as an error.
INSTANTIATE_TEST_SUITE_P(Statuses, PotaProfile,
                         ::testing::Values(ProfileCase{"found", 200, true}, ProfileCase{"not_found", 404, false},
                                           ProfileCase{"server_error", 503, false},
                                           ProfileCase{"forbidden", 403, false}));

// A failed connection throws NetError and writes no log line, so a network fault is never logged
// as a missing profile.
TEST(OnlineLookups, PotaProfileLetsAFailedConnectionThrough)
{
    LogCapture capture;
    const OnlineLookups lookups(configFor(deadUrl(), deadUrl()));
    EXPECT_THROW(lookups.HasPOTAAccount(QStringLiteral("VK2EG")), NetError);
    EXPECT_TRUE(capture.log.lines().isEmpty());
}

// ---- Positions -------------------------------------------------------------------------------

struct PositionCase : NamedCase
{
    // call picks the lookup under test; path is the decoded path the request must reach; status
    // and body are the reply; expected is the lookup's answer.
    std::function<QString(const OnlineLookups &)> call;
    QByteArray path;
    int status;
    QByteArray body;
    QString expected;
};

class PositionLookup : public ::testing::TestWithParam<PositionCase>
{
};

// Compares the decoded path, not the raw target.
TEST_P(PositionLookup, AnswersFromTheReply)
{
    const PositionCase c = GetParam();
    HttpFake fake;
    fake.setReply("GET", c.path, c.status, c.body, "text/plain");
    const OnlineLookups lookups(configFor(fake.baseUrl(), fake.baseUrl()));
    EXPECT_EQ(c.call(lookups), c.expected);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().path, c.path);
}

// grid and shire are shared by the table below and by the dead-service test.
const auto grid = [](const OnlineLookups &l) {
    return l.GetGSfromLatLong(QStringLiteral("-32.750900"), QStringLiteral("152.143000"));
};
const auto shire = [](const OnlineLookups &l) {
    return l.GetVKShirefromLatLong(QStringLiteral("-36.3243"), QStringLiteral("140.4273"));
};

// The grid square comes back exactly as sent, quotes, blanks and CRLF included. The shire is the
// up to three characters after the first one: "\"NARX\"" gives NAR, "\"N\"" gives N followed by a
// quote, and "\"N)\"" gives empty because the three characters hold ')'. An error status or an
// empty body gives empty.
INSTANTIATE_TEST_SUITE_P(
    Replies, PositionLookup,
    ::testing::Values(
        PositionCase{"grid", grid, "/api/GRIDSQUARE/-32.750900/152.143000", 200, "QF57ug", QStringLiteral("QF57ug")},
        PositionCase{"grid_quoted_blanks", grid, "/api/GRIDSQUARE/-32.750900/152.143000", 200, "\" QF57ug \"\r\n",
                     QStringLiteral("\" QF57ug \"\r\n")},
        PositionCase{"grid_not_found", grid, "/api/GRIDSQUARE/-32.750900/152.143000", 404, "", QString()},
        PositionCase{"shire", shire, "/api/SHIRESID/-36.3243/140.4273", 200, "\"NAR\"", QStringLiteral("NAR")},
        PositionCase{"shire_long", shire, "/api/SHIRESID/-36.3243/140.4273", 200, "\"NARX\"", QStringLiteral("NAR")},
        PositionCase{"shire_parenthesis", shire, "/api/SHIRESID/-36.3243/140.4273", 200, "\"N)\"", QString()},
        PositionCase{"shire_short", shire, "/api/SHIRESID/-36.3243/140.4273", 200, "\"N\"", QStringLiteral("N\"")},
        PositionCase{"shire_empty", shire, "/api/SHIRESID/-36.3243/140.4273", 200, "", QString()}));

// Both position lookups answer empty when nothing listens, instead of throwing.
TEST(OnlineLookups, PositionLookupsAreEmptyWhenTheServiceIsDown)
{
    const OnlineLookups lookups(configFor(deadUrl(), deadUrl()));
    EXPECT_TRUE(grid(lookups).isEmpty());
    EXPECT_TRUE(shire(lookups).isEmpty());
}
