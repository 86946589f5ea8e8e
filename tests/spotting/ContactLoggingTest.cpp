/*
 * Tests ContactForwarder's ADIF record, its choice between QRZ, UDP, test-mode logging and
 * refusal, the comment and SIG tags chosen by activity class, strict frequency parsing, and the
 * Log this Contact click end to end. The fixture installs a fake clock, scripted dialogs and an
 * in-memory log as global seams, and removes them again in reverse order. Log stamps show local
 * time while records carry UTC. A local UDP socket stands in for a logging program, a fake HTTPS
 * server stands in for QRZ, and the click tests add sandboxed settings and a temporary database.
 */
#include "HttpFake.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/vexaConst.h"
#include "fakes/SeamFakes.h"
#include "services/Frequency.h"
#include "spotting/ContactLogging.h"
#include "spotting/SpotTable.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimeZone>
#include <QUdpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Local 2025-03-14 19:05:07 at UTC+10 is 09:05:07 UTC.
const QDateTime kLocal(QDate(2025, 3, 14), QTime(19, 5, 7), QTimeZone(10 * 3600));
// Log stamps use the local time of kLocal; the records carry the UTC time 09:05:07.
const QString Stamp = QStringLiteral("14.03.2025 19:05:07");
const QString Rule = QString(29, QLatin1Char('-'));

// Ends every line with CRLF, the layout the records are compared against.
QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// A local logging program's port.
struct UdpListener
{
    // Port 0 lets the system pick a free port, which port() then reports for the config.
    UdpListener() { socket.bind(QHostAddress::LocalHost, 0); }
    int port() const { return socket.localPort(); }
    // Waits only until the first datagram arrives or waitMs runs out, then takes everything
    // already pending.
    QList<QByteArray> received(int waitMs = 300)
    {
        QList<QByteArray> all;
        socket.waitForReadyRead(waitMs);
        while (socket.hasPendingDatagrams())
            all << socket.receiveDatagram().data();
        return all;
    }
    QUdpSocket socket;
};

class ContactLoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setClock(&clock);
        setDialogPresenter(&dlg);
        setActivityLog(&log);
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
        setClock(nullptr);
    }

    // QRZ and UDP are both switched on, so each routing row switches off only what it tests.
    ContactLogConfig config(const QString &qrzBase, int udpPort) const
    {
        ContactLogConfig c;
        c.posting.qrzLogbookUrl = qrzBase;
        c.posting.qrzKey = QStringLiteral("QRZKEY");
        c.posting.callSign = QStringLiteral("VK1ME");
        c.posting.net.caFile = testCert().certFile;
        c.posting.net.connectTimeoutMs = 5000;
        c.logSpot = true;
        c.logQRZ = true;
        c.logUDP = true;
        c.logAddress = QStringLiteral("127.0.0.1");
        c.logPort = udpPort;
        return c;
    }

    FakeClock clock{kLocal};
    ScriptedDialogs dlg;
    MemoryActivityLog log;
};

} // namespace

