#include "conversion/AdifScanner.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype kChunk = 1024 * 1024;
// Longest "<NAME:LENGTH:TYPE>" we accept; anything longer is text, not a tag.
constexpr qsizetype kMaxTag = 512;
// A declared length beyond this cannot be met by any file we would read.
constexpr qint64 kLengthCap = qint64(1) << 50;

AdifError zeroByteError(qint64 offset)
{
    return AdifError(
        QStringLiteral("The file holds binary data (a zero byte at byte %1): it is not an ADIF log.").arg(offset));
}

QString megabytes(qsizetype bytes)
{
    return QString::number(bytes / (1024 * 1024));
}
} // namespace

int AdifSegment::indexOf(QByteArrayView upperName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (adifNameIs(name(fields[i]), upperName))
            return int(i);
    return -1;
}

AdifScanner::AdifScanner(QIODevice &in, qsizetype maxSegment) : m_in(in), m_maxSegment(maxSegment)
{
    m_buf.resize(2 * kChunk);
}

void AdifScanner::compact()
{
    if (m_begin == 0)
        return;
    const qsizetype keep = m_end - m_begin;
    if (keep > 0)
        std::memmove(m_buf.data(), m_buf.data() + m_begin, size_t(keep));
    m_bufFileOffset += m_begin;
    m_pos -= m_begin;
    m_end -= m_begin;
    m_begin = 0;
}

bool AdifScanner::fill(qsizetype wanted)
{
    if (m_end - m_pos >= wanted)
        return true;
    if (m_eof)
        return false;
    compact();
    while (m_end - m_pos < wanted && !m_eof) {
        if (m_end - m_begin > m_maxSegment)
            throw AdifError(QStringLiteral("The record starting at byte %1 is larger than %2 MB: this is not an ADIF log.")
                                .arg(fileOffsetOf(m_begin))
                                .arg(megabytes(m_maxSegment)));
        if (qsizetype(m_buf.size()) - m_end < kChunk)
            m_buf.resize(std::max(m_buf.size() * 2, size_t(m_end + kChunk)));
        const qint64 n = m_in.read(m_buf.data() + m_end, qint64(m_buf.size()) - m_end);
        if (n < 0) {
            const QString why = m_in.errorString();
            throw AdifError(QStringLiteral("Read error at byte %1: %2").arg(fileOffsetOf(m_end)).arg(why));
        }
        if (n == 0)
            m_eof = true;
        m_end += qsizetype(n);
    }
    return m_end - m_pos >= wanted;
}

// The steps of next(). Those it runs for every field are forced inline: called, they cost
// the conversion a tenth of its speed.

