#pragma once

#include "core/ColumnTable.h"
#include "spotting/SpotTable.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

// How one cell of the Merged Spots grid looks.
struct SpotCellLook
{
    enum class Mark { None, Green, Question, Blank };

    QString text;
    QColor colour;
    bool bold = false;
    bool rightAligned = false;
    // The W column: the icon a worked count asks for (Blank: the cell stays empty; None: no
    // count, nothing is drawn).
    Mark mark = Mark::None;
};

// The colours the grid draws with.
namespace SpotColours {
const QColor Dark(0, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);
const QColor Navy(0, 0, 128);
const QColor Orange(255, 128, 0);
const QColor Fuchsia(255, 0, 255);
// The grid's background (the desktop's inactive-caption gradient colour) and the main
// window's selection colour, on which the focused cell is drawn again.
const QColor GridBackground(215, 228, 242);
const QColor Selection(193, 210, 238);
} // namespace SpotColours

// The spot table for the Merged Spots grid: the table of one refresh, swapped whole, shown
// through an optional filter on the mode. Its rows point into the table it holds.
class SpotGridModel : public ColumnTableModel<const SpotRecord *>
{
    Q_OBJECT
public:
    enum Column { Age, Callsign, Name, Type, Location, W, Freq, Mode, Comments, Spotter, ColumnCount };
    // The look of a cell at the model's clock (SpotCellLook in a QVariant).
    static constexpr int LookRole = Qt::UserRole + 1;
    // The look of the focused cell.
    static constexpr int FocusedLookRole = Qt::UserRole + 2;

    explicit SpotGridModel(QObject *parent = nullptr);

    // Shows another table (null: none); the mode filter stays.
    void setTable(SpotTablePtr table);
    SpotTablePtr table() const { return m_table; }

    // Only the rows of exactly this mode; nullopt shows every row.
    void setModeFilter(std::optional<QString> mode);
    const std::optional<QString> &modeFilter() const { return m_modeFilter; }

    // The record of a row in view, or null.
    const SpotRecord *record(int row) const;

    // A cell's look when `utcNow` is the current UTC time.
    static SpotCellLook look(const SpotRecord &spot, int column, const QDateTime &utcNow);
    // The focused cell's look: some columns draw it again in navy.
    static SpotCellLook focusedLook(const SpotRecord &spot, int column, const QDateTime &utcNow);
    // "5m 7s": the whole minutes and seconds between the spot and now, either way round.
    static QString ageText(const QDateTime &spotTime, const QDateTime &utcNow);

protected:
    QVariant cellData(const SpotRecord *const &spot, int column, int role) const override;
    QVariant titleData(int column, int role) const override;

private:
    // Rows come only from the table held, so none outlives its table.
    using ColumnTableModel::setRows;
    void showRows();

    SpotTablePtr m_table;
    std::optional<QString> m_modeFilter;
};

Q_DECLARE_METATYPE(SpotCellLook)
