// The Parks Administration window and its duplicate audit over a real embedded database, and
// the main window's command that opens it.
#include "AdminTestData.h"
#include "core/ShellLoop.h"
#include "FakeToolWindows.h"
#include "HeldWindow.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "WindowLayout.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/DuplicateAuditWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using namespace AdminTestData;

const QColor kOrange(255, 128, 0);

// Builds the picture's path in the directory named by TOLVAR_SCREENSHOT_DIR, or in the process's
// current directory when that variable is unset or empty. For example, with the variable unset and
// the current directory /tmp/run, "a.png" becomes /tmp/run/a.png.
QString picturePath(const QString &name)
{
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    // The variable's bytes are read in the local 8-bit encoding, so a directory name with
    // non-ASCII characters is converted the way the platform wrote it.
    return QDir(dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir)).filePath(name);
}

// Saves a picture of a window and checks it is not blank.
void savePicture(QWidget *window, const QString &name)
{
    // The window is made active and waited on until exposed before the grab, and the short wait
    // lets queued paints land, so the picture shows the painted window rather than an empty
    // surface.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);
    const QImage picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // Samples every fifth pixel in both directions and counts distinct colours. More than three is
    // taken as "not blank", so a window filled with one colour, or a frame on a plain background,
    // fails.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 5)
        for (int x = 0; x < picture.width(); x += 5)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    // What the user sees: the controls inside the window, none over another, their texts whole.
    EXPECT_GT(expectControlsShownWhole(window), 1);
    const QString path = picturePath(name);
    // On failure the message carries the full path, which shows at once whether the screenshot
    // directory was wrong.
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    // A PNG of a real window is larger than 1000 bytes, so this catches a file that was written
    // but holds next to nothing.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    std::cout << name.toStdString() << ": " << path.toStdString() << std::endl;
}

// Each test gets a sandboxed settings store, scripted dialogs, a fresh temporary database opened
// as connection "admin-sheet", and a set of sheet commands that only record themselves in calls.
// Tests therefore compare what the sheet asked other windows to do, rather than running those
// windows.
class AdminSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The presenter is installed before anything can open a dialog, so every dialog the sheet
        // raises goes to dlg's script and record; TearDown removes it only after the windows are
        // deleted.
        setDialogPresenter(&dlg);
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("admin-sheet"));
        // Seeds the defaults the tests build on: default prefix VK and default region AU-VI, last
        // program 3 and last region US-CA. Tests overwrite irLastPrefix and srLastRegion before
        // open() to choose the rows the sheet starts on.
        TSettings &s = settings();
        s.srProgramPrefix = QStringLiteral("VK");
        s.srDefRegion = QStringLiteral("AU-VI");
        s.irLastPrefix = 3;
        s.srLastRegion = QStringLiteral("US-CA");
        // record("x") returns a hook that appends "x prefix/region", reading the sheet's current
        // prefix and region at the moment it is called, not when it is built. For example, with VK
        // and AU-VI current it appends "openParkList VK/AU-VI".
        const auto record = [this](const char *name) {
            return [this, name](TAdminSheet &sheet) {
                calls << QString::fromLatin1(name) + QLatin1Char(' ') + sheet.currentPrefix() + QLatin1Char('/') +
                             sheet.currentRegion();
            };
        };
        commands.openParkList = record("openParkList");
        // This hook must return a bool, so the recorder is wrapped and always answers true.
        commands.closeParkList = [record](TAdminSheet &sheet) {
            record("closeParkList")(sheet);
            return true;
        };
        commands.exportPrefix = record("exportPrefix");
        commands.checkApprovedUpdates = record("checkApprovedUpdates");
        commands.importPrefix = record("importPrefix");
        commands.createLog4OMAwards = record("createLog4OMAwards");
        commands.downloadPotaPrefix = record("downloadPotaPrefix");
        commands.updatePotaParkDetails = record("updatePotaParkDetails");
        commands.downloadWwffPrefix = record("downloadWwffPrefix");
        // Records the kind and reference, e.g. "locate WWFF VKFF-0001", so tests can see which of
        // the two duplicate grids a locate came from.
        commands.locateInParkList = [this](TAdminSheet &, ParkReference kind, const QString &reference) {
            calls << (kind == ParkReference::WWFF ? QStringLiteral("locate WWFF ") : QStringLiteral("locate POTA ")) +
                         reference;
        };
        // This hook gets no sheet, so it records its bare name without a prefix or region.
        commands.refreshSpotBuilderParks = [this] { calls << QStringLiteral("refreshSpotBuilderParks"); };
    }
    void TearDown() override
    {
        // The sheet goes before the owner window it may have been given; either pointer may be
        // null, and deleting null does nothing.
        delete sheet;
        delete owner;
        setDialogPresenter(nullptr);
    }

    // Creates and shows a sheet on the test connection with the recorded commands, keeping it in
    // sheet so TearDown deletes it. A test that deletes the sheet itself must set sheet to null or
    // reopen, or TearDown deletes it a second time.
    TAdminSheet *open(IShellWindow *ownerWindow = nullptr)
    {
        sheet = new TAdminSheet(conn, ownerWindow, commands);
        sheet->show();
        return sheet;
    }
    // Children are found by object name, so the action, grid and button names used throughout are
    // part of what these tests pin down.
    QAction *act(const char *name) const { return sheet->findChild<QAction *>(QString::fromLatin1(name)); }
    TvexaGrid *grid(const char *name) const { return sheet->findChild<TvexaGrid *>(QString::fromLatin1(name)); }
    // Makes the row with this id current in the program grid, in the PID column. An ASSERT inside
    // a helper ends only the helper, so a missing id (for example, one filtered out) leaves the
    // test running on its old row.
    void goToProgram(qint64 id)
    {
        const int row = sheet->programModel()->rowOfId(id);
        ASSERT_GE(row, 0);
        grid("vexaGrid2")->setCurrentIndex(sheet->programModel()->index(row, ProgramModel::PID));
    }
    // Same as goToProgram for the region grid, matching the region's name in the REGION column.
    void goToRegion(const QString &region)
    {
        const int row = sheet->regionModel()->rowOfRegion(region);
        ASSERT_GE(row, 0);
        grid("vexaGrid3")->setCurrentIndex(sheet->regionModel()->index(row, RegionModel::REGION));
    }
    // Ids in model row order, so comparisons against lists check sorting and filtering, not only
    // membership.
    QList<qint64> programIds() const
    {
        QList<qint64> ids;
        for (const AdminStore::ProgramRow &r : sheet->programModel()->rows())
            ids << r.id;
        return ids;
    }
    QStringList regionNames() const
    {
        QStringList names;
        for (const AdminStore::RegionRow &r : sheet->regionModel()->rows())
            names << r.region;
        return names;
    }
    // Separators read as "-", so a menu's layout, including where its groups split, compares as
    // one list.
    static QStringList captions(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    // Holds the settings sandbox; its userFile() is the settings file tests delete to see whether
    // a close wrote it.
    SettingsSandbox box;
    // Answers the dialogs and records each request in dialogs and each message in messages.
    ScriptedDialogs dlg;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    AdminSheetCommands commands;
    // Every recorded hook call, in order; tests clear it before the step they check.
    QStringList calls;
    TAdminSheet *sheet = nullptr;
    // Only created by tests that need an owner; stays null otherwise.
    FakeShellWindow *owner = nullptr;
};

