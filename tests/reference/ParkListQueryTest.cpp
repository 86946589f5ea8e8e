// The park list's query, filters and flags over a real embedded database holding a real park list.
#include "ParkFixture.h"
#include "SeamFakes.h"
#include "TempDb.h"
#include "Wait.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "reference/ParkFilters.h"
#include "reference/ParkFlags.h"
#include "conversion/ParkLookups.h"
#include "reference/ParkListQuery.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs a one-value query. :ID is bound only when an ID is passed, so callers pass one exactly when
// their SQL names :ID. Returns the first column of the first row, or an invalid QVariant when
// there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariant &id = {})
{
    DbQuery q(db, sql);
    if (id.isValid())
        q.bind(QStringLiteral("ID"), id);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Each test gets a fresh temporary database holding the whole park fixture, and a ParkFilters and
// ParkListQuery built over the fixture's settings.
class ParkListQueryTest : public ::testing::Test
{
protected:
    // The order matters: the connection must exist before the fixture loads into it, and the
    // filters before the query that takes them.
    void SetUp() override
    {
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("park-list"));
        // The number of parks loaded, which is also the highest fixture ID.
        parks = loadParkFixture(conn);
        // The search is on by default; tests that need whole prefixes listed switch it off before
        // opening.
        settings.bmParkSearch = true;
        filters = std::make_unique<ParkFilters>(settings);
        query = std::make_unique<ParkListQuery>(conn, settings, *filters);
    }

    // The master prefix and region must be set before open reads the list.
    void openPrefix(const QString &prefix, const QString &region = {})
    {
        query->setMaster(prefix, region);
        query->open();
    }
    // Reads every row in list order through row(). A null row records a failure and is left out,
    // so the result can be shorter than totalCount.
    QList<qint64> listedIds()
    {
        QList<qint64> ids;
        for (int r = 0; r < query->totalCount(); ++r) {
            const ParkRow *row = query->row(r);
            EXPECT_NE(row, nullptr) << r;
            if (row)
                ids << row->id;
        }
        return ids;
    }
    // The fixture's parks of a prefix that pass a test, by ID.
    QList<qint64> expectedIds(const QString &prefix, const std::function<bool(const FixturePark &)> &keep)
    {
        // IDs are index + 1, the numbering loadParkFixture gives, so the result is ascending and
        // is compared against sorted(listedIds()).
        QList<qint64> ids;
        for (int i = 0; i < fixtureParks().size(); ++i)
            if (fixtureParks()[i].prefix == prefix && keep(fixtureParks()[i]))
                ids << i + 1;
        return ids;
    }
    // Takes a copy and sorts it ascending, so a listing in any ordering compares with expectedIds.
    static QList<qint64> sorted(QList<qint64> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Members are destroyed in reverse order, so query goes before filters, and both go before the
    // connection, database and settings that were created ahead of them.
    TSettings settings;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    int parks = 0;
    std::unique_ptr<ParkFilters> filters;
    std::unique_ptr<ParkListQuery> query;
};

TEST_F(ParkListQueryTest, CountsEachPrefixOfTheRealListAndReadsEveryRowOnce)
{
    // Stops the test unless the fixture holds more than 300 parks.
    ASSERT_GT(parks, 300);
    for (const char *prefix : {"K", "VK", "ZL", "F"}) {
        SCOPED_TRACE(prefix);
        // The search is turned off before each opening, so only the prefix decides the count.
        settings.bmParkSearch = false;
        openPrefix(QString::fromLatin1(prefix));
        EXPECT_EQ(query->totalCount(), fixtureParkCount(QString::fromLatin1(prefix)));
        // rowCount reports every row at once, not a first page.
        EXPECT_EQ(query->rowCount(), query->totalCount());
        const QList<qint64> ids = listedIds();
        // The sorted IDs match every fixture ID of the prefix, so no park is missing or listed
        // twice.
        EXPECT_EQ(sorted(ids), expectedIds(QString::fromLatin1(prefix), [](const FixturePark &) { return true; }));
        // Closes with 0 as the park to keep before the next prefix opens.
        query->close(0);
    }
}

TEST_F(ParkListQueryTest, PagesFollowTheOrderWithoutGapsOrRepeats)
{
    // A prefix larger than two pages, with names that tie.
    const int n = ParkListQuery::kPageSize * 2 + 37;
    // Adds n parks with prefix 'TS', IDs counted from 100000, and POTA IDs padded to four digits.
    // Names repeat every 50 parks, so "Park 00" is shared by i = 0, 50, 100 and so on, giving long
    // runs of tied names.
    runInTransaction(conn, [&] {
    DbQuery q(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) VALUES "
                                   "(:ID, 'TS', 'TSFF-0000', :POTA, :NAME)"));
    for (int i = 0; i < n; ++i) {
        q.bind(QStringLiteral("ID"), 100000 + i)
            .bind(QStringLiteral("POTA"), QStringLiteral("TS-%1").arg(i, 4, 10, QLatin1Char('0')))
            .bind(QStringLiteral("NAME"), QStringLiteral("Park %1").arg(i % 50, 2, 10, QLatin1Char('0')));
        q.exec();
    }
    });
    // With the search off, every 'TS' park is listed.
    settings.bmParkSearch = false;
    openPrefix(QStringLiteral("TS"));
    ASSERT_EQ(query->totalCount(), n);
    const QList<qint64> ids = listedIds();
    // listedIds holds at most totalCount entries, so n distinct IDs means every row was read and
    // none repeats.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), n);
    // Ties on the name must be broken by ascending ID, including across page boundaries.
    for (int r = 1; r < n; ++r) {
        const ParkRow *a = query->row(r - 1), *b = query->row(r);
        EXPECT_TRUE(a->name < b->name || (a->name == b->name && a->id < b->id)) << r;
    }
    // Reversed by a second click on the name's title.
    EXPECT_TRUE(query->orderByColumn(ParkListQuery::PNAME));
    // Ordering item 3 is the name; a second click on the current column flips the sign to
    // descending.
    EXPECT_EQ(query->ordering(), -3);
    // In descending order, "Park 49", the highest name, comes first.
    EXPECT_EQ(query->row(0)->name, QStringLiteral("Park 49"));
    // The region column offers no ordering, so the click is refused.
    EXPECT_FALSE(query->orderByColumn(ParkListQuery::REGION));
}

