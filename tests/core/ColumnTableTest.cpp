// The shared row/column model of the grids.
#include "core/ColumnTable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// One grid row: a reference and a count of parks.
struct Park
{
    QString reference;
    int parks = 0;
};

// Adds its own role by overriding cellData. Every other role falls through to the base, which
// reads the columns.
class MarkedParks : public ColumnTableModel<Park>
{
public:
    // The column list goes to the base constructor. columns() is static because it runs before the
    // object exists.
    MarkedParks() : ColumnTableModel(columns()) {}
    // Offset from Qt::UserRole so it cannot clash with Qt's built-in roles.
    static constexpr int MarkRole = Qt::UserRole + 7;

protected:
    QVariant cellData(const Park &row, int column, int role) const override
    {
        // A worked example: a row with 3 parks in column 1 gives 1, while a row with 1 park gives
        // an invalid value.
        if (role == MarkRole)
            return row.parks > 1 ? QVariant(column) : QVariant();
        return ColumnTableModel::cellData(row, column, role);
    }

private:
    static QList<TableColumn<Park>> columns()
    {
        TableColumn<Park> reference(QStringLiteral("Reference"), [](const Park &p) { return QVariant(p.reference); });
        reference.titleTip = QStringLiteral("the park's reference");
        // valueTip makes each cell's tooltip its own value, as checked below with "VKFF-0001".
        reference.valueTip = true;
        TableColumn<Park> parks(QStringLiteral("Parks"), [](const Park &p) { return QVariant(p.parks); });
        parks.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // alignTitle gives the header the same right alignment as the cells. The Reference column
        // sets neither, so both stay invalid.
        parks.alignTitle = true;
        return {reference, parks};
    }
};

TEST(ColumnTable, ShowsEachColumnsTitleValueAndAlignment)
{
    MarkedParks model;
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    model.setRows({{QStringLiteral("VKFF-0001"), 1}, {QStringLiteral("VKFF-0002"), 3}});
    ASSERT_EQ(model.rowCount(), 2);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Reference"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Parks"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("the park's reference"));
    // Parks has no titleTip, so its header has no tooltip.
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // Rows are not numbered in this model, so the vertical header gives nothing.
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // Column 2 is past the two columns, so the header gives an invalid value instead of failing.
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal).isValid());

    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("VKFF-0002"));
    EXPECT_EQ(model.index(1, 1).data().toInt(), 3);
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("VKFF-0001"));
    EXPECT_FALSE(model.index(0, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Row 2 is past the end, so the cell gives an invalid value.
    EXPECT_FALSE(model.index(2, 0).data().isValid());
    // No column edits: no cell is editable and none has an edit value.
    EXPECT_FALSE(model.index(0, 0).flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.index(0, 1).flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    // rowAt returns a pointer into the rows, or nullptr when the index is out of range at either
    // end.
    EXPECT_EQ(model.rowAt(1)->parks, 3);
    EXPECT_EQ(model.rowAt(2), nullptr);
    EXPECT_EQ(model.rowAt(-1), nullptr);
}

TEST(ColumnTable, AModelAddsItsOwnRolesAndTheRowsAreReplacedWhole)
{
    MarkedParks model;
    model.setRows({{QStringLiteral("VKFF-0001"), 1}, {QStringLiteral("VKFF-0002"), 3}});
    // Row 0 has only 1 park, which is not above 1, so it has no mark. Row 1 has 3 parks and is
    // marked with its column, 1.
    EXPECT_FALSE(model.index(0, 1).data(MarkedParks::MarkRole).isValid());
    EXPECT_EQ(model.index(1, 1).data(MarkedParks::MarkRole).toInt(), 1);
    // Its own roles leave the base's in place.
    EXPECT_EQ(model.index(1, 1).data().toInt(), 3);

    // setRows swaps the rows with a single model reset, so a view gets exactly one modelReset and
    // no row insert or remove signals.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows({{QStringLiteral("ZLFF-0001"), 2}});
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("ZLFF-0001"));
}

class NumberedParks : public ColumnTableModel<Park>
{
public:
    // setRowsNumbered makes the vertical header show 1-based row numbers.
    NumberedParks() : ColumnTableModel(columns()) { setRowsNumbered(true); }
    static constexpr int TitleMarkRole = Qt::UserRole + 8;

protected:
    // Header counterpart of cellData: the extra role answers with the column, and all other roles
    // go to the base.
    QVariant titleData(int column, int role) const override
    {
        if (role == TitleMarkRole)
            return column;
        return ColumnTableModel::titleData(column, role);
    }

private:
    static QList<TableColumn<Park>> columns()
    {
        TableColumn<Park> reference(QStringLiteral("Reference"), [](const Park &p) { return QVariant(p.reference); });
        // titleAlignment alone aligns the header and leaves the cells without an alignment.
        reference.titleAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        TableColumn<Park> parks(QStringLiteral("Parks"), [](const Park &p) { return QVariant(p.parks); });
        parks.alignment = Qt::AlignRight | Qt::AlignVCenter;
        parks.alignTitle = true;
        // titleAlignment wins over alignTitle for the header. So the cells stay right-aligned
        // while the title is left-aligned.
        parks.titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        return {reference, parks};
    }
};

TEST(ColumnTable, ATitleCanAlignOnItsOwnAndTheRowsCanBeNumbered)
{
    NumberedParks model;
    model.setRows({{QStringLiteral("VKFF-0001"), 1}, {QStringLiteral("VKFF-0002"), 3}});

    // A title's own alignment leaves its cells as they were.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    EXPECT_EQ(model.headerData(1, Qt::Horizontal, NumberedParks::TitleMarkRole).toInt(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Parks"));
    // Column 2 is out of range, so even the extra role is invalid: the range is checked before
    // titleData is asked.
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, NumberedParks::TitleMarkRole).isValid());

    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    // The vertical header answers only with row numbers, not with the override's extra role.
    EXPECT_FALSE(model.headerData(1, Qt::Vertical, NumberedParks::TitleMarkRole).isValid());
}

