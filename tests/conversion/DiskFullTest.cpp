// A full disk under the program's writes: the converted log of a batch, the contact export,
// each on a small disk of its own (a tmpfs when it can be mounted, else the disk-full seam),
// either full or with 4 KB left so that a write is cut part way. The earlier file of the same
// name stays byte for byte, the message names the file and the system's reason, and nothing
// is recorded as done.
#include "BatchTestSupport.h"
#include "CaseTable.h"
#include "SmallDisk.h"
#include "core/Utils.h"
#include "platform/Errors.h"

#include <cstring>

namespace {

const QString kNoSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

QByteArray wwffLogOf(int contacts)
{
    QByteArray out = "Full disk test\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>TESTER <EOH>\r\n";
    for (int i = 0; i < contacts; ++i)
        out += "<STATION_CALLSIGN:5>VK1AB <CALL:5>VK2CD <QSO_DATE:8>20240301 <TIME_ON:4>" +
               QByteArray::number(1000 + i) + " <MODE:3>SSB <MY_SIG:4>WWFF <MY_SIG_INFO:9>VKFF-0001 <EOR>\r\n";
    return out;
}

QStringList visibleAndHidden(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

struct DiskCase : NamedCase
{
    SmallDisk::Kind kind;
    qint64 freeBytes; // left on the disk before the write
    int contacts;
};

const DiskCase kDiskCases[] = {
    {{"TmpfsFull"}, SmallDisk::Kind::Tmpfs, 0, 12},
    {{"TmpfsCutMidway"}, SmallDisk::Kind::Tmpfs, 4096, 80},
    {{"SeamFull"}, SmallDisk::Kind::Seam, 0, 12},
    {{"SeamCutMidway"}, SmallDisk::Kind::Seam, 4096, 80},
};

class ConvertedLogOnAFullDisk : public BatchFixture, public ::testing::WithParamInterface<DiskCase>
{
};

TEST_P(ConvertedLogOnAFullDisk, KeepsTheEarlierOutputAndStoresNoTally)
{
    const DiskCase &c = GetParam();
    SmallDisk disk(c.kind);
    settings().srExportDir = disk.path();
    const QString output = disk.path() + QStringLiteral("/VK1AB@VK-0001-20240301.adi");
    const QByteArray earlier = QByteArray("an earlier good conversion\r\n").repeated(18); // 522 bytes
    writeFile(output, earlier);
    const QString input = put(QStringLiteral("VK1AB@VKFF-0001_20240301.adi"), wwffLogOf(c.contacts));
    disk.fillLeaving(c.freeBytes);
    ASSERT_EQ(disk.freeBytes(), c.freeBytes);

    const BatchResult result = run({input});

    ASSERT_EQ(result.logs.size(), 1);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::Failed);
    const QString message = QStringLiteral("Cannot create file \"%1\". %2").arg(output, kNoSpace);
    EXPECT_EQ(result.logs[0].errorMessage, message);
    EXPECT_EQ(view.errMessages,
              (QStringList{QStringLiteral("Error processing: ") + input, QStringLiteral("Error message: ") + message}));
    EXPECT_EQ(readAll(output), earlier);
    EXPECT_EQ(visibleAndHidden(disk.path()), QStringList{QFileInfo(output).fileName()});
    EXPECT_TRUE(tallyRows().isEmpty());
    EXPECT_FALSE(log.lines().contains(QStringLiteral("POTA adif log created")));
    EXPECT_FALSE(dialogCaptions().contains(QStringLiteral("Open Log file for Review")));
    if (c.freeBytes > 0 && disk.kind() == SmallDisk::Kind::Seam) {
        EXPECT_EQ(disk.freeBytes(), 0); // the write was cut, not refused whole
    }
    RecordProperty("disk", kindName(disk.kind()));
}

INSTANTIATE_TEST_SUITE_P(Disks, ConvertedLogOnAFullDisk, ::testing::ValuesIn(kDiskCases), CaseName());

// On a disk with room the same conversion stores its file and its tally row.
TEST_F(BatchFixture, TheSameConversionWithRoomStoresTheFileAndTheTally)
{
    SmallDisk disk(SmallDisk::Kind::Tmpfs);
    settings().srExportDir = disk.path();
    const QString input = put(QStringLiteral("VK1AB@VKFF-0001_20240301.adi"), wwffLogOf(12));
    const BatchResult result = run({input});
    ASSERT_EQ(result.logs.size(), 1);
    EXPECT_EQ(result.logs[0].outcome, ConversionOutcome::Converted);
    EXPECT_EQ(visibleAndHidden(disk.path()), QStringList{QStringLiteral("VK1AB@VK-0001-20240301.adi")});
    EXPECT_EQ(tallyRows().size(), 1);
}

} // namespace