// Typing into the search box, by ordering item.
TEST_F(ParkListQueryTest, SearchTable)
{
    // Builds a case-insensitive "field contains text" predicate from a member pointer. An empty
    // field never matches, as a NULL column cannot.
    const auto contains = [](QString FixturePark::*field, const char *text) {
        return [field, text](const FixturePark &p) {
            return !(p.*field).isEmpty() && (p.*field).contains(QString::fromUtf8(text), Qt::CaseInsensitive);
        };
    };
    // Keeps every park of the prefix.
    const auto all = [](const FixturePark &) { return true; };
    // A case: the ordering item chooses the searched column (1 WWFF, 2 POTA, 3 name, 4 grid, 5
    // latitude), refines is what searchTextTyped must return, and keep picks the parks that must
    // remain.
    struct Case
    {
        const char *what;
        bool active;
        int ordering;
        const char *typed;
        bool refines;
        std::function<bool(const FixturePark &)> keep;
    };
    // The minimum length that refines differs by column: one character for WWFF, two for POTA,
    // three for the name. With the search off, typing still reports true but lists everything.
    // Texts longer than a column match nothing and raise nothing.
    const Case cases[] = {
        {"two letters of a name do not refine", true, 3, "RI", false, all},
        {"three letters of a name refine, any case", true, 3, "RIV", true, contains(&FixturePark::name, "riv")},
        {"descending by name refines alike", true, -3, "NATIONAL", true, contains(&FixturePark::name, "national")},
        {"one character of a WWFF reference refines", true, 1, "3", true, contains(&FixturePark::wwff, "3")},
        {"POTA reference from two characters", true, 2, "01", true, contains(&FixturePark::pota, "01")},
        {"grid lists no park without a grid square", true, 4, "FN", true, contains(&FixturePark::grid, "FN")},
        {"latitude has no search", true, 5, "12", false, all},
        {"quotes and SQL are matched literally", true, 3, "'); DELETE FROM TOLVARLINK; --", true,
         contains(&FixturePark::name, "'); DELETE FROM TOLVARLINK; --")},
        {"a percent sign is a character", true, 3, "%%%", true, contains(&FixturePark::name, "%%%")},
        {"a doubled quote in a real name", true, 3, "\"PAT", true, contains(&FixturePark::name, "\"pat")},
        // Real names with letters beyond ASCII: the search ignores their case too.
        {"an accented letter typed in capitals", true, 3, "AÑO NUEVO", true, contains(&FixturePark::name, "año nuevo")},
        {"an accented letter typed in small letters", true, 3, "río gr", true, contains(&FixturePark::name, "RÍO GR")},
        {"search off: typing changes nothing", false, 3, "RIV", true, all},
        // Typed on past the column's width: no park holds it, and nothing is raised.
        {"a WWFF reference longer than the column", true, 1, "KFF-00010000", true,
         [](const FixturePark &) { return false; }},
        {"a grid square longer than the column", true, 4, "FN00FN00FN00FN00FN00X", true,
         [](const FixturePark &) { return false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings.bmParkSearch = c.active;
        // A new query is built after bmParkSearch is set for the case, so each case starts from an
        // unrefined list.
        query = std::make_unique<ParkListQuery>(conn, settings, *filters);
        openPrefix(QStringLiteral("K"));
        query->setOrdering(c.ordering);
        // Automatic refining holds for items 1 to 4 and their negatives, not for latitude (5).
        EXPECT_EQ(query->autoRefine(), std::abs(c.ordering) <= 4);
        EXPECT_EQ(query->searchTextTyped(QString::fromUtf8(c.typed)), c.refines);
        EXPECT_EQ(sorted(listedIds()), expectedIds(QStringLiteral("K"), c.keep));
        // A second full read must agree with the count the query reports.
        EXPECT_EQ(query->totalCount(), listedIds().size());
    }
    // After every case, including the one typing SQL text, the table still holds every fixture
    // park.
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), parks);
}

TEST_F(ParkListQueryTest, OrderingByLatitudeDropsTheSearchCondition)
{
    openPrefix(QStringLiteral("K"));
    // The search is on from SetUp, so "RIV" on the name column narrows the K list.
    query->applySearchText(QStringLiteral("RIV"));
    EXPECT_LT(query->totalCount(), fixtureParkCount(QStringLiteral("K")));
    // Latitude has no search, so its ordering lists the whole prefix with no CONTAINING condition.
    query->setOrdering(5);
    EXPECT_EQ(query->totalCount(), fixtureParkCount(QStringLiteral("K")));
    EXPECT_EQ(query->refineLength(), 0);
    EXPECT_FALSE(query->whereClause().contains(QStringLiteral("CONTAINING")));
    // Each column keeps its own search text: back to the name, "RIV" applies again.
    EXPECT_TRUE(query->appliedSearchText().isEmpty());
    // Returning to the name ordering brings back the text kept for that column.
    query->setOrdering(3);
    EXPECT_EQ(query->appliedSearchText(), QStringLiteral("RIV"));
    const int rivers = query->totalCount();
    EXPECT_LT(rivers, fixtureParkCount(QStringLiteral("K")));
    query->setOrdering(5);
    // Nulls first in Firebird's ascending order; then rising latitude.
    double last = -1000;
    // Walks the rows in list order and skips parks without a latitude. The rest must not fall,
    // with 1e-6 allowing for rounding between the text and the stored double; -1000 starts below
    // any latitude.
    for (const qint64 id : listedIds()) {
        const QString lat = fixtureParks()[id - 1].lat;
        if (lat.isEmpty())
            continue;
        EXPECT_GE(lat.toDouble() + 1e-6, last);
        last = lat.toDouble();
    }
}