// The rows a new sheet starts on come from the last program and region settings, falling back to
// the first rows when either is not listed.
TEST_F(AdminSheetTest, CreationPositionsBothListsAndOpensTheParkList)
{
    fill(conn);
    const struct
    {
        int lastPrefix;
        QString lastRegion;
        qint64 program;
        QString region;
    } table[] = {
        {3, QStringLiteral("US-CA"), 3, QStringLiteral("US-CA")},
        {2, QStringLiteral("AU-VI"), 2, QStringLiteral("AU-VI")},
        // Missing: the first rows.
        {99, QStringLiteral("XX"), 1, QStringLiteral("AU-NS")},
        {4, QStringLiteral("AU-VI"), 1, QStringLiteral("AU-VI")}, // ZZ has no parks: filtered out
    };
    // Traced: {99, "XX"} matches neither list, giving program 1 and its first region AU-NS. {4,
    // "AU-VI"} names ZZ, which the default "current" filter hides because it has no parks, so
    // program 1 is taken and AU-VI, one of its regions, is kept.
    for (const auto &c : table) {
        SCOPED_TRACE(c.lastPrefix);
        settings().irLastPrefix = c.lastPrefix;
        settings().srLastRegion = c.lastRegion;
        calls.clear();
        open();
        EXPECT_EQ(sheet->currentProgramId(), c.program);
        EXPECT_EQ(sheet->currentRegion(), c.region);
        // Creation makes exactly one openParkList call, and it already sees the chosen prefix and
        // region.
        EXPECT_EQ(calls, QStringList{QStringLiteral("openParkList ") + sheet->currentPrefix() + QLatin1Char('/') + c.region});
        // The sheet is deleted each round and the pointer cleared, so the next open starts fresh
        // and TearDown does not delete it twice.
        delete sheet;
        sheet = nullptr;
    }
}

TEST_F(AdminSheetTest, TheWindowAsItIsMade)
{
    // An empty park table: the generator starts at 1.
    open();
    // GEN_ID with an increment of 0 reads the generator's value without advancing it.
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 0) FROM RDB$DATABASE")).toLongLong(), 1);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Parks Administration"));
    // Minimum and maximum are equal, so the window cannot be resized.
    EXPECT_EQ(sheet->minimumSize(), QSize(660, 444));
    EXPECT_EQ(sheet->maximumSize(), QSize(660, 444));
    EXPECT_TRUE(sheet->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(sheet->isVisible());
    QStringList labels;
    for (const char *name : {"lblTitle", "lblPrograms", "lblRegions"})
        labels << sheet->findChild<QLabel *>(QString::fromLatin1(name))->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Parks by Prefix"), QStringLiteral("Activation Directory"),
                                   QStringLiteral("Activation Region")}));
    QStringList buttons;
    for (const char *name : {"BtnHide", "BtnSave", "BtnCancel", "BtnHelp"})
        buttons << sheet->findChild<QPushButton *>(QString::fromLatin1(name))->text();
    // "&&" shows a literal ampersand in a caption, while the single "&" in "&Help" marks H as the
    // mnemonic.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Hide"), QStringLiteral("Save && Close"), QStringLiteral("Cancel"),
                                    QStringLiteral("&Help")}));
    // Every creation starts with the "current" filter.
    EXPECT_TRUE(settings().bmFilterCurrent);
    // The three filter flags exclude one another: only the "current" one is set.
    EXPECT_FALSE(settings().bmFilterAll || settings().bmFilterPrefix);
    EXPECT_TRUE(act("FilterCurrent1")->isChecked());
    EXPECT_FALSE(act("ViewAll1")->isChecked() || act("FilterthisPrefixProgram1")->isChecked() ||
                 act("FilterthisPrefix1")->isChecked());
    // The park table is empty, so under the "current" filter no program is listed and the current
    // program id is 0.
    EXPECT_EQ(sheet->programModel()->rowCount(), 0);
    EXPECT_EQ(sheet->currentProgramId(), 0);
}

