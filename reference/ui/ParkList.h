#pragma once

#include "core/ui/ShellWindows.h"
#include "reference/ParkFilters.h"
#include "reference/ParkFlags.h"
#include "reference/ParkListHooks.h"
#include "reference/ParkListQuery.h"

#include <QSqlDatabase>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

namespace Ui {
class TParkAdmin;
}
class QAction;
class QMenu;
class TParkNotes;
class TQSOHistory;

// Paints the park list's cells: the activity and flag bars at the right edge of the first four
// columns and the bold fonts of real references, noted parks and spotted grid squares.
class ParkListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ParkListDelegate(const ParkListQuery *query, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), m_query(query)
    {
    }

    struct Bar
    {
        QColor colour;
        int fromRight; // the bar covers [right - fromRight - 5, right - fromRight)
    };
    // The bars of a cell, in drawing order.
    static QList<Bar> bars(const ParkRow &park, int column);
    // The text colour of a cell when it is not selected; invalid: the normal font.
    static QColor emphasis(const ParkRow &park, int column);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Room for the text and, beside it, the cell's bars.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const ParkListQuery *m_query;
};

// "Park Listing/Pairing": the parks of the Parks Administration window's current prefix (and
// region), with their references, flags and activity, searched, ordered, flagged and edited.
class TParkAdmin : public QWidget, public IParkListWindow
{
    Q_OBJECT
public:
    // Works on `db`; the menu's commands done elsewhere are `hooks`.
    TParkAdmin(QSqlDatabase db, ParkListHooks hooks = {}, QWidget *owner = nullptr);
    ~TParkAdmin() override;

    QWidget *widget() override { return this; }
    void allFiltersOff() override { AllFiltersOFF(); }
    void filterOnReconciliation() override { flagFilterClick(ParkFilters::Recon); }
    void setOrdering(int item) override { m_query->setOrdering(item); }
    void refreshList() override { m_query->refresh(); }

    // The master row the Parks Administration window hands over.
    void setMaster(const QString &prefix, const QString &region);
    // Opens the list and returns to the park that was current when it last closed.
    void OpenData();

    ParkListQuery *query() const { return m_query; }
    ParkFilters &filters() { return m_filters; }
    // The current park, or null.
    const ParkRow *currentPark() const override;
    qint64 currentParkId() const;
    // Makes a park current; false when it is not in the list (then the first row is).
    bool locate(qint64 id) override;
    QList<qint64> selectedIds() const;
    // The notes window it opened ("Edit Park Notes"), or null.
    TParkNotes *parkNotes() const { return m_notes.get(); }

    // Commands.
    void toggleFlag(ParkFlag flag);
    void oggleFavourite1Click() { toggleFlag(ParkFlag::Favourite); }
    void oggleReconciliaton1Click() { toggleFlag(ParkFlag::Recon); }
    void oggleActionFlag1Click() { toggleFlag(ParkFlag::Action); }
    void oggleActive1Click() { toggleFlag(ParkFlag::Active); }
    void flagFilterClick(ParkFilters::Filter filter);
    void ListAllforPREFIXClick();
    void AllFiltersOFF(QObject *sender = nullptr);
    // Every filter off, the notes and region filters too, the menu's marks and region caption
    // to match.
    void everyFilterOff() override;
    void SelectAllClearAll1Click();
    void Delete1Click();
    void ClearNote1Click();
    void ClearResetSpots1Click();
    void ClearResetContactLog1Click();
    void SaveRefresh1Click();
    void BtnSaveClick();
    void BtnCancelClick();
    void ViewQSOHistory1Click();
    void ShowParkDetails1Click();
    void ShowMaps1Click();
    void ShowParkDetailsPnP1Click();
    void ShowParkListing1Click();
    void GoogleSearch1Click();
    void POTAQSOComment1Click();
    void EditParkNotes1Click();
    void PopupActionBar1Popup();
    void cbSearchActiveClick(bool checked);
    // Empties the search box and shows the list without a search text.
    void clearSearch() override;
    // A new park of the prefix and region, made current.
    void insertPark();

    // The count label's text for a number of parks.
    static QString parksInViewText(int count);

signals:
    // The current park changed (or its row was read again).
    void currentParkChanged();
    // Parks were added to or deleted from the database (the counts of other lists change).
    void parksAddedOrDeleted();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPopupMenu();
    void rowsReread();
    void orderingChanged(int item);
    void updateCount();
    void runHook(const ParkListHooks::Command &hook);
    // Selects the rows of these parks that the list shows.
    void selectParks(const QList<qint64> &ids);
    ParkListSelection selection() const;
    // The park that is current once `ids` are deleted: the current one when it stays, else the
    // next row that stays, else the nearest one before it; 0 for none.
    qint64 parkAfterDeleting(const QList<qint64> &ids) const;
    // Deletes and makes parkAfterDeleting current (selected too when `selectNext`); the number deleted.
    int deleteAndMoveOn(const QList<qint64> &ids, bool selectNext);
    void openPage(const QUrl &url);
    QAction *action(const char *name) const;

    std::unique_ptr<Ui::TParkAdmin> ui;
    QSqlDatabase m_db;
    ParkListHooks m_hooks;
    ParkFilters m_filters;
    ParkListQuery *m_query = nullptr;
    QMenu *m_popup = nullptr;
    qint64 m_currentId = 0;
    ToolWindowSlot<TQSOHistory> m_history;
    ToolWindowSlot<TParkNotes> m_notes;
};
