// The SOTA log window over a real embedded database, and the main window's command that
// opens it.
#include "ContactLogFixture.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "ToolWindowFixture.h"
#include "WindowLayout.h"
#include "conversion/ContactExports.h"
#include "conversion/SOTALog.h"
#include "conversion/ui/SOTAHistory.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

// Newest first: as the window lists them.
const LoggedContact kNewest{"2024-03-05 08:00:00", "14.062", "CW", "VK3ABC", "SOTA", "SOTA", "VK3/VC-001"};
// Its date equals the export date that SetUp stores (2024-03-04 07:00), so this entry sits exactly
// on the boundary; the lower-case portable callsign still picks up the name stored under VK2XYZ.
const LoggedContact kMiddle{"2024-03-04 07:00:00", "7.09", "SSB", "vk2xyz/p", "SOTA", "SOTA", "VK2/HU-002"};
// The empty frequency and callsign cover blank cells; the lookup test relies on the missing
// callsign to show that QRZ Lookup opens nothing.
const LoggedContact kOldest{"2024-03-03 06:00:00", "", "FM", "", "SOTA", "SOTA", "VK1/AC-003"};
// Not in the SOTA log.
const LoggedContact kPark{"2024-03-06 00:00:00", "7.1", "SSB", "VK4PARK", "VKFF-0001", "VK-0001", nullptr};

// Each test starts from a fresh temporary database holding the four contacts above, fakes for
// dialogs, activity log, clock and URL opener, and an export date that splits the three SOTA rows
// into after, at and before it.
class SOTAHistoryTest : public ::testing::Test
{
protected:
    // The fakes are installed before any window exists, so every dialog, log line, time and opened
    // URL the window produces goes to the recorders the tests inspect.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setActivityLog(&log);
        setClock(&clock);
        setUrlOpener(&urls);
        // A new database per test keeps edits stored by one test out of the next.
        db = std::make_unique<TempDb>();
        conn = db->open(QString::fromLatin1(TdmLocalStore::kMainConnection));
        // Set between kNewest (05.03 08:00) and kOldest (03.03 06:00) and equal to kMiddle, which
        // gives the colour test its three cases.
        settings().drLastSOTAExport = QDateTime(QDate(2024, 3, 4), QTime(7, 0));
        // Names are stored without the portable suffix; the listing test shows that vk2xyz/p still
        // finds "Xavier".
        insertName(conn, "VK3ABC", "Cara");
        insertName(conn, "VK2XYZ", "Xavier");
        // The ids are kept in insertion order, so ids.at(1) is kMiddle's row, which the close-path
        // test rewrites between cases.
        for (const LoggedContact &c : {kNewest, kMiddle, kOldest, kPark})
            ids << insertContact(conn, c);
    }
    // The window is deleted while the fakes are still installed, so anything its destruction does
    // still reaches them; tests that let the window delete itself leave the pointer null, and
    // deleting null does nothing.
    void TearDown() override
    {
        delete window;
        setUrlOpener(nullptr);
        setClock(nullptr);
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }
    // Any earlier window is deleted first, so tests can call this repeatedly in a loop; each new
    // window reads the rows as they stand in the database at that moment.
    TSOTAHistory *open()
    {
        delete window;
        window = new TSOTAHistory(conn);
        window->OpenData(1);
        window->show();
        return window;
    }
    // A missing child is reported with its object name as a non-fatal failure and null is
    // returned, so the test keeps running and the name shows in the output.
    template<class W = QLabel>
    W *child(const char *name) const
    {
        W *w = window->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    TvexaGrid *grid() const { return child<TvexaGrid>("vexaGrid1"); }
    QAction *action(const char *name) const { return child<QAction>(name); }
    // Reads the display text, which is what the user sees, not the stored value.
    QString cell(int row, int column) const { return window->model()->index(row, column).data().toString(); }
    // Collects one column from top to bottom in the model's current sort order.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    // The Clear flag moves the current index without selecting anything, so Delete acts on the
    // current row alone, as in the single-delete cases.
    void setCurrent(int row)
    {
        grid()->selectionModel()->setCurrentIndex(window->model()->index(row, SOTALogModel::DXCALL),
                                                  QItemSelectionModel::Clear);
    }
    // Reads straight from the database, not from the model, so it shows what has been stored,
    // independent of edits still pending in the window.
    QStringList storedCalls() const
    {
        QStringList out;
        for (const SOTALog::Entry &e : SOTALog::read(conn))
            out << e.dxcall;
        return out;
    }

    // Its root folder also serves as the export target in the export-date checks.
    SettingsSandbox box;
    ScriptedDialogs dlg;
    MemoryActivityLog log;
    // A fixed UTC time, so Insert New dates and export file names can be compared with exact
    // strings.
    FakeClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56), Qt::UTC)};
    RecordingUrlOpener urls;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    QList<qint64> ids; // of kNewest, kMiddle, kOldest, kPark
    // Owned by the fixture unless a test sets WA_DeleteOnClose, in which case the test resets it
    // to null after the window deletes itself.
    TSOTAHistory *window = nullptr;
};

