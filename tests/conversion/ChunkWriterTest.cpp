#include "conversion/ChunkWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <charconv>
#include <gtest/gtest.h>

namespace {

// Pieces written in place and pieces copied, in a block so small that most of them
// start a new block: the device gets every byte once, in order.
TEST(ChunkWriter, ReservedPiecesAndCopiesKeepTheirOrderAcrossBlocks)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QByteArray expected;
    {
        ChunkWriter out(device, 16);
        for (int i = 0; i < 200; ++i) {
            char *p = out.reserve(12);
            *p++ = '<';
            p = std::to_chars(p, p + 10, i).ptr;
            *p++ = '>';
            out.commit(p);
            out.append(QByteArrayView("data"));
            out.append(' ');
            expected += "<" + QByteArray::number(i) + ">data ";
        }
        EXPECT_EQ(out.written(), expected.size());
        out.flush();
    }
    EXPECT_EQ(bytes, expected);
}

// A file whose disk writes start while it is written (several steps of them) holds what was
// written, and a piece larger than the block goes through whole.
TEST(ChunkWriter, AFileWithEarlyDiskWritesHoldsEveryByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.adi"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray expected;
    {
        ChunkWriter out(file, 64 * 1024);
        out.startDiskWritesOf(file.handle());
        for (int i = 0; expected.size() < 10 * 1024 * 1024; ++i) {
            const QByteArray record = "<CALL:6>VK" + QByteArray::number(i % 10) + "ABC <EOR>\r\n";
            out.append(record);
            expected += record;
        }
        const QByteArray large(200 * 1024, 'x');
        out.append(large);
        expected += large;
        out.flush();
        EXPECT_EQ(out.written(), expected.size());
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

} // namespace
