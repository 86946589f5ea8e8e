/*
 * Builds and runs the program's main window: the activity-log pane, a status column, the park
 * caption, and menus and a toolbar laid out from the shellMenus and shellCommands tables, with
 * each command bound to a handler that runs through guarded. The window is also the activity-log
 * sink, the long-loop host and an error sink. Log lines are batched and drawn at most once per
 * flush interval, and lines from other threads are queued back to the window's thread. While long
 * work runs, the commands and tool windows are greyed, and a close that comes meanwhile is
 * deferred until the outermost loop ends. Closing goes through closeEvent or terminateRequested,
 * then FormCloseQuery unless terminating, then closing the tool windows, then FormClose.
 */
#include "app/PnPQuery.h"
#include "reference/PotaDirectory.h"

#include "app/Preferences.h"
#include "conversion/ContactExports.h"
#include "conversion/ExportPair.h"
#include "conversion/LogMailCommands.h"
#include "conversion/MailWorker.h"
#include "conversion/NamesExport.h"
#include "conversion/ParkListCheck.h"
#include "conversion/StatsImport.h"
#include "core/ActivityLogFile.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/Guarded.h"
#include "core/HelpPages.h"
#include "core/ProgramUpdate.h"
#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "core/Utils.h"
#include "core/dmLocal.h"
#include "core/ui/About.h"
#include "core/ui/ActivityLogView.h"
#include "core/ui/CloseWhileBusy.h"
#include "core/ui/FormPosition.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/NetOffThread.h"
#include "platform/UpdateServer.h"
#include "reference/NamesList.h"
#include "reference/ParkAudits.h"
#include "reference/RelationLists.h"
#include "services/OnlineProbe.h"
#include "spotting/SpotFeed.h"
#include "stores/ProgramStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

// Set by the constructor and cleared by the destructor only while it still points at that window;
// the termination code in MainBlock.cpp reaches the window through it and quits the application
// directly when it is null.
TfrmShell *frmShell = nullptr;

