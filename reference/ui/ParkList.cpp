/*
 * Runs the park list window: a grid over a ParkListQuery for one prefix and region, with flag
 * filters, a search box tied to the query's ordering, flag toggling, deleting and inserting, and a
 * popup menu whose outside commands are ParkListHooks. ParkListDelegate colours and emboldens
 * cells and paints 5-pixel flag strips from each ParkRow. TParkAdmin keeps m_currentId as the park
 * to stay on. Refreshes, filter changes, deletes and inserts all end in locate, which moves the
 * grid, tells the query and emits currentParkChanged for the notes and history windows. Save
 * commits and stays or closes, closing otherwise commits pending work first, and Cancel drops it.
 */
#include "reference/ui/ParkList.h"

#include "conversion/ParkLookups.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "core/HelpPages.h"
#include "core/ShellCommands.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "reference/ParkListPages.h"
#include "reference/ParkListSearch.h"
#include "reference/ui/ContactHistory.h"
#include "reference/ui/ParkNotesWindow.h"

#include "ui_ParkList.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSet>

namespace {

constexpr int kHelpContext = HelpContext::ParkList;
const QColor kBlue(0, 0, 255), kRed(255, 0, 0), kOrange(255, 128, 0), kGreen(0, 128, 0), kBlack(0, 0, 0);

} // namespace

QList<ParkListDelegate::Bar> ParkListDelegate::bars(const ParkRow &p, int column)
{
    QList<Bar> out;
    // Each rule has its own slot, whether or not an earlier one applies.
    const auto slotted = [&](std::initializer_list<std::pair<bool, QColor>> rules) {
        int from = 0;
        for (const auto &[on, colour] : rules) {
            if (on)
                out << Bar{colour, from};
            from += 5;
        }
    };
    switch (column) {
    case ParkListQuery::WWFFID: slotted({{p.qsoCount > 0, kBlue}, {p.waCount > 0, kRed}}); break;
    case ParkListQuery::POTAID: slotted({{p.phCount > 0, kBlue}, {p.paCount > 0, kRed}}); break;
    case ParkListQuery::PNAME:
        slotted({{p.favourite == QLatin1String("Y"), kOrange},
                 {p.recon == QLatin1String("Y"), kBlue},
                 {p.todo == QLatin1String("Y"), kRed},
                 {p.pactive == QLatin1String("Y"), kGreen}});
        break;
    case ParkListQuery::GRIDSQUARE: slotted({{p.wsCount > 0, kOrange}}); break;
    default: break;
    }
    return out;
}

// An invalid QColor means no emphasis, and initStyleOption then leaves the cell as the style drew
// it. Placeholder references stay plain, while real ones turn blue.
QColor ParkListDelegate::emphasis(const ParkRow &p, int column)
{
    switch (column) {
    case ParkListQuery::WWFFID: return isPlaceholderReference(p.wwff) ? QColor() : kBlue;
    case ParkListQuery::POTAID: return isPlaceholderReference(p.pota) ? QColor() : kBlue;
    case ParkListQuery::PNAME: return p.bsize > 0 ? kBlack : QColor();
    case ParkListQuery::GRIDSQUARE: return p.wsCount > 0 ? kOrange : QColor();
    default: return {};
    }
}

// A cell with emphasis turns bold and takes the emphasis colour. A row the query cannot give is
// left unstyled.
void ParkListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const ParkRow *p = m_query->row(index.row());
    if (!p)
        return;
    const QColor colour = emphasis(*p, index.column());
    if (!colour.isValid())
        return;
    option->font.setBold(true);
    // A selected cell keeps the highlight text colour.
    if (!(option->state & QStyle::State_Selected))
        option->palette.setColor(QPalette::Text, colour);
}

// Each strip is 5 pixels wide and starts bar.fromRight + 5 pixels inside the right edge. For
// example, with r.right()=199 and fromRight 10, the strip covers x=185..189.
void ParkListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const ParkRow *p = m_query->row(index.row());
    if (!p)
        return;
    const QRect r = option.rect;
    for (const Bar &bar : bars(*p, index.column()))
        painter->fillRect(QRect(r.right() + 1 - bar.fromRight - 5, r.top(), 5, r.height()), bar.colour);
}

// Adds room up to the far edge of the outermost strip that is shown. For example, a PNAME cell
// with only the green flag needs 20 pixels, because the three slots to its right stay reserved.
QSize ParkListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int room = 0;
    if (const ParkRow *p = m_query->row(index.row()))
        for (const Bar &bar : bars(*p, index.column()))
            room = std::max(room, bar.fromRight + 5);
    size.rwidth() += room;
    return size;
}