TEST_F(ParkListQueryTest, ActivityCountsIgnorePlaceholderReferences)
{
    // The activity rows below are added after opening, so refresh has to read them.
    openPrefix(QStringLiteral("K"));
    // Acadia: K-0001 / KFF-0001. Anniakchak K-0003 has only placeholders in SPOTS.
    DbQuery(conn).exec(QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (1, 'KFF-0001', 'W1AW')"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (2, 'KFF-0001', 'K1ABC')"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO LSACTVNS (ID, WWFFID, POTAID) VALUES (1, 'KFF-0001', 'K-0001')"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO PHPARKS (REFERENCE, QSOS) VALUES ('K-0001', 4)"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO PAPARKS (REFERENCE, ACTIVATIONS) VALUES ('K-0002', 2)"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (1, 'KFF-0001', 'K-0000', 0)"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (2, 'KFF-0000', 'K-0003', 1)"));
    DbQuery(conn).exec(QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (3, 'KFF-0000', 'K-0000', 0)"));
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('x' AS BLOB SUB_TYPE BINARY) WHERE ID=2"));
    // Re-reads the open list so the counts include the rows just inserted.
    query->refresh();
    struct Expect
    {
        qint64 id;
        int qso, wa, ph, pa, ws;
        bool note;
    };
    // Park 1 has two contact-log rows and one activation row on KFF-0001, and 4 from PHPARKS. Spot
    // 1 counts for it through its WWFF reference despite its placeholder POTA ID. Park 2 has
    // PAPARKS 2 and a note. Spot 2 counts for park 3 through K-0003 alone, whatever its QSOLOG.
    // Spot 3 holds only placeholders and counts for no park.
    const Expect expect[] = {{1, 2, 1, 4, 0, 1, false}, {2, 0, 0, 0, 2, 0, true}, {3, 0, 0, 0, 0, 1, false}, {4, 0, 0, 0, 0, 0, false}};
    for (const Expect &e : expect) {
        SCOPED_TRACE(e.id);
        const ParkRow *r = query->row(query->rowOfId(e.id));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->qsoCount, e.qso);
        EXPECT_EQ(r->waCount, e.wa);
        EXPECT_EQ(r->phCount, e.ph);
        EXPECT_EQ(r->paCount, e.pa);
        EXPECT_EQ(r->wsCount, e.ws);
        // A note is shown as present when its blob size is above zero.
        EXPECT_EQ(r->bsize > 0, e.note);
    }
    // A placeholder is a reference ending exactly in "-0000": "US-10000" has other digits after
    // the dash and "K-0000X" has text after the zeros.
    EXPECT_TRUE(isPlaceholderReference(QStringLiteral("VKFF-0000")));
    EXPECT_FALSE(isPlaceholderReference(QStringLiteral("US-10000")));
    EXPECT_FALSE(isPlaceholderReference(QStringLiteral("K-0000X")));
}

TEST_F(ParkListQueryTest, ANewParkStartsWithPlaceholdersTodayAndTheRegion)
{
    // A fixed clock, so the name built from today's date is known in advance; setClock installs it
    // until the reset below.
    FakeClock clock(QDateTime(QDate(2026, 3, 7), QTime(10, 0)));
    setClock(&clock);
    // The master region given here is the one a new park receives.
    openPrefix(QStringLiteral("VK"), QStringLiteral("AU-NS"));
    const int before = query->totalCount();
    const qint64 id = query->insertPark();
    // The first new ID follows the highest fixture ID, because loadParkFixture restarted the
    // sequence there.
    EXPECT_EQ(id, parks + 1);
    EXPECT_EQ(query->totalCount(), before + 1);
    const ParkRow *r = query->row(query->rowOfId(id));
    ASSERT_NE(r, nullptr);
    // Both placeholders come from the master prefix: "VK" + "FF-0000" and "VK" + "-0000".
    EXPECT_EQ(r->wwff, QStringLiteral("VKFF-0000"));
    EXPECT_EQ(r->pota, QStringLiteral("VK-0000"));
    // The name carries the clock's day, month and year, separated by dots.
    EXPECT_EQ(r->name, QStringLiteral("New Park created 07.03.2026"));
    EXPECT_EQ(r->region, QStringLiteral("AU-NS"));
    EXPECT_EQ(r->prefix, QStringLiteral("VK"));
    EXPECT_TRUE(query->hasPendingWork());
    // Cancel drops it; a second one is kept by Save.
    query->cancelAll();
    EXPECT_EQ(query->totalCount(), before);
    const qint64 kept = query->insertPark();
    // Saves the second park; afterwards the database holds its name and no work is pending.
    query->commitAndRefresh();
    setClock(nullptr);
    EXPECT_FALSE(query->hasPendingWork());
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=:ID"), kept).toString(),
              QStringLiteral("New Park created 07.03.2026"));
}

TEST_F(ParkListQueryTest, EditsWaitForSaveAndCancelDropsThem)
{
    // Search off, so the full K list is open and park 1 is in it.
    settings.bmParkSearch = false;
    openPrefix(QStringLiteral("K"));
    const int row = query->rowOfId(1);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(query->setData(query->index(row, ParkListQuery::PNAME), QStringLiteral("Acadia NP")));
    EXPECT_TRUE(query->setData(query->index(row, ParkListQuery::REGION), QStringLiteral("us-me")));
    // Text that is not a number is refused for the latitude column.
    EXPECT_FALSE(query->setData(query->index(row, ParkListQuery::LATITUDE), QStringLiteral("north")));
    // Until Save, the list shows the pending value rather than the stored one.
    EXPECT_EQ(query->data(query->index(row, ParkListQuery::PNAME)).toString(), QStringLiteral("Acadia NP"));
    // Cancel drops both edits; the database still has the fixture's name, so nothing was written
    // early.
    query->cancelAll();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT PNAME FROM TOLVARLINK WHERE ID=:ID"), 1).toString(),
              QStringLiteral("Acadia National Park"));

    EXPECT_TRUE(query->setData(query->index(query->rowOfId(1), ParkListQuery::LATITUDE), QStringLiteral("44.5")));
    query->commitAndRefresh();
    // The latitude is stored as a number, and 44.5 reads back exactly.
    EXPECT_DOUBLE_EQ(scalar(conn, QStringLiteral("SELECT LATITUDE FROM TOLVARLINK WHERE ID=:ID"), 1).toDouble(), 44.5);
    // The latitude column shows coordinates with six decimals.
    EXPECT_EQ(query->data(query->index(query->rowOfId(1), ParkListQuery::LATITUDE)).toString(), QStringLiteral("44.500000"));

    // A reference longer than its column is refused, not cut.
    EXPECT_THROW(query->setData(query->index(query->rowOfId(1), ParkListQuery::WWFFID), QStringLiteral("KFF-00010000")),
                 AppError);
    // Cancel after the refused edit leaves the stored WWFF reference unchanged.
    query->cancelAll();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT WWFFID FROM TOLVARLINK WHERE ID=:ID"), 1).toString(), QStringLiteral("KFF-0001"));
}

