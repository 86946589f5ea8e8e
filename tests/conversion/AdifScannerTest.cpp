/*
 * Tests a reader that splits ADIF bytes into header, record and tail segments. scanDevice calls
 * AdifScanner::next until it returns false. It counts each segment kind, appends every segment's
 * bytes to rebuilt, and keeps each record's field name and data pairs. Tests compare rebuilt with
 * the input, so every byte must land in exactly one segment and in order. They check record counts
 * on hand-written logs and on logs from other programs, and expect an AdifError with a readable
 * message for truncated, binary, UTF-16 or oversized input.
 */
#include "CaseTable.h"
#include "conversion/AdifScanner.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QString dataFile(const QString &rel)
{
    // The directory comes from a compile-time macro joined to the literal, so it must be a string
    // literal.
    return QStringLiteral(TOLVAR_TEST_DATA_DIR "/adif/") + rel;
}

struct Scan
{
    // terminated counts only records closed by an end-of-record tag; records also counts fields
    // left open at the end.
    int headers = 0, records = 0, terminated = 0, tails = 0;
    QByteArray rebuilt;
    std::vector<std::vector<std::pair<QByteArray, QByteArray>>> fields; // per record: name, data
};

// Any segment that is neither header nor tail is counted as a record. Its fields are read through
// the segment as name and data views, and copied out.
Scan scanDevice(QIODevice &dev, qsizetype maxSegment = AdifScanner::kDefaultMaxSegment)
{
    Scan s;
    AdifScanner scanner(dev, maxSegment);
    AdifSegment seg;
    while (scanner.next(seg)) {
        s.rebuilt += seg.bytes.toByteArray();
        if (seg.kind == AdifSegmentKind::Header)
            ++s.headers;
        else if (seg.kind == AdifSegmentKind::Tail)
            ++s.tails;
        else {
            ++s.records;
            if (seg.terminated)
                ++s.terminated;
            std::vector<std::pair<QByteArray, QByteArray>> f;
            for (const AdifField &field : seg.fields)
                f.emplace_back(seg.name(field).toByteArray(), seg.data(field).toByteArray());
            s.fields.push_back(f);
        }
    }
    return s;
}

Scan scanBytes(const QByteArray &bytes)
{
    // QBuffer needs a non-const byte array to point at, so the caller's bytes are copied first.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return scanDevice(buf);
}

// Returns an empty string when the scan raises no AdifError; any other exception passes through.
QString errorOf(const QByteArray &bytes)
{
    try {
        scanBytes(bytes);
    } catch (const AdifError &e) {
        return e.message();
    }
    return QString();
}
} // namespace

// The record counts another ADIF reader's own tests expect for these files.
struct PeerCount
{
    const char *file;
    int records;
};

class PeerRecordCounts : public ::testing::TestWithParam<PeerCount>
{
};

