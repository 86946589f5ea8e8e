/*
 * Checks the ADIF reader against rules it must always keep, for use by fuzz targets. scanAdif
 * feeds the input to an AdifScanner, either through a TrickleDevice when readLimit is positive or
 * through a QBuffer otherwise. Each segment the scanner returns goes through checkedCopy, which
 * re-reads every field tag from the raw bytes and checks the offsets the reader reported against
 * it. After the loop, the segments must join back into the input, or into a prefix of it if
 * reading failed. sameScan compares two such results, and recordContacts/contactRecords split the
 * record segments into contacts and count them by mode.
 */
#include "FuzzChecks.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>

// Writes the message and optional detail to stderr and flushes it, because abort() ends the
// process without flushing stdio buffers.
void fuzzFail(const char *what, const QByteArray &detail)
{
    std::fprintf(stderr, "\n*** fuzz invariant broken: %s\n", what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "    %s\n", detail.constData());
    std::fflush(stderr);
    std::abort();
}

// Makes bytes printable for a failure message, showing at most 160 of them. Backslash is doubled,
// and bytes outside 0x20..0x7E become \xNN with two lowercase hex digits, so a newline becomes
// "\x0a". Longer input gets the suffix "...(N bytes)".
QByteArray shown(QByteArrayView bytes)
{
    constexpr qsizetype kMax = 160;
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    if (bytes.size() > kMax)
        out += "...(" + QByteArray::number(bytes.size()) + " bytes)";
    return out;
}

