// The Merged Spots window: refreshes through given fetch functions, its grid's looks with a
// fixed clock, its popup commands and its timer.
#include "HeldWindow.h"
#include "HttpFake.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "Wait.h"
#include "WindowLayout.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "spotting/SpotFeed.h"
#include "spotting/SpotFile.h"
#include "spotting/SpotRefresh.h"
#include "spotting/ui/PnPSpots.h"
#include "spotting/ui/SpotCellDelegate.h"
#include "spotting/ui/SpotGridModel.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Local time 2026-03-01 21:10:00 in UTC+10 is 11:10:00 UTC.
const QDateTime kLocalNow(QDate(2026, 3, 1), QTime(21, 10, 0), QTimeZone(10 * 3600));
// Every age, log time and "Latest Spot" in these tests counts from this instant. A spot made 60
// seconds old is stamped 11:09:00 UTC. The activity log prefixes its lines with the local time,
// 21:10:00, because the fake clock is built from the local time.
const QDateTime kUtcNow = kLocalNow.toUTC();

// Builds a record whose time is secondsOld before the fixed UTC instant. A negative age puts it in
// the future. Frequency, location, site, spotter, name and comments are the same for every record,
// so each test overrides only the fields it checks.
SpotRecord spot(const char *call, const char *cls, qint64 secondsOld, const char *mode = "SSB")
{
    SpotRecord r;
    r.actTime = kUtcNow.addSecs(-secondsOld);
    r.actCallSign = QString::fromLatin1(call);
    r.actClass = QString::fromLatin1(cls);
    r.actMode = QString::fromLatin1(mode);
    r.actFreq = QStringLiteral("14.285");
    r.actLocation = QStringLiteral("Somewhere Park (VKFF-0001)");
    r.actSiteID = QStringLiteral("VKFF-0001");
    r.actSpotter = QStringLiteral("VK3ZZZ");
    r.actName = QStringLiteral("Ann");
    r.actComments = QStringLiteral("CQ");
    return r;
}

// Puts each record into a new shared table in the order given. The tests then pick rows by index
// on the assumption that this order holds, for example row 1 of the fixture table is the starred
// POTA spot.
SpotTablePtr tableOf(const QList<SpotRecord> &spots)
{
    auto t = std::make_shared<SpotTable>();
    for (const SpotRecord &s : spots)
        t->insert(s);
    return t;
}

// A fetch the test can hold until it lets it go.
class Gate
{
public:
    // Blocks the calling fetch thread until open() has run. The predicate form covers spurious
    // wakeups and also an open() that came before wait().
    void wait()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_open; });
    }
    // Sets the flag under the mutex before notifying, so a waiter that is between its check and
    // its sleep cannot miss the opening.
    void open()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Once true it stays true: a Gate opens only once, and every later wait() returns at once.
    bool m_open = false;
};

// A fake of the services for the refresher: the rows `fetch` gives for the settings copy.
SpotRefresher::Fetch fetchOf(std::function<SpotRefreshResult(const TSettings &)> fetch)
{
    // Adapts a fetch that needs only the settings copy to the refresher's three-argument
    // signature, ignoring the first-name lookup and cache it is handed.
    return [fetch](const TSettings &s, const FirstNameLookup &, FirstNameCache &) { return fetch(s); };
}

// Installs a recording fake behind every seam the window uses, and keeps the data the default
// fetch returns in members that tests change between refreshes.
class PnPSpotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setClock(&clock);
        setUrlOpener(&urls);
        setSoundPlayer(&sound);
        setActivityLog(&log);
        setSpotFeed(&services);
        // The icon and sound files that tests write go under this folder, which is where the
        // window looks for them.
        settings().srExeDir = sandbox.root() + QStringLiteral("/exe/");
        // 60000 ms is why most expected captions read "Interval 1 Minute(s)".
        settings().irSpotRefresh = 60000;
        settings().srCallSign = QStringLiteral("VK1ME");
        // Three rows: WWFF 60 s old, a starred POTA-service CW spot 600 s old, and SOTA CW 1200 s
        // old. The two CW rows are what the mode filter keeps. The 60 s row sets the newest spot
        // time.
        table =
            tableOf({spot("VK2EG", "WWFF", 60), spot("*VK3AB", "*POTA", 600, "CW"), spot("VK4CD", "SOTA", 1200, "CW")});
    }
    // The order matters. Deleting the window first stops new refreshes, and waiting next lets a
    // fetch still running on another thread finish before the seams are cleared and the fixture
    // members its lambda reads are destroyed.
    void TearDown() override
    {
        // Tests that delete or close the window themselves set it to null, so this delete does
        // nothing for them.
        delete window;
        waitForRefreshes();
        setSpotTable(nullptr);
        setSpotFeed(nullptr);
        setActivityLog(nullptr);
        setSoundPlayer(nullptr);
        setUrlOpener(nullptr);
        setClock(nullptr);
        setDialogPresenter(nullptr);
    }

    // Polls the refresher's count of running fetches every 10 ms, at most 500 times (about five
    // seconds). It returns quietly when time runs out, so callers still assert on the window's
    // busy flag.
    static void waitForRefreshes()
    {
        for (int i = 0; i < 500 && SpotRefresher::runningFetches() > 0; ++i)
            QTest::qWait(10);
    }

    // When the hooks bring no refresher, the fixture's refresher is used. Its fetch reads table,
    // newSpot and problems at fetch time, so a test can change them between two refreshes.
    // fetchSet keeps a fetch that a test installed on this same refresher.
    TPnPSpots *open(PnPSpotsHooks hooks = {})
    {
        if (!hooks.refresher) {
            // Counted per call on the fetch thread, which is why the counter is atomic.
            if (!fetchSet)
                refresher.setFetch(fetchOf([this](const TSettings &) {
                    ++fetches;
                    return SpotRefreshResult{table, newSpot, problems};
                }));
            hooks.refresher = &refresher;
        }
        // The fixture owns the window and deletes it in TearDown, unless a test has already
        // deleted it and set the pointer to null.
        window = new TPnPSpots(nullptr, std::move(hooks));
        window->show();
        return window;
    }
    // A refresh is finished only when no fetch is running and the window's busy flag is clear.
    // Processing events afterwards delivers any updates still queued for the main thread.
    void refreshAndWait()
    {
        window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
        waitForRefreshes();
        // An assertion failing here ends only this helper. The calling test carries on with its
        // own checks.
        ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }));
        QCoreApplication::processEvents();
    }
    QString caption() const { return window->findChild<QLabel *>(QStringLiteral("stSpotsInView"))->text(); }
    TvexaGrid *grid() const { return window->findChild<TvexaGrid *>(QStringLiteral("DBGrid1")); }
    // The popup commands act on the record under the grid's current index, so this is how a test
    // picks the spot a command gets.
    void selectCell(int row, int column) { grid()->setCurrentIndex(window->model()->index(row, column)); }
    // Runs the menu's about-to-show handler before triggering the named action, as a real right
    // click would. That handler is what sets texts such as the mode filter's caption.
    void popup(const char *action)
    {
        window->PopupActionBar1Popup();
        window->popupAction(QString::fromLatin1(action))->trigger();
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    FakeClock clock{kLocalNow};
    RecordingUrlOpener urls;
    RecordingSoundPlayer sound;
    MemoryActivityLog log;
    FakeSpotFeed services;
    SpotTablePtr table;
    bool newSpot = false;
    QStringList problems;
    std::atomic<int> fetches{0};
    SpotRefresher refresher;
    bool fetchSet = false; // a test set the refresher's fetch itself
    TPnPSpots *window = nullptr;
};

} // namespace

// ---- Opening ---------------------------------------------------------------------------------

TEST_F(PnPSpotsTest, OpensOnTheCurrentTableWithItsSettings)
{
    // The window opens on the program's current table without fetching. That is why three rows are
    // shown at once and the fetch counter is untouched.
    setSpotTable(table);
    settings().brIgnoreSOTASpots = false;
    settings().brGetCQGMASpots = true;
    settings().irSpotRefresh = 120000;
    open();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Merged Spots"));
    EXPECT_EQ(window->model()->rowCount(), 3);
    // The timer takes its interval from the settings and runs from the moment the window opens.
    EXPECT_EQ(window->refreshTimer()->interval(), 120000);
    EXPECT_TRUE(window->refreshTimer()->isActive());
    EXPECT_FALSE(window->findChild<QCheckBox *>(QStringLiteral("cbIgnoreSOTA"))->isChecked());
    EXPECT_TRUE(window->findChild<QCheckBox *>(QStringLiteral("cbUseGMA"))->isChecked());
    // Opening records the newest spot's time. The 60 s old row gives 11:09:00 UTC.
    EXPECT_EQ(settings().dtLastSpot, kUtcNow.addSecs(-60));

    QStringList titles;
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c)
        titles << window->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              QStringList({"Age", "Callsign", "Name", "Type", "Location", "W", "Freq", "Mode", "Comments", "Spotter"}));

    QStringList items;
    // Separators are written as "-" so the whole menu layout, with its three groups, compares as
    // one list.
    for (QAction *a : grid()->popupMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"Re-spot this Activation", "Log this Contact Now (esp SOTA/VKFF)",
                                  "QRZ Lookup (Activator / Spotter)", "Copy Location name to Clipboard",
                                  "Site Details (most Classes)", "-", "Set POTA QRT", "Delete Spot (ParksnPeaks Only)",
                                  "-", "POTA Spots", "ParksnPeaks Website", "-", "Filter on Mode:", "-", "Close"}));

    // The check boxes switch the settings the next refresh reads.
    window->findChild<QCheckBox *>(QStringLiteral("cbIgnoreSOTA"))->setChecked(true);
    // Each box writes its setting as soon as it changes, with no Apply step. The next fetch reads
    // the new values.
    window->findChild<QCheckBox *>(QStringLiteral("cbUseGMA"))->setChecked(false);
    EXPECT_TRUE(settings().brIgnoreSOTASpots);
    EXPECT_FALSE(settings().brGetCQGMASpots);
}