// m_filters reads its state from settings() when it is constructed. The query is made only after
// windowCreated, since it takes m_filters and the settings.
TParkAdmin::TParkAdmin(QSqlDatabase db, ParkListHooks hooks, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TParkAdmin>()), m_db(std::move(db)), m_hooks(std::move(hooks)),
      m_filters(settings())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_filters.windowCreated();
    // Set so that orderingChanged moves the focus into the search box.
    settings().bmParkSearch = true;

    m_query = new ParkListQuery(m_db, settings(), m_filters, this);
    TvexaGrid *grid = ui->vexaGrid1;
    grid->setModel(m_query);
    grid->setItemDelegate(new ParkListDelegate(m_query, grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grid->setColumnHidden(ParkListQuery::ID, true);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // One width for each column: the hidden ID column is left unfitted, and the fourth column
    // takes the remaining space.
    grid->setColumnWidths({TvexaGrid::Unfitted, 75, 75, TvexaGrid::Stretched, header->defaultSectionSize(), 75, 75,
                           header->defaultSectionSize()});
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { m_query->orderByColumn(section); });

    // The ordering box is hidden but kept in step with the query. Item k stands for ordering k or
    // -k, so ordering -3 selects index 2.
    ui->cbSearchingLinks->setVisible(false);
    for (int item = 1; item <= 6; ++item)
        ui->cbSearchingLinks->addItem(ParkListQuery::orderingCaption(item));
    ui->cbSearchingLinks->setCurrentIndex(std::abs(m_query->ordering()) - 1);
    // Choosing the ordering already in effect leaves it, and so its sign, unchanged.
    connect(ui->cbSearchingLinks, &QComboBox::activated, this, [this](int index) {
        if (std::abs(m_query->ordering()) != index + 1)
            m_query->setOrdering(index + 1);
    });

    connect(ui->seSearchingLinks, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Upper-case input, letter for letter: "ß" stays one letter, as the stored names have it
        // (the full mapping's "SS" would find none of them).
        const QString upper = ParkListSearch::upperCased(text);
        if (text != upper) {
            // setText moves the cursor to the end, so the cursor position is restored to keep
            // typing in place.
            const int pos = ui->seSearchingLinks->cursorPosition();
            ui->seSearchingLinks->setText(upper);
            ui->seSearchingLinks->setCursorPosition(pos);
        }
        // Every edit passes the whole text to the query, while Return passes it through
        // applySearchText instead.
        m_query->searchTextEdited(ui->seSearchingLinks->text());
    });
    connect(ui->seSearchingLinks, &QLineEdit::returnPressed, this,
            [this] { m_query->applySearchText(ui->seSearchingLinks->text()); });
    // Lets eventFilter pass the navigation keys on to the grid.
    ui->seSearchingLinks->installEventFilter(this);
    connect(ui->cbSearchActive, &QCheckBox::clicked, this, &TParkAdmin::cbSearchActiveClick);

    connect(m_query, &ParkListQuery::rowsReread, this, &TParkAdmin::rowsReread);
    connect(m_query, &ParkListQuery::orderingChanged, this, &TParkAdmin::orderingChanged);
    // Any change to the query's data is announced as a change of the current park, so the notes
    // and history windows read again.
    connect(m_query, &QAbstractItemModel::dataChanged, this, [this] { emit currentParkChanged(); });
    // A row that the query cannot give leaves m_currentId unchanged, and the query and listeners
    // are still told.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (const ParkRow *p = m_query->row(current.row()))
            m_currentId = p->id;
        m_query->setCurrentPark(m_currentId);
        emit currentParkChanged();
    });

    connect(ui->btnNotes, &QPushButton::clicked, this, &TParkAdmin::EditParkNotes1Click);
    connect(ui->BtnSave, &QPushButton::clicked, this, &TParkAdmin::BtnSaveClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TParkAdmin::BtnCancelClick);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });

    buildPopupMenu();
    TurnOnGridScrollBar(grid);
    ReadFormPosition(this);
    updateCount();
}

TParkAdmin::~TParkAdmin()
{
    TurnOffGridScrollBar(ui->vexaGrid1);
    // Removes the filter before ui, and with it the line edit, is destroyed.
    ui->seSearchingLinks->removeEventFilter(this);
}

