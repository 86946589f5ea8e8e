/*
 * Shows the SOTA contact log in an editable grid and stores the user's edits and deletions through
 * SOTALog. SOTALogModel keeps the rows read from the database and, beside them, a hash of edited
 * entries by ID. A refresh reloads the rows but lays the pending edits back over them, so unsaved
 * typing survives. Each command that changes the database first stores the pending edits through
 * commitWithRefresh, which saves edits and deletions together and then rereads the rows. Closing
 * stores them too, while Cancel drops them; the row colours compare each contact's time with the
 * last export time held in the settings.
 */
#include "conversion/ui/SOTAHistory.h"

#include "conversion/ContactExports.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "core/HelpPages.h"
#include "core/Reg.h"
#include "core/abcDialog.h"
#include "core/ui/FormPosition.h"
#include "core/ui/NamedActions.h"
#include "core/ui/vexaIBGRID.h"
#include "database/Db.h"

#include "ui_SOTAHistory.h"

#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kHelpContext = HelpContext::ContactRecords;

// Label and width for each model column, indexed by the SOTALogModel column numbers.
struct ColumnLook
{
    const char *label;
    int width; // 0: stretched
};

// Holds one entry per column in model order; the constructor reads the widths from SDATE on, and
// the ID width is unused because that column is hidden.
const ColumnLook kColumns[SOTALogModel::ColumnCount] = {
    {"ID", 0}, {"Date UTC", 120}, {"DXCall", 73}, {"Name", 0}, {"Mode", 45}, {"Freq", 65}, {"Reference", 107},
};

// Background for contacts that exportState reports as exported; the waiting colour below goes with
// a bold font.
const QColor kExportedBackground(210, 230, 210);
const QColor kWaitingBackground(255, 255, 193);

// The date column takes "dd.mm.yyyy hh:nn:ss"; the callsign, mode and reference are put into
// capitals as they are typed; no text goes beyond its column.
class SOTALogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every column gets a frameless line edit; only the date gets an input mask, and a column
    // whose maxChars is 0 gets no length limit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        const int column = index.column();
        // The underscore is the mask's blank character, so the edited date text always has the
        // mask's 19 positions.
        if (column == SOTALogModel::SDATE)
            edit->setInputMask(QStringLiteral("99.99.9999 99:99:99;_"));
        else if (const int max = SOTALogModel::maxChars(column); max > 0)
            edit->setMaxLength(max);
        if (SOTALogModel::capitals(column)) {
            // Capitals are applied on each keystroke, and the cursor position is restored so the
            // caret does not jump to the end; setText is skipped when the text is already upper
            // case.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
                const QString upper = text.toUpper();
                if (upper != text) {
                    const int cursor = edit->cursorPosition();
                    edit->setText(upper);
                    edit->setCursorPosition(cursor);
                }
            });
        }
        Q_UNUSED(option);
        return edit;
    }
};

// The plain text columns; ID and SDATE are handled by the caller, and any other column gives an
// empty string.
QString fieldOf(const SOTALog::Entry &e, int column)
{
    switch (column) {
    case SOTALogModel::DXCALL: return e.dxcall;
    case SOTALogModel::FNAME: return e.fname;
    case SOTALogModel::MODE: return e.mode;
    case SOTALogModel::FREQ: return e.freq;
    case SOTALogModel::SCOMMENT: return e.scomment;
    default: return QString();
    }
}

// The frequencies align right, their title too; every title explains the columns.
QList<TableColumn<SOTALog::Entry>> sotaColumns()
{
    using Row = SOTALog::Entry;
    // All columns share the same title tip; the hidden ID and the name column cannot be edited.
    QList<TableColumn<Row>> columns;
    for (int c = 0; c < SOTALogModel::ColumnCount; ++c) {
        // The value function captures the column number; an invalid date shows as an empty cell.
        TableColumn<Row> column(QString::fromLatin1(kColumns[c].label), [c](const Row &e) -> QVariant {
            if (c == SOTALogModel::ID)
                return e.id;
            if (c == SOTALogModel::SDATE)
                return e.sdate.isValid() ? SOTALog::dateTimeText(e.sdate) : QString();
            return fieldOf(e, c);
        });
        column.titleTip = QStringLiteral("DXCALL=Other Station\r\norange bar=Park to Park");
        column.editable = c != SOTALogModel::ID && c != SOTALogModel::FNAME;
        columns << column;
    }
    columns[SOTALogModel::FREQ].alignment = Qt::AlignRight | Qt::AlignVCenter;
    columns[SOTALogModel::FREQ].alignTitle = true;
    return columns;
}

} // namespace

