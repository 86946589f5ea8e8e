// The Spot Builder's spots through the posting services to a loopback HTTPS fake.
#include "HttpFake.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "fakes/SeamFakes.h"
#include "services/ServicePosts.h"
#include "spotting/ContactLogging.h"
#include "spotting/SpotBuilderPosting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Both secrets contain a double quote, and the key also has a backslash. The bodies must escape
// them, and the log lines are searched to show that neither appears.
const QString ApiKey = QStringLiteral("k\"3y\\");
const QString GmaPass = QStringLiteral("gm\"a");

class SpotBuilderPostingTest : public ::testing::Test
{
protected:
    // Replies are registered for the POTA, ParksnPeaks and cqgma spot paths. Later setReply calls
    // replace a path's reply for one case.
    void SetUp() override
    {
        setClock(&clock);
        setActivityLog(&log);
        ASSERT_TRUE(fake.isListening());
        fake.setReply("POST", "/spot", 200, "[]");
        fake.setReply("POST", "/api/SPOT", 200, "ok");
        fake.setReply("POST", "/api/spot/", 200, "{\"CHECKLOG\":\"all fine\"}");
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setClock(nullptr);
    }
    ServicePostsConfig config(bool testMode) const
    {
        ServicePostsConfig c;
        // Every service URL points at the one fake, so bodies() lists all posts in the order they
        // arrived.
        c.pnp.baseUrl = c.potaApiUrl = c.cqgmaUrl = c.qrzLogbookUrl = fake.baseUrl();
        c.pnp.user = QStringLiteral("VK2ME");
        c.pnp.apiKey = ApiKey;
        c.gmaUser = QStringLiteral("VK2ME");
        c.gmaPassword = GmaPass;
        c.callSign = QStringLiteral("VK2ME");
        c.testMode = testMode;
        c.net.connectTimeoutMs = 5000;
        c.net.totalTimeoutMs = 5000;
        c.net.caFile = testCert().certFile;
        return c;
    }
    static SpotContext context()
    {
        SpotContext c;
        c.callsign = QStringLiteral("VK1AB");
        c.mode = QStringLiteral("SSB");
        c.mhz = c.freqSetting = QStringLiteral("7.144");
        c.spotComment = QStringLiteral("Bob \"loud\" \\ clear");
        // sParkID becomes the ParksnPeaks actSite and the GMA REF, and sKParkID becomes the POTA
        // reference.
        c.sParkID = QStringLiteral("VKFF-0001");
        c.sKParkID = QStringLiteral("VK-0010");
        c.sPark = QStringLiteral("Alpha (VKFF-0001)");
        c.ownCallSign = QStringLiteral("VK2ME");
        c.pnpUser = QStringLiteral("VK2ME");
        c.pnpApiKey = ApiKey;
        return c;
    }
    // One string per recorded request: method, path and body joined by spaces.
    QStringList bodies() const
    {
        QStringList out;
        for (const RecordedRequest &r : fake.requests())
            out << QString::fromUtf8(r.method + ' ' + r.path + ' ' + r.body);
        return out;
    }
    // Builds the whole chain for one piece of work. ServicePosts and ContactForwarder share one
    // config, ServicePostsSpotSender wraps both, and SpotPoster counts each written row in
    // records. All of them are destroyed when work returns.
    void post(bool testMode, const std::function<void(SpotPoster &)> &work)
    {
        ServicePosts posting(config(testMode), log);
        ContactLogConfig lc;
        lc.posting = config(testMode);
        ContactForwarder forwarder(lc, log, [] { return true; });
        ServicePostsSpotSender services(posting, forwarder);
        SpotPoster poster(services, [this](const SpotBuilderStore::SpotRow &) { ++records; });
        work(poster);
    }

    HttpFake fake{HttpFake::Scheme::Https};
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))};
    MemoryActivityLog log;
    int records = 0;
};