TEST_F(PnPSpotsTest, TheHeadersAlignTheirTitlesBoldSomeAndNumberTheRows)
{
    setSpotTable(table);
    open();
    SpotGridModel *model = window->model();
    struct Title
    {
        Qt::Alignment alignment;
        bool bold;
    };
    // One entry per column in column order. The model returns each header alignment combined with
    // vertical centring, hence the OR in the check.
    const Title titles[SpotGridModel::ColumnCount] = {
        {Qt::AlignLeft, true}, {Qt::AlignLeft, true},     {Qt::AlignLeft, true},   {Qt::AlignLeft, true},
        {Qt::AlignLeft, true}, {Qt::AlignHCenter, false}, {Qt::AlignRight, false}, {Qt::AlignRight, false},
        {Qt::AlignLeft, true}, {Qt::AlignLeft, false},
    };
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c) {
        // The column index is streamed into the failure message so that a mismatch names its
        // column.
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                  int(titles[c].alignment | Qt::AlignVCenter))
            << c;
        const QVariant font = model->headerData(c, Qt::Horizontal, Qt::FontRole);
        ASSERT_TRUE(font.canConvert<QFont>()) << c;
        EXPECT_EQ(font.value<QFont>().bold(), titles[c].bold) << c;
        EXPECT_FALSE(model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).isValid()) << c;
        // The cells leave their alignment to the delegate and have no tips.
        EXPECT_FALSE(model->index(0, c).data(Qt::TextAlignmentRole).isValid()) << c;
        // Cells return no alignment or tip roles at all, so the cell delegate alone decides how
        // text sits.
        EXPECT_FALSE(model->index(0, c).data(Qt::ToolTipRole).isValid()) << c;
    }

    // The rows are numbered from 1, also when a filter leaves fewer.
    EXPECT_TRUE(grid()->verticalHeader()->isVisible());
    QStringList numbers;
    for (int r = 0; r < model->rowCount(); ++r)
        numbers << model->headerData(r, Qt::Vertical).toString();
    EXPECT_EQ(numbers, QStringList({"1", "2", "3"}));
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::FontRole).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::TextAlignmentRole).isValid());
    // With the CW filter only two rows remain. The vertical header then numbers the filtered rows
    // 1 and 2, not their places in the whole table.
    model->setModeFilter(QStringLiteral("CW"));
    ASSERT_EQ(model->rowCount(), 2);
    // Row 1 of the filtered view is the SOTA spot, the second CW row. Both the record accessor and
    // the cell text follow the filtered order.
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    EXPECT_EQ(model->record(1)->actCallSign, QStringLiteral("VK4CD"));
    EXPECT_EQ(model->index(1, SpotGridModel::Callsign).data().toString(), QStringLiteral("VK4CD"));
    // Indices past the last filtered row and below zero both give a null record instead of an
    // error.
    EXPECT_EQ(model->record(2), nullptr);
    EXPECT_EQ(model->record(-1), nullptr);
}

TEST_F(PnPSpotsTest, WideningTheWindowWidensOnlyTheLocationColumn)
{
    open();
    QHeaderView *header = grid()->horizontalHeader();
    // The height stays fixed so that only the width changes between the two measurements.
    window->resize(1000, 328);
    QCoreApplication::processEvents();
    QList<int> before;
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c)
        before << header->sectionSize(c);
    // 200 more pixels of width must all go to the Location section. Every other section keeps the
    // width it had at 1000.
    window->resize(1200, 328);
    QCoreApplication::processEvents();
    int sum = 0;
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c) {
        sum += header->sectionSize(c);
        if (c == SpotGridModel::Location)
            EXPECT_EQ(header->sectionSize(c), before.at(c) + 200);
        else
            EXPECT_EQ(header->sectionSize(c), before.at(c)) << c;
    }
    // The sections always add up to the window width less a fixed 56 pixels, whatever the width.
    EXPECT_EQ(sum, window->width() - 56);
}

// Location keeps its whole text as long as Comments can give way: at every width either the
// park name with its reference fits, or Comments is down to its least; the rest goes to Location.
TEST_F(PnPSpotsTest, CommentsGivesWayBeforeLocationIsCut)
{
    // The long park name ensures that Location is cut at the narrower widths, so both branches of
    // the check below get exercised.
    SpotRecord forest = spot("K6ABC", "*POTA", 120);
    forest.actLocation = QStringLiteral("Eldorado National Forest and the Desolation Wilderness Area (US-4456)");
    forest.actSiteID = QStringLiteral("US-4456");
    table = tableOf({forest, spot("VK2AAA", "WWFF", 60)});
    setSpotTable(table);
    open();
    QHeaderView *header = grid()->horizontalHeader();
    QModelIndex cell;
    for (int r = 0; r < window->model()->rowCount(); ++r)
        if (window->model()->index(r, SpotGridModel::Location).data().toString() == forest.actLocation)
            cell = window->model()->index(r, SpotGridModel::Location);
    ASSERT_TRUE(cell.isValid());
    QFont font = grid()->font();
    // The text is measured bold if either the plain or the focused look is bold. The wider of the
    // two is then the width the cell really needs.
    font.setBold(cell.data(SpotGridModel::LookRole).value<SpotCellLook>().bold ||
                 cell.data(SpotGridModel::FocusedLookRole).value<SpotCellLook>().bold);
    // Five pixels are added to the text's advance as room for the cell's insets.
    const int textWidth = QFontMetrics(font).horizontalAdvance(forest.actLocation) + 5;
    bool cutAtSomeWidth = false, wholeAtSomeWidth = false;
    // Widths from the window's minimum up to 1600. The narrow ones force the cut, and the wide
    // ones give Location its whole text with room left over.
    for (int w : {window->minimumWidth(), 1000, 1100, 1200, 1400, 1600}) {
        SCOPED_TRACE(w);
        window->resize(w, window->height());
        QCoreApplication::processEvents();
        const int location = header->sectionSize(SpotGridModel::Location);
        const int comments = header->sectionSize(SpotGridModel::Comments);
        // Comments always stays between 80 and 240 pixels. At 80 it can give no more, so only then
        // may Location be cut.
        EXPECT_LE(comments, 240);
        EXPECT_GE(comments, 80);
        // A Location narrower than its text is allowed only when Comments has already shrunk to
        // its least.
        if (location < textWidth) {
            EXPECT_EQ(comments, 80) << "Location is cut while Comments could give way";
            cutAtSomeWidth = true;
        } else {
            wholeAtSomeWidth = true;
        }
        int sum = 0;
        for (int c = 0; c < SpotGridModel::ColumnCount; ++c)
            sum += header->sectionSize(c);
        EXPECT_EQ(sum, window->width() - 56);
    }
    // The widths tried cover both cases.
    EXPECT_TRUE(cutAtSomeWidth);
    EXPECT_TRUE(wholeAtSomeWidth);
    // After the loop the window is 1600 wide, so Comments is back at its full 240.
    EXPECT_EQ(header->sectionSize(SpotGridModel::Comments), 240); // the widest: Comments back at its width
}

TEST_F(PnPSpotsTest, ColumnsShowTheirWholeTextInTheFontInUse)
{
    // 65 × 60 + 7 = 3907 seconds old, shown as "65m 7s". Minutes do not roll over into hours, so
    // this is one of the widest age texts.
    SpotRecord vkff = spot("VK2AAA/P", "WWFF", 65 * 60 + 7);
    vkff.actFreq = QStringLiteral("14.0545");
    vkff.actName = QStringLiteral("Bartholomew");
    vkff.actSpotter = QStringLiteral("VK3ZZZ/M");
    // These frequencies and the slashed callsigns are wide values chosen to test that every column
    // fits its text.
    SpotRecord pota = spot("*VK3AB/5", "*POTA", 600, "FT8");
    pota.actFreq = QStringLiteral("1296.200");
    SpotRecord zlota = spot("ZL4CD", "ZLOTA", 1200, "CW");
    zlota.actFreq = QStringLiteral("10368.100");
    table = tableOf({vkff, pota, zlota});
    setSpotTable(table);
    open();
    // Bold where the row or its focused look is drawn bold; 2 pixels in from each side.
    const auto look = [](const QModelIndex &index) {
        // Text is measured bold if either the plain or the focused look is bold, with an inset of
        // 2 pixels on each side, 4 in all. Location, W and Comments are left out of the fit check,
        // since their widths come from the shared space instead.
        return CellLook{index.data(SpotGridModel::LookRole).value<SpotCellLook>().bold ||
                            index.data(SpotGridModel::FocusedLookRole).value<SpotCellLook>().bold,
                        0};
    };
    expectEveryCellFits(grid(), {look, 4, {SpotGridModel::Location, SpotGridModel::W, SpotGridModel::Comments}});
    // The columns still leave the window's margin: Location takes what is left.
    int sum = 0;
    for (int c = 0; c < SpotGridModel::ColumnCount; ++c)
        sum += grid()->horizontalHeader()->sectionSize(c);
    // Widening columns to fit their text must still leave the 56 pixel margin. Location absorbs
    // whatever is left.
    EXPECT_EQ(sum, window->width() - 56);
}

