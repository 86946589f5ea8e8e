// The park list window and the contact history window, offscreen, over a real park list.
#include "ParkFixture.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "Wait.h"
#include "WindowLayout.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/DuplicateAudit.h"
#include "reference/ParkListPages.h"
#include "reference/ui/ContactHistory.h"
#include "reference/ui/ParkList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Runs the query and returns column 0 of its first row, or an invalid QVariant when no row comes
// back; every COUNT(*) and single-field SELECT in these tests reads its result through this.
QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    DbQuery q(db, sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Runs a statement whose result is never read. The tests use it to seed or change rows behind the
// window's back, then call refresh() or read the database directly.
void exec(const QSqlDatabase &db, const QString &sql)
{
    DbQuery(db).exec(sql);
}

// Each test gets its own temporary database loaded with the park fixture, a settings sandbox,
// scripted dialogs and a recording URL opener. Questions and browser launches are therefore
// captured instead of shown, and the tests queue answers in dlg before triggering actions.
class ParkListWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fakes are installed before any window exists, so every dialog or link a window
        // raises, even while loading, lands in dlg or urls.
        setDialogPresenter(&dlg);
        setUrlOpener(&urls);
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("park-list-window"));
        loadParkFixture(conn);
    }
    void TearDown() override
    {
        // The window is deleted before the fakes are cleared, so anything it raises while being
        // destroyed still reaches them. Deleting a null pointer does nothing, so a test that never
        // opened a window is unaffected.
        delete window;
        setUrlOpener(nullptr);
        setDialogPresenter(nullptr);
    }
    // Builds a park list window over the test connection, sets its prefix and region, loads the
    // data and shows it. The old pointer is simply overwritten, so callers delete the previous
    // window first, as the loops below do.
    TParkAdmin *open(const char *prefix, const char *region = "", ParkListHooks hooks = {})
    {
        window = new TParkAdmin(conn, std::move(hooks));
        // With delete-on-close off, window->close() leaves the object alive. Tests can then check
        // what closing wrote to settings and delete the window themselves.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setMaster(QString::fromLatin1(prefix), QString::fromLatin1(region));
        window->OpenData();
        window->show();
        return window;
    }
    // Finds a named child of the current window. A missing child records a failure naming it but
    // still returns null, so a caller that goes on to use it crashes instead of failing softly.
    template<class W = QWidget>
    W *child(const char *name) const
    {
        W *w = window->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    TvexaGrid *grid() const { return child<TvexaGrid>("vexaGrid1"); }
    QString countText() const { return child<QLabel>("stParksInView")->text(); }
    // Adds the whole row of each id to the grid selection without clearing earlier selections. The
    // index is taken in column 1 and the Rows flag widens it to the full row.
    void select(std::initializer_list<qint64> ids)
    {
        for (qint64 id : ids)
            grid()->selectionModel()->select(window->query()->index(window->query()->rowOfId(id), 1),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Counts TOLVARLINK rows that match a raw SQL condition. It reads the database, not the
    // window's query, so it sees only what was really written.
    int countWhere(const char *condition)
    {
        return scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ") + QString::fromLatin1(condition))
            .toInt();
    }

    // Declared first, so it is destroyed last, after the database and the fakes.
    SettingsSandbox box;
    ScriptedDialogs dlg;
    RecordingUrlOpener urls;
    // Owns the temporary database; conn is a connection opened on it under a per-fixture name.
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    TParkAdmin *window = nullptr;
};

TEST_F(ParkListWindowTest, OpensWithAPrefixAndReturnsToTheLastPark)
{
    // Park 5 is set as the remembered park. The region and favourites filters are set on only to
    // show that opening with a prefix turns them off.
    settings().irLastTolva = 5;
    settings().bmFilterRegion = true;
    settings().bmFilterFavourites = true;
    settings().bmFilterNotes = false;
    open("K");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Park Listing/Pairing"));
    EXPECT_EQ(window->minimumSize(), QSize(635, 170));
    EXPECT_FALSE(settings().bmFilterRegion);
    EXPECT_FALSE(settings().bmFilterFavourites);
    EXPECT_TRUE(settings().bmParkSearch);
    EXPECT_TRUE(child<QCheckBox>("cbSearchActive")->isChecked());
    EXPECT_FALSE(child<QComboBox>("cbSearchingLinks")->isVisible());
    EXPECT_EQ(child<QComboBox>("cbSearchingLinks")->currentIndex(), 2);
    EXPECT_EQ(child<QPushButton>("BtnSave")->text(), QStringLiteral("Save && Close"));
    // The label pads the count with spaces and groups thousands, as the static case shows: 20345
    // becomes " 20,345 Park(s) in View ".
    EXPECT_EQ(countText(), QStringLiteral(" %1 Park(s) in View ").arg(fixtureParkCount(QStringLiteral("K"))));
    EXPECT_EQ(TParkAdmin::parksInViewText(20345), QStringLiteral(" 20,345 Park(s) in View "));
    EXPECT_EQ(window->currentParkId(), 5);
    // Data columns 1 to 7 are visible and column 0 stays hidden.
    for (int c : {1, 2, 3, 4, 5, 6, 7})
        EXPECT_FALSE(grid()->isColumnHidden(c)) << c;
    EXPECT_TRUE(grid()->isColumnHidden(0));
    const QAbstractItemModel *m = grid()->model();
    EXPECT_EQ(m->headerData(ParkListQuery::WWFFID, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("World Wide Flora & Fauna ID\nred bar=Activated\nblue bar=Hunted"));
    EXPECT_EQ(m->headerData(ParkListQuery::GRIDSQUARE, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Park Gridsquare\norange bar=Spot Recorded"));
    EXPECT_TRUE(m->headerData(ParkListQuery::REGION, Qt::Horizontal, Qt::ToolTipRole).isNull());
    // The reference column gets at least 75 px, while the name column stretches to fill the
    // remaining width.
    EXPECT_GE(grid()->horizontalHeader()->sectionSize(ParkListQuery::WWFFID), 75);
    EXPECT_EQ(grid()->horizontalHeader()->sectionResizeMode(ParkListQuery::PNAME), QHeaderView::Stretch);

    // Closing keeps the current park; the next opening returns to it.
    window->locate(42);
    window->close();
    EXPECT_EQ(settings().irLastTolva, 42);
    delete window;
    open("K");
    EXPECT_EQ(window->currentParkId(), 42);
    // A park no longer listed: the first row.
    window->close();
    // Park 42 is deleted underneath while it is the remembered park, so the next open cannot find
    // it and falls back to row 0.
    exec(conn, QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=42"));
    delete window;
    open("K");
    EXPECT_EQ(window->currentParkId(), window->query()->row(0)->id);
}

TEST_F(ParkListWindowTest, TheBoxUpperCasesLetterForLetter)
{
    // A real German park name: Qt's full upper case would make "ß" "SS", which it does not hold.
    insertTestPark(conn, 9001, "K", "KFF-9001", "K-9001", "Naturpark Großer Arber");
    open("K");
    auto *box = child<QLineEdit>("seSearchingLinks");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("großer"));
    EXPECT_EQ(box->text(), QStringLiteral("GROßER"));
    // The reread runs once the event loop turns, so the test waits until only the inserted park is
    // counted.
    ASSERT_TRUE(waitUntil([&] { return window->query()->totalCount() == 1; }));
    EXPECT_EQ(window->query()->row(0)->id, 9001);
}

TEST_F(ParkListWindowTest, SearchesAsTheUserTypes)
{
    open("K");
    const int all = window->query()->totalCount();
    auto *box = child<QLineEdit>("seSearchingLinks");
    box->setFocus();
    // Two characters are below the refine length, so the list is not narrowed yet.
    QTest::keyClicks(box, QStringLiteral("ri"));
    EXPECT_EQ(box->text(), QStringLiteral("RI"));
    EXPECT_EQ(window->query()->totalCount(), all);
    // Rereads are counted only from the third letter on, to show that the keystroke that reaches
    // the refine length causes exactly one reread.
    int rereads = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window->query(), &ParkListQuery::rowsReread, [&] { ++rereads; });
    QTest::keyClicks(box, QStringLiteral("v"));
    // The expected count comes from the fixture: K parks whose name contains "riv" in any case.
    // There must be more than one so that the Down key below has a second row to move to.
    int expected = 0;
    for (const FixturePark &p : fixtureParks())
        expected += p.prefix == QLatin1String("K") && p.name.contains(QStringLiteral("riv"), Qt::CaseInsensitive);
    ASSERT_GT(expected, 1);
    // The list is read as soon as the event loop runs again, with no pause first.
    ASSERT_TRUE(waitUntil([&] { return window->query()->totalCount() == expected; }));
    EXPECT_EQ(rereads, 1);
    QObject::disconnect(counting);
    EXPECT_EQ(countText(), QStringLiteral(" %1 Park(s) in View ").arg(expected));
    for (int r = 0; r < expected; ++r)
        EXPECT_TRUE(window->query()->row(r)->name.contains(QStringLiteral("RIV"), Qt::CaseInsensitive));
    // Another column's search starts empty; the name's text comes back with the name.
    window->query()->setOrdering(2);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(window->query()->totalCount(), all);
    window->query()->setOrdering(3);
    EXPECT_EQ(box->text(), QStringLiteral("RIV"));
    EXPECT_EQ(window->query()->totalCount(), expected);
    // Arrow keys in the box move through the list.
    const qint64 first = window->currentParkId();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_NE(window->currentParkId(), first);
    EXPECT_EQ(window->currentParkId(), window->query()->row(1)->id);

    // clearSearch empties the box and restores the full count before the Enter case.
    window->clearSearch();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(window->query()->totalCount(), all);
    // Enter applies a text shorter than the refine length at once.
    QTest::keyClicks(box, QStringLiteral("ri"));
    EXPECT_EQ(window->query()->totalCount(), all);
    // Enter forces the two-letter text to apply. "ri" matches every name that "riv" matches, so
    // the count lies between expected and all.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_LT(window->query()->totalCount(), all);
    EXPECT_GE(window->query()->totalCount(), expected);
    // The filter is re-applied directly on the query so the next step has an active condition to
    // drop.
    window->clearSearch();
    window->query()->applySearchText(QStringLiteral("RIV"));

    // Unchecking "Search Active" drops the condition; typing then changes nothing.
    child<QCheckBox>("cbSearchActive")->click();
    EXPECT_FALSE(settings().bmParkSearch);
    EXPECT_EQ(window->query()->totalCount(), all);
    // With search inactive, typed text no longer narrows the list.
    QTest::keyClicks(box, QStringLiteral("ER"));
    EXPECT_EQ(window->query()->totalCount(), all);

    // A title click orders by the column; the hidden combo box follows.
    QHeaderView *header = grid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(window->query()->ordering(), 2);
    EXPECT_EQ(child<QComboBox>("cbSearchingLinks")->currentIndex(), 1);
}

TEST_F(ParkListWindowTest, FlagsOneParkOrTheSelectedOnes)
{
    open("K");
    window->locate(7);
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET TODO=NULL WHERE ID=7"));
    action("oggleActionFlag1")->trigger();
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT TODO FROM TOLVARLINK WHERE ID=7")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(window->currentParkId(), 7);
    const auto bars = ParkListDelegate::bars(*window->currentPark(), ParkListQuery::PNAME);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].colour, QColor(255, 0, 0));
    EXPECT_EQ(bars[0].fromRight, 10);

    // Three selected, one a favourite: cancelled first, then confirmed.
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y' WHERE ID=2"));
    window->query()->refresh();
    select({1, 2, 3});
    dlg.answer(ModalResult::mrCancel);
    action("oggleFavourite1")->trigger();
    EXPECT_EQ(countWhere("FAVOURITE='Y'"), 1);
    dlg.answer(ModalResult::mrOk);
    action("oggleFavourite1")->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs[1].caption, QStringLiteral("Toggle favourite - multiple"));
    EXPECT_EQ(dlg.dialogs[1].lines,
              QStringList({QStringLiteral("Confirm toggle multiple selected parks     "), QStringLiteral("Continue?")}));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("3 parks toggled")});
    EXPECT_EQ(countWhere("FAVOURITE='Y' AND ID IN (1, 3)"), 2);
    EXPECT_EQ(countWhere("FAVOURITE='N' AND ID=2"), 1);
    EXPECT_TRUE(window->selectedIds().isEmpty());
    // The shortcut keys, pressed in the grid.
    window->activateWindow();
    grid()->setFocus();
    window->locate(9);
    struct Key
    {
        QKeySequence key;
        const char *column;
    };
    for (const Key &k : {Key{QKeySequence(Qt::CTRL | Qt::Key_F), "FAVOURITE"}, Key{QKeySequence(Qt::CTRL | Qt::Key_R), "RECON"},
                         Key{QKeySequence(Qt::Key_F5), "TODO"}, Key{QKeySequence(Qt::CTRL | Qt::Key_A), "PACTIVE"}}) {
        SCOPED_TRACE(k.column);
        exec(conn, QStringLiteral("UPDATE TOLVARLINK SET %1='N' WHERE ID=9").arg(QString::fromLatin1(k.column)));
        QTest::keySequence(grid(), k.key);
        EXPECT_EQ(scalar(conn, QStringLiteral("SELECT %1 FROM TOLVARLINK WHERE ID=9").arg(QString::fromLatin1(k.column))).toString(),
                  QStringLiteral("Y"));
        EXPECT_TRUE(window->selectedIds().isEmpty());
    }
}

