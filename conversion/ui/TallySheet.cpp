/*
 * Shows either the park tally sheet or the activation history, chosen by `Kind`, in a read-only
 * grid with a totals box under each count column. `refresh` reads the rows through `TallyStore`
 * into `TallyModel`, puts the selection and current row back by ID, then sums the totals. A click
 * on a title sorts through `TallyModel::sortBy`, and the selection is carried over by ID in the
 * same way. The popup commands on selected rows go through `runOnSelectedRows`, which asks one
 * confirming question, acts, then refreshes. The totals boxes are moved whenever the header's
 * sections or the window's size change, and on show.
 */
#include "conversion/ui/TallySheet.h"

#include "core/DialogService.h"
#include "core/HelpPages.h"
#include "core/ShellCommands.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "core/ui/NamedActions.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"

#include "ui_TallySheet.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>

#include <algorithm>

namespace {

constexpr int kTallyHelpContext = HelpContext::ContactRecords;
constexpr int kActivationsHelpContext = HelpContext::ActivationHistory;

// The title and width of one grid column; `kColumns` holds one for each `TallyModel::Column`.
struct ColumnLook
{
    const char *label;
    int width; // 0: stretched
};

// Indexed by `TallyModel::Column`, so the order must match that enum. The ID entry's width is
// never read: the constructor gives that column `Unfitted`.
const ColumnLook kColumns[TallyModel::ColumnCount] = {
    {"ID", 0},    {"WWFF ID", 67}, {"POTA ID", 62}, {"Name", 0},   {"Date", 70},  {"SSB", 40},
    {"DIGI", 40}, {"CW", 40},      {"FM", 40},      {"Other", 40}, {"Total", 40}, {"P2P", 40},
};

// The count field behind a count column; any other column gives 0.
int countOf(const TallyStore::TallyEntry &e, int column)
{
    switch (column) {
    case TallyModel::SSB: return e.counts.ssb;
    case TallyModel::DIGI: return e.counts.digi;
    case TallyModel::CW: return e.counts.cw;
    case TallyModel::FM: return e.counts.fm;
    case TallyModel::OTHER: return e.counts.other;
    case TallyModel::TOTAL: return e.counts.total;
    case TallyModel::P2P: return e.counts.p2p;
    default: return 0;
    }
}

// A total box: a plain number, empty for 0.
QString totalText(int value)
{
    // Unlike `countText`, no group separator is added: a total of 1234 shows as "1234".
    return value == 0 ? QString() : QString::number(value);
}

// The counts align right, their titles too.
QList<TableColumn<TallyStore::TallyEntry>> tallyColumns()
{
    using Row = TallyStore::TallyEntry;
    // Builds one column per enum value; each lambda captures its own index `c` to pick the field.
    QList<TableColumn<Row>> columns;
    for (int c = 0; c < TallyModel::ColumnCount; ++c) {
        TableColumn<Row> column(QString::fromLatin1(kColumns[c].label), [c](const Row &e) -> QVariant {
            switch (c) {
            case TallyModel::ID: return e.id;
            case TallyModel::WWFFID: return e.wwff;
            case TallyModel::POTAID: return e.pota;
            case TallyModel::PNAME: return e.name;
            case TallyModel::ACTDATE:
                return e.date.toString(QStringLiteral("dd.MM.yyyy")); // the program's short date format
            // Every column from SSB on is a count, shown through `countText`, so a 0 cell is
            // empty.
            default: return TallyModel::countText(countOf(e, c));
            }
        });
        // This relies on SSB being the first count column in the enum; every later column is a
        // count too.
        if (c >= TallyModel::SSB) {
            column.alignment = Qt::AlignRight | Qt::AlignVCenter;
            column.alignTitle = true;
        }
        columns << column;
    }
    return columns;
}

} // namespace

TallyModel::TallyModel(QObject *parent) : ColumnTableModel(tallyColumns(), parent) {}

void TallyModel::sortBy(Column column, Qt::SortOrder order)
{
    // A full reset, not a layout change: the view loses its selection and current index, which is
    // why `titleClicked` saves them by ID and puts them back.
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
    endResetModel();
}

