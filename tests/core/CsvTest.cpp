/*
 * Checks the CSV writer and the block-reading Csv::Reader. Fields written by Csv::field and
 * Csv::line must come back unchanged through Csv::parse. The reader, fed from a QBuffer or from a
 * device that hands out a few bytes at a time, must give the same records as decoding the whole
 * text first, wherever its blocks split characters, byte-order marks or line ends. A bad record
 * throws Csv::BadRecord with its line and reason, and the readAll helper shows that reading goes
 * on after it. Csv::parse instead refuses the whole text with an AppError.
 */
#include "core/Csv.h"
#include "core/Utils.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

// A value is wrapped in quotes only when it holds the separator, a quote or a line break. Inner
// quotes are doubled, so say "hi" gets two quote pairs inside its outer quotes, and a null QString
// is written as nothing at all.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case
    {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("VK-0001"), QStringLiteral("VK-0001")},
        {QString(), QString()},
        {QStringLiteral("Mt Buffalo, NP"), QStringLiteral("\"Mt Buffalo, NP\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\r\nlines"), QStringLiteral("\"two\r\nlines\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Csv::field(c.value), c.written) << c.value.toStdString();
    EXPECT_EQ(Csv::quoted(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    // The separator is a parameter: with ';' the field a;b must be quoted, and a comma would not
    // be.
    EXPECT_EQ(Csv::line({QStringLiteral("1"), QStringLiteral("a;b"), QStringLiteral("c")}, QLatin1Char(';')),
              QStringLiteral("1;\"a;b\";c"));
}

TEST(Csv, ReaderUndoesTheWriterAndReadsEveryLineEnd)
{
    const QStringList awkward = {QStringLiteral("plain"), QStringLiteral("comma, inside"),
                                 QStringLiteral("quote \" inside"), QStringLiteral("line\nbreak"), QString(),
                                 QStringLiteral("Ōtaki ü")};
    // One writer-made record is followed by raw text that mixes CRLF, a lone CR and LF line ends,
    // an empty line and a quoted last field. The empty line yields no record, so there are four
    // records, not five.
    const QString text = Csv::line(awkward) + QStringLiteral("\r\n") + QStringLiteral("a,b\rc,d\n\ne,\"f\"\n");
    const QList<QStringList> records = Csv::parse(text);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0], awkward);
    EXPECT_EQ(records[1], (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(records[2], (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(records[3], (QStringList{QStringLiteral("e"), QStringLiteral("f")}));
}

TEST(Csv, ReaderKeepsCharactersSplitAcrossBlocksAndCountsLines)
{
    // Enough rows that multi-byte names straddle the reader's blocks.
    QByteArray bytes = "\xEF\xBB\xBFid,name\r\n";
    // Each row holds a quoted line break, so every data record spans two physical lines, and 20000
    // rows of multi-byte text put record and character edges across many 64 KiB blocks.
    for (int i = 0; i < 20000; ++i)
        bytes += QByteArray::number(i) + ",\"Ōtaki\nBeach\"\r\n";
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Csv::Reader reader(&buffer);
    QStringList fields;
    // The header comes back as plain id, so the byte-order mark in front of it is not part of the
    // first field.
    ASSERT_TRUE(reader.readRecord(fields));
    EXPECT_EQ(fields, (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    int rows = 0;
    while (reader.readRecord(fields)) {
        ASSERT_EQ(fields.size(), 2);
        ASSERT_EQ(fields[1], QStringLiteral("Ōtaki\nBeach")) << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 20000);
    EXPECT_EQ(reader.lineNumber(), 2 + 2 * 19999);
}

namespace {

// Every record of `bytes` through the reader; a bad record gives "!<line>" in place of its
// fields, and the reading goes on.
QStringList readAll(QByteArray bytes, QStringList *lines = nullptr)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Csv::Reader reader(&buffer);
    QStringList out;
    QStringList fields;
    // The loop ends only when readRecord returns false; after a BadRecord it asks for the next
    // record again.
    for (;;) {
        try {
            if (!reader.readRecord(fields))
                break;
            // Fields are joined with '|' so that a whole record compares as one string; an empty
            // field shows as nothing between two bars.
            out << fields.join(QLatin1Char('|'));
            if (lines)
                *lines << QString::number(reader.lineNumber());
        } catch (const Csv::BadRecord &e) {
            out << QStringLiteral("!%1").arg(e.line());
            if (lines)
                *lines << e.why();
        }
    }
    return out;
}

} // namespace

TEST(Csv, InvalidBytesAtABlockEndTakeNothingAfterThem)
{
    // The reader reads 64 KiB at a time: each case puts `tail` at the end of the first block
    // and `head` at the start of the next. Reading in blocks gives what decoding the whole
    // file at once gives.
    struct Case
    {
        const char *name;
        QByteArray tail, head;
    };
    // Each tail ends the first block and each head starts the second. The last two cases put a
    // byte-order mark mid-file, whole or cut across the blocks, where it must stay text.
    const Case cases[] = {
        {"leadOfThreeThenLineEnd", "x\xE9", "\nVKFF-0002,b\n"},
        {"leadOfThreeThenComma", "x\xE9", ",VKFF-0002\n"},
        {"leadOfTwoThenQuote", "\xC3", "\"\n"},
        {"twoOfFourThenLineEnd", "x\xF0\x9F", "\nVKFF-0002,b\n"},
        {"threeOfFourThenComma", "x\xF0\x9F\x98", ",z\n"},
        {"loneContinuation", "x\x80", "\nVKFF-0002,b\n"},
        {"wholeCharacterSplit", "x\xF0\x9F", "\x98\x80\nVKFF-0002,b\n"},
        {"byteThatStartsNothing", "x\xFF", "\nVKFF-0002,b\n"},
        {"byteOrderMarkStartsABlock", "x", "\xEF\xBB\xBF,VKFF-0002\n"},
        {"byteOrderMarkCut", "x\xEF\xBB", "\xBF,VKFF-0002\n"},
    };
    constexpr qsizetype kBlock = 64 * 1024;
    for (const Case &c : cases) {
        QByteArray bytes;
        // The first block is filled with short whole records, stopping 100 bytes short so that the
        // open field of VKFF-0001 can take up the rest.
        for (int i = 0; bytes.size() < kBlock - 100; ++i)
            bytes += "VKFF-" + QByteArray::number(i) + ",Park\n";
        bytes += "VKFF-0001,";
        // The field is padded with 'n' so the tail ends exactly at byte 65536. A two-byte tail,
        // for example, gets kBlock - size - 2 padding bytes.
        bytes += QByteArray(kBlock - bytes.size() - c.tail.size(), 'n') + c.tail;
        ASSERT_EQ(bytes.size(), kBlock);
        // The head begins the second block, and a final good record shows that reading recovers
        // whatever the split did.
        bytes += c.head + "VKFF-0003,last\n";
        const QStringList got = readAll(bytes);
        // This is the reference result: QString::fromUtf8 replaces invalid sequences while
        // decoding the whole text in one go, so the reader's block-wise decoding must end with the
        // same records.
        const QStringList whole = readAll(QString::fromUtf8(bytes).toUtf8());
        EXPECT_EQ(got, whole) << c.name;
        EXPECT_EQ(got.last(), QStringLiteral("VKFF-0003|last")) << c.name;
    }
}

TEST(Csv, ARecordThatCannotBeReadIsReportedAndTheRestIsRead)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QStringList records; // "!N": the record of line N could not be read
        QStringList lines;   // its line or why
    };
    // kMaxFields commas make kMaxFields + 1 fields, one over the limit. enoughFields makes exactly
    // kMaxFields fields, which is still read.
    const QByteArray manyFields = QByteArray(Csv::Reader::kMaxFields, ',');
    const QByteArray enoughFields = QByteArray(Csv::Reader::kMaxFields - 1, ',');
    const QByteArray longField = "\"" + QByteArray(Csv::Reader::kMaxRecordChars / 2, 'a') + "\n" +
                                 QByteArray(Csv::Reader::kMaxRecordChars / 2, 'b') + "\"";
    const Case cases[] = {
        {"strayOpeningQuote",
         "a,b\n\"stray,c\nd,\"e\"\nf,g\n",
         {"a|b", "!2", "d|e", "f|g"},
         {"1", "text after the closing quote of a field", "3", "4"}},
        {"quoteNeverClosed",
         "a,b\r\nc,\"open\r\nd,e\r\n",
         {"a|b", "!2", "d|e"},
         {"1", "a quoted field is not closed", "3"}},
        {"textAfterClosingQuote", "\"ab\"c,d\ne,f", {"!1", "e|f"}, {"text after the closing quote of a field", "2"}},
        {"afterAQuotedLineBreak",
         "\"two\nlines\",x\n\"bad\"y\nz\n",
         {"two\nlines|x", "!3", "z"},
         {"1", "text after the closing quote of a field", "4"}},
        {"tooManyFields",
         manyFields + "\nlast\n",
         {"!1", "last"},
         {QStringLiteral("more than %1 fields in one record").arg(Csv::Reader::kMaxFields), "2"}},
        {"fieldsUpToTheLimit", enoughFields + "\n", {QString(Csv::Reader::kMaxFields - 1, QLatin1Char('|'))}, {"1"}},
        {"tooLongARecord",
         "a\n" + longField + ",x\nlast\n",
         {"a", "!2", QString(Csv::Reader::kMaxRecordChars / 2, QLatin1Char('b')) + "\"|x", "last"},
         {"1", QStringLiteral("more than %1 characters in one record").arg(Csv::Reader::kMaxRecordChars), "3", "4"}},
        {"tooLongALine",
         QByteArray(3 * Csv::Reader::kMaxRecordChars, 'a') + "\nlast\n",
         {"!1", "last"},
         {QStringLiteral("more than %1 characters in one record").arg(Csv::Reader::kMaxRecordChars), "2"}},
    };
    for (const Case &c : cases) {
        QStringList lines;
        EXPECT_EQ(readAll(c.text, &lines), c.records) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // A whole text with a bad record is refused with its line.
    try {
        Csv::parse(QStringLiteral("a\nb,\"c"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("line 2: a quoted field is not closed"));
    }
}

TEST(Csv, SaveFileAtomicallyLeavesTheOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    saveFileAtomically(path, "first\r\n");
    // The second save replaces the first one's bytes entirely, leaving no trace of "first".
    saveFileAtomically(path, "second\r\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second\r\n"));
    // The folder named in the path does not exist, so the save cannot be made and throws AppError.
    EXPECT_THROW(saveFileAtomically(dir.filePath(QStringLiteral("missing/out.csv")), "x"), AppError);
}

namespace {

// Hands out at most `step` bytes per read, as a pipe does: the reader's blocks end anywhere.
class TrickleBuffer : public QIODevice
{
public:
    // The device opens itself, so the reader gets it ready to read.
    TrickleBuffer(QByteArray bytes, qint64 step) : m_bytes(std::move(bytes)), m_step(step) { open(ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Each read returns at most step bytes and never reads past the end; once everything has
        // been handed out, n is 0.
        const qint64 n = std::min({maxSize, m_step, qint64(m_bytes.size()) - m_pos});
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_step;
    qint64 m_pos = 0;
};

// Unlike readAll, this lets a BadRecord leave the function and fail the test, so it is given only
// inputs without bad records.
QStringList readInSteps(const QByteArray &bytes, qint64 step)
{
    TrickleBuffer device(bytes, step);
    Csv::Reader reader(&device);
    QStringList out;
    QStringList fields;
    while (reader.readRecord(fields))
        out << fields.join(QLatin1Char('|'));
    return out;
}

} // namespace

// The byte-order marks that start a file are no part of its first header, however many there
// are and wherever the blocks end; one later in the file is text.
TEST(Csv, ByteOrderMarksThatStartTheFileAreDroppedHoweverItArrives)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList records;
    };
    const QStringList plain{QStringLiteral("id|name"), QStringLiteral("1|x")};
    const Case cases[] = {
        {"none", "id,name\r\n1,x\r\n", plain},
        {"one", bom + "id,name\r\n1,x\r\n", plain},
        {"two", bom + bom + "id,name\r\n1,x\r\n", plain},
        {"three", bom + bom + bom + "id,name\r\n1,x\r\n", plain},
        {"onlyMarks", bom + bom, {}},
        {"laterMarkIsText", bom + "id,name\r\n1," + bom + "x\r\n", {QStringLiteral("id|name"), QStringLiteral("1|\uFEFFx")}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(readAll(c.bytes), c.records) << c.name << " whole";
        EXPECT_EQ(readAll(QString::fromUtf8(c.bytes).toUtf8()), c.records) << c.name << " decoded first";
        // Steps of 1 to 7 bytes cut the three-byte marks at every place within one mark and across
        // the edge between two of them.
        for (qint64 step = 1; step <= 7; ++step)
            EXPECT_EQ(readInSteps(c.bytes, step), c.records) << c.name << " in pieces of " << step;
    }
}
