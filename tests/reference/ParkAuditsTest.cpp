/*
 * Tests for the park audits. The per-park checks ask the ParksnPeaks INFO endpoint, served by an
 * HTTP fake, and return a code with audit and log lines. The VK audits ask through a dialog,
 * choose parks from the seeded table, and write a comma-separated result file into a temporary
 * directory. The tests cover stopping a run through a LongLoopHost or after failed requests, the
 * analysis call-sign setting and the ZL progress figure. The ZL analysis reads ZLparkrefs.txt and
 * deletes parks. Each fixture test uses a ParkAuditSetup aimed at the fake, plus the base
 * fixture's db, dlg, log and tmp.
 */
#include "reference/ParkAudits.h"

#include "FileBytes.h"
#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/vexaConst.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The start of the ParksnPeaks page links in the expected text; the tests append a WWFF or POTA
// reference to it.
const QString kPnp = QStringLiteral("https://parksnpeaks.org/getPark.php?actPark=");
// The start of the POTA page links that the expected "should be" and directory lines end with.
const QString kPota = QStringLiteral("https://pota.app/#/park/");

// Asks for a stop once the loop has looked `after` times.
struct StopAfterPumps : LongLoopHost
{
    // `left` counts down once per pump, so with 6 the sixth pump is the first to set stop.
    explicit StopAfterPumps(int after) : left(after) {}
    void longLoopStarted() override {}
    void longLoopEnded() override {}
    void pumpMessages() override
    {
        // Because of the pre-decrement, 1 stops on the first pump. Once `left` is at or below
        // zero, every later pump sets stop again, even after clearStop. The tests expect stop to
        // be false after a run, which holds only if clearStop comes after the last pump.
        if (--left <= 0)
            stop = true;
    }
    bool stopRequested() const override { return stop; }
    void clearStop() override { stop = false; }
    int left;
    bool stop = false;
};

class ParkAuditsTest : public SeamedDbTest
{
protected:
    ParkAuditsTest() : SeamedDbTest(QStringLiteral("audits")) {}
    // Each host lives on a test body's stack and is gone by TearDown. The shared pointer to it is
    // cleared before the base teardown runs.
    void TearDown() override
    {
        setLongLoopHost(nullptr);
        SeamedDbTest::TearDown();
    }
    // Builds a setup aimed at the fake unless another base URL is given. pauseMs is 0 so runs do
    // not wait between parks. Errors go to the recording sink, and each progress percentage is
    // appended to `progress` in call order.
    ParkAuditSetup setup(const QString &base = QString())
    {
        ParkAuditSetup s;
        s.db = db;
        s.dataDir = dir.path();
        s.parksnPeaks.baseUrl = base.isEmpty() ? fake.baseUrl() : base;
        s.pnpWebSite = QStringLiteral("https://parksnpeaks.org/");
        s.potaWebSite = QStringLiteral("https://pota.app");
        s.pauseMs = 0;
        s.errors = &sink;
        s.progress = [this](int p) { progress << p; };
        return s;
    }
    // The audits write their result files into this temporary directory, so tests look them up
    // here.
    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // The HttpFake is destroyed when this returns, so the returned URL reaches no fake. The
    // failure-limit run uses it to make every request fail.
    QString closedUrl()
    {
        HttpFake gone;
        return gone.baseUrl();
    }

    HttpFake fake;
    QTemporaryDir dir;
    RecordingErrorSink sink;
    // These references alias the sink's fields so tests read and preset them directly. Setting the
    // count to 7 beforehand shows the analysis adds to it rather than resetting it.
    QStringList &errors = sink.lines;
    int &errorCount = sink.count;
    QList<int> progress;
};