TEST_F(AdminSheetTest, GridsTitlesColumnsAndPainting)
{
    fill(conn);
    settings().irLastPrefix = 1;
    open();
    // View All shows all four programs, including ZZ, so every row kind is present for the column
    // and painting checks.
    act("ViewAll1")->trigger();
    TvexaGrid *programs = grid("vexaGrid2");
    TvexaGrid *regions = grid("vexaGrid3");
    // Shown columns with their widths (-1: stretched); a fixed column is at least as wide as
    // given and as its title in the desktop's font, and shows its rows' text whole.
    const auto check = [](TvexaGrid *g, const QList<std::pair<QString, int>> &expected) {
        // Collects each visible column's title with its width, or -1 when the header stretches it,
        // in model column order.
        QList<std::pair<QString, int>> shown;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
            const bool stretched = g->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch;
            shown.append({title, stretched ? -1 : g->columnWidth(c)});
        }
        ASSERT_EQ(shown.size(), expected.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const auto &[title, width] = expected.at(i);
            EXPECT_EQ(shown.at(i).first, title);
            // The title's advance in the header font plus 8 pixels is a floor for fixed widths.
            // For example, a title 40 pixels wide in a 35-wide column needs at least 48.
            const int titleWidth = g->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 8;
            if (width < 0)
                EXPECT_EQ(shown.at(i).second, -1) << title.toStdString();
            else
                EXPECT_GE(shown.at(i).second, std::max(width, titleWidth)) << title.toStdString();
        }
        // For each cell, passes whether its font is bold and 5 when it carries a bar (0
        // otherwise), so the fit check counts both when deciding whether the text shows whole.
        const auto look = [](const QModelIndex &index) {
            return CellLook{index.data(Qt::FontRole).value<QFont>().bold(),
                            index.data(ProgramModel::BarRole).isValid() ? 5 : 0};
        };
        expectEveryCellFits(g, {look, -1, {}});
    };
    check(programs, {{QStringLiteral("ID"), 35},
                     {QStringLiteral("Prog Name"), -1},
                     {QStringLiteral("Prefix"), 56},
                     {QStringLiteral("Parks"), 35},
                     {QStringLiteral("W*"), 35},
                     {QStringLiteral("P*"), 35}});
    check(regions, {{QStringLiteral("Region"), -1},
                    {QStringLiteral("Parks"), 35},
                    {QStringLiteral("W*"), 35},
                    {QStringLiteral("P*"), 35}});
    // Program grid's base colour is a pale yellow; the region grid's row selection is checked
    // next.
    EXPECT_EQ(programs->palette().color(QPalette::Base), QColor(255, 255, 204));
    EXPECT_EQ(regions->selectionBehavior(), QAbstractItemView::SelectRows);

    // Bars and bold names, row by row: the default prefix VK has two programs; ZZ has no parks.
    ProgramModel *m = sheet->programModel();
    const struct
    {
        qint64 id;
        bool bar, bold;
    } table[] = {{1, true, true}, {2, true, true}, {3, false, true}, {4, false, false}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.id);
        const int row = m->rowOfId(c.id);
        ASSERT_GE(row, 0);
        EXPECT_EQ(m->index(row, ProgramModel::PID).data(ProgramModel::BarRole).isValid(), c.bar);
        EXPECT_EQ(m->index(row, ProgramModel::PNAME).data(Qt::FontRole).value<QFont>().bold(), c.bold);
        // Bold and blue go together: a name is blue exactly when it is bold.
        EXPECT_EQ(m->index(row, ProgramModel::PNAME).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::blue),
                  c.bold);
        // The bar is drawn along the left edge of the ID cell.
        const QImage picture = programs->viewport()->grab().toImage();
        const QRect cell = programs->visualRect(m->index(row, ProgramModel::PID));
        EXPECT_EQ(QColor(picture.pixel(cell.left() + 2, cell.center().y())) == kOrange, c.bar);
        EXPECT_NE(QColor(picture.pixel(cell.left() + 8, cell.center().y())), kOrange);
    }
    // The default region's bar stands along the right edge of its cell.
    goToProgram(1);
    const QImage picture = regions->viewport()->grab().toImage();
    for (const QString &region : {QStringLiteral("AU-NS"), QStringLiteral("AU-VI")}) {
        const QRect cell = regions->visualRect(sheet->regionModel()->index(sheet->regionModel()->rowOfRegion(region),
                                                                           RegionModel::REGION));
        EXPECT_EQ(QColor(picture.pixel(cell.right() - 1, cell.center().y())) == kOrange,
                  region == QStringLiteral("AU-VI"))
            << region.toStdString();
    }
}