TEST_F(ParkListQueryTest, ColumnsShowTheirTitlesHintsAndTexts)
{
    // A lower-case region shows in capitals; a park without coordinates shows them empty.
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='us-me', LATITUDE=44.3386011 WHERE ID=1"));
    // A park with only the required columns; its grid, coordinates and region stay NULL.
    DbQuery(conn).exec(QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) VALUES "
                                      "(9001, 'K', 'KFF-0000', 'K-9999', 'Nowhere Park')"));
    settings.bmParkSearch = false;
    openPrefix(QStringLiteral("K"));
    // Titles, hints and texts below are indexed by column number, in the order ID, WWFF, POTA,
    // name, grid, latitude, longitude, region.
    ASSERT_EQ(query->columnCount(), int(ParkListQuery::ColumnCount));

    const QStringList titles = {QStringLiteral("ID"),        QStringLiteral("WWFF ID"), QStringLiteral("POTA ID"),
                                QStringLiteral("Name"),      QStringLiteral("Grid"),    QStringLiteral("Latitude"),
                                QStringLiteral("Longitude"), QStringLiteral("Region")};
    // Only the WWFF, POTA, name and grid titles carry a hint; the other columns give an invalid
    // QVariant, whose text is empty.
    const QStringList hints = {
        {},
        QStringLiteral("World Wide Flora & Fauna ID\nred bar=Activated\nblue bar=Hunted"),
        QStringLiteral("Parks on the Air ID\nred bar=Activated\nblue bar=Hunted"),
        QStringLiteral("Order Flags R to L:\norange bar=Favourite\nblue bar=Reconciliation\nred bar=Action "
                       "Required\ngreen bar=Park Inactive/Delete"),
        QStringLiteral("Park Gridsquare\norange bar=Spot Recorded"),
        {},
        {},
        {}};
    for (int c = 0; c < ParkListQuery::ColumnCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(query->headerData(c, Qt::Horizontal).toString(), titles[c]);
        const QVariant hint = query->headerData(c, Qt::Horizontal, Qt::ToolTipRole);
        EXPECT_EQ(hint.isValid(), !hints[c].isEmpty());
        EXPECT_EQ(hint.toString(), hints[c]);
        // Headers give no alignment, and vertical headers give nothing.
        EXPECT_FALSE(query->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
        EXPECT_FALSE(query->headerData(c, Qt::Vertical).isValid());
    }
    // Column numbers outside 0 to ColumnCount - 1 give an invalid header.
    EXPECT_FALSE(query->headerData(ParkListQuery::ColumnCount, Qt::Horizontal).isValid());
    EXPECT_FALSE(query->headerData(-1, Qt::Horizontal).isValid());

    const int row = query->rowOfId(1);
    ASSERT_GE(row, 0);
    // 44.3386011 shows rounded to six decimals as "44.338601", and the stored "us-me" shows as
    // "US-ME".
    const QStringList texts = {QStringLiteral("1"),          QStringLiteral("KFF-0001"),
                               QStringLiteral("K-0001"),     QStringLiteral("Acadia National Park"),
                               QStringLiteral("FN54ui"),     QStringLiteral("44.338601"),
                               QStringLiteral("-68.273100"), QStringLiteral("US-ME")};
    for (int c = 0; c < ParkListQuery::ColumnCount; ++c) {
        SCOPED_TRACE(c);
        const QModelIndex cell = query->index(row, c);
        EXPECT_EQ(cell.data().toString(), texts[c]);
        // Cells answer only the display and edit roles.
        EXPECT_FALSE(cell.data(Qt::ToolTipRole).isValid());
        EXPECT_FALSE(cell.data(Qt::TextAlignmentRole).isValid());
        EXPECT_FALSE(cell.data(Qt::FontRole).isValid());
        EXPECT_FALSE(cell.data(Qt::ForegroundRole).isValid());
        EXPECT_TRUE(cell.flags().testFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        // Every column but the hidden ID is edited from its text.
        EXPECT_EQ(cell.flags().testFlag(Qt::ItemIsEditable), c != ParkListQuery::ID);
        if (c != ParkListQuery::ID) {
            // The edit role gives the same value as the display, so an editor starts from the
            // shown text.
            EXPECT_EQ(cell.data(Qt::EditRole), cell.data());
        }
    }
    // The ID column holds a qint64 rather than text.
    EXPECT_EQ(query->index(row, ParkListQuery::ID).data().typeId(), QMetaType::LongLong);
    EXPECT_FALSE(query->index(row, ParkListQuery::ColumnCount).isValid());

    const int nowhere = query->rowOfId(9001);
    ASSERT_GE(nowhere, 0);
    EXPECT_EQ(query->index(nowhere, ParkListQuery::PNAME).data().toString(), QStringLiteral("Nowhere Park"));
    // NULL columns show as an empty QString, not as an invalid QVariant.
    for (int c :
         {ParkListQuery::GRIDSQUARE, ParkListQuery::LATITUDE, ParkListQuery::LONGITUDE, ParkListQuery::REGION}) {
        SCOPED_TRACE(c);
        const QVariant text = query->index(nowhere, c).data();
        EXPECT_EQ(text.typeId(), QMetaType::QString);
        EXPECT_TRUE(text.toString().isEmpty());
    }
}

TEST_F(ParkListQueryTest, ClosingKeepsTheCurrentParkForTheNextOpening)
{
    // The ZL list must hold at least six parks for row 5 to exist.
    openPrefix(QStringLiteral("ZL"));
    const qint64 id = query->row(5)->id;
    // close stores the given ID in settings.irLastTolva and empties the model.
    query->close(id);
    EXPECT_EQ(settings.irLastTolva, id);
    EXPECT_FALSE(query->isOpen());
    EXPECT_EQ(query->rowCount(), 0);
    query->open();
    // On reopening, the remembered park is at the same row, since nothing in the list changed.
    EXPECT_EQ(query->rowOfId(settings.irLastTolva), 5);
    // deleteParks returns the number of parks removed; the removed park then has no row.
    EXPECT_EQ(query->deleteParks({id}), 1);
    EXPECT_EQ(query->rowOfId(id), -1);
}

TEST_F(ParkListQueryTest, DeletesAndClearCommandsCommit)
{
    openPrefix(QStringLiteral("VK"));
    const int before = query->totalCount();
    // Removes the first three rows of the VK list; the list shrinks by three.
    EXPECT_EQ(query->deleteParks({query->row(0)->id, query->row(1)->id, query->row(2)->id}), 3);
    EXPECT_EQ(query->totalCount(), before - 3);

    // ID 1 is a K park outside the open VK list; clearNote works by ID regardless.
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('note' AS BLOB SUB_TYPE BINARY), PNOTES='audit' WHERE ID=1"));
    query->clearNote(1);
    // Only PNOTESR is cleared; PNOTES keeps its text.
    EXPECT_TRUE(scalar(conn, QStringLiteral("SELECT PNOTESR FROM TOLVARLINK WHERE ID=:ID"), 1).isNull());
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT PNOTES FROM TOLVARLINK WHERE ID=:ID"), 1).toString(), QStringLiteral("audit"));

    // Four spots with IDs 1 to 4 and QSOLOG alternating 0, 1, 0, 1.
    for (int i = 0; i < 4; ++i)
        DbQuery(conn).exec(QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (%1, 'KFF-0001', 'K-0001', %2)")
                               .arg(i + 1)
                               .arg(i % 2));
    // clearSpots removes only the spots with QSOLOG 0 and leaves the two with 1.
    query->clearSpots();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS WHERE QSOLOG=0")).toInt(), 0);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS WHERE QSOLOG=1")).toInt(), 2);
    // clearContactLog then leaves no spot at all.
    query->clearContactLog();
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS")).toInt(), 0);
}