namespace {

// The parent owns the label, so Qt frees it with its parent; the object name is the only thing set
// besides the text.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Every capture memo starts with the text "MemoCapture" whatever its name, does not wrap, and is
// hidden and left out of any layout.
QPlainTextEdit *makeCaptureMemo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(QStringLiteral("MemoCapture"), parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->hide();
    return m;
}

// The hash is built once, on the first call; any command name missing from it, including one added
// to toolBarCommands later, gets the plain file icon.
QStyle::StandardPixmap toolBarIcon(const QString &name)
{
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("acnSave"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("acnOpenADIF"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("acnJS8Spot"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("acnParkAdmin"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("acnPnPSpots"), QStyle::SP_BrowserReload},
        {QStringLiteral("acnEmailLogFiles"), QStyle::SP_ArrowUp},
        {QStringLiteral("acnPreferences"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("acnEmailWWFFLogs"), QStyle::SP_CommandLink},
        {QStringLiteral("acnExit"), QStyle::SP_DialogCloseButton},
    };
    return icons.value(name, QStyle::SP_FileIcon);
}

} // namespace

// The order matters: buildMenus fills m_actions, which bindCommands looks up and asserts on, and
// FormCreate reads both the widgets and the actions, so it comes last.
TfrmShell::TfrmShell(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmShell"));
    setWindowTitle(QStringLiteral("Tolvar Converter"));
    resize(882, 474);
    setMinimumSize(625, 450);

    buildDesign();
    buildMenus();
    bindCommands();

    // Worker threads emit these; the handlers run here, on the main thread.
    connect(this, &TfrmShell::UmUpdateFromThread, this, &TfrmShell::OnUmUpdateFromThread, Qt::QueuedConnection);
    connect(this, &TfrmShell::UmDecThreadCount, this, &TfrmShell::OnUmDecThreadCount, Qt::QueuedConnection);

    // The global points at this window before FormCreate runs, so anything FormCreate starts that
    // looks for the main window through frmShell finds it.
    frmShell = this;
    guarded([this] { FormCreate(); });
}

// Each registration is cleared only if it still names this window, so a sink or host registered
// after it is not unhooked by this destructor.
TfrmShell::~TfrmShell()
{
    if (frmShell == this)
        frmShell = nullptr;
    if (&activityLog() == this)
        setActivityLog(nullptr);
    if (&longLoopHost() == this)
        setLongLoopHost(nullptr);
}

// The log pane opens with these lines; FormCreate later rewrites them with the user's call sign
// once one is set.
QStringList TfrmShell::helpText()
{
    return activityLogHelpText();
}

// Top strip (title plus the hidden update notice), then a row with the log view taking all spare
// width beside a fixed 153-pixel status column, then the park caption; the three capture memos sit
// hidden outside every layout.
void TfrmShell::buildDesign()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    auto *panel1 = new QFrame(central);
    Panel1 = panel1;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 0);
    // The leading space in the captions is part of the text, not padding from the layout.
    stLogTitle = makeLabel(Panel1, "stLogTitle", QStringLiteral(" Activity Log"));
    QFont bold = stLogTitle->font();
    bold.setBold(true);
    stLogTitle->setFont(bold);
    stLogTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stLogTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stUpdate = makeLabel(Panel1, "stUpdate", QStringLiteral("Update Available"));
    QPalette fuchsia = stUpdate->palette();
    fuchsia.setColor(QPalette::WindowText, QColor(255, 0, 255));
    stUpdate->setPalette(fuchsia);
    stUpdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Hidden until FormCreate or the start-up checks find an update (bUpdate).
    stUpdate->hide();
    top->addWidget(stLogTitle);
    top->addWidget(stUpdate);
    outer->addWidget(Panel1);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *client = new QHBoxLayout(Panel2);
    client->setContentsMargins(2, 0, 2, 0);
    MemoActivityLog = new ActivityLogView(Panel2);
    MemoActivityLog->setObjectName(QStringLiteral("MemoActivityLog"));
    MemoActivityLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Bitstream Vera Sans Mono"), 9);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    MemoActivityLog->setFont(mono);
    // The log pane starts with the help text; anything written later is appended beneath it.
    MemoActivityLog->setLines(helpText());
    // Single-shot: scheduleLogFlush starts it only when a flush must wait, and flushActivityLog
    // stops it whenever a flush happens earlier.
    m_logFlushTimer = new QTimer(this);
    m_logFlushTimer->setSingleShot(true);
    connect(m_logFlushTimer, &QTimer::timeout, this, &TfrmShell::flushActivityLog);
    client->addWidget(MemoActivityLog, 1);

    auto *panel3 = new QFrame(Panel2);
    Panel3 = panel3;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(153);
    auto *status = new QVBoxLayout(Panel3);
    status->setContentsMargins(4, 0, 0, 0);
    stPath = makeLabel(Panel3, "stPath", QStringLiteral("PATH"));
    stQCount = makeLabel(Panel3, "stQCount", QStringLiteral("QSO Count"));
    stP2PCount = makeLabel(Panel3, "stP2PCount", QStringLiteral("P2P Count"));
    stLogCount = makeLabel(Panel3, "stLogCount", QStringLiteral("Logs:"));
    stErrors = makeLabel(Panel3, "stErrors", QStringLiteral("Errors: "));
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // These three appear only while a batch or analysis reports into them; ClearActivityLog1Click
    // and resetStatus hide them again.
    stLogCount->hide();
    stErrors->hide();
    ProgressBar1->hide();
    for (QWidget *w : {static_cast<QWidget *>(stPath), static_cast<QWidget *>(stQCount),
                       static_cast<QWidget *>(stP2PCount), static_cast<QWidget *>(stLogCount),
                       static_cast<QWidget *>(stErrors), static_cast<QWidget *>(ProgressBar1)})
        status->addWidget(w);
    stPath->setWordWrap(true);
    // The stretch pushes the activation labels to the bottom of the column, below the counts and
    // the progress bar.
    status->addStretch(1);
    status->addWidget(makeLabel(Panel3, "Label1", QStringLiteral("Activation Count:")));
    stCount = makeLabel(Panel3, "stCount", QString());
    status->addWidget(stCount);
    status->addWidget(makeLabel(Panel3, "Label2", QStringLiteral("Last Activation:")));
    stActDate = makeLabel(Panel3, "stActDate", QString());
    status->addWidget(stActDate);
    status->addWidget(makeLabel(Panel3, "Label3", QStringLiteral("Last Activation by:")));
    stActivation = makeLabel(Panel3, "stActivation", QString());
    status->addWidget(stActivation);
    client->addWidget(Panel3);
    outer->addWidget(Panel2, 1);

    stPark = makeLabel(central, "stPark", QStringLiteral(" Activation Park: "));
    stPark->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    outer->addWidget(stPark);

    MemoCapture = makeCaptureMemo(central, "MemoCapture");
    MemoCapture2 = makeCaptureMemo(central, "MemoCapture2");
    MemoCapture3 = makeCaptureMemo(central, "MemoCapture3");

    setCentralWidget(central);

    // A long operation may leave an hourglass: moving over these gives the arrow back.
    MemoActivityLog->viewport()->installEventFilter(this);
    // The viewport, not the view itself, receives the mouse moves over the text, so the filter
    // sits there.
    Panel1->installEventFilter(this);
    Panel3->installEventFilter(this);
}

void TfrmShell::buildMenus()
{
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionToolBar1 = new QToolBar(QStringLiteral("ActionToolBar1"), this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ActionToolBar1->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ActionToolBar1);

    // Menus are created on first use and remembered here by enum, so an entry that names an
    // existing menu reuses it.
    QHash<ShellMenu, QMenu *> menus;
    QHash<ShellMenu, const ShellMenuDef *> defs;
    for (const ShellMenuDef &d : shellMenus())
        defs.insert(d.menu, &d);
    // Only the three File submenus have a parent; every other menu is top level.
    auto parentOf = [](ShellMenu m) {
        switch (m) {
        case ShellMenu::FileImport:
        case ShellMenu::FileExport:
        case ShellMenu::FileUserAdmin:
            return ShellMenu::File;
        default:
            return m;
        }
    };
    // A submenu's parent must already be in menus; the fixed top-level pass below creates File
    // before any command can name one of its submenus. Every menu used must have a definition in
    // shellMenus().
    auto menuFor = [&](ShellMenu m) -> QMenu * {
        if (QMenu *existing = menus.value(m))
            return existing;
        const ShellMenuDef *d = defs.value(m);
        QMenu *created = nullptr;
        if (parentOf(m) == m) {
            created = ActionMainMenuBar1->addMenu(d->caption);
        } else {
            QMenu *parentMenu = menus.value(parentOf(m));
            created = parentMenu->addMenu(d->caption);
        }
        created->setObjectName(d->objectName);
        created->menuAction()->setObjectName(d->objectName + QStringLiteral("Action"));
        created->menuAction()->setVisible(!d->hidden);
        menus.insert(m, created);
        // Kept by object name so other code can find a menu by name, as the View menu hookup below
        // does.
        m_menus.insert(d->objectName, created);
        return created;
    };
    // The top level in its fixed order, then every entry where the table puts it.
    for (ShellMenu m : {ShellMenu::File, ShellMenu::Edit, ShellMenu::View, ShellMenu::Reports, ShellMenu::Help})
        menuFor(m);

    // An entry whose object name is "-" adds a separator to its menu and creates no action.
    for (const ShellCommand &c : shellCommands()) {
        QMenu *target = menuFor(c.menu);
        if (c.objectName == QLatin1String("-")) {
            target->addSeparator();
            continue;
        }
        auto *a = new QAction(c.caption, this);
        a->setObjectName(c.objectName);
        if (!c.shortcut.isEmpty()) {
            // PortableText reads the shortcut text in its platform-neutral form, such as "Ctrl+S".
            a->setShortcut(QKeySequence(c.shortcut, QKeySequence::PortableText));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        if (!c.hint.isEmpty()) {
            a->setToolTip(c.hint);
            a->setStatusTip(c.hint);
        }
        a->setVisible(!c.hidden);
        target->addAction(a);
        addAction(a); // shortcuts work while the menus are closed
        m_actions.insert(c.objectName, a);
    }
    // Every name in toolBarCommands must already be an action built above; the toolbar shares that
    // same QAction, so enabling or hiding it affects menu and button together.
    for (const QString &name : toolBarCommands()) {
        QAction *a = m_actions.value(name);
        a->setIcon(style()->standardIcon(toolBarIcon(name)));
        ActionToolBar1->addAction(a);
        if (QWidget *button = ActionToolBar1->widgetForAction(a))
            button->setObjectName(name + QStringLiteral("Button"));
    }
    HideParkPrefixes1 = m_actions.value(QStringLiteral("HideParkPrefixes1"));
    // Each time the View menu opens, View1Click sets the park-prefixes caption before the menu is
    // drawn.
    connect(m_menus.value(QStringLiteral("View1")), &QMenu::aboutToShow, this, &TfrmShell::View1Click);
}

// Looks the action up among those buildMenus created (the assert checks this only in debug builds)
// and runs the moved-in handler through guarded on each trigger.
void TfrmShell::bind(const QString &objectName, std::function<void()> handler)
{
    QAction *a = m_actions.value(objectName);
    Q_ASSERT(a);
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { guarded(handler); });
}

void TfrmShell::bindCommands()
{
    bind(QStringLiteral("acnOpenADIF"), [this] {
        ShellBatchOptions options;
        options.checks.checkOnline = [] { return CheckOnline(); };
        ProcessADIFs(*this, options);
    });
    bind(QStringLiteral("acnProcessAlerts"), [this] { programPotaDirectory(this).APIDownloadPrograms(); });
    bind(QStringLiteral("acnSave"), [this] { acnSaveExecute(); });
    bind(QStringLiteral("acnExit"), [this] { acnExitExecute(); });
    bind(QStringLiteral("ClearActivityLog1"), [this] { ClearActivityLog1Click(); });
    bind(QStringLiteral("StopAnalysisUpdateprocess1"), [this] { StopAnalysisUpdateprocess1Click(); });
    bind(QStringLiteral("CheckforapprovedUpdates1"), [this] { CheckforapprovedUpdates1Click(); });
    bind(QStringLiteral("ContactTallySheet1"), [this] { ContactTallySheet1Click(); });
    bind(QStringLiteral("ActivationHiistory1"), [this] { ActivationHiistory1Click(); });
    bind(QStringLiteral("ADIFMaster1"), [this] { ADIFMaster1Click(); });
    bind(QStringLiteral("acnPnPSpots"), [this] { acnPnPSpotsExecute(); });
    bind(QStringLiteral("estLog1"), [this] { estLog1Click(); });
    bind(QStringLiteral("ExplorerDocuments1"), [this] { ExplorerDocuments1Click(); });
    bind(QStringLiteral("acnJS8Spot"), [this] { acnJS8SpotExecute(); });
    bind(QStringLiteral("SOTAQSOHistory1"), [this] { SOTAQSOHistory1Click(); });
    bind(QStringLiteral("ExportContactLog1"), [] { ContactExports::ExportContactLog1Click(); });
    bind(QStringLiteral("ExportSOTAContactLogcsvandadi1"), [] { ContactExports::ExportSOTAContactLogcsvandadi1Click(); });
    bind(QStringLiteral("ClearLogSpots1"), [] { ContactExports::ClearLogSpots1Click(); });
    bind(QStringLiteral("HideParkPrefixes1"), [this] { HideParkPrefixes1Click(); });
    bind(QStringLiteral("acnParkAdmin"), [this] { acnParkAdminExecute(); });
    bind(QStringLiteral("QuickSupport1"), [this] { QuickSupport1Click(); });
    bind(QStringLiteral("AboutTolvarConverter1"), [this] { showAboutBox(this); });
    bind(QStringLiteral("acnPreferences"), [this] { showPreferences(this, [this](int c) { HelpContextCall(c); }); });
    bind(QStringLiteral("WhatsNew1"), [this] { HelpContextCall(HelpContext::WhatsNew, QStringLiteral("What's New")); });
    bind(QStringLiteral("HelpContents1"),
         [this] { HelpContextCall(HelpContext::Contents, QStringLiteral("Help Contents")); });
    bind(QStringLiteral("acnEmailWWFFLogs"), [this] { acnEmailWWFFLogsExecute(this); });
    bind(QStringLiteral("acnEmailLogFiles"), [] { acnEmailPOTALogFilesExecute(); });
    // When the download says the setup must run, the window ends through terminateRequested, which
    // skips the close query.
    bind(QStringLiteral("acnDownloadUpdate"), [this] {
        if (::acnDownloadUpdateExecute([this] { clearActivityLog(); }) == UpdateDownload::RunSetup)
            terminateRequested();
    });
    bind(QStringLiteral("acnPostVersion"), [] { ::acnPostVersionExecute(programBuildNumber()); });

    // Statistics and names: the logic reports into this window's error list.
    ErrorSink *errors = this;
    // The import gets the settings' folders and the main connection as they stand when the command
    // runs, not when it was bound.
    bind(QStringLiteral("POTAHunterParks1"), [errors] {
        ImportMyStats({settings().srImportDir, settings().srDataDir, mainConnection(), errors});
    });
    bind(QStringLiteral("DownloadPOTAStats1"), [] { DownloadPOTAStats(settings().srImportDir, settings().srPotaWebSite); });
    bind(QStringLiteral("DownloadWWFFQSOs1"), [] { DownloadWWFFQSOs(settings().srImportDir, settings().srWwffWebSite); });
    bind(QStringLiteral("ExportNamesasN1MMCallHistoryFile1"),
         [] { ExportNamesAsN1MMCallHistory(mainConnection(), settings().srExportDir); });
    bind(QStringLiteral("Names1"), [errors] { ExportAndSubmitNames(namesSetup(settings(), mainConnection(), errors)); });
    bind(QStringLiteral("DownloadandMergeNames1"),
         [errors] { DownloadAndMergeNames(namesSetup(settings(), mainConnection(), errors)); });
    bind(QStringLiteral("ImportNamesFile1"), [errors] { ImportNamesFile(namesSetup(settings(), mainConnection(), errors)); });
    bind(QStringLiteral("UpdateNamesfromParksnPeaks1"),
         [errors] { UpdateNamesFromParksnPeaks(namesSetup(settings(), mainConnection(), errors)); });
    // Relation lists and park-list audits: the logic reports into this window's errors and progress bar.
    bind(QStringLiteral("acnDownloadVK"), [errors] { ProcessRELDN(QStringLiteral("VK"), errors); });
    bind(QStringLiteral("acnDownLoadZL"), [errors] { ProcessRELDN(QStringLiteral("ZL"), errors); });
    bind(QStringLiteral("APIAnalyseVKPairs"), [] { RunVkAudit(parkAuditSetup(settings()), VkAudit::Pairs); });
    bind(QStringLiteral("APIAnalyseVKFFstandalones"),
         [] { RunVkAudit(parkAuditSetup(settings()), VkAudit::WwffStandalones); });
    bind(QStringLiteral("APIAnalysePOTAstandalones"),
         [] { RunVkAudit(parkAuditSetup(settings()), VkAudit::PotaStandalones); });
    bind(QStringLiteral("AddMissingVKPOTAParks1"),
         [this] { programPotaDirectory(this).InsertMissingPOTAParks(QStringLiteral("VK")); });
    // The error count restarts at zero and the caption shows "Errors: 0" before the audit; each
    // progress report shows the bar and sets its percentage.
    bind(QStringLiteral("APIAnalysisofZLParks1"), [this, errors] {
        m_errors.nErrCount = 0;
        ShowErrors();
        APIAnalysisZL(parkAuditSetup(settings(), errors, [this](int p) {
            ProgressBar1->setVisible(true);
            ProgressBar1->setValue(p);
        }));
    });

    // Web pages: the site's address comes from the settings when the command runs.
    struct Page
    {
        const char *command;
        QString TSettings::*site;
        const char *path;
        const char *shippedPage = nullptr; // opened instead while the site is not set
    };
    static const Page pages[] = {
        {"acnPOTASpots", &TSettings::srPotaWebSite, "/#/"},
        {"acnParksnPeaks", &TSettings::srPnPWebSite, "/index.php"},
        {"ZLOnTheAirZLOTASpots1", &TSettings::srZlotaWebSite, "/spots?"},
        {"BeachesOnTheAirBOTAWebsite1", &TSettings::srBotaWebSite, "/"},
        {"BOTAAddChaserreportRedeemCode1", &TSettings::srBotaWebSite, "/node/add/chaser-report"},
        {"SOTALogManagerWebsite1", &TSettings::srSotaDataWebSite, "/en/upload"},
        {"GMADashboard1", &TSettings::srCQGMAWebSite, "/ds2001.php"},
        {"GMACluster1", &TSettings::srCQGMAWebSite, "/gw1001.php"},
        {"KeeptheParksListuptodate1", &TSettings::srMakerWebSite, "/dmdocuments/xplain/ParksListUpdate.html",
         kParkListUpdatesPage},
        {"DowloadADIFMaster1", &TSettings::srAdifMasterWebSite, "/adif-master.html"},
        {"DownloadFastLogEntry1", &TSettings::srFleWebSite, "/fle/"},
    };
    // A null shippedPage becomes an empty string, so only the parks-list page can fall back: with
    // srMakerWebSite blank it opens the shipped page from the program folder, otherwise it opens
    // that site plus its path.
    for (const Page &p : pages) {
        bind(QString::fromLatin1(p.command),
             [this, site = p.site, path = QString::fromLatin1(p.path), shipped = QString::fromLatin1(p.shippedPage)] {
                 if (!shipped.isEmpty() && (settings().*site).trimmed().isEmpty())
                     openHelpPage(settings().srExeDir, shipped);
                 else
                     openWebPage(settings().*site, path);
             });
    }
}

// Runs once from the constructor, after the widgets and actions exist.
void TfrmShell::FormCreate()
{
    TSettings &s = settings();

    // Lines written before the window existed (start-up) come first.
    for (const QString &l : startupActivityLog().lines())
        append(l);
    startupActivityLog().clear();
    setActivityLog(this);
    setLongLoopHost(this);
    installCloseWhileBusyGuard(this);
    // An export pair cut short by the end of the last run is finished (or undone) before
    // anything reads the export folder.
    append(ExportPair::recoveredLines(ExportPair::finishInterrupted(s.srExportDir)));

    // Built from the settings now; UpDateAvailable and closeUpdateCheck build it again when they
    // run.
    setUpdateServerAccount();
    ReadFormPosition(this);
    m_errors.clearErrors();

    if (!s.bAppCheck)
        append(noAppCheckLines());
    stUpdate->setVisible(bUpdate);

    const bool analysis = isAnalysisCallSign(s.srCallSign);
    // The three VK analysis commands appear only for a call sign that isAnalysisCallSign accepts;
    // they are hidden otherwise.
    for (const char *name : {"APIAnalyseVKPairs", "APIAnalysePOTAstandalones", "APIAnalyseVKFFstandalones"})
        m_actions.value(QString::fromLatin1(name))->setVisible(analysis);

    // Publishing a version needs the publisher's account; nobody else sees the command.
    m_actions.value(QStringLiteral("acnPostVersion"))->setVisible(!s.srUpdatePublishUser.trimmed().isEmpty());

    // These two settings are overwritten on every start, whatever was stored for them.
    s.imSpotInterval = 360000;
    s.nSpotAge = 30;

    // With a call sign set, every line in the log pane is rewritten through substituteCallsign;
    // activityLogLines flushes any pending lines first, so those are rewritten too.
    if (!s.srCallSign.isEmpty()) {
        QStringList lines = activityLogLines();
        for (QString &l : lines)
            l = substituteCallsign(l, s.srCallSign);
        MemoActivityLog->setLines(lines);
    }

    if (!s.brCheckParksOnStart)
        append(parkCheckReminderLines(s.srProgramPrefix));
    // The update server is asked once the window is up: a slow one must not hold it back.
    if (s.bAppCheck || s.brCheckParksOnStart) {
        // The flag stays true until the queued checks have run, and startupChecksEnded is emitted
        // after it is cleared.
        m_startupChecksPending = true;
        QTimer::singleShot(0, this, [this] {
            guarded([this] { startupChecks(); });
            m_startupChecksPending = false;
            emit startupChecksEnded();
        });
    }
}

// The update check can keep the event loop turning, so a close may arrive meanwhile; the park
// check is then skipped.
void TfrmShell::startupChecks()
{
    const TSettings &s = settings();
    if (s.bAppCheck) {
        bUpdate = UpDateAvailable();
        stUpdate->setVisible(bUpdate);
    }
    if (s.brCheckParksOnStart && !m_closed && !m_closeAfterLoop)
        CheckForParkUpdate(s.srProgramPrefix);
}

bool TfrmShell::CheckForParkUpdate(const QString &prefix)
{
    return ::CheckForParkUpdate(prefix);
}

// Replaced on every call, so the server account always follows the current settings.
void TfrmShell::setUpdateServerAccount()
{
    IdFTP1 = std::make_unique<UpdateServer>(updateServerConfig(settings()));
}

// With no host configured it answers false without any transfer; the known server build goes in
// and comes back through build, and ServerBuild is updated once the busy scope has ended.
bool TfrmShell::UpDateAvailable()
{
    setUpdateServerAccount();
    const UpdateServerConfig config = updateServerConfig(settings());
    if (config.host.isEmpty())
        return false;
    const QString dataDir = settings().srDataDir;
    const QString own = programBuildNumber();
    QString build = ServerBuild;
    bool answer = false;
    {
        // The window keeps painting; the commands that could collide wait.
        LongLoop busy;
        answer = runTransfer([&] { return ::UpDateAvailable(config, dataDir, own, build); });
    }
    ServerBuild = build;
    return answer;
}

// Called from the close query. With no host configured it answers false at once; otherwise all
// three network limits are cut to kCloseUpdateCheckMs.
bool TfrmShell::closeUpdateCheck()
{
    setUpdateServerAccount();
    UpdateServerConfig config = updateServerConfig(settings());
    if (config.host.isEmpty())
        return false;
    // The window is closing: the server gets a few seconds, not the network's usual limits.
    config.net.connectTimeoutMs = kCloseUpdateCheckMs;
    config.net.totalTimeoutMs = kCloseUpdateCheckMs;
    config.net.requestLimitMs = kCloseUpdateCheckMs;
    // The seconds shown are the milliseconds divided by 1000 in whole numbers, so a limit of 4500
    // ms would print 4.
    append(QStringLiteral("Checking for a program update before closing (at most %1 seconds; Stop skips it)....")
               .arg(kCloseUpdateCheckMs / 1000));
    // Flushed now so the line is on screen before the wait begins rather than after it.
    flushActivityLog();
    const QString dataDir = settings().srDataDir;
    const QString own = programBuildNumber();
    QString build = ServerBuild;
    UpdateCheck check;
    {
        LongLoop busy;
        check = runTransfer([&] { return checkForUpdate(config, dataDir, own, build); });
    }
    ServerBuild = build;
    // The stop is cleared so it does not carry over into work started after this check.
    if (check.stopped) {
        clearStop();
        append(QStringLiteral("Program update check stopped; closing without it."));
    } else if (!check.failure.isEmpty())
        append(QStringLiteral("Program update check ended without an answer; closing without it: ") + check.failure);
    return check.available;
}

QString TfrmShell::GetComputerNetName()
{
    return TdmLocalStore::GetComputerNetName();
}

// The topic text is not used; only the context number reaches the help.
void TfrmShell::HelpContextCall(int context, const QString &topic)
{
    Q_UNUSED(topic);
    showHelp(context);
}

// An address that cannot be built into a valid URL leaves a log line naming the path and opens
// nothing.
void TfrmShell::openWebPage(const QString &site, const QString &path)
{
    const QUrl url = webPageUrl(site, path);
    if (!url.isValid()) {
        append(QStringLiteral("No web address is set for the page ") + path);
        return;
    }
    urlOpener().openUrl(url);
}

namespace {
// Shortest gap between two redraws of the log pane caused by new lines.
constexpr int kLogFlushMs = 100;
}

// Lines from other threads collect under the mutex, and the atomic flag keeps at most one queued
// hand-over pending. The flag is cleared before the lock is taken, so a line added after the swap
// posts a fresh call. Three worker lines in quick succession cost one queued call that moves all
// three.
void TfrmShell::write(const QString &line)
{
    // A line from another thread is handed to the window's own thread.
    if (QThread::currentThread() != thread()) {
        {
            std::lock_guard<std::mutex> g(m_threadLinesMutex);
            m_threadLines << line;
        }
        if (!m_threadLinesPosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_threadLinesPosted = false;
                    std::lock_guard<std::mutex> g(m_threadLinesMutex);
                    m_pendingLines << m_threadLines;
                    m_threadLines.clear();
                    scheduleLogFlush();
                },
                Qt::QueuedConnection);
        return;
    }
    m_pendingLines << line;
    scheduleLogFlush();
}

