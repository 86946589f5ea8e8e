/*
 * Tests the Firebird park pair source against a real database that SetUpTestSuite fills once with
 * ten parks before any test of the suite runs. Each test gets its handle through db(), which opens
 * the same named connection. The checks cover the source's own answers, the ParkLookups layer over
 * it with the error messages it records, the page fetches a lookup costs on a 30,000-park table,
 * and a whole log conversion whose tally row ProcedureTally stores through a database procedure
 * and the test reads back.
 */
#include "ConversionTestSupport.h"
#include "conversion/FirebirdParkPairSource.h"
#include "conversion/LogConverter.h"
#include "TempDb.h"

#include <memory>

namespace {

// Stores the tally row through the database's procedure, as the program does.
class ProcedureTally : public TallySink
{
public:
    // Keeps its own handle to the connection it is given, so the tally goes to the database the
    // source reads.
    explicit ProcedureTally(QSqlDatabase db) : m_db(std::move(db)) {}
    void SaveToTally(const TallyRow &row) override
    {
        DbQuery q(m_db, QStringLiteral("EXECUTE PROCEDURE ACTTALLY_IU(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, "
                                       "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)"));
        // ACTDATE takes a timestamp built from the row's date at midnight.
        q.bind(QStringLiteral("WWFFID"), row.wwffId)
            .bind(QStringLiteral("POTAID"), row.potaId)
            .bind(QStringLiteral("PNAME"), row.pname)
            .bind(QStringLiteral("ACTDATE"), QDateTime(row.actDate, QTime(0, 0)))
            .bind(QStringLiteral("SSBCONTACTS"), row.counts.ssb)
            .bind(QStringLiteral("DIGICONTACTS"), row.counts.digi)
            .bind(QStringLiteral("CWCONTACTS"), row.counts.cw)
            .bind(QStringLiteral("FMCONTACTS"), row.counts.fm)
            .bind(QStringLiteral("OTHERCONTACTS"), row.counts.other)
            .bind(QStringLiteral("TOTALCONTACTS"), row.counts.total)
            .bind(QStringLiteral("P2PCONTACTS"), row.counts.p2p);
        q.exec();
    }

private:
    QSqlDatabase m_db;
};

} // namespace

// One database for the suite: creating one takes a while, and the tests only read it.
class FirebirdParks : public ConversionFixture
{
protected:
    // The six tuple columns are id, prefix, WWFF id, POTA id, name and active flag. A null flag
    // stores NULL.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDb>();
        QSqlDatabase db = s_db->open(QStringLiteral("conversion-parks"));
        // Each row serves a test case. Row 3 is marked "Y" and must not be found. Rows 4 and 5
        // share VK-0010. Row 2 pairs with VK-0000. Row 6 has a new-style id. Row 7 has a non-ASCII
        // name. Rows 8 to 10 are the parks of the real log converted below.
        const QList<std::tuple<int, const char *, const char *, const char *, const char *, const char *>> rows = {
            {1, "VK", "VKFF-0001", "VK-0001", "Alpha, North", "N"},
            {2, "VK", "VKFF-0002", "VK-0000", "WWFF Only", nullptr},
            {3, "VK", "VKFF-0003", "VK-0003", "Removed", "Y"},
            {4, "VK", "VKFF-0010", "VK-0010", "Twin A", "N"},
            {5, "VK", "VKFF-0011", "VK-0010", "Twin B", "N"},
            {6, "K", "KFF-5000", "US-10000", "New Style", "N"},
            {7, "ZL", "ZLFF-0001", "ZL-0001", "Te Wāhipounamu", "N"},
            {8, "K", "KFF-5490", "K-5490", "Test Park, Five", "N"},
            {9, "K", "KFF-1575", "K-1575", "P1575", "N"},
            {10, "K", "KFF-2743", "K-2743", "P2743", "N"},
        };
        for (const auto &[id, prefix, wwff, pota, name, active] : rows)
            insertTestPark(db, id, prefix, wwff, pota, name, active);
    }
    // Destroys the database after the suite's last test.
    static void TearDownTestSuite() { s_db.reset(); }

    // Every call opens the same named connection on the shared database.
    QSqlDatabase db() { return s_db->open(QStringLiteral("conversion-parks")); }

    static std::unique_ptr<TempDb> s_db;
};

std::unique_ptr<TempDb> FirebirdParks::s_db;