SOTALogModel::SOTALogModel(QObject *parent) : ColumnTableModel(sotaColumns(), parent) {}

// Called after new rows are set: each row with a pending edit takes the edited values except the
// name, which stays as read. Edits whose ID is no longer among the rows are dropped, then the rows
// are sorted again.
void SOTALogModel::rowsReplaced()
{
    QHash<qint64, SOTALog::Entry> kept;
    for (SOTALog::Entry &e : mutableRows()) {
        const auto edited = m_edited.constFind(e.id);
        if (edited != m_edited.cend()) {
            const QString name = e.fname;
            e = *edited;
            e.fname = name;
            kept.insert(e.id, e);
        }
    }
    m_edited = kept;
    applySort();
}

// Sorted by ascending ID, since the hash gives no fixed order.
QList<SOTALog::Entry> SOTALogModel::editedEntries() const
{
    QList<SOTALog::Entry> out = m_edited.values();
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return out;
}

// The reset around the sort tells the views that any row may have moved.
void SOTALogModel::setDateOrder(Qt::SortOrder order)
{
    beginResetModel();
    m_order = order;
    applySort();
    endResetModel();
}

// Rows with the same time are ordered by ID in the same direction as the times, so equal times
// still keep a fixed order.
void SOTALogModel::applySort()
{
    QList<SOTALog::Entry> &rows = mutableRows();
    std::stable_sort(rows.begin(), rows.end(), [this](const SOTALog::Entry &a, const SOTALog::Entry &b) {
        const bool before = a.sdate != b.sdate ? a.sdate < b.sdate : a.id < b.id;
        const bool after = a.sdate != b.sdate ? b.sdate < a.sdate : b.id < a.id;
        return m_order == Qt::AscendingOrder ? before : after;
    });
}

// Nothing is repainted when the setting does not change.
void SOTALogModel::setColouring(bool on)
{
    if (m_colouring == on)
        return;
    m_colouring = on;
    exportDateChanged();
}

// Signals every cell, since any row's colour depends on the export time; with no rows there is no
// valid index to signal.
void SOTALogModel::exportDateChanged()
{
    if (!rows().isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// Columns without a limit (ID, date, name) give 0; setData handles the date before its length
// check and refuses the rest.
int SOTALogModel::maxChars(int column)
{
    switch (column) {
    case DXCALL: return SOTALog::kCallChars;
    case MODE: return SOTALog::kModeChars;
    case FREQ: return SOTALog::kFreqChars;
    case SCOMMENT: return SOTALog::kReferenceChars;
    default: return 0;
    }
}

bool SOTALogModel::capitals(int column)
{
    return column == DXCALL || column == MODE || column == SCOMMENT;
}

QVariant SOTALogModel::cellData(const SOTALog::Entry &e, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::TextAlignmentRole: return ColumnTableModel::cellData(e, column, role);
    case Qt::EditRole:
        if (column == SDATE)
            return e.sdate.isValid() ? e.sdate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
        return ColumnTableModel::cellData(e, column, Qt::DisplayRole);
    default: break;
    }
    // Colour roles are answered only with colouring on and a valid time; a contact at exactly the
    // export time keeps the default look.
    if (!m_colouring || !e.sdate.isValid())
        return {};
    const SOTALog::ExportState state = SOTALog::exportState(e.sdate, settings().drLastSOTAExport);
    if (state == SOTALog::ExportState::AtDate)
        return {};
    const bool waiting = state == SOTALog::ExportState::Waiting;
    switch (role) {
    case Qt::BackgroundRole: return waiting ? kWaitingBackground : kExportedBackground;
    case Qt::ForegroundRole: return QColor(0, 0, 0);
    case Qt::FontRole: {
        QFont font;
        font.setBold(waiting);
        return font;
    }
    default: return {};
    }
}

// Only edit-role writes to an existing row are taken. The edited copy replaces the row and is
// recorded by ID, so a refresh keeps it until it is stored or dropped.
bool SOTALogModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows().size())
        return false;
    SOTALog::Entry e = rows().at(index.row());
    const int column = index.column();
    if (column == SDATE) {
        // A date text that parseTypedDateTime cannot read is reported to the user and leaves the
        // row unchanged.
        const std::optional<QDateTime> t = SOTALog::parseTypedDateTime(value.toString());
        if (!t) {
            dialogs().showMessage(QLatin1Char('\'') + value.toString() +
                                  QStringLiteral("' is not a valid date and time"));
            return false;
        }
        e.sdate = *t;
    } else {
        QString text = value.toString();
        // The capitals are applied here as well, so a value set without the delegate's editor is
        // stored the same way as typed text.
        if (capitals(column))
            text = text.toUpper();
        // Text that is too long is refused, not cut: a DXCALL longer than kCallChars leaves the
        // cell as it was.
        if (maxChars(column) == 0 || text.size() > maxChars(column))
            return false;
        switch (column) {
        case DXCALL: e.dxcall = text; break;
        case MODE: e.mode = text; break;
        case FREQ: e.freq = text; break;
        case SCOMMENT: e.scomment = text; break;
        default: return false;
        }
    }
    mutableRows()[index.row()] = e;
    m_edited.insert(e.id, e);
    // The whole row is signalled, so its colours follow a changed time.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