// The first bytes decide whether the file starts with a header; UTF-16 is refused.
bool AdifScanner::startFile()
{
    if (!fill(1))
        return false;
    fill(2);
    if (m_end - m_pos >= 2) {
        const auto b0 = static_cast<unsigned char>(m_buf[size_t(m_pos)]);
        const auto b1 = static_cast<unsigned char>(m_buf[size_t(m_pos) + 1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            throw AdifError(
                QStringLiteral("The log is UTF-16 text, which ADIF files are not: save it as UTF-8 or ANSI text."));
    }
    m_mode = m_buf[size_t(m_pos)] == '<' ? Mode::Records : Mode::Header;
    return true;
}

Q_ALWAYS_INLINE bool AdifScanner::finish(AdifSegment &segment, AdifSegmentKind kind, bool terminated)
{
    segment.kind = kind;
    segment.terminated = terminated;
    segment.fileOffset = fileOffsetOf(m_begin);
    segment.bytes = QByteArrayView(m_buf.data() + m_begin, m_pos - m_begin);
    return true;
}

// Text between fields: moves to the next "<"; false at the end of the file.
Q_ALWAYS_INLINE bool AdifScanner::skipText()
{
    for (;;) {
        if (m_pos == m_end && !fill(1))
            return false;
        const char *p = m_buf.data() + m_pos;
        const char *e = m_buf.data() + m_end;
        // Most gaps between fields are a blank or a line break: a call of memchr costs more.
        const char *near = std::min(e, p + 4);
        while (p < near && *p != '<' && *p != '\0')
            ++p;
        if (p < near) {
            m_pos = qsizetype(p - m_buf.data());
            if (*p == '\0')
                throw zeroByteError(fileOffsetOf(m_pos));
            return true;
        }
        const auto *lt = static_cast<const char *>(std::memchr(p, '<', size_t(e - p)));
        const char *stop = lt ? lt : e;
        if (const auto *zero = static_cast<const char *>(std::memchr(p, '\0', size_t(stop - p)))) {
            m_pos = qsizetype(zero - m_buf.data());
            throw zeroByteError(fileOffsetOf(m_pos));
        }
        m_pos = qsizetype(stop - m_buf.data());
        if (lt)
            return true;
    }
}

// At "<": "<EOR>" or "<EOH>" (any case) moves past it; "<NAME:LENGTH[:TYPE]>" fills `field`
// and moves to its data; anything else is text and moves past the "<" (or past a "<...>"
// without a length).
Q_ALWAYS_INLINE AdifScanner::Tag AdifScanner::readTag(AdifField &field)
{
    if (m_end - m_pos < kMaxTag)
        fill(kMaxTag);
    const char *buf = m_buf.data();
    const qsizetype limit = std::min(m_end, m_pos + kMaxTag);
    qsizetype q = m_pos + 1;
    const qsizetype nameStart = q;
    while (q < limit) {
        const char c = buf[q];
        if (c == ':' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20)
            break;
        ++q;
    }
    const qsizetype nameLength = q - nameStart;
    if (q >= limit || nameLength == 0 || (buf[q] != ':' && buf[q] != '>')) {
        ++m_pos;
        return Tag::Text;
    }
    if (buf[q] == '>') {
        const QByteArrayView name(buf + nameStart, nameLength);
        m_pos = q + 1;
        if (adifNameIs(name, "EOR"))
            return Tag::Eor;
        if (adifNameIs(name, "EOH"))
            return Tag::Eoh;
        return Tag::Text;
    }

    // "<NAME:" then LENGTH digits, an optional ":TYPE", then ">".
    ++q;
    const qsizetype digitsStart = q;
    qint64 length = 0;
    while (q < limit && buf[q] >= '0' && buf[q] <= '9') {
        if (length < kLengthCap)
            length = length * 10 + (buf[q] - '0');
        ++q;
    }
    if (q == digitsStart || q >= limit) {
        ++m_pos;
        return Tag::Text;
    }
    qsizetype typeStart = 0, typeLength = 0;
    if (buf[q] == ':') {
        typeStart = ++q;
        while (q < limit && ((buf[q] >= 'A' && buf[q] <= 'Z') || (buf[q] >= 'a' && buf[q] <= 'z')))
            ++q;
        typeLength = q - typeStart;
        if (typeLength == 0) {
            ++m_pos;
            return Tag::Text;
        }
    }
    if (q >= limit || buf[q] != '>') {
        ++m_pos;
        return Tag::Text;
    }

    field.tagOffset = m_pos - m_begin;
    field.nameOffset = nameStart - m_begin;
    field.nameLength = nameLength;
    field.typeOffset = typeLength ? typeStart - m_begin : 0;
    field.typeLength = typeLength;
    field.dataOffset = q + 1 - m_begin;
    field.dataLength = qsizetype(std::min(length, kLengthCap));
    m_pos = q + 1;
    return Tag::Field;
}

// Moves past the field's data, reading more of the file when the buffer ends inside it.
Q_ALWAYS_INLINE void AdifScanner::readData(const AdifField &field)
{
    const qsizetype dataStart = m_pos;
    const qint64 length = field.dataLength;
    if (qint64(m_end) - dataStart >= length) {
        m_pos = dataStart + qsizetype(length);
        return;
    }
    const qint64 knownSize = m_in.isSequential() ? -1 : m_in.size();
    const qint64 dataFileOffset = fileOffsetOf(dataStart);
    const QString name = QString::fromLatin1(m_buf.data() + m_begin + field.nameOffset, field.nameLength);
    const qint64 tagFileOffset = fileOffsetOf(m_begin + field.tagOffset);
    if (knownSize >= 0 && dataFileOffset + length > knownSize)
        throw AdifError(
            QStringLiteral("Truncated field %1 at byte %2: it declares %3 bytes of data but the file ends after %4.")
                .arg(name)
                .arg(tagFileOffset)
                .arg(length)
                .arg(knownSize - dataFileOffset));
    if (length > m_maxSegment)
        throw AdifError(QStringLiteral("The field %1 at byte %2 declares %3 bytes: this is not an ADIF log.")
                            .arg(name)
                            .arg(tagFileOffset)
                            .arg(length));
    // fill() keeps the segment; the field's offsets are relative to it.
    if (!fill(qsizetype(length)))
        throw AdifError(
            QStringLiteral("Truncated field %1 at byte %2: it declares %3 bytes of data but the file ends after %4.")
                .arg(name)
                .arg(fileOffsetOf(m_begin + field.tagOffset))
                .arg(length)
                .arg(m_end - m_pos));
    m_pos += qsizetype(length);
}

bool AdifScanner::next(AdifSegment &segment)
{
    if (m_mode == Mode::Start && !startFile())
        return false;
    m_begin = m_pos;
    segment.fields.clear();
    segment.terminated = false;

    for (;;) {
        if (!skipText()) {
            if (m_pos == m_begin)
                return false;
            const bool hasFields = !segment.fields.empty();
            m_mode = Mode::Records;
            return finish(segment, hasFields ? AdifSegmentKind::Record : AdifSegmentKind::Tail, false);
        }
        AdifField field;
        switch (readTag(field)) {
        case Tag::Text: break;
        case Tag::Eor:
            m_mode = Mode::Records; // an <EOR> before any <EOH>: the log has no header
            return finish(segment, AdifSegmentKind::Record, true);
        case Tag::Eoh:
            if (m_mode == Mode::Header) {
                m_mode = Mode::Records;
                return finish(segment, AdifSegmentKind::Header, true);
            }
            break; // an <EOH> among the records is text
        case Tag::Field:
            readData(field);
            segment.fields.push_back(field);
            ++m_fieldCount;
            break;
        }
    }
}