// The filter commands as one table: each row runs one command on the state the rows before
// it left, then checks every flag and check mark.
TEST(ParkFiltersTest, StateMachineTable)
{
    // Each command maps to one ParkFilters call in the switch below.
    enum Command { Create, Fav, Rec, Act, Inact, Notes, Region, AllOff };
    // flags holds one character per filter, in filter order, then the region flag. toggle(Active)
    // drives the fourth flag, the inactive filter.
    struct Step
    {
        Command command;
        const char *flags; // favourites, recon, action, inactive, notes, region as 0/1
        const char *marks; // the five check marks
        const char *regionCaption;
    };
    // The table shows these rules: turning on one flag filter turns off the one before it,
    // allFiltersOff leaves notes in force once with region on, turning region off clears the
    // action filter as well, and windowCreated clears the marks but keeps the inactive filter on.
    const Step steps[] = {
        {Create, "000000", "00000", "List for this REGION"},
        {Fav, "100000", "10000", "List for this REGION"},
        {Notes, "000010", "00001", "List for this REGION"},  // notes turns favourites off
        {Inact, "000100", "00010", "List for this REGION"},
        {Region, "000101", "00010", "List All for PREFIX"},  // region keeps inactive
        {Rec, "010001", "01000", "List All for PREFIX"},     // a flag filter keeps region
        {Rec, "000001", "00000", "List All for PREFIX"},
        {Notes, "000011", "00001", "List All for PREFIX"},
        {AllOff, "000011", "00001", "List All for PREFIX"},  // notes stays in force
        {Act, "001001", "00100", "List All for PREFIX"},
        {Region, "000000", "00000", "List for this REGION"}, // region off clears action too
        {Inact, "000100", "00010", "List for this REGION"},
        {Create, "000100", "00000", "List for this REGION"}, // a new window: marks clear, inactive stays
        {AllOff, "000000", "00000", "List for this REGION"},
    };
    TSettings s;
    // The saved region and favourites settings are on, yet the first windowCreated leaves every
    // flag off.
    s.bmFilterRegion = true;
    s.bmFilterFavourites = true;
    ParkFilters filters(s);
    int n = 0;
    for (const Step &step : steps) {
        // The trace shows the step's index in the table.
        SCOPED_TRACE(n++);
        switch (step.command) {
        case Create: filters.windowCreated(); break;
        case Fav: filters.toggle(ParkFilters::Favourites); break;
        case Rec: filters.toggle(ParkFilters::Recon); break;
        case Act: filters.toggle(ParkFilters::Action); break;
        case Inact: filters.toggle(ParkFilters::Active); break;
        case Notes: filters.toggle(ParkFilters::Notes); break;
        case Region: filters.toggleRegion(); break;
        case AllOff: filters.allFiltersOff(); break;
        }
        QString flags, marks;
        for (int f = 0; f < ParkFilters::FilterCount; ++f) {
            flags += filters.isOn(ParkFilters::Filter(f)) ? QLatin1Char('1') : QLatin1Char('0');
            marks += filters.checked(ParkFilters::Filter(f)) ? QLatin1Char('1') : QLatin1Char('0');
        }
        // The region flag is the sixth character; it has no check mark of its own.
        flags += filters.regionOn() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(flags, QString::fromLatin1(step.flags));
        EXPECT_EQ(marks, QString::fromLatin1(step.marks));
        EXPECT_EQ(filters.regionCaption(), QString::fromLatin1(step.regionCaption));
    }
}

TEST_F(ParkListQueryTest, FiltersNarrowTheList)
{
    // Search off and region US-AK, which narrows the list only once the region filter is on.
    settings.bmParkSearch = false;
    openPrefix(QStringLiteral("K"), QStringLiteral("US-AK"));
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y' WHERE ID IN (1, 2, 3)"));
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('n' AS BLOB SUB_TYPE BINARY) WHERE ID IN (2, 9)"));
    // Park 10 gets an empty note, and the notes filter must leave it out.
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=CAST('' AS BLOB SUB_TYPE BINARY) WHERE ID=10"));
    // Recovers a park's ID from its address in fixtureParks(); this holds because expectedIds
    // passes references into that same list.
    const auto byId = [](std::initializer_list<qint64> ids) {
        return [set = QSet<qint64>(ids)](const FixturePark &p) {
            const qint64 id = &p - fixtureParks().data() + 1;
            return set.contains(id);
        };
    };
    // Inactive parks carry PACTIVE "Y".
    const auto inactive = [](const FixturePark &p) { return p.pactive == QLatin1String("Y"); };
    struct Case
    {
        std::function<void()> command;
        std::function<bool(const FixturePark &)> keep;
    };
    // The commands build on each other: notes replaces favourites, inactive replaces notes, region
    // narrows inactive to US-AK, inactive off leaves region alone, then favourites within region.
    const Case cases[] = {
        {[&] { filters->toggle(ParkFilters::Favourites); }, byId({1, 2, 3})},
        {[&] { filters->toggle(ParkFilters::Notes); }, byId({2, 9})},
        {[&] { filters->toggle(ParkFilters::Active); }, inactive},
        {[&] { filters->toggleRegion(); }, [&](const FixturePark &p) { return inactive(p) && p.region == QLatin1String("US-AK"); }},
        {[&] { filters->toggle(ParkFilters::Active); }, [](const FixturePark &p) { return p.region == QLatin1String("US-AK"); }},
        {[&] { filters->toggle(ParkFilters::Favourites); },
         [&](const FixturePark &p) { return byId({1, 2, 3})(p) && p.region == QLatin1String("US-AK"); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n++);
        c.command();
        // refresh reads the list again under the changed filters and the rows updated after
        // opening.
        query->refresh();
        EXPECT_EQ(sorted(listedIds()), expectedIds(QStringLiteral("K"), c.keep));
    }
}

// Stops after a set number of pumps.
class StopAfterPumps : public LongLoopHost
{
public:
    // m_left counts the pumps still allowed; with stopAfter 2, stopRequested turns true after the
    // third pump.
    explicit StopAfterPumps(int stopAfter) : m_left(stopAfter) {}
    // The counters let the test check that the long loop starts and ends exactly once.
    void longLoopStarted() override { ++started; }
    void longLoopEnded() override { ++ended; }
    void pumpMessages() override { --m_left; }
    bool stopRequested() const override { return m_left < 0; }
    // Doing nothing here means a stop, once requested, stays requested.
    void clearStop() override {}
    int started = 0, ended = 0;

private:
    int m_left;
};

TEST_F(ParkListQueryTest, TogglesInvertEachParksOwnFlag)
{
    struct Case
    {
        ParkFlag flag;
        const char *column;
    };
    for (const Case &c : {Case{ParkFlag::Favourite, "FAVOURITE"}, Case{ParkFlag::Recon, "RECON"},
                          Case{ParkFlag::Action, "TODO"}, Case{ParkFlag::Active, "PACTIVE"}}) {
        SCOPED_TRACE(c.column);
        const QString read = QStringLiteral("SELECT %1 FROM TOLVARLINK WHERE ID=:ID").arg(QString::fromLatin1(c.column));
        // The column is set to NULL first, so the first toggle must treat NULL as not set and give
        // "Y".
        DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET %1=NULL WHERE ID=20").arg(QString::fromLatin1(c.column)));
        // toggleParkFlag returns the new value, and the second toggle turns it back to "N".
        EXPECT_EQ(toggleParkFlag(conn, 20, c.flag), QStringLiteral("Y"));
        EXPECT_EQ(scalar(conn, read, 20).toString(), QStringLiteral("Y"));
        EXPECT_EQ(toggleParkFlag(conn, 20, c.flag), QStringLiteral("N"));
        EXPECT_EQ(scalar(conn, read, 20).toString(), QStringLiteral("N"));
    }
    // Three parks, one a favourite: the mix inverts.
    DbQuery(conn).exec(QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y' WHERE ID=31"));
    // Each park is inverted on its own: 30 and 32 become "Y" and 31, the favourite, becomes "N";
    // all three count as toggled.
    EXPECT_EQ(toggleParkFlags(conn, {30, 31, 32}, ParkFlag::Favourite), 3);
    // LIST with an empty separator joins the three values in ID order, taken from the ordered
    // derived table.
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT LIST(FAVOURITE, '') FROM (SELECT FAVOURITE FROM TOLVARLINK WHERE ID IN (30, 31, 32) ORDER BY ID)")).toString(),
              QStringLiteral("YNY"));
    EXPECT_EQ(parkFlagInfo(ParkFlag::Favourite).multipleCaption, std::string("Toggle favourite - multiple"));
}

TEST_F(ParkListQueryTest, TheStopCommandEndsABulkToggle)
{
    // Allows two pumps before the stop shows.
    StopAfterPumps host(2);
    // The host is installed for the bulk toggle and removed before the checks.
    setLongLoopHost(&host);
    const int toggled = toggleParkFlags(conn, {40, 41, 42, 43, 44}, ParkFlag::Action);
    setLongLoopHost(nullptr);
    EXPECT_EQ(toggled, 2);
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE TODO='Y'")).toInt(), 2);
}

} // namespace

