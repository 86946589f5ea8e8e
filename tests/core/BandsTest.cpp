// The band of a frequency, as every export and logged contact names it.
#include "core/Bands.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Each case parses the text, then checks both the band and the ok flag. Only the whole MHz decides
// the band, so "29.999" is still 10M. "5.3" and "1e300" parse as numbers but have no band.
// "7,144", "7.1.4", "inf" and "nan" do not count as numbers.
TEST(Bands, TheWholeMHzOfAFrequencyNamesItsBand)
{
    struct Case
    {
        const char *mhz;
        const char *band;
        bool number;
    };
    const Case cases[] = {
        {"1.840", "160M", true}, {"1.84", "160M", true},   {"3.573", "80M", true},  {"7.144", "40M", true},
        {"7", "40M", true},      {" 7.144 ", "40M", true}, {"10.136", "30M", true}, {"14.074", "20M", true},
        {"18.1", "17M", true},   {"21.074", "15M", true},  {"24.915", "12M", true}, {"28.074", "10M", true},
        {"29.6", "10M", true},   {"29.999", "10M", true},  {"5.3", "", true},       {"50.313", "", true},
        {"144.2", "", true},     {"0.5", "", true},        {"2", "", true},         {"-7.1", "", true},
        {"abc", "", false},      {"", "", false},          {"7,144", "", false},    {"7.1.4", "", false},
        {"inf", "", false},      {"nan", "", false},       {"1e300", "", true},
    };
    for (const Case &c : cases) {
        // ok starts as the opposite of the expected flag, so the check fails unless the call
        // really writes it.
        bool ok = !c.number;
        EXPECT_EQ(Bands::bandOfMHzText(QString::fromUtf8(c.mhz), &ok), QString::fromUtf8(c.band)) << c.mhz;
        EXPECT_EQ(ok, c.number) << c.mhz;
    }
}

TEST(Bands, EveryWholeMHzOutsideTheTableHasNoBand)
{
    // The index is the whole MHz from 0 to 30. For example, 1 is 160M, 28 and 29 are both 10M, and
    // 30 has no band.
    const QStringList names{"", "160M", "", "80M", "",    "", "", "40M", "", "", "30M", "",    "",    "", "20M", "", "",
                            "", "17M",  "", "",    "15M", "", "", "12M", "", "", "",    "10M", "10M", ""};
    for (int mhz = 0; mhz < names.size(); ++mhz)
        EXPECT_EQ(Bands::bandOfWholeMHz(mhz), names.at(mhz)) << mhz;
    // Past the table and below zero, the result is empty rather than an error.
    EXPECT_EQ(Bands::bandOfWholeMHz(50), QString());
    EXPECT_EQ(Bands::bandOfWholeMHz(-7), QString());
}

} // namespace