// Digital modes send -00 reports, CW sends 559 and others 55. JS8 and FT4 become MFSK with a
// SUBMODE, while FT8 keeps its own mode. Mode names match only in upper case, so "ft8" is treated
// like phone.
TEST_F(ContactLoggingTest, TheRecordFollowsTheModeAndTheBand)
{
    struct Row
    {
        const char *mode;
        const char *call;
        double khz;
        QStringList middle; // BAND, then the report and mode lines
    };
    // Band from kHz: 14074 → 20M, 7078 → 40M, 29600 → 10M, 1900 → 160M; 50313 and 5300 give an
    // empty BAND.
    const QList<Row> rows = {
        {"CW", "VK2X/P", 14074, {" <BAND:3>20M", " <RST_SENT:3>559", " <RST_RCVD:3>559", " <MODE:2>CW"}},
        {"JS8", "VK2X", 7078, {" <BAND:3>40M", " <RST_SENT:3>-00", " <RST_RCVD:3>-00", " <MODE:4>MFSK", " <SUBMODE:3>JS8"}},
        {"FT4", "VK2X", 29600, {" <BAND:3>10M", " <RST_SENT:3>-00", " <RST_RCVD:3>-00", " <MODE:4>MFSK", " <SUBMODE:3>FT4"}},
        {"FT8", "VK2X", 50313, {" <BAND:0>", " <RST_SENT:3>-00", " <RST_RCVD:3>-00", " <MODE:3>FT8"}},
        {"ft8", "VK2X", 1900, {" <BAND:4>160M", " <RST_SENT:2>55", " <RST_RCVD:2>55", " <MODE:3>ft8"}},
        {"SSB", "VK2X", 5300, {" <BAND:0>", " <RST_SENT:2>55", " <RST_RCVD:2>55", " <MODE:3>SSB"}},
    };
    // record() only builds text, so an empty QRZ base and port 1 are never used.
    ContactForwarder forwarder(config({}, 1), log, [] { return true; });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        // 14074 / 1000 prints as "14.074", six characters, so the FREQ tag is <FREQ:6>.
        const QString freq = QString::number(row.khz / 1000.0);
        QStringList lines = {"<QSO_DATE:8>20250314", " <TIME_ON:6>090507", " <TIME_OFF:6>090507", " <CALL:4>VK2X"};
        // Field lengths count characters; the comment "A&B+\"x\"" is 7, and it also fills QSLMSG.
        lines << row.middle.first() << " <FREQ:" + QString::number(freq.size()) + ">" + freq << " <SIG:4>WWFF"
              << " <SIG_INFO:9>VKFF-0001";
        lines << row.middle.mid(1);
        lines << " <OPERATOR:5>VK1ME" << " <COMMENT:7>A&B+\"x\"" << " <QSLMSG:7>A&B+\"x\"" << " <EOR>";
        // "VK2X/P" is recorded as VK2X, its one-character suffix dropped.
        EXPECT_EQ(forwarder.record("A&B+\"x\"", freq, row.mode, row.call, "WWFF", "VKFF-0001", row.khz), crlf(lines));
    }
    // A longer suffix stays.
    EXPECT_EQ(dropOneCharSuffix("VK2X/QRP"), QStringLiteral("VK2X/QRP"));
    EXPECT_EQ(dropOneCharSuffix("VK2X/M"), QStringLiteral("VK2X"));
}

