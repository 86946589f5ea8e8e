/*
 * Checks how text is converted to and from a log's byte encoding. A table of named rows runs
 * encodeForLog, and each row must give exactly the expected bytes. As the row names say, UTF-8
 * keeps everything, while Latin-1 keeps its own characters, drops accents it cannot hold, and
 * turns punctuation and ligatures into ASCII. decodeFromLog is then checked with one short input
 * for each encoding.
 */
#include "CaseTable.h"
#include "conversion/LogEncoding.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. The leading string initialises the NamedCase base and is passed to
// CaseName() in the instantiation, so it becomes the test's name.
struct EncodingCase : NamedCase
{
    QString text;
    LogEncoding encoding;
    QByteArray bytes;
};

class AddedText : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(AddedText, IsWrittenInTheLogsEncoding)
{
    const EncodingCase &c = GetParam();
    // Both sides are turned into std::string so gtest can print the two byte sequences when they
    // differ.
    EXPECT_EQ(encodeForLog(c.text, c.encoding).toStdString(), c.bytes.toStdString());
}

// In the NoAsciiAtAll row each character with no replacement becomes a single '?'. This includes
// the emoji, which takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddedText,
    ::testing::Values(
        EncodingCase{"Utf8KeepsEverything", QStringLiteral("Wāhi Café ’ 漢"), LogEncoding::Utf8, QByteArray("W\xC4\x81hi Caf\xC3\xA9 \xE2\x80\x99 \xE6\xBC\xA2")},
        EncodingCase{"Latin1KeepsItsOwnCharacters", QStringLiteral("Café Ærø Straße"), LogEncoding::Latin1, QByteArray("Caf\xE9 \xC6r\xF8 Stra\xDF" "e")},
        EncodingCase{"AccentsOutsideLatin1Go", QStringLiteral("Wāhipounamu Ōtautahi Łódź Dvořák"), LogEncoding::Latin1,
                     QByteArray("Wahipounamu Otautahi L\xF3" "dz Dvor\xE1k")},
        EncodingCase{"PunctuationBecomesAscii", QStringLiteral("Hut’s “Top” – 2 … €5"), LogEncoding::Latin1,
                     QByteArray("Hut's \"Top\" - 2 ... EUR5")},
        EncodingCase{"NoAsciiAtAll", QStringLiteral("漢 😀"), LogEncoding::Latin1, QByteArray("? ?")},
        EncodingCase{"Ligatures", QStringLiteral("Œuvre ﬁeld"), LogEncoding::Latin1, QByteArray("OEuvre field")}),
    CaseName());

TEST(LogText, IsReadInTheLogsEncoding)
{
    // The same string must come back from its UTF-8 bytes and from its Latin-1 bytes, as long as
    // each is read with the matching encoding.
    EXPECT_EQ(decodeFromLog("Caf\xC3\xA9", LogEncoding::Utf8), QStringLiteral("Café"));
    EXPECT_EQ(decodeFromLog("Caf\xE9", LogEncoding::Latin1), QStringLiteral("Café"));
}

} // namespace
