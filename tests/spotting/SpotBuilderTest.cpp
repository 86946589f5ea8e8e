// The Spot Builder's messages, parks, names and posting, without its window.
#include "SeamFakes.h"
#include "TempDb.h"
#include "core/ActivityLog.h"
#include "platform/Errors.h"
#include "spotting/SpotBuilder.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- Messages ---------------------------------------------------------------------------------

struct MessageCase
{
    const char *freq;
    bool apSpot, pota;
    const char *js8, *sms;
};

// POTA spots sent through the POTAGW or APSPOT gateway carry the frequency in kHz, while WWFF
// texts and every SMS text keep the MHz text as typed. For example, "7.144" becomes 7144,
// "14.0745" becomes 14074.5 and "1296.2" becomes 1296200. Text that is no number, such as "abc",
// passes through unchanged. Each gateway addressee is nine characters wide and padded with spaces.
const MessageCase kMessages[] = {
    {"7.144", false, false, "@APRSIS CMD :SMSGTE-PP:N0CALL WWFF VKFF-0001 7.144 SSB QRV IN 15M",
     "$ WWFF VKFF-0001 7.144 SSB QRV IN 15M"},
    {"7.144", false, true, "@APRSIS CMD :POTAGW   :N0CALL VK-0001 7144 SSB QRV IN 15M",
     "$ POTA VK-0001 7.144 SSB QRV IN 15M"},
    {"7.144", true, false, "@APRSIS CMD :APSPOT   :! WWFF VKFF-0001 7.144 SSB QRV IN 15M",
     "$ WWFF VKFF-0001 7.144 SSB QRV IN 15M"},
    {"7.144", true, true, "@APRSIS CMD :APSPOT   :! POTA VK-0001 7144 SSB QRV IN 15M",
     "$ POTA VK-0001 7.144 SSB QRV IN 15M"},
    // Removing the dot alone would give 715 kHz and 140745 kHz.
    {"7.15", false, true, "@APRSIS CMD :POTAGW   :N0CALL VK-0001 7150 SSB QRV IN 15M",
     "$ POTA VK-0001 7.15 SSB QRV IN 15M"},
    {"14.0745", true, true, "@APRSIS CMD :APSPOT   :! POTA VK-0001 14074.5 SSB QRV IN 15M",
     "$ POTA VK-0001 14.0745 SSB QRV IN 15M"},
    {"14.0745", false, false, "@APRSIS CMD :SMSGTE-PP:N0CALL WWFF VKFF-0001 14.0745 SSB QRV IN 15M",
     "$ WWFF VKFF-0001 14.0745 SSB QRV IN 15M"},
    {"1296.2", false, true, "@APRSIS CMD :POTAGW   :N0CALL VK-0001 1296200 SSB QRV IN 15M",
     "$ POTA VK-0001 1296.2 SSB QRV IN 15M"},
    {"abc", false, true, "@APRSIS CMD :POTAGW   :N0CALL VK-0001 abc SSB QRV IN 15M",
     "$ POTA VK-0001 abc SSB QRV IN 15M"},
};

// Runs every table row through the same input, so only the frequency, the gateway flag and the
// program flag vary between rows.
TEST(SpotBuilderMessages, JS8CallAndSmsTextsForEachProgramGatewayAndFrequency)
{
    for (const MessageCase &c : kMessages) {
        SpotMessageInput in;
        in.useApSpot = c.apSpot;
        in.pota = c.pota;
        in.callsign = QStringLiteral("N0CALL");
        in.alias = QStringLiteral("PP");
        in.freq = QString::fromLatin1(c.freq);
        in.mode = QStringLiteral("SSB");
        // Both comment fields get the same text, so the expected messages hold whichever of the
        // two the builder reads.
        in.spotComment = in.commentText = QStringLiteral("QRV IN 15M");
        in.wwffId = QStringLiteral("VKFF-0001");
        in.potaId = QStringLiteral("VK-0001");
        const SpotMessages m = buildSpotMessages(in);
        // The streamed flags name the failing row, because the same frequency appears in several
        // rows.
        EXPECT_EQ(m.js8, QString::fromLatin1(c.js8)) << c.freq << c.apSpot << c.pota;
        EXPECT_EQ(m.sms, QString::fromLatin1(c.sms)) << c.freq << c.apSpot << c.pota;
        // Every row fills the callsign, frequency and comment, so each row's message must count as
        // complete.
        EXPECT_TRUE(m.complete);
    }
}

TEST(SpotBuilderMessages, AMessageWithoutCallsignFrequencyOrCommentIsIncomplete)
{
    // Starts from a minimal input that is complete, so any later incompleteness comes from the one
    // field that was cleared.
    SpotMessageInput full;
    full.callsign = QStringLiteral("N0CALL");
    full.freq = QStringLiteral("7.144");
    full.commentText = QStringLiteral("QRV");
    ASSERT_TRUE(buildSpotMessages(full).complete);
    // Member pointers clear one field at a time on a fresh copy, so each failure is blamed on
    // exactly that field.
    for (QString SpotMessageInput::*field : {&SpotMessageInput::callsign, &SpotMessageInput::freq,
                                             &SpotMessageInput::commentText}) {
        SpotMessageInput in = full;
        (in.*field).clear();
        EXPECT_FALSE(buildSpotMessages(in).complete);
    }
}

