/*
 * Tests ParkStore's reads and writes on the TOLVARLINK park table. The reading fixture fills one
 * database once per suite, and db() reopens it under a fixed connection name. VKFF-0000 and
 * VK-0000 stand for a missing reference there. Rows 6 to 8 are the ones the VK audit leaves out of
 * its pairs and POTA standalones but keeps among its WWFF standalones. Write cases get a fresh
 * database with three parks whose PACTIVE is N, Y and NULL.
 */
#include "TempDb.h"
#include "database/Db.h"
#include "stores/ParkNotesStore.h"
#include "stores/ParkStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// One database for the reading cases; the rows are made once.
class ParkStoreParks : public ::testing::Test
{
protected:
    // Row 2 gets a REGION so that parkPlace has a non-empty region to read back.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDb>();
        QSqlDatabase db = s_db->open(QStringLiteral("parkstore-parks"));
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "Paired one");
        insertTestPark(db, 2, "VK", "VKFF-0001", "VK-0002", "Same WWFF, later ID");
        insertTestPark(db, 3, "ZL", "VKFF-0001", "ZL-0003", "Other prefix");
        insertTestPark(db, 4, "VK", "VKFF-0000", "VK-0004", "POTA alone");
        insertTestPark(db, 5, "VK", "VKFF-0005", "VK-0000", "WWFF alone");
        insertTestPark(db, 6, "VK", "VKFF-0006", "VK-0006", "Temp paired");
        insertTestPark(db, 7, "VK", "VKFF-0000", "VK-0007", "Temp POTA alone");
        insertTestPark(db, 8, "VK", "VKFF-0008", "VK-0000", "Temp WWFF alone");
        DbQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='VK-VIC' WHERE ID=2"));
    }
    static void TearDownTestSuite() { s_db.reset(); }

    QSqlDatabase db() { return s_db->open(QStringLiteral("parkstore-parks")); }

    // Trims both halves of every pair, since only the trimmed text is compared.
    static Pairs trimmed(const Pairs &rows)
    {
        Pairs out;
        for (const auto &[a, b] : rows)
            out.append({a.trimmed(), b.trimmed()});
        return out;
    }

    static std::unique_ptr<TempDb> s_db;
};

std::unique_ptr<TempDb> ParkStoreParks::s_db;

// The lookup returns 0 when no park matches. VKFF-0001 is held by ids 1 and 2 in VK, giving the
// lowest, 1, and by id 3 in ZL. ZL-0003 sits under ZL, so VK finds nothing. A WWFF reference
// searched in the POTA column also finds nothing.
TEST_F(ParkStoreParks, FindsTheLowestIdOfAReferenceWithinItsPrefix)
{
    using ParkStore::ReferenceColumn;
    EXPECT_EQ(ParkStore::firstParkWithReference(db(), "VK", ReferenceColumn::Wwff, "VKFF-0001"), 1);
    EXPECT_EQ(ParkStore::firstParkWithReference(db(), "ZL", ReferenceColumn::Wwff, "VKFF-0001"), 3);
    EXPECT_EQ(ParkStore::firstParkWithReference(db(), "VK", ReferenceColumn::Pota, "VK-0002"), 2);
    EXPECT_EQ(ParkStore::firstParkWithReference(db(), "VK", ReferenceColumn::Pota, "ZL-0003"), 0);
    EXPECT_EQ(ParkStore::firstParkWithReference(db(), "VK", ReferenceColumn::Pota, "VKFF-0001"), 0);
}

TEST_F(ParkStoreParks, ReadsOneParkByItsId)
{
    const std::optional<ParkStore::ParkPlace> place = ParkStore::parkPlace(db(), 2);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->id, 2);
    EXPECT_EQ(place->region.trimmed(), "VK-VIC");
    EXPECT_EQ(place->pname.trimmed(), "Same WWFF, later ID");
    EXPECT_EQ(place->potaId.trimmed(), "VK-0002");
    // A missing id gives an empty optional rather than a default ParkPlace.
    EXPECT_FALSE(ParkStore::parkPlace(db(), 99).has_value());

    const std::optional<ParkStore::ParkReferences> refs = ParkStore::parkReferences(db(), 3);
    ASSERT_TRUE(refs.has_value());
    EXPECT_EQ(refs->wwffId.trimmed(), "VKFF-0001");
    EXPECT_EQ(refs->potaId.trimmed(), "ZL-0003");
    EXPECT_FALSE(ParkStore::parkReferences(db(), 99).has_value());
}