// If the last flush was 150 ms ago the line is drawn at once. If it was 30 ms ago the timer waits
// 70 ms, and later lines join that batch.
void TfrmShell::scheduleLogFlush()
{
    // A batch already waiting for its flush takes the line without a look at the clock.
    if (m_logFlushTimer->isActive())
        return;
    if (!m_sinceLogFlush.isValid() || m_sinceLogFlush.elapsed() >= kLogFlushMs) {
        flushActivityLog();
        return;
    }
    m_logFlushTimer->start(int(std::max<qint64>(0, kLogFlushMs - m_sinceLogFlush.elapsed())));
}

// The pending list is swapped out first, so lines written while the view appends go into the next
// batch; stopping the timer lets a direct call, as from activityLogLines, stand in for the
// scheduled one.
void TfrmShell::flushActivityLog()
{
    QStringList lines;
    lines.swap(m_pendingLines);
    m_sinceLogFlush.start();
    m_logFlushTimer->stop();
    MemoActivityLog->appendLines(lines);
}

// Pending lines are dropped as well, so none of them shows up after the pane has been cleared.
void TfrmShell::clearActivityLog()
{
    m_pendingLines.clear();
    MemoActivityLog->clear();
}

// Flushes first so the result includes lines still waiting for their batch; the const_cast allows
// that from a const method.
QStringList TfrmShell::activityLogLines() const
{
    const_cast<TfrmShell *>(this)->flushActivityLog();
    return MemoActivityLog->lines();
}

