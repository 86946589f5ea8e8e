/*
 * Tests SpotLogStore against the spot log of a fresh temporary database per case, writing rows
 * through insertSpot. It checks that a spot is committed at once, and worked counts by mode with
 * WWFF reference and by POTA reference alone. It also checks the date of the earliest SOTA
 * contact, a park's spot list in either date order, and the insert, update, read and delete of a
 * SOTA log row.
 */
#include "TempDb.h"
#include "stores/SpotLogStore.h"
#include "database/Db.h"

#include <gtest/gtest.h>

namespace {

class SpotLogStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { m_db = m_temp.open(QStringLiteral("spotlog")); }

    // Every row gets the same frequency and comment. The callsign defaults to VK3ABC and logSpot
    // to true.
    void logSpot(const QDateTime &when, const QString &mode, const QString &wwff, const QString &pota,
                 const QString &call = QStringLiteral("VK3ABC"), bool logged = true)
    {
        SpotLogStore::SpotRow row;
        row.sdate = when;
        row.freq = QStringLiteral("7.144");
        row.mode = mode;
        row.dxcall = call;
        row.wwffId = wwff;
        row.potaId = pota;
        row.comment = QStringLiteral("test");
        row.logSpot = logged;
        SpotLogStore::insertSpot(m_db, row);
    }

    TempDb m_temp;
    QSqlDatabase m_db;
};

const QDateTime kDay(QDate(2026, 3, 5), QTime(9, 7, 3));

