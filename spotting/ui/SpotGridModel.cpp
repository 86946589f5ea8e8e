/*
 * Serves the rows of the Merged Spots grid as pointers into the SpotTable it holds, filtered on
 * mode, and works out each cell's look from the record and appClock's current UTC time. The
 * display text, both look roles and the foreground role all call look afresh, so a cell's age, and
 * its bold blue while recent, follow the clock on each query; no look is cached. kTitles gives
 * each column its title and its title alignment, and titleData serves its bold flag as the header
 * font. focusedLook starts from look and changes only the columns it lists.
 */
#include "spotting/ui/SpotGridModel.h"

#include "core/Clock.h"

#include <QFont>

#include <cstdlib>
#include <utility>

namespace {

struct ColumnTitle
{
    const char *title;
    bool bold;
    Qt::Alignment alignment;
};

// There is one entry per Column value, in enum order. spotColumns and titleData index it by column
// number, so a column added to the enum needs an entry at the same place here.
const ColumnTitle kTitles[SpotGridModel::ColumnCount] = {
    {"Age", true, Qt::AlignLeft},      {"Callsign", true, Qt::AlignLeft}, {"Name", true, Qt::AlignLeft},
    {"Type", true, Qt::AlignLeft},     {"Location", true, Qt::AlignLeft}, {"W", false, Qt::AlignHCenter},
    {"Freq", false, Qt::AlignRight},   {"Mode", false, Qt::AlignRight},   {"Comments", true, Qt::AlignLeft},
    {"Spotter", false, Qt::AlignLeft},
};

QColor typeColour(const QString &shown, bool fromPotaService)
{
    if (shown == QLatin1String("SOTA"))
        return SpotColours::Orange;
    if (shown == QLatin1String("SiOTA"))
        return SpotColours::Blue;
    if (shown == QLatin1String("QRP"))
        return SpotColours::Red;
    // POTA is navy only when the record's class was "*POTA"; a plain "POTA" class falls through to
    // green below.
    if (shown == QLatin1String("POTA") && fromPotaService)
        return SpotColours::Navy;
    if (shown == QLatin1String("WWFF") || shown == QLatin1String("POTA") || shown == QLatin1String("VKFF"))
        return SpotColours::Green;
    return SpotColours::Dark;
}

QColor modeColour(const QString &mode)
{
    if (mode == QLatin1String("JS8"))
        return SpotColours::Fuchsia;
    if (mode == QLatin1String("CW"))
        return SpotColours::Blue;
    if (mode == QLatin1String("FT8"))
        return SpotColours::Red;
    if (mode == QLatin1String("FM"))
        return SpotColours::Green;
    if (mode == QLatin1String("AM"))
        return SpotColours::Navy;
    return SpotColours::Dark;
}

// The cells show their look's text; the delegate draws them, so they carry no alignment.
QList<TableColumn<const SpotRecord *>> spotColumns()
{
    QList<TableColumn<const SpotRecord *>> columns;
    // Each column's display text is its normal look's text at the clock's current time, so the
    // display role matches what the delegate draws in an unfocused cell.
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c) {
        TableColumn<const SpotRecord *> column(QString::fromLatin1(kTitles[c].title),
                                               [c](const SpotRecord *const &spot) -> QVariant {
                                                   return SpotGridModel::look(*spot, c, appClock().utcNow()).text;
                                               });
        column.titleAlignment = kTitles[c].alignment | Qt::AlignVCenter;
        columns.append(column);
    }
    return columns;
}

} // namespace

SpotGridModel::SpotGridModel(QObject *parent) : ColumnTableModel(spotColumns(), parent)
{
    setRowsNumbered(true);
}

void SpotGridModel::setTable(SpotTablePtr table)
{
    // The rows in view point into the old table until the new rows are in.
    const SpotTablePtr shown = std::exchange(m_table, std::move(table));
    showRows();
}

void SpotGridModel::setModeFilter(std::optional<QString> mode)
{
    m_modeFilter = std::move(mode);
    showRows();
}

void SpotGridModel::showRows()
{
    QList<const SpotRecord *> rows;
    // A null table gives an empty row list. The filter compares modes exactly and
    // case-sensitively, so a filter of "FT8" does not match "ft8".
    if (m_table)
        for (const SpotRecord &spot : m_table->rows())
            if (!m_modeFilter || spot.actMode == *m_modeFilter)
                rows.append(&spot);
    setRows(std::move(rows));
}