TEST(SpotBuilderMessages, CommentsLocationsAndPlaceholders)
{
    // spotCommentOf joins the name and the comment with one space; an empty name leaves the
    // comment alone.
    EXPECT_EQ(spotCommentOf(QStringLiteral("Bob"), QStringLiteral("QRV")), QStringLiteral("Bob QRV"));
    EXPECT_EQ(spotCommentOf(QString(), QStringLiteral("QRV")), QStringLiteral("QRV"));
    // Both spellings of the placeholder are replaced by the callsign.
    EXPECT_EQ(postComment(QStringLiteral("cq %call or %CALL"), QStringLiteral("VK1AB")),
              QStringLiteral("cq VK1AB or VK1AB"));
    // An empty template falls back to "on Frequency", unless the third argument is false, in which
    // case the result stays empty.
    EXPECT_EQ(postComment(QString(), QStringLiteral("VK1AB")), QStringLiteral("on Frequency"));
    EXPECT_EQ(postComment(QString(), QStringLiteral("VK1AB"), false), QString());
    // The location is program, reference and park name; here the result is cut to 45 characters
    // and keeps the trailing space.
    EXPECT_EQ(qrpLocation(QStringLiteral("POTA"), QStringLiteral("VK-0001"),
                          QStringLiteral("A very long national park name that goes on")),
              QStringLiteral("POTA:VK-0001: A very long national park name "));
    // VKFF-0000 counts as a placeholder reference, while a real park number does not.
    EXPECT_TRUE(isSpotPlaceholder(QStringLiteral("VKFF-0000")));
    EXPECT_FALSE(isSpotPlaceholder(QStringLiteral("VKFF-0001")));
}

// ---- Parks, names and the spot record ---------------------------------------------------------

class SpotBuilderStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary database, so parks and names from one test never reach
        // another.
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("spot-builder-store"));
        // One name: the program's reference decides the order.
        park(1, "VKFF-0002", "VK-0009", "Bravo", "AU-NS", "Y");
        // All three parks share one name, so only the chosen program's reference can decide their
        // order. Park 2 has the lowest WWFF reference, and park 3 has the lowest POTA reference.
        park(2, "VKFF-0001", "VK-0010", "Bravo", "AU-NS", "N");
        park(3, "VKFF-0003", "VK-0001", "Bravo", "AU-VI", "Y");
    }
    // insertTestPark takes no region or favourite flag, so both are set afterwards by an UPDATE on
    // the new row's ID.
    void park(qint64 id, const char *wwff, const char *pota, const char *name, const char *region, const char *fav)
    {
        insertTestPark(conn, id, "VK", wwff, pota, name);
        DbQuery q(conn, QStringLiteral("UPDATE TOLVARLINK SET REGION=:R, FAVOURITE=:F WHERE ID=:ID"));
        q.bind(QStringLiteral("R"), QString::fromLatin1(region));
        q.bind(QStringLiteral("F"), QString::fromLatin1(fav));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
    }
    // Reduces parks to their IDs, so the tests compare order without comparing whole records.
    static QList<qint64> ids(const QList<BuilderPark> &parks)
    {
        QList<qint64> out;
        for (const BuilderPark &p : parks)
            out << p.id;
        return out;
    }

    // The database object must outlive the connection opened from it; both live until the fixture
    // is destroyed.
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
};

TEST_F(SpotBuilderStoreTest, RegionAndFavouriteListsInTheProgramsOrder)
{
    SpotBuilderStore store(conn);
    // The flag picks the sort key. With false, WWFF order gives VKFF-0001 (park 2) before
    // VKFF-0002 (park 1). With true, POTA order gives VK-0009 (park 1) before VK-0010 (park 2).
    EXPECT_EQ(ids(store.regionParks(QStringLiteral("AU-NS"), false)), (QList<qint64>{2, 1}));
    EXPECT_EQ(ids(store.regionParks(QStringLiteral("AU-NS"), true)), (QList<qint64>{1, 2}));
    // Only parks 1 and 3 are favourites. By WWFF they sort VKFF-0002 then VKFF-0003, and by POTA
    // they sort VK-0001 then VK-0009.
    EXPECT_EQ(ids(store.favouriteParks(false)), (QList<qint64>{1, 3}));
    EXPECT_EQ(ids(store.favouriteParks(true)), (QList<qint64>{3, 1}));
    // A region full of quotes returns no rows, so the text is matched as a value rather than
    // widening the query.
    EXPECT_TRUE(store.regionParks(QStringLiteral("AU-NS' OR ''='"), false).isEmpty());
    const BuilderPark p = store.regionParks(QStringLiteral("AU-NS"), false).first();
    // Park 2 comes first in the WWFF order. Its display names pair the park name with the WWFF
    // reference and with the POTA reference.
    EXPECT_EQ(p.pnameNo, QStringLiteral("Bravo (VKFF-0001)"));
    EXPECT_EQ(p.pnamePota, QStringLiteral("Bravo (VK-0010)"));
    // qrpLoc builds the location from the POTA reference, and qrpWLoc builds it from the WWFF
    // reference.
    EXPECT_EQ(p.qrpLoc(), QStringLiteral("POTA:VK-0010: Bravo"));
    EXPECT_EQ(p.qrpWLoc(), QStringLiteral("WWFF:VKFF-0001: Bravo"));
    // A lookup matches a reference of either program: VK-0001 is park 3's POTA reference, and
    // VKFF-0002 is park 1's WWFF reference.
    ASSERT_TRUE(store.parkByReference(QStringLiteral("VK-0001")));
    EXPECT_EQ(store.parkByReference(QStringLiteral("VK-0001"))->id, 3);
    EXPECT_EQ(store.parkByReference(QStringLiteral("VKFF-0002"))->id, 1);
    EXPECT_FALSE(store.parkByReference(QStringLiteral("VK-0001' OR ''='")));
    EXPECT_EQ(p.region, QStringLiteral("AU-NS"));
}