TEST_F(FirebirdParks, SourceAnswersAsTheTableSays)
{
    FirebirdParkPairSource source(db());
    // Flattens each row to "reference/name" so lists compare as strings: row 4 gives
    // "VKFF-0010/Twin A".
    auto refs = [](const QList<ParkPairRow> &rows) {
        QStringList out;
        for (const ParkPairRow &r : rows)
            out << r.reference + QLatin1Char('/') + r.pname;
        return out;
    };
    EXPECT_EQ(refs(source.potaForWwff(QStringLiteral("VKFF-0001"))), QStringList{QStringLiteral("VK-0001/Alpha, North")});
    EXPECT_EQ(refs(source.potaForWwff(QStringLiteral("VKFF-0002"))), QStringList{QStringLiteral("VK-0000/WWFF Only")}); // NULL PACTIVE
    EXPECT_TRUE(source.potaForWwff(QStringLiteral("VKFF-0003")).isEmpty());                                      // marked for removal
    // Both parks that share VK-0010 come back, VKFF-0010 first.
    EXPECT_EQ(refs(source.wwffForPota(QStringLiteral("VK-0010"))),
              (QStringList{QStringLiteral("VKFF-0010/Twin A"), QStringLiteral("VKFF-0011/Twin B")}));
    EXPECT_EQ(refs(source.wwffForPota(QStringLiteral("US-10000"))), QStringList{QStringLiteral("KFF-5000/New Style")});
    // Longer than the column: not found, and no truncated match or database error.
    EXPECT_TRUE(source.wwffForPota(QStringLiteral("VK-00100000")).isEmpty());
    EXPECT_TRUE(source.potaForWwff(QStringLiteral("VKFF-00010")).isEmpty());
    // A QSL message has the form "POTA <name> (<reference>)".
    EXPECT_EQ(source.potaQslMessages(QStringLiteral("VK-0001")), QStringList{QStringLiteral("POTA Alpha, North (VK-0001)")});
    EXPECT_EQ(source.wwffQslMessages(QStringLiteral("ZLFF-0001")), QStringList{QStringLiteral("WWFF Te Wāhipounamu (ZLFF-0001)")});
    // Two parks share VK-0010, so there are two messages.
    EXPECT_EQ(source.potaQslMessages(QStringLiteral("VK-0010")).size(), 2);
}

TEST_F(FirebirdParks, LookupsOverTheRealTable)
{
    FirebirdParkPairSource source(db());
    // ParkLookups records its errors into the fixture's errors, which are checked at the end.
    ParkLookups lookups(source, errors, observer);
    // Lower-case "vkff-0001" still finds VK-0001.
    EXPECT_EQ(lookups.GetPOTAIDK(QStringLiteral("vkff-0001"), QStringLiteral("VK1AB"), 1), QStringLiteral("VK-0001"));
    // VKFF-0002 pairs only with VK-0000, so the answer is empty.
    EXPECT_EQ(lookups.GetPOTAIDK(QStringLiteral("VKFF-0002"), QStringLiteral("VK1AB"), 1), QString());
    // With two parks for VK-0010 the first is returned, and each candidate is listed as a
    // "Multiple Parks" error.
    EXPECT_EQ(lookups.GetWWFFIDK(QStringLiteral("VK-0010"), QStringLiteral("VK1AB"), 2), QStringLiteral("VKFF-0010"));
    // VK-0000 is not converted: the asked id comes back, and a "No conversion" error is added.
    EXPECT_EQ(lookups.GetWWFFIDK(QStringLiteral("VK-0000"), QStringLiteral("VK1AB"), 2), QStringLiteral("VK-0000"));
    // Two parks give an empty message here, and no further error is recorded: the list below holds
    // only the three errors from the calls above.
    EXPECT_EQ(lookups.GetPOTAQSLMSQK(QStringLiteral("VK-0010"), QString(), 1), QString());
    EXPECT_EQ(errors.errMessages,
              (QStringList{QStringLiteral("Multiple Parks for park: VK-0010; available: Twin A (VKFF-0010)      "),
                           QStringLiteral("Multiple Parks for park: VK-0010; available: Twin B (VKFF-0011)      "),
                           QStringLiteral("No conversion for park: VK-0000; ID: VK-0000 used")}));
}