// Frequency 7.144 MHz is sent as "7144", the reference is the POTA id, and the spotter is the own
// callsign.
const QString kPotaBody = QStringLiteral(
    "{\"activator\":\"VK1AB\",\"spotter\":\"VK2ME\",\"frequency\":\"7144\",\"reference\":\"VK-0010\","
    "\"mode\":\"SSB\",\"source\":\"Web\",\"comments\":\"Bob \\\"loud\\\" \\\\ clear [Tolvar]\"}");
// ParksnPeaks keeps the frequency in MHz and receives the escaped key.
const QString kPnPBody = QStringLiteral(
    "{\"actClass\":\"WWFF\",\"actCallsign\":\"VK1AB\",\"freq\":\"7.144\",\"actSite\":\"VKFF-0001\",\"mode\":\"SSB\","
    "\"comments\":\"Bob \\\"loud\\\" \\\\ clear [Tolvar]\",\"userID\":\"VK2ME\",\"APIKey\":\"k\\\"3y\\\\\"}");

TEST_F(SpotBuilderPostingTest, BothTargetsReachTheServicesWithEscapedBodiesInOrder)
{
    post(false, [](SpotPoster &p) { p.spotNow(context(), true, false); });
    // With these arguments the spot reaches both services, POTA first.
    EXPECT_EQ(bodies(), (QStringList{QStringLiteral("POST /spot ") + kPotaBody, QStringLiteral("POST /api/SPOT ") + kPnPBody}));
    // Each body reads back to the exact values: no member was added by the quotes.
    const QJsonObject pnp = QJsonDocument::fromJson(fake.requests().at(1).body).object();
    // Eight members match the eight keys in kPnPBody. An unescaped quote would end a string early
    // and break the member count or the parse.
    EXPECT_EQ(pnp.size(), 8);
    EXPECT_EQ(pnp.value(QStringLiteral("APIKey")).toString(), ApiKey);
    EXPECT_EQ(pnp.value(QStringLiteral("comments")).toString(), QStringLiteral("Bob \"loud\" \\ clear [Tolvar]"));
    // One spot writes one row, even though two services took it.
    EXPECT_EQ(records, 1);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(ApiKey)) << line.toStdString();
}

// ParksnPeaks refuses the spot (an error page, or a 503): the spot was not posted, so nothing
// says "Spot Recorded." and no row is written.
TEST_F(SpotBuilderPostingTest, ASpotParksnPeaksRefusesIsNotRecorded)
{
    // For each status, ParksnPeaks answers with an HTML error page. The WWFF target sends only to
    // ParksnPeaks.
    for (const int status : {503, 404, 500}) {
        SCOPED_TRACE(status);
        fake.setReply("POST", "/api/SPOT", status, "<html><body>Service Unavailable</body></html>", "text/html");
        log.clear();
        records = 0;
        bool posted = true;
        post(false, [&posted](SpotPoster &p) {
            SpotContext c = context();
            c.target = SpotTarget::WWFF;
            posted = p.spotNow(c, false, false);
        });
        EXPECT_FALSE(posted);
        EXPECT_EQ(records, 0);
        const QStringList lines = log.lines();
        EXPECT_TRUE(lines.filter(QStringLiteral("Spot Recorded")).isEmpty()) << lines.join('\n').toStdString();
        // The failure line carries the FakeClock time, and another line names the HTTP status.
        EXPECT_TRUE(lines.contains(QStringLiteral("13.12.2026 10:00:00: Spot failed: no service took the spot.")));
        EXPECT_FALSE(lines.filter(QStringLiteral("ParksnPeaks answered HTTP %1").arg(status)).isEmpty());
    }
}

TEST_F(SpotBuilderPostingTest, TestModeSendsNothingMasksTheKeyAndStillSaysRecorded)
{
    // Test mode is set in both the config and the context. No request and no row are made, yet the
    // log still says "Spot Recorded." and shows the park id.
    post(true, [](SpotPoster &p) {
        SpotContext c = context();
        c.testMode = true;
        p.spotNow(c, true, false);
    });
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(records, 0);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("13.12.2026 10:00:00: Spot Recorded.")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(ApiKey)) << line.toStdString();
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("VKFF-0001")));
}