TEST_F(SpotBuilderStoreTest, NamesAreStoredEditedAndRowsWithoutCallsignCleaned)
{
    SpotBuilderStore store(conn);
    // An unknown callsign yields an empty optional-like result, not an empty name.
    EXPECT_FALSE(store.name(QStringLiteral("VK1AB")));
    store.storeName(QStringLiteral("VK1AB"), QStringLiteral("Bob"));
    // A second store for the same callsign replaces the first name rather than adding a row.
    store.storeName(QStringLiteral("VK1AB"), QStringLiteral("Robert"));
    // An empty callsign is still stored, which gives cleanNames something to remove.
    store.storeName(QStringLiteral(""), QStringLiteral("Nobody"));
    EXPECT_EQ(store.name(QStringLiteral("VK1AB")), QStringLiteral("Robert"));
    EXPECT_TRUE(store.name(QStringLiteral("")));
    // cleanNames drops only the row without a callsign; the real name survives.
    store.cleanNames();
    EXPECT_FALSE(store.name(QStringLiteral("")));
    EXPECT_EQ(store.name(QStringLiteral("VK1AB")), QStringLiteral("Robert"));
}

TEST_F(SpotBuilderStoreTest, TheSpotRecordGoesThroughTheProcedure)
{
    SpotBuilderStore store(conn);
    SpotBuilderStore::SpotRow row;
    // The spot time is given in UTC, so the stored row does not depend on the test machine's zone.
    row.sdate = QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3), QTimeZone::utc());
    row.freq = QStringLiteral("7.144");
    row.mode = QStringLiteral("SSB");
    row.dxcall = QStringLiteral("VK1AB");
    row.wwffId = QStringLiteral("VKFF-0001");
    row.potaId = QStringLiteral("VK-0010");
    // Quotes and an ampersand must survive the insert unchanged.
    row.comment = QStringLiteral("Bob \"QRV\" & more");
    // Only the WWFF and log flags are set, so the QRP and POTA columns must read back as 0.
    row.wwff = row.logSpot = true;
    store.insertSpot(row);
    DbQuery q(conn, QStringLiteral("SELECT FREQ, MODE, DXCALL, WWFFID, POTAID, SCOMMENT, QRP, WWFF, POTA, QSOLOG FROM SPOTS"));
    q.exec();
    ASSERT_TRUE(q.next());
    QStringList got;
    // Values are trimmed before comparing, so padding in the stored columns does not fail the
    // test.
    for (int i = 0; i < 10; ++i)
        got << q.value(i).toString().trimmed();
    EXPECT_EQ(got, (QStringList{"7.144", "SSB", "VK1AB", "VKFF-0001", "VK-0010", "Bob \"QRV\" & more", "0", "1", "0", "1"}));
    // insertSpot must write exactly one row.
    EXPECT_FALSE(q.next());
}

// ---- Posting ----------------------------------------------------------------------------------

class RecordingServices : public SpotSender
{
public:
    // Each override records one line per call in a fixed field order and answers with taken, so a
    // test can read both what was sent and how each service replied.
    bool postPotaSpot(const PotaSpotPost &s) override
    {
        posts << QStringLiteral("POTA %1|%2|%3|%4|%5|%6|%7")
                     .arg(s.activator, s.spotter, s.frequency, s.reference, s.mode, s.source, s.comments);
        return taken;
    }
    bool postPnPSpot(const PnpSpot &s) override
    {
        posts << pnp(QStringLiteral("PnP"), s);
        return taken;
    }
    bool postPnPBotaSpot(const PnpSpot &s) override
    {
        posts << pnp(QStringLiteral("PnPBOTA"), s);
        return taken;
    }
    bool postCqgmaSpot(const CqgmaSpotPost &s) override
    {
        // The CQGMA post is the only one carrying the spotter's own callsign first, followed by
        // the activator.
        posts << QStringLiteral("GMA %1|%2|%3|%4|%5|%6").arg(s.myCall, s.activator, s.ref, s.khz, s.mode, s.remarks);
        return taken;
    }
    // Setting this to false makes every service refuse, which drives the failure paths.
    bool taken = true; // what every service answers
    // The name and forward calls return nothing, so they are recorded and cannot fail.
    void postPnPName(const QString &call, const QString &name, int edit) override
    {
        posts << QStringLiteral("NAME %1|%2|%3").arg(call, name).arg(edit);
    }
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &call,
                    const QString &program, const QString &ref, double khz) override
    {
        // The kHz value uses the default double formatting of QString::arg, which gives six
        // significant digits: 7144 prints as "7144" and 1296200 prints as "1.2962e+06".
        forwards << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(comment, mhz, mode, call, program, ref).arg(khz);
    }
    static QString pnp(const QString &kind, const PnpSpot &s)
    {
        // Shared by both PnP overrides, so the park and beach posts differ only by their prefix.
        return kind + QStringLiteral(" %1|%2|%3|%4|%5|%6").arg(s.actClass, s.actCallsign, s.freq, s.actSite, s.mode, s.comments);
    }
    // Posts and forwards are kept apart, so a test can check that one happened without the other.
    QStringList posts, forwards;
};

class SpotPosterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log and the clock are process-wide hooks; the fixture owns the objects behind them.
        setActivityLog(&log);
        setClock(&clock);
    }
    void TearDown() override
    {
        // Both hooks are cleared in TearDown, so later tests never reach this fixture's destroyed
        // log or clock.
        setClock(nullptr);
        setActivityLog(nullptr);
    }
    static SpotContext context()
    {
        // A context with every field a park spot needs, so each case changes only what it tests.
        SpotContext c;
        c.callsign = QStringLiteral("VK1AB");
        c.mode = QStringLiteral("SSB");
        c.mhz = c.freqSetting = QStringLiteral("7.144");
        c.spotComment = QStringLiteral("Bob QRV");
        c.sParkID = QStringLiteral("VKFF-0001");
        c.sKParkID = QStringLiteral("VK-0010");
        c.sPark = QStringLiteral("Alpha (VKFF-0001)");
        c.qrpLoc = QStringLiteral("POTA:VK-0010: Alpha");
        // The two QRP locations differ by program, so the expected post shows which one was
        // chosen.
        c.qrpWLoc = QStringLiteral("WWFF:VKFF-0001: Alpha");
        c.ownCallSign = QStringLiteral("VK2ME");
        c.pnpUser = QStringLiteral("me");
        // A non-empty API key counts as having the PnP account; clearing it drives the "no
        // credentials" cases.
        c.pnpApiKey = QStringLiteral("key");
        // 180000 ms is three minutes, which is the figure the timer line reports.
        c.intervalMs = 180000;
        return c;
    }

    MemoryActivityLog log;
    // The clock is frozen, so every stamped log line and every spot time is predictable.
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))};
    RecordingServices services;
    QList<SpotBuilderStore::SpotRow> rows;
    // services and rows are declared before poster, so both exist when poster is built. The lambda
    // collects spot rows in memory instead of writing to the database.
    SpotPoster poster{services, [this](const SpotBuilderStore::SpotRow &r) { rows << r; }};
};

