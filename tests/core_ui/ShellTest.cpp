// The main window for real: started through the program's start-up on a real embedded
// database, with scripted dialogs and recording desktop fakes.
#include "FakeToolWindows.h"
#include "FtpsPeer.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmallDisk.h"
#include "TempDb.h"
#include "Wait.h"
#include "TestCert.h"
#include "WindowLayout.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "app/Preferences.h"
#include "core/AppException.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/ui/ActivityLogView.h"
#include "core/ui/ShellWindows.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/CrashReport.h"
#include "platform/UpdateServer.h"
#include "spotting/SpotFeed.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

namespace {

// The help lines the activity log starts with, placeholders unreplaced, as they stay when no
// callsign is set.
const QStringList kHelpText = {
    QStringLiteral("Please read the help section on file naming conventions before you "),
    QStringLiteral("process your first log file."),
    QStringLiteral("e.g. WWFF to POTA or POTA to WWFF for Australia:"),
    QStringLiteral("CALLSIGN@VKFF-9999_YYYYMMDD <-> CALLSIGN@VK-9999-YYYYMMDD"),
    QStringLiteral("or"),
    QStringLiteral("CALLSIGN@KFF-9999_YYYYMMDD  <-> CALLSIGN@K-9999-YYYYMMDD"),
    QStringLiteral("CALLSIGN@VEFF-9999_YYYYMMDD <-> CALLSIGN@VE-9999-YYYYMMDD"),
    QStringLiteral("CALLSIGN@JAFF-9999_YYYYMMDD <-> CALLSIGN@JA-9999-YYYYMMDD"),
    QStringLiteral("CALLSIGN@ZLFF-9999_YYYYMMDD <-> CALLSIGN@ZL-9999-YYYYMMDD")};

// A copy of one database made once per test program: making a database at the current
// version takes far longer than copying its file.
class CopiedDb
{
public:
    // The TempDb is static and is made on first use, then shared by every test in the program.
    // Each CopiedDb copies its file into its own temporary folder, so a test may change or drop
    // tables without affecting others. A failed copy throws.
    CopiedDb()
    {
        static TempDb original;
        m_params = original.params();
        // Same connection parameters as the original; only the file path points to the copy.
        m_params.path = QDir(m_dir.path()).filePath(QStringLiteral("tolvar.fdb"));
        if (!QFile::copy(original.path(), m_params.path))
            throw std::runtime_error("cannot copy the test database");
    }
    QString path() const { return m_params.path; }
    QSqlDatabase open(const QString &connectionName) { return openDatabase(connectionName, m_params); }

private:
    // The folder is removed with the object, taking the copied database with it.
    QTemporaryDir m_dir;
    DbParams m_params;
};

// Frames the given lines with n dashes above and below: dashLines(2, {"a"}) gives "--", "a", "--".
QStringList dashLines(int n, const QStringList &inner)
{
    return QStringList{QString(n, QLatin1Char('-'))} + inner + QStringList{QString(n, QLatin1Char('-'))};
}

// Starts the real program against a copied database, with every desktop seam replaced by a fake
// that scripts or records what the window asks for.
class Shell : public ::testing::Test
{
protected:
    // The fakes are installed before any start, so start-up dialogs and URLs already go to them.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setUrlOpener(&urls);
        setProgramLauncher(&launcher);
        setSoundPlayer(&sound);
        setFileChooser(&files);
        setToolWindowMaker(&windows);
        // Quiet defaults: no park-list check, no version check at start.
        store(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
    }

    // The window and data module are deleted first, while the seams they use are still installed.
    // The seams, clock and spot feed are then cleared, the crash reporter is switched on again
    // after a close switched it off, and the database copy goes last.
    void TearDown() override
    {
        stop();
        setToolWindowMaker(nullptr);
        setSpotFeed(nullptr);
        setDialogPresenter(nullptr);
        setUrlOpener(nullptr);
        setProgramLauncher(nullptr);
        setSoundPlayer(nullptr);
        setFileChooser(nullptr);
        setClock(nullptr);
        crashReporter().setOn();
        db.reset();
    }

    // A value in the user's settings file before the program starts.
    void store(const QString &key, const QString &value)
    {
        // sync writes the value out now, so the program reads it when it starts.
        auto qs = openSettingsStore();
        qs->setValue(key, value);
        qs->sync();
    }
    QString stored(const QString &key)
    {
        // Reads what the program wrote into the settings, for checks after a close.
        auto qs = openSettingsStore();
        return qs->value(key).toString();
    }

    // Creates the database copy only if the test has not made one already; tests that change data
    // before start make it themselves. The "/d=" argument points the program at the copy.
    void start()
    {
        if (!db)
            db = std::make_unique<CopiedDb>();
        started = StartProgram({QStringLiteral("/d=") + db->path()});
        shell = started.mainWindow;
        // A null window fails the test and shows the start-up messages, which usually say why it
        // did not start.
        ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(frmShell, shell);
        // Start-up checks can still be running after StartProgram returns; the test waits up to 30
        // s for them, so they do not overlap its first step.
        if (shell->startupChecksPending()) {
            QSignalSpy checked(shell, &TfrmShell::startupChecksEnded);
            ASSERT_TRUE(checked.wait(30000));
        }
    }

    // Deleting null pointers does nothing, so this also runs in TearDown after a test that never
    // started or already deleted nothing.
    void stop()
    {
        delete started.mainWindow;
        delete started.dataModule;
        started = {};
        shell = nullptr;
    }

    // Uses a separate connection named "fixture". The inner block destroys the query and the
    // handle before closeDatabase, so the connection can be removed while nothing uses it.
    void execSql(const QString &sql)
    {
        {
            QSqlDatabase fx = db->open(QStringLiteral("fixture"));
            DbQuery q(fx);
            q.exec(sql);
        }
        closeDatabase(QStringLiteral("fixture"));
    }

