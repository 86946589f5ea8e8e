/*
 * Answers park-pair questions during a log conversion: the WWFF reference for a POTA park, the
 * POTA reference for a WWFF park, and the QSL messages. lookup upper-cases the key and gets rows
 * through rowsForAnyForm. For POTA keys, rowsForAnyForm also tries otherPotaReferenceForm. Rows
 * come from ParkPairSource and are remembered in one cache per direction until beginLog clears
 * them. lookup writes to the activity log, adds ambiguous and missing parks to the error list and,
 * while bSource is set, updates the activation captions and aParkName. The answer is a real
 * reference, a placeholder or a dummy; the Get…IDK wrappers keep only its text.
 */
#include "conversion/ParkLookups.h"

#include "core/ActivityLog.h"
#include "core/ParkPrefixes.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// Dummies carry the prefix that park lists write their placeholders with.
QString prefixOf(int iConversion)
{
    const ParkPrefix *p = prefixOfConversion(iConversion);
    // An unknown conversion code gives no prefix, and dummyReferenceFor then answers an empty
    // string.
    return p ? QString::fromLatin1(p->pota) : QString();
}

bool anyRealPair(const QList<ParkPairRow> &rows)
{
    // True as soon as one row pairs with a real reference; rows that hold only "-0000"
    // placeholders do not count.
    return std::any_of(rows.cbegin(), rows.cend(),
                       [](const ParkPairRow &r) { return !isPlaceholderReference(r.reference); });
}

QString stripCommas(QString s)
{
    s.remove(QLatin1Char(','));
    return s;
}

bool usableKey(const QString &key)
{
    // The source is never asked for empty keys, keys longer than the column, or placeholders,
    // since none of these can find a real pair.
    return !key.isEmpty() && key.size() <= kParkReferenceColumnLength && !isPlaceholderReference(key);
}
} // namespace

bool isPlaceholderReference(const QString &reference)
{
    // Trimmed and case-insensitive, so " vkff-0000" also counts as a placeholder.
    return reference.trimmed().endsWith(QLatin1String("-0000"), Qt::CaseInsensitive);
}

bool looksLikeParkReference(const QString &reference)
{
    // The pattern is anchored at both ends. "VK-0123" matches; "VK-0123A", "VK 0123" and
    // "VK--0123" do not. The static compiles it once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]+-[0-9]+$"));
    return re.match(reference).hasMatch();
}

QString dummyReferenceFor(int iConversion)
{
    const QString prefix = prefixOf(iConversion);
    if (prefix.isEmpty())
        return QString();
    // The parity of the code picks the form. With a prefix of VK, code 3 gives "VK-0000" and code
    // 4 gives "VKFF-0000".
    return prefix + (iConversion % 2 ? QStringLiteral("-0000") : QStringLiteral("FF-0000"));
}

ParkLookups::ParkLookups(ParkPairSource &source, ErrorList &errors, ConversionObserver &observer)
    : m_source(source), m_errors(errors), m_observer(observer)
{
}

void ParkLookups::beginLog()
{
    m_potaCache.clear();
    m_wwffCache.clear();
}

QList<ParkPairRow> ParkLookups::rowsFor(Direction dir, const QString &upperKey)
{
    // Unusable keys answer empty and are not cached.
    if (!usableKey(upperKey))
        return {};
    // m_potaCache is keyed by WWFF references and holds their POTA rows; m_wwffCache is the
    // reverse.
    auto &cache = dir == Direction::ToPota ? m_potaCache : m_wwffCache;
    auto it = cache.constFind(upperKey);
    if (it != cache.constEnd())
        return *it;
    QList<ParkPairRow> rows = dir == Direction::ToPota ? m_source.potaForWwff(upperKey) : m_source.wwffForPota(upperKey);
    // Empty results are cached too, so a park that is missing is queried only once per log.
    cache.insert(upperKey, rows);
    return rows;
}

// A POTA reference finds its park under either form; the form that pairs it wins.
QList<ParkPairRow> ParkLookups::rowsForAnyForm(Direction dir, const QString &upperKey, QString &foundKey)
{
    foundKey = upperKey;
    QList<ParkPairRow> rows = rowsFor(dir, upperKey);
    // Only POTA keys, which are looked up for WWFF, have a second form. A real pair in the given
    // form ends the search.
    if (dir == Direction::ToPota || anyRealPair(rows))
        return rows;
    const QString other = otherPotaReferenceForm(upperKey);
    if (other.isEmpty())
        return rows;
    QList<ParkPairRow> otherRows = rowsFor(dir, other);
    // The other form wins when it has a real pair, or when the given form found nothing and the
    // other found only placeholders. In every other case the given form's rows stay, even if they
    // hold only placeholders.
    if (anyRealPair(otherRows) || (rows.isEmpty() && !otherRows.isEmpty())) {
        foundKey = other;
        return otherRows;
    }
    return rows;
}