// A second connection sees the row straight away, so insertSpot commits it itself.
TEST_F(SpotLogStoreTest, APostedSpotIsCommittedAtOnce)
{
    logSpot(kDay, QStringLiteral("SSB"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"));
    QSqlDatabase other = m_temp.open(QStringLiteral("spotlog-other"));
    SpotLogStore::WorkedCounts counts(other);
    EXPECT_EQ(counts.atPota(QStringLiteral("VK-0001")), 1);
}

// atWwff counts only rows matching both mode and WWFF id. atPota ignores the mode: all three rows
// are on VK-0001, so it returns 3.
TEST_F(SpotLogStoreTest, WorkedCountsMatchTheModeAndTheReference)
{
    logSpot(kDay, QStringLiteral("SSB"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"));
    logSpot(kDay.addSecs(60), QStringLiteral("CW"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"));
    logSpot(kDay.addSecs(120), QStringLiteral("SSB"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0001"));
    SpotLogStore::WorkedCounts counts(m_db);
    EXPECT_EQ(counts.atWwff(QStringLiteral("SSB"), QStringLiteral("VKFF-0001")), 1);
    EXPECT_EQ(counts.atWwff(QStringLiteral("CW"), QStringLiteral("VKFF-0001")), 1);
    EXPECT_EQ(counts.atWwff(QStringLiteral("FT8"), QStringLiteral("VKFF-0001")), 0);
    EXPECT_EQ(counts.atPota(QStringLiteral("VK-0001")), 3);
    EXPECT_EQ(counts.atPota(QStringLiteral("VK-0009")), 0);
    // The kept statements answer again with new values.
    EXPECT_EQ(counts.atWwff(QStringLiteral("SSB"), QStringLiteral("VKFF-0002")), 1);
}

// SOTA contacts are the rows with SOTA in both reference fields. The earliest is kDay plus one
// day, and the result is one day earlier, which is kDay's date at the same time of day. A non-SOTA
// row alone still gives nullopt.
TEST_F(SpotLogStoreTest, TheFirstSotaContactDatesTheDayBefore)
{
    EXPECT_EQ(SpotLogStore::dayBeforeFirstSotaContact(m_db), std::nullopt);
    logSpot(kDay, QStringLiteral("SSB"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"));
    EXPECT_EQ(SpotLogStore::dayBeforeFirstSotaContact(m_db), std::nullopt);
    logSpot(kDay.addDays(3), QStringLiteral("CW"), QStringLiteral("SOTA"), QStringLiteral("SOTA"));
    logSpot(kDay.addDays(1), QStringLiteral("CW"), QStringLiteral("SOTA"), QStringLiteral("SOTA"));
    const std::optional<QDateTime> first = SpotLogStore::dayBeforeFirstSotaContact(m_db);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->date(), kDay.date());
    EXPECT_EQ(first->time(), kDay.time());
}

TEST_F(SpotLogStoreTest, AParksSpotsLeaveOutTheSotaLogAndComeInDateOrder)
{
    DbQuery(m_db).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK3ABC', 'Ann')"));
    logSpot(kDay, QStringLiteral("SSB"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"),
            QStringLiteral("VK3ABC/P"));
    logSpot(kDay.addDays(1), QStringLiteral("CW"), QStringLiteral("VKFF-0001"), QStringLiteral("VK-0001"),
            QStringLiteral("VK2XYZ"), false);
    logSpot(kDay.addDays(2), QStringLiteral("CW"), QStringLiteral("SOTA"), QStringLiteral("SOTA"));
    logSpot(kDay.addDays(3), QStringLiteral("CW"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0002"));

    // Both VK-0001 rows come back, including VK2XYZ with logSpot false. The SOTA row and the
    // VK-0002 row do not. Passing true lists the newest first.
    const QList<SpotLogStore::ParkSpotRow> newest = SpotLogStore::parkSpots(m_db, QStringLiteral("VK-0001"), true);
    ASSERT_EQ(newest.size(), 2);
    EXPECT_EQ(newest[0].dxcall.trimmed(), "VK2XYZ");
    EXPECT_EQ(newest[1].dxcall.trimmed(), "VK3ABC/P");
    // Ann comes from LUNAMES row VK3ABC, although the spot's call is VK3ABC/P.
    EXPECT_EQ(newest[1].fname.trimmed(), "Ann");
    EXPECT_EQ(newest[1].potaId.trimmed(), "VK-0001");
    const QList<SpotLogStore::ParkSpotRow> oldest = SpotLogStore::parkSpots(m_db, QStringLiteral("VK-0001"), false);
    ASSERT_EQ(oldest.size(), 2);
    EXPECT_EQ(oldest[0].id, newest[1].id);
    // Asking for the SOTA reference returns nothing, so the SOTA log is kept out of park spots.
    EXPECT_TRUE(SpotLogStore::parkSpots(m_db, QStringLiteral("SOTA"), true).isEmpty());
}

TEST_F(SpotLogStoreTest, TheSotaLogIsWrittenAndDeletedByRow)
{
    // A new SOTA log row starts with only its date. The returned id is then used to fill in call,
    // mode, frequency and comment.
    const qint64 id = SpotLogStore::insertSotaLogEntry(m_db, kDay);
    ASSERT_GT(id, 0);
    SpotLogStore::updateSotaLogEntry(m_db, id, kDay.addSecs(5), QStringLiteral("VK3ABC"), QStringLiteral("CW"),
                                     QStringLiteral("14.062"), QStringLiteral("VK3/VC-001"));
    QList<SpotLogStore::SotaLogRow> rows = SpotLogStore::sotaLog(m_db);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].sdate.time(), kDay.addSecs(5).time());
    EXPECT_EQ(rows[0].scomment.trimmed(), "VK3/VC-001");
    // A call one character over kCallChars is rejected with AppError.
    EXPECT_THROW(SpotLogStore::updateSotaLogEntry(m_db, id, kDay,
                                                  QString(SpotLogStore::kCallChars + 1, QLatin1Char('K')), QString(),
                                                  QString(), QString()),
                 AppError);
    // deleteSpot removes the SOTA log row by its id, leaving sotaLog empty.
    SpotLogStore::deleteSpot(m_db, id);
    EXPECT_TRUE(SpotLogStore::sotaLog(m_db).isEmpty());
}

} // namespace