const SpotRecord *SpotGridModel::record(int row) const
{
    const SpotRecord *const *spot = rowAt(row);
    return spot ? *spot : nullptr;
}

QString SpotGridModel::ageText(const QDateTime &spotTime, const QDateTime &utcNow)
{
    // The absolute difference is used, so a spot time ahead of the clock also gives a positive
    // age. For example, 307 seconds gives "5m 7s" and 3725 seconds gives "62m 5s"; minutes never
    // roll over into hours.
    const qint64 seconds = std::llabs(spotTime.secsTo(utcNow));
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + QStringLiteral("s");
}

SpotCellLook SpotGridModel::look(const SpotRecord &spot, int column, const QDateTime &utcNow)
{
    SpotCellLook l;
    l.colour = SpotColours::Dark;
    switch (column) {
    case Age:
        // An invalid spot time leaves the Age cell empty and dark.
        if (!spot.actTime.isValid())
            break;
        l.text = ageText(spot.actTime, utcNow);
        // A spot newer than 15 minutes before now is bold blue, and so is a spot dated in the
        // future. The comparison is strict, so a spot exactly 15 minutes old stays dark.
        if (spot.actTime > utcNow.addSecs(-15 * 60)) {
            l.bold = true;
            l.colour = SpotColours::Blue;
        }
        break;
    case Callsign: {
        l.bold = true;
        // The text after the first star is shown in red, so "*VK2EG" shows "VK2EG"; focusedLook
        // shows the whole callsign, star included.
        const qsizetype star = spot.actCallSign.indexOf(QLatin1Char('*'));
        if (star >= 0) {
            l.colour = SpotColours::Red;
            l.text = spot.actCallSign.mid(star + 1);
        } else {
            l.text = spot.actCallSign;
        }
        break;
    }
    case Name: l.text = spot.actName; break;
    case Type: {
        l.bold = true;
        const bool fromPota = spot.actClass == QLatin1String("*POTA");
        l.text = fromPota ? QStringLiteral("POTA") : spot.actClass;
        l.colour = typeColour(l.text, fromPota);
        break;
    }
    case Location: l.text = spot.actLocation; break;
    case W:
        // An unset count leaves Mark::None. A positive count gives the green icon, zero gives the
        // question mark, and a negative count gives Blank, which the delegate leaves empty.
        if (spot.Worked)
            l.mark = *spot.Worked > 0    ? SpotCellLook::Mark::Green
                     : *spot.Worked == 0 ? SpotCellLook::Mark::Question
                                         : SpotCellLook::Mark::Blank;
        break;
    case Freq:
        l.bold = true;
        l.rightAligned = true;
        l.text = spot.actFreq;
        break;
    case Mode:
        l.bold = true;
        l.text = spot.actMode;
        l.colour = modeColour(spot.actMode);
        break;
    case Comments: l.text = spot.actComments; break;
    case Spotter:
        l.bold = true;
        l.text = spot.actSpotter;
        break;
    default: break;
    }
    return l;
}

SpotCellLook SpotGridModel::focusedLook(const SpotRecord &spot, int column, const QDateTime &utcNow)
{
    // Unlisted columns keep the normal look. Callsign and Spotter show their raw text in bold
    // navy, and Name, Location and Comments turn navy and not bold.
    SpotCellLook l = look(spot, column, utcNow);
    switch (column) {
    case Callsign:
    case Spotter:
        l.bold = true;
        l.colour = SpotColours::Navy;
        l.text = column == Callsign ? spot.actCallSign : spot.actSpotter;
        break;
    case Name:
    case Location:
    case Comments:
        l.bold = false;
        l.colour = SpotColours::Navy;
        break;
    default: break;
    }
    return l;
}

QVariant SpotGridModel::cellData(const SpotRecord *const &spot, int column, int role) const
{
    switch (role) {
    case LookRole: return QVariant::fromValue(look(*spot, column, appClock().utcNow()));
    case FocusedLookRole: return QVariant::fromValue(focusedLook(*spot, column, appClock().utcNow()));
    // The foreground role always gives the colour of the normal look, even for the focused cell.
    case Qt::ForegroundRole: return look(*spot, column, appClock().utcNow()).colour;
    default: return ColumnTableModel::cellData(spot, column, role);
    }
}

QVariant SpotGridModel::titleData(int column, int role) const
{
    // Only the font role is answered here, bold or not as kTitles says; every other role goes to
    // the base model.
    if (role != Qt::FontRole)
        return ColumnTableModel::titleData(column, role);
    QFont f;
    f.setBold(kTitles[column].bold);
    return f;
}
