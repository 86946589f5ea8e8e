/*
 * Finds a band name from the whole number of MHz of a frequency: the text is read as a C-locale
 * number, truncated towards zero and looked up in a fixed table.
 */
#include "core/Bands.h"

#include <QLocale>

#include <cmath>

namespace Bands {

namespace {

struct Band
{
    int wholeMHz;
    const char *name;
};

// Both 28 and 29 give "10M", so a whole number may repeat a name but never a row.
constexpr Band kBands[] = {
    {1, "160M"}, {3, "80M"},  {7, "40M"},  {10, "30M"}, {14, "20M"},
    {18, "17M"}, {21, "15M"}, {24, "12M"}, {28, "10M"}, {29, "10M"}, // 10 m runs to 29.7 MHz
};

} // namespace

QString bandOfWholeMHz(long long wholeMHz)
{
    for (const Band &b : kBands)
        if (b.wholeMHz == wholeMHz)
            return QString::fromLatin1(b.name);
    return QString();
}

QString bandOfMHzText(const QString &mhz, bool *ok)
{
    // "7,144" is not 7144 MHz: no group separators.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool number = false;
    const double value = c.toDouble(mhz.trimmed(), &number);
    number = number && std::isfinite(value);
    if (ok)
        *ok = number;
    // Values beyond 1e12 are refused here, so the cast to long long below stays in range.
    if (!number || std::fabs(value) > 1e12)
        return QString();
    // For example, "7.144" truncates to 7 and gives "40M"; "-7.1" truncates to -7, found in no
    // row.
    return bandOfWholeMHz(static_cast<long long>(std::trunc(value)));
}

} // namespace Bands
