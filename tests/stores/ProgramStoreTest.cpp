/*
 * Tests the park-list import record that ParkStore reads from POTAPROG, plus the count of
 * TOLVARLINK parks marked for removal. One database is filled once for the whole suite. VK has an
 * import with a file name and a file date; ZL has a row whose two import columns are NULL. Four
 * parks are inserted with PACTIVE set to N, Y, NULL and Y.
 */
#include "TempDb.h"
#include "database/Db.h"
#include "stores/ProgramStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One database for the suite: every case reads, and the rows are made once.
class ProgramStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDb>();
        QSqlDatabase db = s_db->open(QStringLiteral("programstore"));
        recordImport(db, 1, "VK", QStringLiteral("Tolvar_VK_20260101.csv"),
                     QDateTime(QDate(2026, 1, 1), QTime(8, 15, 30)));
        recordImport(db, 2, "ZL", QVariant(), QVariant());
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "Kept", "N");
        insertTestPark(db, 2, "VK", "VKFF-0002", "VK-0002", "Gone one", "Y");
        insertTestPark(db, 3, "VK", "VKFF-0003", "VK-0003", "Never marked", nullptr);
        insertTestPark(db, 4, "ZL", "ZLFF-0004", "ZL-0004", "Gone two", "Y");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    // The same id is bound to both ID and PID. The program name is the prefix followed by "
    // program".
    static void recordImport(const QSqlDatabase &db, int id, const char *prefix, const QVariant &lastImport,
                             const QVariant &importFileDate)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, LASTIMPORT, IMPORTFILEDATE) "
                                     "VALUES (:ID, :ID, :PNAME, :PREFIX, :LASTIMPORT, :IMPORTFILEDATE)"));
        q.bind(QStringLiteral("ID"), id)
            .bind(QStringLiteral("PNAME"), QString::fromLatin1(prefix) + QStringLiteral(" program"))
            .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix))
            .bind(QStringLiteral("LASTIMPORT"), lastImport)
            .bind(QStringLiteral("IMPORTFILEDATE"), importFileDate);
        q.exec();
    }

    QSqlDatabase db() { return s_db->open(QStringLiteral("programstore")); }

    static std::unique_ptr<TempDb> s_db;
};

std::unique_ptr<TempDb> ProgramStoreTest::s_db;

TEST_F(ProgramStoreTest, ReadsTheRecordedImportOfThePrefix)
{
    struct ImportCase
    {
        const char *name;
        QString prefix;
        QString lastImport;
        QDateTime importFileDate;
    };
    // A row with NULL values, a missing prefix and a lowercase prefix all give an empty string and
    // an invalid QDateTime. The prefix match is exact, so "vk" does not find the VK row.
    const ImportCase cases[] = {
        {"Recorded", "VK", "Tolvar_VK_20260101.csv", QDateTime(QDate(2026, 1, 1), QTime(8, 15, 30))},
        {"RowWithoutValues", "ZL", QString(), QDateTime()},
        {"NoRow", "KH6", QString(), QDateTime()},
        {"PrefixIsMatchedExactly", "vk", QString(), QDateTime()},
    };
    for (const ImportCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ParkStore::ParkListImport recorded = ParkStore::lastParkListImport(db(), c.prefix);
        EXPECT_EQ(recorded.lastImport, c.lastImport);
        EXPECT_EQ(recorded.importFileDate, c.importFileDate);
    }
}

TEST_F(ProgramStoreTest, APrefixLongerThanTheColumnIsRefusedBeforeTheQuery)
{
    // An eleven-character prefix is longer than the PREFIX column, so the call throws DbError.
    EXPECT_THROW(ParkStore::lastParkListImport(db(), QStringLiteral("ELEVENCHARS")), DbError);
}

TEST_F(ProgramStoreTest, CountsOnlyTheParksMarkedForRemoval)
{
    // Counts parks whose PACTIVE is Y across all prefixes: VK id 2 and ZL id 4. N and NULL are not
    // counted.
    EXPECT_EQ(ParkStore::countParksMarkedForRemoval(db()), 2);
}

} // namespace
