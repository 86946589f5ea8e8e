// The re-spot road of the program: from the Merged Spots window through the Parks
// Administration window and the park list, and "Spot this Park", with the program's maker.
#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/ui/AdminSheet.h"
#include "reference/ui/ParkList.h"
#include "spotting/ui/JS8Spots.h"
#include "spotting/ui/PnPSpots.h"
#include "spotting/ui/SpotGridModel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Adds an active program row that is not selected, with its ID also stored as PID. Parks join it
// through the same PREFIX text, so "K" here is what the first test expects as the admin sheet's
// current prefix.
void insertProgram(const QSqlDatabase &db, qint64 id, const char *name, const char *prefix)
{
    DbQuery q(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED) "
                                 "VALUES (:ID, :ID, :PNAME, :PREFIX, 'Y', 'N')"));
    q.bind(QStringLiteral("ID"), id)
        .bind(QStringLiteral("PNAME"), QString::fromLatin1(name))
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix));
    q.exec();
}

// Adds an inactive park row. The ID bound here is the value that currentPark()->id,
// currentParkId() and irLastSpotPark are compared against later.
void insertPark(const QSqlDatabase &db, qint64 id, const char *prefix, const char *wwff, const char *pota,
                const char *region, const char *name)
{
    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, PACTIVE) "
                                 "VALUES (:ID, :PREFIX, :WWFFID, :POTAID, :PNAME, :REGION, 'N')"));
    q.bind(QStringLiteral("ID"), id)
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix))
        .bind(QStringLiteral("WWFFID"), QString::fromLatin1(wwff))
        .bind(QStringLiteral("POTAID"), QString::fromLatin1(pota))
        .bind(QStringLiteral("PNAME"), QString::fromLatin1(name))
        .bind(QStringLiteral("REGION"), QString::fromLatin1(region));
    q.exec();
}

// Only the callsign, class and park reference vary between spots. The class and callsign may carry
// a leading "*", and the first test expects the Spot Builder to show "K1ABC" for the spot
// "*K1ABC/P".
SpotRecord spotOf(const char *call, const char *cls, const char *site)
{
    SpotRecord r;
    r.actTime = QDateTime::currentDateTimeUtc();
    r.actCallSign = QString::fromLatin1(call);
    r.actClass = QString::fromLatin1(cls);
    r.actSiteID = QString::fromLatin1(site);
    r.actMode = QStringLiteral("CW");
    r.actFreq = QStringLiteral("7.032");
    r.actLocation = QStringLiteral("Somewhere");
    r.actSpotter = QStringLiteral("VK3ZZZ");
    return r;
}

class RespotRoadTest : public ::testing::Test
{
protected:
    // Order matters here. Dialogs are scripted before anything can show one, and the database is
    // filled in its own scope, so that handle is gone before the program opens the file. The
    // settings are synced before StartProgram reads them, and the recording maker is set
    // beforehand, so every tool window goes through it.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        {
            QSqlDatabase conn = db.open(QStringLiteral("fill"));
            insertProgram(conn, 1, "Australia", "VK");
            insertProgram(conn, 2, "United States", "K");
            insertPark(conn, 101, "VK", "VKFF-0001", "VK-0001", "AU-NS", "Alpha");
            insertPark(conn, 102, "VK", "VKFF-0002", "VK-0002", "AU-VI", "Bravo");
            insertPark(conn, 201, "K", "KFF-0001", "K-0001", "US-CA", "Yosemite");
            insertPark(conn, 202, "K", "KFF-0002", "K-0002", "US-NY", "Catskill");
        }
        {
            auto store = openSettingsStore();
            // Turning off the park check at start keeps startup from asking anything before the
            // tests act. LastPrefix 1 is the ID given to Australia above.
            store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
            store->setValue(QStringLiteral("Desktop/LastPrefix"), 1);
            store->setValue(QStringLiteral("Desktop/LastRegion"), QStringLiteral("AU-NS"));
            store->sync();
        }
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        shell = started.mainWindow;
    }
    // Clears the spot table set by openSpots, then deletes the main window before its data module.
    // The seams are reset last so later tests start without them.
    void TearDown() override
    {
        setSpotTable(nullptr);
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
    }

    // The table is installed before the window is shown, so the window's grid is built from these
    // spots. The result is the window the recording maker made, and it is null if none was made.
    TPnPSpots *openSpots(const QList<SpotRecord> &spots)
    {
        auto t = std::make_shared<SpotTable>();
        for (const SpotRecord &s : spots)
            t->insert(s);
        setSpotTable(t);
        shell->toolWindows().pnpSpots.show(shell, &ToolWindowMaker::makePnPSpots);
        return heldWindow(shell->toolWindows().pnpSpots, maker.pnpSpots);
    }
    // Selects the row's Callsign cell in the grid, then runs the popup's preparation handler
    // before triggering the action, as a right-click would.
    void respot(TPnPSpots *spots, int row)
    {
        spots->findChild<TvexaGrid *>(QStringLiteral("DBGrid1"))
            ->setCurrentIndex(spots->model()->index(row, SpotGridModel::Callsign));
        spots->PopupActionBar1Popup();
        spots->popupAction(QStringLiteral("Respotthisactivation1"))->trigger();
    }
    TAdminSheet *admin() const { return heldWindow(shell->toolWindows().adminSheet, maker.adminSheet); }

    // Members are destroyed in reverse order, so the settings sandbox outlives the database, the
    // maker and the program's objects.
    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    RecordingWindowMaker maker;
    StartedProgram started;
    TfrmShell *shell = nullptr;
};

} // namespace