// Returns null when no action has that name. Callers that use the result directly rely on the
// names given in buildPopupMenu.
QAction *TParkAdmin::action(const char *name) const
{
    return findChild<QAction *>(QString::fromLatin1(name));
}

void TParkAdmin::buildPopupMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupActionBar1"));
    // An action with a shortcut is also added to the window with WidgetWithChildrenShortcut, so
    // the key works while the focus is anywhere inside the window, not just while the menu is
    // open.
    const auto add = [this](QMenu *menu, const char *name, const char *caption, auto slot,
                            QKeySequence key = {}) -> QAction * {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Turns a ParkListHooks member into a slot. The hook is read from m_hooks only when the action
    // fires, and runs through runHook.
    const auto hook = [this](ParkListHooks::Command ParkListHooks::*member) {
        return [this, member] { runHook(m_hooks.*member); };
    };
    QMenu *m = m_popup;
    add(m, "oggleFavourite1", "Toggle Favourite (orange)", &TParkAdmin::oggleFavourite1Click, QKeySequence(Qt::CTRL | Qt::Key_F));
    add(m, "oggleReconciliaton1", "Toggle Reconciliaton (blue)", &TParkAdmin::oggleReconciliaton1Click,
        QKeySequence(Qt::CTRL | Qt::Key_R));
    add(m, "oggleActionFlag1", "Toggle Action Flag (red)", &TParkAdmin::oggleActionFlag1Click, QKeySequence(Qt::Key_F5));
    add(m, "oggleActive1", "Toggle Active (green)", &TParkAdmin::oggleActive1Click, QKeySequence(Qt::CTRL | Qt::Key_A));
    m->addSeparator();
    add(m, "EditParkNotes1", "Edit Park Notes", &TParkAdmin::EditParkNotes1Click);
    add(m, "POTAQSOComment1", "POTA QSO Comment", &TParkAdmin::POTAQSOComment1Click);
    add(m, "SpotthisPark1", "Spot this Park", hook(&ParkListHooks::spotThisPark), QKeySequence(Qt::CTRL | Qt::Key_S));
    add(m, "ViewQSOHistory1", "View QSO History (WWFF/SPOTS)", &TParkAdmin::ViewQSOHistory1Click);
    m->addSeparator();
    add(m, "ShowParkDetails1", "Show Park Details (Maps or POTA)", &TParkAdmin::ShowParkDetails1Click);
    add(m, "ShowParkDetailsPnP1", "Show Park Details (ParksnPeaks )", &TParkAdmin::ShowParkDetailsPnP1Click);
    add(m, "ShowParkListing1", "Show Park Listing (WWFF Directory)", &TParkAdmin::ShowParkListing1Click);
    add(m, "ShowMaps1", "Show Maps (Lat-Long)", &TParkAdmin::ShowMaps1Click);
    add(m, "GoogleSearch1", "Google Search (Park Name)", &TParkAdmin::GoogleSearch1Click);
    m->addSeparator();
    add(m, "DownloadthisPrefix1", "Download this Prefix (POTA)", hook(&ParkListHooks::downloadPrefix));
    QMenu *sel = m->addMenu(QStringLiteral("Selected Items"));
    sel->setObjectName(QStringLiteral("SelectedItems1"));
    // The hidden actions still exist, so action() finds them, for example when
    // PopupActionBar1Popup enables or disables the ParksnPeaks entries.
    add(sel, "RefreshthisParkfromPOTA1", "Refresh this Park from POTA", hook(&ParkListHooks::refreshThisParkFromPota))
        ->setVisible(false);
    add(sel, "RefreshParkdetailsfromPOTA1", "Refresh Park details from POTA", hook(&ParkListHooks::refreshDetailsFromPota));
    add(sel, "UpdateEntityData1", "Update Entity Data (POTA)", hook(&ParkListHooks::updateEntityData));
    add(sel, "RefreshthisParkfromParksnPeaks1", "Refresh this Park from ParksnPeaks",
        hook(&ParkListHooks::refreshThisParkFromPnP))
        ->setVisible(false);
    add(sel, "RefreshParkdetailsfromParksnPeaks1", "Refresh Park details from ParksnPeaks",
        hook(&ParkListHooks::refreshDetailsFromPnP));
    add(sel, "ExportSelectedforParksnPeaksSubmission1", "Export Selected for ParksnPeaks Submission",
        hook(&ParkListHooks::exportForPnPSubmission));
    add(sel, "CreatePOTAN1MMLoggerudcfile1", "Create POTA N1MMLogger+ udc file", hook(&ParkListHooks::createPotaUdc));
    add(sel, "CreateWWFFN1MMLoggerudcfile1", "Create WWFF N1MMLogger+ udc file", hook(&ParkListHooks::createWwffUdc));
    sel->addSeparator();
    add(sel, "SelectAllClearAll1", "Select All/Clear All", &TParkAdmin::SelectAllClearAll1Click);
    m->addSeparator();
    struct FilterEntry
    {
        const char *name, *caption;
        ParkFilters::Filter filter;
    };
    for (const FilterEntry &f : {FilterEntry{"FilteronFavourites1", "Filter on Favourites (orange flag)", ParkFilters::Favourites},
                                 FilterEntry{"FilteronReconciliation1", "Filter on Reconciliation (updated - blue flag)",
                                             ParkFilters::Recon},
                                 FilterEntry{"FilteronActionFlag1", "Filter on Action Flag (custom - red flag)", ParkFilters::Action},
                                 FilterEntry{"FilteronActive1", "Filter on Inactive (to delete - green flag)", ParkFilters::Active},
                                 FilterEntry{"FilteronParkNotes1", "Filter on Park Notes", ParkFilters::Notes}}) {
        // The actions are checkable, but flagFilterClick sets every check from m_filters after
        // each toggle.
        QAction *a = add(m, f.name, f.caption, [this, filter = f.filter] { flagFilterClick(filter); });
        a->setCheckable(true);
    }
    add(m, "ListAllforPREFIX", "List for this REGION", &TParkAdmin::ListAllforPREFIXClick);
    m->addSeparator();
    add(m, "Delete1", "Delete", &TParkAdmin::Delete1Click);
    add(m, "ClearNote1", "Clear Note", &TParkAdmin::ClearNote1Click);
    add(m, "ClearResetSpots1", "Clear/Reset Spots", &TParkAdmin::ClearResetSpots1Click);
    add(m, "ClearResetContactLog1", "Clear/Reset Contact Log", &TParkAdmin::ClearResetContactLog1Click);
    m->addSeparator();
    add(m, "SaveRefresh1", "Save && Refresh", &TParkAdmin::SaveRefresh1Click);
    add(m, "SaveClose1", "Save && Close", &TParkAdmin::BtnSaveClick);
    // Enables or shows the entries for the current park just before the menu opens.
    connect(m, &QMenu::aboutToShow, this, &TParkAdmin::PopupActionBar1Popup);
    ui->vexaGrid1->setPopupMenu(m);

    // Insert in the grid: a new park.
    auto *insert = new QAction(this);
    insert->setObjectName(QStringLiteral("InsertPark1"));
    insert->setShortcut(QKeySequence(Qt::Key_Insert));
    insert->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Insert works only while the focus is in the grid.
    ui->vexaGrid1->addAction(insert);
    connect(insert, &QAction::triggered, this, &TParkAdmin::insertPark);
}

