/*
 * Exercises the spot pipeline, from its text parsers to the finished table. Service times,
 * frequencies and portable callsigns are first checked on their own. The SpotPipeline tests then
 * serve canned replies for the three services from one HttpFake, fetch them with fetchSpotReplies,
 * and pass them through a SpotFetcher and buildSpotTable into a SpotTable. The fixture installs a
 * fake clock for each test and removes it afterwards, and points every source's address at the
 * fake. Its refresh helper copies out the fetcher's new-spot flag and problem list after each run,
 * and rows are flattened to pipe-joined text so one comparison checks fields and order together.
 * Parameterised suites cover single-spot rules, bad or oversized replies and recorded lists, and
 * the last tests compare the worker mode with the in-line mode.
 */
#include "HttpFake.h"
#include "SpotFixture.h"
#include "fakes/SeamFakes.h"

#include "CaseTable.h"
#include "core/Clock.h"
#include "core/Reg.h"
#include "core/vexaConst.h"
#include "platform/JsonReply.h"
#include "services/SpotObjects.h"
#include "services/cqgma/CqgmaSpots.h"
#include "services/pota/PotaSpots.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Renders the optional worked count so that a missing count ("-") reads differently from a count
// of 0 or the -1 shown on summit spots.
QString worked(const SpotRecord &r)
{
    return r.Worked ? QString::number(*r.Worked) : QStringLiteral("-");
}

// One row as "time|callsign|name|class|site|location|WWFFid|worked|freq".
QString rowText(const SpotRecord &r)
{
    // Formats the time with a fixed pattern and no zone, so expected rows can be written as plain
    // text; the fields keep the order named in the comment above.
    return QStringList{r.actTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       r.actCallSign,
                       r.actName,
                       r.actClass,
                       r.actSiteID,
                       r.actLocation,
                       r.WWFFid,
                       worked(r),
                       r.actFreq}
        .join(QLatin1Char('|'));
}

// Keeps the table's own row order, so comparing the lists also checks how the pipeline sorted the
// rows.
QStringList rowTexts(const SpotTable &t)
{
    QStringList out;
    for (const SpotRecord &r : t.rows())
        out << rowText(r);
    return out;
}

// Builds one ParksnPeaks-style spot with every member as a string; WWFFid repeats the site only
// for the WWFF class and is empty otherwise. Tests change single members of this object to probe
// one rule at a time, and the bad-reply cases remove "actSpoter" by exactly this spelling.
QJsonObject pnpSpot(const QString &time, const QString &call, const QString &cls, const QString &site)
{
    return QJsonObject{{"actTime", time},
                       {"actID", "2153759"},
                       {"actSiteID", site},
                       {"actCallsign", call},
                       {"actMode", "SSB"},
                       {"actFreq", "14.310"},
                       {"actClass", cls},
                       {"altClass", ""},
                       {"actLocation", "Tomaree National Park"},
                       {"altLocation", ""},
                       {"actComments", "CQ"},
                       {"actSpoter", "VK2IO"},
                       {"WWFFid", cls == QLatin1String("WWFF") ? site : QString()}};
}

// Serialises the objects as one compact JSON array on a single line, so a reply holds no line
// breaks unless a test adds them.
QByteArray compact(const QList<QJsonObject> &objects)
{
    QJsonArray a;
    for (const QJsonObject &o : objects)
        a.append(o);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Texts of the services

struct TimeCase
{
    const char *text;
    // An invalid QDateTime, written as {} in the cases, means the parse must give no value at all.
    QDateTime expected; // invalid: not a time
};

class ServiceTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(ServiceTime, Parses)
{
    // parseServiceTime returns an empty optional for text it rejects, so the branch below checks
    // for absence before dereferencing.
    const std::optional<QDateTime> t = parseServiceTime(QString::fromLatin1(GetParam().text));
    if (!GetParam().expected.isValid()) {
        EXPECT_FALSE(t.has_value());
        return;
    }
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, GetParam().expected);
    // Equal QDateTimes can differ in zone, so the offset is checked too: the parsed time must be
    // UTC, not local.
    EXPECT_EQ(t->offsetFromUtc(), 0);
}

// Accepted forms are a space or a "T" between date and time, a date alone read as midnight, and
// unpadded fields such as "2023-9-6 4:05:07". Day-first dates, 30 February, hour 25, empty text
// and words are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceTime,
                         ::testing::Values(TimeCase{"2023-09-06 04:53:40", utc(2023, 9, 6, 4, 53, 40)},
                                           TimeCase{"2026-10-04T23:55:41", utc(2026, 10, 4, 23, 55, 41)},
                                           TimeCase{"2023-09-06", utc(2023, 9, 6, 0, 0)},
                                           TimeCase{"2023-9-6 4:05:07", utc(2023, 9, 6, 4, 5, 7)},
                                           TimeCase{"06.09.2023 04:53:40", {}}, TimeCase{"2023-02-30 01:00:00", {}},
                                           TimeCase{"2023-09-06 25:00:00", {}}, TimeCase{"", {}},
                                           TimeCase{"yesterday", {}}));

// Each input is run through both services' converters; a null pointer in either column means that
// converter must return no value.
struct FreqCase
{
    const char *in;
    const char *pota;  // nullptr: not a frequency
    const char *cqgma; // nullptr: not a frequency
};

class Frequencies : public ::testing::TestWithParam<FreqCase>
{
};

TEST_P(Frequencies, AsTheGridShowsThem)
{
    const FreqCase &c = GetParam();
    // Both converters get the same input because they render it differently, as the cases below
    // show.
    const std::optional<QString> pota = potaFrequency(QString::fromLatin1(c.in));
    const std::optional<QString> gma = cqgmaFrequency(QString::fromLatin1(c.in));
    EXPECT_EQ(pota, c.pota ? std::optional<QString>(QString::fromLatin1(c.pota)) : std::nullopt);
    EXPECT_EQ(gma, c.cqgma ? std::optional<QString>(QString::fromLatin1(c.cqgma)) : std::nullopt);
}

// Worked examples: both read "7144" as 7.144 and "14074.5" as 14.0745. For "3600", POTA keeps
// three decimals ("3.600") while CQGMA drops trailing zeros ("3.6"). For "1000", POTA gives
// "1.000" while CQGMA leaves "1000" as it is. A comma, an empty text or letters give no value from
// either.
INSTANTIATE_TEST_SUITE_P(Cases, Frequencies,
                         ::testing::Values(FreqCase{"7144", "7.144", "7.144"},
                                           FreqCase{"14074.5", "14.0745", "14.0745"}, FreqCase{"3600", "3.600", "3.6"},
                                           FreqCase{"21074", "21.074", "21.074"},
                                           FreqCase{"21074.5", "21.0745", "21.0745"},
                                           FreqCase{"7144.5", "7.1445", "7.1445"}, FreqCase{"7.144", ".0071", "7.144"},
                                           FreqCase{"1000", "1.000", "1000"}, FreqCase{"1000.5", "1.0005", "1.0005"},
                                           FreqCase{"475.5", ".4755", "475.5"}, FreqCase{"7,144", nullptr, nullptr},
                                           FreqCase{"", nullptr, nullptr}, FreqCase{"QRV", nullptr, nullptr}));

