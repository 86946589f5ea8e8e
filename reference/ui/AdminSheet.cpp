/*
 * Runs the parks administration window: a grid of programs and, beside it, a grid of the regions
 * of the current program, each backed by a ColumnTableModel subclass whose rows come from
 * AdminStore. A shared bar role lets one delegate draw an orange strip on the default program's or
 * default region's cell. Moving to another program reloads the regions from their first row, and
 * region changes go out as currentRegionChanged, which the park list and dupe audit windows
 * follow. The m_reloading flag keeps the row-change handlers quiet while the code itself
 * repositions the grids. Most menu items forward to AdminSheetCommands callbacks, and closing
 * first asks the park list to close.
 */
#include "reference/ui/AdminSheet.h"

#include "core/DialogService.h"
#include "core/HelpPages.h"
#include "core/Reg.h"
#include "core/abcDialog.h"
#include "core/ui/FormPosition.h"
#include "core/ui/NamedActions.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "reference/ProgramChoice.h"
#include "reference/ui/DuplicateAuditWindow.h"

#include "ui_AdminSheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <utility>

#include <algorithm>

namespace {

constexpr int kHelpContext = HelpContext::ParksAdministration;
const QColor kGridBackground(255, 255, 204);
const QColor kBarColour(255, 128, 0);
// Width in pixels of the default marker, used both when painting the strip and when widening the
// size hint.
constexpr int kBarWidth = 5;

// Draws the default program's or region's bar over the cell's own drawing.
class BarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the ordinary cell first, then fills a strip over it, so the bar always lies on top of
    // the text. With option.rect spanning x 100..199, a right-side bar starts at 199 + 1 - 5 = 195
    // and covers 195..199, while a left-side bar covers 100..104.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant side = index.data(ProgramModel::BarRole);
        // Both models return an invalid QVariant for BarRole on every cell except the marked one,
        // so all other cells stop here.
        if (!side.isValid())
            return;
        QRect bar = option.rect;
        if (side.toInt() == Qt::AlignLeft)
            bar.setWidth(kBarWidth);
        else
            bar.setLeft(option.rect.right() + 1 - kBarWidth);
        painter->fillRect(bar, kBarColour);
    }
    // The marked cell asks for kBarWidth more width than its content, so the strip has room beside
    // the text in the size hint.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(ProgramModel::BarRole).isValid())
            size.rwidth() += kBarWidth;
        return size;
    }
};

// Look of one grid column: width 0 hides the column and passes Unfitted, -1 stretches it, and a
// positive value fixes its pixel width. The right flag aligns both the value and the title to the
// right.
struct ColumnLook
{
    const char *title;
    int width; // 0: hidden, -1: stretched
    bool right;
};

// Entries must follow ProgramModel's column order, because setUpGrid and adminColumns index this
// array by column number. The first "ID" is the hidden id, and the second is the shown PID.
const ColumnLook kProgramColumns[ProgramModel::ColumnCount] = {
    {"ID", 0, false},    {"ID", 35, true},    {"Prog Name", -1, false}, {"Prefix", 56, false}, {"PACTIVE", 0, false},
    {"PSELECTED", 0, false}, {"Parks", 35, false}, {"W*", 35, false},     {"P*", 35, false},
};

const ColumnLook kRegionColumns[RegionModel::ColumnCount] = {
    {"Prefix", 0, false}, {"Region", -1, false}, {"Parks", 35, true}, {"W*", 35, false}, {"P*", 35, false},
};