    // Inserts n + 2 parks with IDs 1 to n + 2. The first n get PACTIVE 'Y' and the last two 'N':
    // for n = 3, IDs 1 to 3 are 'Y' and 4 and 5 are 'N'.
    void markParksForRemoval(int n)
    {
        for (int i = 1; i <= n + 2; ++i)
            execSql(QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, PACTIVE) VALUES "
                                   "(%1, 'VK', 'VKFF-%1', 'VK-%1', 'Park %1', '%2')")
                        .arg(i)
                        .arg(i <= n ? QLatin1Char('Y') : QLatin1Char('N')));
    }

    QStringList logLines() const { return shell->activityLogLines(); }

    // A missing action is recorded as a non-fatal failure and nullptr is returned to the caller.
    QAction *act(const char *name) const
    {
        QAction *a = shell->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    QStringList dialogCaptions() const { return dlg.captions(); }

    // The window's widgets by object name, as a user's script would find them.
    template <class W>
    W *child(const char *name) const
    {
        // Looks up by object name the way a script would; a missing widget is reported and gives
        // nullptr.
        W *w = shell->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLabel *label(const char *name) const { return child<QLabel>(name); }
    // The widget held for a tool-window kind, or nullptr when none exists.
    QWidget *tool(ToolWindow w) const { return shell->toolWindows().widget(w); }

    // Keeps the settings and secrets away from the user's own; tests below use its secrets and
    // root folder.
    SettingsSandbox box;
    ScriptedDialogs dlg;
    RecordingUrlOpener urls;
    RecordingProgramLauncher launcher;
    RecordingSoundPlayer sound;
    PresetFileChooser files;
    FakeToolWindowMaker windows;
    FakeSpotFeed spots;
    // Kept across start and stop, so a restart in the same test sees the same data.
    std::unique_ptr<CopiedDb> db;
    // Owns the main window and data module that stop deletes.
    StartedProgram started;
    TfrmShell *shell = nullptr;
};

// ---- design and start

TEST_F(Shell, DesignAsTheWindowIsOpened)
{
    start();
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("Tolvar Converter"));
    EXPECT_EQ(shell->minimumSize(), QSize(625, 450));
    EXPECT_EQ(shell->objectName(), QStringLiteral("frmShell"));
    // The window itself is the process-wide activity log.
    EXPECT_EQ(&activityLog(), static_cast<ActivityLog *>(shell));

    QStringList top;
    for (QAction *a : shell->menuBar()->actions())
        top << a->text();
    // Top-level menus in order, with their accelerator marks.
    EXPECT_EQ(top, (QStringList{"&File", "&Edit", "&View", "&Reports", "&Help"}));

    QStringList bar;
    for (QAction *a : child<QToolBar>("ActionToolBar1")->actions())
        bar << a->text();
    // The tool bar's captions in order; a change to the table changes this row.
    EXPECT_EQ(bar, (QStringList{"&Save", "&Open ADIF", "Spot &Builder", "Pa&rk Administration", "Spo&ts",
                                "&Upload POTA Logs", "&Preferences", "Em&ail WWFF Logs", "&Exit"}));

    // Each menu as the user sees it, against the captions written out here: in order, without
    // separators and accelerator marks, "+" for a submenu, "(hidden)" for what is not shown.
    // With no callsign and no publishing account, the audits and "Post Current Version" are hidden.
    const auto entries = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // Accelerator marks are removed so the captions compare as displayed.
            QString caption = a->text().remove(QLatin1Char('&'));
            if (a->menu())
                caption += QStringLiteral(" +");
            // An action that is not visible is marked "(hidden)" rather than dropped, so gated
            // entries still have to keep their place.
            if (!a->isVisible())
                caption.prepend(QStringLiteral("(hidden) "));
            if (!a->shortcut().isEmpty())
                caption += QStringLiteral(" [") + a->shortcut().toString(QKeySequence::PortableText) + QLatin1Char(']');
            out << caption;
        }
        return out;
    };
    // Each menu by object name with its expected entries. A "+" marks a submenu, and a shortcut is
    // shown in brackets, as "Open ADIF [Alt+O]".
    const QList<QPair<const char *, QStringList>> menus = {
        {"File1",
         {"Open ADIF [Alt+O]", "Preferences [Alt+P]", "Import +", "Export +", "Upload POTA Logs", "Email WWFF Logs",
          "(hidden) User Administration +", "Save [Alt+S]", "Exit [Alt+F4]"}},
        {"Import1",
         {"Import My Stats", "Download and Merge Names", "Import/Merge Local Names File", "Update Names from ParksnPeaks"}},
        {"Export1",
         {"Export and Submit Names File (.csv)", "Export Parks Contact Log (.csv and .adi)",
          "Export Names as N1MM Call History File", "Export SOTA Contact Log (.csv and .adi)"}},
        {"UserAdministration1", {"(hidden) Edit Login", "(hidden) User List"}},
        {"Edit1",
         {"Check for approved Park List Updates", "Clear Activity Log", "(hidden) Copy this Asset",
          "(hidden) Toggle Active Status", "(hidden) Clear Bookmark Selection", "(hidden) Refresh Events",
          "Clear Log Entries for Worked Parks", "Stop Analysis/Update process", "(hidden) Test K Park"}},
        {"View1",
         {"Contact Tally Sheet [Alt+T]", "Activation Hiistory", "ADIF Master", "Spots", "Explorer Documents",
          "Spot Builder [Alt+J]", "SOTA QSO History", "POTA Spots", "ParksnPeaks Website", "ZL OnTheAir (ZLOTA) Spots",
          "Beaches On The Air (BOTA) Website", "BOTA Add Chaser report (Redeem Code)", "SOTA Log Manager Website",
          "GMA Dashboard", "GMA Cluster", "Hide Park Prefixes", "Park Administration", "(hidden) md"}},
        {"Reports1",
         {"Download POTA Stats", "Download WWFF QSOs", "Download VK Parks List", "(hidden) API Audit VK Pairs",
          "(hidden) API Audit WWFF standalones", "(hidden) API Audit POTA standalones", "(hidden) Update VK POTA Parks",
          "(hidden) Download ZL Parks List", "(hidden) API Analysis of ZL Parks"}},
        {"Help1",
         {"What's New", "Keep the Parks List up-to-date", "Help Contents", "Download Tolvar Update",
          "(hidden) Post Current Version", "Test SFTP", "Quick Support", "Dowload ADIF Master", "Download Fast Log Entry",
          "About Tolvar Converter"}},
    };
    for (const auto &[name, expected] : menus) {
        QMenu *m = shell->menu(QString::fromLatin1(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(entries(m), expected) << name;
    }
    // The stop command's tool tip.
    EXPECT_EQ(act("StopAnalysisUpdateprocess1")->toolTip(), QStringLiteral("on the next available cycle"));

    // Status labels and their texts at start; some start empty.
    const QPair<const char *, const char *> captions[] = {
        {"stLogTitle", " Activity Log"}, {"stUpdate", "Update Available"}, {"stPath", "PATH"},
        {"stQCount", "QSO Count"},       {"stP2PCount", "P2P Count"},      {"stLogCount", "Logs:"},
        {"stErrors", "Errors: "},        {"stPark", " Activation Park: "}, {"stCount", ""},
        {"stActDate", ""},               {"stActivation", ""}};
    for (const auto &[name, text] : captions) {
        QLabel *l = shell->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(l->text(), QString::fromLatin1(text)) << name;
    }
    EXPECT_TRUE(label("stLogTitle")->font().bold());
    // The update note, log count, error count and progress bar are all hidden until something sets
    // them.
    for (QWidget *hidden : {static_cast<QWidget *>(label("stUpdate")), static_cast<QWidget *>(label("stLogCount")),
                            static_cast<QWidget *>(label("stErrors")), static_cast<QWidget *>(child<QProgressBar>("ProgressBar1"))})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(child<QWidget>("Panel3")->width(), 153);
    // The three capture editors are present but hidden, each holding "MemoCapture", with wrapping
    // off.
    for (const char *m : {"MemoCapture", "MemoCapture2", "MemoCapture3"}) {
        auto *memo = shell->findChild<QPlainTextEdit *>(QString::fromLatin1(m));
        ASSERT_NE(memo, nullptr) << m;
        EXPECT_TRUE(memo->isHidden());
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("MemoCapture"));
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

    // No callsign: the placeholders stay. No version check and no park-list check: their lines.
    const QStringList expected = kHelpText + dashLines(62, {"No check for application updates...."}) +
                                 dashLines(62, {"Your parks list for Prefix: VK", "has not been checked for updates.",
                                                "Check for and apply updates to the Parks List regularly.",
                                                "or leave the auto check on Startup switched on - see Preferences.",
                                                "See Help menu item - Keep the Parks list up-to-date"});
    // The help text, then a 62-dash block for the skipped version check, then one for the skipped
    // park-list check.
    EXPECT_EQ(logLines(), expected);
    // The spot interval and spot age the program sets when no stored value exists.
    EXPECT_EQ(settings().imSpotInterval, 360000);
    EXPECT_EQ(settings().nSpotAge, 30);
}

// A callsign stored in lower case is put into the placeholders as typed. A line queued in the
// start-up log before the window exists is moved into the window's log with the callsign
// substituted, and the start-up log is emptied.
TEST_F(Shell, StartUpLinesCallsignAndTheParkCheckSetting)
{
    store(QStringLiteral("Desktop/Callsign"), QStringLiteral("vk2xyz"));
    store(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("1"));
    store(QStringLiteral("Desktop/ProgPrefix"), QStringLiteral("ZL"));
    startupActivityLog().append(QStringLiteral("written at start by CALLSIGN"));
    start();
    const QStringList lines = logLines();
    // 9 help lines, the start-up line at index 9, then the three lines of the version-check block.
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[3], QStringLiteral("vk2xyz@VKFF-9999_YYYYMMDD <-> vk2xyz@VK-9999-YYYYMMDD"));
    EXPECT_EQ(lines[5], QStringLiteral("vk2xyz@KFF-9999_YYYYMMDD  <-> vk2xyz@K-9999-YYYYMMDD"));
    EXPECT_EQ(lines[9], QStringLiteral("written at start by vk2xyz"));
    EXPECT_EQ(lines.mid(10, 3), dashLines(62, {"No check for application updates...."}));
    // The park list is checked instead of the reminder; no update server is set up here, and
    // the check says so rather than blaming the internet.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("has not been checked")));
    // The trailing blanks are part of the line.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("No update server is set, so the park list cannot be checked for updates.      ")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Error checking for update or no internet connection available.")));
    EXPECT_TRUE(startupActivityLog().lines().isEmpty());
}