TEST(SpotNames, APortableSuffixOfOneCharacterIsDropped)
{
    // Only a last part of one character after a slash is removed: "/P" and "/6" go, "/QRP" stays,
    // a prefix before the callsign stays, and "/P" alone leaves an empty name.
    const QList<std::pair<QString, QString>> cases = {{"VK2EG/P", "VK2EG"},
                                                      {"VK3CAT/6", "VK3CAT"},
                                                      {"VK2EG/QRP", "VK2EG/QRP"},
                                                      {"VK4/JA1CTV/P", "VK4/JA1CTV"},
                                                      {"VK2EG", "VK2EG"},
                                                      {"/P", ""},
                                                      {"P", "P"}};
    // The input is streamed with each failure so the failing case can be told apart within the
    // loop.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(callsignForName(in), out) << in.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The pipeline against the three services' fakes and the fixture database

class SpotPipeline : public SpotFixtureSuite
{
protected:
    void SetUp() override
    {
        // A fake that could not listen would make every request fail, so the test stops here
        // before anything else.
        ASSERT_TRUE(fake.isListening());
        // The pipeline reads this fake clock from here on; TearDown resets it to null so the next
        // test does not read this fixture's clock after it is destroyed.
        setClock(&clock);
        db = s_db->open(QStringLiteral("spot-pipeline"));
        // Every source gets the same base address, and the fake tells the services apart by path,
        // as serve shows.
        for (const SpotSource &source : spotSources())
            urls.addresses.insert(source.name, fake.baseUrl());
        urls.net.connectTimeoutMs = 3000;
        urls.net.totalTimeoutMs = 5000;
        // CQGMA is switched on explicitly and the program prefix is set to VK, which decides which
        // POTA parks the tests below expect to keep.
        settings.setOn(QStringLiteral("CQGMA"), true);
        settings.srProgramPrefix = QStringLiteral("VK");
    }
    void TearDown() override { setClock(nullptr); }

    // Sets one 200 reply per service path: ParksnPeaks at /api/ALL/, POTA at /spot/activator and
    // CQGMA at /api/spots/wwff/.
    void serve(const QByteArray &pnp, const QByteArray &pota, const QByteArray &cqgma)
    {
        fake.setReply("GET", "/api/ALL/", 200, pnp);
        fake.setReply("GET", "/spot/activator", 200, pota);
        fake.setReply("GET", "/api/spots/wwff/", 200, cqgma);
    }

    // One refresh: the replies of the fakes through the pipeline.
    SpotTable refresh(SpotFetchMode mode = SpotFetchMode::InLine)
    {
        // Fetches first, then builds a new SpotStore and SpotFetcher on the same database for each
        // call, so nothing held by a fetcher carries into the next refresh. The lookup lambda
        // forwards to the recording fake so tests can see which callsigns were asked for.
        const SpotReplies replies = fetchSpotReplies(urls, settings);
        SpotStore store(db);
        SpotFetcher fetcher(
            settings, store, [this](const QString &c) { return lookup(c); }, mode);
        SpotTable table;
        buildSpotTable(fetcher, replies, mode, table);
        // The flag and the problems are read after buildSpotTable, once the fetcher has read all
        // the replies.
        newSpot = fetcher.newSpot();
        problems = fetcher.problems();
        return table;
    }

    HttpFake fake;
    // 04:00 UTC on 2023-09-06 suits the recorded ParksnPeaks list; tests on the POTA and CQGMA
    // fixtures move the clock to their own day.
    FakeClock clock{utc(2023, 9, 6, 4, 0)};
    QSqlDatabase db;
    SpotServiceUrls urls;
    SpotFetchSettings settings;
    // Only three callsigns have names here; the tables show an empty name for other callsigns sent
    // to this lookup.
    RecordingNameLookup lookup{{{"VK2HRX", "Harry"}, {"VK7PQR", "Pete"}, {"ON4KJM", "Eric"}}};
    bool newSpot = false;
    QStringList problems;
};

TEST_F(SpotPipeline, ParksnPeaksRecordedListInLine)
{
    // The POTA and CQGMA replies are empty, so the rows come from the recorded ParksnPeaks list
    // alone.
    serve(spotFixture(QStringLiteral("parksnpeaks/pnp_spots_ALL_2023.json")), "[]", "{\"RCD\": []}");
    // Worked cut-off: the 04:00 clock minus the 30-minute age gives 03:30, so the 03:32:45 spot is
    // the oldest one kept. The October spot lies ahead of the clock and still comes first, newest
    // first. Summit spots show -1 worked, parks show a count and the rest show "-".
    const SpotTable t = refresh();
    // Newer than 03:30 UTC (30 minutes before the clock), the later ones included.
    EXPECT_EQ(
        rowTexts(t),
        (QStringList{
            "2023-10-23 22:05:52|*ZL3RIK||ZLOTA|ZLL/0566|Lake Oturi (ZLL/0566)||-|7.085",
            "2023-09-06 04:53:40|*VK2EG|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|4|14.310",
            "2023-09-06 04:40:41|*VK2EG|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|4|14.310",
            "2023-09-06 04:32:57|*VK2EG|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|0|14.310",
            "2023-09-06 03:56:23|*VK2EG|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|4|14.310",
            "2023-09-06 03:51:50|*VK2JDL|John|SOTA|VK2/CT-007|Mount Lambie 1290m 8 pts (SOTA VK2/CT-007)||-1|21.000",
            "2023-09-06 03:43:09|*VK2JDL|John|SOTA|VK2/CT-007|Mount Lambie 1290m 8 pts (SOTA VK2/CT-007)||-1|21.310",
            "2023-09-06 03:42:00|VK2EG/P|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|4|14.310",
            "2023-09-06 03:41:51|VK2HRX|Harry|VKFF|VK2/ST-008|VKFF-0054 Brindabella National Park (SOTA "
            "VK2/ST-008)|VKFF-0054|-|144.200",
            "2023-09-06 03:40:34|*VK2JDL|John|SOTA|VK2/CT-007|Mount Lambie 1290m 8 pts (SOTA VK2/CT-007)||-1|14.310",
            "2023-09-06 03:35:02|VK2EG/P|Gerard|WWFF|VKFF-0490|Tomaree National Park (VKFF-0490)|VKFF-0490|4|21.244",
            "2023-09-06 03:32:45|VK2HRX|Harry|WWFF|VKFF-0054|Brindabella National Park (VKFF-0054)|VKFF-0054|1|50.200",
        }));
    // Names only for the spots kept, each callsign once.
    EXPECT_EQ(lookup.calls(), (QStringList{"ZL3RIK", "VK2HRX"}));
    // The newest kept spot is later than the default last-spot time, so the flag is set.
    EXPECT_TRUE(newSpot);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

struct RecordedListCase
{
    // The file name of one recorded list under the parksnpeaks fixtures.
    const char *file;
    // Rows expected with summit spots kept; sotaOutsideVkZl is how many of them go when SOTA
    // outside VK and ZL is ignored.
    int spots;
    int sotaOutsideVkZl;
};

class SpotPipelineRecorded : public SpotPipeline, public ::testing::WithParamInterface<RecordedListCase>
{
};

TEST_P(SpotPipelineRecorded, SotaFilterKeepsVkAndZlSummitsOnly)
{
    const RecordedListCase &c = GetParam();
    serve(spotFixture(QStringLiteral("parksnpeaks/") + QString::fromLatin1(c.file)), "[]", "{}");
    // Ten years in minutes, 5,256,000, so the age limit removes nothing and only the SOTA rule
    // changes the count.
    settings.nSpotAge = 60 * 24 * 365 * 10; // every spot of the recording is young enough
    // Only ParksnPeaks is asked, so the other services' replies add nothing.
    settings.sourcesOn = {QStringLiteral("ParksnPeaks")};
    for (const bool ignoreSota : {true, false}) {
        settings.brIgnoreSOTASpots = ignoreSota;
        const SpotTable t = refresh();
        // Worked: the BOTA recording has 34 spots, 9 of them summits outside VK and ZL, so 25 rows
        // are expected with ignoring on and 34 with it off.
        EXPECT_EQ(t.count(), ignoreSota ? c.spots - c.sotaOutsideVkZl : c.spots) << c.file;
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        // Each row must be no newer than the one before it: newest first, with ties allowed.
        for (qsizetype i = 1; i < t.count(); ++i)
            EXPECT_GE(t.at(i - 1).actTime, t.at(i).actTime);
    }
}

// Test names use the case index because the file names hold dots and hyphens, which test names may
// not contain.
INSTANTIATE_TEST_SUITE_P(Files, SpotPipelineRecorded,
                         ::testing::Values(RecordedListCase{"pnp_spots_ALL_2023.json", 52, 0},
                                           RecordedListCase{"pnp_spots_vk.json", 34, 3}, // CR LF
                                           RecordedListCase{"pnp_spots_ALL_2023-06-28_bota.json", 34, 9},
                                           RecordedListCase{"pnp_spots_ALL_2023-07-03_zlota.json", 28, 6}),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(SpotPipeline, PotaListInLine)
{
    // The built POTA fixture is dated 2026-10-05, so the clock moves to 02:00 that day to put its
    // spots within 30 minutes.
    clock.set(utc(2026, 10, 5, 2, 0));
    serve("[]", spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")), "{}");
    // POTA rows take the class "*POTA", show the park name with its reference in brackets and
    // leave WWFFid empty.
    const QStringList expected = {
        "2026-10-05 01:55:00|VK3ABC|Alan|*POTA|VK-0001|Alpine National Park (VK-0001)||7|7.144",
        "2026-10-05 01:45:00|ZL1XYZ||*POTA|ZL-0123|Tongariro National Park (ZL-0123)||0|14.0745",
        "2026-10-05 01:40:00|VK7PQR|Pete|*POTA|VK-1003|Mount Field National Park (VK-1003)||0|10.120",
        "2026-10-05 01:35:00|VK4GHI||*POTA|VK-0789|Lamington National Park (VK-0789)||0|3.600",
        "2026-10-05 01:30:01|VK6MNO||*POTA|VK-1002|Kalbarri National Park (VK-1002)||0|21.074",
    };
    SpotTable t = refresh();
    EXPECT_EQ(rowTexts(t), expected);
    // The first row keeps the service's spot id as actID, and its comment and spotter as given.
    EXPECT_EQ(t.at(0).actID, 61000010);
    EXPECT_EQ(t.at(0).altClass, QStringLiteral("*POTA"));
    EXPECT_EQ(t.at(0).actComments, QStringLiteral("QRV now"));
    EXPECT_EQ(t.at(0).actSpotter, QStringLiteral("VK3SPT"));
    // Only these three callsigns reach the lookup in this run, in the order of their rows.
    EXPECT_EQ(lookup.calls(), (QStringList{"VK7PQR", "VK4GHI", "VK6MNO"}));

    // The program prefix lets a Japanese park through as well.
    settings.srProgramPrefix = QStringLiteral("JA");
    // With the JA prefix a sixth row appears; newest first it lands fourth, and its frequency is
    // converted like the others.
    t = refresh();
    ASSERT_EQ(t.count(), 6);
    EXPECT_EQ(t.at(3).actCallSign, QStringLiteral("JA1AAA"));
    EXPECT_EQ(t.at(3).actFreq, QStringLiteral("7.041"));
}

// Today's reply names the Australian parks "AU-": they are kept for the default program (VK)
// in line and on the worker thread alike, and the program's own parks under either name.
TEST_F(SpotPipeline, PotaRecordedListOfTodayKeepsTheProgramsParksUnderEitherName)
{
    // The clock sits a few minutes after the newest spot of the recorded reply, 23:55:41.
    clock.set(utc(2026, 10, 4, 23, 56));
    serve("[]", spotFixture(QStringLiteral("pota/pota_spot_activator_2026_63_spots.json")), "{}");
    const QStringList australian = {
        "2026-10-04 23:46:42|VK4TNT||*POTA|AU-10070|Karawatha Forest Park (AU-10070)||0|7.140",
        "2026-10-04 23:46:42|VK4DND||*POTA|AU-10070|Karawatha Forest Park (AU-10070)||0|7.140",
        "2026-10-04 23:42:09|VK1JIM||*POTA|AU-10770|Mt Stromlo Forest Reserve (AU-10770)||0|146.500",
    };
    // Each pass gets fresh fetchers from refresh; the prefix is reset to VK at the start of each
    // pass because the inner loop changes it.
    for (const SpotFetchMode mode : {SpotFetchMode::InLine, SpotFetchMode::Worker}) {
        SCOPED_TRACE(mode == SpotFetchMode::InLine ? "in line" : "worker");
        settings.srProgramPrefix = QStringLiteral("VK");
        // With VK, only the three AU- parks survive, so an AU- reference counts as the VK
        // program's own.
        EXPECT_EQ(rowTexts(refresh(mode)), australian);
        EXPECT_TRUE(newSpot);
        // The United States as the program, by its new or its old prefix: one row per
        // activator, none with "QRT", and the Australian parks still.
        for (const char *prefix : {"US", "K"}) {
            settings.srProgramPrefix = QString::fromLatin1(prefix);
            const SpotTable t = refresh(mode);
            // Worked: 46 United States rows plus the 3 Australian rows make 49, under "US" and
            // under "K" alike.
            EXPECT_EQ(t.count(), 46 + 3) << prefix;
            EXPECT_EQ(rowText(t.at(0)),
                      QStringLiteral("2026-10-04 23:55:41|AK0A||*POTA|US-2348|Pomona State Park (US-2348)||0|14.0545"));
        }
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    }
    // A program of neither name keeps only Australia and New Zealand.
    settings.srProgramPrefix = QStringLiteral("JA");
    EXPECT_EQ(refresh().count(), 3);
}

// With an empty prefix, VK, AU, ZL and NZ parks are wanted and US parks are not. US and K accept
// each other, as do CA and VE, and JA wants JA- but not JP-. The match is case sensitive
// ("au-0001" fails), a longer code such as "XAU-" is not taken for AU-, and an AU- park stays
// wanted under JA.
TEST(PotaReferenceFilter, OldAndNewNames)
{
    const struct
    {
        const char *reference;
        const char *prefix;
        bool wanted;
    } rows[] = {
        {"VK-0001", "", true},   {"AU-0001", "", true},   {"ZL-0123", "", true},    {"NZ-0123", "", true},
        {"US-2348", "", false},  {"US-2348", "US", true}, {"US-2348", "K", true},   {"K-2348", "US", true},
        {"CA-0001", "VE", true}, {"VE-0001", "CA", true}, {"JP-0001", "JA", false}, {"JA-0001", "JA", true},
        {"XAU-001", "", false},  {"AU-0001", "JA", true}, {"au-0001", "", false},   {"GB-0001", "G", true},
    };
    // The reference and prefix are streamed with a failure so the failing row can be identified.
    for (const auto &r : rows)
        EXPECT_EQ(potaReferenceWanted(QString::fromLatin1(r.reference), QString::fromLatin1(r.prefix)), r.wanted)
            << r.reference << " " << r.prefix;
}

TEST_F(SpotPipeline, CqgmaReplyInLine)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    const QByteArray reply = spotFixture(QStringLiteral("cqgma/cqgma_spots_wwff_built.json"));
    // CQGMA rows take the class GMA, keep the callsign as spotted including "/P", leave WWFFid
    // empty and show frequencies without trailing zeros.
    const QStringList expected = {
        "2026-10-05 01:55:00|VK2EG/P||GMA|VKFF-0490|Tomaree National Park (VKFF-0490)||4|14.31",
        "2026-10-05 01:40:00|ON4KJM|Eric|GMA|ONFF-0259|Hoge Kempen (ONFF-0259)||0|7.025",
        "2026-10-05 01:35:00|VK3XYZ||GMA|VKFF-0001|Alpine National Park (VKFF-0001)||1|7.1445",
    };
    // The same reply with CR LF line ends must give identical rows, so reading does not depend on
    // the line-end style.
    QByteArray crlf = reply;
    crlf.replace("\n", "\r\n");
    for (const QByteArray &r : {reply, crlf}) {
        serve("[]", "[]", r);
        const SpotTable t = refresh();
        EXPECT_EQ(rowTexts(t), expected);
        ASSERT_EQ(t.count(), 3);
        EXPECT_EQ(t.at(0).actMode, QStringLiteral("SSB"));
        EXPECT_EQ(t.at(0).actSpotter, QStringLiteral("VK2IO"));
        // CQGMA spots yield actID 0 and no alternative class.
        EXPECT_EQ(t.at(0).actID, 0);
        EXPECT_TRUE(t.at(0).altClass.isEmpty());
    }
    // The name is asked for as spotted, lower case and all.
    EXPECT_TRUE(lookup.calls().contains(QStringLiteral("vk2eg")));
}

TEST_F(SpotPipeline, AllThreeServicesMergeNewestFirst)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    // One ParksnPeaks spot at 01:50 joins the five POTA and three CQGMA spots of the built
    // fixtures.
    QJsonObject pnp = pnpSpot(QStringLiteral("2026-10-05 01:50:00"), QStringLiteral("VK2EG/P"), QStringLiteral("WWFF"),
                              QStringLiteral("VKFF-0490"));
    serve(compact({pnp}), spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")),
          spotFixture(QStringLiteral("cqgma/cqgma_spots_wwff_built.json")));
    const SpotTable t = refresh();
    ASSERT_EQ(t.count(), 5 + 1 + 3);
    QStringList classes;
    for (const SpotRecord &r : t.rows())
        classes << r.actClass;
    // The classes show the merge: rows from the three services interleave by time, newest first,
    // rather than being grouped by service.
    EXPECT_EQ(classes, (QStringList{"*POTA", "GMA", "WWFF", "*POTA", "*POTA", "GMA", "*POTA", "GMA", "*POTA"}));
    const QList<RecordedRequest> requests = fake.requests();
    // One request per service.
    EXPECT_EQ(requests.size(), 3);

    // Each service only when its setting is on.
    settings.sourcesOn = {QStringLiteral("ParksnPeaks")};
    EXPECT_EQ(refresh().count(), 1);
    EXPECT_EQ(fake.requests().size(), 4);
}

// ---------------------------------------------------------------------------------------------
// The rules of the ParksnPeaks fetch, one spot at a time

struct PnPRuleCase : NamedCase
{
    // Changes the base spot and the settings before the reply is served; a lambda that does
    // nothing tests the base spot as built.
    std::function<void(QJsonObject &, SpotFetchSettings &)> change;
    // Expected row (rowText) or empty when the spot is dropped; the comment; the new-spot flag.
    QString row;
    QString comments;
    bool newSpot;
};

class PnPRules : public SpotPipeline, public ::testing::WithParamInterface<PnPRuleCase>
{
};

TEST_P(PnPRules, Apply)
{
    const PnPRuleCase &c = GetParam();
    // Clock 04:00:00 UTC; age limit 30 minutes; the previous refresh's newest spot at 03:50.
    settings.dtLastSpot = utc(2023, 9, 6, 3, 50);
    QJsonObject o = pnpSpot(QStringLiteral("2023-09-06 03:55:00"), QStringLiteral("VK2EG/P"), QStringLiteral("WWFF"),
                            QStringLiteral("VKFF-0490"));
    c.change(o, settings);
    serve(compact({o}), "[]", "{}");
    const SpotTable t = refresh();
    // An empty expected row means the spot must be dropped, leaving the table empty.
    if (c.row.isEmpty()) {
        EXPECT_EQ(t.count(), 0);
    } else {
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(rowText(t.at(0)), c.row);
        EXPECT_EQ(t.at(0).actComments, c.comments);
    }
    // The flag is checked for dropped spots too: a dropped spot must not raise it.
    EXPECT_EQ(newSpot, c.newSpot);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

const QString Tomaree = QStringLiteral("Tomaree National Park (VKFF-0490)");

// 03:30:00 is dropped because a spot must be strictly younger than the limit, while 03:30:01 is
// kept but not new, being before 03:50. Without "/P" the callsign gets a leading "*", and a long
// suffix is looked up whole and gets no name. Only one level of "&amp;" is decoded: "&amp;amp;"
// becomes "&amp;", and "&amp" without a semicolon stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PnPRules,
    ::testing::Values(
        PnPRuleCase{"plain", [](QJsonObject &, SpotFetchSettings &) {},
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"exactlyAtTheAgeLimit",
                    [](QJsonObject &o, SpotFetchSettings &) { o["actTime"] = "2023-09-06 03:30:00"; }, {}, {}, false},
        PnPRuleCase{"oneSecondYounger",
                    [](QJsonObject &o, SpotFetchSettings &) { o["actTime"] = "2023-09-06 03:30:01"; },
                    "2023-09-06 03:30:01|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", false},
        PnPRuleCase{"sixtyMinuteAge",
                    [](QJsonObject &o, SpotFetchSettings &s) {
                        o["actTime"] = "2023-09-06 03:15:00";
                        // Worked: with a 60-minute limit the cut-off moves to 03:00, so 03:15 is
                        // kept, but it is before 03:50 and so not new.
                        s.nSpotAge = 60;
                    },
                    "2023-09-06 03:15:00|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", false},
        PnPRuleCase{"newerThanLastSpotByOneSecond",
                    [](QJsonObject &o, SpotFetchSettings &) { o["actTime"] = "2023-09-06 03:50:01"; },
                    "2023-09-06 03:50:01|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"neverHunted", [](QJsonObject &o, SpotFetchSettings &) { o["actCallsign"] = "VK2EG"; },
                    "2023-09-06 03:55:00|*VK2EG|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"longSuffixIsLookedUpWhole",
                    [](QJsonObject &o, SpotFetchSettings &) { o["actCallsign"] = "VK2EG/QRP"; },
                    "2023-09-06 03:55:00|*VK2EG/QRP||WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"ampersands",
                    [](QJsonObject &o, SpotFetchSettings &) { o["actComments"] = "Tom &amp; Jerry &amp;amp; &amp"; },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310",
                    "Tom & Jerry &amp; &amp", true},
        PnPRuleCase{"wwffWithAlternativePota",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // An alternative POTA class replaces the class and the site, while the
                        // location and WWFFid keep the WWFF park and its count of 4.
                        o["altClass"] = "POTA";
                        o["actSiteID"] = "VK-1697";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|POTA|VK-1697|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"potaParkCountsStatisticsAndSpots",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // A POTA park with a WWFF id shows 7 worked here, and VK-1697 without one
                        // shows 5. The bracketed reference in the location follows the site.
                        o["actClass"] = "POTA";
                        o["actSiteID"] = "VK-0001";
                        o["WWFFid"] = "VKFF-0001";
                        o["actLocation"] = "Alpine National Park";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|POTA|VK-0001|Alpine National Park (VK-0001)|VKFF-0001|7|14.310",
                    "CQ", true},
        PnPRuleCase{"potaParkWithoutLoggedSpots",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        o["actClass"] = "POTA";
                        o["actSiteID"] = "VK-1697";
                        o["WWFFid"] = "";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|POTA|VK-1697|Tomaree National Park (VK-1697)||5|14.310", "CQ",
                    true},
        PnPRuleCase{"siteEqualToLocationIsEmptied",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // A site equal to the location is emptied, the location shows no brackets
                        // and the count becomes "-".
                        o["actClass"] = "POTA";
                        o["actSiteID"] = "Tomaree National Park";
                        o["WWFFid"] = "";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|POTA||Tomaree National Park||-|14.310", "CQ", true},
        PnPRuleCase{"sotaVkStays",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // A VK summit stays; its location is built from altLocation as "Mount
                        // Lambie (SOTA VK2/CT-007)", with -1 worked.
                        o["actClass"] = "SOTA";
                        o["actSiteID"] = "VK2/CT-007";
                        o["altLocation"] = "Mount Lambie";
                        o["WWFFid"] = "";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|SOTA|VK2/CT-007|Mount Lambie (SOTA VK2/CT-007)||-1|14.310", "CQ",
                    true},
        PnPRuleCase{"sotaElsewhereDropped",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // With the default settings, a summit outside VK and ZL is dropped and
                        // raises no flag.
                        o["actClass"] = "SOTA";
                        o["actSiteID"] = "W7A/AW-001";
                    },
                    {}, {}, false},
        PnPRuleCase{"sotaElsewhereKeptWhenAllowed",
                    [](QJsonObject &o, SpotFetchSettings &s) {
                        // Clearing brIgnoreSOTASpots keeps that summit, shown with "-" worked
                        // rather than -1.
                        o["actClass"] = "SOTA";
                        o["actSiteID"] = "W7A/AW-001";
                        o["altLocation"] = "Humphreys Peak";
                        o["WWFFid"] = "KFF-0001";
                        s.brIgnoreSOTASpots = false;
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|SOTA|W7A/AW-001|Humphreys Peak (SOTA W7A/AW-001)|KFF-0001|-|14.310",
                    "CQ", true},
        PnPRuleCase{"bota",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // BOTA keeps its location as given, without a bracketed reference, and
                        // shows -1.
                        o["actClass"] = "BOTA";
                        o["actSiteID"] = "VKB-0001";
                        o["actLocation"] = "Bondi Beach";
                        o["WWFFid"] = "";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|BOTA|VKB-0001|Bondi Beach||-1|14.310", "CQ", true},
        PnPRuleCase{"zlota",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // For ZLOTA, the location equal to the site is replaced by "Lake Oturi
                        // (ZLL/0566)" built from altLocation.
                        o["actClass"] = "ZLOTA";
                        o["actSiteID"] = "ZLL/0566";
                        o["actLocation"] = "ZLL/0566";
                        o["altLocation"] = "Lake Oturi";
                        o["WWFFid"] = "";
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|ZLOTA|ZLL/0566|Lake Oturi (ZLL/0566)||-|14.310", "CQ", true},
        PnPRuleCase{"futureSpot", [](QJsonObject &o, SpotFetchSettings &) { o["actTime"] = "2023-09-06 05:00:00"; },
                    "2023-09-06 05:00:00|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true},
        PnPRuleCase{"numbersWhereTextsWere",
                    [](QJsonObject &o, SpotFetchSettings &) {
                        // JSON numbers in place of strings are read too, and the frequency shows
                        // as the number gives it, "14.31".
                        o["actFreq"] = 14.31;
                        o["actID"] = 2153759;
                    },
                    "2023-09-06 03:55:00|VK2EG/P|Gerard|WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.31", "CQ", true},
        PnPRuleCase{"oddCallsign", [](QJsonObject &o, SpotFetchSettings &) { o["actCallsign"] = "VK2?#/"; },
                    "2023-09-06 03:55:00|*VK2?#/||WWFF|VKFF-0490|" + Tomaree + "|VKFF-0490|4|14.310", "CQ", true}),
    CaseName());

TEST_F(SpotPipeline, PotaNewSpotNeedsNinetySecondsAndFirstSpotOfAnActivatorWins)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    // Every spot shares spot id 1 and park VK-0001, so only activator, time and frequency vary.
    const auto spot = [](const char *call, const char *time, const char *freq) {
        return QJsonObject{{"spotId", 1},      {"activator", call},      {"frequency", freq},
                           {"mode", "SSB"},    {"reference", "VK-0001"}, {"name", "Alpine National Park"},
                           {"spotTime", time}, {"spotter", "VK3SPT"},    {"comments", "QRV"}};
    };
    // The same activator appears twice: the first spot in the reply, at 01:51, is kept although
    // the one at 01:59 is newer.
    const QByteArray reply =
        compact({spot("VK3ABC", "2026-10-05T01:51:00", "7144"), spot("VK3ABC", "2026-10-05T01:59:00", "7150")});
    serve("[]", reply, "{}");
    // Worked: the kept spot at 01:51 is 60 seconds after 01:50, short of the 90 needed for a new
    // spot. Measured from 01:49:29 it is 91 seconds, and the flag is set.
    settings.dtLastSpot = utc(2026, 10, 5, 1, 50);
    SpotTable t = refresh();
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.at(0).actFreq, QStringLiteral("7.144"));
    EXPECT_FALSE(newSpot); // 60 seconds newer
    settings.dtLastSpot = utc(2026, 10, 5, 1, 49, 29);
    t = refresh();
    EXPECT_TRUE(newSpot); // 91 seconds newer

    // 30 minutes, whatever the age setting says.
    serve("[]", compact({spot("VK3ABC", "2026-10-05T01:15:00", "7144")}), "{}");
    // 01:15 is 45 minutes before the clock; a 90-minute age would keep it, yet POTA spots stay
    // bound to 30 minutes.
    settings.nSpotAge = 90;
    EXPECT_EQ(refresh().count(), 0);
}

TEST_F(SpotPipeline, PotaQrtInCapitalsOnly)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    QJsonObject a{{"spotId", 1},
                  {"activator", "VK3ABC"},
                  {"frequency", "7144"},
                  {"mode", "SSB"},
                  {"reference", "VK-0001"},
                  {"name", "Alpine"},
                  {"spotTime", "2026-10-05T01:51:00"},
                  {"spotter", "VK3SPT"},
                  {"comments", "going QRT"}};
    // The second spot differs only in its activator and a lower-case "qrt": the spot saying "QRT"
    // in capitals is dropped and the other is kept.
    QJsonObject b = a;
    b["activator"] = "VK3ABD";
    b["comments"] = "qrt soon";
    serve("[]", compact({a, b}), "{}");
    const SpotTable t = refresh();
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.at(0).actCallSign, QStringLiteral("VK3ABD"));
}

// ---------------------------------------------------------------------------------------------
// Bad replies: the list shows what is sound and the problems say what failed

struct BadReplyCase : NamedCase
{
    // Body served with the status below and an HTML content type, followed by the rows expected
    // and the exact problem lines.
    QByteArray reply;
    int status;
    int rows;
    QStringList problems;
};

class BadPnPReplies : public SpotPipeline, public ::testing::WithParamInterface<BadReplyCase>
{
};

// The outer two spots are sound and young enough, and only the middle one is spoiled. A case
// therefore expects 2 rows when the spoil makes the spot unreadable and 3 when it is tolerated.
QByteArray threeSpotsWithMiddle(const std::function<void(QJsonObject &)> &spoil)
{
    QJsonObject middle = pnpSpot(QStringLiteral("2023-09-06 03:50:00"), QStringLiteral("VK2JDL"),
                                 QStringLiteral("WWFF"), QStringLiteral("VKFF-0054"));
    spoil(middle);
    return compact({pnpSpot(QStringLiteral("2023-09-06 03:55:00"), QStringLiteral("VK2EG/P"), QStringLiteral("WWFF"),
                            QStringLiteral("VKFF-0490")),
                    middle,
                    pnpSpot(QStringLiteral("2023-09-06 03:45:00"), QStringLiteral("VK2HRX"), QStringLiteral("WWFF"),
                            QStringLiteral("VKFF-0054"))});
}

TEST_P(BadPnPReplies, KeepWhatIsSound)
{
    const BadReplyCase &c = GetParam();
    settings.sourcesOn = {QStringLiteral("ParksnPeaks")};
    // Every case declares text/html, including those with sound JSON, so the cases show the body
    // is read whatever content type is declared.
    fake.setReply("GET", "/api/ALL/", c.status, c.reply, "text/html");
    const SpotTable t = refresh();
    EXPECT_EQ(t.count(), c.rows);
    EXPECT_EQ(problems, c.problems);
}

// The problem line expected when one spot of a ParksnPeaks reply cannot be read.
const QString Unread1 = QStringLiteral("ParksnPeaks spots: 1 spot(s) could not be read");

// An empty body or an empty array is no problem. A 200 HTML page or an array of non-objects is
// "not a list of spots". A missing member, an id that is not a number, a bad time or a member of
// the wrong type loses that spot alone. A frequency that is not a number is shown as given,
// cutting 30 bytes off the end loses only the last spot, and "},{" inside a comment does not split
// the spot.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPnPReplies,
    ::testing::Values(
        BadReplyCase{"empty", "", 200, 0, {}}, BadReplyCase{"emptyArray", "[]", 200, 0, {}},
        BadReplyCase{"htmlPageWith200",
                     "<html>\n<head><title>Maintenance</title></head>\n</html>\n",
                     200,
                     0,
                     {"ParksnPeaks spots: the reply is not a list of spots"}},
        BadReplyCase{"falseArray", "[false]", 200, 0, {"ParksnPeaks spots: the reply is not a list of spots"}},
        BadReplyCase{
            "missingMember", threeSpotsWithMiddle([](QJsonObject &o) { o.remove("actSpoter"); }), 200, 2, {Unread1}},
        BadReplyCase{
            "idNotANumber", threeSpotsWithMiddle([](QJsonObject &o) { o["actID"] = "12a"; }), 200, 2, {Unread1}},
        BadReplyCase{"badTime",
                     threeSpotsWithMiddle([](QJsonObject &o) { o["actTime"] = "06/09/2023 03:50"; }),
                     200,
                     2,
                     {Unread1}},
        BadReplyCase{"memberOfWrongType",
                     threeSpotsWithMiddle([](QJsonObject &o) { o["actClass"] = QJsonArray{1}; }),
                     200,
                     2,
                     {Unread1}},
        BadReplyCase{"nonNumericFrequencyIsShownAsGiven",
                     threeSpotsWithMiddle([](QJsonObject &o) { o["actFreq"] = "14.31O"; }),
                     200,
                     3,
                     {}},
        BadReplyCase{"cutShort", threeSpotsWithMiddle([](QJsonObject &) {}).chopped(30), 200, 2, {Unread1}},
        BadReplyCase{"separatorInsideAComment",
                     threeSpotsWithMiddle([](QJsonObject &o) { o["actComments"] = "a},{b"; }),
                     200,
                     3,
                     {}}),
    CaseName());

TEST_F(SpotPipeline, NumbersOutOfRangeSkipTheirSpotOnly)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    settings.sourcesOn = {QStringLiteral("POTA")};
    // %1 and %2 are replaced as raw text, so an id can be inserted bare or quoted to test both
    // JSON types.
    const QByteArray spot = R"({"spotId": %1, "activator": "VK3ABC", "frequency": "%2", "mode": "SSB",
        "reference": "VK-0001", "spotTime": "2026-10-05T01:55:00", "spotter": "VK3SPT", "comments": "",
        "name": "Alpine National Park"})";
    struct Case
    {
        const char *spotId, *frequency;
        bool read;
    };
    // Ids are read in the 32-bit signed range: -2147483648 passes and 2147483648 does not. A
    // quoted "12" is read, while 1.5, exponent forms bare or quoted, and 9223372036854775808 fail.
    // A frequency of 1e300 or -1e19 fails as well.
    const Case cases[] = {
        {"61000010", "7144", true},
        {"-2147483648", "7144", true},
        {"\"12\"", "7144", true},
        {"1e300", "7144", false},
        {"-1e19", "7144", false},
        {"1e19", "7144", false},
        {"9223372036854775808", "7144", false},
        {"2147483648", "7144", false},
        {"1.5", "7144", false},
        {"\"1e300\"", "7144", false},
        {"61000010", "1e300", false},
        {"61000010", "-1e19", false},
    };
    for (const Case &c : cases) {
        serve("[]", "[" + QByteArray(spot).replace("%1", c.spotId).replace("%2", c.frequency) + "]", "{}");
        const SpotTable t = refresh();
        EXPECT_EQ(t.count(), c.read ? 1 : 0) << c.spotId << " " << c.frequency;
        // One unreadable spot gives one problem line naming POTA, and the table stays empty.
        EXPECT_EQ(problems, c.read ? QStringList() : QStringList{"POTA spots: 1 spot(s) could not be read"})
            << c.spotId << " " << c.frequency;
    }
}

