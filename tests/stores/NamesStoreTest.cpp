/*
 * Tests NamesStore against the LUNAMES table of a temporary database. Each case starts from two
 * rows: VK3ABC named Ann and VK2XYZ with a NULL name. The cases cover exact, case-sensitive
 * lookups through a statement the store keeps between calls, and a DbError for an over-long
 * callsign. They also check writes that another connection sees at once, and the deletion and
 * counting of rows whose callsign is empty.
 */
#include "TempDb.h"
#include "stores/NamesStore.h"
#include "database/Db.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class NamesStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = m_temp.open(QStringLiteral("names"));
        DbQuery(m_db).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK3ABC', 'Ann')"));
        DbQuery(m_db).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK2XYZ', NULL)"));
    }

    TempDb m_temp;
    QSqlDatabase m_db;
};

// Lookup is case-sensitive: "vk3abc" misses. The hit after two misses and a NULL row shows the
// kept statement answering again with a new value.
TEST_F(NamesStoreTest, TheKeptStatementAnswersEachCallsignInTurn)
{
    NamesStore store(m_db);
    EXPECT_EQ(store.firstName(QStringLiteral("VK3ABC")), std::optional<QString>(QStringLiteral("Ann")));
    EXPECT_EQ(store.firstName(QStringLiteral("VK9NONE")), std::nullopt);
    // A row without a name is found, with an empty name.
    const std::optional<QString> unnamed = store.firstName(QStringLiteral("VK2XYZ"));
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_TRUE(unnamed->isEmpty());
    EXPECT_EQ(store.firstName(QStringLiteral("vk3abc")), std::nullopt);
    EXPECT_EQ(store.firstName(QStringLiteral("VK3ABC")), std::optional<QString>(QStringLiteral("Ann")));
}

TEST_F(NamesStoreTest, ACallsignLongerThanTheColumnIsRefused)
{
    // One character over kCallsignChars is rejected with DbError.
    EXPECT_THROW(NamesStore(m_db).firstName(QString(NamesStore::kCallsignChars + 1, QLatin1Char('K'))), DbError);
}

TEST_F(NamesStoreTest, AStoredNameIsCommittedAndChangesAnExistingRow)
{
    NamesStore store(m_db);
    store.storeName(QStringLiteral("VK3ABC"), QStringLiteral("Annie"));
    store.storeName(QStringLiteral("ZL1NEW"), QStringLiteral("Ned"));
    // A null QString is stored as no name, which rows() later reports as hasName false.
    store.storeName(QStringLiteral("ZL1NUL"), QString());

    // Another connection sees the rows: each store committed on its own.
    QSqlDatabase other = m_temp.open(QStringLiteral("names-other"));
    NamesStore seen(other);
    EXPECT_EQ(seen.firstName(QStringLiteral("VK3ABC")), std::optional<QString>(QStringLiteral("Annie")));
    EXPECT_EQ(seen.firstName(QStringLiteral("ZL1NEW")), std::optional<QString>(QStringLiteral("Ned")));
    const QList<NameRow> rows = seen.rows();
    // The callsign is trimmed before comparing.
    const auto nul =
        std::find_if(rows.begin(), rows.end(), [](const NameRow &r) { return r.callsign.trimmed() == "ZL1NUL"; });
    ASSERT_NE(nul, rows.end());
    EXPECT_FALSE(nul->hasName);
    // Four rows: the two fixture rows plus ZL1NEW and ZL1NUL. Storing VK3ABC changed its existing
    // row and added none.
    EXPECT_EQ(seen.count(), 4);
}

TEST_F(NamesStoreTest, RowsWithoutACallsignGoAndAreCounted)
{
    DbQuery(m_db).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('', 'Nobody')"));
    NamesStore store(m_db);
    // Three rows: the two fixture rows plus the one with an empty callsign.
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(store.deleteRowsWithoutCallsign(), 1);
    EXPECT_EQ(store.count(), 2);
    // With nothing left to remove, the call reports 0 deleted rows.
    EXPECT_EQ(store.deleteRowsWithoutCallsign(), 0);
}

} // namespace