// Configures a read-only grid with whole-row single selection, rows sized to the font height plus
// 4, the bar delegate and a pale yellow base. It then lays out the columns from their looks.
template <size_t N>
void setUpGrid(TvexaGrid *grid, QAbstractItemModel *model, const ColumnLook (&columns)[N], int minStretch)
{
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTextElideMode(Qt::ElideRight);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->setItemDelegate(new BarDelegate(grid));
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, kGridBackground);
    grid->setPalette(palette);
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    QList<int> widths;
    // Example: PNAME (-1) in the program grid gets an initial section of minStretch = 120 and is
    // passed as Stretched, while ID (0) is hidden and passed as Unfitted.
    for (int c = 0; c < int(N); ++c) {
        grid->setColumnHidden(c, columns[c].width == 0);
        if (columns[c].width < 0)
            header->resizeSection(c, minStretch);
        widths << (columns[c].width > 0    ? columns[c].width
                   : columns[c].width == 0 ? TvexaGrid::Unfitted
                                           : TvexaGrid::Stretched);
    }
    grid->setColumnWidths(widths);
}

// A grid's columns from its looks: each aligned left or right, title too, its value also its
// tool tip.
template<class Row, size_t N>
QList<TableColumn<Row>> adminColumns(const ColumnLook (&looks)[N], std::function<QVariant(const Row &, int)> value)
{
    QList<TableColumn<Row>> columns;
    for (int c = 0; c < int(N); ++c) {
        TableColumn<Row> column;
        column.title = QString::fromLatin1(looks[c].title);
        // The column index is captured by value because the loop variable ends with the loop. Each
        // column then calls the shared value function with its own index.
        column.value = [value, c](const Row &r) { return value(r, c); };
        column.alignment = (looks[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        column.alignTitle = true;
        column.valueTip = true;
        columns << column;
    }
    return columns;
}

// Maps a column number to a field of the row. A number outside the enum yields an empty QVariant.
QVariant programValue(const AdminStore::ProgramRow &r, int column)
{
    switch (column) {
    case ProgramModel::ID: return r.id;
    case ProgramModel::PID: return r.pid;
    case ProgramModel::PNAME: return r.pname;
    case ProgramModel::PREFIX: return r.prefix;
    case ProgramModel::PACTIVE: return r.pactive;
    case ProgramModel::PSELECTED: return r.pselected;
    case ProgramModel::PCOUNT: return r.pcount;
    case ProgramModel::WWFFCOUNT: return r.wwffCount;
    case ProgramModel::POTACOUNT: return r.potaCount;
    default: return {};
    }
}

QVariant regionValue(const AdminStore::RegionRow &r, int column)
{
    switch (column) {
    case RegionModel::PREFIX: return r.prefix;
    case RegionModel::REGION: return r.region;
    case RegionModel::PARKS: return r.parks;
    case RegionModel::WCOUNT: return r.wcount;
    case RegionModel::PCOUNT: return r.pcount;
    default: return {};
    }
}

QList<TableColumn<AdminStore::ProgramRow>> programColumns()
{
    QList<TableColumn<AdminStore::ProgramRow>> columns =
        adminColumns<AdminStore::ProgramRow>(kProgramColumns, programValue);
    columns[ProgramModel::ID].title.clear(); // the row number needs no title
    return columns;
}

} // namespace

// ---- the programs

ProgramModel::ProgramModel(QObject *parent) : ColumnTableModel(programColumns(), parent) {}

// Wrapped in a model reset because every row may move. A reset drops the view's current index,
// which is why programTitleClicked restores it by id.
void ProgramModel::sortBy(Column column, Qt::SortOrder order)
{
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
    endResetModel();
}

void ProgramModel::applySort()
{
    // Three-way comparison of the sort column: PID numerically, PNAME and PREFIX
    // case-insensitively. Any other column compares equal and leaves the order to the id
    // tie-break.
    const auto key = [this](const AdminStore::ProgramRow &a, const AdminStore::ProgramRow &b) {
        switch (m_sortColumn) {
        case PID: return a.pid < b.pid ? -1 : (b.pid < a.pid ? 1 : 0);
        case PNAME: return a.pname.compare(b.pname, Qt::CaseInsensitive);
        case PREFIX: return a.prefix.compare(b.prefix, Qt::CaseInsensitive);
        default: return 0;
        }
    };
    QList<AdminStore::ProgramRow> &rows = mutableRows();
    // Ties are broken by id, so the order is total, and descending flips the whole result.
    // Example: "Alpha" id 7 and "alpha" id 3 compare equal by name, so ascending puts id 3 first
    // and descending puts id 7 first.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        int c = key(a, b);
        if (c == 0)
            c = a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
        return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    });
}