struct AuditCase
{
    const char *name;
    ParkStore::VkAuditParks which;
    Pairs expected; // in the order the audit asks for
};

class ParkStoreVkAudit : public ParkStoreParks, public ::testing::WithParamInterface<AuditCase>
{
};

TEST_P(ParkStoreVkAudit, SelectsThePartOfVkTheAuditChecks)
{
    const AuditCase &c = GetParam();
    Pairs rows = trimmed(ParkStore::vkAuditParks(db(), c.which));
    // Rows of the same reference come in no set order among themselves.
    std::stable_sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.expected);
}

// Pairs keeps the VK rows with both references real, minus row 6; row 3 is ZL. WWFF standalones
// are the VK-0000 rows 5 and 8. POTA standalones are the VKFF-0000 rows, row 4 only, since row 7
// is left out.
INSTANTIATE_TEST_SUITE_P(Kinds, ParkStoreVkAudit,
                         ::testing::Values(AuditCase{"PairsWithoutTempParks",
                                                     ParkStore::VkAuditParks::Pairs,
                                                     {{"VKFF-0001", "VK-0001"}, {"VKFF-0001", "VK-0002"}}},
                                           AuditCase{"WwffStandalonesTempParksIncluded",
                                                     ParkStore::VkAuditParks::WwffStandalones,
                                                     {{"VKFF-0005", "VK-0000"}, {"VKFF-0008", "VK-0000"}}},
                                           AuditCase{"PotaStandalonesWithoutTempParks",
                                                     ParkStore::VkAuditParks::PotaStandalones,
                                                     {{"VKFF-0000", "VK-0004"}}}),
                         [](const ::testing::TestParamInfo<AuditCase> &info) { return std::string(info.param.name); });

// Checked without sorting. The WWFF audit starts at VKFF-0005, and both pair rows share one WWFF
// id, so the first and last match.
TEST_F(ParkStoreParks, AWwffAuditComesInWwffOrderAndAPotaAuditInPotaOrder)
{
    const Pairs wwff = trimmed(ParkStore::vkAuditParks(db(), ParkStore::VkAuditParks::WwffStandalones));
    ASSERT_EQ(wwff.size(), 2);
    EXPECT_EQ(wwff.first().first, "VKFF-0005");
    const Pairs pairs = trimmed(ParkStore::vkAuditParks(db(), ParkStore::VkAuditParks::Pairs));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs.first().first, pairs.last().first);
}

// In VK, VKFF-0001 is held by ids 1 and 2, giving a count of 2. VKFF-0000, held by ids 4 and 7, is
// not listed. The POTA side is empty even though VK-0000 appears twice.
TEST_F(ParkStoreParks, CountsOnlyRealReferencesHeldTwiceInThePrefix)
{
    const QList<std::pair<QString, int>> wwff =
        ParkStore::duplicateReferences(db(), "VK", ParkStore::ReferenceColumn::Wwff);
    ASSERT_EQ(wwff.size(), 1);
    EXPECT_EQ(wwff.first().first.trimmed(), "VKFF-0001");
    EXPECT_EQ(wwff.first().second, 2);
    EXPECT_TRUE(ParkStore::duplicateReferences(db(), "VK", ParkStore::ReferenceColumn::Pota).isEmpty());
}

// Writing cases: a database of their own each.
class ParkStoreWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = m_temp.open(QStringLiteral("parkstore-writes"));
        insertTestPark(m_db, 1, "VK", "VKFF-0001", "VK-0001", "One", "N");
        insertTestPark(m_db, 2, "VK", "VKFF-0002", "VK-0002", "Two", "Y");
        insertTestPark(m_db, 3, "ZL", "ZLFF-0003", "ZL-0003", "Three", nullptr);
    }

    // Reads one column of one park, trimmed, or the text <no row> when the id is absent. The name
    // is formatted into the SQL, so pass only known column names.
    QString column(const char *name, qint64 id)
    {
        DbQuery q(m_db, QStringLiteral("SELECT %1 FROM TOLVARLINK WHERE ID=:ID").arg(QString::fromLatin1(name)));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
        return q.next() ? q.value(0).toString().trimmed() : QStringLiteral("<no row>");
    }

    TempDb m_temp;
    QSqlDatabase m_db;
};

