/*
 * Shows the merged spots list in a grid built from SpotGridModel and SpotCellDelegate, refreshed
 * on a timer through a SpotRefresher that is either injected by the hooks or shared from
 * spotFeed(). A timer tick or the Refresh button checks that the service is online and starts the
 * refresher, then sets bGettingSpots and disables the buttons. The refresher answers with
 * tableReplaced, which shows the new table and its count, or with refreshFailed, which clears the
 * flag; both paths end in endOfRefresh. The popup menu copies the chosen spot when it opens, and
 * its commands work from that copy. Closing the window detaches it from the refresher and frees
 * the table.
 */
#include "spotting/ui/PnPSpots.h"

#include "core/ActivityLog.h"
#include "core/Guarded.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/HelpPages.h"
#include "core/ShellCommands.h"
#include "core/abcDialog.h"
#include "core/ui/FormPosition.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "core/ShellLoop.h"
#include "services/Frequency.h"
#include "services/OnlineLookups.h"
#include "services/pota/Pota.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotRefresh.h"
#include "spotting/ui/SpotCellDelegate.h"
#include "spotting/ui/SpotGridModel.h"
#include "spotting/ui/SpotPopup.h"

#include "ui_PnPSpots.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimer>


namespace {

constexpr int kHelpContext = HelpContext::MergedSpots;
// The refresh interval used at construction, and later whenever the settings hold no positive
// irSpotRefresh.
constexpr int kDesignInterval = 60000;
constexpr int kMargin = 56; // the window's width the columns leave free
constexpr int kCellMargins = 5; // 2 pixels in from each side and the grid line
constexpr int kMinCommentsWidth = 80; // Comments gives way to Location down to this

// Design widths indexed by SpotGridModel column. Location and Comments are only starting widths
// here; fitLocationColumn sets their real widths.
const int kColumnWidths[SpotGridModel::ColumnCount] = {60, 65, 60, 45, 240, 16, 55, 40, 240, 65};

// Deletes one's own spot with the live settings; every failure gives an empty reply.
QString deleteWithLiveSettings(const QString &spotId)
{
    // The config is read once from the live settings and captured by value in the lambda that
    // runTransfer runs.
    const ParksnPeaksConfig config = parksnPeaksConfig(settings());
    try {
        return runTransfer([config, spotId] { return ParksnPeaks(config).deleteSpot(spotId); });
    } catch (...) {
        // Any exception becomes an empty reply, so the "Success" test in DeleteSpot1Click fails
        // without any message.
        return {};
    }
}

} // namespace

