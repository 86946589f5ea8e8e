// The park list's search in memory against the engine's own CONTAINING, on a real embedded
// database: the same parks in the same order, and never an old copy after a write.
#include "TempDb.h"
#include "database/Db.h"
#include "reference/ParkListSearch.h"
#include "reference/ParkListStore.h"

#include <gtest/gtest.h>

namespace {

// Real park names with letters beyond ASCII (the WWFF and POTA directories), and a few
// without a name, a grid square or a reference.
struct Park
{
    const char *wwff, *pota, *name, *grid;
};
const Park kParks[] = {
    {"KFF-0001", "K-0001", "Año Nuevo State Park", "CM87"},
    {"KFF-0002", "K-0002", "Río Grande Wild and Scenic River", "DM82"},
    {"DLFF-0002", "DE-0002", "Nationalpark Bayerischer Wald", "JN68"},
    {"DLFF-0107", "DE-0107", "Naturpark Großer Arber", "JN69"},
    {"TAFF-0001", "TA-0001", "Kaçkar Dağları Milli Parkı", "LN10"},
    {"TAFF-0012", "TA-0012", "İstanbul Belgrad Ormanı", "KN41"},
    {"SVFF-0001", "SV-0001", "Εθνικός Δρυμός Ολύμπου", "KN10"},
    {"SPFF-0001", "SP-0001", "Białowieski Park Narodowy", "KO92"},
    {"KFF-0003", "K-0003", "Barrington River", nullptr},
    {"KFF-0004", "K-0004", "Kalbarri National Park", "OG"},
    {"KFF-0005", nullptr, "'Pat' Lake (100%)", "FN00"},
    {nullptr, "K-0006", "river of grass", "EL95"},
    {"KFF-0007", "K-0007", nullptr, "FN01"},
    {"KFF-0008", "K-0008", "Nationalpark Bayerischer Wald", "JN68"}, // a tie on the name
    // Blanks at the end compare as padding; a tab sorts below the padding.
    {"KFF-0010", "K-0010", "Barrington River ", "QF56"},
    {"KFF-0011", "K-0011", "Barrington River\t", "QF56 "},
    // Beyond the basic plane: code point order, not the order of UTF-16 units.
    {"BVFF-0001", "BV-0001", "太魯閣國家公園 Park", "PL04"},
    {"BVFF-0002", "BV-0002", "\U0002000B Park", "PL05"},
    {"BVFF-0003", "BV-0003", "\uFF21 Park", "PL06"},
};

class ParkListSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn = db.open(QStringLiteral("search"));
        qint64 id = 1;
        for (const Park &p : kParks)
            addPark(id++, p);
    }
    void addPark(qint64 id, const Park &p)
    {
        DbQuery q(conn, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, GRIDSQUARE) "
                                       "VALUES (:ID, 'X', :WWFFID, :POTAID, :PNAME, :GRID)"));
        const auto text = [](const char *s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
        q.bind(QStringLiteral("ID"), id)
            .bind(QStringLiteral("WWFFID"), text(p.wwff))
            .bind(QStringLiteral("POTAID"), text(p.pota))
            .bind(QStringLiteral("PNAME"), text(p.name))
            .bind(QStringLiteral("GRID"), text(p.grid));
        q.exec();
    }
    // The search's answer once its copy is read.
    std::optional<ParkListSearch::Found> found(const ParkListFilter &s, qint64 currentPark = 0)
    {
        std::optional<ParkListSearch::Found> f = search.find(conn, s, currentPark);
        if (!f) {
            search.waitForCopy();
            f = search.find(conn, s, currentPark);
        }
        return f;
    }
    static ParkListFilter filter(int ordering, const QString &text)
    {
        ParkListFilter s;
        s.prefix = QStringLiteral("X");
        s.ordering = ordering;
        s.searchOn = true;
        s.searchText = text;
        return s;
    }

    TempDb db;
    QSqlDatabase conn;
    ParkListSearch search;
};

TEST_F(ParkListSearchTest, ListsWhatTheEngineLists)
{
    struct Case
    {
        int ordering;
        const char *text;
    };
    const Case cases[] = {
        {3, "RIVER"},     {-3, "river"},    {3, "año nuevo"}, {3, "RÍO GR"},   {3, "GROSSER"}, {3, "GROßER"},
        {3, "grosser"},   {3, "İSTANBUL"},  {3, "istanbul"},  {3, "ORMANI"},   {3, "ΟΛΥΜΠΟΥ"},
        {3, "ολύμπου"},   {3, "BIAŁOW"},    {3, "NATIONAL"},  {-3, "NATIONALPARK"}, {3, "'PAT'"}, {3, "(100%)"},
        {3, "%"},         {3, "_"},         {3, "PARK "},     {3, " "},       {1, "FF-000"},  {-1, "kff"},
        {2, "-00"},       {-2, "K-"},       {4, "JN"},        {-4, "n6"},     {4, "FN0"},     {3, "NO SUCH PARK"},
    };
    for (const Case &c : cases) {
        const ParkListFilter s = filter(c.ordering, QString::fromUtf8(c.text));
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.ordering).arg(s.searchText).toStdString());
        const std::optional<QList<qint64>> engine = ParkListStore::orderedIds(conn, s, 1000);
        ASSERT_TRUE(engine.has_value());
        const std::optional<ParkListSearch::Found> inMemory = found(s);
        ASSERT_TRUE(inMemory.has_value());
        EXPECT_EQ(inMemory->ids, *engine);
        // The current park's row and place, as the engine's count gives them.
        for (qint64 id : {qint64(3), qint64(14), qint64(9), qint64(15)}) {
            const ParkListStore::CountAndRow c2 = ParkListStore::countWithRow(conn, s, id);
            const std::optional<ParkListSearch::Found> withPark = found(s, id);
            ASSERT_TRUE(withPark.has_value());
            EXPECT_EQ(withPark->currentRow, c2.row) << id;
            ASSERT_EQ(withPark->currentKey.has_value(), c2.key.has_value()) << id;
            if (c2.key) {
                EXPECT_EQ(withPark->currentKey->k1, c2.key->k1) << id;
                EXPECT_EQ(withPark->currentKey->id, c2.key->id) << id;
            }
        }
    }
}