// ---- The looks of the cells -----------------------------------------------------------------

struct LookCase
{
    // Shown as the case's label in failure output through PrintTo.
    const char *name;
    SpotRecord spot;
    int column;
    bool focused;
    QString text;
    QColor colour;
    bool bold;
};

// googletest calls this to print a parameter. Printing only the name keeps failure output
// readable, where a dump of the whole record would not be.
void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.name;
}

// Parameterised over LookCase. Each case checks a single column, plain or focused, for one record.
class SpotCellLooks : public ::testing::TestWithParam<LookCase>
{
};

// Each case computes the plain or focused look directly from the model's static functions at the
// fixed clock time, without building a window.
TEST_P(SpotCellLooks, FollowTheColumnRules)
{
    const LookCase c = GetParam();
    const SpotCellLook l = c.focused ? SpotGridModel::focusedLook(c.spot, c.column, kUtcNow)
                                     : SpotGridModel::look(c.spot, c.column, kUtcNow);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.colour, c.colour);
    EXPECT_EQ(l.bold, c.bold);
}

namespace {
using M = SpotGridModel;
namespace C = SpotColours;
// Builds a fresh WWFF record with only its worked count set, for the W-column mark checks.
SpotRecord withWorked(std::optional<qint16> w)
{
    SpotRecord r = spot("VK2EG", "WWFF", 0);
    r.Worked = w;
    return r;
}
} // namespace

// Worked examples: 899 s is "14m 59s", blue and bold, while exactly 900 s turns dark and plain.
// 3725 s shows "62m 5s". A spot 65 s in the future shows "1m 5s" and counts as fresh. A starred
// callsign loses its star and turns red, but keeps the star when focused. The service POTA class
// is navy and ParksnPeaks POTA is green. Focused cells turn navy except Age and Type, which keep
// their colours.
INSTANTIATE_TEST_SUITE_P(
    Columns, SpotCellLooks,
    ::testing::Values(LookCase{"age_fresh", spot("A", "WWFF", 14 * 60 + 59), M::Age, false, "14m 59s", C::Blue, true},
                      LookCase{"age_at_15", spot("A", "WWFF", 15 * 60), M::Age, false, "15m 0s", C::Dark, false},
                      LookCase{"age_old", spot("A", "WWFF", 3725), M::Age, false, "62m 5s", C::Dark, false},
                      LookCase{"age_future", spot("A", "WWFF", -65), M::Age, false, "1m 5s", C::Blue, true},
                      LookCase{"age_focused", spot("A", "WWFF", 5 * 60 + 7), M::Age, true, "5m 7s", C::Blue, true},
                      LookCase{"call", spot("VK2EG", "WWFF", 0), M::Callsign, false, "VK2EG", C::Dark, true},
                      LookCase{"call_never_hunted", spot("*VK2EG", "WWFF", 0), M::Callsign, false, "VK2EG", C::Red,
                               true},
                      LookCase{"call_focused", spot("*VK2EG", "WWFF", 0), M::Callsign, true, "*VK2EG", C::Navy, true},
                      LookCase{"name", spot("A", "WWFF", 0), M::Name, false, "Ann", C::Dark, false},
                      LookCase{"name_focused", spot("A", "WWFF", 0), M::Name, true, "Ann", C::Navy, false},
                      LookCase{"type_pota_service", spot("A", "*POTA", 0), M::Type, false, "POTA", C::Navy, true},
                      LookCase{"type_pota_pnp", spot("A", "POTA", 0), M::Type, false, "POTA", C::Green, true},
                      LookCase{"type_wwff", spot("A", "WWFF", 0), M::Type, false, "WWFF", C::Green, true},
                      LookCase{"type_vkff", spot("A", "VKFF", 0), M::Type, false, "VKFF", C::Green, true},
                      LookCase{"type_sota", spot("A", "SOTA", 0), M::Type, false, "SOTA", C::Orange, true},
                      LookCase{"type_siota", spot("A", "SiOTA", 0), M::Type, false, "SiOTA", C::Blue, true},
                      LookCase{"type_qrp", spot("A", "QRP", 0), M::Type, false, "QRP", C::Red, true},
                      LookCase{"type_gma", spot("A", "GMA", 0), M::Type, false, "GMA", C::Dark, true},
                      LookCase{"type_focused", spot("A", "SOTA", 0), M::Type, true, "SOTA", C::Orange, true},
                      LookCase{"location_focused", spot("A", "WWFF", 0), M::Location, true,
                               "Somewhere Park (VKFF-0001)", C::Navy, false},
                      LookCase{"freq", spot("A", "WWFF", 0), M::Freq, false, "14.285", C::Dark, true},
                      LookCase{"mode_ssb", spot("A", "WWFF", 0, "SSB"), M::Mode, false, "SSB", C::Dark, true},
                      LookCase{"mode_js8", spot("A", "WWFF", 0, "JS8"), M::Mode, false, "JS8", C::Fuchsia, true},
                      LookCase{"mode_cw", spot("A", "WWFF", 0, "CW"), M::Mode, false, "CW", C::Blue, true},
                      LookCase{"mode_ft8", spot("A", "WWFF", 0, "FT8"), M::Mode, false, "FT8", C::Red, true},
                      LookCase{"mode_fm", spot("A", "WWFF", 0, "FM"), M::Mode, false, "FM", C::Green, true},
                      LookCase{"mode_am", spot("A", "WWFF", 0, "AM"), M::Mode, false, "AM", C::Navy, true},
                      LookCase{"mode_other", spot("A", "WWFF", 0, "ft4"), M::Mode, false, "ft4", C::Dark, true},
                      LookCase{"comments_focused", spot("A", "WWFF", 0), M::Comments, true, "CQ", C::Navy, false},
                      LookCase{"spotter", spot("A", "WWFF", 0), M::Spotter, false, "VK3ZZZ", C::Dark, true},
                      LookCase{"spotter_focused", spot("A", "WWFF", 0), M::Spotter, true, "VK3ZZZ", C::Navy, true}));

// No count gives no mark, -1 a blank cell, 0 a question mark, and a positive count the green mark.
// 999 only labels the no-count case in the failure output.
TEST(SpotCellMarks, FollowTheWorkedCount)
{
    using Mark = SpotCellLook::Mark;
    const struct
    {
        std::optional<qint16> worked;
        Mark mark;
    } cases[] = {{std::nullopt, Mark::None}, {-1, Mark::Blank}, {0, Mark::Question}, {3, Mark::Green}};
    // Each case goes through the plain look of the W column at the fixed time.
    for (const auto &c : cases)
        EXPECT_EQ(SpotGridModel::look(withWorked(c.worked), SpotGridModel::W, kUtcNow).mark, c.mark)
            << (c.worked ? *c.worked : 999);
}

