#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// One column of a grid's table: its title, how its cells align and what it shows of a row.
template<class Row>
struct TableColumn
{
    TableColumn() = default;
    TableColumn(QString columnTitle, std::function<QVariant(const Row &)> columnValue)
        : title(std::move(columnTitle)), value(std::move(columnValue))
    {
    }

    QString title;
    // The value shown (Qt::DisplayRole); unset: none.
    std::function<QVariant(const Row &)> value;
    // The alignment of its cells; none: the grid's own.
    Qt::Alignment alignment = {};
    // The title aligns like the cells.
    bool alignTitle = false;
    // The title's own alignment, whatever the cells'; none: as alignTitle says.
    Qt::Alignment titleAlignment = {};
    // The cell's tool tip is its value.
    bool valueTip = false;
    // The title's tool tip; empty: none.
    QString titleTip;
    // Its cells can be edited, starting from the value.
    bool editable = false;

    // What the column says of its title and of a row's cell, for a role. A model that keeps
    // its rows its own way (read a page at a time) asks its columns directly.
    QVariant titleData(int role) const
    {
        switch (role) {
        case Qt::DisplayRole: return title;
        case Qt::TextAlignmentRole: {
            const Qt::Alignment a = titleAlignment.toInt() != 0 ? titleAlignment
                                    : alignTitle                ? alignment
                                                                : Qt::Alignment();
            return a.toInt() != 0 ? QVariant(int(a)) : QVariant();
        }
        case Qt::ToolTipRole: return titleTip.isEmpty() ? QVariant() : QVariant(titleTip);
        default: return {};
        }
    }
    QVariant cellData(const Row &row, int role) const
    {
        switch (role) {
        case Qt::DisplayRole: return value ? value(row) : QVariant();
        case Qt::EditRole: return editable && value ? value(row) : QVariant();
        case Qt::ToolTipRole: return valueTip && value ? value(row) : QVariant();
        case Qt::TextAlignmentRole: return alignment.toInt() != 0 ? QVariant(int(alignment)) : QVariant();
        default: return {};
        }
    }
    // Its cells' flags, from the model's own.
    Qt::ItemFlags cellFlags(Qt::ItemFlags flags) const { return editable ? flags | Qt::ItemIsEditable : flags; }
};

// The rows of a grid, shown column by column. The rows are replaced whole; each column says
// its title, alignment, value and whether its cells can be edited (the model's setData keeps
// an edit). A model with more to say of a cell (fonts, colours, marks) overrides cellData, of
// a title titleData, and asks the base for the rest.
template<class Row>
class ColumnTableModel : public QAbstractTableModel
{
public:
    using Column = TableColumn<Row>;

    explicit ColumnTableModel(QList<Column> columns, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns))
    {
    }

    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        rowsReplaced();
        endResetModel();
    }
    const QList<Row> &rows() const { return m_rows; }
    // The row at `row`, or null.
    const Row *rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr; }
    const QList<Column> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const Row *row = index.isValid() && index.column() < m_columns.size() ? rowAt(index.row()) : nullptr;
        return row ? cellData(*row, index.column(), role) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Vertical)
            return m_rowsNumbered ? QAbstractTableModel::headerData(section, orientation, role) : QVariant();
        return section >= 0 && section < m_columns.size() ? titleData(section, role) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return index.isValid() && index.column() < m_columns.size() ? m_columns.at(index.column()).cellFlags(f) : f;
    }

protected:
    // A column's title for a role: its text, alignment and tool tip.
    virtual QVariant titleData(int column, int role) const { return m_columns.at(column).titleData(role); }
    // A cell's value for a role: the column's value, its tool tip, alignment and edit value.
    virtual QVariant cellData(const Row &row, int column, int role) const
    {
        return m_columns.at(column).cellData(row, role);
    }
    // Called inside setRows, after the rows changed and before the views hear of it (a sort).
    virtual void rowsReplaced() {}

    QList<Row> &mutableRows() { return m_rows; }
    // The vertical header numbers the rows from 1; off, it shows nothing.
    void setRowsNumbered(bool numbered) { m_rowsNumbered = numbered; }

private:
    QList<Column> m_columns;
    QList<Row> m_rows;
    bool m_rowsNumbered = false;
};
