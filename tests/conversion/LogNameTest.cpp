/*
 * Checks how parseLogName reads a log file name of the form call sign, "@", park and date. One
 * table gives, for each name, the expected conversion code, call sign, park, date text and
 * validity. A second table holds wrongly formed names; their hint must rebuild the name the
 * conversion reads, or stay empty. The remaining tests check convertedFileName, which rebuilds a
 * name for another park, and conversionDirection. That function describes each code from 1 to 12
 * and returns null for 0 and 13.
 */
#include "conversion/LogName.h"

#include <gtest/gtest.h>

// code is the expected iConversion, 0 when no marker is recognised. park and date are the raw text
// the parser cut out, even for a refused name, so failing rows show where reading stopped.
struct NameCase
{
    const char *path;
    int code;
    const char *callSign;
    const char *park;
    const char *date;
    bool ok;
};

class LogNameTable : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LogNameTable, ReadsTheName)
{
    const NameCase &c = GetParam();
    const LogName n = parseLogName(QString::fromUtf8(c.path));
    EXPECT_EQ(n.iConversion, c.code);
    EXPECT_EQ(n.CallSign, QString::fromLatin1(c.callSign));
    EXPECT_EQ(n.park, QString::fromLatin1(c.park));
    EXPECT_EQ(n.slDate, QString::fromLatin1(c.date));
    // The problem text is printed on failure to show why a name was refused.
    EXPECT_EQ(n.ok(), c.ok) << n.problem.toStdString();
}

// Call signs are upper-cased. A park with an FF prefix must be followed by "_". With "-" instead,
// the rest of the name becomes the park and no date is read. Dates must be real calendar dates, so
// month 13 and 30 February are refused. A seven-digit date keeps the extension's dot in its text,
// and a nine-digit one keeps eight digits but is still refused. Names with a program word before
// the park get code 0.
INSTANTIATE_TEST_SUITE_P(
    Names, LogNameTable,
    ::testing::Values(NameCase{"/home/u/Logs/CALLSIGN@VKFF-9999_20230715.ADI", 1, "CALLSIGN", "VKFF-9999", "20230715",
                               true},
                      NameCase{"CALLSIGN@VK-9999-20230715.ADI", 2, "CALLSIGN", "VK-9999", "20230715", true},
                      NameCase{"callsign@k-9999-20230715.adi", 4, "CALLSIGN", "K-9999", "20230715", true},
                      NameCase{"CALLSIGN@K-12345-20230715.ADI", 4, "CALLSIGN", "K-12345", "20230715", true},
                      NameCase{"VK1AB@KFF-1234_20230715.adi", 3, "VK1AB", "KFF-1234", "20230715", true},
                      NameCase{"VE1AB@VEFF-0001_20230715.adi", 5, "VE1AB", "VEFF-0001", "20230715", true},
                      NameCase{"JA1AB@JA-0001-20230715.adi", 8, "JA1AB", "JA-0001", "20230715", true},
                      NameCase{"4W1A@4WFF-0001_20230715.adi", 11, "4W1A", "4WFF-0001", "20230715", true},
                      NameCase{"4W1A@4W-0001-20230715.adi", 12, "4W1A", "4W-0001", "20230715", true},
                      // Both "@VK-" and "@ZL-": the later row of the table wins.
                      NameCase{"X@VK-0001-20230715@ZL-0002-20230715.adi", 10, "X", "VK-0001", "20230715", true},
                      NameCase{"CALLSIGN@VKFF-9999-20230715.ADI", 1, "CALLSIGN", "VKFF-9999-20230715", "", false},
                      NameCase{"CALLSIGN@VK-9999-20231301.ADI", 2, "CALLSIGN", "VK-9999", "20231301", false},
                      NameCase{"CALLSIGN@VK-9999-20230230.ADI", 2, "CALLSIGN", "VK-9999", "20230230", false},
                      NameCase{"CALLSIGN@VK-9999-2023071.ADI", 2, "CALLSIGN", "VK-9999", "2023071.", false},
                      NameCase{"CALLSIGN@VK-9999-202307151.ADI", 2, "CALLSIGN", "VK-9999", "20230715", false},
                      NameCase{"CALLSIGN@VK-9999.ADI", 2, "CALLSIGN", "VK-9999", "", false},
                      // Any one character but a letter, a digit or the extension's dot before a POTA date.
                      NameCase{"VK1AB@VK-0001_20240101.adi", 2, "VK1AB", "VK-0001", "20240101", true},
                      NameCase{"VK1AB@VK-0001~20240101.adi", 2, "VK1AB", "VK-0001", "20240101", true},
                      NameCase{"VK1AB@VK-0001.20240101.adi", 2, "VK1AB", "VK-0001", "", false},
                      // A park longer than the park table's column is refused.
                      NameCase{"W1AW@KFF-1234567_20240101.adi", 3, "W1AW", "KFF-1234567", "", false},
                      NameCase{"W1AW@K-123456789-20240101.adi", 4, "W1AW", "K-123456789", "", false},
                      NameCase{"W1AW@K-12345678-20240101.adi", 4, "W1AW", "K-12345678", "20240101", true},
                      // POTA's current prefixes name the same programs.
                      NameCase{"KB2YSI@US-2133-20240601.adi", 4, "KB2YSI", "US-2133", "20240601", true},
                      NameCase{"VK1AB@AU-10770-20240601.adi", 2, "VK1AB", "AU-10770", "20240601", true},
                      NameCase{"VE7BLL@CA-4012-20240601.adi", 6, "VE7BLL", "CA-4012", "20240601", true},
                      NameCase{"ZL1AB@NZ-0001-20240601.adi", 10, "ZL1AB", "NZ-0001", "20240601", true},
                      NameCase{"ON4KJM@ONFF-025920200524.adi", 0, "", "", "", false},
                      NameCase{"WW4N@POTA-K-5490-20210704.adi", 0, "", "", "", false}),
    [](const auto &info) { return std::to_string(info.index); });