TEST_F(ContactLoggingTest, EachRoadSendsWhereTheSettingsSay)
{
    struct Row
    {
        const char *name;
        std::function<void(ContactLogConfig &)> change;
        const char *mode;
        const char *call;
        bool online;
        bool toQrz;
        bool toUdp;
        QStringList lines; // "<record>" stands for the record's text
    };
    // The block written after a successful send, comment shown as given.
    const QStringList logged = {Rule, Stamp + ": Logged:", "Call: VK2X", "Comment: A&B+C", Rule};
    // QRZ wins when it is on and has a key; UDP is used only without it. Digital modes are refused
    // for QRZ, and so is the own call, even with a suffix. A UDP FT8 contact in test mode still
    // sends a datagram and logs nothing, while a UDP SSB contact in test mode only logs.
    QList<Row> rows = {
        {"both on: only QRZ", {}, "SSB", "VK2X/P", true, true, false,
         QStringList{Stamp + ": QRZ Log: RESULT=OK&LOGID=1", Rule} + logged},
        {"own callsign", {}, "SSB", "VK1ME/P", true, false, false, {}},
        {"logging off", [](ContactLogConfig &c) { c.logSpot = false; }, "SSB", "VK2X", true, false, false, {}},
        {"FT8 on QRZ refused", {}, "FT8", "VK2X", true, false, false,
         {Rule, "Digital Modes not logging confirmed.", Rule}},
        {"FT4 on QRZ refused", {}, "FT4", "VK2X", true, false, false,
         {Rule, "Digital Modes not logging confirmed.", Rule}},
        {"QRZ test mode", [](ContactLogConfig &c) { c.posting.testMode = true; }, "SSB", "VK2X", true, false, false,
         {Rule, Stamp + ": Test Log (QRZ):", "<record>", Rule}},
        {"no QRZ key: UDP", [](ContactLogConfig &c) { c.posting.qrzKey.clear(); }, "SSB", "VK2X", true, false, true,
         logged},
        {"QRZ off: UDP", [](ContactLogConfig &c) { c.logQRZ = false; }, "CW", "VK2X", true, false, true, logged},
        {"UDP FT8 in test mode", [](ContactLogConfig &c) { c.logQRZ = false; c.posting.testMode = true; }, "FT8", "VK2X",
         true, false, true, {}},
        {"UDP test mode", [](ContactLogConfig &c) { c.logQRZ = false; c.posting.testMode = true; }, "SSB", "VK2X", true,
         false, false, {Rule, Stamp + ": Test Log (UDP):", "<record>", Rule}},
        {"UDP offline", [](ContactLogConfig &c) { c.logQRZ = false; }, "SSB", "VK2X", false, false, false,
         {Rule, "Internet not available, reconnect and try again", Rule}},
        {"nothing on", [](ContactLogConfig &c) { c.logQRZ = c.logUDP = false; }, "SSB", "VK2X", true, false, false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HttpFake qrz(HttpFake::Scheme::Https);
        qrz.setReply("POST", "/api", 200, "RESULT=OK&LOGID=1", "text/plain");
        UdpListener udp;
        ContactLogConfig c = config(qrz.baseUrl(), udp.port());
        if (row.change)
            row.change(c);
        log.clear();
        // Whether the network counts as online comes from the row, not from the machine.
        ContactForwarder forwarder(c, log, [&] { return row.online; });
        // The expected record is built with the same arguments, so both the QRZ body and the
        // datagram can be compared byte for byte.
        const QByteArray record = forwarder.record("A&B+C", "14.074", row.mode, row.call, "WWFF", "VKFF-0001", 14074);
        forwarder.ForwardLog("A&B+C", "14.074", row.mode, row.call, "WWFF", "VKFF-0001", 14074);
        EXPECT_EQ(qrz.requests().size(), row.toQrz ? 1 : 0);
        if (row.toQrz) {
            const QByteArray body = qrz.lastRequest().body;
            // The record is the last form field; 6 skips the length of "&ADIF=".
            const qsizetype at = body.indexOf("&ADIF=");
            EXPECT_EQ(QUrl::fromPercentEncoding(body.mid(at + 6)).toUtf8(), record);
        }
        // A long wait only when a datagram is expected keeps the rows where nothing is sent quick.
        const QList<QByteArray> datagrams = udp.received(row.toUdp ? 2000 : 100);
        EXPECT_EQ(datagrams, row.toUdp ? QList<QByteArray>{record} : QList<QByteArray>{});
        QStringList expected = row.lines;
        // Replaces the "<record>" placeholder with the text actually built.
        expected.replaceInStrings(QRegularExpression("^<record>$"), QString::fromUtf8(record));
        EXPECT_EQ(log.lines(), expected);
        // No row may pop up a dialog; only a QRZ refusal does that.
        EXPECT_TRUE(dlg.dialogs.isEmpty());
    }
}

// An AUTH result is logged with the key masked and shown as an error dialog, and the Logged block
// is skipped.
TEST_F(ContactLoggingTest, AQrzRefusalIsShownAndNotLogged)
{
    HttpFake qrz(HttpFake::Scheme::Https);
    qrz.setReply("POST", "/api", 200, "RESULT=AUTH&REASON=invalid api key QRZKEY", "text/plain");
    ContactForwarder forwarder(config(qrz.baseUrl(), 1), log, [] { return true; });
    forwarder.ForwardLog("c", "7.144", "SSB", "VK2X", "POTA", "VK-0001", 7144);
    // The key inside the service's own reason is masked too.
    EXPECT_EQ(log.lines(), QStringList({Stamp + ": QRZ Log: RESULT=AUTH&REASON=invalid api key ***", Rule}));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(dlg.dialogs[0].messageText().contains(QLatin1String("QRZKEY")));
}

// Each class gives a comment, a SIG and a SIG_INFO. GMA picks WWFF or POTA from the site's prefix,
// and gives empty tags for any other site, as does an unknown class.
TEST(ContactTagsTest, CommentAndSigByClass)
{
    // 4 + 70 = 74 characters, longer than the 64 a sigInfo taken from the location keeps.
    const QString loc = QStringLiteral("Loc ") + QString(70, QLatin1Char('x'));
    struct Row
    {
        const char *cls;
        const char *site;
        QString alt;
        const char *wwff;
        ContactTags tags;
    };
    // With a WWFF reference, only the park name after it in alt shows, followed by the reference
    // in brackets. Without one, the brackets stay empty.
    const QList<Row> rows = {
        {"WWFF", "VKFF-0001", "", "", {"WWFF " + loc, "WWFF", "VKFF-0001"}},
        {"POTA", "VK-0001", "", "", {"POTA " + loc, "POTA", "VK-0001"}},
        {"VKFF", "VK2/HU-001", "VKFF-0002 Mount Park", "VKFF-0002",
         {"WWFF Mount Park (VKFF-0002) - SOTA VK2/HU-001", "SOTA", "VK2/HU-001"}},
        {"VKFF", "VK2/HU-001", "Mount Park", "", {"WWFF Mount Park () - SOTA VK2/HU-001", "SOTA", "VK2/HU-001"}},
        {"SOTA", "VK2/HU-001", "Big Hill", "", {"Big Hill - SOTA VK2/HU-001", "SOTA", "VK2/HU-001"}},
        {"SOTA", "VK2/HU-001", "", "", {"SOTA VK2/HU-001", "SOTA", "VK2/HU-001"}},
        {"SiOTA", "VK-S1", "", "", {"SiOTA " + loc, "SiOTA", "VK-S1"}},
        {"ZLOTA", "ZLI/1", "", "", {"ZLOTA " + loc, "ZLOTA", "ZLI/1"}},
        {"QRP", "X", "", "", {"QRP " + loc, "QRP", loc.left(64)}},
        {"BOTA", "X", "", "", {"BOTA " + loc, "BOTA", loc.left(64)}},
        {"GMA", "VKFF-0001", "", "", {"WWFF " + loc, "WWFF", loc.left(64)}},
        {"GMA", "VK-0001", "", "", {"POTA " + loc, "POTA", loc.left(64)}},
        {"GMA", "VK2HU001", "", "", {}},
        {"other", "X", "", "", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.cls) + " " + r.site);
        const ContactTags t = contactTags(r.cls, r.site, loc, r.alt, r.wwff);
        EXPECT_EQ(t.comment, r.tags.comment);
        EXPECT_EQ(t.sig, r.tags.sig);
        EXPECT_EQ(t.sigInfo, r.tags.sigInfo);
    }
}

