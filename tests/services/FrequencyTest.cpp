// The one MHz-to-kHz formatter of the spot posts, the re-spots and the QRT spot.
#include "platform/Errors.h"
#include "services/Frequency.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A frequency as typed in MHz and the kHz text it must give.
struct KhzCase
{
    const char *mhz;
    const char *khz;
};

// Names each generated case by its MHz text in test output.
void PrintTo(const KhzCase &c, std::ostream *os)
{
    *os << c.mhz << " MHz";
}

class KilohertzText : public ::testing::TestWithParam<KhzCase>
{
};

// Both paths must agree: khzFromMHz on text, and khzNumber followed by khzText. At six significant
// digits, "14.07412" (14074.12 kHz) gives "14074.1" and "10368.1234" gives "10368100". Trailing
// zeros go, so "1.840" gives "1840", and surrounding blanks are ignored.
TEST_P(KilohertzText, SixSignificantDigitsInFixedNotation)
{
    const KhzCase c = GetParam();
    EXPECT_EQ(khzFromMHz(QString::fromLatin1(c.mhz)), QString::fromLatin1(c.khz));
    const std::optional<double> khz = khzNumber(QString::fromLatin1(c.mhz));
    ASSERT_TRUE(khz);
    EXPECT_EQ(khzText(*khz), QString::fromLatin1(c.khz));
}

// From 160 m to 3 cm, with the digits a spot carries.
INSTANTIATE_TEST_SUITE_P(
    Bands, KilohertzText,
    ::testing::Values(KhzCase{"1.8", "1800"}, KhzCase{"1.840", "1840"}, KhzCase{"3.5735", "3573.5"},
                      KhzCase{"3.600", "3600"}, KhzCase{"5.3515", "5351.5"}, KhzCase{"7.144", "7144"},
                      KhzCase{"7.15", "7150"}, KhzCase{"7.14449", "7144.49"}, KhzCase{"10.136", "10136"},
                      KhzCase{"14.0745", "14074.5"}, KhzCase{"14.07412", "14074.1"}, KhzCase{"18.1", "18100"},
                      KhzCase{"21.074", "21074"}, KhzCase{"24.915", "24915"}, KhzCase{"28.4855", "28485.5"},
                      KhzCase{" 50.313 ", "50313"}, KhzCase{"144.174", "144174"}, KhzCase{"432.065", "432065"},
                      KhzCase{"1296.2", "1296200"}, KhzCase{"2320.1", "2320100"}, KhzCase{"3400.1", "3400100"},
                      KhzCase{"5760.1", "5760100"}, KhzCase{"10368.1", "10368100"}, KhzCase{"10368.1234", "10368100"},
                      KhzCase{"0.1357", "135.7"}, KhzCase{"0", "0"}));

// Under a German default locale "7,144" could read as a decimal, yet it is refused while "7.144"
// is read. The locale is restored before the remaining checks.
TEST(Frequency, TextsThatAreNoNumberAreRefused)
{
    // The desktop's locale does not change how a frequency is read.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char *bad : {"7,144", "abc", "", "inf", "14.285.1"}) {
        EXPECT_FALSE(khzNumber(QString::fromLatin1(bad))) << bad;
        EXPECT_THROW(khzFromMHz(QString::fromLatin1(bad)), AppError) << bad;
    }
    EXPECT_EQ(khzFromMHz(QStringLiteral("7.144")), QStringLiteral("7144"));
    QLocale::setDefault(before);
    try {
        khzOrThrow(QStringLiteral("abc"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    EXPECT_DOUBLE_EQ(parseFrequencyMHz(QStringLiteral("1296.2")), 1296.2);
}

} // namespace