// A stored callsign and publish user, with whether the analysis commands and "Post Current
// Version" should then be visible.
struct GateCase
{
    const char *name;
    const char *callSign;
    const char *publisher;
    bool analysis;
    bool post;
};

// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellGates : public Shell, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(ShellGates, AnalysisCommandsByCallsignPostVersionByPublisherAccount)
{
    const GateCase &c = GetParam();
    store(QStringLiteral("Desktop/Callsign"), QString::fromLatin1(c.callSign));
    store(QStringLiteral("Platform/UpdatePublishUser"), QString::fromLatin1(c.publisher));
    start();
    for (const char *n : {"APIAnalyseVKPairs", "APIAnalysePOTAstandalones", "APIAnalyseVKFFstandalones"})
        EXPECT_EQ(act(n)->isVisible(), c.analysis) << n;
    EXPECT_EQ(act("acnPostVersion")->isVisible(), c.post);
    // The Reports menu itself stays visible even when all its analysis entries are hidden.
    EXPECT_TRUE(shell->menu(QStringLiteral("Reports1"))->menuAction()->isVisible());
}

// As the cases show, the callsign alone decides the analysis commands and the publish user alone
// decides posting. A blanks-only user counts as none, and a privileged mail callsign such as Q8ZUT
// gets no analysis.
INSTANTIATE_TEST_SUITE_P(Cases, ShellGates,
                         ::testing::Values(GateCase{"AnalysisLowerCase", "qw6jd", "", true, false},
                                           GateCase{"AnalysisAndPublisher", "QZ9MH", "publisher", true, true},
                                           GateCase{"Ordinary", "VK2XYZ", "", false, false},
                                           GateCase{"PrivilegedButNotAnalysis", "Q8ZUT", "  ", false, false},
                                           GateCase{"NoCallsign", "", "maker", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- closing

TEST_F(Shell, CloseWritesSettingsAndPositionClosesToolWindowsAndDisconnects)
{
    // Settings and geometry changed after start must be written out by the close.
    start();
    settings().srCallSign = QStringLiteral("VK3ABC");
    settings().irLastPrefix = 61;
    shell->setGeometry(40, 50, 900, 520);

    QStringList closed;
    // Six tool windows are shown. Each records its name in "closed" when it is closed.
    for (ToolWindow w : {ToolWindow::AdminSheet, ToolWindow::PnPSpots, ToolWindow::TallySheet,
                         ToolWindow::SOTAHistory, ToolWindow::Activations, ToolWindow::JS8Spots}) {
        auto *tw = new FakeToolWindow(shell, toolWindowName(w), &closed);
        putToolWindow(shell->toolWindows(), w, tw);
        tw->show();
    }

    // The main database connection is open before the close, so the later check shows the close
    // shut it.
    ASSERT_TRUE(started.dataModule->IB_Connection1().isOpen());

    EXPECT_TRUE(shell->close());
    // No parks are marked and no update server is set, so the close asks nothing.
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    // The close shuts the windows in its own fixed order, not in the order they were made.
    EXPECT_EQ(closed, (QStringList{"SOTAHistory", "TallySheet", "Activations", "JS8Spots", "PnPSpots", "AdminSheet"}));
    // Passing false looks up the connection without reopening it.
    EXPECT_FALSE(QSqlDatabase::database(QString::fromLatin1(TdmLocalStore::kMainConnection), false).isOpen());

    // The callsign and prefix changed in memory, and the window's geometry, are all written on
    // close.
    EXPECT_EQ(stored(QStringLiteral("Desktop/Callsign")), QStringLiteral("VK3ABC"));
    EXPECT_EQ(stored(QStringLiteral("Desktop/LastPrefix")), QStringLiteral("61"));
    EXPECT_EQ(stored(QStringLiteral("Forms/Tolvar Converter/FormLeft")), QStringLiteral("40"));
    EXPECT_EQ(stored(QStringLiteral("Forms/Tolvar Converter/FormTop")), QStringLiteral("50"));
    EXPECT_EQ(stored(QStringLiteral("Forms/Tolvar Converter/FormWidth")), QStringLiteral("900"));
    EXPECT_EQ(stored(QStringLiteral("Forms/Tolvar Converter/FormHeight")), QStringLiteral("520"));
}

TEST_F(Shell, TheStoredPositionIsRestoredAtTheNextStart)
{
    // The stored geometry is applied when the window is created.
    store(QStringLiteral("Forms/Tolvar Converter/FormLeft"), QStringLiteral("12"));
    store(QStringLiteral("Forms/Tolvar Converter/FormTop"), QStringLiteral("34"));
    store(QStringLiteral("Forms/Tolvar Converter/FormWidth"), QStringLiteral("700"));
    store(QStringLiteral("Forms/Tolvar Converter/FormHeight"), QStringLiteral("480"));
    start();
    EXPECT_EQ(shell->geometry(), QRect(12, 34, 700, 480));
}

// The close query against a real update server that offers another build.
class ShellCloseQuery : public Shell
{
protected:
    // As in the version-check suite, one FTPS peer serves every test, and a start failure is
    // reported by each SetUp.
    static void SetUpTestSuite()
    {
        s_peer = std::make_unique<FtpsPeer>();
        if (!s_peer->start())
            s_error = s_peer->errorText();
    }
    static void TearDownTestSuite() { s_peer.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        Shell::SetUp();
        s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), "9.9.9.9\r\n");
        store(QStringLiteral("Platform/UpdateHost"), s_peer->host());
        store(QStringLiteral("Platform/UpdatePort"), QString::number(s_peer->port()));
        store(QStringLiteral("Platform/UpdateUser"), s_peer->user());
        store(QStringLiteral("Platform/CAFile"), testCert().certFile);
        box.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
    }

    static std::unique_ptr<FtpsPeer> s_peer;
    static QString s_error;
};
std::unique_ptr<FtpsPeer> ShellCloseQuery::s_peer;
QString ShellCloseQuery::s_error;

// Rows marked for removal, dialog answers in the order they are used, whether this computer is a
// maker computer, the expected dialog captions, whether close returns true, and whether the
// download command runs.
struct CloseCase
{
    const char *name;
    int marked;
    QList<int> answers;
    bool makerComputer;
    QStringList captions;
    bool closes;
    bool downloadStarted;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellCloseCases : public ShellCloseQuery, public ::testing::WithParamInterface<CloseCase>
{
};

// The close first warns about parks marked for removal, then asks about a newer build on the
// server. Each answer decides whether the window closes and whether a download follows.
TEST_P(ShellCloseCases, ParksMarkedForRemovalThenTheUpdateQuestion)
{
    const CloseCase &c = GetParam();
    // This computer's own name is listed after another entry, matching the exact-entry rule of
    // isNamedComputer.
    if (c.makerComputer)
        store(QStringLiteral("Platform/MakerComputers"), QStringLiteral("OTHER,") + TfrmShell::GetComputerNetName());
    // Made before start, so the marked rows are in the database the program opens.
    db = std::make_unique<CopiedDb>();
    markParksForRemoval(c.marked);
    start();
    EXPECT_FALSE(shell->updateAvailable()); // no check at start with CheckAppUpdate off
    EXPECT_TRUE(label("stUpdate")->isHidden());
    // Scripted answers are used by the dialogs in order.
    for (int a : c.answers)
        dlg.answer(a);
    QSignalSpy download(act("acnDownloadUpdate"), &QAction::triggered);

    EXPECT_EQ(shell->close(), c.closes);
    EXPECT_EQ(dialogCaptions(), c.captions);
    EXPECT_EQ(shell->isVisible(), !c.closes);
    // The close is answered first; the download command follows from the event loop, with the
    // window still open. The server offers a newer build, so "Current Version" is not asked
    // (whatever the check at start found); the server holds no package: nothing is downloaded.
    EXPECT_EQ(download.count(), 0);
    // The dialogs shown during the close, so anything shown afterwards can be told apart.
    const QList<DialogRequest> closeDialogs = dlg.dialogs;
    // Runs the queued download command, if the close queued one.
    QCoreApplication::processEvents();
    EXPECT_EQ(download.count(), c.downloadStarted ? 1 : 0);
    EXPECT_EQ(shell->isVisible(), !c.closes);
    EXPECT_EQ(dialogCaptions().mid(closeDialogs.size()), QStringList());
    // The server holds no setup package, so a download that runs logs its failure, and one that
    // does not run logs nothing.
    EXPECT_EQ(logLines().contains(QStringLiteral("Download failed...")), c.downloadStarted);
    EXPECT_FALSE(QFile::exists(QDir(settings().srDataDir).filePath(QStringLiteral("setupTolvar.exe"))));

    // Every close dialog has "Ok" then "Cancel". The parks warning carries the count, and the
    // update question carries the server's version.
    for (const DialogRequest &r : closeDialogs) {
        ASSERT_EQ(r.buttons.size(), 2);
        EXPECT_EQ(r.buttons[0].caption, QStringLiteral("Ok"));
        EXPECT_EQ(r.buttons[1].caption, QStringLiteral("Cancel"));
        if (r.caption == QLatin1String("Non Active Parks")) {
            EXPECT_EQ(r.type, TMsgDlgType::mtWarning);
            EXPECT_EQ(r.lines, (QStringList{QStringLiteral("There are %1 parks marked for removal").arg(c.marked), QString(),
                                            "Cancel to return and delete these parks.          ", "OK to do it next time."}));
        } else {
            EXPECT_EQ(r.type, TMsgDlgType::mtConfirmation);
            // The server's line break becomes a blank.
            EXPECT_EQ(r.lines, (QStringList{"Update version 9.9.9.9  is available for Tolvar.        ", "OK to update now,",
                                            "Cancel to Exit without update."}));
        }
    }
    // The server's raw text is kept only when the update question was asked. When the close
    // stopped earlier, or the maker computer was not asked, no check ran and the text stays empty.
    EXPECT_EQ(shell->serverBuild(), c.captions.contains("Update Available") ? QStringLiteral("9.9.9.9\r\n") : QString());
}

// Cancel at the parks warning keeps the window open and skips the update question. Ok to update
// keeps it open and runs the download; declining lets it close. A maker computer is asked nothing
// and closes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCloseCases,
    ::testing::Values(
        CloseCase{"NoneMarkedUpdateDeclined", 0, {ModalResult::mrCancel}, false, {"Update Available"}, true, false},
        CloseCase{"ThreeMarkedOkUpdateDeclined", 3, {ModalResult::mrOk, ModalResult::mrCancel}, false,
                  {"Non Active Parks", "Update Available"}, true, false},
        CloseCase{"ThreeMarkedCancelStaysOpenWithoutUpdateQuestion", 3, {ModalResult::mrCancel}, false,
                  {"Non Active Parks"}, false, false},
        CloseCase{"UpdateAcceptedStaysOpenAndStartsTheDownloadCommand", 0, {ModalResult::mrOk, ModalResult::mrCancel}, false,
                  {"Update Available"}, false, true},
        CloseCase{"MakerComputerIsNotAsked", 0, {}, true, {}, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellCloseQuery, AnUpdateFoundAtStartShowsTheNote)
{
    store(QStringLiteral("Desktop/CheckAppUpdate"), QStringLiteral("1"));
    start();
    EXPECT_TRUE(shell->updateAvailable());
    EXPECT_FALSE(label("stUpdate")->isHidden());
    EXPECT_EQ(shell->serverBuild(), QStringLiteral("9.9.9.9\r\n"));
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("No check for application updates")));
}

// A server that takes the version request and never answers: the close waits a few seconds
// at most, says in the activity log what it waits for (while it waits, the window's thread
// goes on with its events) and why it closes without an answer.
TEST_F(ShellCloseQuery, AStallingServerHoldsTheCloseAFewSecondsAndTheLogSaysSo)
{
    start();
    // The server accepts the version request but never answers. The guard restores normal serving
    // even if an assertion ends the test early.
    s_peer->stallDownloadsOf({QStringLiteral("TolvarVersion.txt")});
    const auto serve = qScopeGuard([] { s_peer->stallDownloadsOf({}); });
    QStringList linesWhileWaiting;
    QTimer watcher;
    // Every 10 ms, and only once, the log is copied while off-thread work runs, which is while the
    // close waits for the server.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (linesWhileWaiting.isEmpty() && offThreadWorkRunning())
            linesWhileWaiting = logLines();
    });
    watcher.start(10);
    QElapsedTimer took;
    took.start();
    // The close still succeeds without an answer.
    EXPECT_TRUE(shell->close());
    const qint64 ms = took.elapsed();
    watcher.stop();

    EXPECT_TRUE(linesWhileWaiting.contains(
        QStringLiteral("Checking for a program update before closing (at most 5 seconds; Stop skips it)....")))
        << linesWhileWaiting.join(QLatin1Char('\n')).toStdString();
    // Exactly one line contains this text, with the update server's own message following it.
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("Program update check ended without an answer; closing without it: "
                                         "Update server: "))
                  .size(),
              1)
        << logLines().join(QLatin1Char('\n')).toStdString();
    // No question is asked when there is no answer.
    EXPECT_TRUE(dialogCaptions().isEmpty());
    EXPECT_FALSE(shell->isVisible());
    // The close's own bound, far below the network's usual limit for a silent server.
    EXPECT_LT(ms, NetConfig::DefaultTransferTimeoutMs / 2);
}