TEST_F(SOTAHistoryTest, TheWindowIsLaidOutWithItsCaptionsColumnsAndMenu)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SOTA QSO History"));
    EXPECT_EQ(window->minimumSize(), QSize(600, 170));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The stored export date is shown in dd.MM.yyyy hh:mm:ss form.
    EXPECT_EQ(child("StaticText1")->text(), QStringLiteral("SOTA Log - Exported up to UTC: 04.03.2024 07:00:00"));
    EXPECT_FALSE(child("IB_Text1")->isVisible());
    EXPECT_FALSE(child("StaticText2")->isVisible());
    EXPECT_EQ(child<QPushButton>("BtnSave")->text(), QStringLiteral("Save &&Close"));
    EXPECT_EQ(child<QPushButton>("BtnCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>("BtnHelp")->text(), QStringLiteral("&Help"));

    // The id is column 0 and hidden; the visible columns start at SDATE, hence columns[c - 1]
    // below.
    EXPECT_TRUE(grid()->isColumnHidden(SOTALogModel::ID));
    EXPECT_EQ(grid()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(grid()->editTriggers() & QAbstractItemView::DoubleClicked);
    // A width of -1 marks the Name column, which stretches instead of having a design width.
    const QPair<const char *, int> columns[] = {{"Date UTC", 120}, {"DXCall", 73}, {"Name", -1},
                                                {"Mode", 45},      {"Freq", 65},   {"Reference", 107}};
    QHeaderView *header = grid()->horizontalHeader();
    for (int c = SOTALogModel::SDATE; c < SOTALogModel::ColumnCount; ++c) {
        const auto &[label, width] = columns[c - 1];
        EXPECT_EQ(window->model()->headerData(c, Qt::Horizontal).toString(), QString::fromLatin1(label));
        // At least the design's width, wider where the title or the rows need it.
        if (width > 0)
            EXPECT_GE(header->sectionSize(c), width) << label;
        else
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Stretch) << label;
    }
    expectEveryCellFits(grid());
    // The tooltip carries a CR LF line break between its two lines.
    EXPECT_EQ(window->model()->headerData(SOTALogModel::DXCALL, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("DXCALL=Other Station\r\norange bar=Park to Park"));
    // Only the right-alignment bit is compared, since the role may also hold vertical alignment
    // flags.
    EXPECT_EQ(window->model()->index(0, SOTALogModel::FREQ).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));
    // The name is looked up, never typed.
    EXPECT_FALSE(window->model()->flags(window->model()->index(0, SOTALogModel::FNAME)) & Qt::ItemIsEditable);
    EXPECT_TRUE(window->model()->flags(window->model()->index(0, SOTALogModel::SDATE)) & Qt::ItemIsEditable);

    // Separators are recorded as "-" so the whole menu layout compares as one list.
    QStringList captions;
    for (QAction *a : grid()->popupMenu()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"Insert New", "Export SOTA Contact Log (.csv and .adi)", "QRZ Lookup",
                                     "Reset Log to: ", "Site Details", "-", "Delete", "-", "Close"}));
}

TEST_F(SOTAHistoryTest, ListsTheSotaLogNewestFirstWithNamesAndATitleClickReverses)
{
    open();
    // Newest first: 05.03, 04.03, then 03.03, whose callsign is empty.
    EXPECT_EQ(column(SOTALogModel::DXCALL), (QStringList{"VK3ABC", "vk2xyz/p", ""}));
    // A portable suffix is no part of the name's callsign.
    EXPECT_EQ(column(SOTALogModel::FNAME), (QStringList{"Cara", "Xavier", ""}));
    // The stored "yyyy-MM-dd hh:mm:ss" dates come back in dd.MM.yyyy hh:mm:ss form.
    EXPECT_EQ(column(SOTALogModel::SDATE),
              (QStringList{"05.03.2024 08:00:00", "04.03.2024 07:00:00", "03.03.2024 06:00:00"}));
    EXPECT_EQ(column(SOTALogModel::SCOMMENT), (QStringList{"VK3/VC-001", "VK2/HU-002", "VK1/AC-003"}));
    EXPECT_EQ(column(SOTALogModel::MODE), (QStringList{"CW", "SSB", "FM"}));
    EXPECT_EQ(column(SOTALogModel::FREQ), (QStringList{"14.062", "7.09", ""}));

    QHeaderView *header = grid()->horizontalHeader();
    // Clicks 5 pixels inside the section's left edge at half the header's height, which stays
    // inside the title whatever the section's width.
    const auto clickTitle = [&](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
    };
    // The first click on the date title reverses the order, a click on DXCall leaves it alone, and
    // a second click on the date restores newest first.
    clickTitle(SOTALogModel::SDATE);
    EXPECT_EQ(column(SOTALogModel::DXCALL), (QStringList{"", "vk2xyz/p", "VK3ABC"}));
    clickTitle(SOTALogModel::DXCALL); // no other title sorts
    EXPECT_EQ(column(SOTALogModel::DXCALL), (QStringList{"", "vk2xyz/p", "VK3ABC"}));
    clickTitle(SOTALogModel::SDATE);
    EXPECT_EQ(column(SOTALogModel::DXCALL), (QStringList{"VK3ABC", "vk2xyz/p", ""}));
}