void TParkAdmin::setMaster(const QString &prefix, const QString &region)
{
    m_query->setMaster(prefix, region);
}

// The last park from the settings is given to the query before it opens. Then locate puts the grid
// on that park, or on the first row when it is not listed.
void TParkAdmin::OpenData()
{
    m_query->setCurrentPark(settings().irLastTolva);
    m_query->open();
    locate(settings().irLastTolva);
}

// English digits with the number options cleared, so 12345 gives " 12,345 Park(s) in View ".
QString TParkAdmin::parksInViewText(int count)
{
    QLocale locale(QLocale::English);
    locale.setNumberOptions({});
    return QStringLiteral(" ") + locale.toString(count) + QStringLiteral(" Park(s) in View ");
}

void TParkAdmin::updateCount()
{
    ui->stParksInView->setText(parksInViewText(m_query->totalCount()));
}

void TParkAdmin::rowsReread()
{
    updateCount();
    // A refresh keeps the current park where it is still listed.
    locate(m_currentId);
}

// Moves the grid's current row without touching the selection. It falls back to row 0 when the id
// is not listed, and to no park (m_currentId 0) when the list is empty. It returns true only when
// the id itself was found; for example, id 0 with ten rows lands on row 0 and returns false.
bool TParkAdmin::locate(qint64 id)
{
    const int row = id ? m_query->rowOfId(id) : -1;
    const int target = row >= 0 ? row : (m_query->totalCount() > 0 ? 0 : -1);
    if (target >= 0) {
        const QModelIndex index = m_query->index(target, ParkListQuery::WWFFID);
        ui->vexaGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        ui->vexaGrid1->scrollTo(index);
        m_currentId = m_query->row(target)->id;
    } else {
        m_currentId = 0;
    }
    m_query->setCurrentPark(m_currentId);
    emit currentParkChanged();
    return row >= 0;
}

