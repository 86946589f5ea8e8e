#include "core/Csv.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>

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

Reader::Reader(QIODevice *device, QChar separator) : m_device(device), m_sep(separator) {}

// Reads the next block of the device into the buffer; false when nothing more came.
bool Reader::fill()
{
    if (m_eof)
        return false;
    static constexpr qint64 kBlock = 64 * 1024;
    QString text;
    while (text.isEmpty()) {
        const QByteArray bytes = m_device->read(kBlock);
        if (bytes.isEmpty()) {
            m_eof = true;
            return false;
        }
        text = m_decoder(bytes); // keeps a character split across blocks whole
    }
    if (m_first) {
        m_first = false;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    m_buffer = m_buffer.mid(m_pos) + text;
    m_pos = 0;
    return true;
}

bool Reader::readRecord(QStringList &fields)
{
    fields.clear();
    for (;;) {
        // Skip blank lines between records.
        for (;;) {
            if (m_pos >= m_buffer.size() && !fill())
                return false;
            const QChar c = m_buffer.at(m_pos);
            if (c == QLatin1Char('\n')) {
                ++m_pos;
                ++m_line;
            } else if (c == QLatin1Char('\r')) {
                ++m_pos;
                if (m_pos >= m_buffer.size())
                    fill();
                if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                    ++m_pos;
                ++m_line;
            } else {
                break;
            }
        }
        m_recordLine = m_line;
        QString current;
        bool inQuotes = false;
        bool wasQuoted = false;
        for (;;) {
            if (m_pos >= m_buffer.size() && !fill()) {
                fields << current;
                return true;
            }
            const QChar c = m_buffer.at(m_pos++);
            if (inQuotes) {
                if (c == QLatin1Char('"')) {
                    if (m_pos >= m_buffer.size())
                        fill();
                    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == QLatin1Char('"')) {
                        current += QLatin1Char('"');
                        ++m_pos;
                    } else {
                        inQuotes = false;
                    }
                } else {
                    if (c == QLatin1Char('\n'))
                        ++m_line;
                    current += c;
                }
            } else if (c == m_sep) {
                fields << current;
                current.clear();
                wasQuoted = false;
            } else if (c == QLatin1Char('"') && current.isEmpty() && !wasQuoted) {
                inQuotes = true;
                wasQuoted = true;
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r')) {
                    if (m_pos >= m_buffer.size())
                        fill();
                    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                        ++m_pos;
                }
                ++m_line;
                fields << current;
                return true;
            } else {
                current += c;
            }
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
