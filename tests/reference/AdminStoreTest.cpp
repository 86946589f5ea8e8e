// The program and region lists with their counts, the duplicate audit and the commands of the
// Parks Administration window, on a real embedded database.
#include "AdminTestData.h"
#include "TempDb.h"
#include "reference/AdminStore.h"
#include "reference/DuplicateAudit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace AdminTestData;

// Each test gets a new TempDb with its own connection, so rows one test fills or deletes never
// reach the next.
class AdminStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("admin-store"));
    }
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
};

// Traces fill: VK has parks 101 to 106, so 6 parks. Its WWFF references other than the VKFF-0000
// placeholder are VKFF-0001, -0002 and -0003, so 3. Its POTA references other than VK-0000 are
// VK-0001 to -0003, so 3. US has US-10000, US-0001 and VK-0002, so 3 POTA for 4 parks. Both VK
// programs share a prefix and so get the same counts.
TEST_F(AdminStoreTest, ProgramCountsCountRealReferencesOnly)
{
    fill(conn);
    const QList<AdminStore::ProgramRow> rows = AdminStore::programs(conn, AdminStore::ProgramFilter::All);
    struct Expected
    {
        qint64 id;
        int pid;
        const char *name, *prefix, *selected;
        int parks, wwff, pota;
    };
    // A placeholder ends in "-0000"; US-10000 is a real park and counts.
    const Expected table[] = {
        {1, 10, "Australia (POTA)", "VK", "N", 6, 3, 3},
        {2, 11, "Australia (WWFF)", "VK", "N", 6, 3, 3},
        {3, 20, "United States", "US", "Y", 4, 4, 3},
        {4, 30, "Empty Land", "ZZ", "N", 0, 0, 0},
    };
    // Asserted so the loop never reads past the rows returned; rows must come in the table's ID
    // order.
    ASSERT_EQ(rows.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(table[i].name);
        const AdminStore::ProgramRow &r = rows.at(qsizetype(i));
        EXPECT_EQ(r.id, table[i].id);
        EXPECT_EQ(r.pid, table[i].pid);
        EXPECT_EQ(r.pname, QString::fromUtf8(table[i].name));
        EXPECT_EQ(r.prefix, QString::fromLatin1(table[i].prefix));
        EXPECT_EQ(r.pselected, QString::fromLatin1(table[i].selected));
        EXPECT_EQ(r.pcount, table[i].parks);
        EXPECT_EQ(r.wwffCount, table[i].wwff);
        EXPECT_EQ(r.potaCount, table[i].pota);
    }
}

// The grouped counts are the counts each program's own prefix gives, also for parks without a
// reference, programs without a prefix and a prefix two programs share.
TEST_F(AdminStoreTest, ProgramCountsMatchEachPrefixsOwnCounts)
{
    // Each added row is an edge case. 9001 is a VK park without references: it counts as a park
    // but not as a reference. 9002 repeats VKFF-0001, which the distinct count ignores. 9003 and
    // program 90 have a NULL prefix, which equals nothing in SQL, so program 90 counts 0 and 9003
    // counts for no program.
    fill(conn);
    for (const char *sql : {"INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID) VALUES (9001, 'VK', NULL, NULL)",
                            "INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID) VALUES (9002, 'VK', 'VKFF-0001', NULL)",
                            "INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID) VALUES (9003, NULL, 'XXFF-0001', 'XX-0001')",
                            "INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PSELECTED) VALUES (90, 90, 'No prefix', NULL, 'N')"})
        DbQuery(conn).exec(QString::fromLatin1(sql));
    // An independent count for each program, one correlated subquery per column, in the order
    // parks, POTA, WWFF that the strings built from ProgramRow also use.
    DbQuery q(conn, QStringLiteral("SELECT ID, "
                                   "(SELECT COUNT(*) FROM TOLVARLINK L WHERE L.PREFIX=POTAPROG.PREFIX), "
                                   "(SELECT COUNT(DISTINCT POTAID) FROM TOLVARLINK L "
                                   "WHERE L.POTAID NOT LIKE '%-0000' AND L.PREFIX=POTAPROG.PREFIX), "
                                   "(SELECT COUNT(DISTINCT WWFFID) FROM TOLVARLINK L "
                                   "WHERE L.WWFFID NOT LIKE '%-0000' AND L.PREFIX=POTAPROG.PREFIX) "
                                   "FROM POTAPROG ORDER BY ID"));
    q.exec();
    QStringList expected, listed;
    while (q.next())
        expected << QStringLiteral("%1: %2 %3 %4").arg(q.value(0).toLongLong()).arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toInt());
    for (const AdminStore::ProgramRow &r : AdminStore::programs(conn, AdminStore::ProgramFilter::All))
        listed << QStringLiteral("%1: %2 %3 %4").arg(r.id).arg(r.pcount).arg(r.potaCount).arg(r.wwffCount);
    EXPECT_EQ(listed, expected);
    // Five rows, fill's four plus program 90, so two empty or short lists cannot pass as equal.
    EXPECT_EQ(listed.size(), 5);
}

