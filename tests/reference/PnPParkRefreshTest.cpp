/*
 * Tests PnPParkRefresh against an HttpFake server. For each park, PnPParkRefresh reads a
 * ParksnPeaks INFO reply and then a GRIDSQUARE lookup and writes the result into TOLVARLINK. The
 * file also tests GetGSfromParkRef's status lookup. Each test seeds rows with insertTestPark and
 * builds a ParksnPeaksConfig whose base URL is the fake's. It runs a refresh, reads the row back
 * and checks the recorded requests, the log lines and the dlg recorder. RefreshTable runs the
 * single-park path through eight reply shapes. The other tests cover a non-VK/ZL prefix, a
 * multi-park selection with its confirmation, a server that is gone and the status mapping.
 */
#include "reference/PnPParkRefresh.h"

#include "HttpFake.h"
#include "SeamedDbTest.h"
#include "platform/NetClient.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Reads a fixture from TOLVAR_TEST_DATA_DIR. A file that cannot be opened gives an empty
// QByteArray, which the fake then serves as an empty reply.
QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PnPParkRefreshTest : public SeamedDbTest
{
protected:
    PnPParkRefreshTest() : SeamedDbTest(QStringLiteral("pnprefresh")) {}
    // Sets only the base URL, so every request the code under test makes goes to the fake passed
    // in; every other field keeps its default.
    ParksnPeaksConfig config(const QString &base) const
    {
        ParksnPeaksConfig c;
        c.baseUrl = base;
        return c;
    }
    // Returns the eight columns in SELECT order, with SQL NULL shown as <null> so that a null can
    // be told from an empty string. A missing row gives an empty list, which fails any comparison
    // with an expected row.
    QStringList row(qint64 id)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT PNAME, GRIDSQUARE, LATITUDE, LONGITUDE, REGION, VKSTATE, WWFFID, POTAID "
                                  "FROM TOLVARLINK WHERE ID=%1")
                       .arg(id)));
        QStringList values;
        if (q.next()) {
            for (int i = 0; i < 8; ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        }
        return values;
    }
    // Fills the columns a refresh may overwrite with known values, so each case can show which of
    // them changed; RefreshTable's unchanged list repeats these values with the inserted name and
    // IDs.
    void setRow(qint64 id)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE TOLVARLINK SET GRIDSQUARE='QF00aa', LATITUDE=-1.5, LONGITUDE=2.5, "
                                          "REGION='OLD', VKSTATE='VK9' WHERE ID=%1")
                               .arg(id)));
    }

    // One server for the whole fixture. RefreshTable makes a new one per case instead, so that
    // each case's request list holds only its own calls.
    HttpFake fake;
};

