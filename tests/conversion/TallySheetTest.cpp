// The tally sheet window over a real embedded database, and the main window's command that
// opens it.
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TallyWindowFixture.h"
#include "TempDb.h"
#include "ToolWindowFixture.h"
#include "WindowLayout.h"
#include "conversion/TallyStore.h"
#include "conversion/ui/TallySheet.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// ASSERT_TRUE in a void helper returns from the helper only, so a failed open skips the write but
// does not stop the calling test.
void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Activation
{
    // The strings become QString only when add() saves the row; SaveToTally takes the date in this
    // compact form.
    const char *name, *wwff, *pota, *date; // date as "YYYYMMDD"
    ContactCounts counts;
};

// SSB, DIGI, CW, FM, other, total, P2P
const Activation kOld{"Alpha Park", "VKFF-0003", "VK-0003", "20230105", {1234, 0, 5, 0, 2, 1241, 1}};
// The three rows are chosen so that the date order (Alpha oldest, then Bravo, then Charlie)
// matches the name order, while the WWFF and POTA numbers run the other way; the sort tests rely
// on this. kOld's total of 1241 is 1234 SSB + 5 CW + 2 other.
const Activation kNew{"Charlie Park", "VKFF-0001", "VK-0001", "20240301", {10, 3, 0, 0, 0, 13, 0}};
const Activation kMid{"Bravo Park", "VKFF-0002", "VK-0002", "20231120", {0, 0, 7, 4, 0, 11, 2}};

class TallySheetTest : public TallyWindowFixture<TTallySheet>
{
protected:
    TallySheetTest() : TallyWindowFixture("tally-sheet") {}

    // Writes straight to the store, not through the window, so rows added after open() show only
    // once the window reads again.
    void add(const Activation &a)
    {
        TallyStore::SaveToTally(conn, QString::fromUtf8(a.name), QString::fromUtf8(a.wwff), QString::fromUtf8(a.pota),
                                QString::fromUtf8(a.date), a.counts);
    }
    // Each call builds a new window over the same connection and keeps it in the fixture's window
    // pointer; tests that open twice delete or null the old one first.
    TTallySheet *open()
    {
        window = new TTallySheet(conn);
        window->show();
        return window;
    }
};

TEST_F(TallySheetTest, TheWindowIsLaidOutWithItsCaptionsColumnsAndButtons)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tally Sheet"));
    EXPECT_EQ(window->minimumSize(), QSize(635, 170));
    EXPECT_EQ(child("lblTitle")->text(), QStringLiteral("Summary of Activation Contacts"));
    EXPECT_EQ(child<QPushButton>("BtnSave")->text(), QStringLiteral("Save && Close"));
    EXPECT_EQ(child<QPushButton>("BtnCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>("BtnHelp")->text(), QStringLiteral("&Help"));

    TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    // ID stays in the model so rows can be matched to records, but it is never shown.
    EXPECT_TRUE(grid->isColumnHidden(TallyModel::ID));
    const QPair<const char *, int> columns[] = {{"WWFF ID", 67}, {"POTA ID", 62}, {"Name", -1}, {"Date", 70},
                                                {"SSB", 40},     {"DIGI", 40},    {"CW", 40},   {"FM", 40},
                                                {"Other", 40},   {"Total", 40},   {"P2P", 40}};
    QHeaderView *header = grid->horizontalHeader();
    // columns[c - 1] lines the entries up with the model columns from WWFFID onward, the first
    // column after the hidden ID. A width of -1 marks Name, the one column that stretches.
    for (int c = TallyModel::WWFFID; c < TallyModel::ColumnCount; ++c) {
        const auto &[label, width] = columns[c - 1];
        EXPECT_EQ(window->model()->headerData(c, Qt::Horizontal).toString(), QString::fromLatin1(label));
        // At least the design's width, wider where the title needs it in this font.
        if (width > 0)
            EXPECT_EQ(header->sectionSize(c), std::max(width, header->sectionSizeHint(c))) << label;
        else
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Stretch);
    }
    // The seven total boxes, in the grid's order of count columns.
    for (const char *box : {"stSSB", "stDIGI", "stCW", "stFM", "stOTR", "stTotal", "stP2P"}) {
        EXPECT_TRUE(child(box)->font().bold()) << box;
        EXPECT_TRUE(child(box)->alignment() & Qt::AlignRight) << box;
    }
    // Each total box stands under its column.
    const QPoint ssbColumn = grid->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(TallyModel::SSB), 0));
    EXPECT_EQ(child("stSSB")->mapToGlobal(QPoint(0, 0)).x(), ssbColumn.x());
    EXPECT_EQ(child("stSSB")->width(), header->sectionSize(TallyModel::SSB));
}