// Linear search by id. It returns -1 when the program is not in the filtered rows.
int ProgramModel::rowOfId(qint64 id) const
{
    for (int r = 0; r < rows().size(); ++r)
        if (rows().at(r).id == id)
            return r;
    return -1;
}

// Only the PID column carries the program bar, so only that column's BarRole is announced for
// repainting. An empty model is skipped because there is no valid last index.
void ProgramModel::setDefaultPrefix(const QString &prefix)
{
    m_defaultPrefix = prefix;
    if (!rows().isEmpty())
        emit dataChanged(index(0, PID), index(int(rows().size()) - 1, PID), {BarRole});
}

// A program with parks (pcount > 0) shows its name bold and blue. The bar is on the PID cell of
// each row whose prefix equals the default prefix, and an empty default marks no row.
QVariant ProgramModel::cellData(const AdminStore::ProgramRow &r, int column, int role) const
{
    switch (role) {
    case Qt::FontRole:
        if (column == PNAME && r.pcount > 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        // The selected row draws in its highlight colour instead.
        return column == PNAME && r.pcount > 0 ? QVariant(QColor(Qt::blue)) : QVariant();
    case BarRole:
        return column == PID && !m_defaultPrefix.isEmpty() && r.prefix == m_defaultPrefix ? QVariant(int(Qt::AlignLeft))
                                                                                            : QVariant();
    default: return ColumnTableModel::cellData(r, column, role);
    }
}

// ---- the regions

RegionModel::RegionModel(QObject *parent)
    : ColumnTableModel(adminColumns<AdminStore::RegionRow>(kRegionColumns, regionValue), parent)
{
}

// Exact match on the region name. It returns -1 when the region is not listed.
int RegionModel::rowOfRegion(const QString &region) const
{
    for (int r = 0; r < rows().size(); ++r)
        if (rows().at(r).region == region)
            return r;
    return -1;
}

// The regions reuse ProgramModel::BarRole because the shared BarDelegate reads only that role.
void RegionModel::setDefaultRegion(const QString &region)
{
    m_defaultRegion = region;
    if (!rows().isEmpty())
        emit dataChanged(index(0, REGION), index(int(rows().size()) - 1, REGION), {ProgramModel::BarRole});
}

// Region bars sit at the right edge of the REGION cell, unlike the program bar at the left edge of
// PID.
QVariant RegionModel::cellData(const AdminStore::RegionRow &r, int column, int role) const
{
    if (role == ProgramModel::BarRole)
        return column == REGION && !m_defaultRegion.isEmpty() && r.region == m_defaultRegion
                   ? QVariant(int(Qt::AlignRight))
                   : QVariant();
    return ColumnTableModel::cellData(r, column, role);
}

// ---- the window

TAdminSheet::TAdminSheet(QSqlDatabase db, IShellWindow *shell, AdminSheetCommands commands)
    : QWidget(shellWidget(shell), Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TAdminSheet>()),
      m_db(std::move(db)), m_shell(shell), m_commands(std::move(commands))
{
    ui->setupUi(this);
    setFixedSize(660, 444);
    if (!m_db.isOpen())
        m_db.open();

    m_programs = new ProgramModel(this);
    m_regions = new RegionModel(this);
    // The stretched name columns start at 120 and 106 pixels.
    setUpGrid(ui->vexaGrid2, m_programs, kProgramColumns, 120);
    setUpGrid(ui->vexaGrid3, m_regions, kRegionColumns, 106);
    QHeaderView *titles = ui->vexaGrid2->horizontalHeader();
    titles->setSectionsClickable(true);
    connect(titles, &QHeaderView::sectionClicked, this, &TAdminSheet::programTitleClicked);
    // setModel in setUpGrid installs each grid's selection model, so these connections must come
    // after it.
    connect(ui->vexaGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TAdminSheet::programRowChanged);
    connect(ui->vexaGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TAdminSheet::regionRowChanged);

    connect(ui->BtnHide, &QPushButton::clicked, this, &TAdminSheet::HideForm1Click);
    connect(ui->BtnSave, &QPushButton::clicked, this, &TAdminSheet::BtnSaveClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TAdminSheet::BtnCancelClick);
    connect(ui->BtnDownloadPrograms, &QPushButton::clicked, this, &TAdminSheet::DownloadProgramList1Click);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });
    buildMenus();

    // Whatever filter was saved, the window opens in the Current filter with the menu checks to
    // match. The actions exist only because buildMenus ran first, and action() returns null for a
    // name not yet created.
    ReadFormPosition(this);
    TSettings &s = settings();
    s.bmFilterCurrent = true;
    s.bmFilterPrefix = s.bmFilterAll = false;
    action("FilterCurrent1")->setChecked(true);
    action("ViewAll1")->setChecked(false);
    action("FilterthisPrefixProgram1")->setChecked(false);
    action("FilterthisPrefix1")->setChecked(false);

    AdminStore::resetGenTolvarId(m_db);
    // irLastPrefix holds a program id, so the last program is located by id, while srLastRegion
    // locates the region by name.
    reloadPrograms(s.irLastPrefix);
    reloadRegions(s.srLastRegion);
    AdminTheseParks1Click();
}