const ParkRow *TParkAdmin::currentPark() const
{
    const QModelIndex current = ui->vexaGrid1->currentIndex();
    return current.isValid() ? m_query->row(current.row()) : nullptr;
}

qint64 TParkAdmin::currentParkId() const
{
    const ParkRow *p = currentPark();
    return p ? p->id : 0;
}

// The ids come back in grid row order, whatever order the selection was made in. Rows that the
// query cannot give are skipped.
QList<qint64> TParkAdmin::selectedIds() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->vexaGrid1->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<qint64> ids;
    for (int r : rows)
        if (const ParkRow *p = m_query->row(r))
            ids << p->id;
    return ids;
}

void TParkAdmin::clearSearch()
{
    ui->seSearchingLinks->clear();
    // Clears the search in the query as well as in the box.
    m_query->applySearchText(QString());
}

void TParkAdmin::orderingChanged(int item)
{
    // ordering may be negative, and the box shows only its absolute value.
    ui->cbSearchingLinks->setCurrentIndex(std::abs(item) - 1);
    // The box edits the search text of the new ordering's column.
    ui->seSearchingLinks->setText(m_query->appliedSearchText());
    if (settings().bmParkSearch)
        ui->seSearchingLinks->setFocus();
}

void TParkAdmin::cbSearchActiveClick(bool checked)
{
    m_query->setSearchActive(checked);
}

bool TParkAdmin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->seSearchingLinks && event->type() == QEvent::KeyPress) {
        // The arrow, page, Home and End keys move through the list.
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: {
            // Shift is removed, so these keys move the current row without extending the
            // selection. Returning true keeps Home and End from also moving the cursor in the
            // search box.
            QKeyEvent copy(key->type(), key->key(), key->modifiers() & ~Qt::ShiftModifier, key->text());
            QCoreApplication::sendEvent(ui->vexaGrid1, &copy);
            return true;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With nothing selected, only the current park is toggled, and without confirmation. With a
// selection, every selected park is toggled after an OK, the selection is cleared and the count is
// reported.
void TParkAdmin::toggleFlag(ParkFlag flag)
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) {
        const qint64 id = currentParkId();
        if (!id)
            return;
        m_query->runAndCommit([&](QSqlDatabase &db) { toggleParkFlag(db, id, flag); });
        return;
    }
    const int answer = sharedMessageDialog().show(
        QString::fromLatin1(parkFlagInfo(flag).multipleCaption), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("Confirm toggle multiple selected parks     "), QStringLiteral("Continue?")});
    if (answer == ModalResult::mrCancel)
        return;
    int toggled = 0;
    m_query->runAndCommit([&](QSqlDatabase &db) { toggled = toggleParkFlags(db, ids, flag); });
    ui->vexaGrid1->selectionModel()->clearSelection();
    dialogs().showMessage(QString::number(toggled) + QStringLiteral(" parks toggled"));
}

// The current park is taken before the refresh, so locate can return to it, or to the first row
// when the filter hides it. All five filter checks are set again from m_filters, so they match the
// filter's state after the toggle.
void TParkAdmin::flagFilterClick(ParkFilters::Filter filter)
{
    const qint64 id = currentParkId();
    m_filters.toggle(filter);
    m_query->refresh();
    static const char *const kNames[] = {"FilteronFavourites1", "FilteronReconciliation1", "FilteronActionFlag1",
                                         "FilteronActive1", "FilteronParkNotes1"};
    for (int f = 0; f < ParkFilters::FilterCount; ++f)
        if (QAction *a = action(kNames[f]))
            a->setChecked(m_filters.checked(ParkFilters::Filter(f)));
    locate(id);
}

// Switches between this region and the whole prefix, renames the menu entry to match, and
// re-checks three of the flag filters.
void TParkAdmin::ListAllforPREFIXClick()
{
    const qint64 id = currentParkId();
    m_filters.toggleRegion();
    m_query->refresh();
    action("ListAllforPREFIX")->setText(m_filters.regionCaption());
    for (const auto &[name, f] : {std::pair{"FilteronFavourites1", ParkFilters::Favourites},
                                  std::pair{"FilteronReconciliation1", ParkFilters::Recon},
                                  std::pair{"FilteronActionFlag1", ParkFilters::Action}})
        action(name)->setChecked(m_filters.checked(f));
    locate(id);
}

