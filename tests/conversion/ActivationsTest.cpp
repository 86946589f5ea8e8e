// The activation history window over a real embedded database, and the main window's command
// that opens it.
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TallyWindowFixture.h"
#include "TempDb.h"
#include "ToolWindowFixture.h"
#include "WindowLayout.h"
#include "conversion/TallyStore.h"
#include "conversion/ui/Activations.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One history row as the tests write it; add turns the four strings into the stored row, with the
// date read at midnight.
struct Activation
{
    const char *name, *wwff, *pota, *date; // date as "yyyy-MM-dd"
    // Counts in the order SSB, DIGI, CW, FM, other, total, P2P, which is also the order of the
    // window's count columns from SSB on.
    ContactCounts counts;
};

// SSB, DIGI, CW, FM, other, total, P2P
const Activation kOld{"Alpha Park", "VKFF-0003", "VK-0003", "2023-01-05", {1234, 0, 5, 0, 2, 1241, 1}};
// By name the three rows sort Alpha, Bravo, Charlie, which is also their date order, while their
// WWFF and POTA numbers run the other way, so every sort in the title test gives one of just two
// orders.
const Activation kNew{"Charlie Park", "VKFF-0001", "VK-0001", "2024-03-01", {10, 3, 0, 0, 0, 13, 0}};
const Activation kMid{"Bravo Park", "VKFF-0002", "VK-0002", "2023-11-20", {0, 0, 7, 4, 0, 11, 2}};

// Sorted so that the comparison does not depend on the order in which the database returns rows.
QStringList storedNames(const QList<TallyStore::TallyEntry> &rows)
{
    QStringList out;
    for (const TallyStore::TallyEntry &e : rows)
        out << e.name;
    out.sort();
    return out;
}

class ActivationsTest : public TallyWindowFixture<TActivations>
{
protected:
    ActivationsTest() : TallyWindowFixture("activations") {}

    // The date string must be "yyyy-MM-dd" for the ISO parse to succeed.
    void add(const Activation &a)
    {
        TallyStore::SaveToLSActvns(
            conn, QString::fromUtf8(a.wwff), QString::fromUtf8(a.pota), QString::fromUtf8(a.name),
            QDateTime(QDate::fromString(QString::fromUtf8(a.date), Qt::ISODate), QTime(0, 0)), a.counts);
    }
    // Only the history table is emptied, so tally rows a test wrote beforehand survive. The window
    // is rebuilt after the rows are written, so the new window lists exactly these rows.
    void reset(const QList<Activation> &rows)
    {
        DbQuery(conn, QStringLiteral("DELETE FROM LSACTVNS")).exec();
        for (const Activation &a : rows)
            add(a);
        // On the first call window is still null, and deleting null does nothing.
        delete window;
        window = new TActivations(conn);
        window->show();
    }
};

