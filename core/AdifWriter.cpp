/*
 * Collects ADIF text line by line in memory; nothing reaches disk until save() writes the joined
 * UTF-8 bytes in one step.
 */
#include "core/AdifWriter.h"

#include "core/Utils.h"

QString AdifWriter::field(const QString &name, const QString &value)
{
    // The length is the UTF-8 byte count, not QString::size(): a value "é" is one character but
    // gives "<NAME:2>é", which is what a reader of the UTF-8 file counts.
    return QLatin1Char('<') + name + QLatin1Char(':') + QString::number(value.toUtf8().size()) + QLatin1Char('>') +
           value;
}

void AdifWriter::header(const QString &firstLine, const QString &programVersion)
{
    m_lines << firstLine << field(QStringLiteral("ADIF_VER"), QStringLiteral("3.1.4"))
            << field(QStringLiteral("PROGRAMID"), QStringLiteral("Tolvar Converter"))
            << field(QStringLiteral("PROGRAMVERSION"), programVersion) << QStringLiteral("<EOH>");
}

void AdifWriter::add(const QString &name, const QString &value, bool leadingBlank)
{
    m_lines << (leadingBlank ? QStringLiteral(" ") : QString()) + field(name, value);
}

void AdifWriter::endRecord()
{
    m_lines << QStringLiteral(" <EOR>");
}

QByteArray AdifWriter::bytes() const
{
    QByteArray out;
    for (const QString &line : m_lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

void AdifWriter::save(const QString &path) const
{
    saveFileAtomically(path, bytes());
}
