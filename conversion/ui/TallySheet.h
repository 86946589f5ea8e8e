#pragma once

#include "conversion/TallyStore.h"
#include "core/ColumnTable.h"
#include "core/ui/ShellWindows.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TTallySheet;
}

// The tally rows for the grid: held in memory, sorted here, identified by their IDs.
class TallyModel : public ColumnTableModel<TallyStore::TallyEntry>
{
    Q_OBJECT
public:
    // In the grid's order; the ID column is hidden.
    enum Column { ID, WWFFID, POTAID, PNAME, ACTDATE, SSB, DIGI, CW, FM, OTHER, TOTAL, P2P, ColumnCount };

    explicit TallyModel(QObject *parent = nullptr);

    // Orders by a column (ties by ID, so the order is the same each time).
    void sortBy(Column column, Qt::SortOrder order);
    Column sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // A count as the grid shows it: thousands separated, a zero blank.
    static QString countText(int value);

protected:
    void rowsReplaced() override { applySort(); }

private:
    void applySort();

    Column m_sortColumn = ACTDATE;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

// "Tally Sheet": every converted activation with its contact counts and their totals. The
// activation history (TActivations) is the same window over LSACTVNS, with two commands fewer.
class TTallySheet : public QWidget, public ITallySheetWindow
{
    Q_OBJECT
public:
    // Reads its rows from `db`; `owner` is the main window.
    TTallySheet(QSqlDatabase db, QWidget *owner = nullptr) : TTallySheet(Kind::Tally, std::move(db), owner) {}
    ~TTallySheet() override;

    QWidget *widget() override { return this; }
    void BtnSaveClick() override;

    // Reads the rows again and recounts.
    void refresh();
    // Recomputes the totals line from every row.
    void CalcTotals();

    TallyModel *model() const { return m_model; }
    // "Export for Park-fest Tally": every row to TallySheet.csv in the export folder.
    void ExportforParkfestTally1Click();
    // "Delete": the selected rows after one confirmation, or else the current row.
    void Delete1Click();
    // "Refresh": reads the rows again and recounts.
    void Refresh1Click() { refresh(); }
    // "eQSL Msg to ClipBoard": the current park's name and references as text.
    void eQSLMsgtoClipBoard1Click();
    // "Save to My Activations": the selected rows after one confirmation, or else the current row.
    void SaveToMyActivations1Click();
    // Before the menu shows: the clipboard command only on the maker's computers.
    void PopupActionBar1Popup();
    // "Select/Clear All": selects every row, or clears the selection when there is one.
    void SelectClearAll1Click();

    // The IDs of the selected rows.
    QList<qint64> selectedIds() const;

    // The running totals.
    int nSSB = 0, nCW = 0, nDigi = 0, nFM = 0, nOTR = 0, nP2P = 0, nTotal = 0;

protected:
    // The table the window lists.
    enum class Kind { Tally, Activations };
    TTallySheet(Kind kind, QSqlDatabase db, QWidget *owner);

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void titleClicked(int section);
    void placeTotals();
    // Selects the rows of `ids` again and makes the row of `currentId` current, after the rows
    // were read or ordered anew.
    void restoreSelection(const QList<qint64> &ids, qint64 currentId);
    // The current row, or null.
    const TallyStore::TallyEntry *currentEntry() const;
    // The row a one-row command acts on: the one selected row, else the current row; or null.
    const TallyStore::TallyEntry *oneRow(const QList<qint64> &selected) const;
    // The rows of `ids`, in the grid's order.
    QList<TallyStore::TallyEntry> rowsOf(const QList<qint64> &ids) const;
    // A command on the selected rows: with one row or none selected, on that row (oneRow())
    // once the user said OK to its question; with more, on all of them unless the user said
    // Cancel, then the count with `doneText`. The rows are read again after either.
    struct RowsCommand
    {
        QString oneCaption;
        std::function<QStringList(const TallyStore::TallyEntry &)> oneLines;
        QString manyCaption;
        QStringList manyLines;
        std::function<void(const QList<TallyStore::TallyEntry> &)> act;
        QString doneText;
    };
    void runOnSelectedRows(const RowsCommand &command);

    void buildPopupMenu();

    std::unique_ptr<Ui::TTallySheet> ui;
    QSqlDatabase m_db;
    TallyModel *m_model = nullptr;
    Kind m_kind = Kind::Tally;
};