// Only the reference column can be edited.
class EditedParks : public ColumnTableModel<Park>
{
public:
    EditedParks() : ColumnTableModel(columns()) {}

private:
    static QList<TableColumn<Park>> columns()
    {
        TableColumn<Park> reference(QStringLiteral("Reference"), [](const Park &p) { return QVariant(p.reference); });
        reference.editable = true;
        TableColumn<Park> parks(QStringLiteral("Parks"), [](const Park &p) { return QVariant(p.parks); });
        return {reference, parks};
    }
};

TEST(ColumnTable, AnEditableColumnsCellsEditFromTheirValue)
{
    EditedParks model;
    model.setRows({{QStringLiteral("VKFF-0001"), 1}});
    // These are the flags every valid cell gets; an editable column adds only ItemIsEditable to
    // them.
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    EXPECT_EQ(model.index(0, 0).flags(), plain | Qt::ItemIsEditable);
    EXPECT_EQ(model.index(0, 1).flags(), plain);
    EXPECT_EQ(model.index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("VKFF-0001"));
    // A cell that is not editable has no EditRole value, even though its display value exists.
    EXPECT_FALSE(model.index(0, 1).data(Qt::EditRole).isValid());
    // An invalid index gets no flags at all.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

// TableColumn is used here without any model: titleData, cellData and cellFlags work from the
// column and the given row alone.
TEST(ColumnTable, AColumnAnswersForARowItIsGiven)
{
    // A model that keeps its rows its own way (a page at a time) asks the columns directly.
    TableColumn<Park> parks(QStringLiteral("Parks"), [](const Park &p) { return QVariant(p.parks); });
    parks.alignment = Qt::AlignRight | Qt::AlignVCenter;
    parks.alignTitle = true;
    parks.titleTip = QStringLiteral("parks in the reference");
    parks.valueTip = true;
    parks.editable = true;
    const Park park{QStringLiteral("VKFF-0002"), 3};
    EXPECT_EQ(parks.titleData(Qt::DisplayRole).toString(), QStringLiteral("Parks"));
    EXPECT_EQ(parks.titleData(Qt::ToolTipRole).toString(), QStringLiteral("parks in the reference"));
    EXPECT_EQ(parks.titleData(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(parks.titleData(Qt::FontRole).isValid());
    EXPECT_EQ(parks.cellData(park, Qt::DisplayRole).toInt(), 3);
    EXPECT_EQ(parks.cellData(park, Qt::EditRole).toInt(), 3);
    // valueTip makes the tooltip the cell's value, 3.
    EXPECT_EQ(parks.cellData(park, Qt::ToolTipRole).toInt(), 3);
    EXPECT_EQ(parks.cellData(park, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(parks.cellData(park, Qt::FontRole).isValid());
    // cellFlags adds ItemIsEditable to whatever flags it is given.
    EXPECT_EQ(parks.cellFlags(Qt::ItemIsEnabled), Qt::ItemIsEnabled | Qt::ItemIsEditable);

    // A column with no value, tip or alignment says nothing of its cells.
    const TableColumn<Park> blank(QStringLiteral("Blank"), {});
    EXPECT_EQ(blank.titleData(Qt::DisplayRole).toString(), QStringLiteral("Blank"));
    EXPECT_FALSE(blank.titleData(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(blank.titleData(Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(blank.cellData(park, Qt::DisplayRole).isValid());
    EXPECT_FALSE(blank.cellData(park, Qt::EditRole).isValid());
    EXPECT_FALSE(blank.cellData(park, Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(blank.cellFlags(Qt::ItemIsEnabled), Qt::ItemIsEnabled);
}

} // namespace