void TfrmShell::ResetCaptions()
{
    stPath->setText(QStringLiteral("PATH"));
    stPark->setText(QStringLiteral(" waiting for operation...."));
    stActDate->clear();
    stActivation->clear();
    stCount->clear();
    stQCount->setText(QStringLiteral("QSO Count"));
    stP2PCount->setText(QStringLiteral("P2P Count"));
}

// The error is added to the window's own list, but the caption counts whichever list m_shownErrors
// points at.
void TfrmShell::addError(const QStringList &lines)
{
    m_errors.addError(lines);
    ShowErrors();
}

// Empties the window's own list without touching the caption.
void TfrmShell::clearErrors()
{
    m_errors.clearErrors();
}

void TfrmShell::resetStatus()
{
    ResetCaptions();
    stErrors->hide();
    ProgressBar1->hide();
}

// Counts from m_shownErrors, which points at the window's list or, during a conversion, at the
// running batch's list.
void TfrmShell::ShowErrors()
{
    stErrors->setVisible(true);
    stErrors->setText(QStringLiteral("Errors: ") + QString::number(m_shownErrors->nErrCount));
}

// ---- the conversion batch drawn on this window ----

class TfrmShell::BatchStatusView : public BatchView
{
public:
    // With realPauses false, pause returns at once without waiting.
    BatchStatusView(TfrmShell &shell, bool realPauses) : m_shell(shell), m_realPauses(realPauses) {}
    // A batch never outlives its view: the window is back on its own list.
    ~BatchStatusView() override { m_shell.m_shownErrors = &m_shell.m_errors; }