TEST_F(ParkAuditsTest, PerParkChecksTable)
{
    // Selects which of the three check methods a case calls: GetPairActiveStatus, ConfirmNoPOTAID
    // or ConfirmNoWWFFID.
    enum Check { Pair, NoPota, NoWwff };
    struct Case
    {
        Check check;
        QString w, p;
        QByteArray reply; // of the reference asked for
        // The value the check returns. In this table 4 goes with an empty, "[]" or non-JSON reply,
        // 3 with a null status and 2 with Deleted.
        int code;
        QStringList audit;
        // Lines expected in the log. A reply whose first entry has no WWFFID key is logged raw and
        // gives code 0 with no audit line.
        QStringList logged;
    };
    const QString pageW1 = kPnp + QStringLiteral("VKFF-0001");
    const QString shouldBe = QStringLiteral("   should be: ") + kPota + QStringLiteral("VK-0001");
    const Case cases[] = {
        {Pair,
         "VKFF-0001",
         "VK-0001",
         "",
         4,
         {"VK-0001, VKFF-0001, No Return - missing, Check VKFF Logsearch Directory: " + kPota + "VK-0001"},
         {}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0001","POTAID":"VK-0001","Status":null}])",
         3,
         {"VK-0001, VKFF-0001, Status unknown"},
         {}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0001","POTAID":"VK-0001","Status":"Deleted"}])",
         2,
         {"VK-0001, VKFF-0001, Marked Deleted, " + pageW1},
         {}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0001","POTAID":"VK-0002","Status":"active"}])",
         1,
         {"VK-0001, VKFF-0001, " + pageW1 + ", is wrong pair - should be: VK-0001"},
         {"Park " + pageW1 + ": VK-0002 is wrong pair,", shouldBe, "   "}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0001","POTAID":null,"Status":"active"}])",
         1,
         {"VK-0001, VKFF-0001, " + pageW1 + ", Missing pair: VK-0001"},
         {"Park " + pageW1 + ": is missing pair,", shouldBe, "   "}},
        {Pair, "VKFF-0001", "VK-0001", R"([{"WWFFID":"VKFF-0999","POTAID":"VK-0001","Status":"active"}])", 0, {}, {}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         R"([{"POTAID":"VK-0001","Status":"active"}])",
         0,
         {},
         {R"([{"POTAID":"VK-0001","Status":"active"}])"}},
        {Pair,
         "VKFF-0001",
         "VK-0001",
         "<html>Bad gateway</html>",
         4,
         {"VK-0001, VKFF-0001, No Return - missing, Check VKFF Logsearch Directory: " + kPota + "VK-0001"},
         {}},
        {NoPota,
         "VKFF-0001",
         "VK-0000",
         "[]",
         4,
         {"VK-0000, VKFF-0001, No Return from ParksnPeaks - missing, Check VKFF Logsearch Directory"},
         {}},
        {NoPota,
         "VKFF-0001",
         "VK-0000",
         R"([{"WWFFID":"VKFF-0001","POTAID":null}])",
         3,
         {"VK-0000, VKFF-0001, Status unknown"},
         {}},
        {NoPota,
         "VKFF-0001",
         "VK-0000",
         R"([{"WWFFID":"VKFF-0001","Status":"Deleted"}])",
         2,
         {"VK-0000, VKFF-0001, marked deleted"},
         {}},
        {NoPota, "VKFF-0001", "VK-0000", R"([{"WWFFID":"VKFF-0001","POTAID":null,"Status":"active"}])", 0, {}, {}},
        {NoPota, "VKFF-0001", "VK-0000", R"([{"WWFFID":"VKFF-0001","POTAID":"VK-1234","Status":"active"}])", 0, {}, {}},
        {NoPota,
         "VKFF-0001",
         "VK-0000",
         R"([{"WWFFID":"VKFF-0001","POTAID":"VK-0000","Status":"active"}])",
         0,
         {"VK-0000, VKFF-0001, result 0"},
         {}},
        {NoWwff, "VKFF-0000", "VK-0001", "", 4, {"VK-0001, VKFF-0000, No Return - missing, " + kPota + "VK-0001"}, {}},
        {NoWwff,
         "VKFF-0000",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0123","POTAID":"VK-0001","Status":"active"}])",
         0,
         {"VK-0001, VKFF-0123, Error - VKFF assigned - correction required, " + kPnp + "VKFF-0123"},
         {}},
        {NoWwff,
         "VKFF-0000",
         "VK-0001",
         R"([{"WWFFID":null,"POTAID":"VK-0001","Status":null}])",
         3,
         {"VK-0001, VKFF-0000, Status unknown"},
         {}},
        {NoWwff,
         "VKFF-0000",
         "VK-0001",
         R"([{"WWFFID":"VKFF-0123","POTAID":"VK-0001","Status":"Deleted"}])",
         2,
         {"VK-0001, VKFF-0123, Error - VKFF assigned - correction required, " + kPnp + "VKFF-0123",
          "VK-0001, VKFF-0123, Incorrectly marked Deleted, may require re-assignment"},
         {}},
        {NoWwff,
         "VKFF-0000",
         "VK-0001",
         R"([{"WWFFID":null,"POTAID":null,"Status":"active"}])",
         1,
         {"VK-0001, , Not listed"},
         {"Park " + kPnp + "VK-0001: has no pair,", shouldBe, "   "}},
        {NoWwff,
         "VKFF-0000",
         "VK-0001",
         R"([{"WWFFID":null,"POTAID":"VK-0010","Status":"active"}])",
         1,
         {},
         {"Park " + kPnp + "VK-0001: VK-0010 is wrong pair,", shouldBe, "   "}},
    };
    // Each case sets its own reply, so the fake's earlier answer for the same path is replaced.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w.toStdString() + " " + c.p.toStdString() + " " + c.reply.toStdString());
        // A NoWwff park carries VKFF-0000, so its request goes by the POTA reference; the other
        // two checks ask by the WWFF reference.
        fake.setReply("GET", (QStringLiteral("/api/INFO/") + (c.check == NoWwff ? c.p : c.w)).toUtf8(), 200, c.reply);
        // A fresh checks object per case keeps AuditErrors from carrying lines over from the
        // previous case.
        ParkAuditChecks checks(setup().parksnPeaks, QStringLiteral("https://parksnpeaks.org"),
                               QStringLiteral("https://pota.app/"));
        // Clearing first means the log comparison sees only the lines this case wrote.
        log.clear();
        const int code = c.check == Pair     ? checks.GetPairActiveStatus(c.w, c.p)
                         : c.check == NoPota ? checks.ConfirmNoPOTAID(c.w, c.p)
                                             : checks.ConfirmNoWWFFID(c.w, c.p);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(checks.AuditErrors, c.audit);
        EXPECT_EQ(log.lines(), c.logged);
    }
}

