#include "conversion/LogName.h"

#include "conversion/ParkLookups.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Later rows win when a name holds several markers.
const ConversionDirection kDirections[] = {
    {1, "@VKFF-", "VKFF -> POTA", "1: From VKFF Park: "}, {2, "@VK-", "POTA -> VKFF", "2: From POTA Park: "},
    {3, "@KFF-", "KFF -> POTA", "3: From KFF Park: "},    {4, "@K-", "POTA -> KFF", "4: From POTA Park: "},
    {5, "@VEFF-", "VEFF -> POTA", "5: From VEFF Park: "}, {6, "@VE-", "POTA -> VEFF", "6: From POTA Park: "},
    {7, "@JAFF-", "JAFF -> POTA", "7: From JAFF Park: "}, {8, "@JA-", "POTA -> JAFF", "8: From POTA Park: "},
    {9, "@ZLFF-", "ZLFF -> POTA", "9: From ZLFF Park: "}, {10, "@ZL-", "POTA -> ZLFF", "10: From POTA Park: "},
    {11, "@4WFF-", "4WFF -> POTA", "11: From 4WFF Park: "}, {12, "@4W-", "POTA -> 4WFF", "12: From POTA Park: "},
};

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}
} // namespace

const ConversionDirection *conversionDirection(int iConversion)
{
    if (iConversion < 1 || iConversion > 12)
        return nullptr;
    return &kDirections[iConversion - 1];
}

LogName parseLogName(const QString &path)
{
    LogName n;
    n.sInFileName = QFileInfo(path).fileName().toUpper();
    for (const ConversionDirection &d : kDirections)
        if (n.sInFileName.contains(QLatin1String(d.marker)))
            n.iConversion = d.code;
    if (n.iConversion == 0)
        return n;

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
    if (n.park.size() > kParkReferenceColumnLength) {
        n.problem = QStringLiteral("The park reference in the log name is longer than the park table holds (%1 characters): ")
                        .arg(kParkReferenceColumnLength) +
                    n.park;
        return n;
    }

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
    return name.CallSign + QLatin1Char('@') + pairedReference + (name.isWwffForm() ? QLatin1Char('-') : QLatin1Char('_')) +
           name.slDate + QStringLiteral(".adi");
}