// A separate top-level window that stays on top.
TSOTAHistory::TSOTAHistory(QSqlDatabase db, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TSOTAHistory>()),
      m_db(std::move(db))
{
    ui->setupUi(this);
    m_model = new SOTALogModel(this);
    TvexaGrid *grid = ui->vexaGrid1;
    grid->setModel(m_model);
    grid->setItemDelegate(new SOTALogDelegate(grid));
    // Any key press starts editing, so typing on a cell replaces its text.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->verticalHeader()->hide();
    grid->setColumnHidden(SOTALogModel::ID, true);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // The hidden ID column takes the first width slot as Unfitted; the others follow kColumns,
    // where 0 means stretched.
    QList<int> widths{TvexaGrid::Unfitted};
    for (int c = SOTALogModel::SDATE; c < SOTALogModel::ColumnCount; ++c)
        widths << (kColumns[c].width > 0 ? kColumns[c].width : TvexaGrid::Stretched);
    grid->setColumnWidths(widths);
    // Only the date header sorts; each click flips between ascending and descending.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == SOTALogModel::SDATE)
            m_model->setDateOrder(m_model->dateOrder() == Qt::DescendingOrder ? Qt::AscendingOrder
                                                                              : Qt::DescendingOrder);
    });
    // A click in the grid brings the colours back after a delete left them off.
    connect(grid, &TvexaGrid::mouseDown, this, [this] {
        if (!m_model->colouring())
            m_model->setColouring(true);
    });

    connect(ui->BtnSave, &QPushButton::clicked, this, &TSOTAHistory::BtnSaveClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TSOTAHistory::BtnCancelClick);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });

    buildPopupMenu();
    TurnOnGridScrollBar(grid);
    ReadFormPosition(this);
}

TSOTAHistory::~TSOTAHistory()
{
    TurnOffGridScrollBar(ui->vexaGrid1);
}

void TSOTAHistory::OpenData(int source)
{
    // Only source 1 fills the window; any other value leaves it as it is.
    if (source != 1)
        return;
    showTitleLine();
    ui->IB_Text1->hide();
    ui->StaticText2->hide();
    refresh();
}

void TSOTAHistory::showTitleLine()
{
    ui->StaticText1->setText(SOTALog::titleLine(settings().drLastSOTAExport));
}

void TSOTAHistory::buildPopupMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action gets an object name so it can be found again, as PopupMenu1Popup does for
    // ResetLog1.
    const auto add = [&](const char *name, const QString &caption, auto slot) {
        addNamedAction(menu, name, caption, this, slot);
    };
    add("InsertNew1", QStringLiteral("Insert New"), &TSOTAHistory::InsertNew1Click);
    add("ExportSOTAContactLog1", QStringLiteral("Export SOTA Contact Log (.csv and .adi)"),
        &TSOTAHistory::ExportSOTAContactLog1Click);
    add("QRZLookup1", QStringLiteral("QRZ Lookup"), &TSOTAHistory::QRZLookup1Click);
    add("ResetLog1", QStringLiteral("Reset Log to: "), &TSOTAHistory::ResetLog1Click);
    add("SiteDetails1", QStringLiteral("Site Details"), &TSOTAHistory::SiteDetails1Click);
    menu->addSeparator();
    add("Delete1", QStringLiteral("Delete"), &TSOTAHistory::Delete1Click);
    menu->addSeparator();
    // Close runs through BtnSaveClick, so the edits are stored as with Save.
    add("Close1", QStringLiteral("Close"), &TSOTAHistory::BtnSaveClick);
    connect(menu, &QMenu::aboutToShow, this, &TSOTAHistory::PopupMenu1Popup);
    ui->vexaGrid1->setPopupMenu(menu);
}