TEST_F(SpotPipeline, AReplyOverTheLimitsIsRefusedNamingItsService)
{
    const qsizetype cap = kSpotListLimits.objects;
    // Worked: "[{}" plus cap copies of ",{}" holds cap + 1 objects, one over the limit; the lines
    // body likewise holds cap + 1 "{}" lines.
    QByteArray array = "[{}";
    QByteArray lines = "{}";
    for (qsizetype i = 0; i < cap; ++i) {
        array += ",{}";
        lines += "\n{}";
    }
    array += "]";
    // As many values as allowed in one spot's member, and one more.
    QByteArray values = "[{\"actComments\":[0";
    // "[0" followed by items copies of ",0" gives items + 1 values in the one member.
    for (qsizetype i = 0; i < kSpotListLimits.items; ++i)
        values += ",0";
    values += "]}]";
    const QString objectsOver = QStringLiteral(" spots: the reply holds more than 50000 objects; it was not read");
    const QString valuesOver = QStringLiteral(" spots: the reply holds more than 2000000 values; it was not read");
    struct Case
    {
        const char *name;
        QByteArray pnp, pota, cqgma;
        QStringList problems;
    };
    // An over-limit reply is refused whole, with one line per service in the order POTA,
    // ParksnPeaks, CQGMA, and CQGMA's bodies are wrapped in an RCD member. For atTheLimit,
    // array.mid(4) drops "[{}," so "[" plus the rest holds exactly cap objects, each an empty
    // object counted as a spot that could not be read.
    const Case cases[] = {
        {"arrays",
         array,
         array,
         "{\"RCD\":" + array + "}",
         {"POTA" + objectsOver, "ParksnPeaks" + objectsOver, "CQGMA" + objectsOver}},
        {"lines", lines, lines, lines, {"POTA" + objectsOver, "ParksnPeaks" + objectsOver, "CQGMA" + objectsOver}},
        {"values",
         values,
         values,
         "{\"RCD\":" + values + "}",
         {"POTA" + valuesOver, "ParksnPeaks" + valuesOver, "CQGMA" + valuesOver}},
        // At the limit: read, each object a spot that could not be read.
        {"atTheLimit",
         "[" + array.mid(4),
         "[]",
         "{}",
         {QStringLiteral("ParksnPeaks spots: %1 spot(s) could not be read").arg(cap)}},
    };
    // A long total timeout keeps these large bodies from failing on time instead of on their size.
    urls.net.totalTimeoutMs = 60000;
    for (const Case &c : cases) {
        serve(c.pnp, c.pota, c.cqgma);
        const SpotTable t = refresh();
        EXPECT_EQ(t.count(), 0) << c.name;
        EXPECT_EQ(problems, c.problems) << c.name;
    }
}