TPnPSpots::TPnPSpots(IShellWindow *shell, PnPSpotsHooks hooks)
    : QWidget(shellWidget(shell), Qt::Window), ui(std::make_unique<Ui::TPnPSpots>()), m_shell(shell),
      m_hooks(std::move(hooks))
{
    ui->setupUi(this);
    // Without an injected delete hook, deletion goes to ParksnPeaks with the live settings.
    if (!m_hooks.deleteSpotFromPnP)
        m_hooks.deleteSpotFromPnP = deleteWithLiveSettings;
    // The refresher may still be null; every later use checks it first.
    m_refresher = m_hooks.refresher ? m_hooks.refresher : spotFeed().refresher();

    m_model = new SpotGridModel(this);
    m_delegate = new SpotCellDelegate(settings().srExeDir, this);
    TvexaGrid *grid = ui->DBGrid1;
    grid->setModel(m_model);
    grid->setItemDelegate(m_delegate);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setShowGrid(true);
    grid->setMouseTracking(true);
    grid->viewport()->setCursor(Qt::ArrowCursor);
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, SpotColours::GridBackground);
    grid->setPalette(pal);
    grid->verticalHeader()->setVisible(true);
    grid->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(16);
    // Location fills the window's width (fitLocationColumn); the comments are free text.
    QList<int> widths(std::begin(kColumnWidths), std::end(kColumnWidths));
    // Location and Comments are passed as Unfitted and then given their design widths directly.
    // Their final widths come from fitLocationColumn each time the grid emits columnsFitted.
    widths[SpotGridModel::Location] = widths[SpotGridModel::Comments] = TvexaGrid::Unfitted;
    grid->setColumnWidths(widths);
    for (int c : {SpotGridModel::Location, SpotGridModel::Comments})
        header->resizeSection(c, kColumnWidths[c]);
    connect(grid, &TvexaGrid::columnsFitted, this, &TPnPSpots::fitLocationColumn);

    TimerRefresh = new QTimer(this);
    TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
    TimerRefresh->setInterval(kDesignInterval);
    // Each timer tick, like each button and menu handler, runs inside guarded.
    connect(TimerRefresh, &QTimer::timeout, this, [this] { guarded([this] { TimerRefreshTimer(); }); });

    connect(ui->BtnRefresh, &QPushButton::clicked, this, [this] { guarded([this] { BtnRefreshClick(); }); });
    connect(ui->BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });
    // The checkboxes write straight into the live settings, so the next refresh reads them through
    // refreshSettings' copy.
    connect(ui->cbIgnoreSOTA, &QCheckBox::toggled, this, [](bool on) { settings().brIgnoreSOTASpots = on; });
    connect(ui->cbUseGMA, &QCheckBox::toggled, this, [](bool on) { settings().brGetCQGMASpots = on; });

    if (m_refresher) {
        connect(m_refresher, &SpotRefresher::tableReplaced, this,
                [this](const SpotRefreshReport &report) { guarded([&] { tableReplaced(report); }); });
        // Without this the busy flag would stay set after a failure, and every later tick would
        // return early with the buttons still disabled.
        connect(m_refresher, &SpotRefresher::refreshFailed, this, [this] {
            bGettingSpots = false;
            endOfRefresh();
        });
    }

    buildPopupMenu();
    // Runs last because it starts the timer and shows the table, so the model, the timer and the
    // refresher connections must already exist.
    FormCreate();
}

TPnPSpots::~TPnPSpots()
{
    TurnOffGridScrollBar(ui->DBGrid1);
}

void TPnPSpots::FormCreate()
{
    TSettings &s = settings();
    bGettingSpots = false;
    // The refresh count starts again for this window.
    if (m_refresher)
        m_refresher->resetRefreshCount();
    TurnOnGridScrollBar(ui->DBGrid1);
    ReadFormPosition(this);
    // A setting of 0 or less falls back to the design interval: irSpotRefresh 0 gives ticks every
    // 60000 ms.
    TimerRefresh->setInterval(s.irSpotRefresh > 0 ? s.irSpotRefresh : kDesignInterval);
    ui->cbIgnoreSOTA->setChecked(s.brIgnoreSOTASpots);
    ui->cbUseGMA->setChecked(s.brGetCQGMASpots);
    // Shows whatever table the feed already holds, so the grid is filled before the first tick.
    showTable(spotTable());
    TimerRefresh->start();
}