TEST_F(AdminSheetTest, PopupMenusInOrder)
{
    fill(conn);
    open();
    const QMenu *programMenu = sheet->findChild<QMenu *>(QStringLiteral("PopupActionBar2"));
    const QMenu *regionMenu = sheet->findChild<QMenu *>(QStringLiteral("PopupActionBar3"));
    ASSERT_TRUE(programMenu && regionMenu);
    // Each grid's popup menu is the sheet's named menu, so right-clicking either grid opens the
    // menu checked below.
    EXPECT_EQ(grid("vexaGrid2")->popupMenu(), programMenu);
    EXPECT_EQ(grid("vexaGrid3")->popupMenu(), regionMenu);
    EXPECT_EQ(captions(programMenu),
              (QStringList{"Set Default Prefix/Program", "Filter this Prefix/Program",
                           "Filter Current (All Prefixes with Parks)", "View All", "Hide Form", "-",
                           "Export this Prefix (to share)", "Check for approved Park List Updates",
                           "Import Prefix from shared Export", "-", "Delete all Parks (this PREFIX)", "-",
                           "Open Dupe Audit", "Create Log4OM Awards File", "Download this Prefix (POTA)",
                           "Update Park Details (POTA)", "Download this Prefix (WWFF)", "Edit Parks List"}));
    EXPECT_EQ(captions(regionMenu), (QStringList{"Set Default Region", "Filter this Prefix", "Edit Parks List"}));
}

// The sheet starts on program 2 and AU-VI; each row of the table is applied in order, so each step
// begins where the previous one left off.
TEST_F(AdminSheetTest, ProgramFilters)
{
    fill(conn);
    settings().irLastPrefix = 2;
    settings().srLastRegion = QStringLiteral("AU-VI");
    open();
    const struct
    {
        const char *command;
        bool prefix, current, all;
        QList<qint64> ids;
        qint64 current_id;
    } table[] = {
        {"ViewAll1", false, false, true, {1, 2, 3, 4}, 2},
        {"FilterthisPrefixProgram1", true, false, false, {3}, 3}, // program 2 is gone: the first row
        {"FilterCurrent1", false, true, false, {1, 2, 3}, 3},
        {"FilterthisPrefix1", true, false, false, {3}, 3},
        {"ViewAll1", false, false, true, {1, 2, 3, 4}, 3},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.command);
        act(c.command)->trigger();
        const TSettings &s = settings();
        EXPECT_EQ(s.bmFilterPrefix, c.prefix);
        EXPECT_EQ(s.bmFilterCurrent, c.current);
        EXPECT_EQ(s.bmFilterAll, c.all);
        EXPECT_EQ(act("FilterthisPrefixProgram1")->isChecked(), c.prefix);
        // The two prefix-filter actions, one in each menu, always show the same checked state.
        EXPECT_EQ(act("FilterthisPrefix1")->isChecked(), c.prefix);
        EXPECT_EQ(act("FilterCurrent1")->isChecked(), c.current);
        EXPECT_EQ(act("ViewAll1")->isChecked(), c.all);
        EXPECT_EQ(programIds(), c.ids);
        EXPECT_EQ(sheet->currentProgramId(), c.current_id);
    }
    // The program stays and so does its region.
    goToProgram(2);
    goToRegion(QStringLiteral("AU-VI"));
    act("FilterCurrent1")->trigger();
    EXPECT_EQ(sheet->currentProgramId(), 2);
    EXPECT_EQ(sheet->currentRegion(), QStringLiteral("AU-VI"));

    // No program marked: both lists are empty.
    DbQuery(conn).exec(QStringLiteral("UPDATE POTAPROG SET PSELECTED='N'"));
    act("FilterthisPrefixProgram1")->trigger();
    EXPECT_EQ(sheet->programModel()->rowCount(), 0);
    EXPECT_EQ(sheet->regionModel()->rowCount(), 0);
    EXPECT_EQ(sheet->currentPrefix(), QString());
}

// The sheet starts on program 2 and shows all four programs; each entry continues from the
// previous order.
TEST_F(AdminSheetTest, TitleClicksOrderTheProgramsBothWays)
{
    fill(conn);
    settings().irLastPrefix = 2;
    open();
    act("ViewAll1")->trigger();
    QHeaderView *titles = grid("vexaGrid2")->horizontalHeader();
    const struct
    {
        int section;
        QList<qint64> ids;
    } table[] = {
        {ProgramModel::PNAME, {1, 2, 4, 3}}, {ProgramModel::PNAME, {3, 4, 2, 1}},
        {ProgramModel::PREFIX, {3, 1, 2, 4}}, {ProgramModel::PREFIX, {4, 2, 1, 3}},
        {ProgramModel::PID, {1, 2, 3, 4}},   {ProgramModel::PID, {4, 3, 2, 1}},
        {ProgramModel::PCOUNT, {4, 3, 2, 1}}, // not sortable: unchanged
    };
    for (const auto &c : table) {
        // Emitting the header's signal directly stands in for a mouse click on the title.
        emit titles->sectionClicked(c.section);
        EXPECT_EQ(programIds(), c.ids) << c.section;
        EXPECT_EQ(sheet->currentProgramId(), 2); // the current program stays current
    }
}