TEST_F(ParkListWindowTest, FiltersFromTheMenuKeepTheCurrentPark)
{
    // Parks 2, 3 and 5 are all in the US-AK region here, so the favourites filter shows exactly 3
    // and keeps park 3 current.
    open("K", "US-AK");
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y' WHERE ID IN (2, 3, 5)"));
    window->locate(3);
    action("FilteronFavourites1")->trigger();
    EXPECT_EQ(window->query()->totalCount(), 3);
    EXPECT_TRUE(action("FilteronFavourites1")->isChecked());
    EXPECT_EQ(window->currentParkId(), 3);
    EXPECT_EQ(countText(), QStringLiteral(" 3 Park(s) in View "));

    // The filters exclude one another: checking notes unchecks favourites. No fixture park in this
    // view has a note, so the count is 0. Triggering it again turns it off.
    action("FilteronParkNotes1")->trigger();
    EXPECT_FALSE(action("FilteronFavourites1")->isChecked());
    EXPECT_TRUE(action("FilteronParkNotes1")->isChecked());
    EXPECT_EQ(window->query()->totalCount(), 0);
    EXPECT_EQ(countText(), QStringLiteral(" 0 Park(s) in View "));
    action("FilteronParkNotes1")->trigger();

    // After this action the count equals the fixture's K parks in US-AK, worked out independently
    // below. After AllFiltersOFF the region setting is still true.
    action("ListAllforPREFIX")->trigger();
    EXPECT_EQ(action("ListAllforPREFIX")->text(), QStringLiteral("List All for PREFIX"));
    int inRegion = 0;
    for (const FixturePark &p : fixtureParks())
        inRegion += p.prefix == QLatin1String("K") && p.region == QLatin1String("US-AK");
    EXPECT_EQ(window->query()->totalCount(), inRegion);
    window->AllFiltersOFF();
    EXPECT_TRUE(settings().bmFilterRegion);

    // Select All/Clear All.
    action("SelectAllClearAll1")->trigger();
    EXPECT_EQ(window->selectedIds().size(), inRegion);
    action("SelectAllClearAll1")->trigger();
    EXPECT_TRUE(window->selectedIds().isEmpty());
}