    // Unshown counts are dropped and the clock is invalidated, so the next showCountsIfDue draws
    // at once.
    void resetCaptions() override
    {
        m_qsoCount.reset();
        m_p2pCount.reset();
        m_countsShown.invalidate();
        m_shell.ResetCaptions();
    }
    void setPathCaption(const QString &caption) override { m_shell.stPath->setText(caption); }
    void setParkCaption(const QString &caption) override { m_shell.stPark->setText(caption); }
    // The same caption goes into all three activation labels.
    void setActivationCaptions(const QString &caption) override
    {
        m_shell.stActivation->setText(caption);
        m_shell.stCount->setText(caption);
        m_shell.stActDate->setText(caption);
    }
    // A count comes once per contact, far more often than anyone reads it: it waits for the
    // next pass of the event loop, the only time the window is drawn.
    void setQsoCountCaption(int n) override { m_qsoCount = n; }
    void setP2PCountCaption(int n) override { m_p2pCount = n; }
    // The batch's list is read where it is; a run's emptied list leaves the caption as it was
    // until the run's first error.
    void errorsChanged(const ErrorList &errors) override
    {
        // The caption follows this list from now on; a list with no errors leaves the caption as
        // it was.
        m_shell.m_shownErrors = &errors;
        if (errors.nErrCount > 0)
            m_shell.ShowErrors();
    }
    void setLogCountVisible(bool visible) override { m_shell.stLogCount->setVisible(visible); }
    void setLogCount(int n) override { m_shell.stLogCount->setText(QStringLiteral("Logs: ") + QString::number(n)); }
    void setProgressVisible(bool visible) override { m_shell.ProgressBar1->setVisible(visible); }
    void setProgress(int percent) override { m_shell.ProgressBar1->setValue(percent); }
    void contactsCounted() override { showCounts(); }
    void conversionEnded(const ConversionResult &result) override
    {
        // Whatever counts were still waiting are drawn before the park name is kept on the window.
        showCounts(); // a log always ends with its last counts shown
        m_shell.aParkName = result.aParkName;
    }
    // Calls within 20 ms of the last pump return at once: with pumps at 0 ms, calls at 5, 12 and
    // 19 ms do nothing and the call at 21 ms pumps. Counts are drawn just before the events run so
    // they paint in that pass.
    void pumpEvents() override
    {
        // Each park-to-park contact lets the window paint and take the stop command; more
        // often than the screen is drawn, each pass cost more than the contact itself.
        if (m_pumped.isValid() && m_pumped.elapsed() < kPumpMs)
            return;
        showCountsIfDue();
        m_shell.pumpMessages();
        m_pumped.start();
    }
    // A pause of zero or less, or one in a view without real pauses, returns at once.
    void pause(int milliseconds) override
    {
        if (!m_realPauses || milliseconds <= 0)
            return; // no wait: the next pass of the event loop shows the counts
        showCounts(); // nothing new comes during a pause
        // The window keeps painting while it waits, and the stop command ends the wait.
        waitUnlessStopped(milliseconds, [this] { return m_shell.bStop; });
    }
    void openFile(const QString &path) override { openLocalFile(path, QStringLiteral("log")); }
    bool stopRequested() const override { return m_shell.bStop; }

private:
    // New counts go up at most this often: each new caption lays the window out again.
    static constexpr qint64 kCountCaptionMs = 80;
    static constexpr qint64 kPumpMs = 20;
    // At 80 ms or more since the last draw, or when nothing has been drawn yet, the counts go up
    // now; otherwise they keep waiting.
    void showCountsIfDue()
    {
        if (!m_countsShown.isValid() || m_countsShown.elapsed() >= kCountCaptionMs)
            showCounts();
    }
    // Only a count that changed since the last draw rewrites its label; both are then marked shown
    // and the clock restarts.
    void showCounts()
    {
        if (m_qsoCount)
            m_shell.stQCount->setText(QStringLiteral("QSO Count: ") + QString::number(*m_qsoCount));
        if (m_p2pCount)
            m_shell.stP2PCount->setText(QStringLiteral("P2P Count: ") + QString::number(*m_p2pCount));
        m_qsoCount.reset();
        m_p2pCount.reset();
        m_countsShown.start();
    }