// "Stop Analysis/Update process" while the close asks the server ends the question at once.
TEST_F(ShellCloseQuery, StopDuringTheVersionQuestionClosesWithoutIt)
{
    start();
    s_peer->stallDownloadsOf({QStringLiteral("TolvarVersion.txt")});
    const auto serve = qScopeGuard([] { s_peer->stallDownloadsOf({}); });
    // The stop is triggered only once, and only while off-thread work is running, so it lands
    // during the version question.
    bool stopped = false;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!stopped && offThreadWorkRunning()) {
            stopped = true;
            act("StopAnalysisUpdateprocess1")->trigger();
        }
    });
    stopper.start(10);
    EXPECT_TRUE(shell->close());
    stopper.stop();

    EXPECT_TRUE(stopped);
    // The stopped close logs its reason exactly once.
    EXPECT_EQ(logLines().count(QStringLiteral("Program update check stopped; closing without it.")), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogCaptions().isEmpty());
    EXPECT_FALSE(shell->isVisible());
    EXPECT_FALSE(shell->stopRequested()); // the stop was taken
}

// With TOLVARLINK dropped, counting the marked parks fails. The error goes to the log once, no
// dialog is shown, and the window still closes.
TEST_F(Shell, ACountThatFailsIsLoggedAndTheWindowStillCloses)
{
    db = std::make_unique<CopiedDb>();
    execSql(QStringLiteral("DROP TABLE TOLVARLINK"));
    start();
    EXPECT_TRUE(shell->close());
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(logLines().filter(QStringLiteral("Parks marked for removal could not be counted: ")).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

// ---- the activity log commands

TEST_F(Shell, SaveAnEmptyLogWritesNothing)
{
    // After a clear there is nothing to save: only a message, and no file in the data folder.
    start();
    act("ClearActivityLog1")->trigger();
    act("acnSave")->trigger();
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Nothing to save....")});
    EXPECT_TRUE(QDir(settings().srDataDir).entryList(QDir::Files).isEmpty());
}

// The file is named by the clock's stamp in the data folder, and the message gives its path after
// a line break. Its contents are the log lines joined by CR LF, with one after the last line.
TEST_F(Shell, SaveWritesTheLogAndTheSameSecondReplacesTheFile)
{
    start();
    FakeClock clock(QDateTime(QDate(2024, 11, 3), QTime(9, 5, 7)));
    setClock(&clock);
    act("acnSave")->trigger();
    const QString name = QDir(settings().srDataDir).filePath(QStringLiteral("Activity Log - 2024-11-3-9-5-7.txt"));
    ASSERT_EQ(dlg.messages, QStringList{QStringLiteral("Activity Log file saved to: \n") + name});
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), logLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    f.close();

    // A second save in the same second reports the same path, replaces the contents and leaves one
    // file.
    act("ClearActivityLog1")->trigger();
    shell->append(QStringLiteral("second save"));
    act("acnSave")->trigger();
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages[1], dlg.messages[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second save\r\n"));
    EXPECT_EQ(QDir(settings().srDataDir).entryList(QDir::Files).size(), 1);
}

// A full disk under File | Save: the earlier file of that name stays, the message names the file
// and the disk's reason, no "saved" message and no error report. Full, and with 4 KB left so
// the write is cut part way; on a tmpfs and through the disk-full seam.
TEST_F(Shell, SaveOnAFullDiskKeepsTheEarlierFileAndSaysWhy)
{
    start();
    FakeClock clock(QDateTime(QDate(2024, 11, 3), QTime(9, 5, 7)));
    setClock(&clock);
    // About 7,000 bytes of lines, more than the 4096 free bytes of the second case can take, so
    // that write stops part way.
    for (int i = 0; i < 100; ++i)
        shell->append(QStringLiteral("A line of the activity log to make it longer than four kilobytes: %1").arg(i));
    // Each kind of small disk, first with no room at all and then with 4096 bytes.
    const struct
    {
        SmallDisk::Kind kind;
        qint64 freeBytes;
    } cases[] = {{SmallDisk::Kind::Tmpfs, 0},
                 {SmallDisk::Kind::Tmpfs, 4096},
                 {SmallDisk::Kind::Seam, 0},
                 {SmallDisk::Kind::Seam, 4096}};
    for (const auto &c : cases) {
        SmallDisk disk(c.kind);
        // Failure output names the disk kind and the free bytes of the case that failed.
        SCOPED_TRACE(std::string(kindName(disk.kind())) + " " + std::to_string(c.freeBytes));
        // Saves go to the small disk.
        settings().srDataDir = disk.path();
        const QString name = disk.path() + QStringLiteral("/Activity Log - 2024-11-3-9-5-7.txt");
        // 31 copies of a 17-byte line, 527 bytes, written before the disk is filled.
        const QByteArray earlier = QByteArray("an earlier save\r\n").repeated(31);
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(earlier), earlier.size());
        }
        disk.fillLeaving(c.freeBytes);
        // Dialogs and messages from earlier cases are cleared, so each case counts only its own.
        dlg.dialogs.clear();
        dlg.messages.clear();

        act("acnSave")->trigger(); // the window's commands hand what they throw to the error handler
        // The path in quotes followed by the system's text for a full disk.
        const QString message =
            QStringLiteral("Cannot create file \"%1\". %2").arg(name, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // No plain message, so no "saved" report.
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("File Not Saved"));
        EXPECT_EQ(dlg.dialogs[0].lines,
                  (QStringList{message, QStringLiteral("An earlier file of that name is unchanged.")}));
        // The message also becomes the last log line, without an error report.
        EXPECT_EQ(logLines().last(), message);
        EXPECT_TRUE(logLines().filter(QStringLiteral("error report")).isEmpty());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The earlier file is byte for byte as it was.
        EXPECT_EQ(f.readAll(), earlier);
        // Hidden and system files are listed too, so a leftover temporary file from the cut write
        // would show up here.
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QFileInfo(name).fileName()});
    }
}

