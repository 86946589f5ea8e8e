/*
 * Tests TallyStore's two writers and its advance check against a throwaway database. SaveToTally
 * commits one ACTTALLY row per activation by itself. SaveToLSActvns writes an LSACTVNS row inside
 * a transaction that the caller opens and commits. Every save goes through the "tally-main"
 * connection, and every check reads back through a second connection, so only committed rows
 * count. tallyRefusal must give a message for the inputs that make a save throw and an empty
 * string for inputs that save. Parameterised cases cover bad dates, an overlong reference and a
 * count beyond what a column holds.
 */
#include "CaseTable.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "conversion/TallyStore.h"
#include "TempDb.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace {

// Counts start at -1, so a column the query never filled cannot pass for a stored 0.
struct StoredRow
{
    QString wwff, pota, name;
    QDate date;
    int ssb = -1, digi = -1, cw = -1, fm = -1, other = -1, total = -1, p2p = -1;
};

class TallyStoreTest : public ::testing::Test
{
protected:
    // Each test gets a fresh database, so row counts in one test never include rows from another.
    void SetUp() override
    {
        db = std::make_unique<TempDb>();
        main = db->open(QStringLiteral("tally-main"));
    }

    // Rows as a second connection sees them: only what has been committed.
    QList<StoredRow> committedRows(const QString &table)
    {
        // Opened under its own name on each call. Both tables share the columns selected here, so
        // one query serves ACTTALLY and LSACTVNS.
        QSqlDatabase other = db->open(QStringLiteral("tally-reader"));
        // ORDER BY ID gives rows in insert order, which the tests rely on when they pick rows by
        // position.
        DbQuery q(other, QStringLiteral("SELECT WWFFID, POTAID, PNAME, ACTDATE, SSBCONTACTS, DIGICONTACTS, CWCONTACTS, "
                                        "FMCONTACTS, OTHERCONTACTS, TOTALCONTACTS, P2PCONTACTS FROM ") +
                             table + QStringLiteral(" ORDER BY ID"));
        q.exec();
        QList<StoredRow> rows;
        while (q.next()) {
            StoredRow r;
            r.wwff = q.value(0).toString();
            r.pota = q.value(1).toString();
            r.name = q.value(2).toString();
            r.date = q.value(3).toDate();
            r.ssb = q.value(4).toInt();
            r.digi = q.value(5).toInt();
            r.cw = q.value(6).toInt();
            r.fm = q.value(7).toInt();
            r.other = q.value(8).toInt();
            r.total = q.value(9).toInt();
            r.p2p = q.value(10).toInt();
            rows << r;
        }
        return rows;
    }

    std::unique_ptr<TempDb> db;
    QSqlDatabase main;
};

// The test commits nothing itself, so the reader seeing the row shows that SaveToTally commits.
// The date string "20230715" is read as year, month, day, giving QDate(2023, 7, 15).
TEST_F(TallyStoreTest, SaveToTallyPutsEachCountInItsOwnColumnAndCommits)
{
    // Every count different.
    TallyStore::SaveToTally(main, QStringLiteral("Abercrombie River National Park"), QStringLiteral("VKFF-0001"),
                            QStringLiteral("VK-0001"), QStringLiteral("20230715"),
                            {.ssb = 11, .digi = 44, .cw = 33, .fm = 22, .other = 55, .total = 165, .p2p = 7});

    const QList<StoredRow> rows = committedRows(QStringLiteral("ACTTALLY"));
    ASSERT_EQ(rows.size(), 1);
    const StoredRow &r = rows.first();
    EXPECT_EQ(r.wwff, QStringLiteral("VKFF-0001"));
    EXPECT_EQ(r.pota, QStringLiteral("VK-0001"));
    EXPECT_EQ(r.name, QStringLiteral("Abercrombie River National Park"));
    EXPECT_EQ(r.date, QDate(2023, 7, 15));
    EXPECT_EQ(r.ssb, 11);
    EXPECT_EQ(r.fm, 22);
    EXPECT_EQ(r.cw, 33);
    EXPECT_EQ(r.digi, 44);
    EXPECT_EQ(r.other, 55);
    EXPECT_EQ(r.total, 165);
    EXPECT_EQ(r.p2p, 7);
}