    TfrmShell &m_shell;
    bool m_realPauses;
    std::optional<int> m_qsoCount, m_p2pCount; // not shown yet
    QElapsedTimer m_countsShown;
    QElapsedTimer m_pumped;
};

// The view holds a reference to this window and resets the shown error list to the window's own
// when destroyed.
std::unique_ptr<BatchView> TfrmShell::makeBatchView(bool realPauses)
{
    return std::make_unique<BatchStatusView>(*this, realPauses);
}

// A finished batch's list becomes the window's own, and the error caption counts it again.
void TfrmShell::keepErrors(ErrorList errors)
{
    m_errors = std::move(errors);
    m_shownErrors = &m_errors;
}

// Calls the save of the admin and tally sheets when they are open; other tool windows are left
// alone.
void TfrmShell::saveAndCloseEditors()
{
    if (IAdminSheetWindow *admin = m_toolWindows.adminSheet.get())
        admin->BtnSaveClick();
    if (ITallySheetWindow *tally = m_toolWindows.tallySheet.get())
        tally->BtnSaveClick();
}

// Reached through the queued connection made in the constructor, so it runs on the main thread
// even when a mail worker emits the signal.
void TfrmShell::OnUmUpdateFromThread()
{
    append(mailSendingLines());
}

// listPublished decides which sent-mail lines mailSentLines returns.
void TfrmShell::OnUmDecThreadCount(bool listPublished)
{
    append(mailSentLines(settings().srCallSign, listPublished));
}

// ---- commands ----

void TfrmShell::acnSaveExecute()
{
    // activityLogLines flushes first, so lines still waiting for their batch are saved too.
    const QStringList lines = activityLogLines();
    if (lines.isEmpty()) {
        dialogs().showMessage(QStringLiteral("Nothing to save...."));
        return;
    }
    const QString name = saveActivityLogFile(lines, settings().srDataDir);
    dialogs().showMessage(QStringLiteral("Activity Log file saved to: \n") + name);
}

// Clears the log and the captions, and hides the log count, progress bar and error count that work
// showed.
void TfrmShell::ClearActivityLog1Click()
{
    clearActivityLog();
    ResetCaptions();
    if (!stLogCount->isHidden())
        stLogCount->hide();
    if (!ProgressBar1->isHidden())
        ProgressBar1->hide();
    if (!stErrors->isHidden())
        stErrors->hide();
}

void TfrmShell::acnExitExecute()
{
    setEurekaLogOff();
    // close() goes through closeEvent, so a running loop or the close query can still keep the
    // window open.
    close();
}

void TfrmShell::StopAnalysisUpdateprocess1Click()
{
    // A stop while nothing runs would end the next work the user starts.
    if (workRunning())
        requestStop();
}

// bStop is what batch views and long loops poll; the admin sheet gets its own stop request when it
// exists.
void TfrmShell::requestStop()
{
    bStop = true;
    if (IAdminSheetWindow *admin = m_toolWindows.adminSheet.get())
        admin->requestStop();
}

