#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The award programs whose references the program reads, one row each. POTA gave its references
// country prefixes (VK-0001 is now AU-0001): logs, park lists and spots may use either name,
// so a reference of one form is the same park as the reference of the other form.
struct ParkPrefix
{
    const char *wwff;        // WWFF prefix of the program's logs, "VKFF"
    const char *pota;        // POTA prefix as park lists and older logs write it, "VK"
    const char *currentPota; // POTA prefix as the POTA service names its references today, "AU"
    // The conversion of the program's WWFF logs to POTA; the code after it converts its POTA
    // logs to WWFF. 0: the program's logs are not converted (its spots are still read).
    int conversion;
};

// Every row, the converted programs first in the order of their conversion codes.
std::span<const ParkPrefix> parkPrefixes();

// The highest conversion code (codes run from 1).
int lastConversionCode();
bool isConversionCode(int iConversion);
// The program of a conversion code, or nullptr.
const ParkPrefix *prefixOfConversion(int iConversion);
// The program whose POTA prefix, in either form, is `prefix` (any case), or nullptr.
const ParkPrefix *prefixOfPota(const QString &prefix);

// The name the POTA service knows a program's prefix by: "AU" for "VK" and for "AU"; a prefix
// without a newer name is returned as given.
QString currentPotaPrefix(const QString &prefix);

// A POTA reference in both forms, the given one first ("AU-0001" gives AU-0001 and VK-0001);
// a reference of no program of the table gives itself alone.
QStringList potaReferenceForms(const QString &reference);
// The reference in its other form, or an empty text when it has none.
QString otherPotaReferenceForm(const QString &reference);
// True when both name the same POTA park (either form, any case).
bool samePotaReference(const QString &a, const QString &b);