namespace {

// The colours drawn in one cell of the grid.
QSet<QRgb> coloursIn(QWidget *gridView, const QRect &cell)
{
    // The whole viewport is grabbed and then only the cell's inclusive rectangle is scanned.
    const QImage image = gridView->grab().toImage();
    // The set holds each distinct colour once. Tests check only whether a colour is present, or
    // that the cell has nothing but the background.
    QSet<QRgb> colours;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

void writeIcon(const QString &path, const QColor &colour)
{
    // 16 × 16 pixels, filled white, then a 12 × 12 square of the given colour starting 2 pixels
    // in. A drawn icon therefore shows up as its colour in the cell.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::white); // the bottom-left colour is transparent
    QPainter p(&icon);
    // Only this square carries the test colour, so finding that colour proves the icon was drawn.
    p.fillRect(2, 2, 12, 12, colour);
    p.end();
    // Saved as BMP under the file name the grid looks for.
    ASSERT_TRUE(icon.save(path, "BMP"));
}

} // namespace

// Row by row: 0 is a fresh starred POTA-service CW spot, 1 a ParksnPeaks POTA spot, 2 worked three
// times, 3 never worked, and 4 a SOTA spot with count -1. Rows 2 to 4 are 2000 s old, past the
// fresh limit.
TEST_F(PnPSpotsTest, TheGridDrawsTheColoursOfItsRows)
{
    SpotRecord pnpPota = spot("VK5EF", "POTA", 30);
    SpotRecord worked = spot("VK6GH", "WWFF", 2000);
    worked.Worked = 3;
    SpotRecord notWorked = spot("VK7IJ", "WWFF", 2000);
    notWorked.Worked = 0;
    SpotRecord sota = spot("VK8KL", "SOTA", 2000);
    sota.Worked = -1;
    // The rows are shown in the order they were inserted, and the cell(row, …) checks below rely
    // on that.
    setSpotTable(tableOf({spot("*VK3AB", "*POTA", 30, "CW"), pnpPota, worked, notWorked, sota}));
    // The green icon is drawn for a positive worked count and the orange one for a zero count.
    writeIcon(QDir(settings().srExeDir).filePath(QStringLiteral("ledgrn.bmp")), C::Green);
    writeIcon(QDir(settings().srExeDir).filePath(QStringLiteral("qm16h.bmp")), C::Orange);
    open();
    window->resize(1100, 400);
    // The focus goes to the blank-marked row's Name cell, so the selection colour lands on row 4
    // and the other rows keep their own colours.
    grid()->setCurrentIndex(window->model()->index(4, SpotGridModel::Name));
    QCoreApplication::processEvents();

    QWidget *view = grid()->viewport();
    const auto cell = [&](int row, int column) { return grid()->visualRect(window->model()->index(row, column)); };
    // Row 0 checks: a starred callsign is drawn red, the service POTA type navy, CW blue, and a 30
    // s age blue.
    EXPECT_TRUE(coloursIn(view, cell(0, M::Callsign)).contains(C::Red.rgb()));
    EXPECT_TRUE(coloursIn(view, cell(0, M::Type)).contains(C::Navy.rgb()));
    EXPECT_TRUE(coloursIn(view, cell(0, M::Mode)).contains(C::Blue.rgb()));
    EXPECT_TRUE(coloursIn(view, cell(0, M::Age)).contains(C::Blue.rgb()));
    EXPECT_TRUE(coloursIn(view, cell(1, M::Type)).contains(C::Green.rgb()));
    // At 2000 s the age is past 15 minutes, so it is dark and no longer blue.
    EXPECT_TRUE(coloursIn(view, cell(2, M::Age)).contains(C::Dark.rgb()));
    EXPECT_FALSE(coloursIn(view, cell(2, M::Age)).contains(C::Blue.rgb()));
    // Worked count 3 draws the green icon in the W cell.
    EXPECT_TRUE(coloursIn(view, cell(2, M::W)).contains(C::Green.rgb()));
    // Worked count 0 draws the orange question icon.
    EXPECT_TRUE(coloursIn(view, cell(3, M::W)).contains(C::Orange.rgb()));
    // The -1 row draws nothing in its W cell, so the background is the only colour there.
    EXPECT_EQ(coloursIn(view, cell(4, M::W)), QSet<QRgb>{C::GridBackground.rgb()});
    // The focused cell is drawn again on the selection colour, in navy.
    const QSet<QRgb> focused = coloursIn(view, cell(4, M::Name));
    // Both colours must appear in the focused cell: the selection fill and the navy text drawn
    // over it.
    EXPECT_TRUE(focused.contains(C::Selection.rgb()));
    EXPECT_TRUE(focused.contains(C::Navy.rgb()));

    // Without the picture files the W cells stay blank.
    QFile::remove(QDir(settings().srExeDir).filePath(QStringLiteral("ledgrn.bmp")));
    // The grab repaints the viewport. With both files gone, the W cells of rows 2 and 3 draw no
    // icon at all.
    QFile::remove(QDir(settings().srExeDir).filePath(QStringLiteral("qm16h.bmp")));
    // No fallback is drawn when the picture is missing: the cell shows only its background.
    EXPECT_EQ(coloursIn(view, cell(2, M::W)), QSet<QRgb>{C::GridBackground.rgb()});
    EXPECT_EQ(coloursIn(view, cell(3, M::W)), QSet<QRgb>{C::GridBackground.rgb()});
}

// A 14-minute-old spot sits just under the 15-minute limit, so one minute on the clock is enough
// to cross it.
TEST_F(PnPSpotsTest, AgesFollowTheClock)
{
    setSpotTable(tableOf({spot("VK2EG", "WWFF", 14 * 60)}));
    open();
    const QModelIndex age = window->model()->index(0, M::Age);
    EXPECT_EQ(age.data().toString(), QStringLiteral("14m 0s"));
    EXPECT_EQ(age.data(Qt::ForegroundRole).value<QColor>(), C::Blue);
    // No refresh happens in between. The cell's text and colour are worked out from the clock each
    // time they are read.
    clock.advanceSeconds(60);
    EXPECT_EQ(age.data().toString(), QStringLiteral("15m 0s"));
    EXPECT_EQ(age.data(Qt::ForegroundRole).value<QColor>(), C::Dark);
}

// ---- Refresh ---------------------------------------------------------------------------------

TEST_F(PnPSpotsTest, RefreshSwapsTheTableInAndReports)
{
    setSpotTable(tableOf({spot("VK9XX", "WWFF", 100)}));
    // 90000 ms is shown as 1 minute, because the minutes are rounded down.
    settings().irSpotRefresh = 90000;
    // An empty file is enough for the window to find a notification sound to play on a new spot.
    QFile wav(QDir(settings().srExeDir).filePath(QStringLiteral("notify.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    open();
    ASSERT_EQ(window->model()->rowCount(), 1);

    struct Step
    {
        bool newSpot;
        QString line;
        QStringList played;
    };
    const QString wavPath = QDir(settings().srExeDir).filePath(QStringLiteral("notify.wav"));
    // The counter in parentheses goes up with each refresh. Only the new-spot step adds " - New
    // Spot" and plays the file.
    const Step steps[] = {
        {false, QStringLiteral("21:10:00:- Spots Refreshed (1); Latest Spot: 11:09:00 UTC"), {}},
        {true, QStringLiteral("21:10:00:- Spots Refreshed (2); Latest Spot: 11:09:00 UTC - New Spot"), {wavPath}},
    };
    for (const Step &s : steps) {
        newSpot = s.newSpot;
        // Problems from a fetch come back with the result and are logged, with the time prefix,
        // before the summary line.
        problems = s.newSpot ? QStringList{QStringLiteral("CQGMA spots: no answer")} : QStringList();
        log.clear();
        sound.played.clear();
        refreshAndWait();
        const QStringList problemLines =
            s.newSpot ? QStringList{QStringLiteral("21:10:00:- CQGMA spots: no answer")} : QStringList();
        // The problem lines come first, then the summary. The log is cleared at the start of each
        // step, so only this refresh's lines count.
        EXPECT_EQ(log.lines(), problemLines + QStringList{s.line});
        EXPECT_EQ(sound.played, s.played);
        EXPECT_EQ(window->model()->rowCount(), 3);
        // Compared by pointer: the refresh installs the fetched table itself as the program's
        // current table.
        EXPECT_EQ(spotTable(), table); // the program's table is the one shown
        EXPECT_EQ(caption(), QStringLiteral(" 3 Spot(s) in View; Interval 1 Minute(s) "));
        // After a refresh the beep setting is false, whether or not a new spot came in.
        EXPECT_FALSE(settings().bmBeep);
        EXPECT_EQ(settings().dtLastSpot, kUtcNow.addSecs(-60));
        EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("BitBtnClose"))->isEnabled());
        EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->isEnabled());
    }
    // The fetch ran once per click, and the window counted each completed refresh.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(window->spotRefreshes(), 2);
}

TEST_F(PnPSpotsTest, AnEmptyRefreshSaysThereIsNoSpot)
{
    // An empty table, not a null one.
    table = std::make_shared<SpotTable>();
    open();
    refreshAndWait();
    EXPECT_EQ(window->model()->rowCount(), 0);
    EXPECT_EQ(caption(), QStringLiteral(" 0 Spot(s) in View; Interval 1 Minute(s) "));
    // With no rows the summary reads "Latest Spot: none" in place of a time.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("21:10:00:- Spots Refreshed (1); Latest Spot: none")});
    // The last-spot time is cleared to an invalid value, not left from earlier.
    EXPECT_FALSE(settings().dtLastSpot.isValid());
}

// An interval under a minute is shown in seconds, not as "0 Minute(s)".
TEST_F(PnPSpotsTest, TheCaptionShowsTheTrueInterval)
{
    // Under a minute the interval is shown in whole seconds rounded down, so 59999 ms reads 59.
    // From a minute up it is whole minutes rounded down.
    struct Case
    {
        int ms;
        const char *caption;
    };
    const Case cases[] = {
        {30000, " 3 Spot(s) in View; Interval 30 Second(s) "},
        {59999, " 3 Spot(s) in View; Interval 59 Second(s) "},
        {60000, " 3 Spot(s) in View; Interval 1 Minute(s) "},
        {90000, " 3 Spot(s) in View; Interval 1 Minute(s) "},
        {180000, " 3 Spot(s) in View; Interval 3 Minute(s) "},
    };
    // The caption function is checked directly first, then through a refresh in the window.
    for (const Case &c : cases)
        EXPECT_EQ(spotsInViewCaption(3, c.ms), QString::fromLatin1(c.caption)) << c.ms;
    // Set before open() because the window reads the interval when it is built.
    settings().irSpotRefresh = 30000;
    open();
    refreshAndWait();
    EXPECT_EQ(caption(), QStringLiteral(" 3 Spot(s) in View; Interval 30 Second(s) "));
}

// While the feed reports no connection, a refresh never calls the fetch and keeps the rows already
// shown.
TEST_F(PnPSpotsTest, OfflineKeepsTheRowsAndSaysSo)
{
    setSpotTable(tableOf({spot("VK9XX", "WWFF", 100)}));
    // The fake feed is what tells the window whether the connection is up.
    services.online = false;
    open();
    refreshAndWait();
    // Zero fetches proves the connection check comes before the fetch.
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(window->model()->rowCount(), 1);
    // The offline message is framed by two rules of 45 dashes, so three lines in all are logged.
    const QString rule(45, QLatin1Char('-'));
    EXPECT_EQ(log.lines(),
              QStringList({rule, QStringLiteral("21:10:00: Internet unavailable, no spots list possible."), rule}));
}

// A thrown exception's message is logged and the rows stay as they were.
TEST_F(PnPSpotsTest, AFailedFetchKeepsTheRowsAndSaysWhat)
{
    setSpotTable(tableOf({spot("VK9XX", "WWFF", 100)}));
    PnPSpotsHooks hooks;
    // The exception is thrown on the fetch thread. It must come back to the window as a log line,
    // not end the program.
    refresher.setFetch(fetchOf([](const TSettings &) -> SpotRefreshResult { throw std::runtime_error("disk full"); }));
    // Keeps open() from replacing this failing fetch with the fixture's default one.
    fetchSet = true;
    open(hooks);
    refreshAndWait();
    EXPECT_EQ(window->model()->rowCount(), 1);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("21:10:00:- Spots not refreshed: disk full")});
    // After a failure the Refresh button is enabled again, so the user can retry.
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->isEnabled());
}