void TPnPSpots::buildPopupMenu()
{
    PopupActionBar1 = new QMenu(this);
    PopupActionBar1->setObjectName(QStringLiteral("PopupActionBar1"));
    // Returns the action so FilteronMode1 can keep it. The member-function pointer runs inside
    // guarded when the action fires.
    const auto add = [this](const char *name, const QString &caption, void (TPnPSpots::*slot)()) {
        QAction *a = PopupActionBar1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    // A shell command does nothing once the main window is gone, because m_shell.get() then
    // returns null.
    const auto shellCommand = [this](const char *name, const QString &caption, void (IShellWindow::*command)()) {
        QAction *a = PopupActionBar1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, command] {
            if (IShellWindow *shell = m_shell.get())
                (shell->*command)();
        });
    };

    add("Respotthisactivation1", QStringLiteral("Re-spot this Activation"), &TPnPSpots::Respotthisactivation1Click);
    add("LogthisContactNow1", QStringLiteral("Log this Contact Now (esp SOTA/VKFF)"),
        &TPnPSpots::LogthisContactNow1Click);
    add("QRZLookup1", QStringLiteral("QRZ Lookup (Activator / Spotter)"), &TPnPSpots::QRZLookup1Click);
    add("CopyLocationnametoClipboard1", QStringLiteral("Copy Location name to Clipboard"),
        &TPnPSpots::CopyLocationnametoClipboard1Click);
    add("SiteDetails1", QStringLiteral("Site Details (most Classes)"), &TPnPSpots::SiteDetails1Click);
    PopupActionBar1->addSeparator();
    add("SetPOTAQRT1", QStringLiteral("Set POTA QRT"), &TPnPSpots::SetPOTAQRT1Click);
    add("DeleteSpot1", QStringLiteral("Delete Spot (ParksnPeaks Only)"), &TPnPSpots::DeleteSpot1Click);
    PopupActionBar1->addSeparator();
    shellCommand("POTASpots1", QStringLiteral("POTA Spots"), &IShellWindow::openPotaSpotsPage);
    shellCommand("ParksnPeaksWebsite1", QStringLiteral("ParksnPeaks Website"), &IShellWindow::openParksnPeaksPage);
    PopupActionBar1->addSeparator();
    FilteronMode1 = add("FilteronMode1", QStringLiteral("Filter on Mode:"), &TPnPSpots::FilteronMode1Click);
    FilteronMode1->setCheckable(true);
    PopupActionBar1->addSeparator();
    QAction *close = PopupActionBar1->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Close1"));
    connect(close, &QAction::triggered, this, &QWidget::close);

    ui->DBGrid1->setPopupMenu(PopupActionBar1);
    // The spot is copied just before the menu shows, so every command acts on the row that was
    // clicked.
    connect(ui->DBGrid1, &TvexaGrid::popupAboutToOpen, this, [this] { PopupActionBar1Popup(); });
}

QAction *TPnPSpots::popupAction(const QString &objectName) const
{
    return PopupActionBar1->findChild<QAction *>(objectName);
}

void TPnPSpots::setSpotsInView(const QString &caption)
{
    ui->stSpotsInView->setText(caption);
}

void TPnPSpots::setParkCaption(const QString &text)
{
    if (IShellWindow *shell = m_shell.get())
        shell->setParkCaption(text);
}

// Works on a copy, so the shell's program prefix reaches the refresh without changing the live
// settings.
TSettings TPnPSpots::refreshSettings() const
{
    TSettings copy = settings();
    if (IShellWindow *shell = m_shell.get())
        copy.srProgramPrefix = shell->spotProgramPrefix();
    return copy;
}

void TPnPSpots::showTable(SpotTablePtr table)
{
    m_model->setTable(table);
    // A null or empty table leaves dtLastSpot as an invalid QDateTime.
    settings().dtLastSpot = table && !table->isEmpty() ? table->newestTime() : QDateTime();
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, 0));
}

void TPnPSpots::showCount()
{
    setSpotsInView(spotsInViewCaption(m_model->rowCount(), settings().irSpotRefresh));
}

const SpotRecord *TPnPSpots::currentSpot() const
{
    const QModelIndex current = ui->DBGrid1->currentIndex();
    // With no current cell the first row is used, and -1 is passed when the model is empty.
    return m_model->record(current.isValid() ? current.row() : (m_model->rowCount() > 0 ? 0 : -1));
}

// ---- Refresh ---------------------------------------------------------------------------------

void TPnPSpots::BtnRefreshClick()
{
    // The timer is stopped so it cannot tick during a manual refresh; starting it again afterwards
    // restarts the full interval.
    TimerRefresh->stop();
    const QPointer<TPnPSpots> self(this);
    TimerRefreshTimer();
    if (self) // the window may be closed while the online probe waits
        TimerRefresh->start();
}