// A single delete asks twice: first the window's own OK/Cancel question naming the park, then the
// query's Yes/No question using designDeletePrompt(). Answers are queued in that order. Declining
// the second leaves the count unchanged.
TEST_F(ParkListWindowTest, DeletesAfterTheQuestions)
{
    open("ZL");
    const int before = window->query()->totalCount();
    const qint64 id = window->currentParkId();
    const QString name = window->currentPark()->name;

    // OK, then the query's own question declined: nothing deleted.
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrNo);
    action("Delete1")->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Delete this Park"));
    EXPECT_EQ(dlg.dialogs[0].lines, QStringList({QStringLiteral("Delete this park from your admin list?          "),
                                                 QString(), name, QString()}));
    EXPECT_EQ(dlg.dialogs[1].lines, ParkListQuery::designDeletePrompt());
    EXPECT_EQ(window->query()->totalCount(), before);

    // A cancelled multi-delete leaves every park, and the next single delete still asks twice.
    select({window->query()->row(1)->id, window->query()->row(2)->id});
    dlg.answer(ModalResult::mrCancel);
    action("Delete1")->trigger();
    EXPECT_EQ(dlg.dialogs.last().caption, QStringLiteral("Multi-Delete Parks"));
    EXPECT_EQ(window->query()->totalCount(), before);
    grid()->selectionModel()->clearSelection();
    window->locate(id);
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrYes);
    action("Delete1")->trigger();
    EXPECT_EQ(dlg.dialogs.last().lines, ParkListQuery::designDeletePrompt());
    EXPECT_EQ(window->query()->totalCount(), before - 1);
    EXPECT_EQ(countWhere(QStringLiteral("ID=%1").arg(id).toLatin1().constData()), 0);

    // Several at once, no further question.
    const qint64 a = window->query()->row(0)->id, b = window->query()->row(3)->id;
    select({a, b});
    const int shown = int(dlg.dialogs.size());
    dlg.answer(ModalResult::mrOk);
    action("Delete1")->trigger();
    EXPECT_EQ(dlg.dialogs.size(), shown + 1);
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("2 parks deleted"));
    EXPECT_EQ(window->query()->totalCount(), before - 3);
    EXPECT_EQ(window->query()->deletePrompt, ParkListQuery::designDeletePrompt());
}

