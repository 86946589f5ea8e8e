/*
 * Holds the table of award-program prefixes and answers lookups over it: by conversion code, by
 * POTA prefix in its old or current form, and by the other form of a reference.
 * otherPotaReferenceForm splits a reference at its first hyphen, finds the row and swaps the
 * prefix, keeping lower case for a prefix that is not all upper case. potaReferenceForms and
 * samePotaReference are both built on it.
 */
#include "core/ParkPrefixes.h"

#include <algorithm>

namespace {

// The current names are those of the POTA reference list of January 2026; JA and 4W keep
// theirs until the service is seen to answer with another.
constexpr ParkPrefix kPrefixes[] = {
    {"VKFF", "VK", "AU", 1}, {"KFF", "K", "US", 3},    {"VEFF", "VE", "CA", 5}, {"JAFF", "JA", "JA", 7},
    {"ZLFF", "ZL", "NZ", 9}, {"4WFF", "4W", "4W", 11}, {"FFF", "F", "FR", 0},   {"GFF", "G", "GB", 0},
};

// The prefix part of a reference ("AU" of "AU-0001"), and the rest from its hyphen on.
bool splitReference(const QString &reference, QString &prefix, QString &rest)
{
    // No hyphen (-1) or a leading hyphen (0) gives no prefix; rest keeps the hyphen, so "AU-0001"
    // splits into "AU" and "-0001".
    const qsizetype hyphen = reference.indexOf(QLatin1Char('-'));
    if (hyphen <= 0)
        return false;
    prefix = reference.left(hyphen);
    rest = reference.mid(hyphen);
    return true;
}

} // namespace

std::span<const ParkPrefix> parkPrefixes()
{
    return kPrefixes;
}

int lastConversionCode()
{
    // A row with conversion 0 only contributes 1, so the highest converted row decides: the 4W
    // row's 11 gives 12.
    int last = 0;
    for (const ParkPrefix &p : kPrefixes)
        last = std::max(last, p.conversion + 1);
    return last;
}

bool isConversionCode(int iConversion)
{
    return prefixOfConversion(iConversion) != nullptr;
}

const ParkPrefix *prefixOfConversion(int iConversion)
{
    for (const ParkPrefix &p : kPrefixes)
        if (p.conversion > 0 && (iConversion == p.conversion || iConversion == p.conversion + 1))
            return &p;
    return nullptr;
}

const ParkPrefix *prefixOfPota(const QString &prefix)
{
    for (const ParkPrefix &p : kPrefixes)
        if (prefix.compare(QLatin1String(p.pota), Qt::CaseInsensitive) == 0 ||
            prefix.compare(QLatin1String(p.currentPota), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QString currentPotaPrefix(const QString &prefix)
{
    const ParkPrefix *p = prefixOfPota(prefix);
    return p ? QString::fromLatin1(p->currentPota) : prefix;
}

QString otherPotaReferenceForm(const QString &reference)
{
    QString prefix, rest;
    if (!splitReference(reference, prefix, rest))
        return QString();
    const ParkPrefix *p = prefixOfPota(prefix);
    // An unknown prefix, or a row whose two POTA names are the same (JA, 4W), has no other form.
    if (!p || qstrcmp(p->pota, p->currentPota) == 0)
        return QString();
    const bool old = prefix.compare(QLatin1String(p->pota), Qt::CaseInsensitive) == 0;
    QString other = QString::fromLatin1(old ? p->currentPota : p->pota);
    // Any letter that is not upper case makes the whole result lower case: "vk-0001" gives
    // "au-0001".
    if (prefix != prefix.toUpper())
        other = other.toLower();
    return other + rest;
}

QStringList potaReferenceForms(const QString &reference)
{
    QStringList forms{reference};
    const QString other = otherPotaReferenceForm(reference);
    if (!other.isEmpty())
        forms << other;
    return forms;
}

bool samePotaReference(const QString &a, const QString &b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const QString other = otherPotaReferenceForm(a);
    return !other.isEmpty() && other.compare(b, Qt::CaseInsensitive) == 0;
}