TEST_F(Shell, ClearHidesTheBatchCaptionsAndResetsTheStatus)
{
    // Status labels, the progress bar and the error count are set as a batch would leave them.
    start();
    label("stLogCount")->show();
    child<QProgressBar>("ProgressBar1")->show();
    ErrorList errors;
    for (int i = 0; i < 4; ++i)
        errors.addError({});
    // The batch view's error count drives the stErrors caption: four errors give "Errors: 4".
    shell->makeBatchView(false)->errorsChanged(errors);
    EXPECT_FALSE(label("stErrors")->isHidden());
    EXPECT_EQ(label("stErrors")->text(), QStringLiteral("Errors: 4"));
    label("stPath")->setText(QStringLiteral("/some/log.adi"));
    label("stQCount")->setText(QStringLiteral("QSOs: 12"));
    label("stP2PCount")->setText(QStringLiteral("P2P: 1"));
    label("stCount")->setText(QStringLiteral("3"));
    label("stActDate")->setText(QStringLiteral("2024-01-01"));
    label("stActivation")->setText(QStringLiteral("VK2XYZ"));

    // Clear empties the log, hides the batch captions and puts every status label back to its
    // start text; stPark reads " waiting for operation....".
    act("ClearActivityLog1")->trigger();
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(label("stLogCount")->isHidden());
    EXPECT_TRUE(child<QProgressBar>("ProgressBar1")->isHidden());
    EXPECT_TRUE(label("stErrors")->isHidden());
    EXPECT_EQ(label("stPath")->text(), QStringLiteral("PATH"));
    EXPECT_EQ(label("stPark")->text(), QStringLiteral(" waiting for operation...."));
    EXPECT_EQ(label("stQCount")->text(), QStringLiteral("QSO Count"));
    EXPECT_EQ(label("stP2PCount")->text(), QStringLiteral("P2P Count"));
    EXPECT_TRUE(label("stCount")->text().isEmpty());
    EXPECT_TRUE(label("stActDate")->text().isEmpty());
    EXPECT_TRUE(label("stActivation")->text().isEmpty());
}

// ---- messages from the mail worker

struct MailCase
{
    // Stored callsign, and whether the mail of a published list claims publication for it.
    const char *name;
    const char *callSign;
    bool privileged;
};