TAdminSheet::~TAdminSheet() = default;

// Finds a child action by object name, or returns null when none has that name.
QAction *TAdminSheet::action(const char *name) const
{
    return findChild<QAction *>(QString::fromLatin1(name));
}

void TAdminSheet::buildMenus()
{
    // Items are non-checkable unless asked. The filter items are checkable so their checks can
    // show the active filter.
    const auto add = [this](QMenu *menu, const char *name, const char *caption, auto slot, bool checkable = false) {
        addNamedAction(menu, name, QString::fromLatin1(caption), this, slot)->setCheckable(checkable);
    };
    m_programMenu = new QMenu(this);
    m_programMenu->setObjectName(QStringLiteral("PopupActionBar2"));
    QMenu *m = m_programMenu;
    add(m, "SetDefaultPrefixProgram1", "Set Default Prefix/Program", &TAdminSheet::SetDefaultPrefixProgram1Click);
    add(m, "FilterthisPrefixProgram1", "Filter this Prefix/Program", &TAdminSheet::FilterthisPrefixProgram1Click, true);
    add(m, "FilterCurrent1", "Filter Current (All Prefixes with Parks)", &TAdminSheet::FilterCurrent1Click, true);
    add(m, "ViewAll1", "View All", &TAdminSheet::ViewAll1Click, true);
    add(m, "HideForm1", "Hide Form", &TAdminSheet::HideForm1Click);
    m->addSeparator();
    add(m, "ExportthisPrefix1", "Export this Prefix (to share)", &TAdminSheet::ExportthisPrefix1Click);
    add(m, "CheckforapprovedUpdates1", "Check for approved Park List Updates",
        &TAdminSheet::CheckforapprovedUpdates1Click);
    add(m, "ImportPrefix1", "Import Prefix from shared Export", &TAdminSheet::ImportPrefix1Click);
    m->addSeparator();
    add(m, "DeleteAllParks1", "Delete all Parks (this PREFIX)", &TAdminSheet::DeleteAllParks1Click);
    m->addSeparator();
    add(m, "OpenDupeAudit1", "Open Dupe Audit", &TAdminSheet::OpenDupeAudit1Click);
    add(m, "CreateLog4OMAwardsFile1", "Create Log4OM Awards File", &TAdminSheet::CreateLog4OMAwardsFile1Click);
    add(m, "DownloadthisPrefixPOTA1", "Download this Prefix (POTA)", &TAdminSheet::DownloadthisPrefixPOTA1Click);
    add(m, "UpdateParkDetailsPOTA1", "Update Park Details (POTA)", &TAdminSheet::UpdateParkDetailsPOTA1Click);
    add(m, "DownloadthisPrefixWWFF1", "Download this Prefix (WWFF)", &TAdminSheet::DownloadthisPrefixWWFF1Click);
    add(m, "AdminTheseParks1", "Edit Parks List", &TAdminSheet::AdminTheseParks1Click);
    ui->vexaGrid2->setPopupMenu(m_programMenu);

    m_regionMenu = new QMenu(this);
    m_regionMenu->setObjectName(QStringLiteral("PopupActionBar3"));
    m = m_regionMenu;
    add(m, "SetDefaultRegion1", "Set Default Region", &TAdminSheet::SetDefaultRegion1Click);
    // Shares its slot with the program menu's filter item. setProgramFilter checks both, so the
    // two menus agree.
    add(m, "FilterthisPrefix1", "Filter this Prefix", &TAdminSheet::FilterthisPrefixProgram1Click, true);
    add(m, "AdminTheseParks2", "Edit Parks List", &TAdminSheet::AdminTheseParks1Click);
    ui->vexaGrid3->setPopupMenu(m_regionMenu);
}

