#pragma once

#include "core/ColumnTable.h"
#include "core/ui/ShellWindows.h"
#include "reference/ParkListHistory.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TQSOHistory;
}
struct ParkRow;

// The rows of the contact history grid.
class ContactHistoryModel : public ColumnTableModel<ContactHistoryRow>
{
    Q_OBJECT
public:
    enum Column { QSOID, QDATE, DXCALL, FNAME, BAND, MODE, REFERENCE, P2P, ColumnCount };
    explicit ContactHistoryModel(QObject *parent = nullptr);
};

// The orange park-to-park bar at the right edge of the DXCall cell.
class ContactHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ContactHistoryDelegate(const ContactHistoryModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Room for the text and the park-to-park bar beside it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const ContactHistoryModel *m_model;
};

// "QSO History" / "SPOT History": the hunted contacts or the spots of the park list's current
// park, following it as it moves.
class TQSOHistory : public QWidget, public IToolWindow
{
    Q_OBJECT
public:
    // `currentPark` answers the park list's current park (null: none); `owner` is the park list.
    TQSOHistory(QWidget *owner, QSqlDatabase db, std::function<const ParkRow *()> currentPark);
    ~TQSOHistory() override;

    QWidget *widget() override { return this; }

    // 0: the hunted contacts of the WWFF reference; 1: the spots of the POTA reference.
    void OpenData(int source);
    int source() const { return m_source; }
    // The toggle button: the other source.
    void Button1Click();
    ContactHistoryModel *model() const { return m_model; }
    // The park list moved to another park: its rows.
    void reread();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void titleClicked(int section);

    std::unique_ptr<Ui::TQSOHistory> ui;
    QSqlDatabase m_db;
    std::function<const ParkRow *()> m_currentPark;
    ContactHistoryModel *m_model = nullptr;
    int m_source = ContactHistory::Contacts;
    bool m_newestFirst = true;
};
