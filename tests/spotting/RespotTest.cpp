/*
 * Tests the re-spot command, which turns a selected spot table row into either a direct
 * ParksnPeaks post or a hand-off to the Spot Builder. The pure rules respotPrefix and
 * respotParkSearches are checked against tables of worked rows. The fixture installs a fake clock,
 * scripted dialogs and an in-memory activity log through global setters, and TearDown clears them
 * in reverse order. RespotThisActivationClick posts through a ServicePosts aimed at a fresh
 * loopback HTTPS fake. ReSpotActivation drives recording RespotWindows callbacks whose step list
 * shows the order of the window actions.
 */
#include "HttpFake.h"
#include "SettingsSandbox.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/vexaConst.h"
#include "fakes/SeamFakes.h"
#include "spotting/Respot.h"
#include "spotting/SpotTable.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Stamp is the FakeClock moment in day.month.year form, which the log puts in front of each
// service answer.
const QString Stamp = QStringLiteral("14.03.2025 09:05:07");
// Rule is a line of 29 dashes; the summit test expects two of them after each post's log lines.
const QString Rule = QString(29, QLatin1Char('-'));

// Builds a spot table row with a fixed frequency and mode and a location holding double quotes.
// The default callsign begins with "*", and the tests expect the dialog, payload and hand-off to
// drop it (VK2X, VK2X/P).
SpotRecord spotOf(const char *cls, const char *site, const char *call = "*VK2X")
{
    SpotRecord r;
    r.actCallSign = QString::fromLatin1(call);
    r.actFreq = QStringLiteral("7.144");
    r.actMode = QStringLiteral("SSB");
    r.actClass = QString::fromLatin1(cls);
    r.actSiteID = QString::fromLatin1(site);
    r.actLocation = QStringLiteral("Big \"Hill\"");
    return r;
}

class RespotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setClock(&clock);
        setDialogPresenter(&dlg);
        setActivityLog(&log);
        // The user and key set here reach the posts through servicePostsConfig and come out as
        // userID and APIKey in the payload.
        settings().srPnpUser = QStringLiteral("VK1ME");
        settings().srPnpAPIKey = QStringLiteral("SECRET");
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
        setClock(nullptr);
    }
    // Starts from servicePostsConfig(settings()) so that the SetUp user and key flow in. It then
    // overrides only the base URL, the CA file and the connect timeout.
    ServicePostsConfig config(const QString &base) const
    {
        ServicePostsConfig c = servicePostsConfig(settings());
        c.pnp.baseUrl = base;
        c.net.caFile = testCert().certFile;
        c.net.connectTimeoutMs = 5000;
        return c;
    }

    SettingsSandbox sandbox;
    FakeClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7))};
    ScriptedDialogs dlg;
    MemoryActivityLog log;
};

} // namespace

TEST(RespotRulesTest, PrefixOfTheSpottedPark)
{
    // Each row holds a site, a WWFF id and the expected prefix. VKFF-0001 and VK-0001 both give
    // VK. A non-empty WWFF id is used instead of the site, so VK-0001 with ZLFF-0002 gives ZL, and
    // VK2/HU-001 gives V.
    const QList<std::tuple<const char *, const char *, const char *>> rows = {
        {"VKFF-0001", "", "VK"}, {"VK-0001", "", "VK"}, {"KFF-0001", "", "K"}, {"K-0001", "", "K"},
        {"VK-0001", "ZLFF-0002", "ZL"}, {"X", "KFF-0001", "K"}, {"VK2/HU-001", "", "V"},
    };
    for (const auto &[site, wwff, prefix] : rows)
        EXPECT_EQ(respotPrefix(site, wwff), QString::fromLatin1(prefix)) << site << " " << wwff;
}