// The fetch blocks on the gate, so the test can look at the window while a refresh is still
// running.
TEST_F(PnPSpotsTest, TheFetchWorksOnACopyOfTheSettingsOffTheWindowsThread)
{
    settings().brGetCQGMASpots = true;
    Gate gate;
    std::atomic<bool> sawGma{false};
    std::atomic<bool> offThread{false};
    PnPSpotsHooks hooks;
    // Runs on the fetch thread. It records which settings it saw and whether it ran on the
    // application's main thread, then blocks until the gate opens.
    refresher.setFetch(fetchOf([&](const TSettings &s) {
        sawGma = s.brGetCQGMASpots;
        offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        // Holding the fetch here keeps exactly one fetch running while the test changes the
        // settings and fires the timer.
        gate.wait();
        return SpotRefreshResult{table, false, {}};
    }));
    fetchSet = true;
    open(hooks);
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    // While the fetch runs, the window is busy and Close is disabled.
    EXPECT_TRUE(window->gettingSpots());
    EXPECT_FALSE(window->findChild<QPushButton *>(QStringLiteral("BitBtnClose"))->isEnabled());
    // The window keeps painting and a second refresh does not start while the first runs.
    settings().brGetCQGMASpots = false;
    // A timer tick during a running fetch must not start a second one. The running count stays at
    // one.
    window->TimerRefreshTimer();
    QTest::qWait(20);
    // The 20 ms wait gives a wrongly started second fetch time to show up in the count.
    EXPECT_EQ(SpotRefresher::runningFetches(), 1);
    gate.open();
    waitForRefreshes();
    ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }));
    // The fetch saw the value from before the change, which shows it got a copy of the settings
    // taken at click time.
    EXPECT_TRUE(sawGma);
    EXPECT_TRUE(offThread);
    EXPECT_EQ(window->spotRefreshes(), 1);
}

// The window is closed while its fetch is blocked. A result that arrives after the window is gone
// must change nothing.
TEST_F(PnPSpotsTest, ClosingMidRefreshDoesNotWaitAndDropsTheLateResult)
{
    Gate gate;
    PnPSpotsHooks hooks;
    refresher.setFetch(fetchOf([&](const TSettings &) {
        gate.wait();
        return SpotRefreshResult{table, true, {}};
    }));
    fetchSet = true;
    setSpotTable(tableOf({spot("VK9XX", "WWFF", 100)}));
    open(hooks);
    // With this attribute, close() deletes the window through the event loop.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The guard turns null once the window is deleted, so the test can wait for the deletion.
    QPointer<TPnPSpots> guard(window);
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    ASSERT_TRUE(window->gettingSpots());
    EXPECT_TRUE(window->close());
    // Keeps TearDown from deleting the window a second time.
    window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // Closing the window also clears the program's current table.
    EXPECT_EQ(spotTable(), nullptr); // closing released the table
    gate.open();
    waitForRefreshes();
    QTest::qWait(20);
    // The late result, with its new-spot flag, installs no table, writes no log line and plays no
    // sound.
    EXPECT_EQ(spotTable(), nullptr);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(sound.played.isEmpty());
}

// A short interval lets the timer's own refreshes be seen without clicking.
TEST_F(PnPSpotsTest, TheTimerRefreshesAtItsInterval)
{
    // Read when the window is built, so it must be set before open().
    settings().irSpotRefresh = 50;
    open();
    EXPECT_EQ(window->refreshTimer()->interval(), 50);
    // At least two refreshes, so the timer keeps firing after the first.
    ASSERT_TRUE(waitUntil([&] { return window->spotRefreshes() >= 2; }));
    EXPECT_GE(fetches, 2);
}

// ---- Popup commands --------------------------------------------------------------------------

TEST_F(PnPSpotsTest, QrzLookupOpensTheActivatorOrTheSpotter)
{
    // Row 1 is the starred POTA spot. The column of the selected cell decides whose callsign is
    // looked up.
    setSpotTable(table);
    open();
    // On the Callsign column the lookup uses the activator's callsign with its star removed.
    selectCell(1, M::Callsign); // "*VK3AB"
    popup("QRZLookup1");
    // On the Spotter column the same command looks up the spotter instead.
    selectCell(1, M::Spotter);
    popup("QRZLookup1");
    // Both lookups open URLs and show no message.
    EXPECT_EQ(urls.urls, QList<QUrl>({QUrl(QStringLiteral("https://www.qrz.com/db/VK3AB")),
                                      QUrl(QStringLiteral("https://www.qrz.com/db/VK3ZZZ"))}));
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(PnPSpotsTest, CommandsOnAnEmptyGridRefuse)
{
    // No table is set, so the grid has no current spot.
    open();
    const struct
    {
        const char *action;
        const char *message;
    } cases[] = {{"QRZLookup1", "No spot selected..."},
                 {"SetPOTAQRT1", "POTA Spots only can be set QRT"},
                 {"DeleteSpot1", "Not your spot - delete not possible"}};
    // Each command shows its own refusal. Note that Delete on an empty grid gives the
    // not-your-spot message.
    for (const auto &c : cases) {
        dlg.messages.clear();
        popup(c.action);
        EXPECT_EQ(dlg.messages, QStringList{QString::fromLatin1(c.message)}) << c.action;
    }
    EXPECT_TRUE(urls.urls.isEmpty());
}

TEST_F(PnPSpotsTest, FilterOnModeCountsOnlyThatMode)
{
    // The fixture table has two CW rows among its three.
    setSpotTable(table);
    open();
    selectCell(1, M::Mode); // CW
    window->PopupActionBar1Popup();
    // The about-to-show handler has named the current cell's mode in the action's text.
    QAction *filter = window->popupAction(QStringLiteral("FilteronMode1"));
    EXPECT_EQ(filter->text(), QStringLiteral("Filter on Mode: CW"));
    filter->trigger();
    // Checkable: the first trigger turns the filter on, and the second turns it off and brings all
    // rows back.
    EXPECT_TRUE(filter->isChecked());
    EXPECT_EQ(window->model()->rowCount(), 2);
    EXPECT_EQ(caption(), QStringLiteral(" 2 Spot(s) in View; Interval 1 Minute(s) "));
    filter->trigger();
    EXPECT_FALSE(filter->isChecked());
    EXPECT_EQ(window->model()->rowCount(), 3);
    EXPECT_EQ(caption(), QStringLiteral(" 3 Spot(s) in View; Interval 1 Minute(s) "));
}

TEST_F(PnPSpotsTest, CopyLocationAndSiteDetailsUseTheCurrentSpot)
{
    // The slash in the site ID shows how it is carried into the site page's URL.
    SpotRecord zlota = spot("ZL1AB", "ZLOTA", 10);
    zlota.actSiteID = QStringLiteral("ZL1/AK-001");
    zlota.actLocation = QStringLiteral("Auckland Hill (ZL1/AK-001)");
    setSpotTable(tableOf({zlota}));
    open();
    selectCell(0, M::Location);
    popup("CopyLocationnametoClipboard1");
    // The clipboard receives the class, a space, then the location text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ZLOTA Auckland Hill (ZL1/AK-001)"));
    popup("SiteDetails1");
    // The site page URL replaces the slash in the site ID with an underscore.
    EXPECT_EQ(urls.urls, QList<QUrl>{QUrl(QStringLiteral("https://ontheair.nz/assets/ZL1_AK-001"))});
}

TEST_F(PnPSpotsTest, SiteDetailsWithoutAPageExplains)
{
    // QRP is not in the list of classes with a site page, so the command explains instead of
    // opening a URL.
    SpotRecord other = spot("VK2EG", "QRP", 10);
    other.actSiteID = QStringLiteral("XYZ");
    setSpotTable(tableOf({other}));
    open();
    popup("SiteDetails1");
    EXPECT_TRUE(urls.urls.isEmpty());
    // A single information dialog, with no URL opened.
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs.at(0).caption, QStringLiteral("Site Details"));
    EXPECT_EQ(dlg.dialogs.at(0).type, TMsgDlgType::mtInformation);
    EXPECT_EQ(dlg.dialogs.at(0).lines,
              QStringList({"Site details are available for the following classes:       ",
                           "WWFF, BOTA, SiOTA, ZLOTA, SOTA, POTA, VKFF, VK", "VKFF is a combined park and summit",
                           "VK is ParksnPeaks POTA designation."}));
}

