/*
 * Checks the checked conversions of JSON reply values: jsonInteger and jsonNumber give a value
 * only when a number, or a string holding one, lies inside the given inclusive range, and nullopt
 * otherwise. jsonNumberText turns doubles into text. member() parses one value at a time, so each
 * table row is written exactly as it would appear in a reply.
 */
#include "platform/JsonReply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The value of a member as a reply writes it.
QJsonValue member(const QByteArray &text)
{
    // The brackets make a bare scalar such as 12 or "x" parse, because QJsonDocument::fromJson
    // wants an array or an object at the top.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
    EXPECT_TRUE(doc.isArray()) << text.constData();
    return doc.array().at(0);
}

} // namespace

TEST(JsonReply, IntegersOnlyInsideTheirRange)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> got;
    };
    // The int32 bounds, widened to qint64 for the calls.
    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    // Plain and quoted numbers (surrounding blanks in a quoted number are accepted), values one
    // past either bound, huge exponents, fractions, non-numeric text and other JSON types.
    const Case cases[] = {
        {"61000010", 61000010},
        {"-2147483648", kMin},
        {"2147483647", kMax},
        {"\" 12 \"", 12},
        {"2147483648", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"-1e19", std::nullopt},
        {"1e19", std::nullopt},
        {"9223372036854775807", std::nullopt}, // 2^63 as a double
        {"-9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"\"1e300\"", std::nullopt},
        {"\"99999999999999999999\"", std::nullopt},
        {"\"12a\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonInteger(member(c.text), kMin, kMax), c.got) << c.text;
    // The whole 64-bit range is reachable, its end excluded as a double.
    EXPECT_EQ(jsonInteger(member("-9223372036854775808"), std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max()),
              std::numeric_limits<qint64>::min());
    // The text is read as a double and becomes 2^63, one past the qint64 maximum, so it is
    // refused.
    EXPECT_EQ(jsonInteger(member("9223372036854775807"), std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max()),
              std::nullopt);
}

TEST(JsonReply, NumbersOnlyInsideTheirRange)
{
    struct Case
    {
        const char *text;
        std::optional<double> got;
    };
    // The range is -180 to 180 inclusive. Quoted numbers are accepted, while "nan" and "inf" text
    // is refused.
    const Case cases[] = {
        {"-33.5", -33.5},
        {"\"151.25\"", 151.25},
        {"180", 180.0},
        {"-180", -180.0},
        {"180.5", std::nullopt},
        {"1e300", std::nullopt},
        {"\"-1e19\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"\"inf\"", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonNumber(member(c.text), -180, 180), c.got) << c.text;
}

TEST(JsonReply, NumbersAsText)
{
    EXPECT_EQ(jsonNumberText(1234), QStringLiteral("1234"));
    // -1e18 comes out in full digits, while 1e300 and -1e19 switch to exponent form.
    EXPECT_EQ(jsonNumberText(-1e18), QStringLiteral("-1000000000000000000"));
    EXPECT_EQ(jsonNumberText(1e300), QStringLiteral("1e+300"));
    EXPECT_EQ(jsonNumberText(-1e19), QStringLiteral("-1e+19"));
    EXPECT_EQ(jsonNumberText(0.25), QStringLiteral("0.25"));
}
