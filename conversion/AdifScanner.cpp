#include "AdifScanner.h"

#include <cstring>

namespace {
constexpr qsizetype kChunk = 1024 * 1024;
// Longest "<NAME:LENGTH:TYPE>" we accept; anything longer is text, not a tag.
constexpr qsizetype kMaxTag = 512;
// A declared length beyond this cannot be met by any file we would read.
constexpr qint64 kLengthCap = qint64(1) << 50;

inline char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

QString megabytes(qsizetype bytes)
{
    return QString::number(bytes / (1024 * 1024));
}
} // namespace

bool asciiEqualsIgnoreCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

bool adifNameIs(QByteArrayView name, QByteArrayView upperName)
{
    if (name.size() != upperName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (upperAscii(name[i]) != upperName[i])
            return false;
    return true;
}

QByteArrayView asciiTrimmed(QByteArrayView v)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    qsizetype b = 0, e = v.size();
    while (b < e && blank(v[b]))
        ++b;
    while (e > b && blank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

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

bool AdifScanner::next(AdifSegment &segment)
{
    if (m_mode == Mode::Start) {
        if (!fill(1))
            return false;
        fill(2);
        if (m_end - m_pos >= 2) {
            const auto b0 = static_cast<unsigned char>(m_buf[size_t(m_pos)]);
            const auto b1 = static_cast<unsigned char>(m_buf[size_t(m_pos) + 1]);
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
                throw AdifError(QStringLiteral("The log is UTF-16 text, which ADIF files are not: save it as UTF-8 or ANSI text."));
        }
        m_mode = m_buf[size_t(m_pos)] == '<' ? Mode::Records : Mode::Header;
    }
    m_begin = m_pos;
    segment.fields.clear();
    segment.terminated = false;

    auto finish = [&](AdifSegmentKind kind, bool terminated) {
        segment.kind = kind;
        segment.terminated = terminated;
        segment.fileOffset = fileOffsetOf(m_begin);
        segment.bytes = QByteArrayView(m_buf.data() + m_begin, m_pos - m_begin);
        return true;
    };

    for (;;) {
        // Text between fields: look for the next "<".
        for (;;) {
            if (m_pos == m_end && !fill(1)) {
                if (m_pos == m_begin)
                    return false;
                const bool hasFields = !segment.fields.empty();
                m_mode = Mode::Records;
                return finish(hasFields ? AdifSegmentKind::Record : AdifSegmentKind::Tail, false);
            }
            const char *p = m_buf.data() + m_pos;
            const char *e = m_buf.data() + m_end;
            while (p < e && *p != '<' && *p != '\0')
                ++p;
            m_pos = qsizetype(p - m_buf.data());
            if (p < e) {
                if (*p == '\0')
                    throw AdifError(QStringLiteral("The file holds binary data (a zero byte at byte %1): it is not an ADIF log.")
                                        .arg(fileOffsetOf(m_pos)));
                break;
            }
        }

        // At "<": is it a tag?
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
            ++m_pos; // plain text
            continue;
        }
        if (buf[q] == '>') {
            const QByteArrayView name(buf + nameStart, nameLength);
            m_pos = q + 1;
            if (adifNameIs(name, "EOR")) {
                m_mode = Mode::Records; // an <EOR> before any <EOH>: the log has no header
                return finish(AdifSegmentKind::Record, true);
            }
            if (adifNameIs(name, "EOH") && m_mode == Mode::Header) {
                m_mode = Mode::Records;
                return finish(AdifSegmentKind::Header, true);
            }
            continue; // another "<...>" without a length is text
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
            continue;
        }
        qsizetype typeStart = 0, typeLength = 0;
        if (buf[q] == ':') {
            typeStart = ++q;
            while (q < limit && ((buf[q] >= 'A' && buf[q] <= 'Z') || (buf[q] >= 'a' && buf[q] <= 'z')))
                ++q;
            typeLength = q - typeStart;
            if (typeLength == 0) {
                ++m_pos;
                continue;
            }
        }
        if (q >= limit || buf[q] != '>') {
            ++m_pos;
            continue;
        }
        length = std::min(length, kLengthCap);

        AdifField f;
        f.tagOffset = m_pos - m_begin;
        f.nameOffset = nameStart - m_begin;
        f.nameLength = nameLength;
        f.typeOffset = typeLength ? typeStart - m_begin : 0;
        f.typeLength = typeLength;
        f.dataOffset = q + 1 - m_begin;
        f.dataLength = qsizetype(length);

        const qsizetype dataStart = q + 1;
        const qint64 available = qint64(m_end) - dataStart;
        if (available < length) {
            const qint64 knownSize = m_in.isSequential() ? -1 : m_in.size();
            const qint64 dataFileOffset = fileOffsetOf(dataStart);
            const QString name = QString::fromLatin1(buf + nameStart, nameLength);
            if (knownSize >= 0 && dataFileOffset + length > knownSize)
                throw AdifError(QStringLiteral("Truncated field %1 at byte %2: it declares %3 bytes of data but the file ends after %4.")
                                    .arg(name)
                                    .arg(fileOffsetOf(m_pos))
                                    .arg(length)
                                    .arg(knownSize - dataFileOffset));
            if (length > m_maxSegment)
                throw AdifError(QStringLiteral("The field %1 at byte %2 declares %3 bytes: this is not an ADIF log.")
                                    .arg(name)
                                    .arg(fileOffsetOf(m_pos))
                                    .arg(length));
            m_pos = dataStart; // fill() keeps the segment, offsets are relative to it
            if (!fill(qsizetype(length))) {
                throw AdifError(QStringLiteral("Truncated field %1 at byte %2: it declares %3 bytes of data but the file ends after %4.")
                                    .arg(name)
                                    .arg(fileOffsetOf(m_begin + f.tagOffset))
                                    .arg(length)
                                    .arg(m_end - m_pos));
            }
            m_pos += qsizetype(length);
        } else {
            m_pos = dataStart + qsizetype(length);
        }
        segment.fields.push_back(f);
        ++m_fieldCount;
    }
}