TEST_F(SpotBuilderPostingTest, CqgmaAndBeachSpotsCarryTheirBodies)
{
    post(false, [](SpotPoster &p) {
        SpotContext c = context();
        // 1296.2 MHz becomes KHZ "1296200" in the GMA body.
        c.freqSetting = c.mhz = QStringLiteral("1296.2");
        p.sendSpotToGma(c);
        c.beach = QStringLiteral("Bondi \"North\"");
        // After the beach is set, the BOTA post sends it as actSite with actClass BOTA.
        p.spotBota(c);
    });
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0).path, QByteArray("/api/spot/"));
    EXPECT_EQ(QString::fromUtf8(fake.requests().at(0).body),
              QStringLiteral("{\"USER\":\"VK2ME\",\"PSWD\":\"gm\\\"a\",\"DUMP\":0,\"SPOT\":[{\"MYCALL\":\"VK2ME\","
                             "\"ACTIVATOR\":\"VK1AB\",\"REF\":\"VKFF-0001\",\"KHZ\":\"1296200\",\"MODE\":\"SSB\","
                             "\"REMARKS\":\"Bob \\\"loud\\\" \\\\ clear [Tolvar]\"}]}"));
    const QJsonObject bota = QJsonDocument::fromJson(fake.requests().at(1).body).object();
    EXPECT_EQ(bota.value(QStringLiteral("actClass")).toString(), QStringLiteral("BOTA"));
    EXPECT_EQ(bota.value(QStringLiteral("actSite")).toString(), QStringLiteral("Bondi \"North\""));
    // Neither the GMA post nor the BOTA post writes a spot row.
    EXPECT_EQ(records, 0);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(GmaPass)) << line.toStdString();
}

} // namespace