TEST_F(ParkListWindowTest, ClearCommandsAskFirst)
{
    open("K");
    // One spot is unlogged (QSOLOG 0) and one is logged (QSOLOG 1).
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (1, 'KFF-0001', 'K-0001', 0)"));
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (2, 'KFF-0001', 'K-0001', 1)"));
    struct Case
    {
        const char *action, *caption;
        int answer, spotsLeft;
    };
    // The cases run in order and depend on each other: a cancelled clear leaves 2 spots, a
    // confirmed clear of spots leaves 1, and clearing the contact log then leaves 0. Each question
    // ends with "Continue?".
    for (const Case &c : {Case{"ClearResetSpots1", "Delete Spot Records", ModalResult::mrCancel, 2},
                          Case{"ClearResetSpots1", "Delete Spot Records", ModalResult::mrOk, 1},
                          Case{"ClearResetContactLog1", "Delete Contact Logs", ModalResult::mrOk, 0}}) {
        dlg.answer(c.answer);
        action(c.action)->trigger();
        EXPECT_EQ(dlg.dialogs.last().caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(dlg.dialogs.last().lines.last(), QStringLiteral("Continue?"));
        EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS")).toInt(), c.spotsLeft);
    }
    // Clear Note: no question.
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('note' AS BLOB SUB_TYPE BINARY) WHERE ID=1"));
    window->query()->refresh();
    window->locate(1);
    EXPECT_EQ(ParkListDelegate::emphasis(*window->currentPark(), ParkListQuery::PNAME), QColor(0, 0, 0));
    const int shown = int(dlg.dialogs.size());
    action("ClearNote1")->trigger();
    EXPECT_EQ(dlg.dialogs.size(), shown);
    EXPECT_FALSE(ParkListDelegate::emphasis(*window->currentPark(), ParkListQuery::PNAME).isValid());
}

TEST_F(ParkListWindowTest, OpensWebPages)
{
    open("VK");
    // Park 9001 has placeholder references (ending 0000) and coordinates; park 9002 has
    // placeholders and no coordinates. refresh() makes both visible.
    exec(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, LATITUDE, LONGITUDE) VALUES "
                              "(9001, 'VK', 'VKFF-0000', 'VK-0000', 'Mount Café & Tea', -33.5, 150.25)"));
    exec(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) VALUES "
                              "(9002, 'VK', 'VKFF-0000', 'VK-0000', 'Nowhere')"));
    window->query()->refresh();
    struct Case
    {
        qint64 id;
        const char *action, *url;
    };
    // Park 1, listed under K, has a real POTA reference, so details go to its POTA page. Park 9001
    // falls back to a map at its coordinates, printed with six decimals. The search URL writes
    // spaces as "+" and escapes "&" and the accented letter.
    const Case cases[] = {
        {1, "ShowParkDetails1", "https://pota.app/#/park/K-0001"},
        {9001, "ShowParkDetails1", "http://maps.google.com/maps/place/-33.500000,150.250000/@-33.500000,150.250000,9z"},
        {9001, "ShowMaps1", "http://maps.google.com/maps/place/-33.500000,150.250000/@-33.500000,150.250000,9z"},
        {9001, "ShowParkDetailsPnP1", "https://parksnpeaks.org/getPark.php?actPark=VK-0000"},
        {9001, "ShowParkListing1", "https://wwff.co/directory/?showRef=VKFF-0000"},
        {9001, "GoogleSearch1", "https://www.google.com/search?q=Mount+Caf%E9+%26+Tea"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // Park 1 is a K park, so the window is reopened with K. The VK cases reopen with VK only
        // when the current prefix differs.
        if (c.id == 1) {
            delete window;
            open("K");
        } else if (window->query()->prefix() != QLatin1String("VK")) {
            delete window;
            open("VK");
        }
        ASSERT_TRUE(window->locate(c.id));
        urls.urls.clear();
        action(c.action)->trigger();
        ASSERT_EQ(urls.urls.size(), 1);
        EXPECT_EQ(urls.urls[0].toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
    }
    // Neither a POTA reference nor coordinates.
    ASSERT_TRUE(window->locate(9002));
    urls.urls.clear();
    action("ShowMaps1")->trigger();
    action("ShowParkDetails1")->trigger();
    EXPECT_TRUE(urls.urls.isEmpty());
    ASSERT_FALSE(dlg.dialogs.isEmpty());
    EXPECT_EQ(dlg.dialogs.last().caption, QStringLiteral("No Park ID"));
    EXPECT_EQ(dlg.dialogs.last().type, TMsgDlgType::mtError);
    EXPECT_EQ(dlg.dialogs.last().lines.value(2), QStringLiteral("Current ID: VK-0000"));
}

TEST_F(ParkListWindowTest, PopupRulesAndHooks)
{
    struct Case
    {
        const char *prefix;
        bool pnp;
    };
    // The three Parks n Peaks actions are enabled for ZL and VK and disabled for K. The two named
    // actions are hidden for every prefix tried.
    for (const Case &c : {Case{"K", false}, Case{"ZL", true}, Case{"VK", true}}) {
        SCOPED_TRACE(c.prefix);
        delete window;
        open(c.prefix);
        window->PopupActionBar1Popup();
        for (const char *name : {"ShowParkDetailsPnP1", "ExportSelectedforParksnPeaksSubmission1",
                                 "RefreshParkdetailsfromParksnPeaks1"})
            EXPECT_EQ(action(name)->isEnabled(), c.pnp) << name;
        EXPECT_FALSE(action("RefreshthisParkfromParksnPeaks1")->isVisible());
        EXPECT_FALSE(action("POTAQSOComment1")->isVisible());
    }
    // A hook not given does nothing; a given one gets the park and the selection.
    action("SpotthisPark1")->trigger();
    QList<ParkListSelection> seen;
    ParkListHooks hooks;
    // Both hooks append to seen, so the order of entries is the order of the triggers. The spot
    // hook gets the current park and the prefix; the export hook gets the selected ids in
    // selection order.
    hooks.spotThisPark = [&](const ParkListSelection &s) { seen << s; };
    hooks.exportForPnPSubmission = [&](const ParkListSelection &s) { seen << s; };
    delete window;
    open("VK", "", hooks);
    window->locate(window->query()->row(4)->id);
    action("SpotthisPark1")->trigger();
    select({window->query()->row(1)->id, window->query()->row(2)->id});
    action("ExportSelectedforParksnPeaksSubmission1")->trigger();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].currentId, window->query()->row(4)->id);
    EXPECT_EQ(seen[0].prefix, QStringLiteral("VK"));
    EXPECT_EQ(seen[1].selectedIds, QList<qint64>({window->query()->row(1)->id, window->query()->row(2)->id}));
}

