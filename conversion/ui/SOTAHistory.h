#pragma once

#include "conversion/SOTALog.h"
#include "core/ColumnTable.h"
#include "core/ui/ShellWindows.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSqlDatabase>
#include <QWidget>

#include <memory>

namespace Ui {
class TSOTAHistory;
}

// The SOTA log entries for the grid: held in memory with the edits not yet stored, sorted by
// date, identified by their IDs, coloured by how they stand against the export date.
class SOTALogModel : public ColumnTableModel<SOTALog::Entry>
{
    Q_OBJECT
public:
    // In the grid's order; the ID column is hidden.
    enum Column { ID, SDATE, DXCALL, FNAME, MODE, FREQ, SCOMMENT, ColumnCount };

    explicit SOTALogModel(QObject *parent = nullptr);

    // setRows: new rows from the database; an entry edited here and not yet stored keeps its
    // edits.
    // The entries edited since the last store.
    QList<SOTALog::Entry> editedEntries() const;
    void clearEdits() { m_edited.clear(); }
    // Forgets the edit of one entry; the next read shows the stored values.
    void dropEdit(qint64 id) { m_edited.remove(id); }
    bool hasEdits() const { return !m_edited.isEmpty(); }

    // Newest first (descending) or oldest first.
    void setDateOrder(Qt::SortOrder order);
    Qt::SortOrder dateOrder() const { return m_order; }

    // The export-date colours; off while a delete is asked about.
    void setColouring(bool on);
    bool colouring() const { return m_colouring; }
    // Repaints after the export date moved.
    void exportDateChanged();

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The longest text a column takes (0: not a text column).
    static int maxChars(int column);
    // Whether a column is turned into capitals as it is typed.
    static bool capitals(int column);

protected:
    // The typed date for editing, and the export-date colours.
    QVariant cellData(const SOTALog::Entry &row, int column, int role) const override;
    void rowsReplaced() override;

private:
    void applySort();

    QHash<qint64, SOTALog::Entry> m_edited;
    Qt::SortOrder m_order = Qt::DescendingOrder;
    bool m_colouring = true;
};

// "SOTA QSO History": the SOTA chaser log, edited in the grid, stored by "Save &Close", by every
// command that stores (insert, delete, export) and by every other way of closing the window;
// only "Cancel" drops the edits not yet stored.
class TSOTAHistory : public QWidget, public ISOTAHistoryWindow
{
    Q_OBJECT
public:
    // Reads its rows from `db`; `owner` is the main window.
    explicit TSOTAHistory(QSqlDatabase db, QWidget *owner = nullptr);
    ~TSOTAHistory() override;

    QWidget *widget() override { return this; }
    // Source 1, the SOTA log: the title line with the export date, the rows read again.
    void OpenData(int source) override;

    SOTALogModel *model() const { return m_model; }

    // "Save &Close": stores the edits, then closes.
    void BtnSaveClick();
    // "Cancel": drops the edits not yet stored, then closes.
    void BtnCancelClick();
    // "Insert New": an empty entry at the current UTC time.
    void InsertNew1Click();
    // "Export SOTA Contact Log (.csv and .adi)": stores the edits, exports, reads again.
    void ExportSOTAContactLog1Click();
    // "QRZ Lookup": the QRZ page of the current entry's callsign.
    void QRZLookup1Click();
    // "Reset Log ...": the export date moves to just before the current entry.
    void ResetLog1Click();
    // "Site Details": the ParksnPeaks page of the current entry's summit.
    void SiteDetails1Click();
    // "Delete": the selected entries after one question, or else the current one.
    void Delete1Click();
    // Before the menu shows: the reset item names the date it would set.
    void PopupMenu1Popup();

    // The IDs of the selected rows.
    QList<qint64> selectedIds() const;
    // Stores the edits (and deletes) in one transaction, then reads the rows again. When the
    // database refuses an edited entry, nothing is stored, that entry's edit is dropped (unless
    // it met a conflict with another user, which a later try may pass) and the error goes on.
    void commitWithRefresh(const QList<qint64> &deleted = {});

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    void buildPopupMenu();
    // The current row, or null.
    const SOTALog::Entry *currentEntry() const;
    void restoreSelection(const QList<qint64> &ids, qint64 currentId);
    void showTitleLine();
    // The text of a cell still being typed in goes into the model.
    void commitOpenEditor();

    std::unique_ptr<Ui::TSOTAHistory> ui;
    QSqlDatabase m_db;
    SOTALogModel *m_model = nullptr;
    bool m_cancelling = false; // the close comes from Cancel: nothing is stored
};