// convertedFileName puts in the new park and uses the target park's form: "-" before the date for
// VK-0001, "_" for VKFF-0001. The call sign comes out upper-cased and the extension lower-case.
TEST(LogName, OutputNames)
{
    const LogName wwff = parseLogName(QStringLiteral("/x/vk1ab@vkff-0001_20230715.adi"));
    EXPECT_EQ(convertedFileName(wwff, QStringLiteral("VK-0001")), QStringLiteral("VK1AB@VK-0001-20230715.adi"));
    const LogName pota = parseLogName(QStringLiteral("/x/VK1AB@VK-0001-20230715.ADI"));
    EXPECT_EQ(convertedFileName(pota, QStringLiteral("VKFF-0001")), QStringLiteral("VK1AB@VKFF-0001_20230715.adi"));
    // The parsed name also yields a QDate and the file name without its folder.
    EXPECT_EQ(pota.date, QDate(2023, 7, 15));
    EXPECT_EQ(pota.sInFileName, QStringLiteral("VK1AB@VK-0001-20230715.ADI"));
}

TEST(LogName, Directions)
{
    // ASSERT stops the test before a null direction would be dereferenced below.
    ASSERT_NE(conversionDirection(9), nullptr);
    EXPECT_EQ(conversionDirection(9)->pathCaption, QStringLiteral("ZLFF -> POTA"));
    EXPECT_EQ(conversionDirection(10)->label, QStringLiteral("10: From POTA Park: "));
    EXPECT_EQ(conversionDirection(11)->pathCaption, QStringLiteral("4WFF -> POTA"));
    EXPECT_EQ(conversionDirection(12)->pathCaption, QStringLiteral("POTA -> 4WFF"));
    EXPECT_EQ(conversionDirection(0), nullptr);
    EXPECT_EQ(conversionDirection(13), nullptr);
}

// A name without a marker that still names a park of a converted program says which name the
// conversion reads; one without such a park is an unsupported region and keeps no hint.
struct HintCase
{
    const char *path;
    const char *expected; // empty: no hint
};

class WrongFormNames : public ::testing::TestWithParam<HintCase>
{
};

// A wrong-form name never gets a conversion code. With a hint, the problem text ends with
// expectedLogName of that hint; without one, the problem stays empty.
TEST_P(WrongFormNames, ShowTheNameTheConversionReads)
{
    const LogName n = parseLogName(QString::fromUtf8(GetParam().path));
    EXPECT_EQ(n.iConversion, 0);
    EXPECT_FALSE(n.ok());
    const QString expected = QString::fromLatin1(GetParam().expected);
    if (expected.isEmpty()) {
        EXPECT_TRUE(n.hint.park.isEmpty()) << n.hint.park.toStdString();
        EXPECT_TRUE(n.problem.isEmpty());
    } else {
        EXPECT_EQ(expectedLogName(n.hint), expected);
        EXPECT_EQ(n.problem,
                  QStringLiteral("The log name is not in the form the conversion reads: expected ") + expected);
    }
}

// The hint fills in missing parts: CALLSIGN when no call sign is found, and YYYYMMDD when the date
// is not eight digits. Program words such as POTA- or wwff- are dropped and the call sign is
// upper-cased. A park of a region without a conversion, or a name with no park, gets no hint.
INSTANTIATE_TEST_SUITE_P(
    Names, WrongFormNames,
    ::testing::Values(HintCase{"WW4N@POTA-K-5490-20210704.adi", "WW4N@K-5490-20210704.adi"},
                      HintCase{"/logs/20m,-POTA-@-K-1980-06.21.21.adi", "CALLSIGN@K-1980-YYYYMMDD.adi"},
                      HintCase{"KB2YSI POTA US-2133 20240601.adi", "CALLSIGN@US-2133-20240601.adi"},
                      HintCase{"vk1ab@wwff-vkff-0001-20240101.adi", "VK1AB@VKFF-0001_20240101.adi"},
                      HintCase{"ON4KJM@ONFF-025920200524.adi", ""}, HintCase{"VK1AB@G-0001-20240101.adi", ""},
                      HintCase{"DP9X.adi", ""}),
    [](const auto &info) { return std::to_string(info.index); });

// Codes 1 to 12 each have a direction whose code field equals the code asked for, so the table has
// no gap in that range.
TEST(LogName, EveryPrefixOfTheTableHasItsDirections)
{
    for (int code = 1; code <= 12; ++code) {
        ASSERT_NE(conversionDirection(code), nullptr) << code;
        EXPECT_EQ(conversionDirection(code)->code, code);
    }
}