TEST_F(ParkListWindowTest, PaintsBarsAndSavesAPicture)
{
    // K-0001 / KFF-0001: hunted on WWFF, activated on POTA; a favourite spotted park.
    exec(conn, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (1, 'KFF-0001', 'W1AW')"));
    exec(conn, QStringLiteral("INSERT INTO PAPARKS (REFERENCE, ACTIVATIONS) VALUES ('K-0001', 3)"));
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (1, 'KFF-0001', 'K-0001', 1)"));
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y' WHERE ID=1"));
    open("K");
    window->resize(900, 400);
    window->query()->setOrdering(2); // by POTA reference: K-0001 first
    // Moving the current park to id 2 means row 0 is not the current row when the grid is painted.
    window->locate(2);
    const ParkRow *p = window->query()->row(0);
    ASSERT_EQ(p->id, 1);
    struct Case
    {
        int column;
        QList<QPair<QColor, int>> bars;
    };
    const Case cases[] = {{ParkListQuery::WWFFID, {{QColor(0, 0, 255), 0}}},
                          {ParkListQuery::POTAID, {{QColor(255, 0, 0), 5}}},
                          {ParkListQuery::PNAME, {{QColor(255, 128, 0), 0}}},
                          {ParkListQuery::GRIDSQUARE, {{QColor(255, 128, 0), 0}}}};
    // The 50 ms wait lets the resized grid paint before its viewport is grabbed.
    QTest::qWait(50);
    const QImage image = grid()->viewport()->grab().toImage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const auto bars = ParkListDelegate::bars(*p, c.column);
        ASSERT_EQ(bars.size(), c.bars.size());
        const QRect cell = grid()->visualRect(window->query()->index(0, c.column));
        for (int i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].colour, c.bars[i].first);
            EXPECT_EQ(bars[i].fromRight, c.bars[i].second);
            const qreal dpr = image.devicePixelRatio();
            // Each bar is sampled 2 px left of its offset from the cell's right edge, on the
            // cell's middle line, scaled by the image's device pixel ratio so high-DPI screens hit
            // the same spot.
            const QPoint at((cell.right() - c.bars[i].second - 2) * dpr, cell.center().y() * dpr);
            EXPECT_EQ(image.pixelColor(at), c.bars[i].first);
        }
    }
    EXPECT_EQ(ParkListDelegate::emphasis(*p, ParkListQuery::WWFFID), QColor(0, 0, 255));
    EXPECT_FALSE(ParkListDelegate::emphasis(*window->query()->row(window->query()->rowOfId(1)), ParkListQuery::PNAME).isValid());
    // The whole window is saved to the working directory as an image artefact; the save must
    // succeed.
    const QString picture = QDir::current().filePath(QStringLiteral("ParkList.png"));
    EXPECT_TRUE(window->grab().save(picture));
}