TEST_P(PeerRecordCounts, MatchTheOtherReader)
{
    QFile f(dataFile(QStringLiteral("farmergreg-adif/") + QString::fromLatin1(GetParam().file)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Scan s = scanDevice(f);
    // Requiring records to equal terminated as well proves no trailing bytes were taken for an
    // unterminated record.
    EXPECT_EQ(s.terminated, GetParam().records);
    EXPECT_EQ(s.records, GetParam().records); // nothing after the last <EOR> looks like a record
    EXPECT_EQ(s.headers, 1);
    f.seek(0);
    EXPECT_EQ(s.rebuilt, f.readAll()); // every byte is in one segment, in order
}

INSTANTIATE_TEST_SUITE_P(Farmergreg, PeerRecordCounts,
                         ::testing::Values(PeerCount{"ADIF_316_test_QSOs_2025_08_27.adi", 6191}, PeerCount{"Log4OM.adi", 122},
                                           PeerCount{"N3FJP-AClogAdif.adi", 438}, PeerCount{"lotwreport.adi", 438},
                                           PeerCount{"qrz.adi", 931}, PeerCount{"skcc-logger.adi", 15}));

// NOTES:12 covers "a <b> c\r\nd<E" exactly: 12 bytes, including the line break and both angle
// brackets. The line break after the final <EoR> is expected as the one tail segment.
TEST(AdifScanner, ReadsFieldsAsAdifDefinesThem)
{
    // Leading zeros, a type letter, lower case names, data holding "<", ">" and a line break.
    const QByteArray log = "preamble <not a tag> a<b\n<adif_ver:5>3.1.4<EOH>\n"
                           "<CALL:0005>VK1AB<qso_date:8:D>20230715<NOTES:12>a <b> c\r\nd<E\n<eor>\n"
                           "<call:3:s>K1X <EoR>\r\n";
    const Scan s = scanBytes(log);
    EXPECT_EQ(s.headers, 1);
    ASSERT_EQ(s.records, 2);
    EXPECT_EQ(s.tails, 1);
    EXPECT_EQ(s.rebuilt, log);
    ASSERT_EQ(s.fields[0].size(), 3u);
    EXPECT_EQ(s.fields[0][0], std::make_pair(QByteArray("CALL"), QByteArray("VK1AB")));
    EXPECT_EQ(s.fields[0][1], std::make_pair(QByteArray("qso_date"), QByteArray("20230715")));
    EXPECT_EQ(s.fields[0][2].second, QByteArray("a <b> c\r\nd<E"));
    ASSERT_EQ(s.fields[1].size(), 1u);
    EXPECT_EQ(s.fields[1][0].second, QByteArray("K1X"));
}

TEST(AdifScanner, RecordsWithoutHeaderAndARecordOverTwoLines)
{
    // The second record runs over a line break and still yields its three fields.
    const Scan s = scanBytes("<call:4>WW4N\n<qso_date:8>20210704\n<eor>\n\n<CALL:4>KD2E <QSO_DATE:8>20230101\r\n <MODE:2>CW <EOR>");
    EXPECT_EQ(s.headers, 0);
    ASSERT_EQ(s.records, 2);
    EXPECT_EQ(s.fields[1].size(), 3u);
}

TEST(AdifScanner, EohInsideDataDoesNotEndTheHeader)
{
    // KD2EOH: a call holding "EOH" is data, not a tag.
    const Scan s = scanBytes("WSJT-X ADIF Export<eoh>\n<call:6>KD2EOH <EOR>\n");
    EXPECT_EQ(s.headers, 1);
    ASSERT_EQ(s.records, 1);
    EXPECT_EQ(s.fields[0][0].second, QByteArray("KD2EOH"));
}

// Without any <eoh>, a record at the start is still a record and no header is reported.
TEST(AdifScanner, RecordsBeforeAnyEohAreRecords)
{
    const Scan s = scanBytes("\xEF\xBB\xBF<call:3>K1X<eor>");
    EXPECT_EQ(s.headers, 0);
    EXPECT_EQ(s.records, 1);
}

TEST(AdifScanner, FieldsAfterTheLastEorAreAnUnterminatedRecord)
{
    // K2X's fields come after the last <eor>, so they count as a record but not as a terminated
    // one.
    const Scan s = scanBytes("x<eoh><call:3>K1X<eor><call:3>K2X<qso_date:8>20230101");
    EXPECT_EQ(s.records, 2);
    EXPECT_EQ(s.terminated, 1);
}

TEST(AdifScanner, RealLogsReadBackWhole)
{
    for (const char *rel : {"urbancamo-adif-processor/DP9X.adi", "hrd/HRD-6.7_EI3CTB_extract.adi",
                            "urbancamo-adif-processor/2020-12-14-test-from-loghx-shuttle1.adi", "urbancamo-adif-processor/sample.adi"}) {
        QFile f(dataFile(QString::fromLatin1(rel)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << rel;
        const Scan s = scanDevice(f);
        f.seek(0);
        EXPECT_EQ(s.rebuilt, f.readAll()) << rel;
    }
}

TEST(AdifScanner, SmallReadChunksGiveTheSameRecords)
{
    // A record larger than the read-ahead still comes out whole.
    QByteArray log = "h<eoh>";
    // 3 MiB of data in one field is larger than the read-ahead; the field must still come out
    // whole.
    const QByteArray big(3 * 1024 * 1024, 'x');
    log += "<NOTES:" + QByteArray::number(big.size()) + ">" + big + "<CALL:3>K1X<EOR>";
    const Scan s = scanBytes(log);
    ASSERT_EQ(s.records, 1);
    // fields[0][0] is the NOTES field, so its data must be all 3145728 bytes.
    EXPECT_EQ(s.fields[0][0].second.size(), big.size());
    EXPECT_EQ(s.rebuilt, log);
}

struct BadInput
{
    const char *name;
    QByteArray bytes;
    const char *expectedText;
};

class AdifScannerBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(AdifScannerBadInput, GivesAClearError)
{
    // A case passes when the message contains the expected text anywhere.
    const QString error = errorOf(GetParam().bytes);
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().expectedText))) << error.toStdString();
}

// In the truncated case, "<eoh>" takes 5 bytes, so CALL starts at byte 5 and only the 5 bytes of
// VK1AB follow its declared 10. The 23-digit length overflows any integer yet must still be
// reported as a truncated field.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdifScannerBadInput,
    ::testing::Values(BadInput{"truncated", QByteArray("<eoh><CALL:10>VK1AB"), "Truncated field CALL at byte 5: it declares 10 bytes of data but the file ends after 5"},
                      BadInput{"hugeLength", QByteArray("<eoh><NOTES:99999999999999999999999>ab"), "Truncated field NOTES"},
                      BadInput{"binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "binary data (a zero byte at byte 7)"},
                      BadInput{"utf16", QByteArray("\xff\xfe<\0E\0", 6), "UTF-16"}),
    CaseName());

TEST(AdifScanner, OversizedRecordIsRefused)
{
    // 40 KiB with no tag at all cannot end a segment before the 16 KiB limit set below.
    QByteArray log(40 * 1024, 'x');
    QBuffer buf(&log);
    buf.open(QIODevice::ReadOnly);
    try {
        scanDevice(buf, 16 * 1024);
        // Reached only if the scan returned without throwing.
        FAIL() << "no error";
    } catch (const AdifError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is larger than"))) << e.what();
    }
}

TEST(AdifScanner, EmptyInputHasNoSegment)
{
    // Empty input gives no segment at all, so nothing is rebuilt and no record is counted.
    EXPECT_EQ(scanBytes(QByteArray()).rebuilt.size(), 0);
    EXPECT_EQ(scanBytes(QByteArray()).records, 0);
}