// A lookup reads the pages of the park it asks for, not the whole table's key index: a log's
// park-to-park contacts are each one lookup, against a table of every program's parks.
TEST(FirebirdParkLookups, ReadAFewPagesWhateverTheTableSize)
{
    TempDb big;
    QSqlDatabase db = big.open(QStringLiteral("many-parks"));
    // All 30,000 rows go in inside one transaction through one statement, rebound for each row.
    runInTransaction(db, [&] {
        DbQuery q(
            db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) VALUES (:ID, 'K', :WWFFID, "
                               ":POTAID, 'Park')"));
        // Ids are zero-padded to five digits: i = 7 gives "KFF-00007" and "K-00007".
        for (int i = 1; i <= 30000; ++i) {
            q.bind(QStringLiteral("ID"), i)
                .bind(QStringLiteral("WWFFID"), QStringLiteral("KFF-%1").arg(i, 5, 10, QLatin1Char('0')))
                .bind(QStringLiteral("POTAID"), QStringLiteral("K-%1").arg(i, 5, 10, QLatin1Char('0')));
            q.exec();
        }
    });
    // Reads this attachment's page-fetch counter from the monitoring tables, or -1 if no row comes
    // back.
    auto pageFetches = [&] {
        DbQuery q(db, QStringLiteral("SELECT MON$PAGE_FETCHES FROM MON$IO_STATS S JOIN MON$ATTACHMENTS A ON "
                                     "A.MON$STAT_ID=S.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID=CURRENT_CONNECTION"));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    FirebirdParkPairSource source(db);
    // The first call of each lookup runs before the counter is read, so preparing statements is
    // not counted.
    ASSERT_EQ(source.potaForWwff(QStringLiteral("KFF-00001")).size(), 1); // statements prepared
    ASSERT_EQ(source.wwffForPota(QStringLiteral("K-00001")).size(), 1);
    source.potaQslMessages(QStringLiteral("K-00001"));
    source.wwffQslMessages(QStringLiteral("KFF-00001"));
    const qint64 before = pageFetches();
    for (int i = 1; i <= 10; ++i) {
        // n runs from 2999 to 29990, spread over the table and always an existing id.
        const int n = i * 2999;
        EXPECT_EQ(source.potaForWwff(QStringLiteral("KFF-%1").arg(n, 5, 10, QLatin1Char('0'))).size(), 1);
        EXPECT_EQ(source.wwffForPota(QStringLiteral("K-%1").arg(n, 5, 10, QLatin1Char('0'))).size(), 1);
        EXPECT_EQ(source.potaQslMessages(QStringLiteral("K-%1").arg(n, 5, 10, QLatin1Char('0'))).size(), 1);
        EXPECT_EQ(source.wwffQslMessages(QStringLiteral("KFF-%1").arg(n, 5, 10, QLatin1Char('0'))).size(), 1);
    }
    // Only the 40 lookups (10 rounds of 4) are counted. The limit of 800 allows an average of 20
    // fetches each.
    const qint64 fetched = pageFetches() - before;
    // The key index of 30,000 parks alone spans dozens of pages.
    EXPECT_LT(fetched, 40 * 20) << fetched << " page fetches for 40 lookups";
}

TEST_F(FirebirdParks, RealLogConvertsAndItsTallyIsStored)
{
    const QByteArray input = readAll(adifData(QStringLiteral("urbancamo-adif-processor/WW4N@POTA-K-5490-20210704.adi")));
    // The input file's name carries the call, the park K-5490 and the date 20210704.
    const QString path = putInput(QStringLiteral("WW4N@K-5490-20210704.adi"), input);
    QSqlDatabase connection = db();
    FirebirdParkPairSource source(connection);
    ProcedureTally procedure(connection);
    // The real source and the procedure tally both use this one connection.
    LogConverter converter(source, procedure, errors, observer);

    const ConversionResult r = converter.convert(path, settings);
    ASSERT_EQ(r.outcome, ConversionOutcome::Converted);
    // The expected output is the input with five replacements. The length prefix follows the
    // value, so "K-5490" of 6 characters becomes "KFF-5490" of 8.
    QByteArray expected = input;
    expected.replace("<my_sig_info:6>K-5490", "<my_sig_info:8>KFF-5490")
        .replace("<my_sig:4>POTA", "<my_sig:4>WWFF")
        .replace("<sig:4>POTA", "<sig:4>WWFF")
        .replace("<sig_info:6>K-1575", "<sig_info:8>KFF-1575")
        .replace("<sig_info:6>K-2743", "<sig_info:8>KFF-2743");
    EXPECT_EQ(readAll(r.outputPath), expected);
    EXPECT_EQ(r.iErrorCount, 1); // K-6803 is not in the table

    // The converted log leaves a single tally row.
    DbQuery q(connection, QStringLiteral("SELECT WWFFID, POTAID, PNAME, ACTDATE, CWCONTACTS, TOTALCONTACTS, P2PCONTACTS FROM ACTTALLY"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("KFF-5490"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("K-5490"));
    // The table's name "Test Park, Five" is stored without its comma.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Test Park Five"));
    // The activation date comes from the log's name.
    EXPECT_EQ(q.value(3).toDate(), QDate(2021, 7, 4));
    EXPECT_EQ(q.value(4).toInt(), 49);
    EXPECT_EQ(q.value(5).toInt(), 49);
    // Three park-to-park contacts, counted even though one of their parks was not found.
    EXPECT_EQ(q.value(6).toInt(), 3);
    EXPECT_FALSE(q.next());
}