void TallyModel::applySort()
{
    // A three-way compare on the sort column. For a column it does not sort on (the counts), every
    // pair compares equal, so only the IDs decide the order.
    const auto key = [this](const TallyStore::TallyEntry &a, const TallyStore::TallyEntry &b) {
        switch (m_sortColumn) {
        case WWFFID: return a.wwff.compare(b.wwff);
        case POTAID: return a.pota.compare(b.pota);
        case PNAME: return a.name.compare(b.name);
        case ACTDATE: return a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
        default: return 0;
        }
    };
    QList<TallyStore::TallyEntry> &rows = mutableRows();
    // Equal keys fall back to the ID, and the whole result is flipped for descending order. For
    // example, two rows with the same name and IDs 3 and 5 come out 3, 5 ascending and 5, 3
    // descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        int c = key(a, b);
        if (c == 0)
            c = a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
        // When `c` is 0 this returns false both ways, so the comparison stays a strict ordering
        // for `std::stable_sort`.
        return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    });
}

// An empty cell for 0; any other value is formatted with the default locale's group separator.
QString TallyModel::countText(int value)
{
    if (value == 0)
        return QString();
    QLocale locale;
    locale.setNumberOptions({}); // keep the group separator even in the C locale
    return locale.toString(value);
}

// The order of steps matters. The UI is built, and the object name is changed before
// `ReadFormPosition`. The grid and its connections are set up before the first `refresh` fills the
// model.
TTallySheet::TTallySheet(Kind kind, QSqlDatabase db, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TTallySheet>()), m_db(std::move(db)), m_kind(kind)
{
    ui->setupUi(this);
    if (m_kind == Kind::Activations) {
        // Before the saved position is read: it is filed under the caption.
        setObjectName(QStringLiteral("TActivations"));
        setWindowTitle(QStringLiteral("Activations"));
        ui->lblTitle->setText(QStringLiteral("Activation History"));
    }
    // The totals are bold and right-aligned, to line up under the right-aligned count columns.
    QFont bold = ui->stSSB->font();
    bold.setBold(true);
    for (QLabel *box : {ui->stSSB, ui->stDIGI, ui->stCW, ui->stFM, ui->stOTR, ui->stTotal, ui->stP2P}) {
        box->setFont(bold);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    // The model is parented to the window, which owns it.
    m_model = new TallyModel(this);
    TvexaGrid *grid = ui->vexaGrid1;
    grid->setModel(m_model);
    // Whole rows with extended selection: `selectedIds` reads `selectedRows`, so every selection
    // must cover full rows.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->verticalHeader()->hide();
    // Hidden, but its ID is still what `selectedIds` and `restoreSelection` match on.
    grid->setColumnHidden(TallyModel::ID, true);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // The first width belongs to the hidden ID column. The rest are fixed widths from `kColumns`,
    // or `Stretched` where `kColumns` has 0 (the Name column).
    QList<int> widths{TvexaGrid::Unfitted};
    for (int c = TallyModel::WWFFID; c < TallyModel::ColumnCount; ++c)
        widths << (kColumns[c].width > 0 ? kColumns[c].width : TvexaGrid::Stretched);
    grid->setColumnWidths(widths);
    // Title clicks sort. Every change in section size or header geometry moves the totals boxes,
    // to keep each one under its column.
    connect(header, &QHeaderView::sectionClicked, this, &TTallySheet::titleClicked);
    connect(header, &QHeaderView::sectionResized, this, &TTallySheet::placeTotals);
    connect(header, &QHeaderView::geometriesChanged, this, &TTallySheet::placeTotals);

    connect(ui->BtnSave, &QPushButton::clicked, this, &TTallySheet::BtnSaveClick);
    // Cancel only closes: there are no edits to drop, and `closeEvent` still writes the window
    // position.
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QWidget::close);
    // The help page depends on the window's kind.
    connect(ui->BtnHelp, &QPushButton::clicked, this,
            [this] { showHelp(m_kind == Kind::Tally ? kTallyHelpContext : kActivationsHelpContext); });

    // The saved position is read after the widgets and menu exist; the rows are read last.
    buildPopupMenu();
    TurnOnGridScrollBar(grid);
    ReadFormPosition(this);
    refresh();
}

TTallySheet::~TTallySheet()
{
    // QWidget's destructor still hides the grid, and its header would lay out the totals
    // through `ui`, which is gone by then.
    ui->vexaGrid1->horizontalHeader()->disconnect(this);
    TurnOffGridScrollBar(ui->vexaGrid1);
}