// The row found for a park (by counting the parks before it) is where the ordered list shows
// it, for every ordering, among names, references, grids and coordinates that tie or are NULL.
TEST_F(ParkListQueryTest, RowOfAParkIsWhereTheOrderedListShowsIt)
{
    // A null pointer stands for a NULL column, as the str helper below binds it.
    struct Park
    {
        const char *wwff, *pota, *name, *grid;
        QVariant lat, lon;
        const char *region;
    };
    // An invalid QVariant, bound as NULL for the coordinates.
    const QVariant none;
    // Ties of every kind: equal names and references, "lake" against "Lake", "Lake " with a
    // trailing space, equal grids and coordinates, and NULLs in each column.
    const QList<Park> tied = {
        {"TTFF-0002", "TT-0002", "Lake", "QF56", 1.5, 2.5, "A"},
        {"TTFF-0001", "TT-0001", "Lake", "QF56", 1.5, 2.5, "B"},
        {nullptr, "TT-0003", nullptr, nullptr, none, 2.5, "A"},
        {"TTFF-0001", nullptr, "Lake", "QF55", 1.5, none, "A"},
        {"TTFF-0000", "TT-0000", nullptr, "QF56", none, none, "B"},
        {nullptr, nullptr, "River", nullptr, -3.0, 2.5, "A"},
        {"TTFF-0003", "TT-0002", "lake", "QF56", 1.5, -1.0, "A"},
        {"TTFF-0002", "TT-0002", "River", "QF57", -3.0, none, "B"},
        {"TTFF-0004", "TT-0004", "Lake ", "QF56", 0.0, 2.5, "A"},
        {nullptr, "TT-0003", nullptr, "QF57", none, 2.5, "A"},
    };
    // IDs out of insertion order, so that the ID tiebreak is not the order of the rows.
    const QList<qint64> ids = {907, 903, 910, 901, 905, 909, 902, 908, 904, 906};
    // All ten parks go in with prefix 'TT' in one transaction.
    runInTransaction(conn, [&] {
        DbQuery q(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, GRIDSQUARE, LATITUDE, "
                                       "LONGITUDE, REGION) VALUES (:ID, 'TT', :W, :P, :N, :G, :LAT, :LON, :R)"));
        // Turns a C string into a bound text, or NULL for a null pointer.
        const auto str = [](const char *s) { return s ? QVariant(QString::fromLatin1(s)) : QVariant(); };
        for (int i = 0; i < tied.size(); ++i) {
            const Park &p = tied[i];
            q.bind(QStringLiteral("ID"), ids[i])
                .bind(QStringLiteral("W"), str(p.wwff))
                .bind(QStringLiteral("P"), str(p.pota))
                .bind(QStringLiteral("N"), str(p.name))
                .bind(QStringLiteral("G"), str(p.grid))
                .bind(QStringLiteral("LAT"), p.lat)
                .bind(QStringLiteral("LON"), p.lon)
                .bind(QStringLiteral("R"), str(p.region));
            q.exec();
        }
    });
    // The IDs in order as one statement reads them all, on the list's own conditions.
    const auto orderedIds = [&] {
        // The expected list comes from one statement built from the query's own where and order
        // clauses. It binds the prefix, the region when the region filter is on, and each search
        // parameter the clause names, with the applied text in capitals.
        DbQuery q(conn, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + query->whereClause() +
                            QStringLiteral(" ORDER BY ") + query->orderClause());
        q.bind(QStringLiteral("PREFIX"), QStringLiteral("TT"));
        if (filters->regionOn())
            q.bind(QStringLiteral("REGION"), query->region());
        for (const char *p : {"WWFFID", "POTAID", "PNAME", "GRIDSQUARE"})
            if (query->whereClause().contains(QStringLiteral(":%1").arg(QString::fromLatin1(p))))
                q.bind(QString::fromLatin1(p), query->appliedSearchText().toUpper());
        q.exec();
        QList<qint64> out;
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    };

    // The search is on from SetUp, and the 'TT' list is open.
    openPrefix(QStringLiteral("TT"));
    struct Search
    {
        bool active;
        const char *text;
    };
    // Counts the listed park positions that were checked, so the loop cannot pass by listing
    // nothing.
    int checked = 0;
    // Lists read as their IDs in order, lists walked a page at a time, and both (a limit of 3:
    // the longer lists walked).
    for (const int limit : {ParkListQuery::kIdListLimit, 0, 3})
    for (const Search search : {Search{false, ""}, Search{true, ""}, Search{true, "0"}, Search{true, "LAKE"}}) {
        for (int item : {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6}) {
            SCOPED_TRACE(QStringLiteral("ordering %1, search %2 \"%3\", ID list limit %4")
                             .arg(item)
                             .arg(search.active)
                             .arg(QString::fromLatin1(search.text))
                             .arg(limit)
                             .toStdString());
            // The setters run in this order for each case, and the expected list is taken only
            // after all four.
            query->setIdListLimit(limit);
            query->setOrdering(item);
            query->setSearchActive(search.active);
            query->applySearchText(QString::fromLatin1(search.text));
            const QList<qint64> expected = orderedIds();
            ASSERT_EQ(query->totalCount(), expected.size());
            // A list that no search text narrows is walked: every row is in it.
            EXPECT_EQ(query->listedById(), limit > 0 && expected.size() <= limit && search.active && *search.text &&
                                              std::abs(item) <= 4);
            EXPECT_EQ(listedIds(), expected) << "the pages show the rows in the same order";
            for (qint64 id : ids) {
                // indexOf returns -1 for a park that is not listed, which is what rowOfId must
                // return too.
                EXPECT_EQ(query->rowOfId(id), expected.indexOf(id)) << id;
                checked += expected.contains(id);
            }
            // The current park's row, found with the count when the rows are read.
            for (qint64 id : {ids[2], ids[5], ids[8]}) {
                // With a current park set, refresh must find its row while counting, and that row
                // must match its position in the full list.
                query->setCurrentPark(id);
                query->refresh();
                EXPECT_EQ(query->totalCount(), expected.size());
                EXPECT_EQ(query->rowOfId(id), expected.indexOf(id)) << id;
            }
            // No current park for the next case.
            query->setCurrentPark(0);
        }
    }
    EXPECT_GT(checked, 300);
    // Outside the prefix, or not a park at all.
    EXPECT_EQ(query->rowOfId(1), -1);
    EXPECT_EQ(query->rowOfId(999999), -1);
}