TEST_F(SpotPipeline, AReplyOfSeveralMegabytes)
{
    // 20000 spots with long comments, the last 100 too old.
    QList<QJsonObject> many;
    // Worked: 19,900 spots at 03:55 lie within 30 minutes of the 04:00 clock, and the last 100 at
    // 02:55 do not.
    for (int i = 0; i < 20000; ++i) {
        QJsonObject o =
            pnpSpot(i < 19900 ? QStringLiteral("2023-09-06 03:55:00") : QStringLiteral("2023-09-06 02:55:00"),
                    QStringLiteral("VK%1").arg(i), QStringLiteral("WWFF"), QStringLiteral("VKFF-0490"));
        o["actComments"] = QString(300, QLatin1Char('c'));
        many << o;
    }
    const QByteArray reply = compact(many);
    // The size check confirms the reply really exceeds 5 MiB before the pipeline is judged on it.
    ASSERT_GT(reply.size(), 5 * 1024 * 1024);
    settings.sourcesOn = {QStringLiteral("ParksnPeaks")};
    serve(reply, "[]", "{}");
    // A loaded machine may serve the reply slowly: only a stall counts here.
    urls.net.totalTimeoutMs = 60000;
    const SpotTable t = refresh();
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    ASSERT_EQ(t.count(), 19900);
    // The 300-character comment arrives in the table cut to 50 characters.
    EXPECT_EQ(t.at(0).actComments.size(), 50);
}