TEST_F(PnPSpotsTest, SetPotaQrtAsksAndPostsTheQrtSpot)
{
    // A POTA-service spot with a frequency in MHz.
    SpotRecord pota = spot("*VK3AB", "*POTA", 10, "CW");
    pota.actSiteID = QStringLiteral("VK-0490");
    pota.actLocation = QStringLiteral("Some Park (VK-0490)");
    pota.actFreq = QStringLiteral("7.144");
    setSpotTable(tableOf({pota, spot("VK2EG", "POTA", 20)}));
    QStringList posted;
    PnPSpotsHooks hooks;
    hooks.postPotaSpot = [&](const QString &text) { posted << text; };
    open(hooks);

    // A ParksnPeaks spot is refused.
    selectCell(1, M::Callsign);
    // Row 1 has the ParksnPeaks class "POTA", not the service's "*POTA", so the command refuses
    // it.
    popup("SetPOTAQRT1");
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("POTA Spots only can be set QRT")});

    selectCell(0, M::Callsign);
    // The scripted answer applies to the next confirmation. Cancel posts nothing.
    dlg.answer(ModalResult::mrCancel);
    popup("SetPOTAQRT1");
    EXPECT_TRUE(posted.isEmpty());
    // The Cancel confirmation was also recorded, which is why this run makes the dialog count 2.
    dlg.answer(ModalResult::mrOk);
    popup("SetPOTAQRT1");
    // The confirmation shows the raw callsign, the location, and the mode and frequency that will
    // be posted.
    ASSERT_EQ(dlg.dialogs.size(), 2);
    const DialogRequest &ask = dlg.dialogs.at(1);
    EXPECT_EQ(ask.caption, QStringLiteral("Spot as QRT"));
    EXPECT_EQ(ask.type, TMsgDlgType::mtConfirmation);
    // The mode is always sent as DATA here, even for this CW spot. 7.144 MHz becomes 7144 kHz.
    EXPECT_EQ(ask.lines, QStringList({"You may spot this activator as QRT:      ", "", "*VK3AB", "Some Park (VK-0490)",
                                      "Mode: DATA / Freq: 7144", "", "OK to continue.."}));
    // The posted JSON carries the activator's callsign with its star, the settings' callsign as
    // the spotter, the frequency in kHz and the site reference.
    EXPECT_EQ(posted, QStringList{QStringLiteral(
                          R"({"activator": "*VK3AB", "spotter": "VK1ME", "frequency": "7144", "reference": "VK-0490", )"
                          R"("mode": "DATA", "source": "Web", "comments": "QRT now [Tolvar]"})")});
}

