#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes ADIF text (the .adi form: "<NAME:length>value" fields, "<EOH>" after the header and
// "<EOR>" after each record) as a list of lines, one field a line. Lengths count the bytes
// of the value in UTF-8, the encoding the files are written in. The lines are joined with
// CR LF, each ended by one, when the text is taken.
class AdifWriter
{
public:
    // "<NAME:length>value".
    static QString field(const QString &name, const QString &value);

    // The header every export of the program starts with: the given first line, the ADIF
    // version, the program's name and version, then "<EOH>".
    void header(const QString &firstLine, const QString &programVersion);

    // One field on a line of its own: " <NAME:length>value", or without the leading blank.
    void add(const QString &name, const QString &value, bool leadingBlank = true);
    // A line as it is.
    void addLine(const QString &line) { m_lines << line; }
    // " <EOR>": the end of a record.
    void endRecord();

    const QStringList &lines() const { return m_lines; }
    // The lines in UTF-8, each ended by CR LF.
    QByteArray bytes() const;
    // Writes bytes() to a file through a temporary file. Throws AppError when it cannot.
    void save(const QString &path) const;

private:
    QStringList m_lines;
};