// An error status is each service's answer: one line naming the service, the status and the
// address, never "the reply is not a list of spots".
TEST_F(SpotPipeline, AnErrorStatusOfAnyServiceNamesTheStatusAndTheAddress)
{
    for (const int status : {404, 500, 502, 503}) {
        SCOPED_TRACE(status);
        const QByteArray page = "<html>\n<head><title>" + QByteArray::number(status) + "</title></head>\n</html>\n";
        // The same status and HTML page are served on all three paths.
        for (const QByteArray path : {"/api/ALL/", "/spot/activator", "/api/spots/wwff/"})
            fake.setReply("GET", path, status, page, "text/html");
        const SpotTable t = refresh();
        EXPECT_EQ(t.count(), 0);
        const QString b = fake.baseUrl();
        // Problem lines come in the order POTA, ParksnPeaks, CQGMA, and each quotes the full
        // address built from the fake's base URL.
        EXPECT_EQ(problems, (QStringList{QStringLiteral("POTA spots: GET %1/spot/activator answered HTTP %2.").arg(b).arg(status),
                                         QStringLiteral("ParksnPeaks spots: GET %1/api/ALL/ answered HTTP %2.").arg(b).arg(status),
                                         QStringLiteral("CQGMA spots: GET %1/api/spots/wwff/ answered HTTP %2.").arg(b).arg(status)}));
    }
}