// A large frequency must not turn into exponent notation when it is changed to kHz.
TEST_F(PnPSpotsTest, TheQrtSpotCarriesKilohertzInFixedNotation)
{
    SpotRecord pota = spot("VK3AB", "*POTA", 10, "FM");
    pota.actSiteID = QStringLiteral("VK-0490");
    // 1296.2 MHz × 1000 = 1296200 kHz.
    pota.actFreq = QStringLiteral("1296.2");
    setSpotTable(tableOf({pota}));
    QStringList posted;
    PnPSpotsHooks hooks;
    hooks.postPotaSpot = [&](const QString &text) { posted << text; };
    open(hooks);
    selectCell(0, M::Callsign);
    dlg.answer(ModalResult::mrOk);
    popup("SetPOTAQRT1");
    ASSERT_EQ(dlg.dialogs.size(), 1);
    // Line index 4 of the confirmation is the mode and frequency line.
    EXPECT_EQ(dlg.dialogs.at(0).lines.value(4), QStringLiteral("Mode: DATA / Freq: 1296200"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted.at(0).contains(QStringLiteral(R"("frequency": "1296200")"))) << posted.at(0).toStdString();
}

// Delete works only on a ParksnPeaks spot whose spotter is the settings' user. The request goes to
// a loopback HTTPS fake trusting the test certificate.
TEST_F(PnPSpotsTest, DeleteSpotDeletesOnlyOnesOwnParksnPeaksSpot)
{
    HttpFake pnp(HttpFake::Scheme::Https);
    ASSERT_TRUE(pnp.isListening());
    settings().srPnPBaseUrl = pnp.baseUrl();
    settings().srCAFile = testCert().certFile;
    settings().srPnpUser = QStringLiteral("VK1ME");
    settings().srPnpAPIKey = QStringLiteral("s3cret/key");
    // The fake answers the delete path with a quoted success string.
    pnp.setReply("GET", "/api/DELETE/SPOT/4711/VK1ME/s3cret/key", 200, "\"Success\"");

    // Row 0: the user's own spot with the ID that goes into the request path.
    SpotRecord own = spot("*VK2EG", "WWFF", 10);
    own.actSpotter = QStringLiteral("VK1ME");
    own.actID = 4711;
    SpotRecord ownPota = spot("VK4CD", "POTA", 20);
    ownPota.actSpotter = QStringLiteral("VK1ME");
    SpotRecord others = spot("VK5EF", "QRP", 30);
    setSpotTable(tableOf({own, ownPota, others}));
    open();

    // Row 2 has another spotter, so it is refused as not the user's spot.
    selectCell(2, M::Callsign);
    popup("DeleteSpot1");
    // Row 1 is the user's own spot but of the POTA class, so it is refused as not a ParksnPeaks
    // spot.
    selectCell(1, M::Callsign);
    popup("DeleteSpot1");
    // The ownership check comes first: the other-spotter row gets the ownership message, not the
    // class one.
    EXPECT_EQ(dlg.messages,
              QStringList({"Not your spot - delete not possible", "ParksnPeaks Spots only can be deleted"}));
    EXPECT_TRUE(pnp.requests().isEmpty());

    dlg.messages.clear();
    selectCell(0, M::Callsign);
    dlg.answer(ModalResult::mrCancel);
    popup("DeleteSpot1");
    EXPECT_TRUE(pnp.requests().isEmpty());
    dlg.answer(ModalResult::mrOk);
    // After OK the request is sent, and a success reply shows the success message.
    popup("DeleteSpot1");
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs.at(1).caption, QStringLiteral("Delete Spot"));
    // The confirmation shows the callsign without its star, and the frequency as shown, not in
    // kHz.
    EXPECT_EQ(dlg.dialogs.at(1).lines,
              QStringList({"You may delete this spot for:      ", "", "VK2EG", "Somewhere Park (VKFF-0001)",
                           "Mode: SSB / Freq: 14.285", "", "OK to continue.."}));
    ASSERT_EQ(pnp.requests().size(), 1);
    // The key's slash is percent-encoded as one path segment, so the key does not split the path.
    EXPECT_EQ(pnp.lastRequest().target, QByteArray("/api/DELETE/SPOT/4711/VK1ME/s3cret%2Fkey"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Spot Deleted Successfully.")});
    EXPECT_TRUE(log.lines().isEmpty()); // the key-carrying request is never logged
}

// Re-spot and Log run through optional hooks. Without them the commands do nothing and show
// nothing.
TEST_F(PnPSpotsTest, CommandsOfPartsNotInstalledDoNothingAndInstalledOnesGetTheSpot)
{
    setSpotTable(table);
    open();
    // Row 2 is the SOTA spot.
    selectCell(2, M::Callsign);
    popup("Respotthisactivation1");
    popup("LogthisContactNow1");
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty());
    // Deleted by hand so the second window, which has hooks, can be opened on the same table.
    delete window;
    window = nullptr;

    QStringList calls;
    // With both hooks set, each command hands the current spot's record to its hook.
    PnPSpotsHooks hooks;
    hooks.respot = [&](const SpotRecord &s) { calls << QStringLiteral("respot ") + s.actCallSign; };
    hooks.logContact = [&](const SpotRecord &s) { calls << QStringLiteral("log ") + s.actCallSign; };
    setSpotTable(table);
    open(hooks);
    selectCell(2, M::Callsign);
    popup("Respotthisactivation1");
    popup("LogthisContactNow1");
    EXPECT_EQ(calls, QStringList({"respot VK4CD", "log VK4CD"}));
}

// ---- Opened from the main window ----------------------------------------------------------------

namespace {

// Builds the spots window for the main window through the tool-window seam, giving it its own
// refresher that returns the maker's table and counting how many windows it made.
class SpotsMaker : public ToolWindowMaker
{
public:
    // The shell is passed as the parent, so logs, status and web commands go through the main
    // window.
    IPnPSpotsWindow *makePnPSpots(IShellWindow *shell) override
    {
        ++made;
        // The table is captured by value when the window is made, so the refresh fetch returns
        // that table.
        refresher.setFetch(fetchOf([table = table](const TSettings &) { return SpotRefreshResult{table, false, {}}; }));
        PnPSpotsHooks hooks;
        hooks.refresher = &refresher;
        return window = new TPnPSpots(shell, hooks);
    }
    SpotRefresher refresher;
    SpotTablePtr table;
    int made = 0;
    // A guarded pointer, so it reads null once the window is deleted.
    QPointer<TPnPSpots> window;
};

} // namespace

// The program starts on a temporary database, and the Spots command is followed through to the
// window and back to the main window.
TEST_F(PnPSpotsTest, TheMainWindowsSpotsCommandOpensItAndItReachesTheMainWindow)
{
    TempDb db;
    {
        // The start-up park check is turned off in the stored settings before the program starts.
        // The inner scope closes the store before StartProgram opens it.
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        store->sync();
    }
    SpotsMaker maker;
    maker.table = table;
    setToolWindowMaker(&maker);
    // The database path is passed as a command-line argument.
    StartedProgram started = StartProgram({QStringLiteral("/d=") + db.path()});
    TfrmShell *shell = started.mainWindow;
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    // Seven rows are reported by the fake feed, and the opening caption shows that count.
    services.rows = 7;

    shell->action(QStringLiteral("acnPnPSpots"))->trigger();
    // The window is fetched through the shell's held pointer and checked against the one the maker
    // made.
    TPnPSpots *spots = heldWindow(shell->toolWindows().pnpSpots, maker.window);
    ASSERT_NE(spots, nullptr);
    EXPECT_TRUE(spots->isVisible());
    EXPECT_EQ(maker.made, 1);
    // The opening caption shows the feed's 7 rows, not the maker's three-row table.
    EXPECT_EQ(spots->findChild<QLabel *>(QStringLiteral("stSpotsInView"))->text(),
              QStringLiteral(" 7 Spot(s) in View; Interval 1 Minute(s) "));

    // Its refresh writes to the main window's activity log and status caption.
    spots->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    // The refresh reports into the shell: its activity log gets the summary and its status label
    // goes back to waiting.
    waitForRefreshes();
    ASSERT_TRUE(waitUntil([&] { return !spots->gettingSpots(); }));
    // The status label is polled because it may change after the busy flag clears.
    ASSERT_TRUE(waitUntil([&] {
        return shell->findChild<QLabel *>(QStringLiteral("stPark"))->text() ==
               QStringLiteral(" waiting for operation....");
    }));
    EXPECT_TRUE(
        shell->activityLogLines().last().endsWith(QStringLiteral(":- Spots Refreshed (1); Latest Spot: 11:09:00 UTC")))
        << shell->activityLogLines().last().toStdString();

    // "Help" and the main window's web-page commands go through the main window.
    spots->findChild<QPushButton *>(QStringLiteral("BtnHelp"))->click();
    // Help goes through the main window, which writes the help page into its log.
    EXPECT_TRUE(shell->activityLogLines().last().endsWith(QStringLiteral("/help/1431.html")))
        << shell->activityLogLines().last().toStdString();
    // These two commands open their web pages through the URL seam.
    spots->popupAction(QStringLiteral("POTASpots1"))->trigger();
    spots->popupAction(QStringLiteral("ParksnPeaksWebsite1"))->trigger();
    EXPECT_EQ(urls.urls, QList<QUrl>({QUrl(QStringLiteral("https://pota.app/#/")),
                                      QUrl(QStringLiteral("https://parksnpeaks.org/index.php"))}));

    // Open already: brought back, not made again.
    shell->action(QStringLiteral("acnPnPSpots"))->trigger();
    // A second trigger brings back the existing window and does not make a new one.
    EXPECT_EQ(maker.made, 1);

    // The main window and data module are deleted by hand before the seam is cleared.
    delete started.mainWindow;
    delete started.dataModule;
    setToolWindowMaker(nullptr);
}

// ---- A picture -------------------------------------------------------------------------------

// Rows of every class, mode and worked mark, saved as a picture: on the screen of a real X
// server when there is one, else as the window draws itself.
TEST_F(PnPSpotsTest, PnPSpotsPictureShowsEveryClassAndColour)
{
    // Ten rows, one per class, each paired with a mode, so one picture shows every colour rule.
    QList<SpotRecord> rows;
    const char *classes[] = {"WWFF", "*POTA", "POTA", "SOTA", "SiOTA", "ZLOTA", "BOTA", "QRP", "VKFF", "GMA"};
    const char *modes[] = {"SSB", "CW", "FT8", "JS8", "FM", "AM", "SSB", "CW", "FT8", "DATA"};
    for (int i = 0; i < 10; ++i) {
        // Every third row gets a starred callsign, which is drawn red. Ages are i × 200 + 30
        // seconds, so the first rows are fresh and blue.
        SpotRecord r = spot(i % 3 == 0 ? "*VK2EG" : "VK3AB", classes[i], i * 200 + 30, modes[i]);
        r.actCallSign = (i % 3 == 0 ? QStringLiteral("*VK%1ABC") : QStringLiteral("VK%1XYZ")).arg(i);
        // Worked counts: rows where i % 4 is 0 have none. The others get i % 4 − 2, so i % 4 of 1,
        // 2, 3 gives -1, 0, 1: blank, question mark and green.
        r.Worked = i % 4 == 0 ? std::optional<qint16>() : std::optional<qint16>(qint16(i % 4 - 2));
        rows << r;
    }
    setSpotTable(tableOf(rows));
    writeIcon(QDir(settings().srExeDir).filePath(QStringLiteral("ledgrn.bmp")), C::Green);
    writeIcon(QDir(settings().srExeDir).filePath(QStringLiteral("qm16h.bmp")), C::Orange);
    open();
    window->resize(1100, 330);
    window->move(20, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(150);

    QImage picture;
    // On a real X server the screen is grabbed and cropped to the window frame, which takes in the
    // decorations. On any other platform the window draws itself.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen())
        picture = window->screen()->grabWindow(0).toImage().copy(window->frameGeometry());
    else
        picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    QSet<QRgb> colours;
    // Alpha is forced opaque so the pixels compare with QColor::rgb().
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y) | 0xff000000u);
    // Every colour the rules use must appear somewhere, along with the grid background.
    for (const QColor &c : {C::Red, C::Navy, C::Orange, C::Green, C::Blue, C::Fuchsia, C::GridBackground})
        EXPECT_TRUE(colours.contains(c.rgb())) << c.name().toStdString();

    // An environment variable can redirect the output folder. Otherwise it goes under the build
    // directory.
    const QString folder = qEnvironmentVariable("TOLVAR_PICTURE_DIR", QStringLiteral(QT_TESTCASE_BUILDDIR "/pictures"));
    QDir().mkpath(folder);
    const QString file =
        QDir(folder).filePath(QStringLiteral("MergedSpots-%1.png").arg(QGuiApplication::platformName()));
    ASSERT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

// ---- The program's refresh against the three services on loopback ---------------------------

namespace {

// Reads a recorded reply from the test data folder. A missing file gives an empty array, which the
// callers assert against.
QByteArray dataFile(const char *relative)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(relative));
    // Failing to open the file is not an error here. The empty result is what the callers check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The three services on one loopback server, with recorded POTA and CQGMA replies, one
// ParksnPeaks spot and one known user; the settings point at it.
void serveThreeServices(HttpFake &services, FakeClock &clock)
{
    // 2026-10-05 02:00 UTC: the recorded POTA and CQGMA spots are minutes old.
    clock.set(QDateTime(QDate(2026, 10, 5), QTime(12, 0), QTimeZone(10 * 3600)));
    // The assertions in this helper return only from the helper itself.
    ASSERT_TRUE(services.isListening());
    const QByteArray pota = dataFile("pota/pota_spot_activator_vk_built.json");
    const QByteArray cqgma = dataFile("cqgma/cqgma_spots_wwff_built.json");
    ASSERT_FALSE(pota.isEmpty());
    ASSERT_FALSE(cqgma.isEmpty());
    services.setReply("GET", "/spot/activator", 200, pota);
    services.setReply("GET", "/api/spots/wwff/", 200, cqgma);
    // One ParksnPeaks spot with an HTML entity in its comments, which the refresh decodes. Its ID
    // and callsign are what the merge test looks for.
    services.setReply("GET", "/api/ALL/", 200,
                      R"([{"actTime":"2026-10-05 01:58:00","actID":"2106759","actSiteID":"VKFF-0490",)"
                      R"("actCallsign":"VK2EG","actMode":"SSB","actFreq":"14.244","actClass":"WWFF","altClass":"",)"
                      R"("actLocation":"Tomaree National Park","altLocation":"","actComments":"Rock &amp; roll",)"
                      R"("actSpoter":"VK2IO","WWFFid":"VKFF-0490"}])");
    services.setReply("GET", "/api/users/VK2EG", 200, R"([{"callSign":"VK2EG","alsoKnownAs":"Gerard"}])");
    // All three services point at the same fake, so one server answers every request.
    TSettings &s = settings();
    // The three base URLs are chained to the one fake server's address.
    s.srPnPBaseUrl = s.srPotaApiBaseUrl = s.srCQGMAWebSite = services.baseUrl();
    s.brGetPOTASpots = s.brGetPnPSpots = s.brGetCQGMASpots = true;
    // Spots older than 30 minutes are left out, which is why the fake clock is set near the
    // recorded times.
    s.nSpotAge = 30;
    s.irNetConnectTimeout = s.irNetTimeout = 5000;
}

} // namespace

