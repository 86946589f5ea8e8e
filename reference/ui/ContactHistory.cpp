/*
 * Shows the hunted contacts (by WWFF reference) or the spots (by POTA reference) of the park
 * list's current park, in a window kept above other windows. ContactHistoryModel turns each
 * ContactHistoryRow into the grid's columns through the table that historyColumns builds.
 * ContactHistoryDelegate paints an orange strip on the DXCall cell of park-to-park rows.
 * TQSOHistory asks its currentPark callback for the park on every reread. OpenData sets the source
 * and reads, the toggle button switches to the other source and reads, and a click on the Date
 * title reverses the order and reads again.
 */
#include "reference/ui/ContactHistory.h"

#include "core/HelpPages.h"
#include "core/ui/FormPosition.h"
#include "core/ui/vexaIBGRID.h"
#include "reference/ParkListQuery.h"

#include "ui_ContactHistory.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>

namespace {

constexpr int kHelpContext = HelpContext::ContactRecords;

struct ColumnLook
{
    const char *title;
    int width; // 0: stretched
};
// The entries must follow the order of ContactHistoryModel::Column, because historyColumns and the
// constructor's width loop both index this array by that enum. QSOID and P2P are hidden, and the
// width loop skips them.
const ColumnLook kColumns[ContactHistoryModel::ColumnCount] = {
    {"QSOID", 0}, {"Date", 115}, {"DXCall", 73}, {"Name", 0}, {"Band", 45}, {"Mode", 45}, {"Reference", 65}, {"P2P", 0}};

// Builds one TableColumn for each model column, in Column order. Each pairs its title from
// kColumns with a function that derives the cell value from a row.
QList<TableColumn<ContactHistoryRow>> historyColumns()
{
    using Row = ContactHistoryRow;
    using M = ContactHistoryModel;
    const auto column = [](int c, std::function<QVariant(const Row &)> value) {
        return TableColumn<Row>{QString::fromLatin1(kColumns[c].title), std::move(value)};
    };
    QList<TableColumn<Row>> columns{
        column(M::QSOID, [](const Row &r) { return QVariant(r.qsoId); }),
        column(M::QDATE,
               [](const Row &r) {
                   // An invalid date gives an empty cell. A valid one shows day, month and year
                   // with the time to the second.
                   return QVariant(r.qdate.isValid() ? r.qdate.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                                     : QString());
               }),
        column(M::DXCALL, [](const Row &r) { return QVariant(r.dxcall.toUpper()); }),
        column(M::FNAME, [](const Row &r) { return QVariant(r.fname); }),
        column(M::BAND, [](const Row &r) { return QVariant(r.band); }),
        column(M::MODE, [](const Row &r) { return QVariant(r.mode.toUpper()); }),
        column(M::REFERENCE, [](const Row &r) { return QVariant(r.reference.toUpper()); }),
        column(M::P2P, [](const Row &r) { return QVariant(r.p2p); }),
    };
    // Indexing by M::DXCALL works only because the list above was built in Column order. The tip
    // explains the orange strip that ContactHistoryDelegate draws.
    columns[M::DXCALL].titleTip = QStringLiteral("DXCALL=Other Station\r\norange bar=Park to Park");
    return columns;
}

} // namespace

ContactHistoryModel::ContactHistoryModel(QObject *parent) : ColumnTableModel(historyColumns(), parent) {}

// Draws the ordinary cell first. Then, only on the DXCall column of a row whose p2p is exactly 1,
// it overlays a 5-pixel orange strip on the cell's last five pixel columns. For example, a cell
// from x=100 with width 73 has right()=172, so the strip covers x=168..172. The row check skips
// indexes beyond the model's current rows.
void ContactHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != ContactHistoryModel::DXCALL || index.row() >= m_model->rows().size())
        return;
    if (m_model->rows().at(index.row()).p2p == 1)
        painter->fillRect(QRect(option.rect.right() + 1 - 5, option.rect.top(), 5, option.rect.height()),
                          QColor(255, 128, 0));
}