namespace {

// Bytes 0x7F and above pass this check; only ':', '<', '>' and bytes below 0x20 are refused in a
// name.
bool nameByteOk(char c)
{
    return c != ':' && c != '<' && c != '>' && static_cast<unsigned char>(c) >= 0x20;
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Shows up to 40 bytes starting at offset; offset must not exceed the segment's size.
QByteArray where(const AdifSegment &seg, qsizetype offset)
{
    return "at file byte " + QByteArray::number(seg.fileOffset + offset) + ": " +
           shown(seg.bytes.sliced(offset, std::min<qsizetype>(40, seg.bytes.size() - offset)));
}

// Copies the segment and checks each field the reader reported. The fields must lie in order
// without overlapping, and each must have the form '<' NAME ':' DIGITS [':' TYPE] '>' DATA. For
// example, "<CALL:5>K1ABC" has tagOffset 0, nameOffset 1, nameLength 4, digits at 6, '>' at 7 and
// dataOffset 8, with a declared length of 5.
ScannedSegment checkedCopy(const AdifSegment &seg)
{
    ScannedSegment out;
    out.kind = seg.kind;
    out.terminated = seg.terminated;
    out.fileOffset = seg.fileOffset;
    out.bytes = seg.bytes.toByteArray();
    const QByteArrayView b = seg.bytes;
    // Views of the one copy: its buffer lives as long as any copy of the segment.
    auto shared = [&out](qsizetype from, qsizetype length) {
        return QByteArray::fromRawData(out.bytes.constData() + from, length);
    };
    qsizetype pos = 0;
    for (const AdifField &f : seg.fields) {
        FUZZ_CHECK(f.tagOffset >= pos && f.tagOffset < b.size(), "reader: fields overlap or leave the segment", where(seg, pos));
        FUZZ_CHECK(b[f.tagOffset] == '<' && f.nameOffset == f.tagOffset + 1 && f.nameLength > 0, "reader: a field without '<NAME'",
                  where(seg, f.tagOffset));
        for (qsizetype i = 0; i < f.nameLength; ++i)
            FUZZ_CHECK(nameByteOk(b[f.nameOffset + i]), "reader: a field name holds ':', '<', '>' or a control byte", where(seg, f.tagOffset));
        qsizetype q = f.nameOffset + f.nameLength;
        FUZZ_CHECK(q < b.size() && b[q] == ':', "reader: no ':' after the field name", where(seg, f.tagOffset));
        ++q;
        const qsizetype digits = q;
        qint64 declared = 0;
        while (q < b.size() && b[q] >= '0' && b[q] <= '9') {
            // Once the value reaches 2^50 the remaining digits are skipped, so a very long digit
            // run cannot overflow qint64.
            if (declared < (qint64(1) << 50))
                declared = declared * 10 + (b[q] - '0');
            ++q;
        }
        FUZZ_CHECK(q > digits, "reader: a field without length digits", where(seg, f.tagOffset));
        if (f.typeLength) {
            FUZZ_CHECK(b[q] == ':' && f.typeOffset == q + 1, "reader: the type indicator is not after ':'", where(seg, f.tagOffset));
            for (qsizetype i = 0; i < f.typeLength; ++i)
                FUZZ_CHECK(isLetter(b[f.typeOffset + i]), "reader: a type indicator with a non-letter", where(seg, f.tagOffset));
            q = f.typeOffset + f.typeLength;
        }
        FUZZ_CHECK(q < b.size() && b[q] == '>' && f.dataOffset == q + 1, "reader: the tag does not end with '>' before the data",
                  where(seg, f.tagOffset));
        // The tag is measured from '<' through '>' inclusive.
        FUZZ_CHECK(f.dataOffset - f.tagOffset <= 512, "reader: a tag longer than the reader accepts", where(seg, f.tagOffset));
        // The length written in the tag is the byte length of the data handed out.
        FUZZ_CHECK(declared == qint64(f.dataLength), "reader: the data handed out is not the declared length", where(seg, f.tagOffset));
        FUZZ_CHECK(f.end() <= b.size(), "reader: a field runs past its segment", where(seg, f.tagOffset));
        // gaps holds the text before each field plus one trailing piece, so there is always one
        // more gap than there are fields, and gaps and fields together cover the whole segment.
        out.gaps.push_back(shared(pos, f.tagOffset - pos));
        ScannedField sf;
        sf.name = shared(f.nameOffset, f.nameLength);
        sf.type = shared(f.typeOffset, f.typeLength);
        sf.data = shared(f.dataOffset, f.dataLength);
        sf.tag = shared(f.tagOffset, f.dataOffset - f.tagOffset);
        sf.fileOffset = seg.fileOffset + f.tagOffset;
        out.fields.push_back(sf);
        pos = f.end();
    }
    out.gaps.push_back(shared(pos, b.size() - pos));
    // Text outside fields never holds a zero byte (the reader refuses binary files).
    for (const QByteArray &g : out.gaps)
        FUZZ_CHECK(!g.contains('\0'), "reader: a zero byte outside the fields was accepted", where(seg, 0));
    // The end marker is the last five bytes of the trailing gap, compared without regard to case,
    // so "<eor>" also counts.
    const QByteArrayView last = QByteArrayView(out.gaps.back());
    auto endsWithMarker = [&](const char *marker) {
        return last.size() >= 5 && asciiEqualsIgnoreCase(last.sliced(last.size() - 5), QByteArrayView(marker));
    };
    // A header must be terminated by <EOH>, and a terminated record by <EOR>. An unterminated
    // record (one cut off by the end of the file) must still hold a field, and a tail is text with
    // neither fields nor a marker.
    switch (seg.kind) {
    case AdifSegmentKind::Header:
        FUZZ_CHECK(seg.terminated && endsWithMarker("<EOH>"), "reader: a header that does not end with <EOH>", where(seg, 0));
        break;
    case AdifSegmentKind::Record:
        FUZZ_CHECK(!seg.terminated || endsWithMarker("<EOR>"), "reader: a terminated record that does not end with <EOR>",
                  where(seg, 0));
        FUZZ_CHECK(seg.terminated || !seg.fields.empty(), "reader: an unterminated record without fields", where(seg, 0));
        break;
    case AdifSegmentKind::Tail:
        FUZZ_CHECK(!seg.terminated && seg.fields.empty(), "reader: a tail with fields or an end marker", where(seg, 0));
        break;
    }
    FUZZ_CHECK(!seg.bytes.isEmpty(), "reader: an empty segment", where(seg, 0));
    return out;
}

} // namespace

ScanResult scanAdif(const QByteArray &bytes, qsizetype readLimit, qsizetype maxSegment)
{
    // QBuffer needs a non-const QByteArray, hence the copy; bytes itself stays untouched for the
    // comparisons at the end.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TrickleDevice trickle(bytes, readLimit);
    QIODevice &device = readLimit > 0 ? static_cast<QIODevice &>(trickle) : static_cast<QIODevice &>(buffer);

    ScanResult result;
    AdifScanner scanner(device, maxSegment);
    AdifSegment seg;
    qint64 offset = 0;
    qint64 fields = 0;
    try {
        // The segments must follow one another without gaps. Only the last segment may be
        // unterminated, and a header may only come first.
        while (scanner.next(seg)) {
            FUZZ_CHECK(seg.fileOffset == offset, "reader: a segment does not start where the previous one ended",
                      "segment at " + QByteArray::number(seg.fileOffset) + ", expected " + QByteArray::number(offset));
            if (!result.segments.empty()) {
                const ScannedSegment &prev = result.segments.back();
                FUZZ_CHECK(prev.terminated, "reader: a segment after one that ran to the end of the file",
                          "at file byte " + QByteArray::number(offset));
            }
            FUZZ_CHECK(seg.kind != AdifSegmentKind::Header || result.segments.empty(), "reader: a header after the first segment",
                      "at file byte " + QByteArray::number(offset));
            result.segments.push_back(checkedCopy(seg));
            offset += seg.bytes.size();
            fields += qint64(seg.fields.size());
        }
    } catch (const AdifError &e) {
        result.failed = true;
        result.error = e.message();
        FUZZ_CHECK(!result.error.isEmpty(), "reader: an error without a message");
    }
    result.fieldCount = scanner.fieldCount();
    result.bytesRead = scanner.bytesRead();

    // Every byte is in exactly one segment, in order: writing them back gives the input.
    QByteArray rebuilt;
    for (const ScannedSegment &s : result.segments)
        rebuilt += s.bytes;
    // After an AdifError only a prefix is required, because the reader stops at the faulty
    // segment.
    if (!result.failed) {
        FUZZ_CHECK(rebuilt == bytes, "reader: the segments do not give back the file",
                  "rebuilt " + QByteArray::number(rebuilt.size()) + " of " + QByteArray::number(bytes.size()) + " bytes");
        FUZZ_CHECK(result.bytesRead == bytes.size(), "reader: bytesRead() is not the file size");
        FUZZ_CHECK(result.fieldCount == fields, "reader: fieldCount() is not the number of fields handed out");
    } else {
        FUZZ_CHECK(bytes.startsWith(rebuilt), "reader: the segments before an error are not the start of the file");
    }
    return result;
}

// Results are compared by kind, termination, bytes, gaps and each field's tag and data; file
// offsets are not compared. With compareErrors false, two failures with different messages still
// count as the same.
bool sameScan(const ScanResult &a, const ScanResult &b, bool compareErrors)
{
    if (a.failed != b.failed || (compareErrors && a.error != b.error) || a.segments.size() != b.segments.size())
        return false;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const ScannedSegment &x = a.segments[i], &y = b.segments[i];
        if (x.kind != y.kind || x.terminated != y.terminated || x.bytes != y.bytes || x.fields.size() != y.fields.size() ||
            x.gaps != y.gaps)
            return false;
        for (size_t j = 0; j < x.fields.size(); ++j)
            if (x.fields[j].tag != y.fields[j].tag || x.fields[j].data != y.fields[j].data)
                return false;
    }
    return true;
}