void PrintTo(const MailCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellMail : public Shell, public ::testing::WithParamInterface<MailCase>
{
};

// The worker thread emits the window's signals. They are queued to the window's thread and run
// only when its events are processed.
TEST_P(ShellMail, SendingAndSentLinesArriveFromAWorkerThread)
{
    store(QStringLiteral("Desktop/Callsign"), QString::fromLatin1(GetParam().callSign));
    start();
    act("ClearActivityLog1")->trigger();
    std::thread worker([this] {
        // Brings "Sending Now.......".
        emit shell->UmUpdateFromThread();
        // A plain mail's block: dashes, the two sent lines, dashes.
        emit shell->UmDecThreadCount();
        // The published-list mail's block, which adds the publication line for privileged
        // callsigns.
        emit shell->UmDecThreadCount(true);
    });
    worker.join();
    EXPECT_TRUE(logLines().isEmpty()); // queued: nothing runs on the worker
    QCoreApplication::processEvents();

    // A plain mail never claims a publication; the mail of a list that went live does, to the
    // callsigns of MyCallSignArray.
    const QString dashes(29, QLatin1Char('-'));
    const QStringList sent = {dashes, "Email was sent successfully",
                              "You will receive a CC of the email in your mail client."};
    // "Sending Now", then the plain block, then the published block with its optional line before
    // its closing dashes.
    QStringList expected = QStringList{"Sending Now......."} + sent + QStringList{dashes} + sent;
    if (GetParam().privileged)
        expected << "The updated list you submitted has been published without additional review.";
    expected << dashes;
    EXPECT_EQ(logLines(), expected);
}

// Lower-case "qx7rt" counts as privileged. The analysis callsign QW6JD gets no publication line.
INSTANTIATE_TEST_SUITE_P(Cases, ShellMail,
                         ::testing::Values(MailCase{"Privileged", "qx7rt", true}, MailCase{"Ordinary", "VK2XYZ", false},
                                           MailCase{"AnalysisOnly", "QW6JD", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- keys and menus

TEST_F(Shell, ShortcutKeysRunTheirCommands)
{
    start();
    // Keys go to the active window only, so the test waits until it is active.
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell));
    struct Key
    {
        Qt::Key key;
        const char *action;
    };
    // Each key is pressed with Alt. Alt+F4 comes last because it closes the window.
    const Key keys[] = {{Qt::Key_O, "acnOpenADIF"},       {Qt::Key_P, "acnPreferences"}, {Qt::Key_S, "acnSave"},
                        {Qt::Key_T, "ContactTallySheet1"}, {Qt::Key_J, "acnJS8Spot"},     {Qt::Key_F4, "acnExit"}};
    // Alt+P opens the modal Preferences window: close it once it shows.
    int preferencesShown = 0;
    // Polls every 10 ms for the modal Preferences window and rejects it, so the key press that
    // opened it can return.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *prefs = qobject_cast<TPreferences *>(QApplication::activeModalWidget())) {
            ++preferencesShown;
            prefs->reject();
        }
    });
    closer.start();
    // Each shortcut is pressed once, and its action must be triggered exactly once.
    for (const Key &k : keys) {
        // A modal window that has closed leaves the main window to take the keys again.
        shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell)) << k.action;
        QSignalSpy spy(act(k.action), &QAction::triggered);
        QTest::keyClick(shell, k.key, Qt::AltModifier);
        EXPECT_EQ(spy.count(), 1) << k.action;
    }
    closer.stop();
    // Only Alt+P opened Preferences, and only Alt+S gave a message.
    EXPECT_EQ(preferencesShown, 1);
    EXPECT_EQ(dlg.messages.size(), 1); // Alt+S saved the log
    EXPECT_FALSE(shell->isVisible());  // Alt+F4 closed the window
    // Closing switches the crash reporter off; TearDown switches it back on.
    EXPECT_TRUE(crashReporter().isOff());
}

TEST_F(Shell, AHiddenCommandsShortcutDoesNothing)
{
    start();
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell));
    QAction *save = act("acnSave");
    // A hidden action's shortcut does not fire.
    save->setVisible(false);
    QSignalSpy spy(save, &QAction::triggered);
    QTest::keyClick(shell, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(spy.count(), 0);
}

// The caption switches between "Hide" and "Show". Opening the View menu sets "Show" only when no
// Parks Administration window exists; otherwise it leaves the caption as it is.
TEST_F(Shell, ShowAndHideParkPrefixes)
{
    start();
    QMenu *view = shell->menu(QStringLiteral("View1"));
    QAction *toggle = act("HideParkPrefixes1");
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Park Prefixes"));

    // No Parks Administration window: opening the View menu offers to show it.
    emit view->aboutToShow();
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Park Prefixes"));

    // Not built into this program yet: nothing opens.
    toggle->trigger();
    // The window maker has not enabled this kind yet, so nothing is made.
    EXPECT_EQ(tool(ToolWindow::AdminSheet), nullptr);

    windows.enable(ToolWindow::AdminSheet);
    toggle->trigger(); // as "Park Administration": the window opens
    QWidget *admin = tool(ToolWindow::AdminSheet);
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(windows.made(ToolWindow::AdminSheet), 1);
    EXPECT_TRUE(admin->isVisible());
    // The window is made once, shown, and parented to the main window.
    EXPECT_EQ(admin->parentWidget(), shell);

    // With the window open, the same command hides and shows it and switches the caption to match.
    toggle->trigger();
    EXPECT_FALSE(admin->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Park Prefixes"));
    emit view->aboutToShow(); // the window exists: the caption stays as it is
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Park Prefixes"));

    toggle->trigger();
    EXPECT_TRUE(admin->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Park Prefixes"));

    act("acnParkAdmin")->trigger(); // exists: brought to the front, not made again
    EXPECT_EQ(windows.made(ToolWindow::AdminSheet), 1);

    // The window's place empties when the widget is deleted, so a deleted window is never handed
    // out again.
    delete admin; // the window goes: its place is empty again
    EXPECT_EQ(tool(ToolWindow::AdminSheet), nullptr);
    emit view->aboutToShow();
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Park Prefixes"));
}

// Before a kind is enabled its command does nothing. After that, two triggers make one window and
// show it.
TEST_F(Shell, ToolWindowsOpenOnDemandOnce)
{
    start();
    const QPair<const char *, ToolWindow> commands[] = {{"ContactTallySheet1", ToolWindow::TallySheet},
                                                        {"ActivationHiistory1", ToolWindow::Activations},
                                                        {"acnJS8Spot", ToolWindow::JS8Spots},
                                                        {"SOTAQSOHistory1", ToolWindow::SOTAHistory}};
    for (const auto &[name, which] : commands) {
        act(name)->trigger(); // no window of this kind in the program yet: nothing happens
        EXPECT_EQ(tool(which), nullptr);
        windows.enable(which);
        act(name)->trigger();
        act(name)->trigger();
        EXPECT_EQ(windows.made(which), 1) << name;
        ASSERT_NE(tool(which), nullptr);
        EXPECT_TRUE(tool(which)->isVisible());
    }
    // The SOTA history reopens its SOTA log rows each time it is asked for.
    EXPECT_EQ(static_cast<FakeToolWindow *>(tool(ToolWindow::SOTAHistory))->calls,
              (QStringList{"OpenData(1)", "OpenData(1)"}));

    // A window its user closes is freed; the next command makes a new one.
    tool(ToolWindow::TallySheet)->close();
    // Delivers the deferred deletes left by the close, so the closed window is actually freed
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tool(ToolWindow::TallySheet), nullptr);
    act("ContactTallySheet1")->trigger();
    // The next command makes a second window, since the first was freed.
    EXPECT_EQ(windows.made(ToolWindow::TallySheet), 2);
}

TEST_F(Shell, StopSetsTheStopFlagsOfTheWindowAndTheParksAdministration)
{
    start();
    auto *admin = new FakeToolWindow(shell);
    // A fake Parks Administration window is placed directly, so its stop flag and calls can be
    // read.
    shell->toolWindows().adminSheet.set(admin);
    // Asked while nothing runs, a stop would end the next work: it is not kept.
    act("StopAnalysisUpdateprocess1")->trigger();
    EXPECT_FALSE(shell->stopRequested());
    EXPECT_FALSE(admin->bStop);
    {
        LongLoop work;
        // While a long loop runs, Stop sets both the window's stop and the Parks Administration's
        // bStop.
        act("StopAnalysisUpdateprocess1")->trigger();
        EXPECT_TRUE(shell->stopRequested());
        EXPECT_TRUE(admin->bStop);
    }

    // "Check for approved Park List Updates" is the Parks Administration's own command.
    act("CheckforapprovedUpdates1")->trigger();
    // The command calls into the Parks Administration window and does nothing on the main window
    // itself.
    EXPECT_EQ(admin->calls, QStringList{"CheckforapprovedUpdates1Click"});
}

// ---- pages and programs

TEST_F(Shell, WebPagesOpenOnTheServicesSites)
{
    // The maker's site ends in "/"; the tutorial address below shows that the joined path is not
    // doubled.
    store(QStringLiteral("Platform/MakerWebSite"), QStringLiteral("https://maker.example.org/"));
    start();
    const QPair<const char *, const char *> pages[] = {
        {"acnPOTASpots", "https://pota.app/#/"},
        {"acnParksnPeaks", "https://parksnpeaks.org/index.php"},
        {"ZLOnTheAirZLOTASpots1", "https://ontheair.nz/spots?"},
        {"BeachesOnTheAirBOTAWebsite1", "https://www.beachesontheair.com/"},
        {"BOTAAddChaserreportRedeemCode1", "https://www.beachesontheair.com/node/add/chaser-report"},
        {"SOTALogManagerWebsite1", "https://sotadata.org.uk/en/upload"},
        {"GMADashboard1", "https://www.cqgma.org/ds2001.php"},
        {"GMACluster1", "https://www.cqgma.org/gw1001.php"},
        {"KeeptheParksListuptodate1", "https://maker.example.org/dmdocuments/xplain/ParksListUpdate.html"},
        {"DowloadADIFMaster1", "https://www.dxshell.com/adif-master.html"},
        {"DownloadFastLogEntry1", "https://df3cb.com/fle/"},
    };
    for (const auto &[name, url] : pages) {
        // Cleared before each command, so each one must open exactly one address.
        urls.urls.clear();
        act(name)->trigger();
        ASSERT_EQ(urls.urls.size(), 1) << name;
        EXPECT_EQ(urls.urls[0].toString(), QString::fromLatin1(url)) << name;
    }

    urls.urls.clear();
    // Explorer Documents opens the data folder as a local file URL.
    act("ExplorerDocuments1")->trigger();
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0], QUrl::fromLocalFile(settings().srDataDir));

    // Help pages come from the program's help folder.
    QDir(settings().srExeDir).mkpath(QStringLiteral("help"));
    // Empty files are enough; the commands check only that the page exists.
    for (const char *page : {"help/index.html", "help/1398.html"}) {
        QFile f(QDir(settings().srExeDir).filePath(QString::fromLatin1(page)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    urls.urls.clear();
    act("HelpContents1")->trigger();
    act("WhatsNew1")->trigger();
    ASSERT_EQ(urls.urls.size(), 2);
    EXPECT_EQ(urls.urls[0], QUrl::fromLocalFile(QDir(settings().srExeDir).filePath(QStringLiteral("help/index.html"))));
    EXPECT_EQ(urls.urls[1], QUrl::fromLocalFile(QDir(settings().srExeDir).filePath(QStringLiteral("help/1398.html"))));

    // Without the maker's site the park-list tutorial is the shipped page.
    QTemporaryDir exeDir;
    // The old program folder is put back after the steps, so later steps use the real help folder.
    const QString oldExeDir = settings().srExeDir;
    settings().srExeDir = exeDir.path();
    settings().srMakerWebSite.clear();
    const QString tutorialPath = exeDir.filePath(QStringLiteral("help/park-list-updates.html"));
    urls.urls.clear();
    act("KeeptheParksListuptodate1")->trigger();
    // A missing page opens nothing and writes its path to the log.
    EXPECT_TRUE(urls.urls.isEmpty());
    EXPECT_EQ(started.mainWindow->activityLogLines().last(), QStringLiteral("Help page not found: ") + tutorialPath);
    QDir(exeDir.path()).mkpath(QStringLiteral("help"));
    QFile tutorial(tutorialPath);
    ASSERT_TRUE(tutorial.open(QIODevice::WriteOnly));
    tutorial.close();
    act("KeeptheParksListuptodate1")->trigger();
    // Restored before the assertions, so a failed ASSERT does not leave the settings changed.
    settings().srExeDir = oldExeDir;
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0], QUrl::fromLocalFile(tutorialPath));
}