TEST_F(SOTAHistoryTest, ColoursTellExportedWaitingAndAtTheExportDateApart)
{
    open();
    struct Case
    {
        int row;
        QVariant background;
        bool bold;
    };
    // Against the export date 04.03.2024 07:00: row 0 (05.03 08:00) is later, row 1 is exactly
    // equal, row 2 (03.03 06:00) is earlier; an exact match falls in neither coloured group.
    const Case cases[] = {
        {0, QColor(255, 255, 193), true},  // after the export date: waiting
        {1, QVariant(), false},            // exactly at it: the grid's own colours
        {2, QColor(210, 230, 210), false}, // before it: exported
    };
    for (const Case &c : cases) {
        for (int col = SOTALogModel::SDATE; col < SOTALogModel::ColumnCount; ++col) {
            const QModelIndex index = window->model()->index(c.row, col);
            EXPECT_EQ(index.data(Qt::BackgroundRole), c.background) << c.row << " " << col;
            EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().bold(), c.bold) << c.row << " " << col;
            // Black text is checked only on rows with their own background; row 1 keeps the grid's
            // default colours.
            if (c.background.isValid()) {
                EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
            }
        }
    }
    // The entry at the date is not exported: the next export takes only later ones.
    const ContactExports::Written w =
        ContactExports::exportSOTAContacts(conn, box.root(), QStringLiteral("VK1AA"), settings().drLastSOTAExport,
                                           QStringLiteral("s"), QStringLiteral("1"), log);
    EXPECT_EQ(w.contacts, 1);
}

TEST_F(SOTAHistoryTest, ResetLogMovesTheExportDateToJustBeforeTheCurrentEntry)
{
    open();
    QMenu *menu = grid()->popupMenu();
    QAction *reset = action("ResetLog1");
    // The caption follows the current row each time the menu opens.
    for (const auto &[row, caption] :
         {std::pair{1, "Reset Log 04.03.2024 06:51:21"}, std::pair{2, "Reset Log 03.03.2024 05:51:21"}}) {
        setCurrent(row);
        // Emitting the signal directly runs the caption update without opening the menu on screen.
        emit menu->aboutToShow();
        EXPECT_EQ(reset->text(), QString::fromLatin1(caption));
    }
    // The loop leaves row 2 current, so the reset uses the oldest entry.
    reset->trigger(); // row 2, the oldest
    // The stored value keeps the fraction the caption hides: 06:00:00 minus 8 minutes 38.4 seconds
    // is 05:51:21.600.
    EXPECT_EQ(settings().drLastSOTAExport, QDateTime(QDate(2024, 3, 3), QTime(5, 51, 21, 600)));
    EXPECT_EQ(child("StaticText1")->text(), QStringLiteral("SOTA Log - Exported up to UTC: 03.03.2024 05:51:21"));
    // That row and every later one wait for the next export, which takes them all.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window->model()->index(row, SOTALogModel::DXCALL).data(Qt::BackgroundRole),
                  QVariant(QColor(255, 255, 193)));
    EXPECT_EQ(ContactExports::exportSOTAContacts(conn, box.root(), QStringLiteral("VK1AA"), settings().drLastSOTAExport,
                                                 QStringLiteral("s"), QStringLiteral("1"), log)
                  .contacts,
              3);
    // Not stored until the settings are next written.
    EXPECT_FALSE(openSettingsStore()->contains(QStringLiteral("Desktop/LastSOTA")));
}

TEST_F(SOTAHistoryTest, InsertNewAddsAnEmptyEntryAtTheCurrentUtcTimeOnTop)
{
    open();
    action("InsertNew1")->trigger();
    ASSERT_EQ(window->model()->rowCount(), 4);
    // The new entry takes the fake clock's time, 10.03.2024 12:34:56, which sorts it to the top.
    EXPECT_EQ(cell(0, SOTALogModel::SDATE), QStringLiteral("10.03.2024 12:34:56"));
    for (int c : {SOTALogModel::DXCALL, SOTALogModel::MODE, SOTALogModel::FREQ, SOTALogModel::SCOMMENT})
        EXPECT_EQ(cell(0, c), QString()) << c;
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    // The row is in the database at once, marked as a SOTA log entry with the clock's date.
    EXPECT_EQ(countSpots(conn, "WWFFID='SOTA' AND POTAID='SOTA' AND QSOLOG=1 AND SDATE='2024-03-10 12:34:56'"), 1);
}

