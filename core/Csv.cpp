#include "core/Csv.h"

#include <QBuffer>
#include <QIODevice>

namespace Csv {

QString quoted(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString field(const QString &value, QChar separator)
{
    for (const QChar c : value)
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return quoted(value);
    return value;
}

QString line(const QStringList &values, QChar separator)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &v : values)
        fields << field(v, separator);
    return fields.join(separator);
}

BadRecord::BadRecord(qint64 line, const QString &why)
    : AppError(QStringLiteral("line %1: %2").arg(line).arg(why)), m_line(line), m_why(why)
{
}

Reader::Reader(QIODevice *device, QChar separator) : m_device(device), m_sep(separator) {}

namespace {

// How many bytes at the end of `bytes` begin a character that the next block completes.
qsizetype cutCharacter(const QByteArray &bytes)
{
    qsizetype continuation = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0 && continuation < 3; --i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if ((b & 0xC0) == 0x80) {
            ++continuation;
            continue;
        }
        const int length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        return length > continuation + 1 ? continuation + 1 : 0;
    }
    return 0;
}

} // namespace

// Reads the next block of the device into the buffer; false when nothing more came. The
// record being read stays in the buffer, so that a bad one can be left from its first line.
bool Reader::fill()
{
    if (m_eof)
        return false;
    static constexpr qint64 kBlock = 64 * 1024;
    QString text;
    while (text.isEmpty()) {
        QByteArray bytes = m_pending + m_device->read(kBlock);
        if (bytes.size() == m_pending.size()) {
            m_eof = true;
            if (m_pending.isEmpty())
                return false;
            m_pending.clear();
        } else {
            // Each block is decoded alone: a character cut by its end waits for the next one,
            // and a byte that starts no character becomes one U+FFFD, taking nothing after it
            // (a decoder that carries its state over drops the byte after it).
            const qsizetype cut = cutCharacter(bytes);
            m_pending = bytes.right(cut);
            bytes.chop(cut);
        }
        text = m_decode(bytes);
        // Every byte-order mark that starts the file is dropped (some tools write a second
        // one), also when the blocks end between them.
        if (m_first) {
            qsizetype marks = 0;
            while (marks < text.size() && text.at(marks) == QChar(0xFEFF))
                ++marks;
            text.remove(0, marks);
            m_first = text.isEmpty();
        }
    }
    if (m_recordStart > 0) {
        m_buffer.remove(0, m_recordStart);
        m_pos -= m_recordStart;
        m_recordStart = 0;
    }
    m_buffer += text;
    return true;
}

bool Reader::atEnd()
{
    return m_pos >= m_buffer.size() && !fill();
}

void Reader::refuse(const QString &why)
{
    const qint64 line = m_recordLine;
    // On from the line after the record's first line: a stray quote costs its own line only.
    m_pos = m_recordStart;
    for (;;) {
        if (atEnd())
            break;
        const QChar c = m_buffer.at(m_pos++);
        if (c == QLatin1Char('\n'))
            break;
        if (c == QLatin1Char('\r')) {
            if (!atEnd() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                ++m_pos;
            break;
        }
        // A line longer than a record may be is passed over without keeping it.
        if (m_pos - m_recordStart > kMaxRecordChars)
            m_recordStart = m_pos;
    }
    m_recordStart = m_pos;
    m_line = line + 1;
    throw BadRecord(line, why);
}

bool Reader::readRecord(QStringList &fields)
{
    fields.clear();
    // Skip blank lines between records.
    for (;;) {
        m_recordStart = m_pos;
        if (atEnd())
            return false;
        const QChar c = m_buffer.at(m_pos);
        if (c == QLatin1Char('\n')) {
            ++m_pos;
            ++m_line;
        } else if (c == QLatin1Char('\r')) {
            ++m_pos;
            if (!atEnd() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                ++m_pos;
            ++m_line;
        } else {
            break;
        }
    }
    m_recordLine = m_line;
    QString current;
    bool inQuotes = false;
    bool closed = false; // the field's closing quote was read
    for (;;) {
        if (m_pos - m_recordStart > kMaxRecordChars)
            refuse(QStringLiteral("more than %1 characters in one record").arg(kMaxRecordChars));
        if (atEnd()) {
            if (inQuotes)
                refuse(QStringLiteral("a quoted field is not closed"));
            fields << current;
            return true;
        }
        const QChar c = m_buffer.at(m_pos++);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (!atEnd() && m_buffer.at(m_pos) == QLatin1Char('"')) {
                    current += QLatin1Char('"');
                    ++m_pos;
                } else {
                    inQuotes = false;
                    closed = true;
                }
            } else {
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && (atEnd() || m_buffer.at(m_pos) != QLatin1Char('\n'))))
                    ++m_line;
                current += c;
            }
        } else if (c == m_sep) {
            if (fields.size() + 1 >= kMaxFields)
                refuse(QStringLiteral("more than %1 fields in one record").arg(kMaxFields));
            fields << current;
            current.clear();
            closed = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && !atEnd() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                ++m_pos;
            ++m_line;
            fields << current;
            return true;
        } else if (closed) {
            refuse(QStringLiteral("text after the closing quote of a field"));
        } else if (c == QLatin1Char('"') && current.isEmpty()) {
            inQuotes = true;
        } else {
            current += c;
        }
    }
}

QList<QStringList> parse(const QString &text, QChar separator)
{
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(&buffer, separator);
    QList<QStringList> records;
    QStringList fields;
    while (reader.readRecord(fields))
        records << fields;
    return records;
}

} // namespace Csv