// A missing Quick Support shows an error dialog with a single OK, while a missing ADIF Master
// shows a plain message. Nothing is started.
TEST_F(Shell, OutsideProgramsStartWhenPresentElseTheirNotFoundTexts)
{
    start();
    act("QuickSupport1")->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("File Not Found"));
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dlg.dialogs[0].lines, QStringList{QStringLiteral("Quick Support application missing.")});
    ASSERT_EQ(dlg.dialogs[0].buttons.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(dlg.dialogs[0].buttons[0].modalResult, ModalResult::mrOk);

    act("ADIFMaster1")->trigger();
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("ADIF Master not found.. is it installed?")});
    EXPECT_TRUE(launcher.starts.isEmpty());

    // Empty files under the sandbox stand for the programs; their paths go into the settings.
    const QString support = box.root() + QStringLiteral("/exe/quicksupport");
    const QString adifMaster = box.root() + QStringLiteral("/exe/adifmaster");
    for (const QString &p : {support, adifMaster}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    settings().srQuickSupportProgram = support;
    settings().srAdifMasterProgram = adifMaster;
    act("QuickSupport1")->trigger();
    act("ADIFMaster1")->trigger();
    // Both programs start in the order asked, with no new dialog or message.
    ASSERT_EQ(launcher.starts.size(), 2);
    EXPECT_EQ(launcher.starts[0].program, support);
    EXPECT_EQ(launcher.starts[1].program, adifMaster);
    EXPECT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.messages.size(), 1);
}

// ---- spots

TEST_F(Shell, SpotsOfflineWritesThreeLinesAndOpensNothing)
{
    // Offline, the spots command writes one line stamped with the clock's time inside 45 dashes,
    // refreshes nothing and makes no window.
    start();
    FakeClock clock(QDateTime(QDate(2024, 2, 3), QTime(14, 5, 6)));
    setClock(&clock);
    spots.online = false;
    setSpotFeed(&spots);
    windows.enable(ToolWindow::PnPSpots);
    act("ClearActivityLog1")->trigger();
    act("acnPnPSpots")->trigger();
    EXPECT_EQ(logLines(), dashLines(45, {"14:05:06: Internet unavailable, no spots list possible."}));
    EXPECT_EQ(spots.refreshes, 0);
    EXPECT_EQ(tool(ToolWindow::PnPSpots), nullptr);
}

