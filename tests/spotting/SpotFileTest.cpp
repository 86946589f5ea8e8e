/*
 * Tests the spot record, the spot table and the pipe-separated spot file. Records built by the
 * local helper go into a SpotTable, which keeps rows newest first and cuts texts to fixed widths.
 * spotFileBytes and writeSpotFile turn a table into a quoted, bar-separated file with a header
 * line. parseSpotFile and readSpotFile read that form back, and throw AppError on input that is
 * not a spot file. The last group checks the single current table that readers share through
 * spotTablePtr values.
 */
#include "CaseTable.h"
#include "platform/Errors.h"
#include "spotting/SpotFile.h"
#include "spotting/SpotTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds the time in UTC so that the written "yyyy-MM-dd hh:mm:ss" text and the read-back epoch
// value do not depend on the machine's zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Gives every field a fixed value except the time, callsign and Worked. Rows therefore differ only
// where a test sets them, and actName, altClass and altLocation stay empty.
SpotRecord spot(const QDateTime &t, const QString &call, std::optional<qint16> worked = std::nullopt)
{
    SpotRecord r;
    r.actTime = t;
    r.actID = 2184839;
    r.actSiteID = QStringLiteral("VKFF-0490");
    r.actCallSign = call;
    r.actMode = QStringLiteral("SSB");
    r.actFreq = QStringLiteral("14.310");
    r.actClass = QStringLiteral("WWFF");
    r.actLocation = QStringLiteral("Tomaree National Park (VKFF-0490)");
    r.actComments = QStringLiteral("Back to SSB");
    r.actSpotter = QStringLiteral("VK2EG");
    r.WWFFid = QStringLiteral("VKFF-0490");
    r.Worked = worked;
    return r;
}

} // namespace

TEST(SpotRecord, FieldNamesAreFoundWithoutCase)
{
    // The record has 15 fields. Lookup ignores case, so "actCallsign", "WORKED" and "wwffid" find
    // positions 3, 14 and 13, and an unknown name gives -1.
    EXPECT_EQ(SpotRecord::fieldNames().size(), 15);
    EXPECT_EQ(SpotRecord::fieldIndex(QStringLiteral("actCallsign")), 3);
    EXPECT_EQ(SpotRecord::fieldIndex(QStringLiteral("WORKED")), 14);
    EXPECT_EQ(SpotRecord::fieldIndex(QStringLiteral("wwffid")), 13);
    EXPECT_EQ(SpotRecord::fieldIndex(QStringLiteral("nothing")), -1);
    const SpotRecord r = spot(utc(2023, 9, 6, 4, 53, 40), QStringLiteral("VK2EG"), 3);
    EXPECT_EQ(r.value(QStringLiteral("ACTCALLSIGN")).toString(), QStringLiteral("VK2EG"));
    EXPECT_EQ(r.value(QStringLiteral("worked")).toInt(), 3);
    // A Worked left as nullopt reads back as a null QVariant, not as 0.
    EXPECT_TRUE(spot(r.actTime, r.actCallSign).value(QStringLiteral("Worked")).isNull());
}

TEST(SpotTable, TextsAreCutToTheirWidthsWhenStored)
{
    // Each text is longer than its width: 25 > 20 for the callsign, 130 > 100 for the location and
    // 70 > 50 for the comments.
    SpotRecord r = spot(utc(2023, 9, 6, 4, 53, 40), QString(25, QLatin1Char('C')));
    r.actLocation = QString(130, QLatin1Char('L'));
    r.actComments = QString(70, QLatin1Char('c'));
    SpotTable t;
    t.insert(r);
    EXPECT_EQ(t.at(0).actCallSign.size(), 20);
    // The cut keeps the leading characters: the first 100 of the 130 'L's.
    EXPECT_EQ(t.at(0).actLocation, QString(100, QLatin1Char('L')));
    EXPECT_EQ(t.at(0).actComments.size(), 50);
}