// Returns a pointer into the model's rows, which stops being valid once the rows are replaced;
// callers read what they need before a refresh.
const SOTALog::Entry *TSOTAHistory::currentEntry() const
{
    const int row = ui->vexaGrid1->currentIndex().row();
    return row >= 0 && row < m_model->rows().size() ? &m_model->rows().at(row) : nullptr;
}

// The Reset caption shows the time SOTALog::resetDateFor gives for the current row, or a bare
// caption when there is no row or no valid time.
void TSOTAHistory::PopupMenu1Popup()
{
    auto *reset = findChild<QAction *>(QStringLiteral("ResetLog1"));
    const SOTALog::Entry *e = currentEntry();
    if (e && e->sdate.isValid())
        reset->setText(QStringLiteral("Reset Log ") + SOTALog::dateTimeText(SOTALog::resetDateFor(e->sdate)));
    else
        reset->setText(QStringLiteral("Reset Log to: "));
}

void TSOTAHistory::ResetLog1Click()
{
    const SOTALog::Entry *e = currentEntry();
    if (!e || !e->sdate.isValid())
        return;
    const QDateTime reset = SOTALog::resetDateFor(e->sdate);
    // Kept as the settings hold it (no zone); stored with the other settings when next written.
    settings().drLastSOTAExport = QDateTime(reset.date(), reset.time());
    showTitleLine();
    // The export time has changed, so the title is rewritten and the reread rows are drawn against
    // the new time.
    refresh();
}

void TSOTAHistory::BtnSaveClick()
{
    // Closing stores the edits.
    close();
}

void TSOTAHistory::BtnCancelClick()
{
    // m_cancelling tells closeEvent not to commit the open editor, and clearEdits leaves it no
    // edits to store.
    m_cancelling = true;
    m_model->clearEdits();
    close();
    m_cancelling = false;
}

// Pushes the text of a cell still being typed in into the model, where it becomes a pending edit
// before the store.
void TSOTAHistory::commitOpenEditor()
{
    TvexaGrid *grid = ui->vexaGrid1;
    const QModelIndex index = grid->currentIndex();
    if (QWidget *editor = index.isValid() ? grid->indexWidget(index) : nullptr)
        grid->itemDelegate()->setModelData(editor, m_model, index);
}

void TSOTAHistory::InsertNew1Click()
{
    // Pending edits are stored first; after the reread the new row is found by its ID and made
    // current on its DXCALL cell, ready for typing.
    commitWithRefresh();
    const qint64 id = SOTALog::insertNew(m_db, appClock().utcNow());
    refresh();
    for (int r = 0; r < m_model->rows().size(); ++r)
        if (m_model->rows().at(r).id == id)
            ui->vexaGrid1->setCurrentIndex(m_model->index(r, SOTALogModel::DXCALL));
}

void TSOTAHistory::ExportSOTAContactLog1Click()
{
    // Edits are stored before the export, which then writes what the grid shows; the title and
    // rows are redrawn after it because both depend on the last export time.
    commitWithRefresh();
    ContactExports::ExportSOTAContactLogcsvandadi1Click();
    showTitleLine();
    refresh();
}

void TSOTAHistory::QRZLookup1Click()
{
    const SOTALog::Entry *e = currentEntry();
    if (!e)
        return;
    // No page is opened when the URL SOTALog builds is not valid.
    const QUrl url = SOTALog::qrzPage(settings().srQrzWebSite, e->dxcall);
    if (url.isValid())
        urlOpener().openUrl(url);
}

void TSOTAHistory::SiteDetails1Click()
{
    const SOTALog::Entry *e = currentEntry();
    if (!e)
        return;
    const QUrl url = SOTALog::summitPage(settings().srPnPWebSite, e->scomment);
    if (url.isValid())
        urlOpener().openUrl(url);
}