TEST_F(TallySheetTest, ColumnsShowTheirWholeTextInTheFontInUse)
{
    // Wide values and a long name, so a column sized only to its title would clip them;
    // expectEveryCellFits measures each cell's text in the font in use.
    const Activation big{"Kosciuszko National Park",
                         "VKFF-0269",
                         "AU-0014",
                         "20241231",
                         {32767, 28888, 27777, 26666, 25555, 32000, 24444}};
    for (const Activation &a : {kOld, big, kMid})
        add(a);
    open();
    expectEveryCellFits(child<TvexaGrid>("vexaGrid1"));
}

TEST_F(TallySheetTest, AColumnWidthTheUserDragsIsKeptAfterClosingAndOpening)
{
    add(kOld);
    open();
    // With delete-on-close set, Cancel frees the window once deferred deletes are sent, so the
    // next open() has only the stored settings to go by.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QHeaderView *header = child<TvexaGrid>("vexaGrid1")->horizontalHeader();
    const int fitted = header->sectionSize(TallyModel::POTAID);
    dragColumnEdge(header, TallyModel::POTAID, 37);
    const int dragged = header->sectionSize(TallyModel::POTAID);
    // The drag adds exactly its 37 pixels to the fitted width.
    EXPECT_EQ(dragged, fitted + 37);
    child<QPushButton>("BtnCancel")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The old window has been deleted, so the pointer is cleared before open() replaces it.
    window = nullptr;
    add(kNew); // new rows do not undo the user's width
    open();
    EXPECT_EQ(child<TvexaGrid>("vexaGrid1")->horizontalHeader()->sectionSize(TallyModel::POTAID), dragged);
    // Refresh reads the rows again but must not refit a column the user has sized.
    window->findChild<QAction *>(QStringLiteral("Refresh1"))->trigger();
    EXPECT_EQ(child<TvexaGrid>("vexaGrid1")->horizontalHeader()->sectionSize(TallyModel::POTAID), dragged);
}

TEST_F(TallySheetTest, RefreshKeepsTheCurrentRowAndSaveNeverAsksAboutNothing)
{
    for (const Activation &a : {kOld, kMid})
        add(a);
    open();
    TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
    grid->setCurrentIndex(window->model()->index(0, TallyModel::PNAME)); // Bravo, the newest
    add(kNew);                                                           // newer still: Bravo moves down a row
    window->findChild<QAction *>(QStringLiteral("Refresh1"))->trigger();
    ASSERT_EQ(names(), (QStringList{"Charlie Park", "Bravo Park", "Alpha Park"}));
    // The current row follows the record, not the row number: Bravo moved from row 0 to row 1 and
    // is still current.
    EXPECT_EQ(grid->currentIndex().row(), 1);

    QAction *save = window->findChild<QAction *>(QStringLiteral("SaveToMyActivations1"));
    dlg.answer(ModalResult::mrOk);
    // Saving asks once first; the third line of the question holds the park name.
    save->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs.first().lines.value(2), QStringLiteral("Bravo Park"));
    EXPECT_EQ(TallyStore::readActivations(conn).size(), 1);
    // Saving refreshed the rows: the same row is still the one a second save asks about.
    dlg.answer(ModalResult::mrCancel);
    save->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs.last().lines.value(2), QStringLiteral("Bravo Park"));

    // No current row: the user is told and nothing is asked or stored.
    for (const char *command : {"SaveToMyActivations1", "Delete1"}) {
        // Clearing the selection model also clears its current index, so both commands find no row
        // and show a message instead of a question.
        grid->selectionModel()->clear();
        dlg.dialogs.clear();
        dlg.messages.clear();
        window->findChild<QAction *>(QString::fromLatin1(command))->trigger();
        EXPECT_TRUE(dlg.dialogs.isEmpty()) << command;
        EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("No activation selected...")}) << command;
    }
    // Still only the one activation from the first save, and the grid keeps all three rows.
    EXPECT_EQ(TallyStore::readActivations(conn).size(), 1);
    EXPECT_EQ(window->model()->rowCount(), 3);
}