TEST(RespotRulesTest, SearchesOfTheParkList)
{
    struct Row
    {
        const char *cls, *alt, *site, *wwff, *altLoc;
        QList<std::pair<ParkSearch::Kind, const char *>> searches;
    };
    // In these rows, VKFF uses the WWFF id rather than the site. SOTA with the alternate class
    // VKFF uses the alternate location when it is set, so VKFF-0004 wins over VKFF-0003. GMA picks
    // a WWFF or a POTA search by the shape of the reference. BOTA, an empty WWFF site and the GMA
    // site VK2HU001 give no search.
    const QList<Row> rows = {
        {"WWFF", "", "VKFF-0001", "", "", {{ParkSearch::WWFF, "VKFF-0001"}}},
        {"WWFF", "", "", "", "", {}},
        {"VKFF", "", "VK2/HU-001", "VKFF-0002", "", {{ParkSearch::WWFF, "VKFF-0002"}}},
        {"SOTA", "VKFF", "VK2/HU-001", "ZLFF-0003", "", {{ParkSearch::WWFF, "ZLFF-0003"}}},
        {"SOTA", "VKFF", "VK2/HU-001", "VKFF-0003", "VKFF-0004", {{ParkSearch::WWFF, "VKFF-0004"}}},
        {"POTA", "", "VK-0001", "", "", {{ParkSearch::POTA, "VK-0001"}}},
        {"*POTA", "", "K-0001", "", "", {{ParkSearch::POTA, "K-0001"}}},
        {"GMA", "", "VKFF-0001", "", "", {{ParkSearch::WWFF, "VKFF-0001"}}},
        {"GMA", "", "VK-0001", "", "", {{ParkSearch::POTA, "VK-0001"}}},
        {"GMA", "", "VK2HU001", "", "", {}},
        {"BOTA", "", "B-1", "", "", {}},
    };
    for (const Row &r : rows) {
        RespotValues v;
        v.actClass = r.cls;
        v.saltClass = r.alt;
        v.actSiteID = r.site;
        v.sWWFFID = r.wwff;
        v.saltLocation = r.altLoc;
        const QList<ParkSearch> got = respotParkSearches(v);
        // Asserting the count first keeps the r.searches[i] indexing below in range.
        ASSERT_EQ(got.size(), r.searches.size()) << r.cls << " " << r.site;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, r.searches[i].first);
            EXPECT_EQ(got[i].reference, QString::fromLatin1(r.searches[i].second));
        }
    }
}

// Summit and silo classes are posted straight to ParksnPeaks after the dialog is answered OK, and
// are never handed to ReSpotActivation.
TEST_F(RespotTest, SummitsAndSilosArePostedAtOnce)
{
    struct Row
    {
        const char *cls;
        const char *word;     // in the payload and the dialog
        const char *postWord; // in the poster's line
    };
    // Each row gives the class word used in the payload and dialog, and the word used in the
    // poster's log line. SiOTA keeps its own word in the payload but is logged as ZLOTA.
    const QList<Row> rows = {{"ZLOTA", "ZLOTA", "ZLOTA"}, {"SiOTA", "SiOTA", "ZLOTA"}, {"SOTA", "SOTA", "SOTA"}};
    QString clipboard;
    RespotActions actions;
    actions.copyToClipboard = [&](const QString &t) { clipboard = t; };
    bool handedOn = false;
    actions.ReSpotActivation = [&](const RespotValues &) { handedOn = true; };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cls);
        // A new fake and ServicePosts for each row mean that the single-request check counts only
        // this row's post.
        HttpFake pnp(HttpFake::Scheme::Https);
        pnp.setReply("POST", "/api/SPOT", 200, "Spotted", "text/plain");
        ServicePosts posting(config(pnp.baseUrl()), log);
        log.clear();
        dlg.dialogs.clear();
        // Queues OK as the answer to the confirmation dialog that RespotThisActivationClick shows.
        dlg.answer(ModalResult::mrOk);
        RespotThisActivationClick(spotOf(row.cls, "ZL1/AK-001"), actions, posting);
        const QString w = QString::fromLatin1(row.word);
        EXPECT_EQ(clipboard, w + " Big \"Hill\"");
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].caption, "Re-Spot " + w);
        // The dialog shows the frequency 7.144 as "7144 Hz". Trailing spaces are matched exactly,
        // so a change in padding fails here.
        EXPECT_EQ(dlg.dialogs[0].lines,
                  QStringList({"Re-Spot this " + w + " activation:       ", "", "Callsign: VK2X", "Frequency: 7144 Hz",
                               "Mode: SSB", "Location: Big \"Hill\"      ", "", "OK Proceeed?"}));
        ASSERT_EQ(pnp.requests().size(), 1);
        // The expected body has the callsign without its "*". actSite is the site ID rather than
        // the quoted location, and the comment is " via  [Tolvar]" with two spaces.
        EXPECT_EQ(pnp.lastRequest().body, "{\"actClass\":\"" + QByteArray(row.word) +
                                              "\",\"actCallsign\":\"VK2X\",\"freq\":\"7.144\",\"actSite\":\"ZL1/AK-001\","
                                              "\"mode\":\"SSB\",\"comments\":\" via  [Tolvar]\",\"userID\":\"VK1ME\","
                                              "\"APIKey\":\"SECRET\"}");
        // The log lines expected are the spot summary with a "Z: " prefix, then the stamped
        // service answer, then two rules.
        EXPECT_EQ(log.lines(), QStringList({"Z: Spotted Callsign: VK2X; " + w + ": ZL1/AK-001; Freq: 7.144; Mode: SSB;  via  [Tolvar]",
                                            Stamp + ": " + row.postWord + " Spot: Spotted", Rule, Rule}));
    }
    // No row of any class reached the hand-off.
    EXPECT_FALSE(handedOn);

    // Cancel posts nothing.
    HttpFake pnp(HttpFake::Scheme::Https);
    ServicePosts posting(config(pnp.baseUrl()), log);
    // Cancel leaves the fake without a single request.
    dlg.answer(ModalResult::mrCancel);
    RespotThisActivationClick(spotOf("SOTA", "ZL1/AK-001"), actions, posting);
    EXPECT_TRUE(pnp.requests().isEmpty());
}

