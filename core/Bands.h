#pragma once

#include <QString>

// The amateur bands as the exported logs name them (ADIF band names), found from the whole
// number of MHz of a frequency. One table for every export and every logged contact.
namespace Bands {

// "160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M" or "10M" (28 and 29 MHz); empty for
// every other whole number (5 MHz, 50 MHz and up).
QString bandOfWholeMHz(long long wholeMHz);

// The band of a frequency written in MHz ("7.144"), read in the C locale and truncated towards
// zero. Empty when the text is not a number (`ok`, when given, says which) or lies in no band.
QString bandOfMHzText(const QString &mhz, bool *ok = nullptr);

} // namespace Bands