void TSOTAHistory::Delete1Click()
{
    // The colours are switched off while the dialogs are open and turned back on once a delete is
    // confirmed.
    m_model->setColouring(false);
    const QList<qint64> ids = selectedIds();
    // A click selects the row it lands on: one selected row is the current row's case.
    const bool many = ids.size() > 1;
    QList<qint64> deleted;
    if (!many) {
        const SOTALog::Entry *e = currentEntry();
        // With one row selected, that row is the one asked about; with none, the current row is
        // used, and with neither the dialog shows no callsign and nothing is deleted.
        if (ids.size() == 1) {
            for (const SOTALog::Entry &row : m_model->rows())
                if (row.id == ids.first())
                    e = &row;
        }
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Delete this SOTA QSO"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Delete this QSO from your list?          "), QString(), e ? e->dxcall : QString(),
             QString()});
        // The row's own prompt asks once more.
        if (answer == ModalResult::mrOk && e &&
            ShowOkDialog(QString(), TMsgDlgType::mtConfirmation, true, {QStringLiteral("Confirm Delete this QSO?")}) ==
                ModalResult::mrOk)
            deleted << e->id;
    } else {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Multi-Delete QSOs"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Confirm delete multiple SOTA QSOs"), QStringLiteral("Continue?")});
        // The colours stay off until the next click in the grid.
        if (answer != ModalResult::mrOk)
            return;
        deleted = ids;
    }
    m_model->setColouring(true);
    // The deletions go through the same store as the pending edits, so both are saved together; a
    // declined single delete passes an empty list and stores only the edits.
    commitWithRefresh(deleted);
    if (many) {
        ui->vexaGrid1->selectionModel()->clearSelection();
        dialogs().showMessage(QString::number(deleted.size()) + QStringLiteral(" QSOs deleted"));
    }
}

// Rows to delete are taken from the model by ID, so an ID not in the grid is skipped. On success
// the edits are cleared and the rows reread; on failure the error is passed on to the caller.
void TSOTAHistory::commitWithRefresh(const QList<qint64> &deleted)
{
    QList<SOTALog::Entry> gone;
    for (const SOTALog::Entry &e : m_model->rows())
        if (deleted.contains(e.id))
            gone << e;
    const QList<SOTALog::Entry> edited = m_model->editedEntries();
    try {
        SOTALog::save(m_db, edited, gone);
    } catch (const DbRowError &e) {
        // A value the database refuses would fail every later store of this window: the user
        // is told which entry it was and it goes back to its stored values.
        const bool conflict = e.iscCode() == IscCode::LockConflict || e.iscCode() == IscCode::Deadlock;
        const bool wasEdited =
            std::any_of(edited.cbegin(), edited.cend(), [&e](const SOTALog::Entry &x) { return x.id == e.rowId(); });
        // A lock conflict or deadlock keeps the edit for a later store; an error on a row that was
        // only being deleted keeps every edit as well.
        if (wasEdited && !conflict) {
            m_model->dropEdit(e.rowId());
            refresh();
        }
        throw;
    }
    m_model->clearEdits();
    refresh();
}

void TSOTAHistory::refresh()
{
    // The selection and the current cell are remembered by ID and column because the reread can
    // reorder or drop rows; the current ID is copied before setRows invalidates the pointer.
    const QList<qint64> selected = selectedIds();
    const SOTALog::Entry *current = currentEntry();
    const qint64 currentId = current ? current->id : 0;
    const int currentColumn = ui->vexaGrid1->currentIndex().column();
    m_model->setRows(SOTALog::read(m_db));
    restoreSelection(selected, currentId);
    // The current row comes back on the date column and is then moved to the column the user was
    // in.
    if (currentColumn >= 0 && ui->vexaGrid1->currentIndex().isValid())
        ui->vexaGrid1->setCurrentIndex(ui->vexaGrid1->currentIndex().siblingAtColumn(currentColumn));
}

QList<qint64> TSOTAHistory::selectedIds() const
{
    QList<qint64> ids;
    // Each selected row number is turned into the ID of the model row at that position.
    const QModelIndexList rows = ui->vexaGrid1->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows)
        ids << m_model->rows().at(index.row()).id;
    return ids;
}

void TSOTAHistory::restoreSelection(const QList<qint64> &ids, qint64 currentId)
{
    QItemSelectionModel *selection = ui->vexaGrid1->selectionModel();
    for (int r = 0; r < m_model->rows().size(); ++r)
        if (m_model->rows().at(r).id == currentId)
            selection->setCurrentIndex(m_model->index(r, SOTALogModel::SDATE), QItemSelectionModel::NoUpdate);
    selection->clearSelection();
    for (int r = 0; r < m_model->rows().size(); ++r)
        if (ids.contains(m_model->rows().at(r).id))
            selection->select(m_model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TSOTAHistory::closeEvent(QCloseEvent *event)
{
    // Closing by any other way than Cancel keeps the user's edits, the cell still being typed in
    // too. A store that fails keeps the window open, after the error has been shown.
    if (!m_cancelling)
        commitOpenEditor();
    // guarded returns false when the store threw, and the window then stays open; with no pending
    // edits nothing is stored.
    if (m_model->hasEdits() && !guarded([this] { commitWithRefresh(); })) {
        event->ignore();
        return;
    }
    // The position is written only when the window really closes.
    WriteFormPosition(this);
    event->accept();
}
