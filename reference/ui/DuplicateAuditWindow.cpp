/*
 * Lists, for one prefix, the WWFF and POTA references that DuplicateAudit reports as duplicates,
 * each in its own grid with its count, and hands the chosen one to the park list. The constructor
 * builds both DupeModels, sets up their grids, gives both grids one popup menu and reads the
 * lists. setPrefix reads them again only when the prefix really changes. The locate callback is
 * the window's only link to the park list; without it, or with no current row, the Locate commands
 * do nothing.
 */
#include "reference/ui/DuplicateAuditWindow.h"

#include "core/ui/FormPosition.h"
#include "core/ui/NamedActions.h"
#include "core/ui/vexaIBGRID.h"

#include "ui_DuplicateAuditWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>

#include <algorithm>

namespace {

// Built one by one: as a nested braced list in the base's initializer, GCC 12 with the
// sanitizers made the list from the title's bytes.
QList<TableColumn<DuplicateAudit::Dupe>> dupeColumns(const QString &referenceTitle)
{
    using Column = TableColumn<DuplicateAudit::Dupe>;
    QList<Column> columns;
    // Only the reference column's title differs between the two models (WWFFID or POTAID); the
    // count column is titled "Dupes" in both.
    columns.append(Column(referenceTitle, [](const DuplicateAudit::Dupe &d) { return QVariant(d.reference); }));
    columns.append(Column(QStringLiteral("Dupes"), [](const DuplicateAudit::Dupe &d) { return QVariant(d.count); }));
    return columns;
}

} // namespace

DupeModel::DupeModel(const QString &referenceTitle, QObject *parent)
    : ColumnTableModel(dupeColumns(referenceTitle), parent)
{
}

namespace {

// Makes a grid read-only, with one whole row selectable at a time and no row numbers.
void setUpGrid(TvexaGrid *grid, DupeModel *model)
{
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Rows are 4 pixels taller than the font, so a 13-pixel font gives 17-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->resizeSection(DupeModel::REFERENCE, 70);
    // The references take the rest, so that a whole one shows in this desktop's font.
    grid->setColumnWidths({TvexaGrid::Stretched, 40});
    TurnOnGridScrollBar(grid);
}

// Returns an empty string when the grid has no current row or the row lies beyond the model. Both
// Locate commands treat that as nothing to locate.
QString currentReference(const TvexaGrid *grid, const DupeModel *model)
{
    const int row = grid->currentIndex().row();
    return row >= 0 && row < model->rows().size() ? model->rows().at(row).reference : QString();
}

} // namespace

TDupeAudit::TDupeAudit(QSqlDatabase db, const QString &prefix, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TDupeAudit>()), m_db(std::move(db)), m_prefix(prefix)
{
    ui->setupUi(this);
    setFixedWidth(296);
    // The WWFF model goes to vexaGrid2 and the POTA model to vexaGrid1; every later use must keep
    // this pairing.
    m_wwff = new DupeModel(QStringLiteral("WWFFID"), this);
    m_pota = new DupeModel(QStringLiteral("POTAID"), this);
    setUpGrid(ui->vexaGrid2, m_wwff);
    setUpGrid(ui->vexaGrid1, m_pota);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupActionBar1"));
    const auto add = [&](const char *name, const char *caption, auto slot) {
        addNamedAction(menu, name, QString::fromLatin1(caption), this, slot);
    };
    add("LocatethisWWFFID1", "Locate this WWFFID", &TDupeAudit::LocatethisWWFFID1Click);
    add("LocatethisPOTAID1", "Locate this POTAID", &TDupeAudit::LocatethisPOTAID1Click);
    menu->addSeparator();
    add("SaveClose1", "Save && Close", &TDupeAudit::SaveClose1Click);
    // Both grids share one menu, so "Locate this WWFFID" always uses vexaGrid2's current row,
    // whichever grid was right-clicked.
    ui->vexaGrid2->setPopupMenu(menu);
    ui->vexaGrid1->setPopupMenu(menu);

    ReadFormPosition(this);
    refresh();
}

TDupeAudit::~TDupeAudit()
{
    // Turns off the scroll bars that setUpGrid turned on, for both grids.
    TurnOffGridScrollBar(ui->vexaGrid1);
    TurnOffGridScrollBar(ui->vexaGrid2);
}

void TDupeAudit::setPrefix(const QString &prefix)
{
    // Asking again for the prefix already shown does not re-read the database.
    if (prefix == m_prefix)
        return;
    m_prefix = prefix;
    refresh();
}

void TDupeAudit::refresh()
{
    m_wwff->setRows(DuplicateAudit::wwffDupes(m_db, m_prefix));
    m_pota->setRows(DuplicateAudit::potaDupes(m_db, m_prefix));
    // After each read, a grid with rows is put back on its first row, so a Locate straight after a
    // refresh uses the top duplicate.
    for (TvexaGrid *grid : {ui->vexaGrid1, ui->vexaGrid2})
        if (grid->model()->rowCount() > 0)
            grid->setCurrentIndex(grid->model()->index(0, 0));
}

void TDupeAudit::LocatethisWWFFID1Click()
{
    const QString reference = currentReference(ui->vexaGrid2, m_wwff);
    // No callback means no park list to search, so the request is dropped.
    if (!reference.isEmpty() && locate)
        locate(ParkReference::WWFF, reference);
}

void TDupeAudit::LocatethisPOTAID1Click()
{
    const QString reference = currentReference(ui->vexaGrid1, m_pota);
    if (!reference.isEmpty() && locate)
        locate(ParkReference::POTA, reference);
}

void TDupeAudit::closeEvent(QCloseEvent *event)
{
    WriteFormPosition(this);
    event->accept();
}