TEST(SpotTable, TextsAreCutOnWholeCharacters)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case
    {
        QString comments, kept;
    };
    // Comments are cut at 50 UTF-16 units without splitting a pair. For 49 'c' plus a 2-unit
    // character (51 units), the pair would straddle the limit, so 49 units stay. 48 plus the pair
    // makes exactly 50, so the pair stays. 30 pairs (60 units) keep 25, and 1 plus 24 pairs makes
    // 49. A lone high surrogate at unit 50 is kept, since no pair is split.
    const Case cases[] = {
        {QString(49, QLatin1Char('c')) + smile + QStringLiteral("x"), QString(49, QLatin1Char('c'))},
        {QString(48, QLatin1Char('c')) + smile + QStringLiteral("x"), QString(48, QLatin1Char('c')) + smile},
        {smile.repeated(30), smile.repeated(25)},
        {QStringLiteral("c") + smile.repeated(30), QStringLiteral("c") + smile.repeated(24)},
        {QString(49, QLatin1Char('c')) + QChar(0xD83D) + QStringLiteral("xy"),
         QString(49, QLatin1Char('c')) + QChar(0xD83D)},
    };
    for (const Case &c : cases) {
        SpotRecord r = spot(utc(2023, 9, 6, 4, 53, 40), QStringLiteral("VK2EG"));
        r.actComments = c.comments;
        SpotTable t;
        t.insert(r);
        EXPECT_EQ(t.at(0).actComments, c.kept) << c.comments.size();
        // A row changed in place is cut the same way.
        t.updateRow(0, [&](SpotRecord &row) { row.actComments = c.comments; });
        EXPECT_EQ(t.at(0).actComments, c.kept) << c.comments.size();
    }
}

TEST(SpotTable, RowsStayNewestFirstAndEqualTimesKeepTheirOrder)
{
    // The insert order A, B, C, D is not time order. This shows the table sorts on insert, and
    // that A and C at the same 04:00 stay in the order they arrived.
    SpotTable t;
    t.insert(spot(utc(2023, 9, 6, 4, 0, 0), QStringLiteral("A")));
    t.insert(spot(utc(2023, 9, 6, 5, 0, 0), QStringLiteral("B")));
    t.insert(spot(utc(2023, 9, 6, 4, 0, 0), QStringLiteral("C")));
    t.insert(spot(utc(2023, 9, 6, 3, 0, 0), QStringLiteral("D")));
    QStringList calls;
    for (const SpotRecord &r : t.rows())
        calls << r.actCallSign;
    EXPECT_EQ(calls, (QStringList{"B", "A", "C", "D"}));
    EXPECT_EQ(t.newestTime(), utc(2023, 9, 6, 5, 0, 0));
    EXPECT_TRUE(t.containsCallSign(QStringLiteral("C")));
    // Callsign lookup is case-sensitive.
    EXPECT_FALSE(t.containsCallSign(QStringLiteral("c")));
}

TEST(SpotTable, ManyRowsAddedAtOnceStandAsAddedOneByOne)
{
    SpotTable oneByOne;
    // The old rows alternate between 04:50 and 04:51.
    for (int i = 0; i < 4; ++i)
        oneByOne.insert(spot(utc(2023, 9, 6, 4, 50 + (i % 2), 0), QStringLiteral("OLD%1").arg(i)));
    SpotTable atOnce = oneByOne;
    QList<SpotRecord> added;
    for (int i = 0; i < 12; ++i) {
        // Minutes run 49, 52, 51, 50 and repeat, since (i*7)%4 gives 0, 3, 2, 1. The new rows
        // therefore fall before, between and after the old ones, and several share a time.
        SpotRecord r = spot(utc(2023, 9, 6, 4, 49 + (i * 7) % 4, 0), QStringLiteral("NEW%1").arg(i));
        // Sixty units is longer than the 50-unit comment width, so the batch insert must cut them
        // like single inserts do.
        r.actComments = QString(60, QLatin1Char('c'));
        oneByOne.insert(r);
        added << r;
    }
    atOnce.insert(added);
    // A batch insert matches one-by-one inserts in both order and cut texts.
    EXPECT_EQ(atOnce, oneByOne);
    EXPECT_EQ(atOnce.at(0).actComments.size(), 50);
}

