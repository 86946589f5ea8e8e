/*
 * Tests of ParkLookups, which pairs WWFF and POTA park references through a park source. A fake
 * source holds rows for the cases under test: a pair whose POTA side is a placeholder, a removed
 * park, one POTA park with two WWFF rows, and one WWFF park with two POTA rows. The tests check
 * the returned reference and its status, the activity-log lines, the error entries and how many of
 * them are shown, the activation captions, and that each park is fetched from the source once per
 * log. Free functions that check a reference's form and build placeholder references are tested at
 * the end.
 */
#include "CaseTable.h"
#include "ConversionTestSupport.h"
#include "conversion/ParkLookups.h"

namespace {
const QString sep(29, QLatin1Char('-'));
}

class ParkLookupsTest : public ConversionFixture
{
protected:
    // Each row is a WWFF reference, a POTA reference and a park name; a row flagged true is
    // treated as absent, as the removedIsAbsent case shows.
    FakeParkSource parks{{{"VKFF-0001", "VK-0001", "Alpha, North"},
                          {"VKFF-0002", "VK-0000", "WWFF Only"},
                          {"VKFF-0003", "VK-0003", "Removed", true},
                          {"VKFF-0010", "VK-0010", "Twin A"},
                          {"VKFF-0011", "VK-0010", "Twin B"},
                          {"VKFF-0020", "VK-0020", "Double A"},
                          {"VKFF-0020", "VK-0021", "Double B"},
                          {"KFF-5000", "US-10000", "New Style"}}};
    // The lookups write to the fixture's errors and observer, which the tests read back.
    ParkLookups lookups{parks, errors, observer};
};

// toPota picks lookupPota (a WWFF key giving a POTA result) over lookupWwff; dummy sets
// brInsertDummy; errorEntries is the expected error count.
struct PairCase : NamedCase
{
    bool toPota;
    const char *key;
    bool dummy;
    const char *result;
    PairStatus status;
    int errorEntries;
};

class PairLookupTable : public ParkLookupsTest, public ::testing::WithParamInterface<PairCase>
{
};

TEST_P(PairLookupTable, Answers)
{
    const PairCase &c = GetParam();
    lookups.brInsertDummy = c.dummy;
    const QString key = QString::fromLatin1(c.key);
    const PairAnswer a = c.toPota ? lookups.lookupPota(key, QStringLiteral("VK1AB"), 1) : lookups.lookupWwff(key, QStringLiteral("VK1AB"), 2);
    EXPECT_EQ(a.result, QString::fromLatin1(c.result));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(errors.nErrCount, c.errorEntries);
}

// An absent key gives itself back when brInsertDummy is off and a placeholder reference when it is
// on; a placeholder pair gives an empty result unless brInsertDummy is on. Two rows for a POTA key
// give the first WWFF reference plus one error entry per row; two rows for a WWFF key give the
// first with none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairLookupTable,
    ::testing::Values(PairCase{"found", true, "VKFF-0001", false, "VK-0001", PairStatus::Found, 0},
                      PairCase{"lowerCaseKeyFound", true, "vkff-0001", false, "VK-0001", PairStatus::Found, 0},
                      PairCase{"placeholderPairDummyOff", true, "VKFF-0002", false, "", PairStatus::Placeholder, 0},
                      PairCase{"placeholderPairDummyOn", true, "VKFF-0002", true, "VK-0000", PairStatus::Placeholder, 0},
                      PairCase{"absentDummyOff", true, "VKFF-0999", false, "VKFF-0999", PairStatus::Missing, 1},
                      PairCase{"absentDummyOn", true, "VKFF-0999", true, "VK-0000", PairStatus::Missing, 1},
                      PairCase{"removedIsAbsent", true, "VKFF-0003", false, "VKFF-0003", PairStatus::Missing, 1},
                      PairCase{"placeholderKeyNotLookedUp", false, "VK-0000", true, "VKFF-0000", PairStatus::Missing, 1},
                      PairCase{"zerosInsideAreReal", false, "US-10000", false, "KFF-5000", PairStatus::Found, 0},
                      PairCase{"tooLongKeyNotFound", false, "VK-12345678", false, "VK-12345678", PairStatus::Missing, 1},
                      PairCase{"twoRowsForPota", false, "VK-0010", false, "VKFF-0010", PairStatus::Found, 2},
                      PairCase{"twoRowsForWwff", true, "VKFF-0020", false, "VK-0020", PairStatus::Found, 0}),
    CaseName());

// The missing-park message for a POTA lookup ends in five spaces and the one for a WWFF lookup
// ends in none; each missing park is shown to the observer once.
TEST_F(ParkLookupsTest, MissingParkLinesAndErrorEntry)
{
    lookups.brInsertDummy = true;
    EXPECT_EQ(lookups.GetPOTAIDK(QStringLiteral("VKFF-0999"), QStringLiteral("VK2XX"), 1), QStringLiteral("VK-0000"));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Retrieving POTA ID for WWFF park VKFF-0999"), sep,
                                        QStringLiteral("No conversion for park: VKFF-0999"),
                                        QStringLiteral("Exiting with logged park ID: VK-0000"), sep}));
    EXPECT_EQ(errors.errMessages, QStringList{QStringLiteral("No conversion for park: VKFF-0999; ID: VK-0000 used     ")});
    EXPECT_EQ(observer.shownErrors, 1);

    EXPECT_EQ(lookups.GetWWFFIDK(QStringLiteral("ZL-0999"), QStringLiteral("ZL2XX"), 10), QStringLiteral("ZLFF-0000"));
    EXPECT_EQ(errors.errMessages.last(), QStringLiteral("No conversion for park: ZL-0999; ID: ZLFF-0000 used"));
    EXPECT_EQ(observer.shownErrors, 2);
}