TEST_F(ParkAuditsTest, PairsAuditWritesItsFileAndLogsEachPark)
{
    // Only parks 1 and 2 are checked: the log says "2 VKFF parks". Park 3's name starts with
    // "Temp", park 4 has VK-0000 and park 5 has the ZL prefix.
    insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "One");
    insertTestPark(db, 2, "VK", "VKFF-0002", "VK-0002", "Two");
    insertTestPark(db, 3, "VK", "VKFF-0003", "VK-0003", "Temp park");
    insertTestPark(db, 4, "VK", "VKFF-0004", "VK-0000", "Standalone");
    insertTestPark(db, 5, "ZL", "ZLFF-0001", "ZL-0001", "Other prefix");
    // VKFF-0001 comes back paired with VK-0002 (a wrong pair); VKFF-0002 comes back Deleted.
    fake.setReply("GET", "/api/INFO/VKFF-0001", 200,
                  R"([{"WWFFID":"VKFF-0001","POTAID":"VK-0002","Status":"active"}])");
    fake.setReply("GET", "/api/INFO/VKFF-0002", 200,
                  R"([{"WWFFID":"VKFF-0002","POTAID":"VK-0002","Status":"Deleted"}])");

    // Cancelling the confirmation returns false before any request is made or any file is written.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_FALSE(RunVkAudit(setup(), VkAudit::Pairs));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("PairedParkStatus.txt"))));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Audit VK Database"));
    EXPECT_EQ(
        dlg.dialogs[0].lines,
        (QStringList{QStringLiteral("This option will audit the VK prefix.    "),
                     QStringLiteral("The ParksnPeaks website will be queried for Parks Listed as paired.  "),
                     QStringLiteral("The audit process will take over an hour to complete."), QString(),
                     QStringLiteral("The audit result will be saved to a file named PairedParkStatus.txt          "),
                     QStringLiteral("in your document directory."), QStringLiteral("OK to continue?")}));

    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(RunVkAudit(setup(), VkAudit::Pairs));
    const QString path = file(QStringLiteral("PairedParkStatus.txt"));
    // The file starts with a header and uses CRLF endings. It holds one line per finding: the
    // wrong pair for park 1 and the Deleted mark for park 2.
    EXPECT_EQ(fileBytes(path), ("POTAID, WWFFID, Status, Comment\r\n"
                               "VK-0001, VKFF-0001, " +
                               kPnp +
                               "VKFF-0001, is wrong pair - should be: VK-0001\r\n"
                               "VK-0002, VKFF-0002, Marked Deleted, " +
                               kPnp + "VKFF-0002\r\n")
                                  .toUtf8());
    const QStringList lines = log.lines();
    const QStringList expected{QStringLiteral("Analysis commencing   2 records"),
                               QStringLiteral("Checking 2 VKFF parks which are assigned a POTA match,"),
                               QStringLiteral("Checking... VKFF-0001/VK-0001: 1 of 2 records"),
                               QStringLiteral("Park ") + kPnp + QStringLiteral("VKFF-0001: VK-0002 is wrong pair,"),
                               QStringLiteral("   should be: ") + kPota + QStringLiteral("VK-0001"),
                               QStringLiteral("   "),
                               QStringLiteral("Checking... VKFF-0002/VK-0002: 2 of 2 records"),
                               QStringLiteral("VKFF-0002 not active - but should be"),
                               QStringLiteral("----------------------------------------"),
                               QStringLiteral("Analysis complete   2 records"),
                               QStringLiteral("output saved to: ") + path};
    EXPECT_EQ(lines, expected);
}