void TTallySheet::BtnSaveClick()
{
    // The grid is read-only: nothing is pending, so saving is closing.
    close();
}

// The popup differs by kind: only the tally sheet gets the Park-fest export and "Save to My
// Activations". The actions carry object names, so `PopupActionBar1Popup` can find one with
// `findChild`.
void TTallySheet::buildPopupMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupActionBar1"));
    const auto add = [&](const char *name, const char *caption, auto slot) {
        addNamedAction(menu, name, QString::fromLatin1(caption), this, slot);
    };
    const bool tally = m_kind == Kind::Tally;
    if (tally) {
        add("ExportforParkfestTally1", "Export for Park-fest Tally", &TTallySheet::ExportforParkfestTally1Click);
        menu->addSeparator();
    }
    add("Delete1", "Delete", &TTallySheet::Delete1Click);
    add("Refresh1", "Refresh", &TTallySheet::Refresh1Click);
    add("eQSLMsgtoClipBoard1", "eQSL Msg to ClipBoard", &TTallySheet::eQSLMsgtoClipBoard1Click);
    add("SelectClearAll1", "Select/Clear All", &TTallySheet::SelectClearAll1Click);
    menu->addSeparator();
    if (tally)
        add("SaveToMyActivations1", "Save to My Activations", &TTallySheet::SaveToMyActivations1Click);
    // "&&" shows a literal ampersand rather than marking a shortcut key.
    add("SaveClose1", "Save && Close", &TTallySheet::BtnSaveClick);
    connect(menu, &QMenu::aboutToShow, this, &TTallySheet::PopupActionBar1Popup);
    ui->vexaGrid1->setPopupMenu(menu);
}

void TTallySheet::PopupActionBar1Popup()
{
    // Checked each time the menu opens: the eQSL item is visible only when `isNamedComputer`
    // accepts this computer's network name against the `srMakerComputers` setting.
    if (auto *a = findChild<QAction *>(QStringLiteral("eQSLMsgtoClipBoard1")))
        a->setVisible(isNamedComputer(TdmLocalStore::GetComputerNetName(), settings().srMakerComputers));
}

const TallyStore::TallyEntry *TTallySheet::currentEntry() const
{
    // The row is -1 when there is no current index. The pointer goes into the model's rows and
    // holds only until they are replaced or sorted.
    const int row = ui->vexaGrid1->currentIndex().row();
    return row >= 0 && row < m_model->rows().size() ? &m_model->rows().at(row) : nullptr;
}

// With exactly one selected ID, that row is looked up by ID. When none is selected, or the ID is
// gone, it falls back to the current row.
const TallyStore::TallyEntry *TTallySheet::oneRow(const QList<qint64> &selected) const
{
    if (selected.size() == 1) {
        for (const TallyStore::TallyEntry &e : m_model->rows())
            if (e.id == selected.first())
                return &e;
    }
    return currentEntry();
}

// The rows come back in the model's order, not the selection's; IDs no longer in the model are
// skipped.
QList<TallyStore::TallyEntry> TTallySheet::rowsOf(const QList<qint64> &ids) const
{
    QList<TallyStore::TallyEntry> out;
    for (const TallyStore::TallyEntry &e : m_model->rows())
        if (ids.contains(e.id))
            out << e;
    return out;
}

void TTallySheet::eQSLMsgtoClipBoard1Click()
{
    // The text is "name (WWFF)/(POTA)", taken from the current row only, whatever else is
    // selected.
    if (const TallyStore::TallyEntry *e = currentEntry())
        QGuiApplication::clipboard()->setText(e->name + QStringLiteral(" (") + e->wwff + QStringLiteral(")/(") +
                                              e->pota + QLatin1Char(')'));
}