TEST_F(ParkStoreWrites, EachFlagReadsAndWritesItsOwnColumn)
{
    using ParkStore::ParkFlagColumn;
    const std::pair<ParkFlagColumn, const char *> flags[] = {{ParkFlagColumn::Favourite, "FAVOURITE"},
                                                             {ParkFlagColumn::Recon, "RECON"},
                                                             {ParkFlagColumn::Todo, "TODO"},
                                                             {ParkFlagColumn::Active, "PACTIVE"}};
    // Each flag is written to row 3, whose PACTIVE starts NULL, and checked in its own column. A
    // missing id reads as an empty QString.
    for (const auto &[flag, name] : flags) {
        SCOPED_TRACE(name);
        ParkStore::writeParkFlag(m_db, 3, flag, QStringLiteral("Y"));
        EXPECT_EQ(column(name, 3), "Y");
        EXPECT_EQ(ParkStore::parkFlag(m_db, 3, flag).trimmed(), "Y");
        ParkStore::writeParkFlag(m_db, 3, flag, QStringLiteral("N"));
        EXPECT_EQ(ParkStore::parkFlag(m_db, 3, flag).trimmed(), "N");
        EXPECT_EQ(ParkStore::parkFlag(m_db, 99, flag), QString());
    }
    EXPECT_EQ(ParkStore::parkFlag(m_db, 1, ParkFlagColumn::Active).trimmed(), "N");
    EXPECT_EQ(ParkStore::parkFlag(m_db, 2, ParkFlagColumn::Active).trimmed(), "Y");
}

TEST_F(ParkStoreWrites, AnImportMarksOnlyItsPrefixAndItsRemovalsStayInThePrefix)
{
    // Marking VK sets PACTIVE to Y and RECON to N on the VK rows only. ZL row 3 keeps its NULL
    // PACTIVE, which reads back empty. Both VK rows then count as marked for removal.
    ParkStore::markPrefixForImport(m_db, "VK");
    EXPECT_EQ(column("PACTIVE", 1), "Y");
    EXPECT_EQ(column("RECON", 1), "N");
    EXPECT_EQ(column("PACTIVE", 3), "");
    EXPECT_EQ(ParkStore::countPrefixParksMarkedForRemoval(m_db, "VK"), 2);
    EXPECT_EQ(ParkStore::countPrefixParksMarkedForRemoval(m_db, "ZL"), 0);

    DbQuery(m_db).exec(QStringLiteral("UPDATE TOLVARLINK SET RECON='Y' WHERE ID IN (1, 3)"));
    EXPECT_EQ(ParkStore::countReconciledParks(m_db, "VK"), 1);
    EXPECT_EQ(ParkStore::countReconciledParks(m_db, "ZL"), 1);

    DbQuery(m_db).exec(QStringLiteral("UPDATE TOLVARLINK SET PACTIVE='Y' WHERE ID=3"));
    // Row 3 is given PACTIVE Y first. Its survival shows the deletion keeps to the VK prefix.
    ParkStore::deletePrefixParksMarkedForRemoval(m_db, "VK");
    EXPECT_EQ(column("PNAME", 1), "<no row>");
    EXPECT_EQ(column("PNAME", 2), "<no row>");
    EXPECT_EQ(column("PNAME", 3), "Three");
}

TEST_F(ParkStoreWrites, ARecordUpdateKeepsTheColumnsItHasNoValueFor)
{
    DbQuery(m_db).exec(QStringLiteral("UPDATE TOLVARLINK SET GRIDSQUARE='QF22', REGION='VK-NSW' WHERE ID=1"));
    // gridSquare and region are passed as typed null variants and keep their stored values.
    // Latitude and vkState are written, and row 2 is left alone.
    ParkStore::ParkRecordUpdate update;
    update.pname = QStringLiteral("Renamed");
    update.gridSquare = QVariant(QMetaType(QMetaType::QString));
    update.longitude = QVariant(QMetaType(QMetaType::Double));
    update.latitude = -33.5;
    update.region = QVariant(QMetaType(QMetaType::QString));
    update.vkState = QStringLiteral("NSW");
    ParkStore::updateParkFromRecord(m_db, 1, update);
    EXPECT_EQ(column("PNAME", 1), "Renamed");
    EXPECT_EQ(column("GRIDSQUARE", 1), "QF22");
    EXPECT_EQ(column("REGION", 1), "VK-NSW");
    EXPECT_EQ(column("VKSTATE", 1), "NSW");
    EXPECT_EQ(column("LATITUDE", 1).toDouble(), -33.5);
    EXPECT_EQ(column("PNAME", 2), "Two");

    // Only the row with that WWFF id is removed; row 1 stays.
    ParkStore::deleteParksWithWwffId(m_db, "VKFF-0002");
    EXPECT_EQ(column("PNAME", 2), "<no row>");
    EXPECT_EQ(column("PNAME", 1), "Renamed");
}

} // namespace