TEST_F(TallySheetTest, AClickOnARowThenDeleteAsksAboutThatRow)
{
    for (const Activation &a : {kOld, kNew, kMid})
        add(a);
    open();
    TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
    const QRect bravo = grid->visualRect(window->model()->index(1, TallyModel::PNAME));
    // A plain left click in the middle of Bravo's Name cell.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, bravo.center());
    ASSERT_EQ(window->selectedIds().size(), 1); // a click selects the row

    dlg.answer(ModalResult::mrOk);
    window->findChild<QAction *>(QStringLiteral("Delete1"))->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs.first().caption, QStringLiteral("Delete this Activation"));
    EXPECT_EQ(dlg.dialogs.first().lines.value(2), QStringLiteral("Bravo Park"));
    // After OK, the deleted row is gone from the grid.
    EXPECT_EQ(names(), (QStringList{"Charlie Park", "Alpha Park"}));
}

TEST_F(TallySheetTest, ShowsEveryActivationNewestFirstWithItsCountsAndTotals)
{
    for (const Activation &a : {kOld, kNew, kMid})
        add(a);
    open();

    EXPECT_EQ(names(), (QStringList{"Charlie Park", "Bravo Park", "Alpha Park"}));
    // The oldest row: references, name, date, and the counts in the grid's order.
    EXPECT_EQ(cell(2, TallyModel::WWFFID), QStringLiteral("VKFF-0003"));
    EXPECT_EQ(cell(2, TallyModel::POTAID), QStringLiteral("VK-0003"));
    // The grid shows dates as day.month.year.
    EXPECT_EQ(cell(2, TallyModel::ACTDATE), QStringLiteral("05.01.2023"));
    QStringList counts;
    for (int c = TallyModel::SSB; c < TallyModel::ColumnCount; ++c)
        counts << cell(2, c);
    // A zero is a blank cell; thousands are separated.
    EXPECT_EQ(counts, (QStringList{"1,234", "", "5", "", "2", "1,241", "1"}));
    EXPECT_EQ(window->model()->index(2, TallyModel::SSB).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));

    // Totals: plain numbers, summed over every row.
    EXPECT_EQ(totals(), (QStringList{"1244", "3", "12", "4", "2", "1265", "3"}));
    // Worked sums: SSB is 1234 + 10 + 0 = 1244, CW is 5 + 0 + 7 = 12, and the total is 1241 + 13 +
    // 11 = 1265. The window also keeps these sums in its fields, such as nSSB and nTotal.
    EXPECT_EQ(window->nSSB, 1244);
    EXPECT_EQ(window->nTotal, 1265);
}