TEST_F(PnPParkRefreshTest, RefreshTable)
{
    // One single-park scenario: the INFO body, the grid lookup it should trigger and that lookup's
    // reply, and the row and outcome expected afterwards.
    struct Case
    {
        const char *name;
        QByteArray info;     // the INFO reply
        QByteArray gridPath; // the grid request expected, empty for none
        QByteArray gridReply;
        QStringList expected; // PNAME, GRIDSQUARE, LATITUDE, LONGITUDE, REGION, VKSTATE, WWFFID, POTAID
        // written is true when refreshParks should return 1 and leave out the no-return log line;
        // when it is false the call returns 0 and logs that line.
        bool written;
    };
    // The row as setRow leaves it, for the cases where the reply gives nothing usable.
    const QStringList unchanged{"Old Name", "QF00aa", "-1.5", "2.5", "OLD", "VK9", "VKFF-0490", "VK-1697"};
    // In the first case the latitude string -32.750900 is stored and sent as -32.7509. In the
    // fourth, the HTML grid reply is no locator, so QF00aa stays while the new position is still
    // written. In the fifth, latitude abc is unreadable: there is no grid request and -1.5 stays,
    // yet the longitude 152.1 is stored.
    const Case cases[] = {
        {"complete record",
         R"([{"FullName":"Tomaree National Park","Latitude":"-32.750900","Longitude":"152.143000","HASC":"AU.NS","State":"VK2","Status":"active"}])",
         "/api/GRIDSQUARE/-32.7509/152.143",
         "QF57ah",
         {"Tomaree National Park", "QF57ah", "-32.7509", "152.143", "AU.NS", "VK2", "VKFF-0490", "VK-1697"},
         true},
        {"no HASC keeps the region",
         R"([{"FullName":"Tomaree","Latitude":-30.0042,"Longitude":150.5,"HASC":null,"State":"VK2"}])",
         "/api/GRIDSQUARE/-30.0042/150.5",
         "QF49\n",
         {"Tomaree", "QF49", "-30.0042", "150.5", "OLD", "VK2", "VKFF-0490", "VK-1697"},
         true},
        {"real record without FullName keeps the name",
         dataFile("parksnpeaks/pnp_park_VKFF-0490.json"),
         "/api/GRIDSQUARE/-32.7509/152.143",
         "QF57AH",
         {"Old Name", "QF57AH", "-32.7509", "152.143", "AU.NS", "VK2", "VKFF-0490", "VK-1697"},
         true},
        {"a grid reply that is no locator is not stored",
         R"([{"Latitude":"-32.75","Longitude":"152.14"}])",
         "/api/GRIDSQUARE/-32.75/152.14",
         "<html>error</html>",
         {"Old Name", "QF00aa", "-32.75", "152.14", "OLD", "VK9", "VKFF-0490", "VK-1697"},
         true},
        {"latitude abc: no grid request, coordinates kept",
         R"([{"FullName":"X","Latitude":"abc","Longitude":"152.1"}])",
         "",
         "",
         {"X", "QF00aa", "-1.5", "152.1", "OLD", "VK9", "VKFF-0490", "VK-1697"},
         true},
        {"empty array", "[]", "", "", unchanged, false},
        {"empty reply", "", "", "", unchanged, false},
        {"not JSON", "<html><body>Not found</body></html>", "", "", unchanged, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same single row: delete everything, insert park 1, then apply
        // setRow.
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM TOLVARLINK"));
        insertTestPark(db, 1, "VK", "VKFF-0490", "VK-1697", "Old Name");
        setRow(1);
        HttpFake server;
        server.setReply("GET", "/api/INFO/VKFF-0490", 200, c.info);
        if (!c.gridPath.isEmpty()) {
            // A grid path is registered only when a lookup is expected. Any other extra request
            // shows up in the request count checked below.
            server.setReply("GET", c.gridPath, 200, c.gridReply, "text/plain");
        }
        log.clear();
        PnPParkRefresh refresh(db, config(server.baseUrl()));
        // An empty selection with current park 1 refreshes that park alone.
        EXPECT_EQ(refresh.refreshParks({}, 1), c.written ? 1 : 0);
        EXPECT_EQ(row(1), c.expected);
        const QList<RecordedRequest> requests = server.requests();
        // The INFO request comes first and the grid request, when one is expected, comes second.
        ASSERT_EQ(requests.size(), c.gridPath.isEmpty() ? 1 : 2);
        if (!c.gridPath.isEmpty()) {
            EXPECT_EQ(requests[1].path, c.gridPath);
        }
        // The no-return line appears only in the three cases where nothing is written: an empty
        // array, an empty reply and non-JSON.
        EXPECT_EQ(log.lines().contains(QStringLiteral("----- No ParksnPeaks api return for: VKFF-0490 -----")),
                  !c.written);
        // One park: no question, no count message.
        EXPECT_TRUE(dlg.dialogs.isEmpty());
        EXPECT_TRUE(dlg.messages.isEmpty());
    }
}

TEST_F(PnPParkRefreshTest, OtherPrefixesHaveNoRecordAndNoRequest)
{
    // A K prefix is rejected before any request. The No record dialog names the prefix, and the
    // call returns 0.
    insertTestPark(db, 5, "K", "KFF-0064", "K-0064", "Shenandoah");
    PnPParkRefresh refresh(db, config(fake.baseUrl()));
    EXPECT_EQ(refresh.refreshParks({}, 5), 0);
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("No record"));
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("Sorry, ParksnPeaks is only available for "),
                           QStringLiteral("VK and ZL Parks. Use the POTA option for prefix: K")}));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(PnPParkRefreshTest, SeveralParksAreConfirmedCountedAndCommittedTogether)
{
    insertTestPark(db, 1, "VK", "VKFF-0490", "VK-1697", "a");
    insertTestPark(db, 2, "VK", "VKFF-0994", "VK-1002", "b");
    insertTestPark(db, 3, "ZL", "ZLFF-0001", "ZL-0001", "c");
    fake.setReply("GET", "/api/INFO/VKFF-0490", 200, dataFile("parksnpeaks/pnp_park_VKFF-0490.json"));
    fake.setReply("GET", "/api/INFO/VKFF-0994", 200, dataFile("parksnpeaks/pnp_park_VKFF-0994.json"));
    fake.setReply("GET", "/api/INFO/ZLFF-0001", 200,
                  R"([{"FullName":"Abel Tasman","Latitude":-40.9,"Longitude":173.0}])");
    fake.setReply("GET", "/api/GRIDSQUARE/-32.7509/152.143", 200, "QF57ah");
    fake.setReply("GET", "/api/GRIDSQUARE/-36.3243/140.4273", 200, "QF03ph");
    // The ZL reply gives Longitude 173.0 as a JSON number, and the expected path ends /173, so the
    // number is sent without its trailing zero.
    fake.setReply("GET", "/api/GRIDSQUARE/-40.9/173", 200, "RE69aa");
    PnPParkRefresh refresh(db, config(fake.baseUrl()));

    // dlg.answer sets the reply to the next confirmation. Cancel makes refreshParks return -1
    // before any request is made or any count message is shown.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_EQ(refresh.refreshParks({1, 2, 3}, 1), -1);
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty());

    dlg.answer(ModalResult::mrOk);
    // With OK, three INFO and three GRIDSQUARE requests make six. The confirmation is the second
    // dialog recorded, and the count message reads 3 parks updated.
    EXPECT_EQ(refresh.refreshParks({1, 2, 3}, 1), 3);
    EXPECT_EQ(fake.requests().size(), 6);
    ASSERT_EQ(dlg.dialogs.size(), 2);
    EXPECT_EQ(dlg.dialogs[1].caption, QStringLiteral("Update from ParksnPeaks"));
    EXPECT_EQ(dlg.dialogs[1].lines,
              (QStringList{QStringLiteral("Confirm update multiple selected parks"), QStringLiteral("Continue?")}));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("3 parks updated")});
    EXPECT_EQ(row(2)[1], QStringLiteral("QF03ph"));
    EXPECT_EQ(row(2)[4], QStringLiteral("AU.SA"));
    EXPECT_EQ(row(3)[0], QStringLiteral("Abel Tasman"));
    EXPECT_EQ(row(3)[1], QStringLiteral("RE69aa"));

    // One selected park is a selection like any other: asked, counted, and the current park
    // is not the one refreshed.
    dlg.answer(ModalResult::mrOk);
    // The selection {3} takes priority over current park 1: request index 6 is ZLFF-0001's INFO,
    // and its grid lookup brings the total to 8.
    EXPECT_EQ(refresh.refreshParks({3}, 1), 1);
    ASSERT_EQ(dlg.dialogs.size(), 3);
    EXPECT_EQ(dlg.dialogs[2].caption, QStringLiteral("Update from ParksnPeaks"));
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("1 parks updated"));
    EXPECT_EQ(fake.requests().size(), 8);
    EXPECT_EQ(fake.requests().at(6).path, QByteArray("/api/INFO/ZLFF-0001"));
}