// Online, the command refreshes the feed, plays notify.wav from the program folder once and clears
// the beep setting. The window shows 1234 rows as " 1,234" and the refresh value 179999 as an
// interval of 2 minutes.
TEST_F(Shell, SpotsOnlineRefreshesBeepsAndShowsTheCount)
{
    start();
    settings().irSpotRefresh = 179999;
    settings().bmBeep = true;
    QFile wav(QDir(settings().srExeDir).filePath(QStringLiteral("notify.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    spots.online = true;
    spots.rows = 1234;
    setSpotFeed(&spots);
    windows.enable(ToolWindow::PnPSpots);
    act("acnPnPSpots")->trigger();
    // The status caption the command sets.
    EXPECT_EQ(label("stPark")->text(), QStringLiteral(" spots open...."));
    EXPECT_EQ(sound.played, QStringList{wav.fileName()});
    EXPECT_FALSE(settings().bmBeep);
    QWidget *spotsWindow = tool(ToolWindow::PnPSpots);
    ASSERT_NE(spotsWindow, nullptr);
    EXPECT_EQ(spotsWindow->findChild<QLabel *>(QStringLiteral("stSpotsInView"))->text(),
              QStringLiteral(" 1,234 Spot(s) in View; Interval 2 Minute(s) "));
}

// Spots are asked for the prefix in the settings, or, when the Parks Administration window is
// open, for that window's prefix.
TEST_F(Shell, SpotsKeepTheParksOfTheCurrentProgram)
{
    start();
    setSpotFeed(&spots);
    windows.enable(ToolWindow::PnPSpots);
    settings().srProgramPrefix = QStringLiteral("VK");
    act("acnPnPSpots")->trigger();
    EXPECT_EQ(spots.lastRequest.programPrefix, QStringLiteral("VK"));
    // With the Parks Administration window open, its current program counts.
    auto *admin = new FakeToolWindow(shell, QStringLiteral("AdminSheet"));
    admin->programPrefix = QStringLiteral("US");
    shell->toolWindows().adminSheet.set(admin);
    act("acnPnPSpots")->trigger();
    EXPECT_EQ(spots.lastRequest.programPrefix, QStringLiteral("US"));
    EXPECT_EQ(spots.refreshes, 2);
    FakeToolWindow *window = windows.lastMade(ToolWindow::PnPSpots);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(tool(ToolWindow::PnPSpots), window);
    // Both commands reuse the one spots window and set its data source each time.
    EXPECT_EQ(window->calls.filter(QStringLiteral("setDataSource")).size(), 2);
}

// ---- long loops

TEST_F(Shell, ALongLoopHoldsBackReentryAndACloseWaitsForItsEnd)
{
    // While a long loop runs, commands that could start another run are disabled, while Stop and
    // Save stay enabled. A nested loop's end does not re-enable them while the outer loop still
    // runs.
    start();
    QStringList closed;
    shell->toolWindows().adminSheet.set(new FakeToolWindow(shell, QStringLiteral("AdminSheet"), &closed));
    {
        LongLoop loop;
        EXPECT_FALSE(act("acnOpenADIF")->isEnabled());
        EXPECT_FALSE(act("acnExit")->isEnabled());
        EXPECT_FALSE(act("acnPreferences")->isEnabled());
        EXPECT_TRUE(act("StopAnalysisUpdateprocess1")->isEnabled());
        EXPECT_TRUE(act("acnSave")->isEnabled());
        {
            LongLoop nested;
            EXPECT_FALSE(nested.pump());
        }
        EXPECT_FALSE(act("acnOpenADIF")->isEnabled()); // the outer loop still runs

        // A close asked during the loop is refused, and the loop's next pump reports a stop.
        EXPECT_FALSE(shell->close()); // asked while the loop runs
        EXPECT_TRUE(shell->isVisible());
        EXPECT_TRUE(loop.pump());     // the loop is told to stop
        EXPECT_TRUE(closed.isEmpty());
    }
    EXPECT_TRUE(act("acnOpenADIF")->isEnabled());
    EXPECT_TRUE(act("acnExit")->isEnabled());
    // After the loop ends the held-back close runs from the event loop: the window goes, the Parks
    // Administration window is closed and the database connection is closed.
    QCoreApplication::processEvents(); // the close follows the loop's end
    EXPECT_FALSE(shell->isVisible());
    EXPECT_EQ(closed, QStringList{QStringLiteral("AdminSheet")});
    EXPECT_FALSE(QSqlDatabase::database(QString::fromLatin1(TdmLocalStore::kMainConnection), false).isOpen());
}

// The loop puts back each command's earlier state rather than enabling everything, so one disabled
// elsewhere stays disabled.
TEST_F(Shell, ALoopLeavesACommandDisabledElsewhereDisabled)
{
    start();
    act("acnDownloadUpdate")->setEnabled(false);
    {
        LongLoop loop;
        EXPECT_FALSE(act("acnOpenADIF")->isEnabled());
    }
    EXPECT_TRUE(act("acnOpenADIF")->isEnabled());
    EXPECT_FALSE(act("acnDownloadUpdate")->isEnabled());
}

TEST_F(Shell, LinesFromAnotherThreadReachTheLogOnTheWindowsThread)
{
    start();
    act("ClearActivityLog1")->trigger();
    // A line appended on another thread reaches the log only when the window's thread processes
    // its events.
    std::thread worker([] { activityLog().append(QStringLiteral("from a worker")); });
    worker.join();
    EXPECT_TRUE(logLines().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("from a worker")});
}

// Laying out a line costs more than most work that writes one: the widget takes the lines
// in batches, every one of them in order, and a reader or the save sees them all at once.
TEST_F(Shell, LinesReachTheLogInBatchesAndNoneIsLost)
{
    start();
    act("ClearActivityLog1")->trigger();
    ActivityLogView *view = child<ActivityLogView>("MemoActivityLog");
    // Counts how often the view reports changed lines, to show they arrive in batches.
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(view, &ActivityLogView::linesChanged, [&changes] { ++changes; });
    // An empty line into an empty log leaves it empty, as the widget itself does.
    shell->append(QString());
    QStringList expected;
    for (int i = 0; i < 2000; ++i) {
        // Every hundredth line from index 7 on is empty (7, 107, ...). These 20 are kept because
        // the log is no longer empty.
        expected << (i % 100 == 7 ? QString() : QStringLiteral("line %1").arg(i));
        shell->append(expected.last());
    }
    shell->append({QStringLiteral("two"), QStringLiteral("lines")});
    expected << QStringLiteral("two") << QStringLiteral("lines");
    // Reading the lines brings in everything still waiting, in order.
    EXPECT_EQ(logLines(), expected);
    QObject::disconnect(counting);
    // Fewer than 50 change reports for about 2,000 lines.
    EXPECT_LT(changes, 50);

    // Lines waiting when the log is cleared go with it.
    shell->append(QStringLiteral("before the clear"));
    // Lines still waiting at a clear are dropped with the rest.
    act("ClearActivityLog1")->trigger();
    shell->append(QStringLiteral("after the clear"));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("after the clear")});

    // Without a reader, the event loop brings the rest in within a moment.
    shell->append(QStringLiteral("late"));
    // Without anyone reading, the event loop still brings the line in; waitUntil polls until it
    // does.
    ASSERT_TRUE(waitUntil([&] { return !view->lines().isEmpty() && view->lines().last() == QStringLiteral("late"); }));
}

TEST_F(Shell, MovingOverTheLogGivesTheArrowBack)
{
    start();
    // Two override cursors are pushed, as nested work might leave them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(child<ActivityLogView>("MemoActivityLog")->viewport(), &enter);
    // Entering the log's viewport removes every override cursor, not just the last one pushed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- a picture of the window

QString screenshotPath()
{
    // The folder named by TOLVAR_SCREENSHOT_DIR comes first, then the build folder when it is
    // compiled in, then the current folder.
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("main-window.png"));
#ifdef TOLVAR_BINARY_DIR
    return QDir(QStringLiteral(TOLVAR_BINARY_DIR)).filePath(QStringLiteral("main-window.png"));
#else
    return QDir::current().filePath(QStringLiteral("main-window.png"));
#endif
}

TEST_F(Shell, ScreenshotOfTheMainWindow)
{
    store(QStringLiteral("Desktop/Callsign"), QStringLiteral("VK2XYZ"));
    start();
    // A fixed size, so the picture is the same from run to run; the short wait lets painting
    // finish.
    shell->resize(882, 474);
    shell->raise();
    QApplication::setActiveWindow(shell);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell));
    QTest::qWait(100);

    QImage picture;
    // On the offscreen platform the widget paints itself into the picture. On a real display the
    // screen is grabbed, frame included.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        picture = shell->grab().toImage();
    } else {
        // A real X server: the screen as the user would see it.
        QScreen *screen = shell->screen();
        ASSERT_NE(screen, nullptr);
        picture = screen->grabWindow(0, shell->frameGeometry().x(), shell->frameGeometry().y(),
                                     shell->frameGeometry().width(), shell->frameGeometry().height())
                      .toImage();
    }
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 882);
    EXPECT_GE(picture.height(), 474);
    // Not a blank picture.
    QSet<QRgb> colours;
    // Samples every seventh pixel each way. More than three colours means something was drawn.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    // What the user sees: the controls inside the window, none over another, their texts whole.
    EXPECT_GT(expectControlsShownWhole(shell), 3);

    // The picture must save as PNG and be larger than 1000 bytes; its path is printed for whoever
    // runs the test.
    const QString path = screenshotPath();
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 1000);
    std::cout << "main window picture: " << path.toStdString() << std::endl;
}

} // namespace
