/*
 * Reads a log's file name into its call sign, park, date and conversion code, and builds the names
 * derived from it. A table built once from the prefix table gives each conversion code its
 * direction and lists the "@PREFIX-" markers whose presence in the upper-cased name picks the
 * code. parseLogName then splits the rest of the name by the separator of that code's form. A name
 * with no marker is still searched for a known park, so that the problem text can show the name it
 * should have had.
 */
#include "conversion/LogName.h"

#include "conversion/ParkLookups.h"
#include "core/ParkPrefixes.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// One substring that selects a conversion code when it is found in the name.
struct Marker
{
    QString text; // searched in the upper-cased file name
    int code;
};

// The directions and markers of the prefix table. Later markers win when a name holds several.
struct Directions
{
    QList<ConversionDirection> directions; // by code, from 1
    QList<Marker> markers;
};

const Directions &directions()
{
    // Built on first use and kept for the program's life. A prefix with conversion code c fills
    // slot c-1 (its WWFF logs to POTA) and slot c (its POTA logs to WWFF), so for c = 1 slots 0
    // and 1 hold codes 1 and 2. Slots that no prefix fills keep code 0.
    static const Directions d = [] {
        Directions out;
        out.directions.resize(lastConversionCode());
        for (const ParkPrefix &p : parkPrefixes()) {
            if (p.conversion <= 0)
                continue;
            const QString wwff = QString::fromLatin1(p.wwff);
            const int toPota = p.conversion, toWwff = p.conversion + 1;
            out.directions[toPota - 1] = {toPota, wwff + QStringLiteral(" -> POTA"),
                                          QStringLiteral("%1: From %2 Park: ").arg(toPota).arg(wwff)};
            out.directions[toWwff - 1] = {toWwff, QStringLiteral("POTA -> ") + wwff,
                                          QStringLiteral("%1: From POTA Park: ").arg(toWwff)};
            // The WWFF marker picks the to-POTA code and the POTA marker picks the to-WWFF one. A
            // prefix whose current POTA prefix differs also gets a marker for that prefix, with
            // the same to-WWFF code.
            out.markers << Marker{QLatin1Char('@') + wwff + QLatin1Char('-'), toPota}
                        << Marker{QLatin1Char('@') + QLatin1String(p.pota) + QLatin1Char('-'), toWwff};
            if (qstrcmp(p.pota, p.currentPota) != 0)
                out.markers << Marker{QLatin1Char('@') + QLatin1String(p.currentPota) + QLatin1Char('-'), toWwff};
        }
        return out;
    }();
    return d;
}

// Only upper-case letters are accepted, because the name has already been upper-cased.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// What a name without a marker still tells: the first park of a converted program in it, in
// either form, the call sign before its "@" and a YYYYMMDD date.
NameHint hintOf(const QString &upperName)
{
    NameHint hint;
    // A reference is letters or digits, a hyphen and digits, not inside a longer run: in
    // "X@VKFF-0012_20210704" it matches "VKFF-0012". The search stops at the first match whose
    // prefix equals a converted prefix's WWFF prefix, or whose POTA lookup gives that prefix.
    static const QRegularExpression refRe(QStringLiteral("(?<![A-Z0-9])([A-Z0-9]+)-([0-9]+)(?![0-9])"));
    for (auto it = refRe.globalMatch(upperName); it.hasNext() && hint.park.isEmpty();) {
        const QRegularExpressionMatch m = it.next();
        const QString prefix = m.captured(1);
        for (const ParkPrefix &p : parkPrefixes()) {
            if (p.conversion <= 0)
                continue;
            const bool wwff = prefix == QLatin1String(p.wwff);
            if (wwff || prefixOfPota(prefix) == &p) {
                hint.park = m.captured(0);
                hint.wwffForm = wwff;
                break;
            }
        }
    }
    // Without a known park there is nothing to suggest, so the call sign and date stay empty.
    if (hint.park.isEmpty())
        return hint;
    // A call sign: letters, digits and "/", with a letter and a digit.
    const QString call = upperName.left(upperName.indexOf(QLatin1Char('@')));
    static const QRegularExpression callRe(QStringLiteral("^[A-Z0-9/]+$"));
    static const QRegularExpression letter(QStringLiteral("[A-Z]")), digit(QStringLiteral("[0-9]"));
    if (callRe.match(call).hasMatch() && call.contains(letter) && call.contains(digit))
        hint.callSign = call;
    static const QRegularExpression dateRe(QStringLiteral("(?<![0-9])([0-9]{8})(?![0-9])"));
    // The first eight-digit run that is a real calendar date is taken, so "20211332" is passed
    // over.
    for (auto it = dateRe.globalMatch(upperName); it.hasNext();) {
        const QString date = it.next().captured(1);
        if (QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid()) {
            hint.date = date;
            break;
        }
    }
    return hint;
}
} // namespace

const ConversionDirection *conversionDirection(int iConversion)
{
    // Codes outside the range return nullptr before the table is indexed.
    if (!isConversionCode(iConversion))
        return nullptr;
    return &directions().directions.at(iConversion - 1);
}