// Checks that a refresh against a server that is gone throws and writes nothing.
TEST_F(PnPParkRefreshTest, AFailedRequestThrowsAndLeavesTheRowAsItWas)
{
    insertTestPark(db, 1, "VK", "VKFF-0490", "VK-1697", "Old Name");
    setRow(1);
    QString closed;
    {
        // The fake is destroyed when this block ends, so closed holds the address of a server that
        // no longer answers.
        HttpFake gone;
        closed = gone.baseUrl();
    }
    PnPParkRefresh refresh(db, config(closed));
    // The connection failure escapes refreshParks as NetError, and the row keeps setRow's name and
    // grid.
    EXPECT_THROW(refresh.refreshParks({}, 1), NetError);
    EXPECT_EQ(row(1)[0], QStringLiteral("Old Name"));
    EXPECT_EQ(row(1)[1], QStringLiteral("QF00aa"));
}

// Checks how GetGSfromParkRef turns the INFO Status field into a status string.
TEST_F(PnPParkRefreshTest, StatusLookupTable)
{
    const struct
    {
        QByteArray reply;
        const char *status;
    } cases[] = {
        {R"([{"WWFFID":"VKFF-0001","Status":"Deleted"}])", "Deleted"},
        {R"([{"WWFFID":"VKFF-0001","Status":"active"}])", "Active"},
        {R"([{"WWFFID":"VKFF-0001","Status":"Proposed"}])", "Active"},
        {R"([{"WWFFID":"VKFF-0001","Status":null}])", "unKnown"},
        {R"([{"WWFFID":"VKFF-0001"}])", "unKnown"},
        {"[]", "unKnown"},
        {"", "unKnown"},
        {"not json", "unKnown"},
    };
    // Deleted passes through. Both active and Proposed become Active. A null or missing Status, an
    // empty array, an empty reply and non-JSON all give unKnown.
    ParksnPeaks pnp(config(fake.baseUrl()));
    for (const auto &c : cases) {
        // Each pass replaces the reply for the same path, so one fake serves every case.
        fake.setReply("GET", "/api/INFO/VKFF-0001", 200, c.reply);
        EXPECT_EQ(GetGSfromParkRef(pnp, QStringLiteral("VKFF-0001"), QStringLiteral("VK")),
                  QString::fromLatin1(c.status))
            << c.reply.constData();
    }
    QString closed;
    {
        HttpFake gone;
        closed = gone.baseUrl();
    }
    // Unlike refreshParks, a server that is gone gives unKnown here rather than an exception; this
    // call also leaves out the prefix argument.
    EXPECT_EQ(GetGSfromParkRef(ParksnPeaks(config(closed)), QStringLiteral("VKFF-0001")), QStringLiteral("unKnown"));
}

} // namespace