// The delegate's fonts and colours, selected and not.
class ProbeDelegate : public ParkListDelegate
{
public:
    using ParkListDelegate::ParkListDelegate;
    using ParkListDelegate::initStyleOption;
};

TEST_F(ParkListWindowTest, RealReferencesNotesAndSpotsShowBold)
{
    // Park 9001 has placeholder references and a note. The unlogged spot names the real POTA
    // reference VK-0001 together with a placeholder WWFF one.
    exec(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) VALUES "
                              "(9001, 'VK', 'VKFF-0000', 'VK-0000', 'Placeholder Park')"));
    exec(conn, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('n' AS BLOB SUB_TYPE BINARY) WHERE ID=9001"));
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (1, 'VKFF-0000', 'VK-0001', 0)"));
    open("VK");
    // The probe runs the delegate's style setup directly on an option, without painting.
    ProbeDelegate probe(window->query());
    const QColor highlightText = grid()->palette().color(QPalette::HighlightedText);
    struct Case
    {
        qint64 id;
        int column;
        bool selected, bold;
        QColor text; // invalid: the grid's own
    };
    // Fixture ids are taken as the park's position plus one, so the id of the park whose POTA
    // reference is VK-0001 is found by its index. Zero means it is missing.
    const qint64 vk1 = [&] {
        for (int i = 0; i < fixtureParks().size(); ++i)
            if (fixtureParks()[i].pota == QLatin1String("VK-0001"))
                return qint64(i + 1);
        return qint64(0);
    }();
    ASSERT_NE(vk1, 0);
    // Placeholder references stay plain. A note makes the name bold in the colour given. A spotted
    // real POTA reference makes the reference and the gridsquare bold in their colours. Selected
    // cells take the grid's highlighted text colour instead.
    const Case cases[] = {
        {9001, ParkListQuery::WWFFID, false, false, {}},
        {9001, ParkListQuery::POTAID, false, false, {}},
        {9001, ParkListQuery::PNAME, false, true, QColor(0, 0, 0)},
        {9001, ParkListQuery::PNAME, true, true, highlightText},
        {vk1, ParkListQuery::POTAID, false, true, QColor(0, 0, 255)},
        {vk1, ParkListQuery::POTAID, true, true, highlightText},
        {vk1, ParkListQuery::GRIDSQUARE, false, true, QColor(255, 128, 0)},
        {vk1, ParkListQuery::WWFFID, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(c.id).arg(c.column).arg(c.selected).toStdString());
        // The option starts from the grid's palette. before keeps the text colour that an invalid
        // expected colour means the delegate must leave alone.
        QStyleOptionViewItem option;
        option.initFrom(grid());
        if (c.selected)
            option.state |= QStyle::State_Selected;
        const QColor before = option.palette.color(QPalette::Text);
        probe.initStyleOption(&option, window->query()->index(window->query()->rowOfId(c.id), c.column));
        EXPECT_EQ(option.font.bold(), c.bold);
        const QColor shown = c.selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
        EXPECT_EQ(shown, c.text.isValid() ? c.text : before);
    }
}

TEST_F(ParkListWindowTest, ColumnsShowTheirWholeTextInTheFontInUse)
{
    // Bold references and bars beside them: a hunted, worked-all, activated, spotted park.
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (1, 'VKFF-0000', 'VK-0001', 1)"));
    // Activations and park QSOs are added for VK-0001 so it carries bars. VK-0002 gets long
    // negative coordinates so its cells hold long text.
    exec(conn, QStringLiteral("INSERT INTO PAPARKS (REFERENCE, ACTIVATIONS) VALUES ('VK-0001', 3)"));
    exec(conn, QStringLiteral("INSERT INTO PHPARKS (REFERENCE, QSOS) VALUES ('VK-0001', 3)"));
    exec(conn,
         QStringLiteral("UPDATE TOLVARLINK SET LATITUDE=-34.100012, LONGITUDE=-150.123456 WHERE POTAID='VK-0002'"));
    open("VK");
    // A cell counts as bold when the delegate gives it an emphasis colour. Its side room is the
    // widest bar offset plus 5 px, so text must fit beside the bars as well.
    const auto look = [this](const QModelIndex &index) {
        CellLook l;
        if (const ParkRow *p = window->query()->row(index.row())) {
            l.bold = ParkListDelegate::emphasis(*p, index.column()).isValid();
            for (const ParkListDelegate::Bar &bar : ParkListDelegate::bars(*p, index.column()))
                l.beside = std::max(l.beside, bar.fromRight + 5);
        }
        return l;
    };
    expectEveryCellFits(grid(), {look, -1, {}});
}