TEST_F(RespotTest, ParksGoDownTheRoadAndVkffSetsTheComment)
{
    HttpFake pnp(HttpFake::Scheme::Https);
    ServicePosts posting(config(pnp.baseUrl()), log);
    QString status;
    QList<RespotValues> handed;
    RespotActions actions;
    actions.setStatus = [&](const QString &t) { status = t; };
    actions.ReSpotActivation = [&](const RespotValues &v) { handed << v; };

    // The alternate location holds the park id twice, in two letter cases. The comment expected
    // below has both copies removed and rebuilds it as "WWFF Mount Park x (VKFF-0002) - SOTA
    // VK2/HU-001".
    SpotRecord vkff = spotOf("VKFF", "VK2/HU-001", "*VK2X/P");
    vkff.altLocation = QStringLiteral("vkff-0002 Mount Park VKFF-0002 x");
    vkff.WWFFid = QStringLiteral("VKFF-0002");
    RespotThisActivationClick(vkff, actions, posting);
    EXPECT_EQ(status, QStringLiteral(" re-spotting...."));
    EXPECT_EQ(settings().vkffComment, QStringLiteral("WWFF Mount Park x (VKFF-0002) - SOTA VK2/HU-001"));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("VKFF Spot"));
    ASSERT_EQ(dlg.dialogs[0].buttons.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("Ok"));
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtInformation);
    // The information dialog's last line is the comment padded with 10 spaces.
    EXPECT_EQ(dlg.dialogs[0].lines.last(), settings().vkffComment + QString(10, QLatin1Char(' ')));
    ASSERT_EQ(handed.size(), 1);
    // The values handed on carry the callsign without "*". Nothing is posted for VKFF.
    EXPECT_EQ(handed[0].Callsign, QStringLiteral("VK2X/P"));
    EXPECT_EQ(handed[0].sWWFFID, QStringLiteral("VKFF-0002"));

    // Any other class clears the comment; an empty callsign ends the command.
    dlg.dialogs.clear();
    // A callsign of only "*" becomes empty, which ends the command with the "No spot selected..."
    // message. The VKFF comment is still cleared first, and nothing is handed on or posted.
    RespotThisActivationClick(spotOf("POTA", "VK-0001", "*"), actions, posting);
    EXPECT_TRUE(settings().vkffComment.isEmpty());
    EXPECT_EQ(dlg.messages, QStringList({"No spot selected..."}));
    EXPECT_EQ(handed.size(), 1);
    EXPECT_TRUE(pnp.requests().isEmpty());
}