TEST_F(AdminSheetTest, MovingTheProgramMovesTheRegionsAndTheirFollowers)
{
    fill(conn);
    open();
    // Spies from before the first move, so both the program change and the region change are
    // counted.
    QSignalSpy moved(sheet, &TAdminSheet::currentRegionChanged);
    goToProgram(1);
    // Moving to program 1 reloads the region list for its prefix and makes the first region
    // current; the last-used settings follow in memory.
    EXPECT_EQ(regionNames(), (QStringList{QStringLiteral("AU-NS"), QStringLiteral("AU-VI")}));
    EXPECT_EQ(sheet->currentRegion(), QStringLiteral("AU-NS"));
    EXPECT_EQ(settings().irLastPrefix, 1);
    EXPECT_EQ(settings().srLastRegion, QStringLiteral("AU-NS"));
    goToRegion(QStringLiteral("AU-VI"));
    EXPECT_EQ(settings().srLastRegion, QStringLiteral("AU-VI"));
    ASSERT_GE(moved.size(), 2);
    // The signal's arguments are the prefix and the region, here VK and AU-VI.
    EXPECT_EQ(moved.last(), (QVariantList{QStringLiteral("VK"), QStringLiteral("AU-VI")}));
    // "Edit Parks List" from either menu works on the current prefix and region.
    calls.clear();
    // The "Edit Parks List" actions of the program menu and the region menu both call
    // openParkList.
    act("AdminTheseParks1")->trigger();
    act("AdminTheseParks2")->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("openParkList VK/AU-VI"), QStringLiteral("openParkList VK/AU-VI")}));
}

TEST_F(AdminSheetTest, DefaultProgramAndRegion)
{
    fill(conn);
    open();
    // Opens the settings store anew on each call, so reads show what is on disk rather than what
    // is in memory.
    auto stored = [] { return openSettingsStore(); };
    // The default program: marked in the database, its prefix kept in memory only.
    act("SetDefaultPrefixProgram1")->trigger();
    EXPECT_EQ(settings().srProgramPrefix, QStringLiteral("US"));
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT LIST(ID) FROM POTAPROG WHERE PSELECTED='Y'")).toString(),
              QStringLiteral("3"));
    const ProgramModel *m = sheet->programModel();
    EXPECT_TRUE(m->index(m->rowOfId(3), ProgramModel::PID).data(ProgramModel::BarRole).isValid());
    EXPECT_FALSE(m->index(m->rowOfId(1), ProgramModel::PID).data(ProgramModel::BarRole).isValid());
    EXPECT_FALSE(stored()->contains(QStringLiteral("Desktop/ProgPrefix")));

    // The default region: written with every setting; the Spot Builder's list follows.
    goToRegion(QString());
    act("SetDefaultRegion1")->trigger();
    EXPECT_EQ(settings().srDefRegion, QString());
    goToRegion(QStringLiteral("US-CA"));
    calls.clear();
    act("SetDefaultRegion1")->trigger();
    EXPECT_EQ(settings().srDefRegion, QStringLiteral("US-CA"));
    EXPECT_EQ(stored()->value(QStringLiteral("Desktop/ProgRegion")).toString(), QStringLiteral("US-CA"));
    EXPECT_EQ(stored()->value(QStringLiteral("Desktop/ProgPrefix")).toString(), QStringLiteral("US"));
    // Calls are cleared after the empty-region step, so this only checks that setting US-CA
    // refreshes the Spot Builder's list once.
    EXPECT_EQ(calls, QStringList{QStringLiteral("refreshSpotBuilderParks")});
    const RegionModel *r = sheet->regionModel();
    // The region model answers the same BarRole as the program model.
    EXPECT_TRUE(r->index(r->rowOfRegion(QStringLiteral("US-CA")), RegionModel::REGION)
                    .data(ProgramModel::BarRole)
                    .isValid());
    EXPECT_EQ(sheet->currentRegion(), QStringLiteral("US-CA"));
}