TEST_F(ParkListSearchTest, ANameTypedAsWrittenIsFound)
{
    // The engine upper-cases a stored dotless "ı" but not a typed one, so it missed "Ormanı"
    // typed as written; here both sides are upper-cased alike.
    EXPECT_EQ(found(filter(3, QStringLiteral("ormanı")))->ids, (QList<qint64>{6}));
    EXPECT_EQ(found(filter(3, QStringLiteral("ORMANI")))->ids, (QList<qint64>{6}));
    EXPECT_EQ(found(filter(3, QStringLiteral("großer")))->ids, (QList<qint64>{4}));
}

TEST_F(ParkListSearchTest, ACopyIsNeverUsedAfterAWriteOfThisProcess)
{
    const ParkListFilter s = filter(3, QStringLiteral("RIVER"));
    // The first search starts the copy's read and leaves the answer to the engine.
    EXPECT_FALSE(search.find(conn, s, 0).has_value());
    ASSERT_EQ(found(s)->ids, (QList<qint64>{16, 9, 15, 2, 12}));

    // Another connection of the process, in a transaction of its own.
    QSqlDatabase other = db.open(QStringLiteral("search-other"));
    runInTransaction(other, [&] { addPark(100, Park{"KFF-0100", "K-0100", "Angels River", "CM88"}); });
    EXPECT_FALSE(search.find(conn, s, 0).has_value());
    EXPECT_EQ(found(s)->ids, (QList<qint64>{100, 16, 9, 15, 2, 12}));

    // A statement committed on its own, renaming a park out of the list.
    DbQuery(other, QStringLiteral("UPDATE TOLVARLINK SET PNAME='Barrington Tops' WHERE ID=9")).exec();
    EXPECT_FALSE(search.find(conn, s, 0).has_value());
    EXPECT_EQ(found(s)->ids, (QList<qint64>{100, 16, 15, 2, 12}));

    DbQuery(conn, QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=2")).exec();
    EXPECT_FALSE(search.find(conn, s, 0).has_value());
    EXPECT_EQ(found(s)->ids, (QList<qint64>{100, 16, 15, 12}));

    // A copy read for another ordering is not this one's.
    EXPECT_FALSE(search.find(conn, filter(-3, QStringLiteral("RIVER")), 0).has_value());
    EXPECT_EQ(found(filter(-3, QStringLiteral("RIVER")))->ids, (QList<qint64>{12, 15, 16, 100}));
}

TEST_F(ParkListSearchTest, ACopyReadAheadAnswersTheFirstKey)
{
    // As the list does when it opens, before any text is typed.
    search.prepare(conn, filter(3, QString()));
    search.waitForCopy();
    const std::optional<ParkListSearch::Found> first = search.find(conn, filter(3, QStringLiteral("RIVER")), 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->ids, (QList<qint64>{16, 9, 15, 2, 12}));
    // Not for a list the copy is not searched for.
    ParkListFilter filtered = filter(3, QString());
    filtered.conditions << QStringLiteral("TOLVARLINK.FAVOURITE='Y'");
    ParkListSearch other;
    other.prepare(conn, filtered);
    other.waitForCopy();
    EXPECT_FALSE(other.find(conn, filter(-3, QStringLiteral("RIVER")), 0).has_value());
}

TEST_F(ParkListSearchTest, LeavesToTheEngineWhatItDoesNotSearch)
{
    ParkListFilter s = filter(3, QStringLiteral("RIVER"));
    s.conditions << QStringLiteral("TOLVARLINK.FAVOURITE='Y'");
    EXPECT_FALSE(found(s).has_value()) << "a flag filter";
    EXPECT_FALSE(search.find(conn, filter(5, QStringLiteral("12")), 0).has_value()) << "latitude";
    EXPECT_FALSE(search.find(conn, filter(3, QString()), 0).has_value()) << "no text";
    ParkListFilter off = filter(3, QStringLiteral("RIVER"));
    off.searchOn = false;
    EXPECT_FALSE(search.find(conn, off, 0).has_value()) << "search off";
}

} // namespace
