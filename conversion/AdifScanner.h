#pragma once

#include "platform/Errors.h"

#include <QByteArrayView>
#include <QIODevice>
#include <vector>

// A log that breaks the ADIF syntax in a way we cannot read past (a field that
// runs past the end of the file, binary data, a record too large to be one).
class AdifError : public AppError
{
public:
    using AppError::AppError;
};

// One field "<NAME:LENGTH[:TYPE]>DATA". Offsets are relative to the start of
// the segment that holds the field.
struct AdifField
{
    qsizetype tagOffset = 0;  // the "<"
    qsizetype nameOffset = 0; // first byte of NAME
    qsizetype nameLength = 0;
    qsizetype typeOffset = 0; // first byte of TYPE; typeLength 0 when absent
    qsizetype typeLength = 0;
    qsizetype dataOffset = 0; // first byte after ">"
    qsizetype dataLength = 0; // LENGTH as declared
    qsizetype end() const { return dataOffset + dataLength; }
};

enum class AdifSegmentKind {
    Header, // the text and fields up to and including <EOH>
    Record, // fields up to and including <EOR> (or to the end of the file)
    Tail    // bytes after the last record that hold no field
};

// A piece of the file as the scanner hands it out: every byte of the file is
// in exactly one segment, in order, so writing all segments back gives the file.
// The bytes stay valid until the next call of AdifScanner::next().
struct AdifSegment
{
    AdifSegmentKind kind = AdifSegmentKind::Tail;
    QByteArrayView bytes;
    std::vector<AdifField> fields;
    bool terminated = false; // ended by <EOH>/<EOR> rather than by the end of the file
    qint64 fileOffset = 0;   // of bytes[0]

    QByteArrayView name(const AdifField &f) const { return bytes.sliced(f.nameOffset, f.nameLength); }
    QByteArrayView type(const AdifField &f) const { return bytes.sliced(f.typeOffset, f.typeLength); }
    QByteArrayView data(const AdifField &f) const { return bytes.sliced(f.dataOffset, f.dataLength); }
    // Index of the first field with this name (ASCII case ignored), or -1.
    int indexOf(QByteArrayView upperName) const;
};

// ASCII case-insensitive equality; ADIF names and enumerations are ASCII. Inline: the
// conversion compares a few names for every field.
inline char adifUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline bool adifNameIs(QByteArrayView name, QByteArrayView upperName)
{
    if (name.size() != upperName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (adifUpper(name[i]) != upperName[i])
            return false;
    return true;
}
inline bool asciiEqualsIgnoreCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (adifUpper(a[i]) != adifUpper(b[i]))
            return false;
    return true;
}
// Inline: the conversion trims a few fields of every record, most of them without blanks.
inline QByteArrayView asciiTrimmed(QByteArrayView v)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    qsizetype b = 0, e = v.size();
    while (b < e && blank(v[b]))
        ++b;
    while (e > b && blank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Reads an ADIF (.adi) file as a stream, following the ADIF 3 ADI syntax
// (adif.org, "ADI File Format"): a header is present when the file does not
// start with "<" and runs to <EOH>; each record ends with <EOR>; a field is
// "<NAME:LENGTH[:TYPE]>" followed by exactly LENGTH bytes of data, which may
// hold "<", ">" or line breaks. Names and <EOH>/<EOR> are matched in any case,
// LENGTH may have any number of digits. Anything between fields that is not a
// field is kept as text. Only one segment is held in memory at a time.
class AdifScanner
{
public:
    static constexpr qsizetype kDefaultMaxSegment = 16 * 1024 * 1024;

    explicit AdifScanner(QIODevice &in, qsizetype maxSegment = kDefaultMaxSegment);

    // The next segment; false at the end of the file. Throws AdifError on a
    // truncated field, binary data, an oversized record or a read error.
    bool next(AdifSegment &segment);

    qint64 bytesRead() const { return m_bufFileOffset + qint64(m_end); }
    qint64 fieldCount() const { return m_fieldCount; }

private:
    enum class Mode { Start, Header, Records };
    enum class Tag { Text, Eor, Eoh, Field };

    bool startFile();
    bool skipText();
    Tag readTag(AdifField &field);
    void readData(const AdifField &field);
    bool finish(AdifSegment &segment, AdifSegmentKind kind, bool terminated);
    bool fill(qsizetype wanted); // make m_end - m_pos >= wanted if the file allows
    void compact();
    qint64 fileOffsetOf(qsizetype bufferPos) const { return m_bufFileOffset + qint64(bufferPos); }

    QIODevice &m_in;
    qsizetype m_maxSegment;
    std::vector<char> m_buf;
    qsizetype m_begin = 0; // start of the current segment in m_buf
    qsizetype m_pos = 0;   // scan position
    qsizetype m_end = 0;   // end of valid bytes
    qint64 m_bufFileOffset = 0;
    bool m_eof = false;
    Mode m_mode = Mode::Start;
    qint64 m_fieldCount = 0;
};