// ---- the current rows

qint64 TAdminSheet::currentProgramId() const
{
    // 0 stands for "no program" when no row is current. reloadRegions,
    // SetDefaultPrefixProgram1Click and DeleteAllParks1Click test for it.
    const int row = ui->vexaGrid2->currentIndex().row();
    return row >= 0 && row < m_programs->rows().size() ? m_programs->rows().at(row).id : 0;
}

QString TAdminSheet::currentPrefix() const
{
    const int row = ui->vexaGrid2->currentIndex().row();
    return row >= 0 && row < m_programs->rows().size() ? m_programs->rows().at(row).prefix : QString();
}

QString TAdminSheet::currentRegion() const
{
    const int row = ui->vexaGrid3->currentIndex().row();
    return row >= 0 && row < m_regions->rows().size() ? m_regions->rows().at(row).region : QString();
}

// Selected takes precedence over Current, and Current over All. m_reloading stops
// programRowChanged while rows and the current index are replaced, because callers reload the
// regions themselves. Example: if id 42 is filtered out and 3 rows remain, row 0 becomes current
// and its id is saved.
void TAdminSheet::reloadPrograms(qint64 locateId)
{
    const TSettings &s = settings();
    const AdminStore::ProgramFilter filter = s.bmFilterPrefix    ? AdminStore::ProgramFilter::Selected
                                             : s.bmFilterCurrent ? AdminStore::ProgramFilter::Current
                                                                 : AdminStore::ProgramFilter::All;
    m_reloading = true;
    m_programs->setRows(AdminStore::programs(m_db, filter));
    m_programs->setDefaultPrefix(s.srProgramPrefix);
    int row = m_programs->rowOfId(locateId);
    if (row < 0 && m_programs->rowCount() > 0)
        row = 0;
    if (row >= 0)
        ui->vexaGrid2->setCurrentIndex(m_programs->index(row, ProgramModel::PID));
    m_reloading = false;
    if (row >= 0)
        settings().irLastPrefix = int(currentProgramId());
    // A new database has no programs: the window says so and offers the download.
    ui->EmptyProgramsPanel->setVisible(!AdminStore::hasPrograms(m_db));
}