TEST_F(AdminStoreTest, ProgramFilters)
{
    fill(conn);
    // In this data Current leaves out only program 4, the one prefix without parks. Selected keeps
    // only program 3, the one filled with PSELECTED 'Y'.
    const struct
    {
        AdminStore::ProgramFilter filter;
        QList<qint64> ids;
    } table[] = {
        {AdminStore::ProgramFilter::All, {1, 2, 3, 4}},
        {AdminStore::ProgramFilter::Current, {1, 2, 3}},
        {AdminStore::ProgramFilter::Selected, {3}},
    };
    for (const auto &c : table) {
        QList<qint64> ids;
        for (const AdminStore::ProgramRow &r : AdminStore::programs(conn, c.filter))
            ids << r.id;
        EXPECT_EQ(ids, c.ids) << int(c.filter);
    }
    // No program marked: the selected filter lists nothing.
    DbQuery(conn).exec(QStringLiteral("UPDATE POTAPROG SET PSELECTED='N'"));
    EXPECT_TRUE(AdminStore::programs(conn, AdminStore::ProgramFilter::Selected).isEmpty());
}

TEST_F(AdminStoreTest, RegionCountsCountRows)
{
    fill(conn);
    struct Expected
    {
        const char *prefix;
        QString region;
        int parks, wcount, pcount;
    };
    // Rows are counted, not distinct references, with placeholders left out. AU-VI holds parks 103
    // to 106, whose WWFF values VKFF-0000, -0002, -0000 and -0003 leave 2. US-CA counts US-10000
    // twice plus VK-0002, so 3 POTA. Within a prefix the row without a region comes first.
    const Expected table[] = {
        {"VK", QStringLiteral("AU-NS"), 2, 2, 2},
        {"VK", QStringLiteral("AU-VI"), 4, 2, 2},
        // A park without a region has its own row, counted like the others.
        {"US", QString(), 1, 1, 1},
        {"US", QStringLiteral("US-CA"), 3, 3, 3},
    };
    QList<AdminStore::RegionRow> rows = AdminStore::regions(conn, QStringLiteral("VK"));
    rows += AdminStore::regions(conn, QStringLiteral("US"));
    ASSERT_EQ(rows.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const AdminStore::RegionRow &r = rows.at(qsizetype(i));
        SCOPED_TRACE(table[i].region.toStdString());
        EXPECT_EQ(r.prefix, QString::fromLatin1(table[i].prefix));
        EXPECT_EQ(r.region, table[i].region);
        EXPECT_EQ(r.parks, table[i].parks);
        EXPECT_EQ(r.wcount, table[i].wcount);
        EXPECT_EQ(r.pcount, table[i].pcount);
    }
    // ZZ has a program but no parks, so it gives no region rows.
    EXPECT_TRUE(AdminStore::regions(conn, QStringLiteral("ZZ")).isEmpty());
    // The prefix is a value, never SQL.
    EXPECT_TRUE(AdminStore::regions(conn, QStringLiteral("' OR ''='")).isEmpty());
}