// Sets four filter checks. The Notes check and the region caption are left to everyFilterOff.
void TParkAdmin::AllFiltersOFF(QObject *)
{
    m_filters.allFiltersOff();
    m_query->refresh();
    for (const auto &[name, f] : {std::pair{"FilteronFavourites1", ParkFilters::Favourites},
                                  std::pair{"FilteronActionFlag1", ParkFilters::Action},
                                  std::pair{"FilteronReconciliation1", ParkFilters::Recon},
                                  std::pair{"FilteronActive1", ParkFilters::Active}})
        action(name)->setChecked(m_filters.checked(f));
}

// The notes and region settings are cleared before AllFiltersOFF refreshes the query.
void TParkAdmin::everyFilterOff()
{
    settings().bmFilterNotes = false;
    settings().bmFilterRegion = false;
    AllFiltersOFF();
    action("FilteronParkNotes1")->setChecked(false);
    action("ListAllforPREFIX")->setText(m_filters.regionCaption());
}

void TParkAdmin::SelectAllClearAll1Click()
{
    if (selectedIds().isEmpty())
        ui->vexaGrid1->selectAll();
    else
        ui->vexaGrid1->selectionModel()->clearSelection();
}

// For example, with rows holding ids 10, 11, 12 and 13, deleting {11, 12} from current row 1 gives
// 13. Deleting {12, 13} from row 3 finds nothing after it and goes back to 11. It returns 0 when
// every row goes, and the current id when the current park is not being deleted.
qint64 TParkAdmin::parkAfterDeleting(const QList<qint64> &ids) const
{
    const QSet<qint64> going(ids.cbegin(), ids.cend());
    const int current = ui->vexaGrid1->currentIndex().row();
    const ParkRow *here = current >= 0 ? m_query->row(current) : nullptr;
    if (!here || !going.contains(here->id))
        return here ? here->id : 0;
    // The next row that stays, else the nearest one before it.
    for (int r = current + 1; r < m_query->totalCount(); ++r)
        if (const ParkRow *p = m_query->row(r); p && !going.contains(p->id))
            return p->id;
    for (int r = current - 1; r >= 0; --r)
        if (const ParkRow *p = m_query->row(r); p && !going.contains(p->id))
            return p->id;
    return 0;
}

// m_currentId and the query's current park point at the successor before the delete, so any
// re-read lands there. If the delete throws, the previous park is restored and located, and the
// exception is passed on.
int TParkAdmin::deleteAndMoveOn(const QList<qint64> &ids, bool selectNext)
{
    const qint64 next = parkAfterDeleting(ids);
    const qint64 before = m_currentId;
    // The re-read after the delete finds this park.
    m_currentId = next;
    m_query->setCurrentPark(next);
    int deleted = 0;
    try {
        deleted = m_query->deleteParks(ids);
    } catch (...) {
        m_currentId = before;
        locate(before);
        throw;
    }
    locate(next);
    // As a click on it would: the row is current and selected.
    if (const int row = next && selectNext ? m_query->rowOfId(next) : -1; row >= 0)
        ui->vexaGrid1->selectionModel()->select(m_query->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (deleted > 0)
        emit parksAddedOrDeleted();
    return deleted;
}

void TParkAdmin::Delete1Click()
{
    const QList<qint64> ids = selectedIds();
    // A click selects the row it lands on: one selected row is the current row's case.
    if (ids.size() <= 1) {
        const QModelIndexList selected = ui->vexaGrid1->selectionModel()->selectedRows();
        // One selected row takes priority over the current row; with no selection, the current
        // park is used.
        const ParkRow *p = selected.size() == 1 ? m_query->row(selected.first().row()) : currentPark();
        const qint64 id = p ? p->id : 0;
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Delete this Park"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Delete this park from your admin list?          "), QString(), p ? p->name : QString(),
             QString()});
        // Cancel, or no park to delete, ends the command before the second prompt.
        if (answer != ModalResult::mrOk || !id)
            return;
        // A non-empty deletePrompt asks a further Yes/No question, and only Yes goes on.
        if (!m_query->deletePrompt.isEmpty()) {
            DialogRequest prompt;
            prompt.type = TMsgDlgType::mtConfirmation;
            prompt.lines = m_query->deletePrompt;
            prompt.buttons = {{QStringLiteral("Yes"), ModalResult::mrYes}, {QStringLiteral("No"), ModalResult::mrNo}};
            if (dialogs().showDialog(prompt) != ModalResult::mrYes)
                return;
        }
        deleteAndMoveOn({id}, true);
    } else {
        // The second prompt is cleared while the multi-delete runs and set back to its design text
        // afterwards, including on Cancel.
        m_query->deletePrompt.clear();
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Multi-Delete Parks"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Confirm delete multiple selected parks"), QStringLiteral("Continue?")});
        if (answer == ModalResult::mrCancel) {
            m_query->deletePrompt = ParkListQuery::designDeletePrompt();
            return;
        }
        // The selection is cleared first, and the successor is not selected afterwards.
        ui->vexaGrid1->selectionModel()->clearSelection();
        const int deleted = deleteAndMoveOn(ids, false);
        dialogs().showMessage(QString::number(deleted) + QStringLiteral(" parks deleted"));
    }
    m_query->deletePrompt = ParkListQuery::designDeletePrompt();
}