TEST(SpotTable, OneCurrentTableAtATime)
{
    // Clears any table left by an earlier test, so that the null check tests a real empty state.
    FreeSpotTable();
    EXPECT_EQ(spotTable(), nullptr);
    CreateSpotTable();
    const SpotTablePtr first = spotTable();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEmpty());
    auto filled = std::make_shared<SpotTable>();
    filled->insert(spot(utc(2023, 9, 6, 4, 0, 0), QStringLiteral("A")));
    // The new table replaces the current one. It is not copied into the table that readers already
    // hold.
    setSpotTable(filled);
    // A reader holding the old table keeps it whole.
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(spotTable()->count(), 1);
    FreeSpotTable();
    EXPECT_EQ(spotTable(), nullptr);
}

TEST(SpotFile, EmptyTableGivesTheHeaderLineOnly)
{
    // The header lists the 15 field names quoted, separated by '|' and ended by CRLF.
    EXPECT_EQ(spotFileBytes(SpotTable()),
              QByteArray("\"actTime\"|\"actID\"|\"actSiteID\"|\"actCallSign\"|\"actName\"|\"actMode\"|\"actFreq\"|"
                         "\"actClass\"|\"altClass\"|\"actLocation\"|\"altLocation\"|\"actComments\"|\"actSpotter\"|"
                         "\"WWFFid\"|\"Worked\"\r\n"));
    // A file with only the header reads back as an empty table.
    EXPECT_TRUE(parseSpotFile(spotFileBytes(SpotTable())).isEmpty());
}

TEST(SpotFile, LinesAreWrittenAsTheReaderExpects)
{
    SpotTable t;
    // The callsign keeps its leading '*' as written. Worked -1 must be written as "-1", not left
    // out.
    SpotRecord r = spot(utc(2023, 9, 6, 4, 53, 40), QStringLiteral("*VK2EG"), -1);
    // The comment holds a quote, a bar, a percent sign and a CRLF, so the writer's escaping is
    // visible in the expected line.
    r.actComments = QStringLiteral("say \"hi\" | 100% \r\nnow");
    t.insert(r);
    SpotRecord m = spot(utc(2023, 9, 6, 0, 0, 0), QStringLiteral("VK3ABC"));
    // An empty site ID should come out as an empty field with no quotes.
    m.actSiteID.clear();
    t.insert(m);
    const QList<QByteArray> lines = spotFileBytes(t).split('\n');
    // The file gives the header, two rows and an empty piece after the final '\n'.
    ASSERT_EQ(lines.size(), 4);
    // The expected line shows the escaping rules. Quotes are doubled, '%' becomes "%%", CR becomes
    // "%c" and LF becomes "%n". Empty texts are written as nothing between bars.
    EXPECT_EQ(lines.at(1),
              QByteArray("\"2023-09-06 04:53:40\"|\"2184839\"|\"VKFF-0490\"|\"*VK2EG\"||\"SSB\"|\"14.310\"|"
                         "\"WWFF\"||\"Tomaree National Park (VKFF-0490)\"||"
                         "\"say \"\"hi\"\" | 100%% %c%nnow\"|\"VK2EG\"|\"VKFF-0490\"|\"-1\"\r"));
    // The midnight time is written as a date only. The nullopt Worked leaves nothing after the
    // last bar.
    EXPECT_EQ(lines.at(2), QByteArray("\"2023-09-06\"|\"2184839\"||\"VK3ABC\"||\"SSB\"|\"14.310\"|"
                                      "\"WWFF\"||\"Tomaree National Park (VKFF-0490)\"||"
                                      "\"Back to SSB\"|\"VK2EG\"|\"VKFF-0490\"|\r"));
    EXPECT_TRUE(lines.at(3).isEmpty());
}

// Each case varies the comment text, the time and Worked, and keeps the rest of the record from
// the helper.
struct RoundTripCase : NamedCase
{
    QString comment;
    QDateTime time;
    std::optional<qint16> worked;
};

class SpotFileRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(SpotFileRoundTrip, ReadsBackWhatWasWrittenByteForByte)
{
    const RoundTripCase &c = GetParam();
    SpotTable t;
    SpotRecord r = spot(c.time, QStringLiteral("VK2EG"), c.worked);
    r.actComments = c.comment;
    r.actName = QStringLiteral("Gerard");
    t.insert(r);
    // A second row one minute older sorts after the first, so the round trip also covers row order
    // and a later Worked value.
    t.insert(spot(c.time.addSecs(-60), QStringLiteral("ZL3RIK"), 7));

    QTemporaryDir dir;
    const QString path = spotFilePath(dir.path());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/FilteredSpots.csv")));
    writeSpotFile(t, path);
    const SpotTable back = readSpotFile(path);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.at(0), t.at(0));
    EXPECT_EQ(back.at(1), t.at(1));
    // This checks the exact instant as well. The midnight case is written as a date only and must
    // read back as 00:00:00 UTC.
    EXPECT_EQ(back.at(0).actTime.toMSecsSinceEpoch(), c.time.toMSecsSinceEpoch());
    EXPECT_EQ(back.at(0).Worked, c.worked);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Writing the table that was read back gives the same bytes as the file on disk.
    EXPECT_EQ(spotFileBytes(back), f.readAll());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpotFileRoundTrip,
    ::testing::Values(
        RoundTripCase{"plain", QStringLiteral("Back to SSB"), utc(2023, 9, 6, 4, 53, 40), 3},
        RoundTripCase{"bar", QStringLiteral("7.144|SSB|QRV"), utc(2023, 9, 6, 4, 53, 40), 0},
        RoundTripCase{"quote", QStringLiteral("\"hi\" \""), utc(2023, 9, 6, 4, 53, 40), -1},
        RoundTripCase{"lineBreaks", QStringLiteral("one\ntwo\r\nthree\r"), utc(2023, 9, 6, 4, 53, 40), std::nullopt},
        RoundTripCase{"percent", QStringLiteral("100% %n %%"), utc(2023, 9, 6, 4, 53, 40), 1},
        RoundTripCase{"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), utc(2023, 9, 6, 4, 53, 40), 2},
        RoundTripCase{"midnight", QStringLiteral("late"), utc(2023, 9, 7, 0, 0, 0), -1},
        RoundTripCase{"unicode", QStringLiteral("Ōtaki Forks ✓"), utc(2024, 2, 29, 23, 59, 59), 12}),
    CaseName());

TEST(SpotFile, WorkedMinusOneAndEmptyAreDistinguished)
{
    SpotTable t;
    // A Worked of -1 and one with no value must stay two different states.
    t.insert(spot(utc(2023, 9, 6, 4, 0, 0), QStringLiteral("A"), -1));
    t.insert(spot(utc(2023, 9, 6, 3, 0, 0), QStringLiteral("B")));
    const QByteArray bytes = spotFileBytes(t);
    const QList<QByteArray> lines = bytes.split('\n');
    // -1 is written quoted. A missing value is written as an empty field, and each reads back to
    // its own state.
    EXPECT_TRUE(lines.at(1).endsWith("|\"-1\"\r"));
    EXPECT_TRUE(lines.at(2).endsWith("\"VKFF-0490\"|\r"));
    const SpotTable back = parseSpotFile(bytes);
    EXPECT_EQ(back.at(0).Worked, std::optional<qint16>(-1));
    EXPECT_EQ(back.at(1).Worked, std::nullopt);
}

TEST(SpotFile, WhatIsNotASpotFileIsReported)
{
    const QByteArray header = spotFileBytes(SpotTable());
    // The bad inputs are empty input, an HTML error page, a date in another format, an actID that
    // is not a number, and a line with more fields than the header.
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("<html>502</html>\r\n"), header + "\"06.09.2023\"|\"1\"\r\n",
          header + "\"2023-09-06\"|\"x1\"\r\n", header + "\"2023-09-06\"|\"1\"|||||||||||||\"many\"\r\n"}) {
        EXPECT_THROW(parseSpotFile(bad), AppError) << bad.constData();
    }
    QTemporaryDir dir;
    // The path in a new temporary directory names a file that does not exist, so reading it must
    // throw too.
    EXPECT_THROW(readSpotFile(spotFilePath(dir.path())), AppError);
}