// Program 1 (prefix VK) is current, with all programs shown.
TEST_F(AdminSheetTest, DeleteAllParksOfAPrefix)
{
    fill(conn);
    settings().irLastPrefix = 1;
    open();
    act("ViewAll1")->trigger();
    // Counts VK's parks straight from the database, apart from anything the sheet shows.
    const auto vkParks = [this] {
        return scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX='VK'")).toInt();
    };

    // Scripts Cancel as the answer to the confirmation, so the first trigger only asks and deletes
    // nothing.
    dlg.answer(ModalResult::mrCancel);
    act("DeleteAllParks1")->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    const DialogRequest &ask = dlg.dialogs.first();
    EXPECT_EQ(ask.caption, QStringLiteral("Delete all Parks VK"));
    EXPECT_EQ(ask.type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ask.lines, (QStringList{QStringLiteral("Confirm delete all parks from prefix VK"),
                                      QStringLiteral("You intend to do a complete refresh? or remove the parks "
                                                     "permanently?"),
                                      QString(), QStringLiteral("Continue?")}));
    QStringList buttons;
    for (const DialogButton &b : ask.buttons)
        buttons << b.caption;
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_EQ(vkParks(), 6);

    // With OK, all 6 VK parks go and the 4 of other prefixes stay.
    dlg.answer(ModalResult::mrOk);
    act("DeleteAllParks1")->trigger();
    EXPECT_EQ(vkParks(), 0);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 4);
    // The default prefix stays; the program shows no parks and a plain name.
    EXPECT_EQ(settings().srProgramPrefix, QStringLiteral("VK"));
    EXPECT_EQ(sheet->currentProgramId(), 1);
    const ProgramModel *m = sheet->programModel();
    const int row = m->rowOfId(1);
    EXPECT_EQ(m->rows().at(row).pcount, 0);
    EXPECT_FALSE(m->index(row, ProgramModel::PNAME).data(Qt::FontRole).value<QFont>().bold());
    // The region list empties because VK has no parks left.
    EXPECT_EQ(sheet->regionModel()->rowCount(), 0);
}

TEST_F(AdminSheetTest, CommandsOfOtherWindowsGoThroughTheirHooks)
{
    fill(conn);
    // A park-list hook is added before open so the park list the sheet opens can be checked for
    // it.
    commands.parkList.spotThisPark = [this](const ParkListSelection &sel) {
        calls << QStringLiteral("spotThisPark ") + sel.prefix + QLatin1Char('/') + sel.region;
    };
    open();
    const struct
    {
        const char *action, *hook;
    } table[] = {
        {"ExportthisPrefix1", "exportPrefix"},
        {"CheckforapprovedUpdates1", "checkApprovedUpdates"},
        {"ImportPrefix1", "importPrefix"},
        {"CreateLog4OMAwardsFile1", "createLog4OMAwards"},
        {"DownloadthisPrefixPOTA1", "downloadPotaPrefix"},
        {"UpdateParkDetailsPOTA1", "updatePotaParkDetails"},
        {"DownloadthisPrefixWWFF1", "downloadWwffPrefix"},
        {"AdminTheseParks1", "openParkList"},
    };
    // Setup leaves program 3 current, so every hook sees US/US-CA, and each action makes exactly
    // one call.
    for (const auto &c : table) {
        calls.clear();
        act(c.action)->trigger();
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.hook) + QStringLiteral(" US/US-CA")}) << c.action;
    }
    calls.clear();
    // Called directly as a method, with no menu in between.
    sheet->CheckforapprovedUpdates1Click(); // as the main window calls it
    EXPECT_EQ(calls.size(), 1);
    // The park list it opens has the park list's commands it was given.
    TParkAdmin *list = sheet->showParkList();
    ASSERT_NE(list, nullptr);
    calls.clear();
    list->findChild<QAction *>(QStringLiteral("SpotthisPark1"))->trigger();
    EXPECT_EQ(calls, QStringList{QStringLiteral("spotThisPark US/US-CA")});

    // Without hooks: nothing happens and nothing shows.
    delete sheet;
    commands = {};
    open();
    for (const auto &c : table)
        act(c.action)->trigger();
    act("SetDefaultRegion1")->trigger();
    // With empty hooks, each action, including Set Default Region, does nothing the user can see.
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    // Starts cleared; requestStop sets it.
    EXPECT_FALSE(sheet->bStop);
    sheet->requestStop();
    EXPECT_TRUE(sheet->bStop);
}

TEST_F(AdminSheetTest, HideSaveCancelAndClose)
{
    fill(conn);
    // A fake shell window is the owner here, so calls the sheet makes to its owner can be checked.
    owner = new FakeShellWindow;
    open(owner);
    // "Hide" and "Hide Form": hidden, not closed; the main window offers to show it again.
    for (const char *how : {"BtnHide", "HideForm1"}) {
        sheet->show();
        owner->calls.clear();
        if (QString::fromLatin1(how).startsWith(QLatin1String("Btn")))
            sheet->findChild<QPushButton *>(QString::fromLatin1(how))->click();
        else
            act(how)->trigger();
        EXPECT_FALSE(sheet->isVisible()) << how;
        EXPECT_EQ(owner->calls, QStringList{QStringLiteral("parkAdminHidden")}) << how;
    }
    delete sheet;
    sheet = nullptr;

    const struct
    {
        const char *button;
        bool written;
    } table[] = {{"BtnCancel", false}, {"BtnSave", true}, {nullptr, false}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.button ? c.button : "close box");
        // The settings file is removed each round, so whether it holds LastPrefix shows only this
        // round's writes.
        QFile::remove(box.userFile());
        settings().irLastPrefix = 3;
        open(owner);
        goToProgram(1);
        goToRegion(QStringLiteral("AU-VI"));
        // A duplicate audit is opened each round to check that it goes with the sheet.
        sheet->OpenDupeAudit1Click();
        QPointer<TDupeAudit> audit = sheet->dupeAudit();
        ASSERT_TRUE(audit);
        calls.clear();
        if (c.button)
            sheet->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        else
            sheet->close();
        EXPECT_FALSE(sheet->isVisible());
        // deleteLater only runs when deferred deletes are processed; flushing them here lets the
        // QPointer report the audit's deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(audit); // closed with it
        EXPECT_EQ(calls, QStringList{QStringLiteral("closeParkList VK/AU-VI")});
        // In memory in every case; in the settings file only after "Save && Close".
        EXPECT_EQ(settings().irLastPrefix, 1);
        EXPECT_EQ(settings().srLastRegion, QStringLiteral("AU-VI"));
        auto store = openSettingsStore();
        // Only "Save && Close" writes LastPrefix and LastRegion to the file; the window position
        // under Forms is written in every case.
        EXPECT_EQ(store->contains(QStringLiteral("Desktop/LastPrefix")), c.written);
        if (c.written) {
            EXPECT_EQ(store->value(QStringLiteral("Desktop/LastPrefix")).toInt(), 1);
            EXPECT_EQ(store->value(QStringLiteral("Desktop/LastRegion")).toString(), QStringLiteral("AU-VI"));
        }
        // The position is stored under the caption.
        EXPECT_TRUE(store->childGroups().contains(QStringLiteral("Forms")));
        delete sheet;
        sheet = nullptr;
    }
}