TEST_F(TallySheetTest, TotalBoxesAreEmptyWhereEveryRowCountsZero)
{
    struct Case
    {
        QList<Activation> rows;
        QStringList totals; // SSB, DIGI, CW, FM, other, total, P2P
    };
    // The empty braces give a row whose counts are all zero.
    const Activation zeros{"Zero Park", "VKFF-0009", "VK-0009", "20240101", {}};
    const Activation ssbOnly{"Ssb Park", "VKFF-0008", "VK-0008", "20240102", {4, 0, 0, 0, 0, 4, 0}};
    // The cases are no rows, a row of zeros, and zeros plus an SSB-only row; only columns whose
    // sum is not zero show a number.
    const Case cases[] = {
        {{}, {"", "", "", "", "", "", ""}},
        {{zeros}, {"", "", "", "", "", "", ""}},
        {{zeros, ssbOnly}, {"4", "", "", "", "", "4", ""}},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty ACTTALLY and a newly opened window, which reads the rows
        // when it opens.
        DbQuery(conn, QStringLiteral("DELETE FROM ACTTALLY")).exec();
        for (const Activation &a : c.rows)
            add(a);
        delete window;
        open();
        EXPECT_EQ(window->model()->rowCount(), c.rows.size());
        EXPECT_EQ(totals(), c.totals) << c.rows.size();
    }
}

TEST_F(TallySheetTest, TitleClicksSortAndASecondClickReverses)
{
    for (const Activation &a : {kOld, kNew, kMid})
        add(a);
    open();
    const QStringList byDateUp{"Alpha Park", "Bravo Park", "Charlie Park"};
    const QStringList byWwffUp{"Charlie Park", "Bravo Park", "Alpha Park"}; // VKFF-0001 is Charlie
    struct Step
    {
        int column;
        QStringList order;
    };
    // Clicking a column not sorted yet sorts it ascending, and a second click reverses it. The
    // POTA numbers follow the WWFF numbers, so the POTA click gives the WWFF order; the SSB click
    // leaves the previous order in place.
    const Step steps[] = {
        {TallyModel::PNAME, byDateUp}, // names happen to run as the dates do
        {TallyModel::PNAME, {"Charlie Park", "Bravo Park", "Alpha Park"}},
        {TallyModel::WWFFID, byWwffUp},
        {TallyModel::WWFFID, byDateUp},
        {TallyModel::SSB, byDateUp}, // a count title does not sort
        {TallyModel::POTAID, byWwffUp},
        {TallyModel::ACTDATE, byDateUp},
        {TallyModel::ACTDATE, {"Charlie Park", "Bravo Park", "Alpha Park"}},
    };
    for (const Step &s : steps) {
        clickTitle(s.column);
        EXPECT_EQ(names(), s.order) << s.column;
    }
}

TEST_F(TallySheetTest, SortingKeepsTheSelectedRows)
{
    for (const Activation &a : {kOld, kNew, kMid})
        add(a);
    open();
    TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
    // selectedIds holds record ids, so after the sort the same id must still be selected, even
    // though sorting by name moves Charlie to row 2.
    grid->selectRow(0); // Charlie, the newest
    const QList<qint64> selected = window->selectedIds();
    ASSERT_EQ(selected.size(), 1);
    clickTitle(TallyModel::PNAME);
    EXPECT_EQ(window->selectedIds(), selected);
    EXPECT_EQ(grid->selectionModel()->selectedRows().first().row(), 2);
}

TEST_F(TallySheetTest, SaveAndCloseAndCancelCloseTheWindowAndStoreItsPlace)
{
    for (const char *button : {"BtnSave", "BtnCancel"}) {
        open();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TTallySheet> watch(window);
        // The move goes through the event loop before the geometry is read back, so place holds
        // what the window shows when it closes.
        window->move(123, 77);
        QCoreApplication::processEvents();
        const QRect place = window->geometry();
        child<QPushButton>(button)->click();
        // Sends the deferred delete so the window is freed here; watch turns null once that
        // happens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull()) << button;
        window = nullptr;
        // The stored place is read under the window's title, with {0, 0, 1, 1} as the fallback. A
        // non-zero x rules out the fallback, or an unmoved window, matching by chance.
        const FormPosition stored = readFormPosition(QStringLiteral("Tally Sheet"), {0, 0, 1, 1});
        EXPECT_EQ(stored, (FormPosition{place.x(), place.y(), place.width(), place.height()})) << button;
        EXPECT_NE(place.x(), 0) << button;
    }
}

