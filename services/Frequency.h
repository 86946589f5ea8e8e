#pragma once

#include <QString>

#include <optional>

// Frequencies as the spots show them (MHz) and as POTA, CQGMA and the loggers take them (kHz).
// A MHz text is read with "." as its decimal point whatever the locale; kHz are written with at
// most 6 significant digits in fixed notation: "7.144" gives "7144", "14.0745" gives "14074.5",
// "1296.2" gives "1296200" (never "1.2962e+06").

// A MHz text as a number; AppError "'<text>' is not a valid floating point value" when it is
// not a decimal number ("7,144", "abc", "", "inf").
double parseFrequencyMHz(const QString &text);

// The kHz of a MHz text; nullopt when the text is not a decimal number.
std::optional<double> khzNumber(const QString &mhz);
// The same; AppError as parseFrequencyMHz.
double khzOrThrow(const QString &mhz);
// A kHz number as text.
QString khzText(double khz);
// khzText(khzOrThrow(mhz)).
QString khzFromMHz(const QString &mhz);