TEST_F(AdminStoreTest, GeneratorGoesOneAboveTheHighestPark)
{
    // GEN_ID with a step of 0 reads the generator without moving it; RDB$DATABASE is Firebird's
    // one-row table.
    const QString current = QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 0) FROM RDB$DATABASE");
    // With no parks the generator becomes 1. After fill the highest park ID is 204, so it becomes
    // 205.
    EXPECT_EQ(AdminStore::resetGenTolvarId(conn), 1);
    EXPECT_EQ(scalar(conn, current).toLongLong(), 1);
    fill(conn);
    EXPECT_EQ(AdminStore::resetGenTolvarId(conn), 205);
    EXPECT_EQ(scalar(conn, current).toLongLong(), 205);
    // A park inserted without an ID gets a fresh one.
    DbQuery(conn).exec(QStringLiteral("INSERT INTO TOLVARLINK (PREFIX, PNAME) VALUES ('VK', 'New')"));
    // Checks only that the new ID lies above every filled one, not its exact value.
    EXPECT_GT(scalar(conn, QStringLiteral("SELECT MAX(ID) FROM TOLVARLINK")).toLongLong(), 204);
}

TEST_F(AdminStoreTest, SelectProgramMarksOnlyThatProgram)
{
    fill(conn);
    // Program 3 was the one marked by fill, so this also shows that the old mark is cleared.
    AdminStore::selectProgram(conn, 2);
    QList<qint64> selected;
    for (const AdminStore::ProgramRow &r : AdminStore::programs(conn, AdminStore::ProgramFilter::Selected))
        selected << r.id;
    EXPECT_EQ(selected, QList<qint64>{2});
}

TEST_F(AdminStoreTest, DeletePrefixDeletesOnlyThatPrefix)
{
    fill(conn);
    // Returns the number of deleted parks: the 6 VK ones, which leaves the 4 US ones.
    EXPECT_EQ(AdminStore::deletePrefix(conn, QStringLiteral("VK")), 6);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE PREFIX='VK'")).toInt(), 0);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 4);
    EXPECT_EQ(AdminStore::deletePrefix(conn, QStringLiteral("' OR ''='")), 0);
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")).toInt(), 4);
}

TEST_F(AdminStoreTest, DuplicatesOfAPrefix)
{
    fill(conn);
    using Dupes = QList<std::pair<QString, int>>;
    // Flattens the audit's results into pairs so EXPECT_EQ can compare and print them.
    const auto flat = [](const QList<DuplicateAudit::Dupe> &d) {
        Dupes out;
        for (const auto &x : d)
            out.append({x.reference, x.count});
        return out;
    };
    // VKFF-0001 stands in parks 101 and 102, VK-0003 in 103 and 106, and US-10000 in 201 and 202:
    // each appears twice within its own prefix.
    const struct
    {
        const char *prefix;
        Dupes wwff, pota;
    } table[] = {
        // Placeholders twice over (VKFF-0000, VK-0000) are no duplicates; VK-0002 stands once
        // in VK and once in US, so it is a duplicate of neither.
        {"VK", {{QStringLiteral("VKFF-0001"), 2}}, {{QStringLiteral("VK-0003"), 2}}},
        {"US", {}, {{QStringLiteral("US-10000"), 2}}},
        {"ZZ", {}, {}},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(flat(DuplicateAudit::wwffDupes(conn, QString::fromLatin1(c.prefix))), c.wwff);
        EXPECT_EQ(flat(DuplicateAudit::potaDupes(conn, QString::fromLatin1(c.prefix))), c.pota);
    }
}

} // namespace