// The direct POTA post carries the frequency in kHz, the own callsign as spotter, "Web" as source,
// and the comment with its bracketed tag.
const QString kPota = QStringLiteral("POTA VK1AB|VK2ME|7144|VK-0010|SSB|Web|Bob QRV [Tolvar]");
const QString kPnPWwff = QStringLiteral("PnP WWFF|VK1AB|7.144|VKFF-0001|SSB|Bob QRV [Tolvar]");
const QString kPnPPota = QStringLiteral("PnP POTA|VK1AB|7.144|VK-0010|SSB|Bob QRV [Tolvar]");
// A QRP post puts the location text where a park reference would otherwise go.
const QString kPnPQrpP = QStringLiteral("PnP QRP|VK1AB|7.144|POTA:VK-0010: Alpha|SSB|Bob QRV [Tolvar]");
// The field text shared by the POTA log lines; it follows either a numbered prefix or the "No
// Profile, NOT" prefix.
const QString kPotaFields = QStringLiteral("VK1AB; POTA: VK-0010; Freq: 7144; Mode: SSB; Bob QRV [Tolvar]");

struct PostCase
{
    // Each case fixes the target, whether the activator has a POTA profile, whether POTA goes via
    // PnP, and whether the account and placeholders are set. It then lists the exact posts and log
    // lines expected.
    const char *name;
    SpotTarget target;
    bool profile, viaPnP, credentials, wwffPlaceholder, potaPlaceholder, useQrp;
    QStringList posts;
    QStringList lines; // before "Spot Recorded."
    bool recorded;
    bool failed; // sent to no service: "Spot failed" in place of "Spot Recorded."
};

TEST_F(SpotPosterTest, TargetProfileRouteCredentialsAndPlaceholders)
{
    const QString wwffLine = QStringLiteral("0: Spotted Callsign: VK1AB; WWFF: VKFF-0001; Freq: 7.144; Mode: SSB; Bob QRV");
    // Log prefixes name the route: "0" is WWFF alone, "1" is POTA alone, and "2P" and "2W" are the
    // POTA and WWFF halves of a "both" spot. A WWFF placeholder turns the spot into a QRP spot. A
    // POTA placeholder drops the POTA half but keeps the WWFF half.
    const QList<PostCase> cases = {
        {"wwff", SpotTarget::WWFF, true, false, true, false, false, false, {kPnPWwff},
         {"Spotting WWFF only - WWFF", wwffLine}, true, false},
        {"wwff no credentials", SpotTarget::WWFF, true, false, false, false, false, false, {}, {}, false, true},
        {"wwff qrp", SpotTarget::WWFF, true, false, true, false, false, true, {kPnPQrpP},
         {"Spotting WWFF only - qrpP",
          "0: Spotted Callsign: VK1AB; QRP: POTA:VK-0010: Alpha; Freq: 7.144; Mode: SSB; Bob QRV [Tolvar]"}, true, false},
        {"wwff placeholder", SpotTarget::WWFF, true, false, true, true, false, false, {QStringLiteral("PnP QRP|VK1AB|7.144|POTA:VK-0010: Alpha|SSB|Bob QRV [Tolvar]")},
         {"VKFF-0000: is invalid for WWFF, setting and sending QRP spot.", "Spotting WWFF only - qrpP",
          "0: Spotted Callsign: VK1AB; QRP: POTA:VK-0010: Alpha; Freq: 7.144; Mode: SSB; Bob QRV [Tolvar]"}, true, false},
        {"pota profile", SpotTarget::POTA, true, false, true, false, false, false, {kPota},
         {"Spotting POTA only", "1: Spotted Callsign: " + kPotaFields}, true, false},
        {"pota no profile", SpotTarget::POTA, false, false, true, false, false, false, {},
         {"Spotting POTA only", "No Profile, NOT Spotted Callsign: " + kPotaFields}, false, true},
        {"pota placeholder", SpotTarget::POTA, true, false, true, false, true, false, {},
         {"VK-0000: is invalid for POTA, spot not sent."}, false, false},
        {"both direct", SpotTarget::Both, true, false, true, false, false, false, {kPota, kPnPWwff},
         {"Spotting Both", "2P: Spotted Callsign: " + kPotaFields,
          "2W: Spotted Callsign: VK1AB; WWFF: VKFF-0001; Freq: 7.144; Mode: SSB; Bob QRV [Tolvar]"}, true, false},
        {"both via pnp", SpotTarget::Both, true, true, true, false, false, false, {kPnPPota},
         {"Spotting Both", "2W: Spotted Callsign: " + kPotaFields}, true, false},
        {"both via pnp no profile", SpotTarget::Both, false, true, true, false, false, false, {kPnPWwff},
         {"Spotting Both", "No Profile, NOT Spotted Callsign: " + kPotaFields,
          "2W: Spotted Callsign: VK1AB; WWFF: VKFF-0001; Freq: 7.144; Mode: SSB; Bob QRV [Tolvar]"}, true, false},
        {"both no credentials", SpotTarget::Both, true, false, false, false, false, false, {kPota},
         {"Spotting Both", "2P: Spotted Callsign: " + kPotaFields}, true, false},
        // Neither a profile nor the account: nothing goes out, and nothing says it did.
        {"both no profile no credentials", SpotTarget::Both, false, false, false, true, false, false, {},
         {"Spotting Both", "No Profile, NOT Spotted Callsign: " + kPotaFields,
          "VKFF-0000: is invalid for WWFF, setting and sending QRP spot."}, false, true},
        {"both pota placeholder", SpotTarget::Both, true, false, true, false, true, false, {kPnPWwff},
         {"VK-0000: is invalid for POTA, spot not sent.",
          "2W: Spotted Callsign: VK1AB; WWFF: VKFF-0001; Freq: 7.144; Mode: SSB; Bob QRV [Tolvar]"}, true, false},
    };
    // The recorders are reset for each case, so posts, lines and rows belong to that case alone.
    for (const PostCase &pc : cases) {
        services.posts.clear();
        log.clear();
        rows.clear();
        SpotContext c = context();
        c.target = pc.target;
        // Clearing only the API key is enough to remove the PnP account.
        if (!pc.credentials)
            c.pnpApiKey.clear();
        if (pc.wwffPlaceholder)
            c.sParkID = QStringLiteral("VKFF-0000");
        if (pc.potaPlaceholder)
            c.sKParkID = QStringLiteral("VK-0000");
        c.useQRPSpot = pc.useQrp;
        // spotNow returns whether the spot was recorded. A case that sends nothing returns false,
        // whether it failed or was skipped.
        EXPECT_EQ(poster.spotNow(c, pc.profile, pc.viaPnP), pc.recorded) << pc.name;
        EXPECT_EQ(services.posts, pc.posts) << pc.name;
        QStringList expected = pc.lines;
        // A recorded spot ends with a stamped "Spot Recorded." and a 29-dash rule; a failed spot
        // ends with the failure line and the same rule.
        if (pc.recorded)
            expected << QStringLiteral("13.12.2026 10:00:00: Spot Recorded.") << QString(29, QLatin1Char('-'));
        if (pc.failed)
            expected << QStringLiteral("13.12.2026 10:00:00: Spot failed: no service took the spot.")
                     << QString(29, QLatin1Char('-'));
        EXPECT_EQ(log.lines(), expected) << pc.name;
        ASSERT_EQ(rows.size(), pc.recorded ? 1 : 0) << pc.name;
        if (pc.recorded) {
            // The row's program flags follow the target, not the route: "both" sets both flags,
            // even when only one post went out.
            EXPECT_EQ(rows[0].wwff, pc.target != SpotTarget::POTA) << pc.name;
            EXPECT_EQ(rows[0].pota, pc.target != SpotTarget::WWFF) << pc.name;
            // The row keeps the comment without the tag that the posts append.
            EXPECT_EQ(rows[0].comment, QStringLiteral("Bob QRV")) << pc.name;
            EXPECT_EQ(rows[0].sdate, clock.utcNow()) << pc.name;
        }
    }
}