TEST_F(SOTAHistoryTest, EditsAreStoredBySaveAndDroppedByCancel)
{
    struct Case
    {
        const char *button;
        QStringList calls; // stored afterwards, newest first
    };
    const Case cases[] = {
        {"BtnCancel", {"VK3ABC", "vk2xyz/p", ""}},
        {"BtnSave", {"VK3ABC", "VK9NEW", ""}},
    };
    // Cancel runs first so the database still holds vk2xyz/p when the Save case opens; the other
    // order would leave VK9NEW in place for the Cancel case.
    for (const Case &c : cases) {
        open();
        // With WA_DeleteOnClose the button deletes the window; posting DeferredDelete events makes
        // that happen before the pointer is checked.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TSOTAHistory> watch(window);
        SOTALogModel *model = window->model();
        // Callsigns, modes and references go into capitals.
        EXPECT_TRUE(model->setData(model->index(1, SOTALogModel::DXCALL), QStringLiteral("vk9new")));
        EXPECT_TRUE(model->setData(model->index(1, SOTALogModel::MODE), QStringLiteral("ft8")));
        EXPECT_TRUE(model->setData(model->index(1, SOTALogModel::FREQ), QStringLiteral("7.074")));
        // Both edits show in capitals in the grid straight away.
        EXPECT_EQ(cell(1, SOTALogModel::DXCALL), QStringLiteral("VK9NEW"));
        EXPECT_EQ(cell(1, SOTALogModel::MODE), QStringLiteral("FT8"));
        // Not in the database before a store.
        EXPECT_EQ(storedCalls(), (QStringList{"VK3ABC", "vk2xyz/p", ""}));
        child<QPushButton>(c.button)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull()) << c.button;
        // The window is already gone, so the fixture must not delete it again.
        window = nullptr;
        EXPECT_EQ(storedCalls(), c.calls) << c.button;
        // Reading with a sentinel default shows that a form position was written on both Save and
        // Cancel.
        EXPECT_NE(readFormPosition(QStringLiteral("SOTA QSO History"), {0, 0, 1, 1}), (FormPosition{0, 0, 1, 1}));
    }
    // Row 1 after the Save case carries the mode and frequency edits as well as the callsign.
    const SOTALog::Entry stored = SOTALog::read(conn).at(1);
    EXPECT_EQ(stored.mode, QStringLiteral("FT8"));
    EXPECT_EQ(stored.freq, QStringLiteral("7.074"));
}

// Every way of closing the window stores its edits, except Cancel.
TEST_F(SOTAHistoryTest, EveryClosePathButCancelStoresTheEdits)
{
    const struct
    {
        const char *path;
        std::function<void(TSOTAHistory *)> close;
        QStringList calls; // stored afterwards, newest first
    } cases[] = {
        {"close box", [](TSOTAHistory *w) { w->close(); }, {"VK3ABC", "VK9NEW", ""}},
        {"Save && Close", [](TSOTAHistory *w) { w->findChild<QPushButton *>("BtnSave")->click(); },
         {"VK3ABC", "VK9NEW", ""}},
        {"popup Close", [](TSOTAHistory *w) { w->findChild<QAction *>("Close1")->trigger(); },
         {"VK3ABC", "VK9NEW", ""}},
        {"Cancel", [](TSOTAHistory *w) { w->findChild<QPushButton *>("BtnCancel")->click(); },
         {"VK3ABC", "vk2xyz/p", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Undoes the previous case's stored VK9NEW by the row's id, so every case starts from the
        // same data.
        DbQuery q(conn, QStringLiteral("UPDATE SPOTS SET DXCALL='vk2xyz/p' WHERE ID=:ID"));
        q.bind(QStringLiteral("ID"), ids.at(1));
        q.exec();
        open();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TSOTAHistory> watch(window);
        ASSERT_TRUE(window->model()->setData(window->model()->index(1, SOTALogModel::DXCALL), QStringLiteral("vk9new")));
        c.close(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        // The pointer becomes null once the window is deleted, keeping the fixture's pointer in
        // step.
        window = watch.data();
        EXPECT_EQ(storedCalls(), c.calls);
        // No close path asks anything, Cancel included.
        EXPECT_TRUE(dlg.dialogs.isEmpty()) << dlg.captions().join('|').toStdString();
    }
}

// A callsign still being typed when the window closes is an edit like any other; Cancel drops it.
TEST_F(SOTAHistoryTest, ACellStillBeingTypedInIsStoredByTheClose)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "close box");
        open();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TSOTAHistory> watch(window);
        const QModelIndex index = window->model()->index(1, SOTALogModel::DXCALL);
        // The editor's text is set without being committed, so only the close itself can carry it
        // into the database.
        grid()->setCurrentIndex(index);
        grid()->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(grid()->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("VK9NEW"));
        if (cancel)
            child<QPushButton>("BtnCancel")->click();
        else
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        window = watch.data();
        // Only the close box stores the text still in the editor; Cancel leaves the stored
        // callsign as it was.
        EXPECT_EQ(storedCalls(), cancel ? (QStringList{"VK3ABC", "vk2xyz/p", ""}) : (QStringList{"VK3ABC", "VK9NEW", ""}));
    }
}