// Widens only the DXCall column, by the strip's 5 pixels, so the upper-cased call sign is not
// painted over.
QSize ContactHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() == ContactHistoryModel::DXCALL)
        size.rwidth() += 5;
    return size;
}

TQSOHistory::TQSOHistory(QWidget *owner, QSqlDatabase db, std::function<const ParkRow *()> currentPark)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TQSOHistory>()),
      m_db(std::move(db)), m_currentPark(std::move(currentPark))
{
    ui->setupUi(this);
    // Closing the window also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_model = new ContactHistoryModel(this);
    TvexaGrid *grid = ui->vexaGrid1;
    grid->setModel(m_model);
    grid->setItemDelegate(new ContactHistoryDelegate(m_model, grid));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The hidden P2P column stays in the model, and the delegate reads p2p straight from the rows.
    grid->setColumnHidden(ContactHistoryModel::QSOID, true);
    grid->setColumnHidden(ContactHistoryModel::P2P, true);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // The first entry covers the hidden QSOID column. The loop then adds QDATE to REFERENCE,
    // giving Unfitted, 115, 73, Stretched, 45, 45, 65. P2P gets no entry.
    QList<int> widths{TvexaGrid::Unfitted};
    for (int c = ContactHistoryModel::QDATE; c <= ContactHistoryModel::REFERENCE; ++c)
        widths << (kColumns[c].width > 0 ? kColumns[c].width : TvexaGrid::Stretched);
    grid->setColumnWidths(widths);
    connect(header, &QHeaderView::sectionClicked, this, &TQSOHistory::titleClicked);
    connect(ui->Button1, &QPushButton::clicked, this, &TQSOHistory::Button1Click);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });
    TurnOnGridScrollBar(grid);
    ReadFormPosition(this);
}

TQSOHistory::~TQSOHistory()
{
    // Undoes the TurnOnGridScrollBar call made in the constructor.
    TurnOffGridScrollBar(ui->vexaGrid1);
}

void TQSOHistory::OpenData(int source)
{
    // Any value other than Spots falls back to Contacts. For example, 5 opens the contact history.
    m_source = source == ContactHistory::Spots ? ContactHistory::Spots : ContactHistory::Contacts;
    const bool contacts = m_source == ContactHistory::Contacts;
    setWindowTitle(contacts ? QStringLiteral("QSO History") : QStringLiteral("SPOT History"));
    ui->StaticText1->setText(contacts ? QStringLiteral("Contact History - WWFF; ") : QStringLiteral("Spot History - POTA"));
    // The park count and its label make sense only for contacts, so the spot view hides them.
    ui->IB_Text1->setVisible(contacts);
    ui->StaticText2->setVisible(contacts);
    ui->Button1->setText(contacts ? QStringLiteral("SPOTS") : QStringLiteral("QSOs"));
    reread();
}

void TQSOHistory::Button1Click()
{
    OpenData(m_source == ContactHistory::Contacts ? ContactHistory::Spots : ContactHistory::Contacts);
}

// Only the Date title changes the order. The rows are read again from the database in the reversed
// order, not sorted in place.
void TQSOHistory::titleClicked(int section)
{
    if (section != ContactHistoryModel::QDATE)
        return;
    m_newestFirst = !m_newestFirst;
    reread();
}

void TQSOHistory::reread()
{
    // The park is asked for anew each time, so the window follows the park list. With no callback
    // or no current park, the count is cleared and the grid is emptied.
    const ParkRow *park = m_currentPark ? m_currentPark() : nullptr;
    ui->IB_Text1->setText(park ? QString::number(park->phCount) : QString());
    if (!park) {
        m_model->setRows({});
        return;
    }
    // Both references go to ContactHistory::read, and m_source decides which kind of history is
    // read.
    m_model->setRows(ContactHistory::read(m_db, m_source, park->wwff, park->pota, m_newestFirst));
}

void TQSOHistory::closeEvent(QCloseEvent *event)
{
    // Stores the position that ReadFormPosition restored in the constructor.
    WriteFormPosition(this);
    event->accept();
}