// With no current program the region list is empty. The region is found by name, else the first
// row is used, and the announced prefix is the one read before the reload. Passing announce =
// false leaves the decision to emit with the caller.
void TAdminSheet::reloadRegions(const QString &locateRegion, bool announce)
{
    m_reloading = true;
    const QString prefix = currentPrefix();
    m_regions->setRows(currentProgramId() != 0 ? AdminStore::regions(m_db, prefix) : QList<AdminStore::RegionRow>());
    m_regions->setDefaultRegion(settings().srDefRegion);
    int row = m_regions->rowOfRegion(locateRegion);
    if (row < 0 && m_regions->rowCount() > 0)
        row = 0;
    if (row >= 0)
        ui->vexaGrid3->setCurrentIndex(m_regions->index(row, RegionModel::REGION));
    m_reloading = false;
    if (row >= 0)
        settings().srLastRegion = currentRegion();
    if (announce)
        emit currentRegionChanged(prefix, currentRegion());
}

// Reached only on a user move. It saves the new program id, and regions restart at their first row
// since an old region name would belong to another program.
void TAdminSheet::programRowChanged()
{
    if (m_reloading)
        return;
    settings().irLastPrefix = int(currentProgramId());
    // The region list follows its master from its first row.
    reloadRegions(QString());
}

// Saves the region and tells the park list and dupe audit at once.
void TAdminSheet::regionRowChanged()
{
    if (m_reloading)
        return;
    settings().srLastRegion = currentRegion();
    emit currentRegionChanged(currentPrefix(), currentRegion());
}

// The previous region is kept only when the same prefix is still current after the program reload.
void TAdminSheet::refresh()
{
    const QString region = currentRegion();
    const QString prefix = currentPrefix();
    reloadPrograms(currentProgramId());
    reloadRegions(currentPrefix() == prefix ? region : QString());
}

// Counts change after the park list inserts or deletes, so both lists are reloaded without
// announcing. The park list is only told when the current program or region itself changed.
void TAdminSheet::parkCountsChanged()
{
    const QString region = currentRegion();
    const QString prefix = currentPrefix();
    reloadPrograms(currentProgramId());
    reloadRegions(currentPrefix() == prefix ? region : QString(), false);
    // Only a move (the region's last park went) is the park list's business.
    if (currentPrefix() != prefix || currentRegion() != region)
        emit currentRegionChanged(currentPrefix(), currentRegion());
}

// Rebuilds both lists from the saved program id and region name.
void TAdminSheet::reopenLists()
{
    reloadPrograms(settings().irLastPrefix);
    reloadRegions(settings().srLastRegion);
}

// Saves the selection only when one exists, so closing on an empty list keeps the stored values.
void TAdminSheet::closeLists()
{
    if (currentProgramId() != 0)
        settings().irLastPrefix = int(currentProgramId());
    if (m_regions->rowCount() > 0 && ui->vexaGrid3->currentIndex().isValid())
        settings().srLastRegion = currentRegion();
}