void TPnPSpots::TimerRefreshTimer()
{
    // One refresh at a time: a tick while one is under way waits for the next.
    if (bGettingSpots || (m_refresher && m_refresher->busy()))
        return;
    TSettings &s = settings();
    setParkCaption(QStringLiteral("Retrieving spots..."));

    const QPointer<TPnPSpots> self(this);
    const bool online = spotFeed().checkOnline();
    // checkOnline may let the window be closed and deleted, so nothing of this is touched after
    // that.
    if (!self)
        return;
    if (!online) {
        activityLog().append({hyphens(45),
                              appClock().now().toString(QStringLiteral("HH:mm:ss")) +
                                  QStringLiteral(": Internet unavailable, no spots list possible."),
                              hyphens(45)});
        endOfRefresh();
        return;
    }
    if (!m_refresher) {
        endOfRefresh();
        return;
    }

    // Set before refresh() so that a tick arriving during the request returns early.
    bGettingSpots = true;
    ui->BitBtnClose->setEnabled(false);
    ui->BtnRefresh->setEnabled(false);
    s.bmBeep = false;

    const bool started = m_refresher->refresh(refreshSettings(), this);
    // If nothing started, the flag is cleared and the buttons come back. If a worker thread
    // started, the buttons come back now but the flag stays set until tableReplaced or
    // refreshFailed. Otherwise both wait for those signals.
    if (!started || s.brUseThreads) {
        // A worker runs already (the main window's): this tick is skipped. On the worker
        // thread the buttons come back at once; the busy flag waits for its table.
        bGettingSpots = started;
        endOfRefresh();
    }
}

void TPnPSpots::setDataSource(SpotTablePtr table)
{
    // Each new table clears the mode filter, so the count covers every spot.
    FilteronMode1->setChecked(false);
    m_model->setModeFilter(std::nullopt);
    showTable(std::move(table));
    showCount();
}

void TPnPSpots::tableReplaced(const SpotRefreshReport &report)
{
    setDataSource(report.table);
    // A refresh started by the main window on its own thread updates the grid but leaves this
    // window's flag and caption alone.
    if (!report.byWindow && !report.worker)
        return; // the main window's "Spots" shows its own caption
    bGettingSpots = false;
    endOfRefresh();
}

void TPnPSpots::endOfRefresh()
{
    setParkCaption(QStringLiteral(" waiting for operation...."));
    ui->BitBtnClose->setEnabled(true);
    ui->BtnRefresh->setEnabled(true);
}

// ---- Popup commands --------------------------------------------------------------------------

void TPnPSpots::PopupActionBar1Popup()
{
    // The timer may swap the table in while the menu is open: the commands keep this spot.
    const SpotRecord *spot = currentSpot();
    m_popupSpot = spot ? *spot : SpotRecord();
    const QModelIndex current = ui->DBGrid1->currentIndex();
    m_popupColumn = current.isValid() ? current.column() : -1;
    // Kept for QRZLookup1Click, which needs both this spotter and an activator callsign.
    sSpotter = m_popupSpot->actSpotter;
    FilteronMode1->setText(QStringLiteral("Filter on Mode: ") + m_popupSpot->actMode);
}

SpotRecord TPnPSpots::popupSpot() const
{
    if (m_popupSpot)
        return *m_popupSpot;
    const SpotRecord *spot = currentSpot();
    return spot ? *spot : SpotRecord();
}

void TPnPSpots::Respotthisactivation1Click()
{
    // An empty spot too: the re-spot answers "No spot selected...".
    if (m_hooks.respot)
        m_hooks.respot(popupSpot());
}

void TPnPSpots::LogthisContactNow1Click()
{
    if (m_hooks.logContact)
        m_hooks.logContact(popupSpot());
}