// Only plain decimals with a point are read; a comma, as decimal mark or thousands separator,
// letters or empty text throw AppError.
TEST(FrequencyTest, OnlyDecimalNumbersWithAPoint)
{
    EXPECT_DOUBLE_EQ(parseFrequencyMHz("14.0745"), 14.0745);
    EXPECT_DOUBLE_EQ(parseFrequencyMHz("1296.2"), 1296.2);
    for (const char *bad : {"7,144", "abc", "", "1,296.2"})
        EXPECT_THROW(parseFrequencyMHz(bad), AppError) << bad;
}

// The Merged Spots window's "Log this Contact Now" with the live settings.
class LogThisActivationTest : public ContactLoggingTest
{
protected:
    // Settings and database are isolated per test, so the click's changes stay inside the test.
    SettingsSandbox sandbox;
    TempDb db;

    // The leading * on the call and the trailing * on the class are removed by the click; the
    // dialog and record show VK2X and SOTA.
    SpotRecord sotaSpot() const
    {
        SpotRecord r;
        r.actCallSign = QStringLiteral("*VK2X/P");
        r.actFreq = QStringLiteral("7.09");
        r.actMode = QStringLiteral("SSB");
        r.actClass = QStringLiteral("SOTA*");
        r.actSiteID = QStringLiteral("VK2/HU-001");
        r.altLocation = QStringLiteral("Big Hill");
        return r;
    }
    // Counts SOTA rows in SPOTS; -1 means the count query returned no row at all.
    int sotaRows()
    {
        DbQuery q(db.open(QStringLiteral("count")), QStringLiteral("SELECT COUNT(*) FROM SPOTS WHERE WWFFID='SOTA'"));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }
};

