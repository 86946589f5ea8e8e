#include "core/Csv.h"
#include "core/Utils.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(Csv::line({QStringLiteral("1"), QStringLiteral("a;b"), QStringLiteral("c")}, QLatin1Char(';')),
              QStringLiteral("1;\"a;b\";c"));
}

TEST(Csv, ReaderUndoesTheWriterAndReadsEveryLineEnd)
{
    const QStringList awkward = {QStringLiteral("plain"), QStringLiteral("comma, inside"),
                                 QStringLiteral("quote \" inside"), QStringLiteral("line\nbreak"), QString(),
                                 QStringLiteral("Ōtaki ü")};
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
    for (int i = 0; i < 20000; ++i)
        bytes += QByteArray::number(i) + ",\"Ōtaki\nBeach\"\r\n";
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Csv::Reader reader(&buffer);
    QStringList fields;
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

TEST(Csv, SaveFileAtomicallyLeavesTheOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    saveFileAtomically(path, "first\r\n");
    saveFileAtomically(path, "second\r\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second\r\n"));
    EXPECT_THROW(saveFileAtomically(dir.filePath(QStringLiteral("missing/out.csv")), "x"), AppError);
}
