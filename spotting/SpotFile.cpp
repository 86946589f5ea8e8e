/*
 * Converts a spot table into the text of the spot file and back, and reads or writes that file by
 * path. spotFileBytes writes a header of field names, then one line per row with the time, the ID,
 * twelve escaped text fields and the Worked count. parseSpotFile maps each header name to a field
 * index and fills one SpotRecord per line by reversing those conversions. The helpers at the top
 * handle times, empty cells and the % escapes.
 */
#include "spotting/SpotFile.h"

#include "core/Csv.h"
#include "core/Utils.h"
#include "platform/Errors.h"

#include <QFile>
#include <QTimeZone>

namespace {

const QChar Sep = QLatin1Char('|');

QString timeText(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    const QDateTime utc = t.toUTC();
    // At exactly 00:00:00 UTC only the 10-character date is written, and timeFromText tells the
    // two forms apart by that length.
    if (utc.time() == QTime(0, 0))
        return utc.toString(QStringLiteral("yyyy-MM-dd"));
    return utc.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ok is false only for a non-empty text that matches neither form; an empty text gives an invalid
// time with ok true.
QDateTime timeFromText(const QString &text, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return {};
    QDateTime t;
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            t = QDateTime(d, QTime(0, 0), QTimeZone::utc());
    } else {
        t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (t.isValid())
            t.setTimeZone(QTimeZone::utc());
    }
    *ok = t.isValid();
    return t;
}

QString cell(const QString &value)
{
    // Empty values are written with no quotes at all.
    return value.isEmpty() ? QString() : Csv::quoted(value);
}

[[noreturn]] void notASpotFile(const QString &why)
{
    throw AppError(QStringLiteral("Not a spot file: ") + why);
}

} // namespace

QString escapeSpotText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%%"); break;
        case '\n': out += QStringLiteral("%n"); break;
        case '\r': out += QStringLiteral("%c"); break;
        case 0: out += QStringLiteral("%0"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeSpotText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone % at the very end has nothing after it to escape and is kept.
        if (c != QLatin1Char('%') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'c': out += QLatin1Char('\r'); break;
        case '0': out += QChar(0); break;
        case '%': out += QLatin1Char('%'); break;
        default: out += c; out += e; // not one of ours: kept as it stands
        }
    }
    return out;
}

QByteArray spotFileBytes(const SpotTable &table)
{
    QStringList header;
    for (const QString &name : SpotRecord::fieldNames())
        header << Csv::quoted(name);
    QString text = header.join(Sep) + QStringLiteral("\r\n");
    for (const SpotRecord &r : table.rows()) {
        QStringList cells;
        cells << cell(timeText(r.actTime)) << cell(QString::number(r.actID));
        // Fields 2 to 13 are the twelve text fields, and each is escaped so that no line feed or
        // carriage return reaches the line.
        for (int i = 2; i < 14; ++i)
            cells << cell(escapeSpotText(r.value(i).toString()));
        // An unset Worked is written as an empty cell, not as 0.
        cells << cell(r.Worked ? QString::number(*r.Worked) : QString());
        text += cells.join(Sep) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

SpotTable parseSpotFile(const QByteArray &bytes)
{
    const QList<QStringList> records = Csv::parse(QString::fromUtf8(bytes), Sep);
    if (records.isEmpty())
        notASpotFile(QStringLiteral("no header line"));
    // Columns found by name, so the reader does not depend on their order.
    QList<int> fieldOfColumn;
    // A name that is no field gives -1, and its column is skipped. If a name is given twice, the
    // later column wins.
    for (const QString &name : records.first())
        fieldOfColumn << SpotRecord::fieldIndex(name);
    if (!fieldOfColumn.contains(0))
        notASpotFile(QStringLiteral("no actTime column"));

    SpotTable table;
    for (qsizetype row = 1; row < records.size(); ++row) {
        const QStringList &cells = records.at(row);
        SpotRecord r;
        // Cells past the header's width are ignored, and missing cells leave the record's
        // defaults.
        for (qsizetype col = 0; col < cells.size() && col < fieldOfColumn.size(); ++col) {
            const QString &v = cells.at(col);
            bool ok = true;
            switch (const int f = fieldOfColumn.at(col)) {
            case -1: break;
            case 0: r.actTime = timeFromText(v, &ok); break;
            // An empty ID reads as 0 and an empty Worked stays unset; any other text must parse as
            // a number.
            case 1: r.actID = v.isEmpty() ? 0 : v.toInt(&ok); break;
            case 14:
                if (!v.isEmpty())
                    r.Worked = v.toShort(&ok);
                break;
            default: {
                const QString text = unescapeSpotText(v);
                // fieldIndex gives 2 to 13 here, so f - 2 picks one of these twelve in field
                // order.
                QString *targets[] = {&r.actSiteID,   &r.actCallSign, &r.actName,     &r.actMode,
                                      &r.actFreq,     &r.actClass,    &r.altClass,    &r.actLocation,
                                      &r.altLocation, &r.actComments, &r.actSpotter,  &r.WWFFid};
                *targets[f - 2] = text;
            }
            }
            if (!ok)
                notASpotFile(QStringLiteral("line %1: \"%2\" is not a valid %3")
                                 .arg(row + 1)
                                 .arg(v, SpotRecord::fieldNames().at(fieldOfColumn.at(col))));
        }
        // insert places each row by its time, so the table is newest first whatever the order of
        // the lines.
        table.insert(std::move(r));
    }
    return table;
}

QString spotFilePath(const QString &folder)
{
    return folder + QLatin1Char('/') + SpotFileName;
}

void writeSpotFile(const SpotTable &table, const QString &path)
{
    saveFileAtomically(path, spotFileBytes(table));
}

SpotTable readSpotFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    return parseSpotFile(f.readAll());
}