// Pages read from a known place (the current park anywhere in a page, the end of the page before
// or the start of the page after, the list's end) show the same rows as pages counted from the
// top, among values that tie or are NULL. Runs of ties cross the pages' edges, so that a
// descending order (ties on the ID ascending, against its index) has to put them right.
TEST_F(ParkListQueryTest, PagesReadFromAKnownPlaceMatchTheOrder)
{
    // Two full pages plus 59 rows, so there are three pages and the last one is partly filled.
    const int n = ParkListQuery::kPageSize * 2 + 59;
    runInTransaction(conn, [&] {
        DbQuery q(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, GRIDSQUARE, LATITUDE, "
                                       "LONGITUDE) VALUES (:ID, 'TU', :W, :P, :N, :G, :LAT, :LON)"));
        // Makes the column NULL whenever i is divisible by every, e.g. every seventh WWFF
        // reference.
        const auto orNull = [](int i, int every, const QVariant &v) { return i % every == 0 ? QVariant() : v; };
        for (int i = 0; i < n; ++i) {
            // IDs out of insertion order, so that the ID tiebreak is not the order of the rows.
            q.bind(QStringLiteral("ID"), 200000 + (i * 37) % n)
                .bind(QStringLiteral("W"), orNull(i, 7, QStringLiteral("TUFF-%1").arg(i % 11)))
                .bind(QStringLiteral("P"), orNull(i, 5, QStringLiteral("TU-%1").arg(i % 13)))
                // Some names padded with a space: Firebird takes them as ties of the unpadded ones.
                .bind(QStringLiteral("N"), orNull(i, 9, QStringLiteral("Park %1").arg(i % 17) +
                                                            (i % 4 == 1 ? QStringLiteral(" ") : QString())))
                .bind(QStringLiteral("G"), orNull(i, 6, QStringLiteral("QF%1").arg(i % 4)))
                .bind(QStringLiteral("LAT"), orNull(i, 8, -30.0 - (i % 5)))
                .bind(QStringLiteral("LON"), orNull(i, 10, 150.0 + (i % 3)));
            // The values repeat with small moduli (11, 13, 17, 4, 5, 3), so long runs of ties form
            // in each column.
            q.exec();
        }
    });
    // The expected order needs only the prefix bound, since the search is off here.
    const auto orderedIds = [&] {
        DbQuery q(conn, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + query->whereClause() +
                            QStringLiteral(" ORDER BY ") + query->orderClause());
        q.bind(QStringLiteral("PREFIX"), QStringLiteral("TU"));
        q.exec();
        QList<qint64> out;
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    };
    // The ordering's columns, to find parks at each mix of NULL and non-NULL places.
    const auto keyColumns = [](int item) {
        // Items 5 and 6 order by two columns, latitude and longitude in opposite priority.
        switch (std::abs(item)) {
        case 1: return QStringLiteral("WWFFID");
        case 2: return QStringLiteral("POTAID");
        case 3: return QStringLiteral("PNAME");
        case 4: return QStringLiteral("GRIDSQUARE");
        case 5: return QStringLiteral("LATITUDE, LONGITUDE");
        default: return QStringLiteral("LONGITUDE, LATITUDE");
        }
    };
    // Search off, so the where clause holds only the prefix.
    settings.bmParkSearch = false;
    openPrefix(QStringLiteral("TU"));
    for (int item : {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6}) {
        SCOPED_TRACE(item);
        query->setOrdering(item);
        const QList<qint64> expected = orderedIds();
        ASSERT_EQ(expected.size(), n);
        // Current parks across the pages, and the last park of each mix of NULL keys in the
        // order, so that the rows before it cross its ties and the NULLs.
        QList<int> currentRows = {ParkListQuery::kPageSize, 1, 30, 150, ParkListQuery::kPageSize - 1,
                                  ParkListQuery::kPageSize + 1, 337, n - 1};
        {
            // Reads each park's key columns to group positions by which keys are NULL.
            DbQuery q(conn, QStringLiteral("SELECT ID, ") + keyColumns(item) +
                                QStringLiteral(" FROM TOLVARLINK WHERE PREFIX='TU'"));
            q.exec();
            // Mix value: 1 when the first key is NULL, plus 2 when the second key is NULL (items 5
            // and 6 only). Each entry holds the last listed position with that mix.
            QHash<int, int> lastOfMix;
            // Each position's keys as one text, for comparing the rows on both sides of a page
            // edge.
            QList<QString> keysAt(n);
            while (q.next()) {
                // Two-key orderings have four possible mixes, one-key orderings two.
                const int mix = (q.value(1).isNull() ? 1 : 0) + (std::abs(item) >= 5 && q.value(2).isNull() ? 2 : 0);
                const int at = int(expected.indexOf(q.value(0).toLongLong()));
                lastOfMix[mix] = std::max(lastOfMix.value(mix, -1), at);
                // As Firebird compares them: NULL apart, a text's trailing spaces ignored.
                for (int k = 1; k <= (std::abs(item) >= 5 ? 2 : 1); ++k)
                    keysAt[at] += q.value(k).isNull() ? QStringLiteral("<null>|")
                                                      : q.value(k).toString().trimmed() + QLatin1Char('|');
            }
            // The data must hold every mix of NULL and non-NULL keys.
            EXPECT_EQ(lastOfMix.size(), std::abs(item) >= 5 ? 4 : 2);
            // Checks that the keys at rows kPageSize - 1 and kPageSize, and at each later edge,
            // are equal, so a run of ties crosses each page edge.
            for (int edge = ParkListQuery::kPageSize; edge < n; edge += ParkListQuery::kPageSize)
                EXPECT_EQ(keysAt[edge - 1], keysAt[edge]) << "ties across the page edge at " << edge;
            // The last row of each mix is also used as a current park.
            for (int at : std::as_const(lastOfMix))
                currentRows << at;
        }
        // With no current park: from the last page going up (-1), from the top going down (-2).
        currentRows << -1 << -2;
        for (int currentRow : std::as_const(currentRows)) {
            SCOPED_TRACE(currentRow);
            // The markers -1 and -2 mean no current park.
            query->setCurrentPark(currentRow < 0 ? 0 : expected[currentRow]);
            query->refresh();
            if (currentRow >= 0) {
                // The current park's row must be known right after refresh, before any page is
                // walked.
                ASSERT_EQ(query->rowOfId(expected[currentRow]), currentRow);
            }
            // The current park's page first (the last page with none), then the pages above it
            // going up, then those below it going down.
            const int pages = (n + ParkListQuery::kPageSize - 1) / ParkListQuery::kPageSize;
            // -2 starts at the top and -1 at the last page; otherwise the start is the current
            // row's page. E.g. row kPageSize + 1 starts at page 1, then goes to page 0, then page
            // 2.
            const int startPage = currentRow == -2 ? 0 : currentRow < 0 ? pages - 1 : currentRow / ParkListQuery::kPageSize;
            QList<int> order;
            for (int p = startPage; p >= 0; --p)
                order << p;
            for (int p = startPage + 1; p < pages; ++p)
                order << p;
            // Rows are stored by position, so the page order used for reading does not change the
            // comparison.
            QList<qint64> listed(n);
            for (int p : std::as_const(order))
                for (int i = p * ParkListQuery::kPageSize; i < std::min(n, (p + 1) * ParkListQuery::kPageSize); ++i) {
                    const ParkRow *row = query->row(i);
                    ASSERT_NE(row, nullptr) << i;
                    listed[i] = row->id;
                }
            EXPECT_EQ(listed, expected);
        }
    }
    // Clears the current park.
    query->setCurrentPark(0);
}

