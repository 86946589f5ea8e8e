#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringDecoder>

class QIODevice;

// Comma-separated files as every export and import of the program writes and reads them.
// A field is quoted only when it must be (it holds the separator, a double quote or a line
// break), so every other line stays exactly as the fixed export formats give it.
namespace Csv {

// One field as written: wrapped in double quotes, inner quotes doubled, only when needed.
QString field(const QString &value, QChar separator = QLatin1Char(','));
// One field always wrapped in double quotes, inner quotes doubled.
QString quoted(const QString &value);
// The values joined by the separator, each through field(). No line end.
QString line(const QStringList &values, QChar separator = QLatin1Char(','));

// Reads records one at a time from a device (UTF-8). Quoted fields may hold the separator,
// doubled quotes and line breaks; CR LF, LF or a lone CR ends a record; a UTF-8 byte-order
// mark at the start is skipped. Blank lines give no record.
class Reader
{
public:
    explicit Reader(QIODevice *device, QChar separator = QLatin1Char(','));
    // False at the end of the input.
    bool readRecord(QStringList &fields);
    // The 1-based line on which the last record returned began.
    qint64 lineNumber() const { return m_recordLine; }

private:
    bool fill();

    QIODevice *m_device;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QChar m_sep;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_first = true;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
};

// Every record of a whole text.
QList<QStringList> parse(const QString &text, QChar separator = QLatin1Char(','));

} // namespace Csv