// Splits a record holding several contacts. A new piece starts when CALL, QSO_DATE or TIME_ON
// repeats within the current piece, and a dated piece starts a new contact only if an earlier
// piece was dated. For example, in CALL, QSO_DATE, CALL, QSO_DATE, MODE the second CALL ends piece
// [0,2), both pieces are dated, starts becomes {0,2} and the contacts are [0,2) and [2,5). An
// undated piece joins the contact before it, and undated pieces at the start join the first dated
// one.
std::vector<RecordContact> recordContacts(const ScannedSegment &record)
{
    const std::vector<ScannedField> &fields = record.fields;
    auto isDate = [&](size_t i) { return adifNameIs(fields[i].name, "QSO_DATE"); };
    auto nonBlankDate = [&](size_t i) { return isDate(i) && !asciiTrimmed(fields[i].data).isEmpty(); };

    // Where each contact begins: the record's start, then every dated piece after the first.
    std::vector<size_t> starts{0};
    size_t pieceStart = 0;
    bool pieceDated = false, datedBefore = false;
    QList<QByteArray> seen;
    auto endPiece = [&](size_t next) {
        if (pieceDated) {
            if (datedBefore)
                starts.push_back(pieceStart);
            datedBefore = true;
        }
        pieceStart = next;
        pieceDated = false;
        seen.clear();
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        for (const char *name : {"CALL", "QSO_DATE", "TIME_ON"}) {
            if (!adifNameIs(fields[i].name, name))
                continue;
            if (seen.contains(QByteArray(name)))
                endPiece(i);
            seen << QByteArray(name);
        }
        pieceDated = pieceDated || nonBlankDate(i);
    }
    endPiece(fields.size());

    std::vector<RecordContact> contacts;
    for (size_t k = 0; k < starts.size(); ++k) {
        RecordContact c;
        c.begin = starts[k];
        c.end = k + 1 < starts.size() ? starts[k + 1] : fields.size();
        // Within each range the first non-blank QSO_DATE and the first MODE are recorded as field
        // indexes into record.fields.
        for (size_t i = c.begin; i < c.end; ++i) {
            if (c.date < 0 && nonBlankDate(i))
                c.date = int(i);
            if (c.mode < 0 && adifNameIs(fields[i].name, "MODE"))
                c.mode = int(i);
            c.hasComment = c.hasComment || adifNameIs(fields[i].name, "COMMENT");
        }
        contacts.push_back(c);
    }
    return contacts;
}

// Only contacts with a non-blank date are counted. Modes are compared trimmed and without regard
// to case, FT8 and MFSK both count as digi, and a missing or other mode adds to the total alone.
ContactTally contactRecords(const ScanResult &scan)
{
    ContactTally t;
    for (const ScannedSegment &s : scan.segments) {
        if (s.kind != AdifSegmentKind::Record)
            continue;
        for (const RecordContact &c : recordContacts(s)) {
            if (c.date < 0)
                continue;
            ++t.total;
            const QByteArrayView m = c.mode >= 0 ? asciiTrimmed(s.fields[size_t(c.mode)].data) : QByteArrayView();
            if (asciiEqualsIgnoreCase(m, "SSB"))
                ++t.ssb;
            else if (asciiEqualsIgnoreCase(m, "CW"))
                ++t.cw;
            else if (asciiEqualsIgnoreCase(m, "FM"))
                ++t.fm;
            else if (asciiEqualsIgnoreCase(m, "FT8") || asciiEqualsIgnoreCase(m, "MFSK"))
                ++t.digi;
        }
    }
    return t;
}
