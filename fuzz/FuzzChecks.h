#pragma once

#include "conversion/AdifScanner.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

// Shared by the fuzz targets: a broken invariant stops the process (libFuzzer keeps the
// input as a crash, the replay test fails) with a message that says what broke.
[[noreturn]] void fuzzFail(const char *what, const QByteArray &detail = QByteArray());
// The message and its detail are only worked out when the check fails.
#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            fuzzFail(__VA_ARGS__);                                                                                     \
    } while (0)

// A pipe-like device: hands out at most `limit` bytes per read and has no known size.
class TrickleDevice : public QIODevice
{
public:
    TrickleDevice(const QByteArray &bytes, qsizetype limit) : m_bytes(bytes), m_limit(limit)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>({maxSize, qint64(m_limit), qint64(m_bytes.size() - m_pos)});
        if (n > 0)
            std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += qsizetype(n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_bytes;
    qsizetype m_limit;
    qsizetype m_pos = 0;
};

// Printable form of bytes for messages: escapes, cut to a readable size.
QByteArray shown(QByteArrayView bytes);

// One field as the reader handed it out. The texts share the bytes of their segment.
struct ScannedField
{
    QByteArray name, type, data;
    QByteArray tag;          // "<NAME:LENGTH[:TYPE]>" as written
    qint64 fileOffset = 0;   // of the "<"
};

// One segment, copied once: its fields and the texts around them (gaps.size() == fields.size() + 1).
struct ScannedSegment
{
    AdifSegmentKind kind = AdifSegmentKind::Tail;
    bool terminated = false;
    qint64 fileOffset = 0;
    QByteArray bytes;
    std::vector<ScannedField> fields;
    std::vector<QByteArray> gaps;
};

struct ScanResult
{
    std::vector<ScannedSegment> segments; // those read before an error, if any
    bool failed = false;                  // AdifError
    QString error;
    qint64 fieldCount = 0;
    qint64 bytesRead = 0;
};

// Reads all of `bytes` with AdifScanner and checks every segment it hands out: fields in
// order inside the segment, each tag well formed, its declared length the byte length of
// the data handed out, ends and kinds consistent. readLimit > 0 reads through a sequential
// device that gives at most that many bytes per read (the reader then refills mid-tag and
// mid-field); maxSegment is the reader's record limit.
ScanResult scanAdif(const QByteArray &bytes, qsizetype readLimit = 0,
                    qsizetype maxSegment = AdifScanner::kDefaultMaxSegment);

// Two scans give the same segments, fields and outcome.
bool sameScan(const ScanResult &a, const ScanResult &b, bool compareErrors);

// One contact of a record: the range of its fields and, by index, its first non-blank date,
// its first mode and whether it holds a comment.
struct RecordContact
{
    size_t begin = 0, end = 0;
    int date = -1, mode = -1;
    bool hasComment = false;
};
// The contacts of a record as the conversion must read them, for its counts and its rewriting
// alike. A record with at most one non-blank QSO_DATE is one contact, read whole. One with
// several (contacts run together, an end marker missing) is cut where CALL, QSO_DATE or
// TIME_ON comes a second time within the piece being read; a contact begins at the start of
// every piece with a non-blank date but the first dated one, so pieces without a date of
// their own stay with the contact before them (or the first after them).
std::vector<RecordContact> recordContacts(const ScannedSegment &record);

// The contacts of every record (a contact counts when it has a non-blank date; its first
// mode puts it in a group).
struct ContactTally
{
    int total = 0, ssb = 0, cw = 0, fm = 0, digi = 0;
};
ContactTally contactRecords(const ScanResult &scan);