TEST_F(ParkAuditsTest, StandaloneAuditsSelectTheirParks)
{
    // Park 2's "Temp" name keeps it out of the POTA-only audit, which counts 1 record. Park 3 is
    // also "Temp", yet the WWFF-only audit checks it.
    insertTestPark(db, 1, "VK", "VKFF-0000", "VK-0007", "POTA only");
    insertTestPark(db, 2, "VK", "VKFF-0000", "VK-0008", "Temp POTA only");
    insertTestPark(db, 3, "VK", "VKFF-0009", "VK-0000", "Temp WWFF only");
    // ParksnPeaks reports a VKFF reference for a park held as POTA-only, which the audit writes as
    // needing correction.
    fake.setReply("GET", "/api/INFO/VK-0007", 200, R"([{"WWFFID":"VKFF-0500","POTAID":"VK-0007","Status":"active"}])");
    fake.setReply("GET", "/api/INFO/VKFF-0009", 200,
                  R"([{"WWFFID":"VKFF-0009","POTAID":"VK-0000","Status":"active"}])");

    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(RunVkAudit(setup(), VkAudit::PotaStandalones));
    EXPECT_EQ(dlg.dialogs.last().lines[1],
              QStringLiteral("The ParksnPeaks website will be queried for POTA Parks only.  "));
    EXPECT_EQ(fileBytes(file(QStringLiteral("POTAOnlyIDStatus.txt"))),
              ("POTAID, WWFFID, Status, Comment\r\nVK-0007, VKFF-0500, Error - VKFF assigned - correction required, " +
               kPnp + "VKFF-0500\r\n")
                  .toUtf8());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Checking... VK-0007: 1 of 1 records")));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Checking 1 POTA-only parks which intentionally have no VKFF match,")));

    // The WWFF-only audit keeps "Temp " parks.
    log.clear();
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(RunVkAudit(setup(), VkAudit::WwffStandalones));
    EXPECT_EQ(dlg.dialogs.last().lines[2], QStringLiteral("The audit process will take a few minutes to complete."));
    EXPECT_EQ(fileBytes(file(QStringLiteral("WWFFOnlyIDStatus.txt"))),
              QByteArray("POTAID, WWFFID, Status, Comment\r\nVK-0000, VKFF-0009, result 0\r\n"));
    // This audit's opening line is formatted differently from the pairs audit's "Analysis
    // commencing   2 records".
    EXPECT_EQ(log.lines().first(), QStringLiteral("Analysis commencing...1 records"));

    // Nothing selected: the header alone.
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM TOLVARLINK"));
    log.clear();
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(RunVkAudit(setup(), VkAudit::WwffStandalones));
    EXPECT_EQ(fileBytes(file(QStringLiteral("WWFFOnlyIDStatus.txt"))),
              QByteArray("POTAID, WWFFID, Status, Comment\r\n"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Analysis complete   0 records")));
}

TEST_F(ParkAuditsTest, AStopOrASilentServiceSavesThePartialFile)
{
    // Twelve paired parks, padded to four digits: for example 12 becomes VKFF-0012 and VK-0012. No
    // replies are set, so every check records "No Return".
    for (int i = 1; i <= 12; ++i)
        insertTestPark(db, i, "VK", QStringLiteral("VKFF-%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1().constData(),
                       QStringLiteral("VK-%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1().constData(), "Park");
    // Stopped while the third park is in hand (each park looks twice: the pause and after the check).
    StopAfterPumps host(6);
    setLongLoopHost(&host);
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(RunVkAudit(setup(), VkAudit::Pairs));
    EXPECT_FALSE(host.stop);
    const QString path = file(QStringLiteral("PairedParkStatus.txt"));
    // Splitting the CRLF-terminated text on '\n' gives 5 parts: the header, three park lines and
    // the empty text after the last line break.
    const QList<QByteArray> saved = fileBytes(path).split('\n');
    EXPECT_EQ(saved.size(), 5); // header, three parks, the end of the last line
    EXPECT_TRUE(saved[3].startsWith("VK-0003, VKFF-0003, No Return"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Analysis stopped by user prematurely....")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("saving partial output to: ") + path));
    setLongLoopHost(nullptr);

    // Nobody answers: ten failures in a row end the run with what was found.
    log.clear();
    dlg.answer(ModalResult::mrOk);
    // With no server at the URL every request fails. The run ends after kAuditFailureLimit
    // failures and keeps one "No Return" line for each.
    EXPECT_TRUE(RunVkAudit(setup(closedUrl()), VkAudit::Pairs));
    EXPECT_EQ(fileBytes(path).count("No Return - missing"), kAuditFailureLimit);
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Analysis stopped: ParksnPeaks did not answer 10 requests in a row")));
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Analysis commencing")));
    // Index 3 follows the commencing line and the two "Checking" lines, so the first failure is
    // logged right after the first park's check line.
    EXPECT_TRUE(log.lines()[3].startsWith(QStringLiteral("ParksnPeaks request failed for VKFF-0001: ")));
}

// A ParksnPeaks that takes the request and never answers: Stop ends the request in hand and
// the audit keeps what it found, without waiting for the stall limit.
TEST_F(ParkAuditsTest, AStopEndsARequestThatGetsNoAnswer)
{
    insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "One");
    // Requests a stop once 300 ms have passed, until clearStop is called. Its pumps do nothing, so
    // only elapsed time triggers the stop.
    struct TimedStop : LongLoopHost
    {
        void longLoopStarted() override {}
        void longLoopEnded() override {}
        void pumpMessages() override {}
        bool stopRequested() const override { return !cleared && since.elapsed() > 300; }
        void clearStop() override { cleared = true; }
        QElapsedTimer since;
        bool cleared = false;
    } host;
    host.since.start();
    setLongLoopHost(&host);
    StalledServer silent;
    ParkAuditSetup s = setup(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    // The total timeout of 60 s is far above the 20 s bound checked below. Only the stop can end
    // the stalled request in time.
    s.parksnPeaks.net.totalTimeoutMs = 60000;
    dlg.answer(ModalResult::mrOk);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(RunVkAudit(s, VkAudit::Pairs));
    EXPECT_LT(took.elapsed(), 20000);
    EXPECT_TRUE(host.cleared);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Analysis stopped by user prematurely....")));
    EXPECT_EQ(fileBytes(file(QStringLiteral("PairedParkStatus.txt"))),
              QByteArray("POTAID, WWFFID, Status, Comment\r\n"));
}

TEST(AuditCallSigns, TheListIsASetting)
{
    // Matching ignores case and surrounding spaces, and the empty entry between the commas does
    // not make an empty call sign match. "QX7R" is only part of an entry and does not match.
    const QString list = QStringLiteral("QX7RT, qw6jd,,QY2LB");
    const struct
    {
        const char *call;
        bool shown;
    } cases[] = {{"QX7RT", true}, {"qx7rt", true}, {"QW6JD", true},  {" QY2LB ", true},
                 {"", false},     {"QX7R", false}, {"VK2ABC", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isAnalysisCallSign(QString::fromLatin1(c.call), list), c.shown) << c.call;
    // The setting starts with the built-in list.
    EXPECT_EQ(TSettings().srAnalysisCallSigns, AnalysisCallSignArray.join(QLatin1Char(',')));
}

TEST(ZlAnalysisProgress, Table)
{
    const struct
    {
        int i, lines, percent;
    } cases[] = {{0, 1, 0}, {0, 2, 0}, {1, 2, 0}, {0, 3, 0}, {1, 3, 100}, {2, 3, 100}, {1, 4, 50}, {3, 12, 30}};
    for (const auto &c : cases)
        EXPECT_EQ(zlAnalysisProgress(c.i, c.lines), c.percent) << c.i << " of " << c.lines;
}

TEST_F(ParkAuditsTest, ZlAnalysisDeletesDeletedParksWithoutPotaReference)
{
    // Without ZLparkrefs.txt the analysis shows the dialog, returns false and sends no request.
    EXPECT_FALSE(APIAnalysisZL(setup()));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("No Analysis File"));
    EXPECT_EQ(dlg.dialogs[0].lines, (QStringList{QStringLiteral("No ZLParks Analysis file exists."),
                                                 QStringLiteral("Run Download ZLParks Park List before continuing.")}));
    EXPECT_TRUE(fake.requests().isEmpty());

    // Park 1 is reported Deleted with no POTAID and is removed. Park 2 is Active, so it stays
    // despite having no POTAID. Park 3 has a pair and stays.
    insertTestPark(db, 1, "ZL", "ZLFF-0001", "ZL-0000", "Gone");
    insertTestPark(db, 2, "ZL", "ZLFF-0002", "ZL-0000", "Alive");
    insertTestPark(db, 3, "ZL", "ZLFF-0003", "ZL-0003", "Paired");
    {
        QFile f(file(QStringLiteral("ZLparkrefs.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // ZLFF-0004 has neither a reply nor a park, giving the "No API return" error.
        f.write("ZLFF-0001\r\nZLFF-0002\r\nZLFF-0003\r\nZLFF-0004\r\n");
    }
    fake.setReply("GET", "/api/INFO/ZLFF-0001", 200,
                  R"([{"WWFFID":"ZLFF-0001","POTAID":null,"FullName":"Gone Reserve","Status":"Deleted"}])");
    fake.setReply("GET", "/api/INFO/ZLFF-0002", 200,
                  R"([{"WWFFID":"ZLFF-0002","POTAID":null,"FullName":"Alive Reserve","Status":"Active"}])");
    fake.setReply("GET", "/api/INFO/ZLFF-0003", 200,
                  R"([{"WWFFID":"ZLFF-0003","POTAID":"ZL-0003","FullName":"Paired Park","Status":null}])");
    errorCount = 7;
    EXPECT_TRUE(APIAnalysisZL(setup()));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT LIST(ID) FROM (SELECT ID FROM TOLVARLINK ORDER BY ID)")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2,3"));
    // Five lines were written but the count rises by 3, so the dashes separators are not counted.
    EXPECT_EQ(errorCount, 7 + 3);
    const QString dashes = QStringLiteral("-----------------------------");
    EXPECT_EQ(
        errors,
        (QStringList{QStringLiteral("No POTAID for park: ZLFF-0001; Gone Reserve; Status: Deleted"),
                     QStringLiteral("No POTAID for park: ZLFF-0002; Alive Reserve; Status: Active"), dashes,
                     QStringLiteral("No API return for park: ZLFF-0004; ID: ZL-0000 would be substituted"), dashes}));
    EXPECT_EQ(progress, (QList<int>{0, 0, 50, 100, 100}));
    const QStringList lines = log.lines();
    for (const QString &expected :
         {QStringLiteral("Analysis begins..."),
          QStringLiteral("Query Returns POTAID ZL-0000 for: Gone Reserve (ZLFF-0001)"),
          QStringLiteral("Query Returns POTAID ZL-0003 for: Paired Park (ZLFF-0003)"),
          QStringLiteral("No API return for park: ZLFF-0004"),
          QStringLiteral("Analysis complete...(4 parks processed)"), QStringLiteral("Summary of Errors...")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString();
}

TEST_F(ParkAuditsTest, ZlAnalysisStoppedKeepsItsDeletes)
{
    insertTestPark(db, 1, "ZL", "ZLFF-0001", "ZL-0000", "Gone");
    {
        QFile f(file(QStringLiteral("ZLparkrefs.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ZLFF-0001\r\nZLFF-0002\r\n");
    }
    fake.setReply("GET", "/api/INFO/ZLFF-0001", 200,
                  R"([{"WWFFID":"ZLFF-0001","POTAID":null,"FullName":"Gone","Status":"Deleted"}])");
    // The first pump asks for a stop. Only the ZLFF-0001 request is sent, and ZLFF-0002 is never
    // reached.
    StopAfterPumps host(1);
    setLongLoopHost(&host);
    EXPECT_TRUE(APIAnalysisZL(setup()));
    EXPECT_FALSE(host.stop);
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Analysis halted...(0 parks processed)")));
    EXPECT_FALSE(log.lines().contains(QStringLiteral("Summary of Errors...")));
    // Committed: another connection sees the park gone.
    QSqlDatabase other = tmp.open(QStringLiteral("audits-other"));
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

} // namespace