void TParkAdmin::ClearNote1Click()
{
    // Acts only on the current park, not on the selection.
    if (const qint64 id = currentParkId())
        m_query->clearNote(id);
}

void TParkAdmin::ClearResetSpots1Click()
{
    if (sharedMessageDialog().show(QStringLiteral("Delete Spot Records"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
                                   {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                   {QStringLiteral("Confirm to remove Spot records...  "),
                                    QStringLiteral("Spotting flags will be removed but Contact records will remain.    "),
                                    QStringLiteral("Continue?")}) == ModalResult::mrCancel)
        return;
    m_query->clearSpots();
}

void TParkAdmin::ClearResetContactLog1Click()
{
    if (sharedMessageDialog().show(QStringLiteral("Delete Contact Logs"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
                                   {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                   {QStringLiteral("Confirm to remove Contact records...  "),
                                    QStringLiteral("Contact flags will be removed but Spot records will remain.    "),
                                    QStringLiteral("Continue?")}) == ModalResult::mrCancel)
        return;
    m_query->clearContactLog();
}

// Commits and reads again, keeping the window open.
void TParkAdmin::SaveRefresh1Click()
{
    m_query->commitAndRefresh();
}

void TParkAdmin::BtnSaveClick()
{
    m_query->commitAndRefresh();
    // The window then closes. closeEvent commits again only when the query still has pending work.
    close();
}

void TParkAdmin::BtnCancelClick()
{
    // This is checked before cancelAll, whose discarding would otherwise hide that parks were
    // inserted. Listeners are told so that the park counts are read again.
    const bool inserted = m_query->hasInsertedParks();
    m_query->cancelAll();
    if (inserted)
        emit parksAddedOrDeleted();
    close();
}

void TParkAdmin::insertPark()
{
    // The new park becomes current, and listeners are told that the count of parks changed.
    m_currentId = m_query->insertPark();
    locate(m_currentId);
    emit parksAddedOrDeleted();
}

ParkListSelection TParkAdmin::selection() const
{
    return {currentParkId(), selectedIds(), m_query->prefix(), m_query->region()};
}

// A hook that is not installed does nothing. After a hook, the list is always re-read, and the
// earlier selection is selected again unless the hook set selectionDone.
void TParkAdmin::runHook(const ParkListHooks::Command &hook)
{
    if (!hook)
        return;
    ParkListSelection sel = selection();
    hook(sel);
    m_query->refresh();
    // The re-read drops the grid's selection; it stays unless the command went through it.
    if (!sel.selectionDone)
        selectParks(sel.selectedIds);
}

// Found ids are removed from the set, so the scan stops once all are found. Ids not listed are
// ignored. ClearAndSelect replaces the selection, so an empty list clears it.
void TParkAdmin::selectParks(const QList<qint64> &ids)
{
    QSet<qint64> wanted(ids.cbegin(), ids.cend());
    QItemSelection rows;
    for (int r = 0; !wanted.isEmpty() && r < m_query->totalCount(); ++r)
        if (const ParkRow *p = m_query->row(r); p && wanted.remove(p->id))
            rows.select(m_query->index(r, 0), m_query->index(r, ParkListQuery::ColumnCount - 1));
    ui->vexaGrid1->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Runs through runHook, so it gets the current selection and a refresh afterwards. Without a
// current park, nothing opens.
void TParkAdmin::EditParkNotes1Click()
{
    runHook([this](const ParkListSelection &sel) {
        if (!sel.currentId)
            return;
        // Only the first time the window is made is it linked to currentParkChanged, so later
        // opens do not add duplicate links.
        const bool made = !m_notes.get();
        TParkNotes *notes = showParkNotes(m_notes, m_db, sel.currentId, this);
        // The notes follow the list's current park; a refresh of the same park keeps the
        // edit in hand.
        if (made)
            connect(this, &TParkAdmin::currentParkChanged, notes, [this, notes] {
                if (currentParkId() != notes->parkId())
                    notes->openPark(currentParkId());
            });
    });
}

void TParkAdmin::ViewQSOHistory1Click()
{
    // The history window is made and linked to currentParkChanged only once. Each use of this
    // command shows the contact history again, even if the window was showing spots.
    if (!m_history.get()) {
        auto *made = new TQSOHistory(this, m_db, [this] { return currentPark(); });
        connect(this, &TParkAdmin::currentParkChanged, made, &TQSOHistory::reread);
        m_history.set(made);
    }
    TQSOHistory *history = m_history.get();
    history->OpenData(ContactHistory::Contacts);
    history->show();
    history->raise();
    history->activateWindow();
}

void TParkAdmin::openPage(const QUrl &url)
{
    // An invalid URL is ignored without any message.
    if (url.isValid())
        urlOpener().openUrl(url);
}

void TParkAdmin::ShowParkDetails1Click()
{
    const ParkRow *p = currentPark();
    if (!p)
        return;
    // The details page needs a real POTA id or a latitude; otherwise an error naming the current
    // POTA id is shown.
    if (!isPlaceholderReference(p->pota) || !p->latitude.isNull()) {
        openPage(ParkListPages::details(settings(), *p));
        return;
    }
    sharedMessageDialog().show(QStringLiteral("No Park ID"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                               TMsgDlgType::mtError,
                               {QStringLiteral("Sorry, the park needs either a valid POTA ID    "),
                                QStringLiteral("or valid co-ordinates to open the details/map page.     "),
                                QStringLiteral("Current ID: ") + p->pota});
}

void TParkAdmin::ShowMaps1Click()
{
    if (const ParkRow *p = currentPark())
        openPage(ParkListPages::map(settings(), *p));
}

void TParkAdmin::ShowParkDetailsPnP1Click()
{
    if (const ParkRow *p = currentPark())
        openPage(ParkListPages::parksnPeaks(settings(), *p));
}

void TParkAdmin::ShowParkListing1Click()
{
    if (const ParkRow *p = currentPark())
        openPage(ParkListPages::wwffDirectory(settings(), *p));
}

void TParkAdmin::GoogleSearch1Click()
{
    if (const ParkRow *p = currentPark())
        openPage(ParkListPages::nameSearch(settings(), *p));
}

void TParkAdmin::POTAQSOComment1Click()
{
    // Copies text of the form "POTA <name> (<pota id>)" to the clipboard.
    if (const ParkRow *p = currentPark())
        QGuiApplication::clipboard()->setText(QStringLiteral("POTA ") + p->name + QStringLiteral(" (") + p->pota +
                                              QLatin1Char(')'));
}

void TParkAdmin::PopupActionBar1Popup()
{
    const ParkRow *p = currentPark();
    // The ParksnPeaks entries are enabled only for parks with prefix VK or ZL.
    const bool pnp = p && (p->prefix == QLatin1String("VK") || p->prefix == QLatin1String("ZL"));
    for (const char *name : {"ShowParkDetailsPnP1", "ExportSelectedforParksnPeaksSubmission1",
                             "RefreshthisParkfromParksnPeaks1", "RefreshParkdetailsfromParksnPeaks1"})
        action(name)->setEnabled(pnp);
    // The QSO comment entry is shown only on computers named in srMakerComputers.
    action("POTAQSOComment1")
        ->setVisible(isNamedComputer(TdmLocalStore::GetComputerNetName(), settings().srMakerComputers));
}

void TParkAdmin::closeEvent(QCloseEvent *event)
{
    // Closing by any other way than Cancel keeps the user's edits. A save that fails keeps
    // the window open with them, after the error has been shown.
    if (m_query->hasPendingWork() && !guarded([this] { m_query->commitAndRefresh(); })) {
        event->ignore();
        return;
    }
    // Closes the history and notes windows this list opened. They were never made unless their
    // commands were used.
    if (QWidget *history = m_history.widget())
        history->close();
    if (QWidget *notes = m_notes.widget())
        notes->close();
    // Hands the query the park to stay on before the window goes.
    m_query->close(m_currentId);
    WriteFormPosition(this);
    event->accept();
}