void TPnPSpots::QRZLookup1Click()
{
    const SpotRecord spot = popupSpot();
    if (sSpotter.isEmpty() || spot.actCallSign.isEmpty()) {
        dialogs().showMessage(QStringLiteral("No spot selected..."));
        return;
    }
    const SpotSites sites = SpotSites::fromSettings(settings());
    // A right-click on the Spotter column looks up the spotter; any other column looks up the
    // activator, reduced by bareCallsign. An empty result opens nothing.
    if (m_popupColumn == SpotGridModel::Spotter) {
        urlOpener().openUrl(SpotPopup::qrzPage(sites, sSpotter));
        return;
    }
    const QString call = SpotPopup::bareCallsign(spot.actCallSign);
    if (!call.isEmpty())
        urlOpener().openUrl(SpotPopup::qrzPage(sites, call));
}

void TPnPSpots::CopyLocationnametoClipboard1Click()
{
    QGuiApplication::clipboard()->setText(SpotPopup::locationForClipboard(popupSpot()));
}

void TPnPSpots::SiteDetails1Click()
{
    // siteDetailsPage gives a URL only for some spot classes; for the others the help lines are
    // shown instead.
    if (const auto url = SpotPopup::siteDetailsPage(SpotSites::fromSettings(settings()), popupSpot())) {
        urlOpener().openUrl(*url);
        return;
    }
    ShowOkDialog(QStringLiteral("Site Details"), TMsgDlgType::mtInformation, false, SpotPopup::siteDetailsHelpLines());
}

void TPnPSpots::SetPOTAQRT1Click()
{
    // A copy: a refresh may swap the table while the dialog is open.
    const SpotRecord spot = popupSpot();
    // Only spots whose class is exactly "*POTA" pass.
    if (spot.actClass != QLatin1String("*POTA")) {
        dialogs().showMessage(QStringLiteral("POTA Spots only can be set QRT"));
        return;
    }
    // The QRT text and the dialog both use the frequency in kHz converted from the spot's MHz
    // value.
    const QString khz = khzFromMHz(spot.actFreq);
    const QString text = potaQrtSpot(spot.actCallSign, settings().srCallSign, khz, spot.actSiteID);
    const int answer = ShowOkDialog(QStringLiteral("Spot as QRT"), TMsgDlgType::mtConfirmation, true,
                                    {QStringLiteral("You may spot this activator as QRT:      "), QString(),
                                     spot.actCallSign, spot.actLocation, QStringLiteral("Mode: DATA / Freq: ") + khz,
                                     QString(), QStringLiteral("OK to continue..")});
    // Any answer other than Cancel posts the spot; without a postPotaSpot hook nothing is sent.
    if (answer != ModalResult::mrCancel && m_hooks.postPotaSpot)
        m_hooks.postPotaSpot(text);
}

void TPnPSpots::DeleteSpot1Click()
{
    // A copy: a refresh may swap the table while the dialog is open.
    const SpotRecord spot = popupSpot();
    // Only spots whose spotter equals this station's callsign, and whose class is "WWFF", can be
    // deleted.
    if (spot.actSpotter != settings().srCallSign) {
        dialogs().showMessage(QStringLiteral("Not your spot - delete not possible"));
        return;
    }
    if (spot.actClass != QLatin1String("WWFF")) {
        dialogs().showMessage(QStringLiteral("ParksnPeaks Spots only can be deleted"));
        return;
    }
    const int answer = ShowOkDialog(
        QStringLiteral("Delete Spot"), TMsgDlgType::mtConfirmation, true,
        {QStringLiteral("You may delete this spot for:      "), QString(), SpotPopup::bareCallsign(spot.actCallSign),
         spot.actLocation, QStringLiteral("Mode: ") + spot.actMode + QStringLiteral(" / Freq: ") + spot.actFreq,
         QString(), QStringLiteral("OK to continue..")});
    if (answer == ModalResult::mrCancel)
        return;
    const QString spotId = QString::number(spot.actID);
    // The window may close while the request runs: nothing of it is used after that.
    const QPointer<TPnPSpots> self(this);
    // The hook is copied so the function object stays alive even if the window is deleted during
    // the request.
    const auto deleteSpot = m_hooks.deleteSpotFromPnP;
    const QString reply = deleteSpot(spotId);
    // The reply is only searched for "Success"; any other reply, including an empty one, shows
    // nothing.
    if (self && reply.contains(QLatin1String("Success")))
        dialogs().showMessage(QStringLiteral("Spot Deleted Successfully."));
}