TEST_F(SpotPipeline, AFailedServiceLeavesTheOthers)
{
    clock.set(utc(2026, 10, 5, 2, 0));
    serve("[]", spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")),
          spotFixture(QStringLiteral("cqgma/cqgma_spots_wwff_built.json")));
    StalledServer stalled;
    // Only ParksnPeaks is pointed at the StalledServer's port on the loopback address; the other
    // two keep the fake.
    urls.addresses.insert(QStringLiteral("ParksnPeaks"), QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
    // With a one-second total timeout, the stalled request fails, leaving 5 POTA and 3 CQGMA rows
    // and one ParksnPeaks problem whose wording the test leaves open.
    urls.net.totalTimeoutMs = 1000;
    const SpotTable t = refresh();
    EXPECT_EQ(t.count(), 5 + 3);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().startsWith(QStringLiteral("ParksnPeaks spots: "))) << problems.first().toStdString();
}

TEST_F(SpotPipeline, ANameLookupThatThrowsGivesNoName)
{
    serve(compact({pnpSpot(QStringLiteral("2023-09-06 03:55:00"), QStringLiteral("VK9ZZ"), QStringLiteral("WWFF"),
                           QStringLiteral("VKFF-0490"))}),
          "[]", "{}");
    // The pipeline is assembled here by hand rather than through refresh, so the lookup can be a
    // lambda that throws.
    const SpotReplies replies = fetchSpotReplies(urls, settings);
    SpotStore store(db);
    SpotFetcher fetcher(
        settings, store, [](const QString &) -> QString { throw std::runtime_error("offline"); },
        SpotFetchMode::InLine);
    SpotTable t;
    buildSpotTable(fetcher, replies, SpotFetchMode::InLine, t);
    // The throw does not lose the spot: the row is kept with an empty name.
    ASSERT_EQ(t.count(), 1);
    EXPECT_TRUE(t.at(0).actName.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The worker thread's rows

TEST_F(SpotPipeline, WorkerRowsDifferOnlyByTheHuntedMark)
{
    serve(spotFixture(QStringLiteral("parksnpeaks/pnp_spots_ALL_2023.json")),
          spotFixture(QStringLiteral("pota/pota_spot_activator_vk_built.json")), "{}");
    // CQGMA is switched off because the worker never asks that service, so both modes get the same
    // replies.
    settings.setOn(QStringLiteral("CQGMA"), false);
    const SpotTable inLine = refresh(SpotFetchMode::InLine);
    const SpotTable worker = refresh(SpotFetchMode::Worker);
    // 18 rows expected in both modes.
    ASSERT_EQ(worker.count(), 12 + 6);
    ASSERT_EQ(inLine.count(), worker.count());
    for (qsizetype i = 0; i < worker.count(); ++i) {
        // Only a leading "*" on the callsign may differ: removing it from the in-line row must
        // make the two rows equal, text for text.
        SpotRecord expected = inLine.at(i);
        if (expected.actCallSign.startsWith(QLatin1Char('*')))
            expected.actCallSign.remove(0, 1);
        EXPECT_EQ(rowText(worker.at(i)), rowText(expected));
    }
}

TEST_F(SpotPipeline, WorkerCountsByTheStoredClassAndKeepsAmpersands)
{
    QJsonObject o = pnpSpot(QStringLiteral("2023-09-06 03:55:00"), QStringLiteral("VK2EG/P"), QStringLiteral("WWFF"),
                            QStringLiteral("VKFF-0490"));
    // The WWFF spot carries an alternative POTA class and site and an encoded ampersand, so the
    // modes can be told apart on both.
    o["altClass"] = "POTA";
    o["actSiteID"] = "VK-1697";
    o["actComments"] = "Tom &amp; Jerry";
    clock.set(utc(2023, 9, 6, 4, 0));
    serve(compact({o}), "[]", "{}");
    settings.sourcesOn = {QStringLiteral("ParksnPeaks")};
    const SpotTable inLine = refresh(SpotFetchMode::InLine);
    const SpotTable worker = refresh(SpotFetchMode::Worker);
    ASSERT_EQ(worker.count(), 1);
    EXPECT_EQ(inLine.at(0).Worked, std::optional<qint16>(4)); // WWFF count, by the service's class
    EXPECT_EQ(worker.at(0).Worked, std::optional<qint16>(5)); // POTA count, by the stored class
    EXPECT_EQ(inLine.at(0).actComments, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(worker.at(0).actComments, QStringLiteral("Tom &amp; Jerry"));
    EXPECT_EQ(worker.at(0).actName, QStringLiteral("Gerard"));
}

TEST_F(SpotPipeline, OneOldSpotLeftAloneIsClearedInLineOnly)
{
    // One store serves both modes.
    SpotStore store(db);
    for (const SpotFetchMode mode : {SpotFetchMode::InLine, SpotFetchMode::Worker}) {
        SpotTable t;
        SpotRecord old;
        old.actTime = utc(2023, 9, 6, 3, 20); // older than the POTA fetch's 30 minutes
        old.actCallSign = QStringLiteral("VK2EG");
        t.insert(old);
        // An empty lookup function is passed, since no names are needed here.
        SpotFetcher fetcher(settings, store, {}, mode);
        // Worked: the one row at 03:20 is 40 minutes before the 04:00 clock, past POTA's 30
        // minutes; an empty POTA reply removes it in line and leaves it on the worker.
        fetcher.addSpots(spotSource(QStringLiteral("POTA")), "[]", t);
        EXPECT_EQ(t.count(), mode == SpotFetchMode::InLine ? 0 : 1);
        // Two rows are never cleared.
        t.insert(old);
        t.insert(old);
        fetcher.addSpots(spotSource(QStringLiteral("POTA")), "[]", t);
        EXPECT_GE(t.count(), 2);
    }
}

TEST(SpotSources, EachServiceHasItsOwnSettingsAndTheWorkerSkipsCqgma)
{
    QStringList names, worker;
    QSet<QString> keys;
    // One TSettings is filled source by source, so later sources see the keys set for earlier
    // ones.
    TSettings s;
    for (const SpotSource &source : spotSources()) {
        names << source.name;
        if (source.inWorker)
            worker << source.name;
        // Each source answers to its own switch and address only.
        const SpotSourceSettings &own = source.settings;
        // Switch and address keys must be distinct across all sources.
        EXPECT_FALSE(keys.contains(own.switchKey)) << source.name.toStdString();
        EXPECT_FALSE(keys.contains(own.addressKey)) << source.name.toStdString();
        keys << own.switchKey << own.addressKey;
        EXPECT_FALSE(own.switchCaption.isEmpty()) << source.name.toStdString();
        for (bool on : {true, false}) {
            // Setting the flag both ways checks that spotFetchSettings reads this source's own
            // switch for isOn.
            setSettingFlag(s, own.switchKey, on);
            EXPECT_EQ(spotFetchSettings(s).isOn(source.name), on) << source.name.toStdString();
        }
        // Each address key gets its own test URL; the POTA check below shows srPotaApiBaseUrl is
        // what spotServiceUrls reports for POTA, even with a value stored under POTA's address
        // key.
        s.serviceValues.insert(own.addressKey, QStringLiteral("https://") + source.name + QStringLiteral(".test"));
    }
    // The three services of the program in their order; the worker never asks CQGMA.
    const QStringList three = {QStringLiteral("POTA"), QStringLiteral("ParksnPeaks"), QStringLiteral("CQGMA")};
    QStringList known = names;
    // Any other sources are removed, so only the relative order of the three named services is
    // compared.
    known.removeIf([&](const QString &n) { return !three.contains(n); });
    EXPECT_EQ(known, three);
    EXPECT_FALSE(worker.contains(QStringLiteral("CQGMA")));
    EXPECT_TRUE(worker.contains(QStringLiteral("POTA")) && worker.contains(QStringLiteral("ParksnPeaks")));
    // The three keep their stored names and the addresses the other commands use.
    EXPECT_EQ(spotSource(QStringLiteral("CQGMA")).settings.switchKey, QStringLiteral("Desktop/GetCQGMASpots"));
    s.srPotaApiBaseUrl = QStringLiteral("https://pota.example");
    EXPECT_EQ(spotServiceUrls(s).address(QStringLiteral("POTA")), QStringLiteral("https://pota.example"));
}
