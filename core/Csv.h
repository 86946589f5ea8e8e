#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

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

// A record that cannot be read: a quoted field that never closes, text after a closing
// quote, or more fields or characters than any real file holds.
class BadRecord : public AppError
{
public:
    BadRecord(qint64 line, const QString &why);
    qint64 line() const { return m_line; }
    const QString &why() const { return m_why; }

private:
    qint64 m_line;
    QString m_why;
};

// Reads records one at a time from a device (UTF-8, an invalid byte read as U+FFFD). Quoted
// fields may hold the separator, doubled quotes and line breaks; CR LF, LF or a lone CR ends a
// record; UTF-8 byte-order marks at the start are skipped. Blank lines give no record.
class Reader
{
public:
    // Far above any file the program reads; they bound what one record may cost.
    static constexpr qsizetype kMaxFields = 10000;
    static constexpr qsizetype kMaxRecordChars = 1024 * 1024;

    explicit Reader(QIODevice *device, QChar separator = QLatin1Char(','));
    // False at the end of the input. A record that cannot be read throws BadRecord; the
    // reader then goes on at the line after the one that record began on, so a caller that
    // catches it can read the rest.
    bool readRecord(QStringList &fields);
    // The 1-based line on which the last record returned began.
    qint64 lineNumber() const { return m_recordLine; }

private:
    bool fill();
    bool atEnd();
    [[noreturn]] void refuse(const QString &why);

    QIODevice *m_device;
    QChar m_sep;
    QByteArray m_pending; // the start of a character cut by the end of a block
    // Without state, and keeping a byte-order mark that starts a block: only the file's own
    // first one is dropped.
    QStringDecoder m_decode{QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QString m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_recordStart = 0; // kept in the buffer until the record is read
    bool m_eof = false;
    bool m_first = true;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
};

// Every record of a whole text.
QList<QStringList> parse(const QString &text, QChar separator = QLatin1Char(','));

} // namespace Csv