// A hidden admin sheet reloads its lists before it is shown again; a visible one is only brought
// forward by show.
void TfrmShell::acnParkAdminExecute()
{
    if (dmLocalStore)
        dmLocalStore->openMainConnection();
    if (IAdminSheetWindow *admin = m_toolWindows.adminSheet.get(); admin && admin->widget()->isHidden())
        admin->reopenLists();
    m_toolWindows.adminSheet.show(this, &ToolWindowMaker::makeAdminSheet);
}

void TfrmShell::setParkCaption(const QString &caption)
{
    stPark->setText(caption);
}

// While the sheet is hidden the command offers to show the prefixes again.
void TfrmShell::parkAdminHidden()
{
    HideParkPrefixes1->setText(QStringLiteral("Show Park Prefixes"));
}

// Triggering the action goes through the same guarded handler and settings-based address as the
// menu entry.
void TfrmShell::openPotaSpotsPage()
{
    m_actions.value(QStringLiteral("acnPOTASpots"))->trigger();
}

void TfrmShell::openParksnPeaksPage()
{
    m_actions.value(QStringLiteral("acnParksnPeaks"))->trigger();
}

// Runs as the View menu opens: with no admin sheet the command can only show the prefixes.
void TfrmShell::View1Click()
{
    if (!m_toolWindows.adminSheet.get())
        HideParkPrefixes1->setText(QStringLiteral("Show Park Prefixes"));
}

// With no admin sheet yet, the command opens one instead of toggling; otherwise it flips
// visibility and the caption with it.
void TfrmShell::HideParkPrefixes1Click()
{
    QWidget *admin = m_toolWindows.adminSheet.widget();
    if (!admin) {
        acnParkAdminExecute();
        return;
    }
    if (admin->isVisible()) {
        admin->hide();
        HideParkPrefixes1->setText(QStringLiteral("Show Park Prefixes"));
    } else {
        admin->show();
        HideParkPrefixes1->setText(QStringLiteral("Hide Park Prefixes"));
    }
}

// Opens or shows the admin sheet first, then hands the command to it if the sheet exists.
void TfrmShell::CheckforapprovedUpdates1Click()
{
    acnParkAdminExecute();
    if (IAdminSheetWindow *admin = m_toolWindows.adminSheet.get())
        admin->CheckforapprovedUpdates1Click();
}

void TfrmShell::ContactTallySheet1Click()
{
    m_toolWindows.tallySheet.show(this, &ToolWindowMaker::makeTallySheet);
}

void TfrmShell::ActivationHiistory1Click()
{
    m_toolWindows.activations.show(this, &ToolWindowMaker::makeActivations);
}

void TfrmShell::acnJS8SpotExecute()
{
    m_toolWindows.js8Spots.show(this, &ToolWindowMaker::makeJS8Spots);
}

void TfrmShell::SOTAQSOHistory1Click()
{
    // Data is loaded only when show hands back a window.
    if (ISOTAHistoryWindow *w = m_toolWindows.sotaHistory.show(this, &ToolWindowMaker::makeSOTAHistory))
        w->OpenData(1);
}

void TfrmShell::acnPnPSpotsExecute()
{
    if (!spotFeed().available())
        return;
    // Until the spots are in, the pointer says the program is working and a second click on
    // "Spots" finds the command disabled. A stop ends the wait; this command owns it.
    if (!LongLoop::running())
        clearStop();
    LongLoop busy;
    // The stop is cleared on every way out of this scope, including an exception from the spots
    // fetch.
    const auto takeStop = qScopeGuard([this] { clearStop(); });
    if (spotFeed().checkOnline()) {
        stPark->setText(QStringLiteral(" spots open...."));
        PnPSpots1Click();
    } else {
        append({hyphens(45),
                appClock().now().toString(QStringLiteral("HH:mm:ss")) +
                    QStringLiteral(": Internet unavailable, no spots list possible."),
                hyphens(45)});
    }
}

// A program prefix chosen in an open admin sheet wins; an empty one falls back to the settings.
QString TfrmShell::spotProgramPrefix()
{
    if (IAdminSheetWindow *admin = m_toolWindows.adminSheet.get())
        if (const QString prefix = admin->currentProgramPrefix(); !prefix.isEmpty())
            return prefix;
    return settings().srProgramPrefix;
}

void TfrmShell::PnPSpots1Click()
{
    TSettings &s = settings();
    // Stays -1 when the feed is unavailable or the fetch throws, and spotsInViewCaption gets that
    // -1.
    int rows = -1;
    if (spotFeed().available()) {
        SpotRefreshRequest request;
        request.programPrefix = spotProgramPrefix();
        try {
            rows = spotFeed().refreshSpots(request);
        } catch (const std::exception &) {
            // A failed fetch ends the fetching; the window still opens.
        }
    }
    // The beep sounds at most once: the flag is cleared after the first open even when the sound
    // file is missing.
    if (s.bmBeep) {
        const QString wav = QDir(s.srExeDir).filePath(QStringLiteral("notify.wav"));
        if (QFileInfo::exists(wav))
            soundPlayer().play(wav);
        s.bmBeep = false;
    }
    if (IPnPSpotsWindow *spots = m_toolWindows.pnpSpots.show(this, &ToolWindowMaker::makePnPSpots)) {
        spots->setDataSource(spotTable());
        spots->setSpotsInView(spotsInViewCaption(rows, s.irSpotRefresh));
    }
}

void TfrmShell::estLog1Click()
{
    // A negative result means nothing was added; the spots window then keeps its data.
    if (spotFeed().addSpotsOf(QStringLiteral("CQGMA")) < 0)
        return;
    if (IPnPSpotsWindow *spots = m_toolWindows.pnpSpots.get())
        spots->setDataSource(spotTable());
}

void TfrmShell::ADIFMaster1Click()
{
    const QString program = settings().srAdifMasterProgram.trimmed();
    // A blank setting or a path that is not a file shows a message and starts nothing.
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        dialogs().showMessage(QStringLiteral("ADIF Master not found.. is it installed?"));
        return;
    }
    if (!programLauncher().startDetached(program))
        append(QStringLiteral("ADIF Master could not be started: ") + program);
}

void TfrmShell::ExplorerDocuments1Click()
{
    urlOpener().openUrl(QUrl::fromLocalFile(settings().srDataDir));
}

void TfrmShell::QuickSupport1Click()
{
    const QString program = settings().srQuickSupportProgram.trimmed();
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        sharedMessageDialog().show(QStringLiteral("File Not Found"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                                   TMsgDlgType::mtError, {QStringLiteral("Quick Support application missing.")});
        return;
    }
    // Started with the user's own rights: remote support needs no elevation to be offered.
    if (!programLauncher().startDetached(program))
        append(QStringLiteral("Quick Support could not be started: ") + program);
}