TEST_F(TallySheetTest, DeleteRemovesTheCurrentOrTheSelectedRowsAfterAsking)
{
    // Delta's date is older than every other row's, so once it is read in it always shows last.
    const Activation late{"Delta Park", "VKFF-0004", "VK-0004", "20200101", {1, 0, 0, 0, 0, 1, 0}};
    struct Case
    {
        QList<int> selectedRows; // empty: only the current row (Bravo, row 1)
        int answer;
        QStringList namesAfter;
        QString caption;
        QStringList lines, messages;
    };
    // The padding spaces are part of the expected question lines.
    const QStringList single{"Delete this park from your tally sheet?          ", "", "Bravo Park", "",
                             "You may add it back by running the conversion again.        "};
    const QStringList multi{"Confirm delete multiple selected conversions", "Continue?"};
    const Case cases[] = {
        {{}, ModalResult::mrOk, {"Charlie Park", "Alpha Park", "Delta Park"}, "Delete this Activation", single, {}},
        // Cancel still reads the rows again: the row added meanwhile shows.
        {{},
         ModalResult::mrCancel,
         {"Charlie Park", "Bravo Park", "Alpha Park", "Delta Park"},
         "Delete this Activation",
         single,
         {}},
        {{0, 2},
         ModalResult::mrOk,
         {"Bravo Park", "Delta Park"},
         "Multi-Delete Activations",
         multi,
         {"2 transactions deleted"}},
        // Cancel ends the command: no reading again.
        {{0, 2},
         ModalResult::mrCancel,
         {"Charlie Park", "Bravo Park", "Alpha Park"},
         "Multi-Delete Activations",
         multi,
         {}},
    };
    for (const Case &c : cases) {
        DbQuery(conn, QStringLiteral("DELETE FROM ACTTALLY")).exec();
        for (const Activation &a : {kOld, kNew, kMid})
            add(a);
        delete window;
        open();
        dlg.dialogs.clear();
        dlg.messages.clear();
        TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
        // Setting the current index with Clear drops any earlier selection. The empty cases
        // therefore have a current row and nothing selected; rows 0 and 2 are Charlie and Alpha.
        grid->selectionModel()->setCurrentIndex(window->model()->index(1, TallyModel::PNAME),
                                                QItemSelectionModel::Clear);
        for (int r : c.selectedRows)
            grid->selectionModel()->select(window->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        add(late); // written elsewhere after the window opened
        dlg.answer(c.answer);

        window->findChild<QAction *>(QStringLiteral("Delete1"))->trigger();

        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs.first().caption, c.caption);
        EXPECT_EQ(dlg.dialogs.first().lines, c.lines);
        EXPECT_EQ(dlg.dialogs.first().type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(dlg.messages, c.messages);
        // After OK, or after cancelling a single-row delete, the grid reads the rows again and
        // Delta appears; cancelling a multi-row delete returns before that.
        EXPECT_EQ(names(), c.namesAfter) << c.caption.toStdString() << c.answer;
        // No delete ever names Delta, so the store always keeps it and otherwise holds just what
        // the grid shows.
        QStringList stored;
        for (const TallyStore::TallyEntry &e : TallyStore::readTally(conn))
            stored << e.name;
        stored.sort();
        QStringList shown = c.namesAfter;
        if (!shown.contains("Delta Park"))
            shown << "Delta Park";
        shown.sort();
        EXPECT_EQ(stored, shown);
        if (c.answer == ModalResult::mrOk) {
            // A completed delete leaves nothing selected.
            EXPECT_TRUE(window->selectedIds().isEmpty());
        }
        // The totals follow the rows shown.
        int total = 0;
        for (const TallyStore::TallyEntry &e : window->model()->rows())
            total += e.counts.total;
        EXPECT_EQ(window->nTotal, total);
    }
}

TEST_F(TallySheetTest, SelectClearAllSelectsEveryRowThenClears)
{
    for (const Activation &a : {kOld, kNew, kMid})
        add(a);
    open();
    // The same command selects all three rows on the first trigger and clears the selection on the
    // second.
    QAction *command = window->findChild<QAction *>(QStringLiteral("SelectClearAll1"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_EQ(window->selectedIds().size(), 3);
    command->trigger();
    EXPECT_TRUE(window->selectedIds().isEmpty());
}

TEST_F(TallySheetTest, RefreshShowsRowsWrittenSinceAndRecounts)
{
    add(kOld);
    open();
    EXPECT_EQ(totals().at(5), QStringLiteral("1241"));
    add(kNew);
    // A row written after opening does not show until Refresh.
    EXPECT_EQ(window->model()->rowCount(), 1);
    window->findChild<QAction *>(QStringLiteral("Refresh1"))->trigger();
    EXPECT_EQ(names(), (QStringList{"Charlie Park", "Alpha Park"}));
    // After Refresh, SSB is 1234 + 10 = 1244 and the total is 1241 + 13 = 1254; FM sums to zero
    // and shows blank.
    EXPECT_EQ(totals(), (QStringList{"1244", "3", "5", "", "2", "1254", "1"}));
}

TEST_F(TallySheetTest, ThePopupMenuListsItsCommandsInOrder)
{
    open();
    QMenu *menu = child<TvexaGrid>("vexaGrid1")->popupMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    // Separators are written as "-", so commands and separators are compared in one list; "&&" is
    // Qt's escaped ampersand.
    for (QAction *a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"Export for Park-fest Tally", "-", "Delete", "Refresh", "eQSL Msg to ClipBoard",
                                     "Select/Clear All", "-", "Save to My Activations", "Save && Close"}));
}

TEST_F(TallySheetTest, ExportWritesEveryRowToTallySheetCsvInTheExportFolder)
{
    // An empty WWFF id and a double quote inside the name exercise the export's quoting.
    const Activation quotedName{"O\"Brien Park", "", "K-0001", "20240229", {0, 2, 0, 0, 0, 2, 0}};
    add(kOld);
    add(quotedName);
    QTemporaryDir exportDir;
    settings().srExportDir = exportDir.path();
    const QString path = exportDir.path() + QStringLiteral("/TallySheet.csv");
    // A longer old file already sits at the export path; the exact content check below fails if
    // the export leaves that file's tail behind.
    writeFileBytes(path, QByteArray("an older export that is longer than the new one\r\n").repeated(40));
    open();

    window->findChild<QAction *>(QStringLiteral("ExportforParkfestTally1"))->trigger();

    const QList<TallyStore::TallyEntry> rows = TallyStore::readTally(conn);
    ASSERT_EQ(rows.size(), 2);
    // The database assigns the ids, so each row's id is found by its name.
    const qint64 oldId = rows[0].name == QStringLiteral("Alpha Park") ? rows[0].id : rows[1].id;
    const qint64 quotedId = rows[0].name == QStringLiteral("Alpha Park") ? rows[1].id : rows[0].id;
    // Text fields are quoted with inner quotes doubled, and numbers and dates are bare, with dates
    // as year.month.day. OTHERCONTACTS comes last here, although the grid shows Other before
    // Total. Every line ends in CRLF, the last one included.
    QStringList expected{"ID,WWFFID,POTAID,PNAME,ACTDATE,SSBCONTACTS,DIGICONTACTS,CWCONTACTS,FMCONTACTS,"
                         "TOTALCONTACTS,P2PCONTACTS,OTHERCONTACTS"};
    for (const auto &e : rows)
        expected
            << (e.id == oldId
                    ? QStringLiteral("%1,\"VKFF-0003\",\"VK-0003\",\"Alpha Park\",2023.01.05,1234,0,5,0,1241,1,2")
                          .arg(oldId)
                    : QStringLiteral("%1,\"\",\"K-0001\",\"O\"\"Brien Park\",2024.02.29,0,2,0,0,2,0,0").arg(quotedId));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The message text is matched exactly as the window shows it.
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Tally Sheet as been exported to\r\n") + path});

    // A folder that is not there: the error goes to the caller, nothing is shown.
    settings().srExportDir = exportDir.path() + QStringLiteral("/missing");
    // The handler is called directly so the AppError reaches the test; the message count stays at
    // one.
    EXPECT_THROW(window->ExportforParkfestTally1Click(), AppError);
    EXPECT_EQ(dlg.messages.size(), 1);
}

TEST_F(TallySheetTest, SaveToMyActivationsStoresTheCurrentOrTheSelectedRowsOnce)
{
    struct Case
    {
        QList<int> selectedRows; // empty: only the current row (Bravo, row 1)
        int answer;
        int times;               // how often the command runs
        QStringList activations; // names in LSACTVNS afterwards, sorted
        QString caption;
        QStringList lines, messages;
    };
    const QStringList single{"Save this activation to My Activations?          ", "", "Bravo Park", ""};
    const QStringList multi{"Confirm save multiple selected conversions", "to My Activations.....", "Continue?"};
    const Case cases[] = {
        {{}, ModalResult::mrOk, 2, {"Bravo Park"}, "Save this Activation", single, {}},
        {{}, ModalResult::mrCancel, 1, {}, "Save this Activation", single, {}},
        {{0, 2},
         ModalResult::mrOk,
         1,
         {"Alpha Park", "Charlie Park"},
         "Save Selected Items to My Activations",
         multi,
         {"2 activations saved"}},
        {{0, 2}, ModalResult::mrCancel, 1, {}, "Save Selected Items to My Activations", multi, {}},
    };
    for (const Case &c : cases) {
        DbQuery(conn, QStringLiteral("DELETE FROM ACTTALLY")).exec();
        DbQuery(conn, QStringLiteral("DELETE FROM LSACTVNS")).exec();
        for (const Activation &a : {kOld, kNew, kMid})
            add(a);
        delete window;
        open();
        dlg.dialogs.clear();
        dlg.messages.clear();
        // The current row and the selection are set again before each run, since a save refreshes
        // the rows.
        for (int run = 0; run < c.times; ++run) {
            TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
            grid->selectionModel()->setCurrentIndex(window->model()->index(1, TallyModel::PNAME),
                                                    QItemSelectionModel::Clear);
            for (int r : c.selectedRows)
                grid->selectionModel()->select(window->model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            dlg.answer(c.answer);
            window->findChild<QAction *>(QStringLiteral("SaveToMyActivations1"))->trigger();
        }
        // Every run asks, including the second save of the same row.
        ASSERT_EQ(dlg.dialogs.size(), c.times);
        EXPECT_EQ(dlg.dialogs.first().caption, c.caption);
        EXPECT_EQ(dlg.dialogs.first().lines, c.lines);
        EXPECT_EQ(dlg.messages, c.messages);
        // The column indexes below follow this column list: 5 is CW, 6 is the total and 7 is P2P.
        DbQuery q(conn, QStringLiteral("SELECT PNAME, WWFFID, POTAID, ACTDATE, SSBCONTACTS, CWCONTACTS, TOTALCONTACTS, "
                                       "P2PCONTACTS FROM LSACTVNS ORDER BY PNAME"));
        q.exec();
        QStringList stored;
        while (q.next()) {
            stored << q.value(0).toString();
            // Bravo's fields carried over: the date comes from "20231120", CW is 7, the total is
            // 11 and P2P is 2.
            if (q.value(0).toString() == QStringLiteral("Bravo Park")) {
                EXPECT_EQ(q.value(1).toString(), QStringLiteral("VKFF-0002"));
                EXPECT_EQ(q.value(2).toString(), QStringLiteral("VK-0002"));
                EXPECT_EQ(q.value(3).toDate(), QDate(2023, 11, 20));
                EXPECT_EQ(q.value(5).toInt(), 7);
                EXPECT_EQ(q.value(6).toInt(), 11);
                EXPECT_EQ(q.value(7).toInt(), 2);
            }
        }
        // Even after two OK saves of Bravo, the table holds it once.
        EXPECT_EQ(stored, c.activations) << c.caption.toStdString() << c.answer;
        EXPECT_EQ(window->model()->rowCount(), 3); // the tally itself is untouched
    }
}

TEST_F(TallySheetTest, TheClipboardCommandCopiesTheParkOnlyOnTheMakersComputers)
{
    add(kMid);
    open();
    QMenu *menu = child<TvexaGrid>("vexaGrid1")->popupMenu();
    QAction *command = window->findChild<QAction *>(QStringLiteral("eQSLMsgtoClipBoard1"));
    ASSERT_NE(command, nullptr);
    // The first case's expected visibility depends on this computer's own network name. The second
    // list always includes that name, and an empty list never matches.
    const QString here = TdmLocalStore::GetComputerNetName();
    const QPair<QString, bool> cases[] = {
        {QStringLiteral("CRANE,MAPLE"), here == QStringLiteral("CRANE") || here == QStringLiteral("MAPLE")},
        {QStringLiteral("CRANE,") + here, true},
        {QString(), false}};
    for (const auto &[names, visible] : cases) {
        settings().srMakerComputers = names;
        // Emitting aboutToShow runs the menu's update as if it opened, which sets the command's
        // visibility from the setting.
        emit menu->aboutToShow();
        EXPECT_EQ(command->isVisible(), visible) << names.toStdString();
    }
    child<TvexaGrid>("vexaGrid1")->setCurrentIndex(window->model()->index(0, TallyModel::PNAME));
    QGuiApplication::clipboard()->clear();
    command->trigger();
    // The copied text is the current row's name, its WWFF id in brackets, a slash, then its POTA
    // id in brackets.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bravo Park (VKFF-0002)/(VK-0002)"));
}

TEST_F(TallySheetTest, TheMainWindowsCommandOpensItOnceAndBringsItBack)
{
    add(kNew);
    // StartedShell starts the main window over the same database and connection; if the shell is
    // null, the dialog messages are printed to show why it did not start.
    StartedShell started(*db, conn, QStringLiteral("tally-sheet"));
    TfrmShell *shell = started.shell();
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *command = started.command("ContactTallySheet1");
    ASSERT_NE(command, nullptr);

    command->trigger();
    // The window the command made; made counts how many windows the maker has built.
    TTallySheet *first = heldWindow(shell->toolWindows().tallySheet, started.maker.tallySheet);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(started.maker.made, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->model()->rowCount(), 1);
    EXPECT_EQ(first->model()->index(0, TallyModel::PNAME).data().toString(), QStringLiteral("Charlie Park"));

    // It opens clear of the main window's menu and tool bar.
    EXPECT_FALSE(first->frameGeometry().intersects(menuAndToolBarOf(shell)));

    // expectHelpPage checks that the window's help opens the given page number.
    started.expectHelpPage(first, 1399);
    // The main window's "save and close" of its editors closes and frees it.
    started.expectOpenedOnceAndBroughtBack("ContactTallySheet1", ToolWindow::TallySheet, [shell](QWidget *) {
        // The closing step the helper uses between openings; it goes through the window the main
        // window holds.
        shell->toolWindows().tallySheet.get()->BtnSaveClick();
    });
}

} // namespace