// Zero or one selected rows ask about a single entry and show its lines. Several rows ask one
// shared question, act on all of them, clear the selection and report the count.
void TTallySheet::runOnSelectedRows(const RowsCommand &command)
{
    const QList<qint64> ids = selectedIds();
    // A click selects the row it lands on: one selected row is the current row's case.
    if (ids.size() <= 1) {
        const TallyStore::TallyEntry *e = oneRow(ids);
        if (!e) {
            dialogs().showMessage(QStringLiteral("No activation selected..."));
            return;
        }
        // Copied so the command gets a value that does not depend on the model's rows while the
        // dialog runs.
        const TallyStore::TallyEntry entry = *e;
        const int answer = sharedMessageDialog().show(
            command.oneCaption, {QStringLiteral("OK"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation, command.oneLines(entry));
        // Here only OK acts; in the branch for several rows, any answer but Cancel goes on.
        if (answer == ModalResult::mrOk)
            command.act({entry});
    } else {
        const int answer = sharedMessageDialog().show(
            command.manyCaption, {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation, command.manyLines);
        if (answer == ModalResult::mrCancel)
            return;
        // The rows are found by ID. With 3 selected the message reads "3" plus `doneText`, for
        // example "3 activations saved".
        command.act(rowsOf(ids));
        ui->vexaGrid1->selectionModel()->clearSelection();
        dialogs().showMessage(QString::number(ids.size()) + command.doneText);
    }
    // Reached after the single-row question whatever the answer, and after a command on several
    // rows.
    refresh();
}

void TTallySheet::SaveToMyActivations1Click()
{
    // The fields in order: the single caption and lines, the caption and lines for several rows,
    // the action, then the text after the count.
    runOnSelectedRows({QStringLiteral("Save this Activation"),
                       [](const TallyStore::TallyEntry &entry) {
                           return QStringList{QStringLiteral("Save this activation to My Activations?          "),
                                              QString(), entry.name, QString()};
                       },
                       QStringLiteral("Save Selected Items to My Activations"),
                       {QStringLiteral("Confirm save multiple selected conversions"),
                        QStringLiteral("to My Activations....."), QStringLiteral("Continue?")},
                       // All or none: a row the database refuses ends the command with nothing stored.
                       [this](const QList<TallyStore::TallyEntry> &rows) { TallyStore::saveActivations(m_db, rows); },
                       QStringLiteral(" activations saved")});
}

void TTallySheet::ExportforParkfestTally1Click()
{
    // A fixed file name inside the export directory from the settings.
    const QString path = QDir(settings().srExportDir).filePath(QStringLiteral("TallySheet.csv"));
    TallyStore::exportTallyCsv(m_db, path);
    dialogs().showMessage(QStringLiteral("Tally Sheet as been exported to") + QStringLiteral("\r\n") + path);
}

void TTallySheet::Delete1Click()
{
    // The tally sheet and the activation history delete through different `TallyStore` calls.
    const bool tally = m_kind == Kind::Tally;
    // All or none: a row the database refuses ends the command with nothing removed.
    const auto remove = [this, tally](const QList<TallyStore::TallyEntry> &rows) {
        if (tally)
            TallyStore::deleteTallyRows(m_db, rows);
        else
            TallyStore::deleteActivations(m_db, rows);
    };
    runOnSelectedRows({QStringLiteral("Delete this Activation"),
                       [tally](const TallyStore::TallyEntry &entry) {
                           return QStringList{
                               tally ? QStringLiteral("Delete this park from your tally sheet?          ")
                                     : QStringLiteral("Delete this park from your activations history?          "),
                               QString(), entry.name, QString(),
                               QStringLiteral("You may add it back by running the conversion again.        ")};
                       },
                       QStringLiteral("Multi-Delete Activations"),
                       {QStringLiteral("Confirm delete multiple selected conversions"), QStringLiteral("Continue?")},
                       remove,
                       tally ? QStringLiteral(" transactions deleted") : QStringLiteral(" activations deleted")});
}

// A toggle: with nothing selected it selects every row, and with anything selected it clears the
// selection.
void TTallySheet::SelectClearAll1Click()
{
    if (selectedIds().isEmpty())
        ui->vexaGrid1->selectAll();
    else
        ui->vexaGrid1->selectionModel()->clearSelection();
}

// The selection and current row are saved by ID before `setRows` replaces the rows; `currentId` is
// 0 when there is no current row. Totals are summed after the new rows are in.
void TTallySheet::refresh()
{
    const QList<qint64> selected = selectedIds();
    const TallyStore::TallyEntry *current = currentEntry();
    const qint64 currentId = current ? current->id : 0;
    m_model->setRows(m_kind == Kind::Tally ? TallyStore::readTally(m_db) : TallyStore::readActivations(m_db));
    restoreSelection(selected, currentId);
    CalcTotals();
}

// The sums cover every row in the model, not just the selection, and are stored in the `n...`
// members before they are shown.
void TTallySheet::CalcTotals()
{
    nSSB = nCW = nDigi = nFM = nOTR = nP2P = nTotal = 0;
    for (const TallyStore::TallyEntry &e : m_model->rows()) {
        nSSB += e.counts.ssb;
        nCW += e.counts.cw;
        nDigi += e.counts.digi;
        nFM += e.counts.fm;
        nOTR += e.counts.other;
        nP2P += e.counts.p2p;
        nTotal += e.counts.total;
    }
    ui->stSSB->setText(totalText(nSSB));
    ui->stCW->setText(totalText(nCW));
    ui->stDIGI->setText(totalText(nDigi));
    ui->stFM->setText(totalText(nFM));
    ui->stOTR->setText(totalText(nOTR));
    ui->stP2P->setText(totalText(nP2P));
    ui->stTotal->setText(totalText(nTotal));
}

QList<qint64> TTallySheet::selectedIds() const
{
    QList<qint64> ids;
    const QModelIndexList rows = ui->vexaGrid1->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows)
        ids << m_model->rows().at(index.row()).id;
    return ids;
}

// The current index is set first with `NoUpdate`, so moving it selects nothing; it goes on the
// WWFF column because ID is hidden. Then the old selection is cleared and the rows whose IDs are
// still present are selected again, each as a whole row.
void TTallySheet::restoreSelection(const QList<qint64> &ids, qint64 currentId)
{
    QItemSelectionModel *selection = ui->vexaGrid1->selectionModel();
    for (int r = 0; r < m_model->rows().size(); ++r)
        if (m_model->rows().at(r).id == currentId)
            selection->setCurrentIndex(m_model->index(r, TallyModel::WWFFID), QItemSelectionModel::NoUpdate);
    selection->clearSelection();
    for (int r = 0; r < m_model->rows().size(); ++r)
        if (ids.contains(m_model->rows().at(r).id))
            selection->select(m_model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Only the four text and date columns sort. Clicking the column already sorted ascending turns it
// descending; any other click sorts ascending. For example, clicking Name three times gives
// ascending, descending, then ascending.
void TTallySheet::titleClicked(int section)
{
    switch (section) {
    case TallyModel::WWFFID:
    case TallyModel::POTAID:
    case TallyModel::PNAME:
    case TallyModel::ACTDATE: break;
    default: return; // the counts are not sortable
    }
    // The selection and current row are saved by ID because `sortBy` resets the model.
    const auto column = TallyModel::Column(section);
    Qt::SortOrder order = Qt::AscendingOrder;
    if (m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    const QList<qint64> selected = selectedIds();
    const TallyStore::TallyEntry *current = currentEntry();
    const qint64 currentId = current ? current->id : 0;
    m_model->sortBy(column, order);
    restoreSelection(selected, currentId);
}

void TTallySheet::placeTotals()
{
    // Each box sits under its column.
    const QHeaderView *header = ui->vexaGrid1->horizontalHeader();
    // `sectionViewportPosition` is measured from the grid's viewport, and the boxes are placed in
    // the totals panel. This offset is the gap between the two in window coordinates.
    const int offset =
        ui->vexaGrid1->viewport()->mapTo(this, QPoint(0, 0)).x() - ui->pnlTotals->mapTo(this, QPoint(0, 0)).x();
    const QPair<QLabel *, int> boxes[] = {{ui->stSSB, TallyModel::SSB},   {ui->stDIGI, TallyModel::DIGI},
                                          {ui->stCW, TallyModel::CW},     {ui->stFM, TallyModel::FM},
                                          {ui->stOTR, TallyModel::OTHER}, {ui->stTotal, TallyModel::TOTAL},
                                          {ui->stP2P, TallyModel::P2P}};
    // The horizontal scroll is included in the section positions, so the boxes follow a scrolled
    // grid. Each box takes the panel's full height.
    for (const auto &[box, column] : boxes)
        box->setGeometry(offset + header->sectionViewportPosition(column), 0, header->sectionSize(column),
                         ui->pnlTotals->height());
}

// The window position is written on every close: Save, Cancel and closing the window itself.
void TTallySheet::closeEvent(QCloseEvent *event)
{
    WriteFormPosition(this);
    event->accept();
}

// The base handling runs first, so the boxes are placed from the new layout.
void TTallySheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTotals();
}

// The totals are placed once the window is shown, when the header has its real geometry.
void TTallySheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeTotals();
}