QString expectedLogName(const NameHint &hint)
{
    // Placeholders fill what the hint lacks. The separator before the date follows the hint's
    // form: "_" for WWFF and "-" for POTA.
    return (hint.callSign.isEmpty() ? QStringLiteral("CALLSIGN") : hint.callSign) + QLatin1Char('@') + hint.park +
           (hint.wwffForm ? QLatin1Char('_') : QLatin1Char('-')) +
           (hint.date.isEmpty() ? QStringLiteral("YYYYMMDD") : hint.date) + QStringLiteral(".adi");
}

QString wrongFormProblem(const QString &expected)
{
    return QStringLiteral("The log name is not in the form the conversion reads: expected ") + expected;
}

LogName parseLogName(const QString &path)
{
    LogName n;
    n.sInFileName = QFileInfo(path).fileName().toUpper();
    // Every marker is tried and each one found overwrites the code of the one before, so table
    // order decides when a name holds several.
    for (const Marker &m : directions().markers)
        if (n.sInFileName.contains(m.text))
            n.iConversion = m.code;
    // With no marker, the problem is set only when a known park was still found, so names
    // unrelated to the conversions come back with an empty problem.
    if (n.iConversion == 0) {
        n.hint = hintOf(n.sInFileName);
        if (!n.hint.park.isEmpty())
            n.problem = wrongFormProblem(expectedLogName(n.hint));
        return n;
    }

    // Every marker starts with "@", so a found marker means an "@" exists here. The call sign is
    // everything before the first one.
    const qsizetype at = n.sInFileName.indexOf(QLatin1Char('@'));
    n.CallSign = n.sInFileName.left(at);
    const QString rest = n.sInFileName.mid(at + 1);

    // WWFF form: the park runs to "_"; POTA form: to the hyphen after its number.
    qsizetype dateStart = -1;
    if (n.isWwffForm()) {
        const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
        if (underscore >= 0) {
            n.park = rest.left(underscore);
            dateStart = underscore + 1;
        }
    } else {
        // The park's number runs to the first character that is no letter or digit; any one such
        // character ("-", "_", ...) may stand before the date, but not the extension's dot.
        const qsizetype first = rest.indexOf(QLatin1Char('-'));
        if (first >= 0) {
            qsizetype end = first + 1;
            while (end < rest.size() && isAsciiLetterOrDigit(rest.at(end)))
                ++end;
            if (end < rest.size() && rest.at(end) != QLatin1Char('.')) {
                n.park = rest.left(end);
                dateStart = end + 1;
            }
        }
    }
    // The park falls back to the text before the extension, so the caller still sees it beside the
    // problem.
    if (dateStart < 0) {
        n.park = rest.section(QLatin1Char('.'), 0, 0);
        n.problem = n.isWwffForm() ? QStringLiteral("The log name has no \"_\" between the park and the date (YYYYMMDD)")
                                   : QStringLiteral("The log name has no \"-\" between the park and the date (YYYYMMDD)");
        return n;
    }

    static const QRegularExpression parkRe(QStringLiteral("^[A-Z0-9]+-[A-Z0-9]+$"));
    if (!parkRe.match(n.park).hasMatch()) {
        n.problem = QStringLiteral("The log name holds no valid park reference: ") + n.park;
        return n;
    }
    // A longer reference could not be stored in the park table's column.
    if (n.park.size() > kParkReferenceColumnLength) {
        n.problem = QStringLiteral("The park reference in the log name is longer than the park table holds (%1 characters): ")
                        .arg(kParkReferenceColumnLength) +
                    n.park;
        return n;
    }

    // Exactly eight characters are taken. The date is parsed only when all eight are digits and no
    // ninth digit follows, so "202107041" is refused. An unparsed date stays invalid and sets the
    // problem.
    n.slDate = rest.mid(dateStart, 8);
    const QString after = rest.mid(dateStart + 8, 1);
    static const QRegularExpression dateRe(QStringLiteral("^[0-9]{8}$"));
    if (dateRe.match(n.slDate).hasMatch() && !(after.size() == 1 && after.at(0).isDigit()))
        n.date = QDate::fromString(n.slDate, QStringLiteral("yyyyMMdd"));
    if (!n.date.isValid())
        n.problem = QStringLiteral("The date in the log name is not a valid YYYYMMDD date: ") + rest.mid(dateStart).section(QLatin1Char('.'), 0, 0);
    return n;
}

QString convertedFileName(const LogName &name, const QString &pairedReference)
{
    // The separator flips with the form. A WWFF-form name gets "-" as a POTA log does, and a
    // POTA-form name gets "_" as a WWFF log does. It sits between the paired reference and the
    // unchanged date text.
    return name.CallSign + QLatin1Char('@') + pairedReference + (name.isWwffForm() ? QLatin1Char('-') : QLatin1Char('_')) +
           name.slDate + QStringLiteral(".adi");
}