PairAnswer ParkLookups::lookup(Direction dir, const QString &key, const QString &callSign, int iConversion)
{
    ActivityLog &log = activityLog();
    // A park-to-park log asks this for every such contact: lines nobody keeps are not built.
    const bool logging = !log.discardsLines();
    const bool toPota = dir == Direction::ToPota;
    // A dummy exists only where the direction matches the code's parity, as in dummyReferenceFor.
    // Code 3 toward POTA gets the POTA dummy; code 3 toward WWFF gets an empty one.
    const bool codeHasDummy = toPota ? (iConversion % 2 == 1) : (iConversion % 2 == 0);
    QString dummy = codeHasDummy ? dummyReferenceFor(iConversion) : QString();
    // With brInsertDummy off, a missing park keeps its own reference as the result instead of a
    // dummy.
    if (!brInsertDummy)
        dummy = key;

    if (logging)
        log.append((toPota ? QStringLiteral("Retrieving POTA ID for WWFF park ") : QStringLiteral("Retrieving WWFF ID for POTA park ")) + key);
    QString foundKey;
    const QList<ParkPairRow> rows = rowsForAnyForm(dir, key.toUpper(), foundKey);

    if (rows.size() > 1) {
        if (logging) {
            log.append(separatorLine29());
            log.append(QStringLiteral("Multiple Parks for park: ") + key);
        }
        // Only POTA-to-WWFF ambiguity is added to the error list, with one entry per candidate.
        // Toward POTA, multiples are only logged. Either way the first row is used.
        if (!toPota) {
            for (const ParkPairRow &row : rows) {
                if (logging)
                    log.append(row.pname + QStringLiteral(" (") + row.reference + QLatin1Char(')'));
                m_errors.addError({QStringLiteral("Multiple Parks for park: ") + key + QStringLiteral("; available: ") +
                                   row.pname + QStringLiteral(" (") + row.reference + QStringLiteral(")      ")});
            }
        }
        if (logging)
            log.append(separatorLine29());
    }

    PairAnswer answer;
    if (!rows.isEmpty()) {
        answer.key = foundKey;
        const ParkPairRow &row = rows.first();
        // While bSource is set, the paired park's name, with its commas removed, becomes
        // aParkName, and the captions are updated.
        if (bSource) {
            m_observer.setParkCaption((toPota ? QStringLiteral(" Activation Park: WWFF ") : QStringLiteral(" Activation Park: POTA ")) +
                                      row.pname + QStringLiteral(" (") + row.reference + QLatin1Char(')'));
            aParkName = stripCommas(row.pname);
            m_observer.setActivationCaptions(QStringLiteral("n/a"));
        }
        if (logging) {
            const QString retrieved = toPota ? QStringLiteral("Retrieved POTA ID: ") : QStringLiteral("Retrieved WWFF ID: ");
            QString line;
            line.reserve(retrieved.size() + row.reference.size() + row.pname.size() + callSign.size() + 24);
            line += retrieved;
            line += row.reference;
            line += QLatin1String(" for Park: ");
            line += row.pname;
            line += QLatin1String("; for CALL: ");
            line += callSign;
            log.append(line);
        }
        // A placeholder's reference is passed on only when brInsertDummy is set; otherwise the
        // result is empty, but the status still tells the caller what was found.
        if (isPlaceholderReference(row.reference)) {
            answer.status = PairStatus::Placeholder;
            answer.result = brInsertDummy ? row.reference : QString();
        } else {
            answer.status = PairStatus::Found;
            answer.result = row.reference;
        }
        return answer;
    }

    // The message goes to the error list and to the observer. The result is the dummy, or the key
    // itself when brInsertDummy is off, and answer.key stays empty.
    ObservedErrors shown(m_errors, m_observer);
    reportError(shown,
                {separatorLine29(), QStringLiteral("No conversion for park: ") + key,
                 QStringLiteral("Exiting with logged park ID: ") + dummy, separatorLine29()},
                {QStringLiteral("No conversion for park: ") + key + QStringLiteral("; ID: ") + dummy +
                 (toPota ? QStringLiteral(" used     ") : QStringLiteral(" used"))});
    answer.status = PairStatus::Missing;
    answer.result = dummy;
    return answer;
}

PairAnswer ParkLookups::lookupPota(const QString &WWFFID, const QString &CallSign, int iConversion)
{
    return lookup(Direction::ToPota, WWFFID, CallSign, iConversion);
}

PairAnswer ParkLookups::lookupWwff(const QString &POTAID, const QString &CallSign, int iConversion)
{
    return lookup(Direction::ToWwff, POTAID, CallSign, iConversion);
}

QString ParkLookups::GetPOTAIDK(const QString &WWFFID, const QString &CallSign, int iConversion)
{
    // The status and the matched key are dropped here; callers that need them use lookupPota or
    // lookupWwff.
    return lookupPota(WWFFID, CallSign, iConversion).result;
}

QString ParkLookups::GetWWFFIDK(const QString &POTAID, const QString &CallSign, int iConversion)
{
    return lookupWwff(POTAID, CallSign, iConversion).result;
}

QString ParkLookups::GetPOTAQSLMSQK(const QString &POTAID, const QString &, int)
{
    // Unlike the pair lookups, the key is used as given, not upper-cased or cached. Only exactly
    // one message is answered; zero or several give an empty string.
    if (!usableKey(POTAID))
        return QString();
    const QStringList messages = m_source.potaQslMessages(POTAID);
    return messages.size() == 1 ? messages.first() : QString();
}

QString ParkLookups::GetWWFFQSLMSQK(const QString &WWFFID, const QString &, int)
{
    if (!usableKey(WWFFID))
        return QString();
    const QStringList messages = m_source.wwffQslMessages(WWFFID);
    return messages.size() == 1 ? messages.first() : QString();
}
