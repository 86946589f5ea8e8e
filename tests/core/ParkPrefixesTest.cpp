/*
 * Checks the park-prefix lookups: the old and new forms of a POTA reference, matching of
 * references across both forms and letter case, the current prefix for an old or new one, and the
 * WWFF-to-POTA conversion code that each prefix owns.
 */
#include "core/ParkPrefixes.h"

#include <gtest/gtest.h>

// Both forms of a POTA reference name the same park; prefixes without a newer name keep theirs.
TEST(ParkPrefixes, ReferenceForms)
{
    const struct
    {
        const char *reference;
        // An empty string marks a reference with no second form, and the row then expects
        // potaReferenceForms to return the reference alone.
        const char *other; // empty: none
    } rows[] = {
        {"VK-0001", "AU-0001"}, {"AU-10770", "VK-10770"}, {"K-5490", "US-5490"},  {"US-2133", "K-2133"},
        {"VE-0001", "CA-0001"}, {"CA-4012", "VE-4012"},   {"ZL-0001", "NZ-0001"}, {"NZ-0002", "ZL-0002"},
        {"G-0014", "GB-0014"},  {"FR-10001", "F-10001"},  {"JA-0001", ""},        {"4W-0001", ""},
        {"VKFF-0001", ""},      {"DE-0001", ""},          {"K-TEST", "US-TEST"},  {"nothing", ""},
    };
    for (const auto &r : rows) {
        const QString ref = QString::fromLatin1(r.reference), other = QString::fromLatin1(r.other);
        EXPECT_EQ(otherPotaReferenceForm(ref), other) << r.reference;
        EXPECT_EQ(potaReferenceForms(ref), (other.isEmpty() ? QStringList{ref} : QStringList{ref, other})) << r.reference;
        if (!other.isEmpty()) {
            EXPECT_TRUE(samePotaReference(ref, other)) << r.reference;
            // Lower-casing the other form and swapping the argument order checks that the match
            // ignores case and works either way round.
            EXPECT_TRUE(samePotaReference(other.toLower(), ref)) << r.reference;
        }
    }
    // VK and NZ are both renamed prefixes but of different parks, so the same number under them
    // must not match.
    EXPECT_FALSE(samePotaReference(QStringLiteral("VK-0001"), QStringLiteral("NZ-0001")));
}

TEST(ParkPrefixes, CurrentPrefixesAndConversions)
{
    const struct
    {
        const char *prefix, *current;
        // The code is not an index into the rows: VK and AU share 1, K and US share 3, and nz
        // finds NZ's 9.
        int wwffToPota; // 0: not converted
    } rows[] = {{"VK", "AU", 1}, {"AU", "AU", 1}, {"K", "US", 3},   {"US", "US", 3}, {"VE", "CA", 5}, {"JA", "JA", 7},
                {"ZL", "NZ", 9}, {"nz", "NZ", 9}, {"4W", "4W", 11}, {"G", "GB", 0},  {"DL", "DL", 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(currentPotaPrefix(QString::fromLatin1(r.prefix)), QString::fromLatin1(r.current)) << r.prefix;
        const ParkPrefix *p = prefixOfPota(QString::fromLatin1(r.prefix));
        if (r.wwffToPota == 0) {
            // A prefix without a conversion passes whether it is missing from the table or present
            // with code 0.
            EXPECT_TRUE(p == nullptr || p->conversion == 0) << r.prefix;
            continue;
        }
        ASSERT_NE(p, nullptr) << r.prefix;
        EXPECT_EQ(p->conversion, r.wwffToPota);
        EXPECT_EQ(prefixOfConversion(r.wwffToPota), p);
        // Each prefix also owns the code just above its own, so VK at 1 answers 2 and 4W at 11
        // answers 12, which is why 12 is the last code and 13 is refused.
        EXPECT_EQ(prefixOfConversion(r.wwffToPota + 1), p);
    }
    EXPECT_EQ(lastConversionCode(), 12);
    EXPECT_FALSE(isConversionCode(0));
    EXPECT_FALSE(isConversionCode(13));
    EXPECT_TRUE(isConversionCode(12));
}