// Closing the program (File > Exit, the main window's close box, a SIGTERM) closes the log, which
// stores its edits.
TEST_F(SOTAHistoryTest, ClosingTheProgramStoresTheLogsEdits)
{
    {
        // The main window runs over the same database; the braces end it, and with it the main
        // connection, before the file is read again.
        StartedShell started(*db, conn, QString::fromLatin1(TdmLocalStore::kMainConnection));
        TfrmShell *shell = started.shell();
        ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
        started.command("SOTAQSOHistory1")->trigger();
        // The log window is the one the main window holds after its command opened it.
        TSOTAHistory *sota = heldWindow(shell->toolWindows().sotaHistory, started.maker.sotaHistory);
        ASSERT_NE(sota, nullptr);
        ASSERT_TRUE(sota->model()->setData(sota->model()->index(1, SOTALogModel::DXCALL), QStringLiteral("vk9new")));
        // Closing the main window closes the log, which stores its pending callsign edit.
        shell->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The program's close has removed the main connection: read the file again.
    conn = db->open(QStringLiteral("sota-after-close"));
    EXPECT_EQ(storedCalls(), (QStringList{"VK3ABC", "VK9NEW", ""}));
    // The handle is released before the connection is closed, so no QSqlDatabase copy still refers
    // to it.
    conn = {};
    closeDatabase(QStringLiteral("sota-after-close"));
}

// A value the database refuses ends the command that stores it with a message naming the entry:
// nothing of the command is stored, the program carries on, the entry shows its stored values
// again and the window's next commands work.
TEST_F(SOTAHistoryTest, ARefusedEditEndsOnlyItsCommandAndLaterCommandsWork)
{
    int terminations = 0;
    AppExceptionHooks hooks;
    // A terminate is counted rather than carried out, so the test can show that a refused store
    // never ends the program.
    hooks.terminate = [&terminations] { ++terminations; };
    setAppExceptionHooks(hooks);
    // The check constraint makes the database refuse exactly the callsign VK0BAD, giving a refusal
    // on demand.
    DbQuery(conn).exec(QStringLiteral("ALTER TABLE SPOTS ADD CONSTRAINT CHK_TEST_REFUSED CHECK (DXCALL <> 'VK0BAD')"));
    // Any exception escaping a command goes to AppException, so the test sees what the program
    // would show the user.
    const auto run = [this](const char *command) {
        try {
            action(command)->trigger();
        } catch (const std::exception &e) {
            AppException(e);
        }
    };
    // True when exactly one Database Error dialog appeared and it names the entry by callsign and
    // its stored date.
    const auto refusedShown = [this] {
        const QString named = QStringLiteral("The SOTA QSO with VK0BAD of 04.03.2024 07:00:00");
        return dlg.dialogs.size() == 1 && dlg.dialogs.first().caption == QStringLiteral("Database Error") &&
               dlg.dialogs.first().lines.join('\n').contains(named);
    };
    open();
    SOTALogModel *model = window->model();
    // Two pending edits: row 1 gets the refused callsign, row 0 a frequency the database accepts.
    ASSERT_TRUE(model->setData(model->index(1, SOTALogModel::DXCALL), QStringLiteral("vk0bad")));
    ASSERT_TRUE(model->setData(model->index(0, SOTALogModel::FREQ), QStringLiteral("14.063")));

    // Insert New stores pending edits first; with one refused, neither the new entry nor the
    // frequency edit reaches the database.
    run("InsertNew1");
    EXPECT_TRUE(refusedShown()) << dlg.captions().join('|').toStdString();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(countSpots(conn, "WWFFID='SOTA'"), 3) << "the new entry was added";
    EXPECT_EQ(countSpots(conn, "FREQ='14.063'"), 0) << "part of the store was kept";
    EXPECT_EQ(storedCalls(), (QStringList{"VK3ABC", "vk2xyz/p", ""}));
    // The refused row shows its stored callsign again, while the accepted frequency edit stays
    // pending in the model.
    EXPECT_EQ(cell(1, SOTALogModel::DXCALL), QStringLiteral("vk2xyz/p"));
    EXPECT_EQ(cell(0, SOTALogModel::FREQ), QStringLiteral("14.063")) << "the other edit is still pending";

    dlg.dialogs.clear();
    // With the refused edit dropped, the same command now stores the frequency edit and adds its
    // new entry.
    run("InsertNew1");
    EXPECT_TRUE(dlg.dialogs.isEmpty()) << dlg.captions().join('|').toStdString();
    EXPECT_EQ(countSpots(conn, "WWFFID='SOTA'"), 4);
    EXPECT_EQ(countSpots(conn, "FREQ='14.063'"), 1);

    // Closed with a refused edit: the window stays open after the message; the next close goes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TSOTAHistory> watch(window);
    // Two inserted rows now sit on top, so kMiddle's row is found by its stored callsign; the
    // model lists rows in the same newest-first order.
    const int row = storedCalls().indexOf(QStringLiteral("vk2xyz/p"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(model->setData(model->index(row, SOTALogModel::DXCALL), QStringLiteral("vk0bad")));
    // The refused store cancels the close: close() returns false and the window stays shown.
    EXPECT_FALSE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(refusedShown()) << dlg.captions().join('|').toStdString();
    // The refused edit was dropped after the message, so the second close stores nothing and the
    // window goes.
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    window = watch.data();
    EXPECT_EQ(terminations, 0);
    // Restores the default hooks so later tests get the usual exception handling.
    setAppExceptionHooks({});
}

TEST_F(SOTAHistoryTest, TypedDatesAreCheckedAndOverLongTextsRefused)
{
    open();
    SOTALogModel *model = window->model();
    const QModelIndex date = model->index(2, SOTALogModel::SDATE);
    // The edit text has the same form as the display text, so a typed value is read back in that
    // format.
    EXPECT_EQ(date.data(Qt::EditRole).toString(), QStringLiteral("03.03.2024 06:00:00"));
    struct Case
    {
        const char *typed;
        bool taken;
        const char *shown;
    };
    // 31 February, letters, hour 25 and an empty input mask are refused; 29 February 2024 is taken
    // because 2024 is a leap year.
    const Case cases[] = {
        {"31.02.2024 10:00:00", false, "03.03.2024 06:00:00"}, {"ab.cd.efgh 10:00:00", false, "03.03.2024 06:00:00"},
        {"03.03.2024 25:00:00", false, "03.03.2024 06:00:00"}, {"  .  .       :  :  ", false, "03.03.2024 06:00:00"},
        {"29.02.2024 23:59:59", true, "29.02.2024 23:59:59"},
    };
    for (const Case &c : cases) {
        dlg.messages.clear();
        // A refused date returns false, leaves the cell as it was and shows exactly one message
        // quoting the typed text.
        EXPECT_EQ(model->setData(date, QString::fromLatin1(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(cell(2, SOTALogModel::SDATE), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(dlg.messages, c.taken ? QStringList()
                                        : QStringList{QLatin1Char('\'') + QString::fromLatin1(c.typed) +
                                                      QStringLiteral("' is not a valid date and time")})
            << c.typed;
    }
    // 51 characters are too many for a callsign; a 254-character reference is accepted and
    // capitalised.
    EXPECT_FALSE(model->setData(model->index(0, SOTALogModel::DXCALL), QString(51, QLatin1Char('A'))));
    EXPECT_TRUE(model->setData(model->index(0, SOTALogModel::SCOMMENT), QString(254, QLatin1Char('b'))));
    EXPECT_EQ(cell(0, SOTALogModel::SCOMMENT), QString(254, QLatin1Char('B')));
    child<QPushButton>("BtnSave")->click();
    const QList<SOTALog::Entry> stored = SOTALog::read(conn);
    // 29.02.2024 is still earlier than every other row, so the edited entry stays last in the
    // stored order.
    EXPECT_EQ(stored.last().sdate, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(stored.first().scomment, QString(254, QLatin1Char('B')));
}

TEST_F(SOTAHistoryTest, DeleteAsksThenRemovesTheCurrentOrTheSelectedEntries)
{
    struct Case
    {
        QList<int> selectedRows; // empty: only the current row (row 1, vk2xyz/p)
        QList<int> answers;
        QStringList callsAfter;
        QStringList captions, messages;
        bool colouredAfter;
    };
    const QString single = QStringLiteral("Delete this SOTA QSO");
    const QString confirm; // the row's own prompt: the standard caption of its type
    const QString multi = QStringLiteral("Multi-Delete QSOs");
    // A single delete asks twice, a row prompt then a confirmation, and stops at the first Cancel;
    // a multi-delete asks once and reports the count.
    const Case cases[] = {
        {{}, {ModalResult::mrOk, ModalResult::mrOk}, {"VK3ABC", ""}, {single, confirm}, {}, true},
        {{}, {ModalResult::mrOk, ModalResult::mrCancel}, {"VK3ABC", "vk2xyz/p", ""}, {single, confirm}, {}, true},
        {{}, {ModalResult::mrCancel}, {"VK3ABC", "vk2xyz/p", ""}, {single}, {}, true},
        {{0, 1, 2}, {ModalResult::mrOk}, {}, {multi}, {"3 QSOs deleted"}, true},
        // Cancel ends the command: the colours stay off until the next click in the grid.
        {{0, 2}, {ModalResult::mrCancel}, {"VK3ABC", "vk2xyz/p", ""}, {multi}, {}, false},
    };
    for (const Case &c : cases) {
        // Each case starts from all four contacts again; the rows get new ids, so ids is not used
        // here.
        DbQuery(conn, QStringLiteral("DELETE FROM SPOTS")).exec();
        for (const LoggedContact &row : {kNewest, kMiddle, kOldest, kPark})
            insertContact(conn, row);
        open();
        dlg.dialogs.clear();
        dlg.messages.clear();
        // The current row is set before any selection; with no rows selected, Delete falls back to
        // it.
        setCurrent(1);
        for (int r : c.selectedRows)
            grid()->selectionModel()->select(window->model()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (int a : c.answers)
            dlg.answer(a);
        // An edit not yet stored goes with the delete's store (or stays pending after a Cancel).
        window->model()->setData(window->model()->index(0, SOTALogModel::FREQ), QStringLiteral("14.063"));

        action("Delete1")->trigger();

        // Names the case in failure output by its first caption and last answer.
        const std::string what = c.captions.first().toStdString() + " " + std::to_string(c.answers.last());
        EXPECT_EQ(dlg.captions(), c.captions) << what;
        const QStringList firstLines =
            c.selectedRows.isEmpty() ? QStringList{"Delete this QSO from your list?          ", "", "vk2xyz/p", ""}
                                     : QStringList{"Confirm delete multiple SOTA QSOs", "Continue?"};
        ASSERT_FALSE(dlg.dialogs.isEmpty()) << what;
        EXPECT_EQ(dlg.dialogs.first().lines, firstLines) << what;
        // The confirmation dialog appears only in the single-delete cases that got past the first
        // prompt.
        if (c.captions.size() == 2) {
            EXPECT_EQ(dlg.dialogs[1].lines, QStringList{"Confirm Delete this QSO?"});
        }
        EXPECT_EQ(dlg.messages, c.messages) << what;
        EXPECT_EQ(storedCalls(), c.callsAfter) << what;
        EXPECT_EQ(column(SOTALogModel::DXCALL), c.callsAfter) << what;
        // The park contact outside the SOTA log is never deleted.
        EXPECT_EQ(countSpots(conn, "WWFFID<>'SOTA'"), 1) << what;
        EXPECT_EQ(window->model()->colouring(), c.colouredAfter) << what;
        // The frequency edit is stored unless a multi-delete Cancel switched colouring off, or
        // every SOTA row was deleted along with row 0.
        const bool stored = c.colouredAfter && !c.callsAfter.isEmpty();
        EXPECT_EQ(countSpots(conn, "FREQ='14.063'"), stored ? 1 : 0) << what;
        if (!c.colouredAfter) {
            // Any click in the grid turns colouring back on after a cancelled multi-delete.
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_TRUE(window->model()->colouring());
        }
    }
}

TEST_F(SOTAHistoryTest, AClickOnARowThenDeleteAsksAboutThatRow)
{
    open();
    // A click on row 1 moves the current row there and selects it; one selected row gets the
    // single-delete prompts, naming vk2xyz/p.
    setCurrent(0);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      grid()->visualRect(window->model()->index(1, SOTALogModel::DXCALL)).center());
    ASSERT_EQ(grid()->selectionModel()->selectedRows().size(), 1); // a click selects the row
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrOk);
    action("Delete1")->trigger();
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Delete this SOTA QSO"), QString()}));
    ASSERT_FALSE(dlg.dialogs.isEmpty());
    EXPECT_EQ(dlg.dialogs.first().lines,
              (QStringList{"Delete this QSO from your list?          ", "", "vk2xyz/p", ""}));
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(storedCalls(), (QStringList{"VK3ABC", ""}));
}

TEST_F(SOTAHistoryTest, LookupsOpenTheQrzAndSummitPagesOfTheCurrentEntry)
{
    settings().srQrzWebSite = QStringLiteral("https://qrz.example.org");
    settings().srPnPWebSite = QStringLiteral("https://pnp.example.org/");
    open();
    setCurrent(1);
    action("QRZLookup1")->trigger();
    action("SiteDetails1")->trigger();
    // Row 2 has no callsign, so this lookup opens nothing and only two URLs are recorded.
    setCurrent(2); // no callsign: no QRZ page
    action("QRZLookup1")->trigger();
    // The slash of the portable callsign is percent-encoded into one path segment, and the
    // trailing slash of the site address does not double.
    EXPECT_EQ(urls.urls,
              (QList<QUrl>{QUrl(QStringLiteral("https://qrz.example.org/db/vk2xyz%2Fp")),
                           QUrl(QStringLiteral("https://pnp.example.org/getSummit.php?actSummit=VK2%2FHU-002"))}));
    EXPECT_EQ(urls.urls[0].toString(QUrl::FullyEncoded), QStringLiteral("https://qrz.example.org/db/vk2xyz%2Fp"));
    // A typed reference cannot reach another host or add a query item.
    EXPECT_EQ(SOTALog::summitPage(settings().srPnPWebSite, QStringLiteral("x&y=1#@evil.example"))
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://pnp.example.org/getSummit.php?actSummit=x%26y%3D1%23%40evil.example"));
    // The callsign stays one path segment: ".." and "?" cannot climb the path or start a query.
    EXPECT_EQ(SOTALog::qrzPage(settings().srQrzWebSite, QStringLiteral("../x?y")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://qrz.example.org/db/..%2Fx%3Fy"));
}

TEST_F(SOTAHistoryTest, TheExportCommandStoresTheEditsExportsAndRecolours)
{
    QTemporaryDir exportDir;
    settings().srExportDir = exportDir.path();
    open();
    // Edited but not yet stored: the export sees it all the same.
    window->model()->setData(window->model()->index(0, SOTALogModel::MODE), QStringLiteral("am"));
    // Answers the Export SOTA Contacts dialog with OK.
    dlg.answer(ModalResult::mrOk);
    action("ExportSOTAContactLog1")->trigger();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Export SOTA Contacts")});
    const QStringList files = QDir(exportDir.path()).entryList(QDir::Files, QDir::Name);
    // File names carry the clock's time without zero padding, such as 2024-3-10-12-34-56.
    EXPECT_EQ(files, (QStringList{"SOTA Contact Log - 2024-3-10-12-34-56.adi", "SOTAContacts 2024-3-10-12-34-56.csv"}));
    QFile csv(exportDir.filePath(files.value(1)));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Only kNewest is after the export date, so the CSV holds one line, with the pending AM edit
    // capitalised, the date as dd/MM/yyyy and the frequency with MHz.
    EXPECT_EQ(
        QString::fromUtf8(csv.readAll()),
        QStringLiteral(
            "\"V2\",\"\",\"\",\"05/03/2024\",\"08:00\",\"14.062MHz\",\"AM\",\"VK3ABC\",\"VK3/VC-001\",\" \"\r\n"));
    // The export date moves to the clock's time, which places every SOTA row before it, so all
    // turn green.
    EXPECT_EQ(settings().drLastSOTAExport, QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56)));
    EXPECT_EQ(child("StaticText1")->text(), QStringLiteral("SOTA Log - Exported up to UTC: 10.03.2024 12:34:56"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window->model()->index(row, SOTALogModel::DXCALL).data(Qt::BackgroundRole),
                  QVariant(QColor(210, 230, 210)));
}

TEST_F(SOTAHistoryTest, TheMainWindowsCommandOpensItOnceAndBringsItBack)
{
    StartedShell started(*db, conn, QString::fromLatin1(TdmLocalStore::kMainConnection));
    TfrmShell *shell = started.shell();
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *command = started.command("SOTAQSOHistory1");
    ASSERT_NE(command, nullptr);

    command->trigger();
    TSOTAHistory *first = heldWindow(shell->toolWindows().sotaHistory, started.maker.sotaHistory);
    ASSERT_NE(first, nullptr);
    // The window is created once and held by the main window.
    EXPECT_EQ(started.maker.made, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->model()->rowCount(), 3);

    // Open again: the rows are read anew.
    insertContact(mainConnection(), {"2024-03-09 00:00:00", "7.1", "CW", "VK5NEW", "SOTA", "SOTA", "VK5/SE-001"});
    // Triggering the command again re-reads the rows into the same window rather than making a
    // second one.
    command->trigger();
    EXPECT_EQ(first->model()->rowCount(), 4);
    EXPECT_EQ(first->model()->index(0, SOTALogModel::DXCALL).data().toString(), QStringLiteral("VK5NEW"));

    started.expectHelpPage(first, 1399);
    // The close callback is how the helper closes the window between its open-once and bring-back
    // checks.
    started.expectOpenedOnceAndBroughtBack("SOTAQSOHistory1", ToolWindow::SOTAHistory, [](QWidget *w) { w->close(); });
}

// A picture of the window, saved into TOLVAR_SCREENSHOT_DIR (or a temporary folder) for a
// person to look at; under Xvfb taken from the screen as the user sees it. The export
// colours reach the screen.
TEST_F(SOTAHistoryTest, ScreenshotOfTheWindow)
{
    open();
    // Larger than the 600 by 170 minimum, so all three colour groups appear in the picture.
    window->resize(640, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The short wait lets painting finish before the picture is taken.
    QTest::qWait(100);

    QImage picture;
    // The offscreen platform has no real screen, so the widget renders itself; otherwise the frame
    // is taken from the screen as displayed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        picture = window->grab().toImage();
    } else {
        QScreen *screen = window->screen();
        ASSERT_NE(screen, nullptr);
        const QRect r = window->frameGeometry();
        picture = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    ASSERT_FALSE(picture.isNull());
    // Every third column is sampled; alpha is forced to opaque so pixels compare equal to qRgb
    // values.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y) | 0xff000000u);
    EXPECT_TRUE(colours.contains(qRgb(255, 255, 193))); // waiting for the next export
    EXPECT_TRUE(colours.contains(qRgb(210, 230, 210))); // exported

    QTemporaryDir fallback;
    // An empty or unset variable falls back to the temporary folder, which is removed when the
    // test ends.
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    const QString path = QDir(dir.isEmpty() ? fallback.path() : QString::fromLocal8Bit(dir))
                             .filePath(QStringLiteral("sota-log-window.png"));
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    // A file over 1000 bytes rules out an empty or failed image.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    std::cout << "SOTA log window picture: " << path.toStdString() << std::endl;
}

} // namespace