void TPnPSpots::FilteronMode1Click()
{
    // Toggles the filter: when one is set it is cleared, otherwise the popup spot's mode becomes
    // the filter.
    if (m_model->modeFilter()) {
        m_model->setModeFilter(std::nullopt);
        FilteronMode1->setChecked(false);
    } else {
        m_model->setModeFilter(popupSpot().actMode);
        FilteronMode1->setChecked(true);
    }
    // Selects the first row again, since the old current row may be filtered out.
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, 0));
    showCount();
}

// ---- Window ----------------------------------------------------------------------------------

// The widest Location text as the grid draws it (bold where its look is), with the cell's
// margins and grid line, and never narrower than the design width.
int TPnPSpots::locationWidthWanted() const
{
    const TvexaGrid *grid = ui->DBGrid1;
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(grid->font()), boldMetrics(bold);
    // Starting from the design width means the result is never below it. Text 300 px wide gives
    // 305; text 200 px wide still gives 240.
    int wanted = kColumnWidths[SpotGridModel::Location];
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r, SpotGridModel::Location);
        // A cell counts as bold if either its normal look or its focused look is bold, so the
        // column fits whichever look is drawn.
        const bool isBold = index.data(SpotGridModel::LookRole).value<SpotCellLook>().bold ||
                            index.data(SpotGridModel::FocusedLookRole).value<SpotCellLook>().bold;
        const QString text = index.data().toString();
        wanted = qMax(wanted, (isBold ? boldMetrics : plainMetrics).horizontalAdvance(text) + kCellMargins);
    }
    return wanted;
}

// Location and Comments share the width the other columns leave: Location keeps its widest
// text while Comments gives way down to its minimum; a wider window widens Location.
void TPnPSpots::fitLocationColumn()
{
    QHeaderView *header = ui->DBGrid1->horizontalHeader();
    int others = 0;
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c)
        if (c != SpotGridModel::Location && c != SpotGridModel::Comments)
            others += header->sectionSize(c);
    // Example: a 1000 px window whose other columns keep their design widths (406 px in all)
    // leaves 1000 - 56 - 406 = 538.
    const int free = width() - kMargin - others;
    // Example with free 538: wanted 305 gives Comments 233 and Location 305; wanted 500 gives 38,
    // raised to 80, so Location gets 458.
    const int comments = qBound(kMinCommentsWidth, free - locationWidthWanted(), kColumnWidths[SpotGridModel::Comments]);
    header->resizeSection(SpotGridModel::Comments, comments);
    // Location never goes below the header's 16 px minimum, even when the window is too narrow.
    header->resizeSection(SpotGridModel::Location, qMax(free - comments, header->minimumSectionSize()));
}

void TPnPSpots::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize refits the columns to the new width.
    fitLocationColumn();
}

void TPnPSpots::closeEvent(QCloseEvent *event)
{
    // A refresh still fetching is left to finish on its own; its result is dropped.
    TimerRefresh->stop();
    if (m_refresher) {
        // forget and disconnect keep a refresh that is still running from reaching this window
        // after it closes.
        m_refresher->forget(this);
        disconnect(m_refresher, nullptr, this, nullptr);
    }
    // The model lets go of the table before FreeSpotTable runs, so the grid holds no reference to
    // it.
    m_model->setTable(nullptr);
    FreeSpotTable();
    WriteFormPosition(this);
    event->accept();
}