TEST_F(LogThisActivationTest, ConfirmedSotaContactIsForwardedAndRecorded)
{
    UdpListener udp;
    TSettings &s = settings();
    s.srCallSign = QStringLiteral("VK1ME");
    // Spot logging starts off; the check further down shows that confirming the click turns it on.
    s.brLogSpot = false;
    s.brLogUDP = true;
    s.srLogAddress = QStringLiteral("127.0.0.1");
    s.irLogPort = udp.port();
    // Queues the OK answer for the single Log as Contact dialog.
    dlg.answer(ModalResult::mrOk);
    QSqlDatabase conn = db.open(QStringLiteral("main"));
    LogthisActivationClick(sotaSpot(), conn, [] { return true; });

    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Log as Contact"));
    EXPECT_EQ(dlg.dialogs[0].lines,
              QStringList({"Log Contact:       ", "", "Callsign:        VK2X", "Frequency:   7.09 MHz",
                           "Mode:            SSB", "Location/Log Comment: ",
                           "     Big Hill - SOTA VK2/HU-001           ", "", "also logging as: SOTA VK2/HU-001      ",
                           "SOTA export log feature enabled.", "",
                           "forwarding on UDP Port: 127.0.0.1:" + QString::number(udp.port()), "", "OK Proceeed?"}));
    // Confirming the dialog leaves spot logging switched on in the live settings.
    EXPECT_TRUE(s.brLogSpot);
    const QList<QByteArray> got = udp.received(2000);
    ASSERT_EQ(got.size(), 1);
    // "7.09" is 4 characters and "VK2/HU-001" 10, matching the FREQ and SIG_INFO lengths.
    EXPECT_TRUE(got[0].contains(" <CALL:4>VK2X\r\n <BAND:3>40M\r\n <FREQ:4>7.09\r\n <SIG:4>SOTA\r\n <SIG_INFO:10>VK2/HU-001"));

    DbQuery q(db.open(QStringLiteral("check")),
              QStringLiteral("SELECT SDATE, FREQ, MODE, DXCALL, POTAID, SCOMMENT, QRP, WWFF, POTA, QSOLOG FROM SPOTS"));
    q.exec();
    ASSERT_TRUE(q.next());
    // The stored date is the clock's UTC time, not the local 19:05:07.
    EXPECT_EQ(q.value(0).toDateTime(), QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("7.09"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("SSB"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("VK2X"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("SOTA"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("VK2/HU-001"));
    // A SOTA contact sets none of QRP, WWFF or POTA, but is marked as logged.
    EXPECT_EQ(q.value(6).toInt() + q.value(7).toInt() + q.value(8).toInt(), 0);
    EXPECT_EQ(q.value(9).toInt(), 1);
    EXPECT_FALSE(q.next());
}

// Each row stops at a different point: a declined dialog, an empty call, or a frequency that fails
// parsing after OK. None of them may send a datagram or store a row.
TEST_F(LogThisActivationTest, EndsEarlyWithoutSendingOrRecording)
{
    struct Row
    {
        const char *name;
        std::function<void(SpotRecord &)> change;
        QList<int> answers;
        QStringList captions;
        QStringList messages;
        bool throws;
    };
    // FT8 first asks Log Digital, and cancelling ends it there. A call of only * shows a message
    // without any dialog.
    const QList<Row> rows = {
        {"digital declined", [](SpotRecord &r) { r.actMode = "FT8"; }, {ModalResult::mrCancel}, {"Log Digital"}, {}, false},
        {"contact declined", {}, {ModalResult::mrCancel}, {"Log as Contact"}, {}, false},
        {"empty callsign", [](SpotRecord &r) { r.actCallSign = "*"; }, {}, {}, {"No spot selected..."}, false},
        {"frequency not a number", [](SpotRecord &r) { r.actFreq = "7,144"; }, {ModalResult::mrOk}, {"Log as Contact"}, {}, true},
    };
    UdpListener udp;
    settings().brLogUDP = true;
    settings().irLogPort = udp.port();
    QSqlDatabase conn = db.open(QStringLiteral("main"));
    // Dialogs and messages are cleared per row, so each row's captions are compared on their own.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dlg.dialogs.clear();
        dlg.messages.clear();
        for (int a : row.answers)
            dlg.answer(a);
        SpotRecord spot = sotaSpot();
        if (row.change)
            row.change(spot);
        bool threw = false;
        try {
            LogthisActivationClick(spot, conn, [] { return true; });
        } catch (const AppError &) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throws);
        EXPECT_EQ(dlg.captions(), row.captions);
        EXPECT_EQ(dlg.messages, row.messages);
        // A short wait is enough to show that no datagram was sent.
        EXPECT_TRUE(udp.received(100).isEmpty());
        EXPECT_EQ(sotaRows(), 0);
    }
}