// Only PID, PNAME and PREFIX sort. A second click on a column already ascending makes it
// descending, and every other click sorts ascending. The current program is found again by id
// after the reset, with m_reloading set so the regions are not rebuilt for the same program.
void TAdminSheet::programTitleClicked(int section)
{
    if (section != ProgramModel::PID && section != ProgramModel::PNAME && section != ProgramModel::PREFIX)
        return;
    const auto column = ProgramModel::Column(section);
    Qt::SortOrder order = Qt::AscendingOrder;
    if (m_programs->sortColumn() == column && m_programs->sortOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    const qint64 id = currentProgramId();
    m_reloading = true;
    m_programs->sortBy(column, order);
    const int row = m_programs->rowOfId(id);
    if (row >= 0)
        ui->vexaGrid2->setCurrentIndex(m_programs->index(row, ProgramModel::PID));
    m_reloading = false;
}

// ---- commands

void TAdminSheet::setProgramFilter(AdminStore::ProgramFilter filter)
{
    const qint64 id = currentProgramId();
    const QString region = currentRegion();
    TSettings &s = settings();
    s.bmFilterAll = filter == AdminStore::ProgramFilter::All;
    s.bmFilterCurrent = filter == AdminStore::ProgramFilter::Current;
    s.bmFilterPrefix = filter == AdminStore::ProgramFilter::Selected;
    action("FilterCurrent1")->setChecked(s.bmFilterCurrent);
    action("ViewAll1")->setChecked(s.bmFilterAll);
    action("FilterthisPrefixProgram1")->setChecked(s.bmFilterPrefix);
    action("FilterthisPrefix1")->setChecked(s.bmFilterPrefix);
    reloadPrograms(id);
    reloadRegions(currentProgramId() == id ? region : QString());
}

void TAdminSheet::FilterthisPrefixProgram1Click()
{
    setProgramFilter(AdminStore::ProgramFilter::Selected);
}

void TAdminSheet::FilterCurrent1Click()
{
    setProgramFilter(AdminStore::ProgramFilter::Current);
}

void TAdminSheet::ViewAll1Click()
{
    setProgramFilter(AdminStore::ProgramFilter::All);
}

// Stops when programChosen refuses, and it receives an empty prefix when no program is current.
// The refresh repaints the bar onto the new default.
void TAdminSheet::SetDefaultPrefixProgram1Click()
{
    const qint64 id = currentProgramId();
    if (!programChosen(id != 0 ? currentPrefix() : QString()))
        return;
    AdminStore::selectProgram(m_db, id);
    settings().srProgramPrefix = currentPrefix();
    refresh();
}

// Needs a current region. The default is written out with Write_Registry at once, and the reload
// moves the bar.
void TAdminSheet::SetDefaultRegion1Click()
{
    if (!ui->vexaGrid3->currentIndex().isValid())
        return;
    settings().srDefRegion = currentRegion();
    Write_Registry();
    reloadRegions(currentRegion());
    if (m_commands.refreshSpotBuilderParks)
        m_commands.refreshSpotBuilderParks();
}

// The prefix is read once before the dialog, and the refresh reloads the program and region lists
// from the database afterwards.
void TAdminSheet::DeleteAllParks1Click()
{
    if (!programChosen(currentProgramId() != 0 ? currentPrefix() : QString()))
        return;
    const QString prefix = currentPrefix();
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Delete all Parks ") + prefix, {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("Confirm delete all parks from prefix ") + prefix,
         QStringLiteral("You intend to do a complete refresh? or remove the parks permanently?"), QString(),
         QStringLiteral("Continue?")});
    if (answer != ModalResult::mrOk)
        return;
    AdminStore::deletePrefix(m_db, prefix);
    refresh();
}

// m_dupeAudit holds a single audit window, and a new one is made when get() gives none. The audit
// follows the current prefix through currentRegionChanged, and its locate callback goes to the
// park list command.
void TAdminSheet::OpenDupeAudit1Click()
{
    if (!m_dupeAudit.get()) {
        auto *made = new TDupeAudit(m_db, currentPrefix(), this);
        made->setAttribute(Qt::WA_DeleteOnClose);
        made->locate = [this](ParkReference kind, const QString &reference) { locateInParkList(kind, reference); };
        connect(this, &TAdminSheet::currentRegionChanged, made,
                [made](const QString &prefix, const QString &) { made->setPrefix(prefix); });
        m_dupeAudit.set(made);
    }
    TDupeAudit *audit = m_dupeAudit.get();
    audit->show();
    audit->raise();
    audit->activateWindow();
}

void TAdminSheet::locateInParkList(ParkReference kind, const QString &reference)
{
    if (m_commands.locateInParkList)
        m_commands.locateInParkList(*this, kind, reference);
}