TEST_F(ParkListWindowTest, AClickOnAParkThenDeleteAsksAboutThatPark)
{
    open("ZL");
    const int before = window->query()->totalCount();
    const ParkRow *second = window->query()->row(1);
    ASSERT_NE(second, nullptr);
    const qint64 id = second->id;
    const QString name = second->name;
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      grid()->visualRect(window->query()->index(1, ParkListQuery::PNAME)).center());
    // One click selects exactly one row, so the Delete below is a single delete of the clicked
    // park.
    ASSERT_EQ(grid()->selectionModel()->selectedRows().size(), 1); // a click selects the row

    // Both questions are answered yes. The first names the clicked park, not row 0. No count
    // message follows, unlike a multi-delete.
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrYes);
    action("Delete1")->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Delete this Park"));
    EXPECT_EQ(dlg.dialogs[0].lines.value(2), name);
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(window->query()->totalCount(), before - 1);
    EXPECT_EQ(countWhere(QStringLiteral("ID=%1").arg(id).toLatin1().constData()), 0);
}

TEST_F(ParkListWindowTest, TheContactHistoryShowsItsWholeTextInTheFontInUse)
{
    exec(conn, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('W1AW', 'Hiram')"));
    // The band values have many digits so the history's widest text is tested.
    exec(conn, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL, QDATE, BAND, MODE, P2P) VALUES "
                              "(1, 'KFF-0001', 'VK2AAA/P', '2024-12-01', '14.2440', 'SSB', 1)"));
    exec(conn, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL, QDATE, BAND, MODE, P2P) VALUES "
                              "(2, 'KFF-0001', 'K1ABC', '2024-06-01', '10368.100', 'FT8', 0)"));
    open("K");
    window->locate(1);
    action("ViewQSOHistory1")->trigger();
    auto *history = window->findChild<TQSOHistory *>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->model()->rowCount(), 2);
    // Only the call column reserves 5 px beside its text; no cell is bold.
    const auto look = [](const QModelIndex &index) {
        return CellLook{false, index.column() == ContactHistoryModel::DXCALL ? 5 : 0};
    };
    expectEveryCellFits(history->findChild<TvexaGrid *>(QStringLiteral("vexaGrid1")), {look, -1, {}});
}

TEST_F(ParkListWindowTest, ContactHistoryFollowsTheCurrentPark)
{
    exec(conn, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('W1AW', 'Hiram')"));
    exec(conn, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL, QDATE, BAND, MODE, P2P) VALUES "
                              "(1, 'KFF-0001', 'W1AW/P', '2024-05-01', '20m', 'ssb', 1)"));
    exec(conn, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL, QDATE, BAND, MODE, P2P) VALUES "
                              "(2, 'KFF-0001', 'K1ABC', '2024-06-01', '40m', 'CW', 0)"));
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, SDATE, FREQ, MODE, DXCALL, WWFFID, POTAID, QSOLOG) VALUES "
                              "(1, '2024-07-01 10:11:12', '14.244', 'SSB', 'W1AW', 'KFF-0002', 'K-0002', 0)"));
    exec(conn, QStringLiteral("INSERT INTO SPOTS (ID, SDATE, FREQ, MODE, DXCALL, WWFFID, POTAID, QSOLOG) VALUES "
                              "(2, '2024-07-02 10:11:12', '7.144', 'CW', 'N0CALL', 'SOTA', 'SOTA', 1)"));
    exec(conn, QStringLiteral("INSERT INTO PHPARKS (REFERENCE, QSOS) VALUES ('K-0001', 7)"));
    open("K");
    window->locate(1);
    action("ViewQSOHistory1")->trigger();
    auto *history = window->findChild<TQSOHistory *>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("QSO History"));
    // The label shows the QSOS count stored for K-0001.
    EXPECT_EQ(history->findChild<QLabel *>(QStringLiteral("IB_Text1"))->text(), QStringLiteral("7"));
    auto *toggle = history->findChild<QPushButton *>(QStringLiteral("Button1"));
    EXPECT_EQ(toggle->text(), QStringLiteral("SPOTS"));
    ContactHistoryModel *m = history->model();
    ASSERT_EQ(m->rowCount(), 2);
    // Rows are ordered newest first. The name is found for the call without its "/P" suffix, the
    // mode is shown in upper case, and the date is shown day first, with a time.
    EXPECT_EQ(m->index(0, ContactHistoryModel::DXCALL).data().toString(), QStringLiteral("K1ABC")); // newest first
    EXPECT_EQ(m->index(1, ContactHistoryModel::DXCALL).data().toString(), QStringLiteral("W1AW/P"));
    EXPECT_EQ(m->index(1, ContactHistoryModel::FNAME).data().toString(), QStringLiteral("Hiram"));
    EXPECT_EQ(m->index(1, ContactHistoryModel::MODE).data().toString(), QStringLiteral("SSB"));
    EXPECT_EQ(m->index(1, ContactHistoryModel::QDATE).data().toString(), QStringLiteral("01.05.2024 00:00:00"));

    // Moving in the park list changes the rows without reopening.
    window->locate(2);
    EXPECT_EQ(m->rowCount(), 0);
    toggle->click();
    EXPECT_EQ(history->windowTitle(), QStringLiteral("SPOT History"));
    EXPECT_EQ(toggle->text(), QStringLiteral("QSOs"));
    EXPECT_FALSE(history->findChild<QLabel *>(QStringLiteral("IB_Text1"))->isVisible());
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, ContactHistoryModel::BAND).data().toString(), QStringLiteral("14.244"));
    EXPECT_EQ(m->index(0, ContactHistoryModel::REFERENCE).data().toString(), QStringLiteral("K-0002"));
    EXPECT_EQ(m->index(0, ContactHistoryModel::FNAME).data().toString(), QStringLiteral("Hiram"));
    EXPECT_TRUE(history->grab().save(QDir::current().filePath(QStringLiteral("ContactHistory.png"))));

    // The menu entry again: back to the contacts.
    action("ViewQSOHistory1")->trigger();
    EXPECT_EQ(window->findChildren<TQSOHistory *>().size(), 1);
    EXPECT_EQ(history->source(), 0);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("QSO History"));
    // Closing the park list closes the history.
    window->close();
    // The history goes away through a deferred delete, so posted DeferredDelete events are flushed
    // before checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<TQSOHistory *>().isEmpty());
}