// ---- long loops ----

void TfrmShell::longLoopStarted()
{
    // Only the outermost start does the work: at depth 1 a nested start raises the depth to 2 and
    // returns. Only commands enabled at this moment are disabled and recorded, so the end
    // re-enables just those and leaves ones disabled for other reasons as they were.
    if (m_loopDepth++ > 0)
        return;
    // Work starting afresh: a stop asked for earlier work is not its own.
    bStop = false;
    m_disabledByLoop.clear();
    for (const ShellCommand &c : shellCommands()) {
        QAction *a = m_actions.value(c.objectName);
        if (a && !c.allowedWhileBusy && a->isEnabled()) {
            a->setEnabled(false);
            m_disabledByLoop << a;
        }
    }
    // The tool windows' commands could start the same work again (a second download over the
    // first); they wait greyed, still painting, until the loop ends.
    m_windowsDisabledByLoop.clear();
    for (const ToolWindow w : kToolWindowCloseOrder) {
        QWidget *window = m_toolWindows.widget(w);
        if (window && window->isEnabled()) {
            window->setEnabled(false);
            m_windowsDisabledByLoop << window;
        }
    }
    // One override cursor is pushed per outermost loop; longLoopEnded pops one.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TfrmShell::longLoopEnded()
{
    // An end with no matching start is ignored, so the depth never goes below zero.
    if (m_loopDepth == 0 || --m_loopDepth > 0)
        return;
    for (QAction *a : std::as_const(m_disabledByLoop))
        a->setEnabled(true);
    m_disabledByLoop.clear();
    // The windows are held by QPointer: one destroyed during the loop is skipped rather than
    // re-enabled.
    for (const QPointer<QWidget> &window : std::as_const(m_windowsDisabledByLoop))
        if (window)
            window->setEnabled(true);
    m_windowsDisabledByLoop.clear();
    QApplication::restoreOverrideCursor();
    // A close asked for during the loop happens now, once the stack has unwound.
    if (m_closeAfterLoop) {
        m_closeAfterLoop = false;
        closeOnceUnwound(this);
    }
}

void TfrmShell::pumpMessages()
{
    QCoreApplication::processEvents();
}

// ---- closing ----

void TfrmShell::closeEvent(QCloseEvent *event)
{
    // Already closed, as after terminateRequested: accepted without asking again.
    if (m_closed) {
        event->accept();
        return;
    }
    // A second close while the close query's dialogs are open is refused, so the query does not
    // run twice.
    if (m_inCloseQuery) {
        event->ignore();
        return;
    }
    // The close is refused now and repeated from longLoopEnded once the work has stopped.
    if (m_loopDepth > 0) {
        // Stop the running work first; the close follows when it has ended.
        requestStop();
        m_closeAfterLoop = true;
        event->ignore();
        return;
    }
    // Set by terminateRequested during a loop: the deferred close skips the query and the
    // tool-window check.
    if (m_skipCloseQuery) {
        FormClose();
        m_closed = true;
        event->accept();
        return;
    }
    bool canClose = true;
    m_inCloseQuery = true;
    guarded([&] { canClose = FormCloseQuery(); });
    m_inCloseQuery = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    // A tool window whose edits could not be stored stays open, and so does this window.
    if (!m_toolWindows.closeAll()) {
        event->ignore();
        return;
    }
    m_toolWindowsClosed = true;
    FormClose();
    m_closed = true;
    event->accept();
}

// Ends without the close query. During a loop the close is deferred and skips the query when it
// comes; otherwise FormClose runs and m_closed makes the following close() accept at once.
void TfrmShell::terminateRequested()
{
    if (m_closed)
        return;
    if (m_loopDepth > 0) {
        requestStop();
        m_closeAfterLoop = true;
        m_skipCloseQuery = true;
        return;
    }
    FormClose();
    m_closed = true;
    close();
}

// Returns false to keep the window open: on Cancel over parks marked for removal, or when the user
// chooses to update now. With three parks marked, the warning reads "There are 3 parks marked for
// removal".
bool TfrmShell::FormCloseQuery()
{
    int nonActives = 0;
    QSqlDatabase db = mainConnection();
    if (db.isOpen()) {
        try {
            nonActives = ParkStore::countParksMarkedForRemoval(db);
        } catch (const std::exception &e) {
            // The program must still close when the count fails.
            append(QStringLiteral("Parks marked for removal could not be counted: ") + QString::fromUtf8(e.what()));
        }
    }
    if (nonActives > 0) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Non Active Parks"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtWarning,
            {QStringLiteral("There are ") + QString::number(nonActives) + QStringLiteral(" parks marked for removal"),
             QString(), QStringLiteral("Cancel to return and delete these parks.          "),
             QStringLiteral("OK to do it next time.")});
        if (answer == ModalResult::mrCancel)
            return false;
    }

    // Computers named in srMakerComputers skip the update check on closing.
    if (!isNamedComputer(GetComputerNetName(), settings().srMakerComputers) && closeUpdateCheck()) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Update Available"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {StripCRs(QStringLiteral("Update version ") + ServerBuild + QStringLiteral(" is available for Tolvar.        ")),
             QStringLiteral("OK to update now,"), QStringLiteral("Cancel to Exit without update.")});
        if (answer == ModalResult::mrOk) {
            // Queued, so the download starts after this close has been refused; if it then needs
            // the setup, it ends the window through terminateRequested.
            QTimer::singleShot(0, this, [this] { m_actions.value(QStringLiteral("acnDownloadUpdate"))->trigger(); });
            return false;
        }
    }
    return true;
}

// Waits up to MailCloseWaitMs for the mail workers, closes the tool windows unless closeEvent
// already did, saves settings and the window position, then drops the database connection.
void TfrmShell::FormClose()
{
    // Mail still being sent gets its chance to finish.
    if (!waitForMailWorkers(MailCloseWaitMs))
        append(QStringLiteral("A mail is still being sent; the program ends without waiting for it."));
    // The tool windows first: closing stores their pending edits and the settings they keep.
    if (!m_toolWindowsClosed)
        m_toolWindows.closeAll();
    guarded([this] {
        Write_Registry();
        WriteFormPosition(this);
    });
    // The closed windows go now: they hold the connection that is about to be removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Through the data module when one exists; otherwise the main connection is closed directly.
    guarded([] {
        if (dmLocalStore)
            dmLocalStore->disconnectDatabase();
        else
            mainConnection().close();
    });
}

// Entering or moving over the log, the top strip or the status column pops every override cursor,
// including the one a running loop pushed; the event itself still goes on.
bool TfrmShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    return QMainWindow::eventFilter(watched, event);
}