// Every service refuses the post: no "Spot Recorded.", no row, and "Spot now" says the spot
// failed; each kind of spot alike.
TEST_F(SpotPosterTest, ASpotNoServiceTookIsNeitherRecordedNorConfirmed)
{
    // Scripted dialogs record each caption, so the test can check that exactly one "Spot failed"
    // dialog appeared.
    ScriptedDialogs dlg;
    setDialogPresenter(&dlg);
    services.taken = false;
    struct Case
    {
        const char *name;
        SpotTarget target;
        // A non-empty beach turns the same call into a beach spot; its failure line names PnP
        // instead of "no service".
        QString beach;
        QString failedLine;
    };
    const QString noService = QStringLiteral("13.12.2026 10:00:00: Spot failed: no service took the spot.");
    const Case cases[] = {
        {"wwff", SpotTarget::WWFF, {}, noService},
        {"pota", SpotTarget::POTA, {}, noService},
        {"both", SpotTarget::Both, {}, noService},
        {"beach", SpotTarget::Both, QStringLiteral("Bondi"),
         QStringLiteral("13.12.2026 10:00:00: Spot failed: ParksnPeaks did not take the spot.")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        services.posts.clear();
        services.forwards.clear();
        log.clear();
        rows.clear();
        dlg.dialogs.clear();
        SpotContext c = context();
        c.target = k.target;
        c.beach = k.beach;
        // The timer is on, yet a failed spot must not report "Auto Spot Timer: ON".
        c.useTimer = true;
        EXPECT_FALSE(poster.spotParkOrBeach(c, true, false));
        // A refused spot still counts as tried; the failure comes from the answers, not from
        // skipping the post.
        EXPECT_FALSE(services.posts.isEmpty()); // it was tried
        EXPECT_TRUE(rows.isEmpty());
        // No contact is forwarded for a spot that no service took.
        EXPECT_TRUE(services.forwards.isEmpty());
        const QStringList lines = log.lines();
        EXPECT_TRUE(lines.filter(QStringLiteral("Spot Recorded")).isEmpty()) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("Auto Spot Timer: ON")).isEmpty());
        EXPECT_TRUE(lines.contains(k.failedLine)) << lines.join('\n').toStdString();
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Spot failed")});
    }

    // CQGMA alike.
    log.clear();
    dlg.dialogs.clear();
    services.forwards.clear();
    // The CQGMA path fails the same way: it forwards nothing and logs its own failure line.
    EXPECT_FALSE(poster.sendSpotToGma(context()));
    EXPECT_TRUE(services.forwards.isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("13.12.2026 10:00:00: Spot failed: CQGMA did not take the spot.")));
    setDialogPresenter(nullptr);
}