// One service's failure is that service's: the spot goes to every service that is up, the log
// names the one that failed with its status and address, and only an answer the program
// understands counts as taken.
TEST_F(SpotBuilderPostingTest, EachServicesFailureIsItsOwn)
{
    // A second fake serves POTA, so the requests of each service are counted apart.
    HttpFake pota{HttpFake::Scheme::Https};
    ASSERT_TRUE(pota.isListening());
    ClosingServer closing;
    // This address is the ParksnPeaks base in the row that drops the line; the log must name it.
    const QString closed = QStringLiteral("https://127.0.0.1:%1").arg(closing.port());
    const QByteArray html = "<!DOCTYPE html><html><body>Down for maintenance</body></html>";
    // A JSON array that stops in the middle of an object.
    const QByteArray cut = R"([{"activator": "VK1AB", "spotId": 12)";
    // Four MiB of 'z', which is expected to be reported as longer than any answer to a spot.
    const QByteArray junk(4 * 1024 * 1024, 'z');
    struct Row
    {
        const char *name;
        bool pnpCloses;
        int pnpStatus;
        QByteArray pnpReply;
        int potaStatus;
        QByteArray potaReply;
        bool recorded;
        QStringList says; // parts of lines that must be there
    };
    const QString pnpSpot = fake.baseUrl() + QStringLiteral("/api/SPOT");
    const QString potaSpot = pota.baseUrl() + QStringLiteral("/spot");
    // A spot is recorded when at least one service gives an answer that counts, such as "[true]"
    // from ParksnPeaks or "[]" from POTA. When both answer a page, cut JSON, an oversized body or
    // non-text bytes, nothing is recorded, even with HTTP 200.
    const QList<Row> rows = {
        {"parksnpeaks 503, pota up",
         false,
         503,
         "",
         200,
         "[]",
         true,
         {QStringLiteral("ParksnPeaks answered HTTP 503 to POST ") + pnpSpot}},
        {"parksnpeaks drops the line, pota up", true, 0, "", 200, "[]", true, {QStringLiteral("ParksnPeaks: ")}},
        {"pota 503, parksnpeaks up",
         false,
         200,
         "[true]",
         503,
         "",
         true,
         {QStringLiteral("POTA: HTTP/1.1 503 from the POTA spot service (POST ") + potaSpot}},
        {"both answer a page",
         false,
         200,
         html,
         200,
         html,
         false,
         {QStringLiteral("ParksnPeaks: POST ") + pnpSpot +
              QStringLiteral(" answered HTTP 200, but the reply is a page"),
          QStringLiteral("POTA: POST ") + potaSpot + QStringLiteral(" answered HTTP 200, but the reply is a page")}},
        {"both answer JSON cut short",
         false,
         200,
         cut,
         200,
         cut,
         false,
         {QStringLiteral("ParksnPeaks: POST ") + pnpSpot +
              QStringLiteral(" answered HTTP 200, but the reply is not JSON"),
          QStringLiteral("POTA: POST ") + potaSpot + QStringLiteral(" answered HTTP 200, but the reply is not JSON")}},
        {"both answer junk",
         false,
         200,
         junk,
         200,
         junk,
         false,
         {QStringLiteral("ParksnPeaks: POST ") + pnpSpot +
              QStringLiteral(" answered HTTP 200, but the reply is longer than any answer to a spot"),
          QStringLiteral("POTA: POST ") + potaSpot +
              QStringLiteral(" answered HTTP 200, but the reply is longer than any answer to a spot")}},
        {"both answer binary bytes",
         false,
         200,
         QByteArray("ok\x01\xff", 4),
         200,
         QByteArray("\x02\x03", 2),
         false,
         {QStringLiteral("ParksnPeaks: POST ") + pnpSpot +
              QStringLiteral(" answered HTTP 200, but the reply is not text"),
          QStringLiteral("POTA: POST ") + potaSpot + QStringLiteral(" answered HTTP 200, but the reply is not text")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Every reply is labelled text/html whatever its body, so only the body decides how it is
        // judged.
        fake.setReply("POST", "/api/SPOT", r.pnpStatus, r.pnpReply, "text/html");
        pota.setReply("POST", "/spot", r.potaStatus, r.potaReply, "text/html");
        log.clear();
        records = 0;
        ServicePostsConfig c = config(false);
        c.potaApiUrl = pota.baseUrl();
        if (r.pnpCloses)
            c.pnp.baseUrl = closed;
        ServicePosts posting(c, log);
        ContactLogConfig lc;
        lc.posting = c;
        ContactForwarder forwarder(lc, log, [] { return true; });
        ServicePostsSpotSender services(posting, forwarder);
        SpotPoster poster(services, [this](const SpotBuilderStore::SpotRow &) { ++records; });
        // The fakes keep their requests across rows, so the counts are taken before each spot.
        const qsizetype pnpBefore = fake.requests().size(), potaBefore = pota.requests().size();
        bool posted = false;
        // Any exception escaping spotNow fails the row, because failures must end up in the log.
        try {
            posted = poster.spotNow(context(), true, false);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the spot ended with: " << e.what();
        }
        EXPECT_EQ(pota.requests().size(), potaBefore + 1);
        // When the line is dropped, no request reaches the ParksnPeaks fake, yet POTA still gets
        // one.
        EXPECT_EQ(fake.requests().size(), pnpBefore + (r.pnpCloses ? 0 : 1));
        EXPECT_EQ(posted, r.recorded);
        EXPECT_EQ(records, r.recorded ? 1 : 0);
        const QStringList lines = log.lines();
        const QString all = lines.join(QLatin1Char('\n'));
        EXPECT_EQ(lines.contains(QStringLiteral("13.12.2026 10:00:00: Spot Recorded.")), r.recorded)
            << all.toStdString();
        EXPECT_EQ(lines.contains(QStringLiteral("13.12.2026 10:00:00: Spot failed: no service took the spot.")),
                  !r.recorded);
        for (const QString &part : r.says)
            EXPECT_TRUE(all.contains(part)) << part.toStdString() << "\n" << all.toStdString();
        if (r.pnpCloses) {
            EXPECT_TRUE(all.contains(closed + QStringLiteral("/api/SPOT"))) << all.toStdString();
        }
        // Every log line stays under 600 characters, so the 4 MiB and page replies must be cut
        // before they are logged.
        for (const QString &line : lines)
            EXPECT_LT(line.size(), 600) << "a reply was not cut";
    }
}
