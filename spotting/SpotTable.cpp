/*
 * Defines the spot record's fields by index and name, and the spot table, which keeps its rows
 * newest first with the text fields clipped to their widths. Every insert and update clips, and
 * each preserves the descending-time order. One global table, held as a shared pointer to a const
 * table, is what the refresh code replaces and what readers take.
 */
#include "spotting/SpotTable.h"

#include <algorithm>
#include <array>

namespace {

// Indexes 0, 1 and 14 are the time, the ID and the count, which are never clipped; the others are
// character limits of the text fields.
constexpr std::array<int, 15> Widths = {0, 0, 20, 20, 20, 20, 20, 20, 20, 100, 100, 50, 20, 20, 0};

SpotTablePtr g_table;

} // namespace

const QStringList &SpotRecord::fieldNames()
{
    static const QStringList names = {
        QStringLiteral("actTime"),     QStringLiteral("actID"),       QStringLiteral("actSiteID"),
        QStringLiteral("actCallSign"), QStringLiteral("actName"),     QStringLiteral("actMode"),
        QStringLiteral("actFreq"),     QStringLiteral("actClass"),    QStringLiteral("altClass"),
        QStringLiteral("actLocation"), QStringLiteral("altLocation"), QStringLiteral("actComments"),
        QStringLiteral("actSpotter"),  QStringLiteral("WWFFid"),      QStringLiteral("Worked")};
    return names;
}

int SpotRecord::fieldIndex(const QString &name)
{
    const QStringList &names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int SpotRecord::fieldWidth(int index)
{
    return index >= 0 && index < int(Widths.size()) ? Widths[size_t(index)] : 0;
}

QVariant SpotRecord::value(int index) const
{
    switch (index) {
    case 0: return actTime;
    case 1: return actID;
    case 2: return actSiteID;
    case 3: return actCallSign;
    case 4: return actName;
    case 5: return actMode;
    case 6: return actFreq;
    case 7: return actClass;
    case 8: return altClass;
    case 9: return actLocation;
    case 10: return altLocation;
    case 11: return actComments;
    case 12: return actSpotter;
    case 13: return WWFFid;
    // An unset count gives a null QVariant of type int, not 0.
    case 14: return Worked ? QVariant(int(*Worked)) : QVariant(QMetaType::fromType<int>());
    default: return {};
    }
}

QVariant SpotRecord::value(const QString &name) const
{
    return value(fieldIndex(name));
}

void SpotRecord::clip()
{
    QString *texts[] = {&actSiteID, &actCallSign, &actName,     &actMode,     &actFreq,    &actClass,
                        &altClass,  &actLocation, &altLocation, &actComments, &actSpotter, &WWFFid};
    for (int i = 0; i < 12; ++i) {
        const int width = fieldWidth(i + 2);
        if (texts[i]->size() > width) {
            // Never between the two halves of a character outside the basic plane.
            const bool splitsPair = texts[i]->at(width - 1).isHighSurrogate() && texts[i]->at(width).isLowSurrogate();
            texts[i]->truncate(splitsPair ? width - 1 : width);
        }
    }
}

void SpotTable::insert(SpotRecord record)
{
    record.clip();
    // After every row at least as new: equal times keep their order of arrival.
    auto at = std::partition_point(m_rows.begin(), m_rows.end(),
                                   [&](const SpotRecord &r) { return r.actTime >= record.actTime; });
    m_rows.insert(at, std::move(record));
}

void SpotTable::insert(QList<SpotRecord> records)
{
    for (SpotRecord &r : records) {
        r.clip();
        m_rows << std::move(r);
    }
    // The rows already here come first among equal times, the new ones in their order.
    sortNewestFirst();
}

void SpotTable::sortNewestFirst()
{
    // The sort is stable, so rows of equal time keep the order they had.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const SpotRecord &a, const SpotRecord &b) { return a.actTime > b.actTime; });
}

void SpotTable::updateRow(qsizetype row, const std::function<void(SpotRecord &)> &change)
{
    SpotRecord &r = m_rows[row];
    const QDateTime time = r.actTime;
    change(r);
    // The time is put back after the change, so the row's place in the order stays valid.
    r.actTime = time;
    r.clip();
}

QDateTime SpotTable::newestTime() const
{
    // The first row is the newest because of the table's order; an empty table gives an invalid
    // time.
    return m_rows.isEmpty() ? QDateTime() : m_rows.first().actTime;
}

bool SpotTable::containsCallSign(const QString &callSign) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&](const SpotRecord &r) { return r.actCallSign == callSign; });
}

void CreateSpotTable()
{
    // A new empty table; anyone still holding the old pointer keeps the old table.
    g_table = std::make_shared<const SpotTable>();
}

void FreeSpotTable()
{
    g_table.reset();
}

void setSpotTable(SpotTablePtr table)
{
    g_table = std::move(table);
}

SpotTablePtr spotTable()
{
    return g_table;
}