TEST_F(SpotPosterTest, SelfSpotsAndTestModeWriteNoRecordButStillSayRecorded)
{
    // Variant 0 spots the operator's own callsign in lower case, so the comparison ignores case.
    // Variant 1 uses test mode.
    for (int variant = 0; variant < 2; ++variant) {
        rows.clear();
        log.clear();
        SpotContext c = context();
        if (variant == 0)
            c.callsign = c.ownCallSign.toLower();
        else
            c.testMode = true;
        // Both variants still return true and log "Spot Recorded.", yet no row reaches the record
        // callback.
        EXPECT_TRUE(poster.spotNow(c, true, false));
        EXPECT_TRUE(rows.isEmpty()) << variant;
        EXPECT_TRUE(log.lines().contains(QStringLiteral("13.12.2026 10:00:00: Spot Recorded."))) << variant;
    }
}

TEST_F(SpotPosterTest, TheQrpWwffLocationTheTimerLinesAndAFrequencyThatIsNoNumber)
{
    SpotContext c = context();
    c.target = SpotTarget::WWFF;
    // With both QRP flags set, the WWFF location is used, and the log names the route "qrpW".
    c.useQRPSpot = c.bQRPWWFF = true;
    c.useTimer = true;
    c.nAutoWD = 4;
    // An empty comment becomes "on Frequency" before the tag is appended.
    c.spotComment.clear();
    // No POTA profile is needed here, because a WWFF-only spot goes through PnP alone.
    poster.spotNow(c, false, false);
    EXPECT_EQ(services.posts, QStringList{QStringLiteral("PnP QRP|VK1AB|7.144|WWFF:VKFF-0001: Alpha|SSB|on Frequency [Tolvar]")});
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Spotting WWFF only - qrpW"));
    // The last two lines are the timer line and the rule. The interval of 180000 ms gives "3
    // minutes", and the frozen time plus three minutes gives 10:03:00.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("Auto Spot Timer: ON; WD=4; Next Spot in 3 minutes: at 10:03:00 o'clock"),
                           QString(29, QLatin1Char('-'))}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].qrp);

    services.posts.clear();
    // A comma makes freqSetting no number. The spot throws AppError before any post, even though
    // mhz still holds a valid value.
    c.freqSetting = QStringLiteral("7,144");
    EXPECT_THROW(poster.spotNow(c, true, false), AppError);
    EXPECT_TRUE(services.posts.isEmpty());
}

TEST_F(SpotPosterTest, BeachAndCqgmaSpotsPostForwardAndRecordNothing)
{
    SpotContext c = context();
    // A 70-character beach name is cut to 64 characters in the post, the forward and the log.
    c.beach = QString(70, QLatin1Char('b'));
    c.spotComment.clear();
    poster.spotBota(c);
    const QString beach(64, QLatin1Char('b'));
    // A beach spot with an empty comment leaves just a space before the tag; it gets no "on
    // Frequency".
    EXPECT_EQ(services.posts, QStringList{QStringLiteral("PnPBOTA BOTA|VK1AB|7.144|") + beach + QStringLiteral("|SSB| [Tolvar]")});
    // The forward names the program BOTA, and its comment is "BOTA " plus the cut beach name;
    // 7.144 MHz is forwarded as 7144 kHz.
    EXPECT_EQ(services.forwards, QStringList{QStringLiteral("BOTA ") + beach + QStringLiteral("|7.144|SSB|VK1AB|BOTA|") + beach + QStringLiteral("|7144")});
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("B: Spotted Callsign: VK1AB; BOTA: ") + beach +
                                            QStringLiteral("; Freq: 7.144; Mode: SSB;  [Tolvar]"),
                                        QString(29, QLatin1Char('-'))}));

    services.posts.clear();
    services.forwards.clear();
    log.clear();
    c = context();
    // 1296.2 MHz goes to CQGMA as 1296200 kHz.
    c.freqSetting = c.mhz = QStringLiteral("1296.2");
    poster.sendSpotToGma(c);
    EXPECT_EQ(services.posts, QStringList{QStringLiteral("GMA VK2ME|VK1AB|VKFF-0001|1296200|SSB|Bob QRV [Tolvar]")});
    EXPECT_EQ(services.forwards, QStringList{QStringLiteral("Alpha (VKFF-0001)|1296.2|SSB|VK1AB|WWFF|VKFF-0001|1.2962e+06")});
    EXPECT_EQ(log.lines().first(),
              QStringLiteral("G: Spotted Callsign: VK1AB; CQGMA: VKFF-0001; Freq: 1296.2; Mode: SSB; Bob QRV [Tolvar]"));
    // Beach and CQGMA spots write no spot row.
    EXPECT_TRUE(rows.isEmpty());

    // A placeholder park never reaches the cluster.
    services.posts.clear();
    services.forwards.clear();
    log.clear();
    c = context();
    // A WWFF placeholder stops the CQGMA spot before any post or forward, and only the refusal
    // line is logged.
    c.sParkID = QStringLiteral("VKFF-0000");
    poster.sendSpotToGma(c);
    EXPECT_TRUE(services.posts.isEmpty());
    EXPECT_TRUE(services.forwards.isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("VKFF-0000: is invalid for WWFF, spot not sent.")});
    // Placeholders of any prefix, a POTA reference and an empty reference are all rejected.
    // KFF-1234 shows that a shorter prefix is still accepted.
    const QList<std::pair<const char *, bool>> refs = {{"VKFF-0001", true},  {"KFF-1234", true}, {"VKFF-0000", false},
                                                       {"ZLFF-0000", false}, {"VK-0001", false}, {"", false}};
    for (const auto &[ref, taken] : refs)
        EXPECT_EQ(isCqgmaPark(QString::fromLatin1(ref)), taken) << ref;
}