TEST_F(ParkListWindowTest, InsertEditSaveAndCancel)
{
    // A fake clock fixes the date in the new park's name. It is removed right after the insert so
    // it cannot leak into later tests.
    FakeClock clock(QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
    setClock(&clock);
    open("VK", "AU-NS");
    const int before = window->query()->totalCount();
    window->insertPark();
    setClock(nullptr);
    ASSERT_NE(window->currentPark(), nullptr);
    EXPECT_EQ(window->currentPark()->name, QStringLiteral("New Park created 02.01.2026"));
    EXPECT_EQ(window->query()->totalCount(), before + 1);
    // Cancel discards the inserted row, so the database count for VK returns to the count seen
    // before the insert.
    child<QPushButton>("BtnCancel")->click();
    EXPECT_EQ(countWhere("PREFIX='VK'"), before);
    delete window;

    open("VK");
    window->insertPark();
    const qint64 id = window->currentParkId();
    const int row = window->query()->rowOfId(id);
    // setData only edits the row in the query; SaveRefresh1 writes it, and the value is then read
    // back from the database.
    EXPECT_TRUE(window->query()->setData(window->query()->index(row, ParkListQuery::PNAME), QStringLiteral("Bago Bluff")));
    action("SaveRefresh1")->trigger();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=%1").arg(id)).toString(),
              QStringLiteral("Bago Bluff"));
}

// The pairing by hand that the help and the README describe: a park the two downloads brought in
// twice, unpaired, is paired by typing the other row's reference into the placeholder, saving and
// deleting the other row; the Dupe Audit finds the shared reference in between.
TEST_F(ParkListWindowTest, AParkListedTwiceIsPairedByEditingOneRowAndDeletingTheOther)
{
    // 9101 has a real WWFF reference and a placeholder POTA one; 9102 has the opposite. This is
    // the same park listed twice.
    exec(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION) VALUES "
                              "(9101, 'K', 'KFF-9901', 'K-0000', 'Acadia Test Park', 'US-ME')"));
    exec(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION) VALUES "
                              "(9102, 'K', 'KFF-0000', 'K-9901', 'Acadia Test Park', 'US-ME')"));
    open("K");
    ASSERT_TRUE(window->locate(9101));
    const int row = window->query()->rowOfId(9101);
    // Typing 9102's POTA reference into 9101's placeholder and saving makes that reference appear
    // on two rows, which the audit reports with a count of 2.
    ASSERT_TRUE(window->query()->setData(window->query()->index(row, ParkListQuery::POTAID), QStringLiteral("K-9901")));
    action("SaveRefresh1")->trigger();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE ID=9101")).toString(), QStringLiteral("K-9901"));
    const QList<DuplicateAudit::Dupe> dupes = DuplicateAudit::potaDupes(conn, QStringLiteral("K"));
    ASSERT_TRUE(std::any_of(dupes.begin(), dupes.end(),
                            [](const DuplicateAudit::Dupe &d) { return d.reference == QLatin1String("K-9901") && d.count == 2; }));

    // The selection is cleared so Delete acts only on 9102, with both questions answered yes.
    grid()->selectionModel()->clearSelection();
    ASSERT_TRUE(window->locate(9102));
    dlg.answer(ModalResult::mrOk);
    dlg.answer(ModalResult::mrYes);
    action("Delete1")->trigger();
    EXPECT_EQ(countWhere("ID=9102"), 0);
    // Deleted at once: Cancel does not bring the row back.
    child<QPushButton>("BtnCancel")->click();
    EXPECT_EQ(countWhere("ID=9102"), 0);
    EXPECT_EQ(countWhere("POTAID='K-9901'"), 1);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT POTAID FROM TOLVARLINK WHERE WWFFID='KFF-9901'")).toString(),
              QStringLiteral("K-9901"));
    const QList<DuplicateAudit::Dupe> after = DuplicateAudit::potaDupes(conn, QStringLiteral("K"));
    EXPECT_FALSE(std::any_of(after.begin(), after.end(),
                             [](const DuplicateAudit::Dupe &d) { return d.reference == QLatin1String("K-9901"); }));
}

} // namespace