// The program's own fetch runs against the fake services and a temporary database. The result must
// merge all three sources into one table.
TEST_F(PnPSpotsTest, TheProgramsRefreshMergesTheThreeServices)
{
    HttpFake services;
    serveThreeServices(services, clock);

    TempDb db;
    // The program's own fetch on that database, with its online lookups.
    SpotRefresher program([params = db.params()] { return params; });
    PnPSpotsHooks hooks;
    hooks.refresher = &program;
    open(hooks);
    refreshAndWait();

    // The table the model shows after the refresh.
    SpotTablePtr shown = window->model()->table();
    ASSERT_NE(shown, nullptr);
    QSet<QString> classes;
    for (const SpotRecord &r : shown->rows())
        classes.insert(r.actClass);
    EXPECT_TRUE(classes.contains(QStringLiteral("*POTA")));
    EXPECT_TRUE(classes.contains(QStringLiteral("WWFF")));
    EXPECT_TRUE(classes.contains(QStringLiteral("GMA")));
    const auto pnp = std::find_if(shown->rows().begin(), shown->rows().end(),
                                  [](const SpotRecord &r) { return r.actID == 2106759; });
    ASSERT_NE(pnp, shown->rows().end());
    // The log is empty, so the ParksnPeaks activator has never been worked. Its callsign gets a
    // star and its worked count is 0.
    EXPECT_EQ(pnp->actCallSign, QStringLiteral("*VK2EG")); // never hunted in the empty log
    EXPECT_EQ(pnp->actName, QStringLiteral("Gerard"));
    // The "&amp;" in the reply comes back as a plain ampersand.
    EXPECT_EQ(pnp->actComments, QStringLiteral("Rock & roll"));
    EXPECT_EQ(pnp->Worked, std::optional<qint16>(0));
    // The merged rows are ordered newest first.
    for (qsizetype i = 1; i < shown->count(); ++i)
        EXPECT_GE(shown->at(i - 1).actTime, shown->at(i).actTime);

    // The names come from the users service as the program's lookup asks it.
    const QList<RecordedRequest> requests = services.requests();
    // The name came from a real request to the users service for that callsign.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const RecordedRequest &r) { return r.target == "/api/users/VK2EG"; }));
    ASSERT_FALSE(log.lines().isEmpty());
    // The summary is stamped with the fake clock's local time and names the newest row's time in
    // UTC.
    EXPECT_EQ(log.lines().last(), QStringLiteral("12:00:00:- Spots Refreshed (1); Latest Spot: ") +
                                      shown->at(0).actTime.toString(QStringLiteral("HH:mm:ss")) +
                                      QStringLiteral(" UTC - New Spot"));
    EXPECT_EQ(caption(), QStringLiteral(" %1 Spot(s) in View; Interval 1 Minute(s) ").arg(shown->count()));
}

// ---- The spot worker thread (brUseThreads) ------------------------------------------------------

TEST_F(PnPSpotsTest, TheWorkerThreadsRowsArriveThroughTheSpotFile)
{
    // With threads on, a refresh starts a worker and receives its rows through a spot file instead
    // of the in-line fetch.
    settings().brUseThreads = true;
    const QString file = spotFilePath(sandbox.root());
    // The fixture's three rows are written to the file the worker result points at.
    writeSpotFile(*table, file);
    SpotWorkerResult result;
    result.ok = true;
    result.filePath = file;
    result.spots = 3;
    result.newSpot = true;
    int started = 0;
    // The fake worker start reports through a queued call back to the window's thread, the way a
    // real worker's result would arrive. It reads result by reference, so later changes to result
    // apply to later runs.
    refresher.setWorkerStart([&](SpotWorkerInput, QObject *receiver, std::function<void(const SpotWorkerResult &)> done) {
        ++started;
        // Queued, so the report comes after the click has returned.
        QMetaObject::invokeMethod(
            receiver, [done, &result] { done(result); }, Qt::QueuedConnection);
        return true;
    });
    open();
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    // The buttons come back at once; the busy flag stays until the worker reports.
    EXPECT_TRUE(window->gettingSpots());
    // The buttons are enabled as soon as the worker has started, while the busy flag stays set
    // until the worker reports.
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }));
    EXPECT_EQ(fetches, 0); // nothing ran in line
    EXPECT_EQ(started, 1);
    ASSERT_EQ(window->model()->rowCount(), 3);
    // The rows read back from the file equal those written. The window's table becomes the
    // program's current table.
    EXPECT_EQ(*window->model()->table(), *table);
    EXPECT_EQ(spotTable(), window->model()->table());
    EXPECT_EQ(caption(), QStringLiteral(" 3 Spot(s) in View; Interval 1 Minute(s) "));
    EXPECT_EQ(window->spotRefreshes(), 1);
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "21:10:00:- Spots Refreshed (1); Latest Spot: 11:09:00 UTC - Background Thread - New Spot")});

    // A spot file that cannot be read leaves the rows and the window usable.
    QFile::remove(file);
    // The file was removed, so this run reports success but gives a file that cannot be read.
    log.clear();
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }));
    EXPECT_EQ(window->model()->rowCount(), 3);
    EXPECT_EQ(window->spotRefreshes(), 1);
    // The failure is logged with the spot file's name, the rows stay, and the refresh count does
    // not go up.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("FilteredSpots.csv")).isEmpty())
        << log.lines().join('|').toStdString();

    // A run that failed says why.
    result.ok = false;
    // A failed worker run carries its error text, which the log shows with the Background Thread
    // tag.
    result.error = QStringLiteral("database unavailable");
    log.clear();
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }));
    EXPECT_EQ(window->model()->rowCount(), 3);
    // (The error report of the unreadable file may still be writing its own lines.)
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("21:10:00:- Spots not refreshed - Background Thread: database unavailable")))
        << log.lines().join('|').toStdString();
}

// The program's real worker fetches from the fake services, writes the spot file in the export
// folder, and the window loads it.
TEST_F(PnPSpotsTest, TheProgramsWorkerThreadFetchesOnLoopbackAndHandsOver)
{
    HttpFake services;
    serveThreeServices(services, clock);
    settings().brUseThreads = true;
    // The spot file goes to the export folder, which is why spotFilePath is given the sandbox root
    // below.
    settings().srExportDir = sandbox.root();
    TempDb db;
    // The program's worker on that database.
    SpotRefresher program([params = db.params()] { return params; });
    PnPSpotsHooks hooks;
    hooks.refresher = &program;
    open(hooks);
    window->findChild<QPushButton *>(QStringLiteral("BtnRefresh"))->click();
    // A longer timeout of 20 s, because the real worker does network and database work.
    ASSERT_TRUE(waitUntil([&] { return !window->gettingSpots(); }, 20000));
    ASSERT_TRUE(waitUntil([] { return !spotWorkerRunning(); }));

    SpotTablePtr shown = window->model()->table();
    ASSERT_NE(shown, nullptr);
    ASSERT_GT(shown->count(), 0);
    EXPECT_TRUE(QFileInfo::exists(spotFilePath(sandbox.root())));
    // What the window shows matches the file the worker wrote.
    EXPECT_EQ(*shown, readSpotFile(spotFilePath(sandbox.root())));
    for (const SpotRecord &r : shown->rows())
        EXPECT_NE(r.actClass, QStringLiteral("GMA")); // the worker fetches no CQGMA spots
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral(" UTC - Background Thread - New Spot")))
        << log.lines().join('|').toStdString();
}

// The confirmation dialog is answered from a callback that runs a full refresh first. The command
// must still act on the spot selected before it asked.
TEST_F(PnPSpotsTest, ARefreshWhileACommandAsksDoesNotChangeItsSpot)
{
    SpotRecord pota = spot("VK3AB", "*POTA", 10, "CW");
    pota.actSiteID = QStringLiteral("VK-0490");
    pota.actFreq = QStringLiteral("7.144");
    setSpotTable(tableOf({pota}));
    QStringList posted;
    PnPSpotsHooks hooks;
    hooks.postPotaSpot = [&](const QString &text) { posted << text; };
    open(hooks);
    selectCell(0, M::Callsign);
    // The callback runs while the command waits for an answer. The refresh swaps in the fixture
    // table, whose row 0 is another callsign.
    dlg.answerWith([&](const DialogRequest &) {
        refreshAndWait(); // the timer's refresh swaps another table in meanwhile
        // This check proves the swap really happened before the answer was given.
        EXPECT_EQ(window->model()->record(0)->actCallSign, QStringLiteral("VK2EG"));
        return int(ModalResult::mrOk);
    });
    // The post must carry the spot chosen before the refresh, not the record now at row 0.
    popup("SetPOTAQRT1");
    ASSERT_EQ(posted.size(), 1);
    // This spot has no star, so the activator is sent exactly as it was recorded.
    EXPECT_TRUE(posted.at(0).startsWith(QStringLiteral(R"({"activator": "VK3AB")"))) << posted.at(0).toStdString();
    EXPECT_TRUE(posted.at(0).contains(QStringLiteral(R"("reference": "VK-0490")")));
}