TEST(SpotBuilderDialogs, ConfirmationLinesByTargetRouteCommentAndTimer)
{
    // The context has no PnP credentials yet, which matters for the second confirmation below.
    SpotContext c;
    c.sParkID = QStringLiteral("VKFF-0001");
    c.sKParkID = QStringLiteral("VK-0010");
    c.sPark = QStringLiteral("Alpha (VKFF-0001)");
    c.mhz = c.freqSetting = QStringLiteral("7.144");
    c.callsign = QStringLiteral("VK1AB");
    c.spotComment = QStringLiteral("hi %call");
    c.target = SpotTarget::Both;
    // With a UDP forward, the forwarding text is one line plus a blank separator; the other flag
    // combination yields no lines.
    const QStringList fwd = forwardingLines(true, true, false);
    EXPECT_EQ(fwd, (QStringList{QStringLiteral("Contact will be forwarded via UDP"), QString()}));
    EXPECT_TRUE(forwardingLines(false, true, true).isEmpty());
    // The lines must match exactly, including trailing spaces and blank lines. The comment's
    // placeholder is already replaced by the callsign, and the frequency is shown both in MHz and
    // in kHz.
    EXPECT_EQ(spotConfirmLines(c, true, QStringLiteral("VKFF note"), fwd, true),
              (QStringList{"You are about to send spots via the Internet to         ",
                           "both the ParksnPeaks and POTA website - direct", "", "",
                           "You will spot POTA Park ID: VK-0010 to the ParksnPeaks website         ",
                           "which will be forwarded to POTA by ParksnPeaks.",
                           "(subject to the activator having a POTA profile)", "",
                           "You will log this contact with the following comment:         ", "VKFF note", "",
                           "Warning: You may be duplicating this log entry - Use Spots Log instead        ", "",
                           "Contact will be forwarded via UDP", "", "for Park: Alpha (VKFF-0001)", "Comment: hi VK1AB",
                           "Frequency: 7.144MHz / 7144kHz", "", "Auto Timer is ON     ", "",
                           "Do you still wish to continue?     "}));
    // Without the ParksnPeaks account "both" is the POTA spot alone, as "Missing API Key" said.
    const QStringList potaOnly = spotConfirmLines(c, false, QString(), {}, false);
    // Without the PnP account, a "both" target is described as the POTA spot alone.
    EXPECT_EQ(potaOnly.mid(1, 3), (QStringList{"the POTA website only - direct", "",
                                               "You will spot POTA Park ID: VK-0010 will be spotted to the POTA website."}));
    EXPECT_TRUE(missingApiKeyLines(c.sPark).contains(QStringLiteral("If you proceed, only the POTA spot will be posted.")));
    // Once a user and a key are both set, the same context is described as a "both" spot again.
    c.pnpUser = QStringLiteral("VK2ME");
    c.pnpApiKey = QStringLiteral("key");
    EXPECT_EQ(spotConfirmLines(c, false, QString(), {}, false).at(1),
              QStringLiteral("both the ParksnPeaks and POTA website - direct"));
    // A beach replaces the park wording with a single PnP BOTA spot.
    c.beach = QStringLiteral("Bondi");
    const QStringList bota = spotConfirmLines(c, false, QString(), {}, false);
    EXPECT_EQ(bota.mid(0, 2), (QStringList{"You are about to send spots via the Internet to         ",
                                           "You will spot BOTA: Bondi to the ParksnPeaks website.         "}));
    EXPECT_TRUE(bota.contains(QStringLiteral("for Beach: Bondi")));
    // The CQGMA confirmation names the WWFF reference, not the POTA one.
    EXPECT_EQ(gmaConfirmLines(c, {}).at(1), QStringLiteral("You will spot WWFF Park ID: VKFF-0001 to the CQGMA Cluster.         "));

    CheckSettingsFacts f;
    f.wwffId = QStringLiteral("VKFF-0001");
    f.potaId = QStringLiteral("VK-0010");
    f.wwffValid = true;
    f.callsign = QStringLiteral("VK1AB");
    // Each reference gets its own block: a valid WWFF park is available, while the POTA park is
    // not and QRP is recommended. An unset name and the missing profile each get their own line.
    EXPECT_EQ(checkSettingsLines(f),
              (QStringList{"Checking both Callsign and Park Reference        ", "", "Park: VKFF-0001",
                           "is valid and is available on ParksnPeaks", "", "Park: VK-0010",
                           "is not available on ParksnPeaks, QRP spotting recommended.     ", "", "Callsign: VK1AB",
                           "Name: Name not recorded on ParksnPeaks",
                           "Has no POTA profile ... spotting to POTA is NOT possible      "}));
}

// ---- The decisions of "Spot now" ----------------------------------------------------------------

class SpotNowDecisionTest : public SpotPosterTest
{
protected:
    void SetUp() override
    {
        // The base hooks are installed first and the dialog presenter last; TearDown removes them
        // in the reverse order.
        SpotPosterTest::SetUp();
        setDialogPresenter(&dlg);
    }
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        SpotPosterTest::TearDown();
    }
    ScriptedDialogs dlg;
};

TEST_F(SpotNowDecisionTest, ASpotNeedsItsCallsignThenItsMode)
{
    SpotContext c = context();
    // A full context misses nothing, which gives an empty string.
    EXPECT_EQ(SpotPoster::missingField(c), QString());
    c.mode.clear();
    EXPECT_EQ(SpotPoster::missingField(c), QStringLiteral("No Mode selected...."));
    c.callsign.clear();
    // With both fields empty, the callsign is reported, because it is checked before the mode.
    EXPECT_EQ(SpotPoster::missingField(c), QStringLiteral("No CallSign set...."));
}