// The second save has the same references and date, so it replaces the first. The ssb, total and
// p2p values 10, 12 and 3 win over 1, 15 and 6.
TEST_F(TallyStoreTest, SameActivationTwiceKeepsOneRowWithTheLatestCounts)
{
    TallyStore::SaveToTally(main, QStringLiteral("Park A"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0002"),
                            QStringLiteral("20240101"),
                            {.ssb = 1, .digi = 4, .cw = 3, .fm = 2, .other = 5, .total = 15, .p2p = 6});
    TallyStore::SaveToTally(main, QStringLiteral("Park A"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0002"),
                            QStringLiteral("20240101"), {.ssb = 10, .other = 2, .total = 12, .p2p = 3});
    // Another day of the same park is another activation.
    TallyStore::SaveToTally(main, QStringLiteral("Park A"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0002"),
                            QStringLiteral("20240102"), ContactCounts{});

    const QList<StoredRow> rows = committedRows(QStringLiteral("ACTTALLY"));
    // The two 1 January saves merge into one row, and the 2 January save adds the second.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).date, QDate(2024, 1, 1));
    EXPECT_EQ(rows.at(0).ssb, 10);
    EXPECT_EQ(rows.at(0).total, 12);
    EXPECT_EQ(rows.at(0).p2p, 3);
    // A log with no contacts stores all seven counts as 0.
    EXPECT_EQ(rows.at(1).date, QDate(2024, 1, 2));
    // Checks all seven counts of the empty log in one loop.
    for (int v : {rows.at(1).ssb, rows.at(1).digi, rows.at(1).cw, rows.at(1).fm, rows.at(1).other, rows.at(1).total,
                  rows.at(1).p2p})
        EXPECT_EQ(v, 0);
}

// Each save commits only its own row: work that another command has open on the connection is
// neither committed behind its back nor mixed in.
TEST_F(TallyStoreTest, SaveToTallyCommitsOnlyItsOwnWork)
{
    // A committed row, so that the final count can show whether the later DELETE ever got
    // committed.
    TallyStore::SaveToTally(main, QStringLiteral("Park A"), QStringLiteral("VKFF-0002"), QStringLiteral("VK-0002"),
                            QStringLiteral("20230301"), {.ssb = 1, .total = 1});
    EXPECT_EQ(committedRows(QStringLiteral("ACTTALLY")).size(), 1);

    // The test's own transaction is left open on the same connection SaveToTally will use.
    ASSERT_TRUE(main.transaction());
    DbQuery(main).exec(QStringLiteral("DELETE FROM ACTTALLY"));
    // With a transaction already open, SaveToTally throws DbTransactionError. It neither joins
    // that transaction nor commits it.
    EXPECT_THROW(TallyStore::SaveToTally(main, QStringLiteral("Park B"), QStringLiteral("VKFF-0003"),
                                         QStringLiteral("VK-0003"), QStringLiteral("20230301"),
                                         {.ssb = 1, .digi = 1, .cw = 1, .fm = 1, .other = 1, .total = 5}),
                 DbTransactionError);
    // The other work is still open and still its own to undo.
    main.rollback();
    // After the rollback the first row is still there, so the DELETE was never committed by the
    // failed save.
    EXPECT_EQ(committedRows(QStringLiteral("ACTTALLY")).size(), 1);
}

// errorText only has to appear somewhere in the thrown message; it need not be the whole message.
struct BadTally : NamedCase
{
    QString wwff;
    QString date;
    int total;
    QString errorText;
};

class TallyStoreRefuses : public TallyStoreTest, public ::testing::WithParamInterface<BadTally>
{
};

TEST_P(TallyStoreRefuses, NothingIsStoredAndTheConnectionStaysUsable)
{
    // Each case runs on a fresh fixture, so the empty-table check below sees only this save.
    const BadTally &c = GetParam();
    // Told beforehand, without the database.
    const ContactCounts counts{.ssb = 1, .total = c.total};
    // Counts are valid apart from c.total, so any refusal comes from the date, the reference or
    // that total.
    EXPECT_FALSE(TallyStore::tallyRefusal(QStringLiteral("Park C"), c.wwff, QStringLiteral("VK-0004"), c.date, counts)
                     .isEmpty());
    try {
        // Reaching FAIL means the save returned normally. Any AppError, including subclasses, is
        // accepted.
        TallyStore::SaveToTally(main, QStringLiteral("Park C"), c.wwff, QStringLiteral("VK-0004"), c.date, counts);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(c.errorText)) << e.message().toStdString();
    }
    EXPECT_TRUE(committedRows(QStringLiteral("ACTTALLY")).isEmpty());
    // No transaction was left behind.
    EXPECT_TRUE(main.transaction());
    main.rollback();
}

// The first two cases fail on the date, and the message shows "20231315" as "15.13.2023 00:00".
// The other two expect the same database error text: an 11-character reference where 10 fit, and
// 40000 in total.
INSTANTIATE_TEST_SUITE_P(
    Cases, TallyStoreRefuses,
    ::testing::Values(BadTally{"Month13", "VKFF-0004", "20231315", 1,
                               "'15.13.2023 00:00' is not a valid date and time"},
                      BadTally{"ShortDate", "VKFF-0004", "2023071", 1, "is not a valid date and time"},
                      BadTally{"ReferenceTooLong", "VKFF-00040X", "20230715", 1, "ISC ERROR CODE:335544321"},
                      BadTally{"CountTooLargeForSmallint", "VKFF-0004", "20230715", 40000, "ISC ERROR CODE:335544321"}),
    CaseName());

TEST_F(TallyStoreTest, TheLargestCountAColumnHoldsIsStoredAndOneMoreIsToldBeforehand)
{
    // The messages below expect 32767 here and name 32768 as one over it.
    const int most = TallyStore::kMaxTallyCount;
    const QString name = QStringLiteral("Park D"), wwff = QStringLiteral("VKFF-0005"), pota = QStringLiteral("VK-0005"),
                  date = QStringLiteral("20230716");
    // All seven counts at the limit: no refusal, and the row saves and commits.
    const ContactCounts full{most, most, most, most, most, most, most};
    EXPECT_EQ(TallyStore::tallyRefusal(name, wwff, pota, date, full), QString());
    TallyStore::SaveToTally(main, name, wwff, pota, date, full);
    const QList<StoredRow> rows = committedRows(QStringLiteral("ACTTALLY"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().total, most);
    EXPECT_EQ(rows.first().p2p, most);

    // One more in any count.
    const std::pair<int ContactCounts::*, const char *> what[] = {
        {&ContactCounts::ssb, "SSB contacts"},         {&ContactCounts::fm, "FM contacts"},
        {&ContactCounts::cw, "CW contacts"},           {&ContactCounts::digi, "digital contacts"},
        {&ContactCounts::other, "other contacts"},     {&ContactCounts::total, "contacts"},
        {&ContactCounts::p2p, "park-to-park contacts"}};
    // Raises one count at a time to one over the limit, with the rest at 1. The refusal must name
    // that count, and the save must throw.
    for (const auto &[count, words] : what) {
        ContactCounts n{1, 1, 1, 1, 1, 1, 1};
        n.*count = most + 1;
        EXPECT_EQ(TallyStore::tallyRefusal(name, wwff, pota, date, n),
                  QStringLiteral("The log has 32768 %1: the tally holds at most 32767.").arg(QLatin1String(words)));
        EXPECT_THROW(TallyStore::SaveToTally(main, name, wwff, pota, date, n), AppError);
    }
    // Only the row from the full save remains; none of the seven refused saves stored anything.
    EXPECT_EQ(committedRows(QStringLiteral("ACTTALLY")).size(), 1);

    const ContactCounts one{.ssb = 1, .total = 1};
    // 11 characters against a limit of 10, and then a 255-character name against a limit of 254.
    EXPECT_EQ(TallyStore::tallyRefusal(name, QStringLiteral("VKFF-00050X"), pota, date, one),
              QStringLiteral("The WWFF reference VKFF-00050X is longer than the tally holds (10 characters)."));
    EXPECT_EQ(TallyStore::tallyRefusal(QString(255, QLatin1Char('n')), wwff, pota, date, one),
              QStringLiteral("The park name is longer than the tally holds (254 characters)."));
}

// Nothing is visible before the commit, and nothing after a rollback, so SaveToLSActvns never
// commits by itself. The midnight QDateTime is read back as QDate(2022, 12, 31).
TEST_F(TallyStoreTest, SaveToLSActvnsPutsEachCountInItsOwnColumnAndLeavesTheCommitToTheCaller)
{
    const ContactCounts history{.ssb = 3, .digi = 9, .cw = 7, .fm = 5, .other = 11, .total = 35, .p2p = 2};
    ASSERT_TRUE(main.transaction());
    TallyStore::SaveToLSActvns(main, QStringLiteral("VKFF-0005"), QStringLiteral("VK-0005"), QStringLiteral("Park D"),
                               QDateTime(QDate(2022, 12, 31), QTime(0, 0)), history);
    EXPECT_TRUE(committedRows(QStringLiteral("LSACTVNS")).isEmpty());
    main.rollback();
    EXPECT_TRUE(committedRows(QStringLiteral("LSACTVNS")).isEmpty());

    ASSERT_TRUE(main.transaction());
    TallyStore::SaveToLSActvns(main, QStringLiteral("VKFF-0005"), QStringLiteral("VK-0005"), QStringLiteral("Park D"),
                               QDateTime(QDate(2022, 12, 31), QTime(0, 0)), history);
    ASSERT_TRUE(main.commit());
    const QList<StoredRow> rows = committedRows(QStringLiteral("LSACTVNS"));
    ASSERT_EQ(rows.size(), 1);
    const StoredRow &r = rows.first();
    EXPECT_EQ(r.wwff, QStringLiteral("VKFF-0005"));
    EXPECT_EQ(r.pota, QStringLiteral("VK-0005"));
    EXPECT_EQ(r.name, QStringLiteral("Park D"));
    EXPECT_EQ(r.date, QDate(2022, 12, 31));
    EXPECT_EQ(r.ssb, 3);
    EXPECT_EQ(r.fm, 5);
    EXPECT_EQ(r.cw, 7);
    EXPECT_EQ(r.digi, 9);
    EXPECT_EQ(r.other, 11);
    EXPECT_EQ(r.total, 35);
    EXPECT_EQ(r.p2p, 2);
}

// Both saves share references and date inside one transaction. The single row takes the name and
// counts of the second call.
TEST_F(TallyStoreTest, SameActivationTwiceInTheHistoryKeepsOneRowWithTheLatestValues)
{
    ASSERT_TRUE(main.transaction());
    TallyStore::SaveToLSActvns(main, QStringLiteral("VKFF-0006"), QStringLiteral("VK-0006"), QStringLiteral("Park E"),
                               QDateTime(QDate(2023, 5, 1), QTime(0, 0)), ContactCounts{1, 1, 1, 1, 1, 5, 1});
    TallyStore::SaveToLSActvns(main, QStringLiteral("VKFF-0006"), QStringLiteral("VK-0006"),
                               QStringLiteral("Park E renamed"), QDateTime(QDate(2023, 5, 1), QTime(0, 0)),
                               {.ssb = 20, .other = 4, .total = 24, .p2p = 2});
    ASSERT_TRUE(main.commit());
    const QList<StoredRow> rows = committedRows(QStringLiteral("LSACTVNS"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().name, QStringLiteral("Park E renamed"));
    EXPECT_EQ(rows.first().ssb, 20);
    EXPECT_EQ(rows.first().other, 4);
    EXPECT_EQ(rows.first().total, 24);
}

// Only other and total are set. The four mode columns are summed so that one check shows each of
// them is 0.
TEST_F(TallyStoreTest, AllContactsOutsideTheCountedModesGoUnderOther)
{
    TallyStore::SaveToTally(main, QStringLiteral("Park F"), QStringLiteral("VKFF-0007"), QStringLiteral("VK-0007"),
                            QStringLiteral("20230801"), {.other = 12, .total = 12});
    const QList<StoredRow> rows = committedRows(QStringLiteral("ACTTALLY"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().other, 12);
    EXPECT_EQ(rows.first().total, 12);
    EXPECT_EQ(rows.first().ssb + rows.first().fm + rows.first().cw + rows.first().digi, 0);
}

} // namespace