TEST_F(ActivationsTest, TheWindowHasItsOwnCaptionsAndCommands)
{
    reset({});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Activations"));
    EXPECT_EQ(window->minimumSize(), QSize(635, 170));
    EXPECT_EQ(child("lblTitle")->text(), QStringLiteral("Activation History"));
    // The doubled ampersand is how Qt shows a literal "&" in button text.
    EXPECT_EQ(child<QPushButton>("BtnSave")->text(), QStringLiteral("Save && Close"));
    EXPECT_EQ(child<QPushButton>("BtnCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>("BtnHelp")->text(), QStringLiteral("&Help"));
    TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
    EXPECT_TRUE(grid->isColumnHidden(TallyModel::ID));
    // The design's widths, wider where the title needs it in this font.
    QHeaderView *header = grid->horizontalHeader();
    // Each width is the design's or the title's size hint, whichever is larger. If the title needs
    // 80, the column is 80; if it needs 50, the column is 67.
    EXPECT_EQ(header->sectionSize(TallyModel::WWFFID), std::max(67, header->sectionSizeHint(TallyModel::WWFFID)));
    EXPECT_EQ(header->sectionSize(TallyModel::ACTDATE), std::max(70, header->sectionSizeHint(TallyModel::ACTDATE)));
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(TallyModel::PNAME), QHeaderView::Stretch);

    QMenu *menu = grid->popupMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    // Separators are recorded as "-" so the expected list also checks where the separator falls.
    for (QAction *a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions,
              (QStringList{"Delete", "Refresh", "eQSL Msg to ClipBoard", "Select/Clear All", "-", "Save && Close"}));
    // An empty history: seven empty total boxes.
    EXPECT_EQ(totals(), (QStringList{"", "", "", "", "", "", ""}));
}

TEST_F(ActivationsTest, ShowsTheHistoryRowsNewestFirstWithTheirCountsAndTotals)
{
    // A tally row is no activation: it stays out of this window.
    TallyStore::SaveToTally(conn, QStringLiteral("Tally Only Park"), QStringLiteral("VKFF-0099"),
                            QStringLiteral("VK-0099"), QStringLiteral("20250101"), {1, 0, 0, 0, 0, 1, 0});
    // The rows go in out of date order; the window must still list them newest first.
    reset({kOld, kNew, kMid});

    EXPECT_EQ(names(), (QStringList{"Charlie Park", "Bravo Park", "Alpha Park"}));
    EXPECT_EQ(cell(2, TallyModel::WWFFID), QStringLiteral("VKFF-0003"));
    EXPECT_EQ(cell(2, TallyModel::POTAID), QStringLiteral("VK-0003"));
    // The ISO date 2023-01-05 shows as 05.01.2023.
    EXPECT_EQ(cell(2, TallyModel::ACTDATE), QStringLiteral("05.01.2023"));
    QStringList counts;
    // The seven count columns run from SSB to the model's last column.
    for (int c = TallyModel::SSB; c < TallyModel::ColumnCount; ++c)
        counts << cell(2, c);
    // In a row, a zero count shows as an empty cell and 1234 shows grouped as 1,234.
    EXPECT_EQ(counts, (QStringList{"1,234", "", "5", "", "2", "1,241", "1"}));
    // Totals are column sums shown without grouping. SSB is 1234+10+0 = 1244, and the total column
    // is 1241+13+11 = 1265.
    EXPECT_EQ(totals(), (QStringList{"1244", "3", "12", "4", "2", "1265", "3"}));
}

TEST_F(ActivationsTest, ColumnsShowTheirWholeTextInTheFontInUse)
{
    // Counts up to 32767 and a long park name make the widest cells the columns must hold.
    const Activation big{"Kosciuszko National Park",
                         "VKFF-0269",
                         "AU-0014",
                         "2024-12-31",
                         {32767, 28888, 27777, 26666, 25555, 32000, 24444}};
    reset({kOld, big, kMid});
    expectEveryCellFits(child<TvexaGrid>("vexaGrid1"));
}

TEST_F(ActivationsTest, TitleClicksSortAndASecondClickReverses)
{
    reset({kOld, kNew, kMid});
    const QStringList up{"Alpha Park", "Bravo Park", "Charlie Park"};
    const QStringList down{"Charlie Park", "Bravo Park", "Alpha Park"};
    // Steps run in turn on the same window. A first click on a new title sorts ascending, so
    // WWFFID gives Charlie first, which is the name order reversed. The TOTAL click leaves the
    // previous order standing.
    const QPair<int, QStringList> steps[] = {
        {TallyModel::PNAME, up},    {TallyModel::PNAME, down}, {TallyModel::WWFFID, down}, // VKFF-0001 is Charlie
        {TallyModel::WWFFID, up},   {TallyModel::TOTAL, up}, // a count title does not sort
        {TallyModel::POTAID, down}, {TallyModel::ACTDATE, up}, {TallyModel::ACTDATE, down},
    };
    for (const auto &[column, order] : steps) {
        clickTitle(column);
        EXPECT_EQ(names(), order) << column;
    }
}

TEST_F(ActivationsTest, DeleteRemovesHistoryRowsOnlyAfterAsking)
{
    struct Case
    {
        // The current row is always set to row 1, whatever is selected.
        QList<int> selectedRows; // empty: only the current row (Bravo, row 1)
        int answer;
        QStringList namesAfter;
        QString caption;
        QStringList lines, messages;
    };
    // Dialog lines are compared exactly, trailing spaces included.
    const QStringList single{"Delete this park from your activations history?          ", "", "Bravo Park", "",
                             "You may add it back by running the conversion again.        "};
    const QStringList multi{"Confirm delete multiple selected conversions", "Continue?"};
    const Case cases[] = {
        {{}, ModalResult::mrOk, {"Charlie Park", "Alpha Park"}, "Delete this Activation", single, {}},
        {{}, ModalResult::mrCancel, {"Charlie Park", "Bravo Park", "Alpha Park"}, "Delete this Activation", single, {}},
        {{0, 2}, ModalResult::mrOk, {"Bravo Park"}, "Multi-Delete Activations", multi, {"2 activations deleted"}},
        {{0, 2},
         ModalResult::mrCancel,
         {"Charlie Park", "Bravo Park", "Alpha Park"},
         "Multi-Delete Activations",
         multi,
         {}},
    };
    for (const Case &c : cases) {
        // The tally sheet is refilled with the same three parks each time, with dashes dropped
        // from the date. A later check proves the delete never touches it.
        DbQuery(conn, QStringLiteral("DELETE FROM ACTTALLY")).exec();
        // The same parks on the tally sheet: a delete here never reaches them.
        for (const Activation &a : {kOld, kNew, kMid})
            TallyStore::SaveToTally(conn, QString::fromUtf8(a.name), QString::fromUtf8(a.wwff),
                                    QString::fromUtf8(a.pota), QString::fromUtf8(a.date).remove(QLatin1Char('-')),
                                    a.counts);
        // Rebuilt every time because an earlier case may have deleted history rows.
        reset({kOld, kNew, kMid});
        // Dialogs and messages left by earlier cases are dropped, so the checks see only this
        // delete.
        dlg.dialogs.clear();
        dlg.messages.clear();
        TvexaGrid *grid = child<TvexaGrid>("vexaGrid1");
        // Clear leaves no row selected, so with no selectedRows the delete can reach only the
        // current row, Bravo.
        grid->selectionModel()->setCurrentIndex(window->model()->index(1, TallyModel::PNAME),
                                                QItemSelectionModel::Clear);
        // Rows 0 and 2 (Charlie and Alpha) are selected as whole rows; Bravo, the current row,
        // stays unselected and is the one survivor.
        for (int r : c.selectedRows)
            grid->selectionModel()->select(window->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg.answer(c.answer);

        window->findChild<QAction *>(QStringLiteral("Delete1"))->trigger();

        const std::string what = c.caption.toStdString() + " " + std::to_string(c.answer);
        // Each case asks exactly once, whether the answer is OK or Cancel.
        ASSERT_EQ(dlg.dialogs.size(), 1) << what;
        EXPECT_EQ(dlg.dialogs.first().caption, c.caption) << what;
        EXPECT_EQ(dlg.dialogs.first().lines, c.lines) << what;
        EXPECT_EQ(dlg.dialogs.first().type, TMsgDlgType::mtConfirmation) << what;
        // Only a confirmed multi-row delete reports a count. A single delete and any cancel add no
        // message.
        EXPECT_EQ(dlg.messages, c.messages) << what;
        EXPECT_EQ(names(), c.namesAfter) << what;
        QStringList sorted = c.namesAfter;
        sorted.sort();
        EXPECT_EQ(storedNames(TallyStore::readActivations(conn)), sorted) << what;
        EXPECT_EQ(storedNames(TallyStore::readTally(conn)), (QStringList{"Alpha Park", "Bravo Park", "Charlie Park"}))
            << what;
        // The window's total must match its remaining rows. Deleting Charlie and Alpha leaves
        // Bravo alone, so nTotal is 11.
        int total = 0;
        for (const TallyStore::TallyEntry &e : window->model()->rows())
            total += e.counts.total;
        EXPECT_EQ(window->nTotal, total) << what;
    }
}

TEST_F(ActivationsTest, ClosingStoresItsPlaceUnderItsCaption)
{
    reset({});
    // With this attribute, Cancel frees the window, which the QPointer then shows as null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TActivations> watch(window);
    window->move(141, 59);
    // Lets the move take effect before the geometry is read.
    QCoreApplication::processEvents();
    const QRect place = window->geometry();
    child<QPushButton>("BtnCancel")->click();
    // Delivers the deletion that closing posted, so the window is really gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // The window is already freed; clearing the pointer keeps reset or the fixture from deleting
    // it again.
    window = nullptr;
    // The place stored under the caption must equal the geometry read just before closing.
    EXPECT_EQ(readFormPosition(QStringLiteral("Activations"), {0, 0, 1, 1}),
              (FormPosition{place.x(), place.y(), place.width(), place.height()}));
}

TEST_F(ActivationsTest, TheMainWindowsCommandOpensItOnceAndBringsItBack)
{
    add(kNew);
    StartedShell started(*db, conn, QStringLiteral("activations"));
    TfrmShell *shell = started.shell();
    // On failure, the dialogs' messages are printed, joined by "|".
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *command = started.command("ActivationHiistory1");
    ASSERT_NE(command, nullptr);

    command->trigger();
    TActivations *first = heldWindow(shell->toolWindows().activations, started.maker.activations);
    ASSERT_NE(first, nullptr);
    // The first trigger makes exactly one window.
    EXPECT_EQ(started.maker.made, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->model()->rowCount(), 1);
    EXPECT_EQ(first->model()->index(0, TallyModel::PNAME).data().toString(), QStringLiteral("Charlie Park"));

    started.expectHelpPage(first, 1433);
    // Closed, it is freed; the command makes a new one.
    started.expectOpenedOnceAndBroughtBack("ActivationHiistory1", ToolWindow::Activations,
                                           [](QWidget *w) { w->close(); });
}

} // namespace