// Keystrokes that come before the event loop runs read the list once, with the last text,
// and with no pause first: the next pass of the loop applies it.
TEST_F(ParkListQueryTest, QuickKeystrokesGiveOneRefreshWithTheLastText)
{
    // The search is on from SetUp, so edited texts refine the name.
    openPrefix(QStringLiteral("K"));
    const int all = query->totalCount();
    int rereads = 0;
    // Counts each time the query reads its rows again.
    QObject::connect(query.get(), &ParkListQuery::rowsReread, [&] { ++rereads; });
    for (const char *typed : {"R", "RI", "RIV", "RIVE", "RIVER"})
        query->searchTextEdited(QString::fromLatin1(typed));
    // No keystroke has read the list yet; all five wait for the event loop.
    EXPECT_EQ(rereads, 0);
    EXPECT_TRUE(query->searchTextWaiting());
    // One pass of the event loop applies the last waiting text.
    QCoreApplication::processEvents();
    EXPECT_FALSE(query->searchTextWaiting());
    // The re-read may come after that pass, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return rereads > 0; }));
    EXPECT_EQ(query->appliedSearchText(), QStringLiteral("RIVER"));
    const QList<qint64> rivers =
        expectedIds(QStringLiteral("K"), [](const FixturePark &p) { return p.name.contains(QStringLiteral("river"), Qt::CaseInsensitive); });
    ASSERT_GT(rivers.size(), 1);
    EXPECT_LT(rivers.size(), all);
    EXPECT_EQ(query->totalCount(), rivers.size());
    EXPECT_FALSE(query->searchTextWaiting());
    // A further pass brings no extra re-read: five keystrokes gave one.
    QCoreApplication::processEvents();
    EXPECT_EQ(rereads, 1);

    // Enter applies at once; a text still waiting is dropped.
    query->searchTextEdited(QStringLiteral("RI"));
    // applySearchText reads the list at once and drops the waiting "RI".
    query->applySearchText(QStringLiteral("LAKE"));
    EXPECT_EQ(rereads, 2);
    EXPECT_FALSE(query->searchTextWaiting());
    QCoreApplication::processEvents();
    EXPECT_EQ(rereads, 2);
    EXPECT_EQ(query->appliedSearchText(), QStringLiteral("LAKE"));

    // A text typed just before the ordering changes stays with the ordering it was typed for.
    query->searchTextEdited(QStringLiteral("LAKES"));
    // The waiting text is not carried to the new ordering.
    query->setOrdering(2);
    EXPECT_FALSE(query->searchTextWaiting());
    // Back on the name ordering, the text typed for it is in force.
    query->setOrdering(3);
    EXPECT_EQ(query->appliedSearchText(), QStringLiteral("LAKES"));
}

// Typed key by key, on and back, the list shows what one statement lists, in its order, with
// the current park's row: whether it is read as its IDs, narrowed from the last text's IDs,
// counted first or walked a page at a time. A park renamed by a command between two keys is
// found by the next one.
TEST_F(ParkListQueryTest, TypingKeyByKeyListsWhatOneStatementLists)
{
    // The reference statement binds only the prefix and the name parameter, since these orderings
    // search the name and the region filter stays off.
    const auto orderedIds = [&] {
        DbQuery q(conn, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + query->whereClause() +
                            QStringLiteral(" ORDER BY ") + query->orderClause());
        q.bind(QStringLiteral("PREFIX"), QStringLiteral("K"));
        if (query->whereClause().contains(QStringLiteral(":PNAME")))
            q.bind(QStringLiteral("PNAME"), query->appliedSearchText().toUpper());
        q.exec();
        QList<qint64> out;
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    };
    openPrefix(QStringLiteral("K"));
    // The fourth K park whose name lacks "riv", or 0 when there are fewer than four.
    const qint64 renamed = expectedIds(QStringLiteral("K"), [](const FixturePark &p) {
                               return !p.name.contains(QStringLiteral("riv"), Qt::CaseInsensitive);
                           }).value(3);
    ASSERT_NE(renamed, 0);
    // These limits cover listing by ID, narrowing within a middle-sized and a very small limit,
    // and limit 0, which turns listing by ID off.
    for (const int limit : {ParkListQuery::kIdListLimit, 40, 2, 0}) {
        for (const int item : {3, -3}) {
            SCOPED_TRACE(QStringLiteral("limit %1, ordering %2").arg(limit).arg(item).toStdString());
            query->setIdListLimit(limit);
            query->setOrdering(item);
            query->applySearchText(QString());
            // Starts each pass with an empty search and a current park in the middle of the list.
            query->setCurrentPark(query->row(query->totalCount() / 2)->id);
            // The keys grow, shrink, change word, add a text that matches nothing ("RIVER X"),
            // then return.
            for (const char *typed : {"NAT", "NATI", "NATIONAL", "NATIONAL P", "NATIONA", "NAT", "RIV", "RIVE", "RIVER",
                                      "RIVER X", "RIVER", "RIV", "LAK", "LAKE"}) {
                SCOPED_TRACE(typed);
                // The park mid-list before the key, as the window keeps it where still listed.
                const qint64 current = query->totalCount() > 0 ? query->row(query->totalCount() / 2)->id : 0;
                query->setCurrentPark(current);
                query->applySearchText(QString::fromLatin1(typed));
                const QList<qint64> expected = orderedIds();
                ASSERT_EQ(query->totalCount(), expected.size());
                EXPECT_EQ(listedIds(), expected);
                // The current park keeps its true position, or -1 once the new text drops it.
                EXPECT_EQ(query->rowOfId(current), expected.indexOf(current));
                if (limit > 0 && expected.size() <= limit) {
                    EXPECT_TRUE(query->listedById());
                }
                // The park renamed at "RIVE" must be found by the next key.
                if (QByteArray(typed) == "RIVER") {
                    EXPECT_TRUE(expected.contains(renamed));
                }
                if (QByteArray(typed) == "RIVE") {
                    // Between two keys a command renames a park: the next key lists it.
                    query->runAndCommit([&](QSqlDatabase &db) {
                        DbQuery u(db, QStringLiteral("UPDATE TOLVARLINK SET PNAME=PNAME || ' River' WHERE ID=:ID"));
                        u.bind(QStringLiteral("ID"), renamed);
                        u.exec();
                    });
                }
            }
            // Removes the six characters of " River" after each pass, so the next pass starts from
            // the fixture's name.
            runInTransaction(conn, [&] {
                DbQuery u(conn, QStringLiteral("UPDATE TOLVARLINK SET PNAME=SUBSTRING(PNAME FROM 1 FOR "
                                               "CHAR_LENGTH(PNAME) - 6) WHERE ID=:ID"));
                u.bind(QStringLiteral("ID"), renamed);
                u.exec();
            });
        }
    }
}