TEST_F(SpotNowDecisionTest, TheForwardedContactFollowsTheBeachThenTheTarget)
{
    SpotContext c = context();
    c.target = SpotTarget::WWFF;
    // Without a beach, the target picks the program and the reference. With an empty comment
    // argument, the comment is built from the last argument.
    SpotForward f = SpotPoster::forwardOf(c, QString(), true, QStringLiteral("Alpha"));
    EXPECT_EQ(f.program, QStringLiteral("WWFF"));
    EXPECT_EQ(f.reference, QStringLiteral("VKFF-0001"));
    EXPECT_EQ(f.comment, QStringLiteral("POTA Alpha"));

    c.target = SpotTarget::Both;
    // A given comment is kept as it is. A "both" target forwards under POTA with the POTA
    // reference.
    f = SpotPoster::forwardOf(c, QStringLiteral("VKFF by hand"), false, QStringLiteral("Alpha"));
    EXPECT_EQ(f.program, QStringLiteral("POTA"));
    EXPECT_EQ(f.reference, QStringLiteral("VK-0010"));
    EXPECT_EQ(f.comment, QStringLiteral("VKFF by hand"));

    // A beach overrides the target: the program becomes BOTA and the reference is the name cut to
    // 64 characters, while the comment keeps the full name.
    c.beach = QString(70, QLatin1Char('b'));
    f = SpotPoster::forwardOf(c, QString(), false, QStringLiteral("Alpha"));
    EXPECT_EQ(f.program, QStringLiteral("BOTA"));
    EXPECT_EQ(f.reference, QString(64, QLatin1Char('b')));
    EXPECT_EQ(f.comment, QStringLiteral("BOTA ") + c.beach);
}

TEST_F(SpotNowDecisionTest, AParkSpotForwardsItsContactOnlyWhenAskedAndABeachSpotNever)
{
    SpotContext c = context();
    const SpotForward f = SpotPoster::forwardOf(c, QString(), true, QStringLiteral("Alpha"));
    // The last argument gates the forward; with false, nothing is sent.
    poster.forwardContact(c, f, false);
    EXPECT_TRUE(services.forwards.isEmpty());
    poster.forwardContact(c, f, true);
    // The forward holds the comment, the MHz text, the mode, the callsign, the program, the
    // reference and 7144 kHz.
    EXPECT_EQ(services.forwards, QStringList{QStringLiteral("POTA Alpha|7.144|SSB|VK1AB|POTA|VK-0010|7144")});

    c.beach = QStringLiteral("Bondi");
    services.forwards.clear();
    // With a beach set, forwardContact sends nothing, even when asked.
    poster.forwardContact(c, f, true);
    EXPECT_TRUE(services.forwards.isEmpty());
    // The same call with a beach posts one BOTA spot to PnP and no park spot.
    poster.spotParkOrBeach(c, true, false);
    ASSERT_EQ(services.posts.size(), 1);
    EXPECT_TRUE(services.posts.first().startsWith(QStringLiteral("PnPBOTA BOTA|VK1AB|7.144|Bondi|")))
        << services.posts.first().toStdString();
}

TEST_F(SpotNowDecisionTest, ACqgmaSpotIsRefusedDeclinedOrSent)
{
    SpotContext c = context();
    // A POTA reference is refused before any credentials are checked, with a plain message rather
    // than a captioned dialog.
    c.sParkID = QStringLiteral("VK-0010");
    EXPECT_EQ(poster.spotToGma(c, {}), SpotPoster::GmaSpotEnd::Refused);
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Not a WWFF Park")});

    c = context();
    // With a WWFF park but no CQGMA login, the spot is refused with a credentials dialog.
    EXPECT_EQ(poster.spotToGma(c, {}), SpotPoster::GmaSpotEnd::Refused);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Missing CQGMA Credentials")});

    c.gmaUser = QStringLiteral("VK2ME");
    c.gmaPassword = QStringLiteral("pw");
    // Scripted answers are consumed in order: Cancel declines at the confirmation and nothing is
    // posted, while OK sends exactly one post.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_EQ(poster.spotToGma(c, {}), SpotPoster::GmaSpotEnd::Declined);
    EXPECT_TRUE(services.posts.isEmpty());
    dlg.answer(ModalResult::mrOk);
    EXPECT_EQ(poster.spotToGma(c, {}), SpotPoster::GmaSpotEnd::Sent);
    ASSERT_EQ(services.posts.size(), 1);
    EXPECT_TRUE(services.posts.first().startsWith(QStringLiteral("GMA VK2ME|VK1AB|VKFF-0001|7144|SSB|")));
}

TEST_F(SpotNowDecisionTest, AParkSpotAsksForTheMissingKeyTheConfirmationAndTheInternet)
{
    SpotContext c = context();
    c.pnpApiKey.clear();
    SpotConfirm confirm;
    bool online = false;
    // The online check is injected, so the test can switch connectivity between runs.
    confirm.checkOnline = [&online] { return online; };

    // Cancelling the missing-key dialog stops the spot before the confirmation is shown.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_FALSE(SpotPoster::confirmParkSpot(c, confirm));
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Missing API Key")});

    dlg.dialogs.clear();
    // Two OKs pass the key warning and the confirmation. The offline check then raises "Not
    // Online", and the spot is not confirmed.
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrOk);
    EXPECT_FALSE(SpotPoster::confirmParkSpot(c, confirm));
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Missing API Key"), QStringLiteral("Spot to PnP and POTA"),
                                           QStringLiteral("Not Online")}));

    // With the key present and a connection, only the confirmation dialog appears.
    c = context();
    online = true;
    dlg.dialogs.clear();
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(SpotPoster::confirmParkSpot(c, confirm));
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Spot to PnP and POTA")});
}

TEST_F(SpotNowDecisionTest, ANameGoesOutForAnotherCallsignWithAName)
{
    // A name goes out only when the first flag is true, the second flag is false, and both the
    // callsign and the name are non-empty.
    EXPECT_TRUE(SpotPoster::sendsName(true, false, QStringLiteral("VK1AB"), QStringLiteral("Bob")));
    EXPECT_FALSE(SpotPoster::sendsName(false, false, QStringLiteral("VK1AB"), QStringLiteral("Bob")));
    EXPECT_FALSE(SpotPoster::sendsName(true, true, QStringLiteral("VK1AB"), QStringLiteral("Bob")));
    EXPECT_FALSE(SpotPoster::sendsName(true, false, QString(), QStringLiteral("Bob")));
    EXPECT_FALSE(SpotPoster::sendsName(true, false, QStringLiteral("VK1AB"), QString()));
}

} // namespace
