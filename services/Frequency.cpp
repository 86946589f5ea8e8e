/*
 * Reads a MHz text with the C locale into a double and writes kHz back as text. parseFrequencyMHz
 * and khzNumber share mhzValue: the first throws AppError where the second gives nullopt.
 * khzFromMHz feeds the throwing reader into khzText.
 */
#include "services/Frequency.h"

#include "platform/Errors.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr int kSignificantDigits = 6;

std::optional<double> mhzValue(const QString &text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator); // "7,144" is no frequency
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

double parseFrequencyMHz(const QString &text)
{
    const std::optional<double> value = mhzValue(text);
    if (!value)
        throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *value;
}

std::optional<double> khzNumber(const QString &mhz)
{
    const std::optional<double> value = mhzValue(mhz);
    if (!value)
        return std::nullopt;
    return *value * 1000.0;
}

double khzOrThrow(const QString &mhz)
{
    return parseFrequencyMHz(mhz) * 1000.0;
}

QString khzText(double khz)
{
    if (khz == 0 || !std::isfinite(khz))
        return QStringLiteral("0");
    // Counts the digits before the point: 14074.5 has a log10 of about 4.15, so whole is 5 and one
    // decimal is kept.
    const int whole = int(std::floor(std::log10(std::fabs(khz)))) + 1;
    QString text;
    if (whole >= kSignificantDigits) {
        const double scale = std::pow(10.0, whole - kSignificantDigits);
        // Six digits or more are rounded at the sixth: 1296200 gives whole 7 and scale 10, and it
        // stays in fixed notation.
        text = QString::number(std::round(khz / scale) * scale, 'f', 0);
    } else {
        text = QString::number(khz, 'f', kSignificantDigits - whole);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString khzFromMHz(const QString &mhz)
{
    return khzText(khzOrThrow(mhz));
}