// An existing list is pointed at the current prefix and region and reopened only when its query is
// closed. A new list is opened, shown, and then follows every currentRegionChanged. Either way the
// list is raised and returned.
TParkAdmin *TAdminSheet::showParkList()
{
    if (TParkAdmin *list = m_parkList.get()) {
        list->setMaster(currentPrefix(), currentRegion());
        if (!list->query()->isOpen())
            list->OpenData();
    } else {
        list = new TParkAdmin(m_db, m_commands.parkList, this);
        list->setMaster(currentPrefix(), currentRegion());
        list->OpenData();
        list->show();
        connect(this, &TAdminSheet::currentRegionChanged, list, [list](const QString &prefix, const QString &region) {
            list->setMaster(prefix, region);
            list->OpenData();
        });
        // The program and region counts follow the list's inserts and deletes.
        connect(list, &TParkAdmin::parksAddedOrDeleted, this, &TAdminSheet::parkCountsChanged);
        m_parkList.set(list);
    }
    m_parkList.widget()->raise();
    m_parkList.widget()->activateWindow();
    return m_parkList.get();
}

// Looks only among the rows the current filter shows. Nothing happens when no row has the prefix
// or its program is already current.
void TAdminSheet::selectProgramOfPrefix(const QString &prefix)
{
    for (const AdminStore::ProgramRow &row : m_programs->rows())
        if (row.prefix == prefix && row.id != currentProgramId()) {
            settings().irLastPrefix = int(row.id);
            reopenLists();
            return;
        }
}

// Hides rather than closes, so the lists, the child windows and the unsaved state remain.
void TAdminSheet::HideForm1Click()
{
    hide();
    if (IShellWindow *shell = m_shell.get())
        shell->parkAdminHidden();
}

// A missing command does nothing. The download commands ask for the main window to come forward
// before they run.
void TAdminSheet::run(const AdminSheetCommands::Command &command, bool mainWindowFirst)
{
    if (!command)
        return;
    if (mainWindowFirst)
        bringMainWindowForward(m_shell.widget());
    command(*this);
}

void TAdminSheet::ExportthisPrefix1Click()
{
    run(m_commands.exportPrefix);
}

void TAdminSheet::CheckforapprovedUpdates1Click()
{
    run(m_commands.checkApprovedUpdates);
}

void TAdminSheet::ImportPrefix1Click()
{
    run(m_commands.importPrefix);
}

void TAdminSheet::CreateLog4OMAwardsFile1Click()
{
    run(m_commands.createLog4OMAwards);
}

void TAdminSheet::DownloadthisPrefixPOTA1Click()
{
    run(m_commands.downloadPotaPrefix, true);
}

void TAdminSheet::UpdateParkDetailsPOTA1Click()
{
    run(m_commands.updatePotaParkDetails);
}

void TAdminSheet::DownloadthisPrefixWWFF1Click()
{
    run(m_commands.downloadWwffPrefix, true);
}

void TAdminSheet::AdminTheseParks1Click()
{
    run(m_commands.openParkList);
}

void TAdminSheet::DownloadProgramList1Click()
{
    run(m_commands.downloadProgramList, true);
    // Runs whether or not a download command is set, so the counts reflect whatever the command
    // stored.
    refresh();
    // New programs have no parks yet, and "current" shows only programs with parks.
    if (m_programs->rowCount() == 0 && AdminStore::hasPrograms(m_db))
        ViewAll1Click();
}

void TAdminSheet::BtnSaveClick()
{
    // Written on closing, after the park list has stored its edits and its current park.
    m_writeSettingsOnClose = true;
    close();
}

// Leaves the write flag unset, so closeEvent skips Write_Registry.
void TAdminSheet::BtnCancelClick()
{
    closeLists();
    close();
}

// When closeParkList refuses, the close is ignored and the Save flag cleared, so a later close
// without Save writes nothing. std::exchange reads the flag and clears it in one step.
void TAdminSheet::closeEvent(QCloseEvent *event)
{
    // The park list is this window's child: it would die with its pending edits.
    if (m_commands.closeParkList && !m_commands.closeParkList(*this)) {
        m_writeSettingsOnClose = false;
        event->ignore();
        return;
    }
    closeLists();
    if (QWidget *audit = m_dupeAudit.widget())
        audit->close();
    if (std::exchange(m_writeSettingsOnClose, false))
        Write_Registry();
    WriteFormPosition(this);
    event->accept();
}