// Each candidate row gets its own log line and error entry, and the first row is the one returned;
// the warning is never shown to the observer.
TEST_F(ParkLookupsTest, SeveralRowsForAPotaParkListsThemAll)
{
    EXPECT_EQ(lookups.GetWWFFIDK(QStringLiteral("VK-0010"), QStringLiteral("VK3AA"), 2), QStringLiteral("VKFF-0010"));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Retrieving WWFF ID for POTA park VK-0010"), sep,
                                        QStringLiteral("Multiple Parks for park: VK-0010"), QStringLiteral("Twin A (VKFF-0010)"),
                                        QStringLiteral("Twin B (VKFF-0011)"), sep,
                                        QStringLiteral("Retrieved WWFF ID: VKFF-0010 for Park: Twin A; for CALL: VK3AA")}));
    EXPECT_EQ(errors.errMessages, (QStringList{QStringLiteral("Multiple Parks for park: VK-0010; available: Twin A (VKFF-0010)      "),
                                               QStringLiteral("Multiple Parks for park: VK-0010; available: Twin B (VKFF-0011)      ")}));
    EXPECT_EQ(observer.shownErrors, 0); // no ShowErrors for this warning
}

// Only while bSource is set does a lookup fill the captions and aParkName; the comma in the park
// name is dropped from aParkName. With bSource cleared, aParkName keeps the last value.
TEST_F(ParkLookupsTest, ActivationLookupFillsCaptionsAndParkName)
{
    lookups.bSource = true;
    EXPECT_EQ(lookups.GetPOTAIDK(QStringLiteral("VKFF-0001"), QStringLiteral("VK1AB"), 1), QStringLiteral("VK-0001"));
    EXPECT_EQ(observer.parkCaption, QStringLiteral(" Activation Park: WWFF Alpha, North (VK-0001)"));
    EXPECT_EQ(observer.activationCaption, QStringLiteral("n/a"));
    EXPECT_EQ(lookups.aParkName, QStringLiteral("Alpha North"));

    lookups.bSource = false;
    observer.parkCaption.clear();
    lookups.GetPOTAIDK(QStringLiteral("VKFF-0010"), QStringLiteral("VK1AB"), 1);
    EXPECT_TRUE(observer.parkCaption.isEmpty());
    EXPECT_EQ(lookups.aParkName, QStringLiteral("Alpha North"));
}

// The QSL message lookups use the key exactly as given and return an empty string when there is no
// row, more than one row, or a placeholder; they write nothing to the log.
TEST_F(ParkLookupsTest, QslMessages)
{
    EXPECT_EQ(lookups.GetPOTAQSLMSQK(QStringLiteral("VK-0001"), QString(), 1), QStringLiteral("POTA Alpha, North (VK-0001)"));
    EXPECT_EQ(lookups.GetWWFFQSLMSQK(QStringLiteral("VKFF-0001"), QString(), 2), QStringLiteral("WWFF Alpha, North (VKFF-0001)"));
    EXPECT_EQ(lookups.GetPOTAQSLMSQK(QStringLiteral("vk-0001"), QString(), 1), QString()); // key used as given
    EXPECT_EQ(lookups.GetPOTAQSLMSQK(QStringLiteral("VK-0010"), QString(), 1), QString()); // two rows
    EXPECT_EQ(lookups.GetPOTAQSLMSQK(QStringLiteral("VK-0000"), QString(), 1), QString()); // placeholder
    EXPECT_TRUE(log.lines().isEmpty());
}

// Five lookups make one query to the source but log the result line five times; beginLog clears
// the stored results, so the next lookup queries again.
TEST_F(ParkLookupsTest, RepeatedParksAreAskedOncePerLog)
{
    for (int i = 0; i < 5; ++i)
        lookups.GetPOTAIDK(QStringLiteral("VKFF-0001"), QStringLiteral("VK1AB"), 1);
    EXPECT_EQ(parks.queries, 1);
    EXPECT_EQ(log.lines().count(QStringLiteral("Retrieved POTA ID: VK-0001 for Park: Alpha, North; for CALL: VK1AB")), 5);
    lookups.beginLog();
    lookups.GetPOTAIDK(QStringLiteral("VKFF-0001"), QStringLiteral("VK1AB"), 1);
    EXPECT_EQ(parks.queries, 2);
}

// A placeholder needs exactly "0000" after the dash, in either letter case, so "US-10000" is not
// one. looksLikeParkReference rejects slashes, spaces, a second dash, an empty part on either side
// of the dash and letters after it; the integer picks the prefix of the placeholder.
TEST(ParkReferences, PlaceholdersAndFileNameSafety)
{
    EXPECT_TRUE(isPlaceholderReference(QStringLiteral("VK-0000")));
    EXPECT_TRUE(isPlaceholderReference(QStringLiteral("vkff-0000")));
    EXPECT_FALSE(isPlaceholderReference(QStringLiteral("US-10000")));
    EXPECT_FALSE(isPlaceholderReference(QStringLiteral("K-0000X")));
    EXPECT_TRUE(looksLikeParkReference(QStringLiteral("4WFF-0001")));
    EXPECT_TRUE(looksLikeParkReference(QStringLiteral("US-10000")));
    for (const char *bad : {"../VK-1", "VK/1-2", "VK-1-2", "VK-", "-0001", "VK 1-2", "VK-12A"})
        EXPECT_FALSE(looksLikeParkReference(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(dummyReferenceFor(11), QStringLiteral("4W-0000"));
    EXPECT_EQ(dummyReferenceFor(12), QStringLiteral("4WFF-0000"));
    EXPECT_EQ(dummyReferenceFor(3), QStringLiteral("K-0000"));
    EXPECT_EQ(dummyReferenceFor(0), QString());
}