TEST_F(RespotRoadTest, APotaSpotIsLocatedInTheParkListOfItsProgram)
{
    // If the program failed to start, the scripted dialog messages are printed to show why.
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    // Row 0 points to park 202 (Catskill, US-NY) under prefix K. Row 1 points to KFF-0999, which
    // no park row holds.
    TPnPSpots *spots = openSpots({spotOf("*K1ABC/P", "*POTA", "K-0002"), spotOf("K9XX", "WWFF", "KFF-0999")});
    ASSERT_NE(spots, nullptr);

    respot(spots, 0);
    EXPECT_EQ(shell->findChild<QLabel *>(QStringLiteral("stPark"))->text(), QStringLiteral(" re-spotting...."));
    ASSERT_NE(admin(), nullptr);
    EXPECT_FALSE(admin()->isVisible()); // made, not shown
    EXPECT_EQ(admin()->currentPrefix(), QStringLiteral("K"));
    TParkAdmin *list = admin()->parkList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->currentPark(), nullptr);
    EXPECT_EQ(list->currentPark()->id, 202);
    // A located park must show no dialog at all.
    EXPECT_TRUE(dlg.captions().isEmpty()) << dlg.captions().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("POTA Catskill (K-0002)"));
    // "Spot this Park" on the way: the park's region and ID kept, written to the settings.
    EXPECT_EQ(settings().irLastSpotPark, 202);
    EXPECT_EQ(settings().srDefRegion, QStringLiteral("US-NY"));
    // Reading the registry again shows the park was written out, not only held in memory.
    TSettings reread;
    Read_Registry(reread);
    EXPECT_EQ(reread.irLastSpotPark, 202);
    // The Spot Builder opens on the park with the activator filled in.
    TJS8Spots *builder = heldWindow(shell->toolWindows().js8Spots, maker.js8Spots);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->potaParkId(), QStringLiteral("K-0002"));
    EXPECT_EQ(builder->findChild<QLineEdit *>(QStringLiteral("EditCallSign"))->text(), QStringLiteral("K1ABC"));
    EXPECT_EQ(builder->findChild<QLabel *>(QStringLiteral("stRegion"))->text(), QStringLiteral(" US-NY "));

    // A spot whose park is not in the list says so.
    dlg.dialogs.clear();
    respot(spots, 1);
    EXPECT_EQ(dlg.captions(), QStringList({"Park Not Found"}));
    EXPECT_EQ(dlg.dialogs.value(0).lines.value(0), QStringLiteral("Park KFF-0999 not located!      "));
}

// The admin sheet is first opened visibly, and its park list is kept to compare by pointer after
// the QRP re-spot.
TEST_F(RespotRoadTest, AQrpSpotOnlyPreparesTheHiddenAdministrationWindow)
{
    ASSERT_NE(shell, nullptr);
    shell->action(QStringLiteral("acnParkAdmin"))->trigger();
    ASSERT_NE(admin(), nullptr);
    EXPECT_TRUE(admin()->isVisible());
    const TParkAdmin *listBefore = admin()->parkList();
    TPnPSpots *spots = openSpots({spotOf("VK2QRP", "QRP", "VK-0001")});
    respot(spots, 0);
    EXPECT_FALSE(admin()->isVisible()); // a visible one is hidden
    EXPECT_EQ(admin()->parkList(), listBefore);
    EXPECT_EQ(admin()->currentPrefix(), QStringLiteral("VK"));
    EXPECT_TRUE(dlg.captions().isEmpty());
    // The QRP path does not spot a park, so the kept park stays at its starting value.
    EXPECT_EQ(settings().irLastSpotPark, 0);
}

// The park list is opened through the admin sheet, and whichever of parks 102 or 101 can be
// located becomes current. The comment and favourites flag are set first so the test can see "Spot
// this Park" clear them.
TEST_F(RespotRoadTest, SpotThisParkOfTheParkListKeepsThePark)
{
    ASSERT_NE(shell, nullptr);
    shell->action(QStringLiteral("acnParkAdmin"))->trigger();
    ASSERT_NE(admin(), nullptr);
    admin()->AdminTheseParks1Click();
    TParkAdmin *list = admin()->parkList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->locate(102) || list->locate(101));
    const qint64 id = list->currentParkId();
    settings().vkffComment = QStringLiteral("from a re-spot");
    settings().brFavourites = true;
    list->findChild<QAction *>(QStringLiteral("SpotthisPark1"))->trigger();
    EXPECT_TRUE(settings().vkffComment.isEmpty());
    EXPECT_FALSE(settings().brFavourites);
    EXPECT_EQ(settings().irLastSpotPark, id);
    // The expected region follows whichever park was located: AU-VI for 102, AU-NS for 101.
    EXPECT_EQ(settings().srDefRegion, id == 102 ? QStringLiteral("AU-VI") : QStringLiteral("AU-NS"));
}