// Program 1 (VK) is current.
TEST_F(AdminSheetTest, DuplicateAuditFollowsThePrefixAndLocatesInTheParkList)
{
    fill(conn);
    settings().irLastPrefix = 1;
    open();
    act("OpenDupeAudit1")->trigger();
    TDupeAudit *audit = sheet->dupeAudit();
    ASSERT_NE(audit, nullptr);
    // A second trigger reuses the open audit, so only one child audit exists.
    act("OpenDupeAudit1")->trigger(); // one at most
    EXPECT_EQ(sheet->findChildren<TDupeAudit *>().size(), 1);
    EXPECT_EQ(audit->windowTitle(), QStringLiteral("Park ID Duplicates"));
    EXPECT_EQ(audit->width(), 296);
    EXPECT_EQ(audit->minimumWidth(), 296);
    EXPECT_EQ(audit->maximumWidth(), 296);
    EXPECT_TRUE(audit->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(audit->isVisible());
    const auto *wwffGrid = audit->findChild<TvexaGrid *>(QStringLiteral("vexaGrid2"));
    const auto *potaGrid = audit->findChild<TvexaGrid *>(QStringLiteral("vexaGrid1"));
    ASSERT_TRUE(wwffGrid && potaGrid);
    EXPECT_EQ(wwffGrid->model(), audit->wwffModel());
    EXPECT_EQ(potaGrid->model(), audit->potaModel());
    EXPECT_EQ(potaGrid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("POTAID"));
    EXPECT_EQ(potaGrid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Dupes"));
    EXPECT_EQ(wwffGrid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("WWFFID"));
    EXPECT_EQ(wwffGrid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QMenu *menu = audit->findChild<QMenu *>(QStringLiteral("PopupActionBar1"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(captions(menu), (QStringList{"Locate this WWFFID", "Locate this POTAID", "-", "Save && Close"}));

    // Formats each duplicate as reference, "x" and count, e.g. "VK-0003x2" for two parks sharing
    // VK-0003.
    const auto refs = [](const DupeModel *m) {
        QStringList out;
        for (const auto &d : m->rows())
            out << d.reference + QLatin1Char('x') + QString::number(d.count);
        return out;
    };
    const struct
    {
        qint64 program;
        QStringList wwff, pota;
    } table[] = {
        {1, {QStringLiteral("VKFF-0001x2")}, {QStringLiteral("VK-0003x2")}},
        {3, {}, {QStringLiteral("US-10000x2")}},
        {2, {QStringLiteral("VKFF-0001x2")}, {QStringLiteral("VK-0003x2")}},
    };
    for (const auto &c : table) {
        goToProgram(c.program);
        EXPECT_EQ(refs(audit->wwffModel()), c.wwff) << c.program;
        EXPECT_EQ(refs(audit->potaModel()), c.pota) << c.program;
    }

    calls.clear();
    // Action 0 locates a WWFF reference and action 1 a POTA reference. With program 2 current,
    // they send VKFF-0001 and VK-0003.
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("locate WWFF VKFF-0001"), QStringLiteral("locate POTA VK-0003")}));

    // A prefix without duplicates: two empty grids, and nothing to locate.
    act("ViewAll1")->trigger();
    goToProgram(4);
    EXPECT_EQ(audit->wwffModel()->rowCount(), 0);
    EXPECT_EQ(audit->potaModel()->rowCount(), 0);
    calls.clear();
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(calls.isEmpty());

    QPointer<TDupeAudit> gone = audit;
    // Index 2 is the separator, so index 3 is "Save && Close"; once deleted, the sheet's pointer
    // to the audit reads null.
    menu->actions().at(3)->trigger(); // "Save && Close"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_EQ(sheet->dupeAudit(), nullptr);
}

TEST_F(AdminSheetTest, PicturesOfTheWindows)
{
    fill(conn);
    settings().irLastPrefix = 1;
    open();
    act("ViewAll1")->trigger();
    goToProgram(1);
    // Each picture is taken only after the window's state is set, so the files show the lists
    // filled and program 1 selected.
    savePicture(sheet, QStringLiteral("parks-administration.png"));
    act("OpenDupeAudit1")->trigger();
    savePicture(sheet->dupeAudit(), QStringLiteral("park-id-duplicates.png"));
}

// The program's maker, on the main connection.
class AdminMaker : public ToolWindowMaker
{
public:
    // Counts the sheets it makes and builds each on the program's main connection, owned by the
    // shell, with no command hooks.
    IAdminSheetWindow *makeAdminSheet(IShellWindow *shell) override
    {
        ++made;
        return sheet = new TAdminSheet(mainConnection(), shell);
    }
    int made = 0;
    // A QPointer, so it reads null if the shell deletes the sheet.
    QPointer<TAdminSheet> sheet;
};

TEST_F(AdminSheetTest, TheMainWindowsCommandReopensAHiddenWindowOnTheLastRows)
{
    fill(conn);
    // The test's handle is released and the named connection closed before the program starts on
    // the same database file.
    conn = {};
    closeDatabase(QStringLiteral("admin-sheet"));
    {
        // Stored before start-up, so the program reads last program 2 and region AU-VI; the store
        // is synced to disk first.
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->setValue(QStringLiteral("Desktop/LastPrefix"), 2);
        store->setValue(QStringLiteral("Desktop/LastRegion"), QStringLiteral("AU-VI"));
        store->sync();
    }
    AdminMaker maker;
    setToolWindowMaker(&maker);
    StartedProgram started = StartProgram({QStringLiteral("/d=") + db->path()});
    TfrmShell *shell = started.mainWindow;
    // On failure the message lists the messages the program showed while starting.
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *command = shell->action(QStringLiteral("acnParkAdmin"));
    ASSERT_NE(command, nullptr);

    command->trigger();
    // Takes the sheet the shell holds, paired with the one the maker built, so the test works on
    // the shell's own window.
    TAdminSheet *admin = heldWindow(shell->toolWindows().adminSheet, maker.sheet);
    ASSERT_NE(admin, nullptr);
    EXPECT_TRUE(admin->isVisible());
    EXPECT_EQ(admin->parentWidget(), shell);
    // The start-up rows come from the stored LastPrefix and LastRegion.
    EXPECT_EQ(admin->currentProgramId(), 2);
    EXPECT_EQ(admin->currentRegion(), QStringLiteral("AU-VI"));

    // "Help" opens the window's help page through the main window.
    QTemporaryDir exeDir;
    // An empty temporary directory, so the help page is not found and the log shows the path
    // built: the exe dir, then help/1405.html.
    settings().srExeDir = exeDir.path();
    admin->findChild<QPushButton *>(QStringLiteral("BtnHelp"))->click();
    EXPECT_EQ(shell->activityLogLines().last(),
              QStringLiteral("Help page not found: ") + exeDir.path() + QStringLiteral("/help/1405.html"));

    // Hidden; meanwhile parks arrive and the last program is set elsewhere.
    admin->findChild<QPushButton *>(QStringLiteral("BtnHide"))->click();
    // Hiding switches the main window's menu caption to "Show Park Prefixes".
    EXPECT_EQ(shell->action(QStringLiteral("HideParkPrefixes1"))->text(), QStringLiteral("Show Park Prefixes"));
    insertPark(mainConnection(), 301, "ZZ", "ZZFF-0001", "ZZ-0001", "ZZ-A");
    settings().irLastPrefix = 4;
    settings().srLastRegion = QStringLiteral("ZZ-A");
    command->trigger();
    // The hidden sheet is reused, not rebuilt; showing it reloads the lists and moves to the last
    // program and region set while hidden.
    EXPECT_EQ(maker.made, 1);
    EXPECT_TRUE(admin->isVisible());
    EXPECT_EQ(admin->currentProgramId(), 4);
    EXPECT_EQ(admin->currentPrefix(), QStringLiteral("ZZ"));
    EXPECT_EQ(admin->currentRegion(), QStringLiteral("ZZ-A"));
    EXPECT_EQ(admin->programModel()->rows().at(admin->programModel()->rowOfId(4)).pcount, 1);

    // Shown: the command only brings it to the front.
    insertPark(mainConnection(), 302, "ZZ", "ZZFF-0002", "ZZ-0002", "ZZ-A");
    command->trigger();
    // While shown, the command only brings the sheet forward and does not reload, so the second ZZ
    // park is not counted.
    EXPECT_EQ(admin->programModel()->rows().at(admin->programModel()->rowOfId(4)).pcount, 1);

    // "Stop Analysis/Update process" reaches its stop flag while work runs.
    {
        LongLoop work;
        // While a LongLoop is alive, the main window's stop action reaches the sheet's bStop.
        shell->action(QStringLiteral("StopAnalysisUpdateprocess1"))->trigger();
        EXPECT_TRUE(admin->bStop);
    }

    // The main window and data module are deleted, and the maker is unset so later tests do not
    // use this stack object.
    delete started.mainWindow;
    delete started.dataModule;
    setToolWindowMaker(nullptr);
}

} // namespace
