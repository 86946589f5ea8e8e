/*
 * Tests the splitting of spot service replies into JSON objects. splitJsonObjects parses a whole
 * array or a bare object, counting non-object elements as rejected. A reply that is not one JSON
 * document is split on the service's separator instead, skipping and counting each broken piece.
 * Also covered are the separator replacement itself, the single-object lookup and the CQGMA
 * reader, which takes the objects of the first array member. Recorded real replies from the test
 * data folder check the counts on whole spot lists.
 */
#include "CaseTable.h"
#include "services/JsonSplit.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened; the recorded test asserts non-empty so a
// missing file is named.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The string value of key for each object, in order; an absent or non-string member gives an empty
// string.
QStringList members(const JsonObjects &o, const char *key)
{
    QStringList out;
    for (const QJsonObject &obj : o.objects)
        out << obj.value(QLatin1String(key)).toString();
    return out;
}

} // namespace

struct SplitCase : NamedCase
{
    QByteArray reply;
    QString separator;
    QStringList ids; // member "id" of each object, in order
    // How many pieces could not be read as objects.
    int rejected;
};

class JsonSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(JsonSplit, GivesTheObjectsInOrder)
{
    const SplitCase &c = GetParam();
    const JsonObjects got = splitJsonObjects(c.reply, c.separator);
    EXPECT_EQ(members(got, "id"), c.ids);
    EXPECT_EQ(got.rejected, c.rejected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSplit,
    ::testing::Values(SplitCase{"twoCompact", R"([{"id":"1"},{"id":"2"}])", PnPSeparator, {"1", "2"}, 0},
                      // Spacing that the old line splitting could not read is read as well.
                      SplitCase{"blankAfterComma", R"([{"id":"1"}, {"id":"2"}])", PnPSeparator, {"1", "2"}, 0},
                      SplitCase{"potaSeparator", R"([{"id":"1"}, {"id":"2"}])", PotaSeparator, {"1", "2"}, 0},
                      SplitCase{"crlfPretty",
                                "[\r\n\t{\r\n\t\t\"id\": \"1\"\r\n\t},\r\n\t{\"id\": \"2\"}\r\n]\r\n",
                                PnPSeparator,
                                {"1", "2"},
                                0},
                      SplitCase{
                          "separatorInsideText", R"([{"id":"1","c":"a},{b"},{"id":"2"}])", PnPSeparator, {"1", "2"}, 0},
                      SplitCase{"emptyArray", "[]", PnPSeparator, {}, 0},
                      SplitCase{"emptyReply", "", PotaSeparator, {}, 0},
                      SplitCase{"blanksOnly", " \r\n", PotaSeparator, {}, 0},
                      SplitCase{"oneObject", R"([{"id":"7"}])", PnPSeparator, {"7"}, 0},
                      SplitCase{"bareObject", R"({"id":"7"})", PnPSeparator, {"7"}, 0},
                      SplitCase{"notObjects", R"([false,{"id":"3"},"x"])", PnPSeparator, {"3"}, 2},
                      // Not one document: the lines are read one by one and the broken ones skipped.
                      SplitCase{"cutShort", R"([{"id":"1"},{"id":"2"},{"id":"3)", PnPSeparator, {"1", "2"}, 1},
                      SplitCase{"badMiddle", R"([{"id":"1"},{"id":2 x},{"id":"3"}])", PnPSeparator, {"1", "3"}, 1},
                      SplitCase{"potaCutShort", R"([{"id":"1"}, {"id":"2"}, {bad])", PotaSeparator, {"1", "2"}, 1},
                      SplitCase{"htmlPage", "<html>\n<body>502 Bad Gateway</body>\n</html>\n", PnPSeparator, {}, 3}),
    CaseName());

TEST(JsonSplit, ReplacementsOfTheLineSplitting)
{
    // Outer brackets are dropped. PnP separators become CRLF, so each object sits on its own line,
    // while POTA replies keep "},{" between objects.
    EXPECT_EQ(replaceJsonSeparators(QStringLiteral(R"([{"a":1},{"b":2}])"), PnPSeparator),
              QStringLiteral("{\"a\":1}\r\n{\"b\":2}"));
    EXPECT_EQ(replaceJsonSeparators(QStringLiteral(R"([{"a":1},{"b":2}])"), PotaSeparator),
              QStringLiteral("{\"a\":1},{\"b\":2}"));
    EXPECT_EQ(replaceJsonSeparators(QString(), PnPSeparator), QString());
    // One after the other: a separator made by the first two counts.
    EXPECT_EQ(replaceJsonSeparators(QStringLiteral(R"({"a":1}],[{"b":2})"), PnPSeparator),
              QStringLiteral("{\"a\":1}\r\n{\"b\":2}"));
    EXPECT_EQ(replaceJsonSeparators(QStringLiteral("}]}]x[{[{"), PotaSeparator), QStringLiteral("}}x{{"));
}

struct RecordedCase
{
    const char *file;
    QString separator;
    int objects;
    const char *idKey;
    const char *firstId;
};

void PrintTo(const RecordedCase &c, std::ostream *os)
{
    *os << c.file;
}

class JsonSplitRecorded : public ::testing::TestWithParam<RecordedCase>
{
};

TEST_P(JsonSplitRecorded, ReadsEverySpotOfARealReply)
{
    const RecordedCase &c = GetParam();
    const QByteArray reply = fixture(QString::fromLatin1(c.file));
    ASSERT_FALSE(reply.isEmpty()) << c.file;
    const JsonObjects got = splitJsonObjects(reply, c.separator);
    EXPECT_EQ(got.objects.size(), c.objects);
    EXPECT_EQ(got.rejected, 0);
    // Read through toVariant so an id that is a JSON number also compares as text.
    EXPECT_EQ(got.objects.first().value(QLatin1String(c.idKey)).toVariant().toString(), QString::fromLatin1(c.firstId));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSplitRecorded,
    ::testing::Values(RecordedCase{"parksnpeaks/pnp_spots_ALL_2023.json", PnPSeparator, 52, "actID", "2184839"},
                      RecordedCase{"parksnpeaks/pnp_spots_vk.json", PnPSeparator, 34, "actID", "2106759"}));

TEST(JsonSplit, SingleObjectLookups)
{
    // A bare object or a one-element array gives the object. A string, an empty reply, an empty
    // array, two objects or HTML give none.
    EXPECT_EQ(singleJsonObject(R"({"alsoKnownAs":"Jim"})")->value(QLatin1String("alsoKnownAs")).toString(),
              QStringLiteral("Jim"));
    EXPECT_EQ(singleJsonObject(R"([{"alsoKnownAs":"Jim"}])")->value(QLatin1String("alsoKnownAs")).toString(),
              QStringLiteral("Jim"));
    for (const QByteArray &none : {QByteArray("\"No Match\""), QByteArray(), QByteArray("[]"),
                                   QByteArray(R"([{"a":1},{"a":2}])"), QByteArray("<html></html>")})
        EXPECT_FALSE(singleJsonObject(none).has_value()) << none.constData();
}

TEST(JsonSplit, CqgmaTakesTheFirstArrayOfTheObject)
{
    // Only the first array member, RCD, is read; the later ALL array is ignored.
    const QByteArray reply = "{\n    \"RCD\": [\n        {\n            \"REF\": \"VKFF-0001\"\n        },\n"
                             "        {\n            \"REF\": \"VKFF-0002\"\n        }\n    ],\n"
                             "    \"ALL\": [\n        {\n            \"REF\": \"X\"\n        }\n    ]\n}\n";
    const JsonObjects got = cqgmaSpotObjects(reply);
    EXPECT_EQ(members(got, "REF"), (QStringList{"VKFF-0001", "VKFF-0002"}));
    EXPECT_TRUE(cqgmaSpotObjects("{\"RCD\": []}").objects.isEmpty());
    EXPECT_TRUE(cqgmaSpotObjects("{\"error\": \"none\"}").objects.isEmpty());
    EXPECT_TRUE(cqgmaSpotObjects("<html>").objects.isEmpty());
}

TEST(JsonSplit, CqgmaFindsTheFirstArrayAmongManyMembers)
{
    // Members whose names sort before the spots, then the spots, then many more arrays.
    QByteArray reply = "\xEF\xBB\xBF{";
    for (int i = 0; i < 30000; ++i)
        reply += "\"a" + QByteArray::number(i) + "\": \"x[{\\\"]\", ";
    reply += "\"RCD\" : [{\"REF\":\"VKFF-0001\"}, 7, {\"REF\":\"VKFF-0002\"}], ";
    for (int i = 0; i < 30000; ++i)
        reply += "\"b" + QByteArray::number(i) + "\":[{\"REF\":\"X\"}],";
    reply += "\"c\":{}}";
    ASSERT_GT(reply.size(), 1000000);
    const JsonObjects got = cqgmaSpotObjects(reply);
    EXPECT_EQ(members(got, "REF"), (QStringList{"VKFF-0001", "VKFF-0002"}));
    EXPECT_EQ(got.rejected, 1);
}

TEST(JsonSplit, AReplyCutShortOfManySpotsIsReadLineByLine)
{
    // Not one JSON document (cut short): the old splitting on the separators, in one pass.
    for (const QString &separator : {PnPSeparator, PotaSeparator}) {
        QByteArray reply = "[";
        for (int i = 0; i < 40000; ++i)
            reply +=
                "{\"id\":\"" + QByteArray::number(i) + "\",\"c\":\"a}]b\"}" + separator.mid(1).chopped(1).toLatin1();
        // Drops the trailing separator and the last four characters of the final object, which
        // leaves it broken: 39999 objects and one rejected.
        reply.chop(separator.size() - 2 + 4);
        const JsonObjects got = splitJsonObjects(reply, separator);
        EXPECT_TRUE(got.refused.isEmpty());
        ASSERT_EQ(got.objects.size(), 39999);
        EXPECT_EQ(got.rejected, 1);
        EXPECT_EQ(got.objects.last().value(QLatin1String("id")).toString(), QStringLiteral("39998"));
        // The line splitting also removes the ']' inside the text: "a}]b" comes back as "a}b".
        EXPECT_EQ(got.objects.last().value(QLatin1String("c")).toString(), QStringLiteral("a}b"));
    }
}