// The road through the park list, with recording windows.
TEST_F(RespotTest, TheRoadLocatesTheParkAndFillsTheSpotBuilder)
{
    struct Row
    {
        const char *name;
        const char *cls;
        const char *site;
        bool parkKnown;
        QStringList steps;
        QStringList dialogCaptions;
        SpotBuilderFill fill;
        QString clipboard;
    };
    // In "POTA found", the prefix is K and the park is located, then spotted by its id 7 with
    // byUser false. The clipboard is "POTA" plus the current park name and reference. "WWFF not
    // found" adds a "Park Not Found" dialog but still spots and fills. BOTA has no search, so it
    // skips locate, fills the beach from the location and sets beachOnly true. QRP stops after
    // prepare, and its fill stays default-constructed.
    const QList<Row> rows = {
        {"POTA found", "*POTA", "K-0001", true,
         {"prepare", "list K", "reset", "locate POTA K-0001", "spot 7 byUser=0", "fill"}, {},
         {"", "Park and Beach Spotting", false, "VK2X", "7.144", "SSB"}, "POTA Hill Park (K-0001)"},
        {"WWFF not found", "WWFF", "VKFF-0009", false,
         {"prepare", "list VK", "reset", "locate WWFF VKFF-0009", "spot 7 byUser=0", "fill"}, {"Park Not Found"},
         {"", "Park and Beach Spotting", false, "VK2X", "7.144", "SSB"}, "POTA Hill Park (K-0001)"},
        {"BOTA not found", "BOTA", "B-0001", false, {"prepare", "list B", "reset", "spot 7 byUser=0", "fill"}, {},
         {"Big \"Hill\"", "Beach Only Spot", true, "VK2X", "7.144", "SSB"}, "BOTA Big \"Hill\""},
        {"QRP", "QRP", "VK-0001", true, {"prepare"}, {}, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dlg.dialogs.clear();
        QStringList steps;
        SpotBuilderFill filled;
        QString clipboard;
        RespotWindows w;
        w.prepareParkAdmin = [&] { steps << "prepare"; };
        w.showParkListFor = [&](const QString &prefix) { steps << "list " + prefix; return true; };
        w.resetParkListFilters = [&] { steps << "reset"; };
        w.locatePark = [&](const ParkSearch &s) {
            steps << QString("locate %1 %2").arg(s.kind == ParkSearch::WWFF ? "WWFF" : "POTA", s.reference);
            // The row decides whether locating succeeds. showParkListFor always reports success.
            return row.parkKnown;
        };
        // currentPark always returns the same park, so even the not-found row copies "Hill Park
        // (K-0001)".
        w.currentPark = [] { return SpotPark{7, "US-CA", "Hill Park", "K-0001"}; };
        w.spotThisPark = [&](const SpotPark &p, bool byUser) { steps << QString("spot %1 byUser=%2").arg(p.id).arg(byUser); };
        w.fillSpotBuilder = [&](const SpotBuilderFill &f) { steps << "fill"; filled = f; };
        w.copyToClipboard = [&](const QString &t) { clipboard = t; };
        // The spot's callsign is "VK2X/P", yet every fill expects "VK2X".
        ReSpotActivation(RespotValues::fromSpot(spotOf(row.cls, row.site, "VK2X/P")), w);
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(dlg.captions(), row.dialogCaptions);
        // Only the WWFF row opens a dialog, so the expected lines name VKFF-0009.
        if (!row.dialogCaptions.isEmpty()) {
            ASSERT_EQ(dlg.dialogs[0].buttons.size(), 1);
            EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("Ok"));
            EXPECT_EQ(dlg.dialogs[0].lines,
                      QStringList({"Park VKFF-0009 not located!      ", "Manual search required .. ",
                                   "or parks prefix update necessary.", "",
                                   "Search \"Check for Park Updates\" in the help file       "}));
        }
        // Compares the six fill fields one by one. The QRP row expects the empty strings and false
        // of a default SpotBuilderFill.
        EXPECT_EQ(filled.beach, row.fill.beach);
        EXPECT_EQ(filled.heading, row.fill.heading);
        EXPECT_EQ(filled.beachOnly, row.fill.beachOnly);
        EXPECT_EQ(filled.callsign, row.fill.callsign);
        EXPECT_EQ(filled.freq, row.fill.freq);
        EXPECT_EQ(filled.mode, row.fill.mode);
        EXPECT_EQ(clipboard, row.clipboard);
    }
}

TEST_F(RespotTest, SpotThisParkKeepsTheParkInTheSettings)
{
    // For both byUser values, the comment is cleared only when byUser is true. Favourites and
    // APSPOT are turned off either way.
    for (const bool byUser : {true, false}) {
        settings().vkffComment = QStringLiteral("kept?");
        settings().brFavourites = settings().brUseAPSPOT = true;
        spotThisParkSettings(SpotPark{42, "AU-NS", "P", "VK-0001"}, byUser);
        EXPECT_EQ(settings().vkffComment.isEmpty(), byUser);
        EXPECT_FALSE(settings().brFavourites);
        EXPECT_FALSE(settings().brUseAPSPOT);
        // A fresh TSettings filled by Read_Registry shows that the region, the last park id 42 and
        // the favourites flag were stored, not only set in memory.
        TSettings reread;
        Read_Registry(reread);
        EXPECT_EQ(reread.srDefRegion, QStringLiteral("AU-NS"));
        EXPECT_EQ(reread.irLastSpotPark, 42);
        EXPECT_FALSE(reread.brFavourites);
    }
}
