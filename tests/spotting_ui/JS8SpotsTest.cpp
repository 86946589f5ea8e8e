// The Spot Builder window offscreen over a real embedded database.
#include "HttpFake.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/Reg.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"
#include "spotting/ui/JS8Spots.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Stands in for the real sender. Each post appends a one-line summary to posts and reports
// success, and each forwarded contact goes into forwards, so tests can check what would be sent
// and in what order.
class RecordingServices : public SpotSender
{
public:
    bool postPotaSpot(const PotaSpotPost &s) override
    {
        posts << QStringLiteral("POTA ") + s.reference + QLatin1Char('|') + s.comments;
        // Only the POTA post runs the hook, so a test can re-enter the window while the first post
        // of a spot is still under way.
        if (duringPost)
            duringPost();
        return true;
    }
    std::function<void()> duringPost; // what arrives while a post is on its way
    bool postPnPSpot(const PnpSpot &s) override
    {
        posts << QStringLiteral("PnP ") + s.actClass + QLatin1Char('|') + s.actSite + QLatin1Char('|') + s.comments;
        return true;
    }
    bool postPnPBotaSpot(const PnpSpot &s) override
    {
        posts << QStringLiteral("BOTA ") + s.actSite;
        return true;
    }
    bool postCqgmaSpot(const CqgmaSpotPost &s) override
    {
        posts << QStringLiteral("GMA ") + s.ref + QLatin1Char('|') + s.khz;
        return true;
    }
    void postPnPName(const QString &call, const QString &name, int edit) override
    {
        // The edit flag is printed as a number after the call and the name.
        posts << QStringLiteral("NAME %1|%2|%3").arg(call, name).arg(edit);
    }
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &call,
                    const QString &program, const QString &ref, double khz) override
    {
        // The kHz value is printed through arg(double), so 7144.0 shows as "7144".
        forwards << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(comment, mhz, mode, call, program, ref).arg(khz);
    }
    QStringList posts, forwards;
};

// Drives a real TJS8Spots window against a temporary database with four test parks. Dialogs, the
// activity log, the clock and the URL opener are replaced with recording fakes, and the window's
// hooks answer online state, POTA profile and validation questions from fixture fields.
class JS8SpotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each set* call installs a process-wide fake. TearDown resets them in reverse order after
        // deleting the window.
        setDialogPresenter(&dlg);
        setActivityLog(&log);
        setClock(&clock);
        setUrlOpener(&urls);
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("spot-builder"));
        // Three parks are in AU-NS and one is in AU-VI. Alpha and Delta are favourites. Ids are
        // not in name order: Bravo is id 1, yet Alpha sorts first in the list.
        park(1, "VKFF-0002", "VK-0009", "Bravo", "AU-NS", "N");
        park(2, "VKFF-0001", "VK-0010", "Alpha", "AU-NS", "Y");
        park(3, "VKFF-0000", "VK-0011", "Charlie", "AU-NS", "N");
        park(4, "VKFF-0004", "VK-0001", "Delta", "AU-VI", "Y");
        TSettings &s = settings();
        s.srCallSign = QStringLiteral("VK2ME");
        s.srDefRegion = QStringLiteral("AU-NS");
        s.srPnpUser = QStringLiteral("me");
        s.srPnpAPIKey = QStringLiteral("key");
        // 180000 ms is three minutes. It is the interval the timer tests expect, and the source of
        // "Next Spot in 3 minutes".
        s.imSpotInterval = 180000;
        hooks.services = &services;
        // These lambdas read online and profile when called, so a test can flip them after the
        // window has opened.
        hooks.checkOnline = [this] { return online; };
        hooks.hasPOTAAccount = [this](const QString &) { return profile; };
        hooks.getVKCallsign = [](const QString &) { return true; };
        hooks.getVKName = [](const QString &) { return QStringLiteral("Bob"); };
        hooks.isValidVKFF = [](const QString &) { return true; };
        // POTA references never validate here, while every WWFF reference does.
        hooks.isValidPOTA = [](const QString &) { return false; };
    }
    void TearDown() override
    {
        delete window;
        setUrlOpener(nullptr);
        setClock(nullptr);
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }
    // Inserts the park, then sets its REGION and FAVOURITE on the TOLVARLINK row with the same id.
    void park(qint64 id, const char *wwff, const char *pota, const char *name, const char *region, const char *fav)
    {
        insertTestPark(conn, id, "VK", wwff, pota, name);
        DbQuery q(conn, QStringLiteral("UPDATE TOLVARLINK SET REGION=:R, FAVOURITE=:F WHERE ID=:ID"));
        q.bind(QStringLiteral("R"), QString::fromLatin1(region));
        q.bind(QStringLiteral("F"), QString::fromLatin1(fav));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
    }
    // The window reads the stored settings as it opens.
    TJS8Spots *open()
    {
        // The fixture owns the window through its pointer, and TearDown deletes it. A test that
        // recreates the window must delete the old one first.
        Write_Registry(settings());
        window = new TJS8Spots(conn, nullptr, hooks);
        window->show();
        return window;
    }
    // Finds a named child widget. A missing name records a failure that names the widget, and null
    // is returned.
    template <class W = QLabel>
    W *child(const char *name) const
    {
        W *w = window->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char *edit, const QString &text)
    {
        auto *e = child<QLineEdit>(edit);
        // setText alone does not emit editingFinished, so it is emitted by hand to run the
        // window's handlers as if the user had left the field.
        e->setText(text);
        emit e->editingFinished();
    }
    QString message() const { return child<QLineEdit>("EditSpotMessage")->text(); }
    // Counts the rows in SPOTS, the table where the window records each spot it sends.
    int spotRows() const
    {
        DbQuery q(conn, QStringLiteral("SELECT COUNT(*) FROM SPOTS"));
        q.exec();
        q.next();
        return q.value(0).toInt();
    }
    // The settings as the store holds them.
    static TSettings stored()
    {
        // Reads the saved settings back into a fresh TSettings, apart from the global copy, so a
        // test checks what Save really stored.
        TSettings s;
        Read_Registry(s);
        return s;
    }
    // Opens the window, sets callsign VK1AB and chooses Alpha, then sets the timer box and the
    // three-minute interval. The close-up handler is called by hand after the index change.
    void prepareSpot(bool timer)
    {
        open();
        type("EditCallSign", QStringLiteral("VK1AB"));
        child<QComboBox>("IB_LCParkList")->setCurrentIndex(0);
        window->IB_LCParkListCloseUp(0); // Alpha
        child<QCheckBox>("cbUseTimer")->setChecked(timer);
        child<QRadioButton>("rbInterval3")->setChecked(true);
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    MemoryActivityLog log;
    // The fixed time appears in the "13.12.2026 10:00:00" log line and in the 10:03:00 next-spot
    // time.
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))};
    RecordingUrlOpener urls;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    RecordingServices services;
    JS8SpotsHooks hooks;
    bool online = true;
    bool profile = true;
    TJS8Spots *window = nullptr;
};

TEST_F(JS8SpotsTest, OpensWithItsSettingsTheRegionListAndTheMessage)
{
    // Park id 1 is Bravo, so Bravo is chosen on opening even though Alpha comes first in the list.
    settings().irLastSpotPark = 1;
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Spot Builder"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->minimumSize(), QSize(650, 415));
    auto *tabs = child<QTabWidget>("PageControl1");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("POTA/WWFF/BOTA"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("JS8Call Message"));
    EXPECT_EQ(child<QPushButton>("BtnSave")->text(), QStringLiteral("Save && Close"));
    // On opening, the region label is padded with a space on each side.
    EXPECT_EQ(child("stRegion")->text(), QStringLiteral(" AU-NS "));
    EXPECT_EQ(child<QLineEdit>("EditCallSign")->text(), QStringLiteral("VK2ME"));
    EXPECT_EQ(child<QLineEdit>("EditAlias")->text(), QStringLiteral("PP"));
    EXPECT_EQ(child<QComboBox>("cbComment")->count(), 5);
    EXPECT_EQ(child<QComboBox>("cbComment")->currentText(), QStringLiteral("QRV IN 15M"));
    EXPECT_EQ(child<QComboBox>("cbMode")->count(), 10);
    auto *list = child<QComboBox>("IB_LCParkList");
    // Only the three AU-NS parks are listed, because the default region is AU-NS and favourites
    // are off.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Alpha (VKFF-0001)"));
    EXPECT_EQ(list->currentText(), QStringLiteral("Bravo (VKFF-0002)"));
    EXPECT_EQ(window->parkId(), QStringLiteral("VKFF-0002"));
    EXPECT_EQ(window->potaParkId(), QStringLiteral("VK-0009"));
    EXPECT_EQ(window->qrpLocation(), QStringLiteral("POTA:VK-0009: Bravo"));
    EXPECT_EQ(child("Label8")->text(), QStringLiteral("POTA Ref"));
    EXPECT_EQ(child("IB_Text1")->text(), QStringLiteral("VK-0009"));
    // The message is built from the alias, the callsign, the WWFF reference, the frequency, the
    // mode and the first comment.
    EXPECT_EQ(message(), QStringLiteral("@APRSIS CMD :SMSGTE-PP:VK2ME WWFF VKFF-0002 7.144 SSB QRV IN 15M"));
    EXPECT_EQ(child("stSMSMessage")->text(), QStringLiteral("$ WWFF VKFF-0002 7.144 SSB QRV IN 15M"));
    EXPECT_FALSE(child("stError")->isVisible());
    // Offscreen the window may never become active, so focus is checked only when it is.
    EXPECT_TRUE(child<QCheckBox>("cbUseTimer")->hasFocus() || !window->isActiveWindow());
}

TEST_F(JS8SpotsTest, ChoosingParksFromTheRegionAndFavouriteListsKeepsEachListsLastPark)
{
    open();
    auto *list = child<QComboBox>("IB_LCParkList");
    list->setCurrentIndex(2);
    window->IB_LCParkListCloseUp(2);
    EXPECT_EQ(window->parkId(), QStringLiteral("VKFF-0000"));
    // Choosing a park saves both its id and its list text at once.
    EXPECT_EQ(settings().irLastSpotPark, 3);
    EXPECT_EQ(settings().srPark, QStringLiteral("Charlie (VKFF-0000)"));
    // After a choice the region shows without the padding seen on opening.
    EXPECT_EQ(child("stRegion")->text(), QStringLiteral("AU-NS"));
    // A placeholder park still builds its message.
    EXPECT_TRUE(message().contains(QStringLiteral("WWFF VKFF-0000 7.144")));

    child<QCheckBox>("cbFavourites")->click();
    // The favourites list holds Alpha and Delta, across both regions.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), QStringLiteral("Delta (VKFF-0004)"));
    list->setCurrentIndex(1);
    window->IB_LCParkListCloseUp(1);
    EXPECT_EQ(settings().irLastSpotFPark, 4);
    // The favourites choice is stored in its own field, and the region list's last park, 3, stays
    // as it was.
    EXPECT_EQ(settings().irLastSpotPark, 3);
    EXPECT_EQ(child("stRegion")->text(), QStringLiteral(" AU-VI "));

    child<QCheckBox>("cbFavourites")->click();
    // Each toggle brings back the park that list last had.
    EXPECT_EQ(list->currentText(), QStringLiteral("Charlie (VKFF-0000)"));
    child<QCheckBox>("cbFavourites")->click();
    EXPECT_EQ(list->currentText(), QStringLiteral("Delta (VKFF-0004)"));
}

TEST_F(JS8SpotsTest, TheProgramSwitchChangesNamesReferencesImagesAndMessage)
{
    open();
    // Switching to POTA lists parks by POTA reference, and the side label then shows the WWFF id.
    child<QRadioButton>("rbPOTA")->click();
    auto *list = child<QComboBox>("IB_LCParkList");
    EXPECT_EQ(list->itemText(0), QStringLiteral("Alpha (VK-0010)"));
    EXPECT_EQ(child("Label8")->text(), QStringLiteral("WWFF Ref"));
    EXPECT_EQ(child("IB_Text1")->text(), window->parkId());
    EXPECT_FALSE(child<QToolButton>("Image3")->isHidden());
    EXPECT_TRUE(child<QToolButton>("Image4")->isHidden());
    EXPECT_TRUE(child<QToolButton>("Image2")->isHidden());
    EXPECT_EQ(settings().irRGSpot, 1);
    // Without APSPOT the POTA message goes to POTAGW. With APSPOT checked it starts "! POTA".
    EXPECT_TRUE(message().startsWith(QStringLiteral("@APRSIS CMD :POTAGW   :VK2ME ")));
    child<QCheckBox>("cbUseAPSPOT")->click();
    EXPECT_TRUE(message().startsWith(QStringLiteral("@APRSIS CMD :APSPOT   :! POTA VK-")));
    child<QToolButton>("Image3")->click();
    ASSERT_EQ(urls.urls.size(), 1);
    // The POTA image opens the POTA web site at its "/#/" page, through the recording opener.
    EXPECT_EQ(urls.urls[0].toString(), settings().srPotaWebSite + QStringLiteral("/#/"));
}

TEST_F(JS8SpotsTest, NamesCommentsAndFrequencyRebuildTheMessage)
{
    open();
    // The user's own callsign without a stored name: leaving the name field adds its row.
    type("IB_Edit1", QString());
    SpotBuilderStore store(conn);
    // Leaving the name field empty for the own callsign stores a row whose name is empty, not a
    // missing row.
    EXPECT_EQ(store.name(QStringLiteral("VK2ME")), QString());

    store.storeName(QStringLiteral("VK1AB"), QStringLiteral("Bob"));
    type("EditCallSign", QStringLiteral("VK1AB"));
    EXPECT_EQ(child<QLineEdit>("IB_Edit1")->text(), QStringLiteral("Bob"));
    EXPECT_EQ(window->currentSpotComment(), QStringLiteral("Bob QRV IN 15M"));
    // The name leads the comment, and it is upper-cased in the message: "Bob" becomes "BOB".
    EXPECT_TRUE(message().endsWith(QStringLiteral(":VK1AB WWFF VKFF-0001 7.144 SSB BOB QRV IN 15M")));
    type("IB_Edit1", QStringLiteral("Robert"));
    // Editing the name field stores the new name for the current callsign.
    EXPECT_EQ(store.name(QStringLiteral("VK1AB")), QStringLiteral("Robert"));

    auto *comment = child<QComboBox>("cbComment");
    comment->setCurrentIndex(2);
    window->cbCommentCloseUp(2);
    EXPECT_EQ(window->currentSpotComment(), QStringLiteral("Robert QSY 7.074 FT8"));
    comment->setEditText(QStringLiteral("QRV NOW"));
    emit comment->lineEdit()->editingFinished();
    // Editing the text replaces the chosen comment's list item, index 2 here, and the comment
    // field holds at most 36 characters.
    EXPECT_EQ(comment->itemText(2), QStringLiteral("QRV NOW"));
    EXPECT_EQ(comment->lineEdit()->maxLength(), 36);

    type("EditFreq", QStringLiteral("7144"));
    // "7144" is rejected with "Must be MHz", so only the later 14.0745 reaches the message.
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Must be MHz")});
    type("EditFreq", QStringLiteral("14.0745"));
    EXPECT_TRUE(message().contains(QStringLiteral(" 14.0745 SSB ")));

    type("EditCallSign", QString());
    EXPECT_FALSE(child("stError")->isHidden());
    EXPECT_EQ(child("stError")->text(), QStringLiteral("Invalid Message: JS8Call msg not complete"));
}

TEST_F(JS8SpotsTest, CopyAndSaveAndCloseStoreTheSettingsAndCleanNames)
{
    open();
    child<QPushButton>("BtnCopy")->click();
    // Copy puts exactly the shown message on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), message());
    type("EditAlias", QString());
    child<QPushButton>("BtnCopy")->click();
    // With the alias empty, Copy warns that the message will fail.
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("Phone Number Alias missing: JS8Call Message will fail.."));

    type("EditAlias", QStringLiteral("XY"));
    type("EditFreq", QStringLiteral("14.310"));
    child<QComboBox>("cbMode")->setCurrentText(QStringLiteral("CW"));
    auto *comment = child<QComboBox>("cbComment");
    comment->setCurrentIndex(3);
    window->cbCommentCloseUp(3);
    child<QCheckBox>("cbUseAPSPOT")->click();
    child<QCheckBox>("cbUseQRP")->click();
    // Stores a name row for an empty callsign, which Save & Close must remove again.
    SpotBuilderStore(conn).storeName(QString(), QStringLiteral("Nobody"));
    child<QPushButton>("BtnSave")->click();
    EXPECT_FALSE(window->isVisible());
    // The timer box is unchecked, so closing logs only "Auto Spot Timer: OFF".
    EXPECT_EQ(log.lines().last(), QStringLiteral("Auto Spot Timer: OFF"));
    const TSettings s = stored();
    EXPECT_EQ(s.srAlias, QStringLiteral("XY"));
    EXPECT_EQ(s.srFreq, QStringLiteral("14.310"));
    EXPECT_EQ(s.srMode, QStringLiteral("CW"));
    EXPECT_EQ(s.spotCommentIndx, 3);
    EXPECT_TRUE(s.brUseAPSPOT);
    EXPECT_TRUE(s.brUseQRPSpot);
    EXPECT_EQ(s.srPark, QStringLiteral("Alpha (VKFF-0001)"));
    EXPECT_FALSE(SpotBuilderStore(conn).name(QString()));
    // The last message, with APSPOT, CW, 14.310 and comment index 3, ends up on the clipboard
    // after Save.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("@APRSIS CMD :APSPOT   :! WWFF VKFF-0001 14.310 CW QRT TU ALL"));
}

TEST_F(JS8SpotsTest, SpotNowAsksPostsRecordsAndForwards)
{
    // With UDP logging on, the confirmation says that the contact will be forwarded.
    settings().brLogUDP = true;
    prepareSpot(false);
    child<QCheckBox>("cbLogAsContact")->setChecked(true);
    child<QPushButton>("BtnSpotNow")->click();
    ASSERT_EQ(dlg.captions(), QStringList{QStringLiteral("Spot to PnP and POTA")});
    const QStringList lines = dlg.dialogs[0].lines;
    EXPECT_TRUE(lines.contains(QStringLiteral("Contact will be forwarded via UDP")));
    EXPECT_TRUE(lines.contains(QStringLiteral("for Park: Alpha (VKFF-0001)")));
    // POTA is posted first, with the POTA reference, then PnP with the WWFF reference. Both
    // comments get " [Tolvar]".
    EXPECT_EQ(services.posts, (QStringList{QStringLiteral("POTA VK-0010|QRV IN 15M [Tolvar]"),
                                           QStringLiteral("PnP WWFF|VKFF-0001|QRV IN 15M [Tolvar]")}));
    EXPECT_EQ(services.forwards,
              QStringList{QStringLiteral("WWFF Alpha (VKFF-0001)|7.144|SSB|VK1AB|POTA|VK-0010|7144")});
    EXPECT_EQ(spotRows(), 1);
    // Log-as-contact is cleared after one use, so the next spot is not logged again.
    EXPECT_FALSE(child<QCheckBox>("cbLogAsContact")->isChecked());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("13.12.2026 10:00:00: Spot Recorded.")));
    EXPECT_FALSE(window->spotTimer()->isActive());
}

TEST_F(JS8SpotsTest, SpotNowEndsOnMissingInputOfflineAndWithoutProfileSpotsWwffOnly)
{
    prepareSpot(false);
    online = false;
    child<QPushButton>("BtnSpotNow")->click();
    // Offline, the check comes after the confirmation dialog, and nothing is posted.
    EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Spot to PnP and POTA"), QStringLiteral("Not Online")}));
    EXPECT_TRUE(services.posts.isEmpty());

    online = true;
    profile = false;
    child<QPushButton>("BtnSpotNow")->click();
    // Without a POTA profile the target moves to WWFF, and only the PnP post goes out.
    EXPECT_TRUE(child<QRadioButton>("rbTargetWWFF")->isChecked());
    EXPECT_EQ(child("stError")->text(), QStringLiteral("No POTA Profile, WWFF only spot possible"));
    EXPECT_EQ(services.posts, QStringList{QStringLiteral("PnP WWFF|VKFF-0001|QRV IN 15M [Tolvar]")});

    services.posts.clear();
    dlg.dialogs.clear();
    type("EditCallSign", QString());
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("No CallSign set...."));
    // A missing callsign is caught before any confirmation dialog is shown.
    EXPECT_TRUE(dlg.dialogs.isEmpty());

    type("EditCallSign", QStringLiteral("VK1AB"));
    settings().srPnpAPIKey.clear();
    dlg.answer(ModalResult::mrCancel);
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Missing API Key")});
    // Cancelling the missing-key dialog ends the spot, and nothing is posted.
    EXPECT_TRUE(services.posts.isEmpty());

    dlg.dialogs.clear();
    child<QCheckBox>("cbCQGMAOnly")->setChecked(true);
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Missing CQGMA Credentials")});
    settings().srGMAUName = QStringLiteral("gma");
    settings().srGMAPWord = QStringLiteral("pw");
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_EQ(dlg.captions().last(), QStringLiteral("Spot to CQGMA"));
    // The CQGMA post sends the WWFF reference and the frequency in kHz, and CQGMA-only is cleared
    // afterwards.
    EXPECT_EQ(services.posts, QStringList{QStringLiteral("GMA VKFF-0001|7144")});
    EXPECT_FALSE(child<QCheckBox>("cbCQGMAOnly")->isChecked());

    // A placeholder park passes "FF-" but is no WWFF park for the cluster.
    services.posts.clear();
    dlg.dialogs.clear();
    auto *list = child<QComboBox>("IB_LCParkList");
    const int charlie = list->findText(QStringLiteral("Charlie (VKFF-0000)"));
    ASSERT_GE(charlie, 0);
    list->setCurrentIndex(charlie);
    window->IB_LCParkListCloseUp(charlie);
    ASSERT_EQ(window->parkId(), QStringLiteral("VKFF-0000"));
    child<QCheckBox>("cbCQGMAOnly")->setChecked(true);
    child<QPushButton>("BtnSpotNow")->click();
    // VKFF-0000 is refused before any dialog or post.
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("Not a WWFF Park"));
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_TRUE(services.posts.isEmpty());
}

TEST_F(JS8SpotsTest, SpotNowAndFiveTimerTicksGiveFourRepeatsAndTheOffLine)
{
    prepareSpot(false);
    auto *logBox = child<QCheckBox>("cbLogAsContact");
    logBox->setChecked(true);
    child<QCheckBox>("cbUseTimer")->setChecked(true);
    // Checking the timer clears log-as-contact and shows the interval choice.
    EXPECT_FALSE(logBox->isChecked()) << "checking the timer unchecks it";
    EXPECT_FALSE(child<QGroupBox>("rgSpotInterval")->isHidden());
    logBox->setChecked(true);
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_FALSE(child<QCheckBox>("cbLogAsContact")->isChecked()) << "a timed spot is no contact";
    ASSERT_TRUE(window->spotTimer()->isActive());
    EXPECT_EQ(window->spotTimer()->interval(), 180000);
    EXPECT_TRUE(dlg.dialogs[0].lines.contains(QStringLiteral("Auto Timer is ON     ")));
    EXPECT_EQ(services.posts.size(), 2);
    // WD=5 is the number of timed spots still allowed, and the next spot is due three minutes
    // after the fixed 10:00:00.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Auto Spot Timer: ON; WD=5; Next Spot in 3 minutes: at 10:03:00 o'clock")));

    services.posts.clear();
    for (int tick = 0; tick < 5; ++tick)
        window->SpotTimerTimer();
    // Four ticks repeat both posts, giving 8. The fifth tick finds WD at 0 and switches the timer
    // off instead of posting.
    EXPECT_EQ(services.posts.size(), 8) << "four repeats of two posts";
    EXPECT_EQ(dlg.dialogs.size(), 1) << "repeats ask nothing";
    EXPECT_FALSE(child<QCheckBox>("cbUseTimer")->isChecked());
    EXPECT_EQ(child("stError")->text(), QStringLiteral("Auto Spot Timer Disabled: WD=0"));
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              (QStringList{QStringLiteral("Auto Spot Timer: OFF; WD=0"), QString(29, QLatin1Char('-'))}));
    // Five recorded spots: the first one plus the four repeats.
    EXPECT_EQ(spotRows(), 5);
    window->SpotTimerTimer();
    // A tick after the timer is off only shows the disabled status.
    EXPECT_EQ(child("stError")->text(), QStringLiteral("Auto Spot Timer Disabled"));
    EXPECT_EQ(services.posts.size(), 8);
}

TEST_F(JS8SpotsTest, ATickOrClickDuringAPostStartsNoSecondSpot)
{
    prepareSpot(true);
    // Fires a timer tick and a Spot Now click while the POTA post is in progress. Both must be
    // ignored, so nothing is counted down, asked, posted or recorded twice.
    services.duringPost = [this] {
        window->SpotTimerTimer();
        window->BtnSpotNowClick();
    };
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_EQ(services.posts.size(), 2);
    EXPECT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(window->autoWD(), 5);
    EXPECT_EQ(spotRows(), 1);
}

TEST_F(JS8SpotsTest, CancellingTheConfirmationDisarmsTheTimer)
{
    prepareSpot(true);
    // The scripted dialog answers Cancel to the confirmation, so the armed timer is switched off
    // and nothing is sent.
    dlg.answer(ModalResult::mrCancel);
    child<QPushButton>("BtnSpotNow")->click();
    EXPECT_FALSE(window->spotTimer()->isActive());
    EXPECT_EQ(child("stError")->text(), QStringLiteral("Auto Spot Timer Disabled"));
    EXPECT_TRUE(services.posts.isEmpty());
    EXPECT_EQ(spotRows(), 0);
}

TEST_F(JS8SpotsTest, CheckSettingsReportsParksProfileAndSetsTheTarget)
{
    prepareSpot(false);
    profile = false;
    // The check reports a warning that holds the name from getVKName. Without a profile it moves
    // the target to WWFF and sets the QRP WWFF flag.
    window->BitBtn2Click();
    ASSERT_EQ(dlg.captions(), QStringList{QStringLiteral("Check Park and Profile")});
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtWarning);
    EXPECT_TRUE(dlg.dialogs[0].lines.contains(QStringLiteral("Name: Bob")));
    EXPECT_TRUE(dlg.dialogs[0].lines.contains(QStringLiteral("Has no POTA profile ... spotting to POTA is NOT possible      ")));
    EXPECT_TRUE(child<QRadioButton>("rbTargetWWFF")->isChecked());
    EXPECT_TRUE(window->qrpWwff());
}

TEST_F(JS8SpotsTest, AFailedParkCheckGoesToTheErrorHandlerWithoutTheReport)
{
    prepareSpot(false);
    // The window is rebuilt after the hook changes. The exception must reach the error handler,
    // whose text lands in the log, and no check report is shown.
    hooks.isValidVKFF = [](const QString &) -> bool { throw AppError(QStringLiteral("Check failed: no route")); };
    delete window;
    window = new TJS8Spots(conn, nullptr, hooks);
    child<QPushButton>("BitBtn2")->click();
    EXPECT_FALSE(dlg.captions().contains(QStringLiteral("Check Park and Profile")));
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Check failed: no route")));
}

TEST_F(JS8SpotsTest, AParkHandedOverByReferenceOrIdIsChosen)
{
    open();
    // Choosing a park by id clears the callsign field when it holds the user's own callsign.
    window->SetPark(3);
    EXPECT_EQ(window->parkId(), QStringLiteral("VKFF-0000"));
    EXPECT_EQ(child<QLineEdit>("EditCallSign")->text(), QString()) << "the own callsign makes room";
    // A POTA reference finds Delta and switches the region label to AU-VI.
    window->setPark(QStringLiteral("VK-0001"));
    EXPECT_EQ(window->parkId(), QStringLiteral("VKFF-0004"));
    EXPECT_EQ(child("stRegion")->text(), QStringLiteral(" AU-VI "));
    window->fillActivator(QStringLiteral("VK3XY"), QStringLiteral("7.15"), QStringLiteral("CW"));
    EXPECT_EQ(message(), QStringLiteral("@APRSIS CMD :SMSGTE-PP:VK3XY WWFF VKFF-0004 7.15 CW QRV IN 15M"));
    IJS8SpotsWindow *handed = window;
    settings().srDefRegion = QStringLiteral("AU-NS"); // as "Spot this Park" sets it first
    // SetPark through the window interface, with an id and a region, goes back to Bravo in AU-NS.
    handed->SetPark(1, QStringLiteral("AU-NS"));
    EXPECT_EQ(window->parkId(), QStringLiteral("VKFF-0002"));
    EXPECT_EQ(child("stRegion")->text(), QStringLiteral(" AU-NS "));
    SpotBuilderFill fill;
    fill.beach = QStringLiteral("Manly");
    fill.heading = QStringLiteral("Beach Only Spot");
    fill.beachOnly = true;
    fill.callsign = QStringLiteral("VK4QQ");
    fill.freq = QStringLiteral("14.244");
    fill.mode = QStringLiteral("SSB");
    // A beach-only fill keeps the park, hides the POTA image and shows Image5, and takes callsign,
    // frequency and mode into the message.
    handed->fillFromSpot(fill);
    EXPECT_EQ(child<QLineEdit>("EditBeach")->text(), QStringLiteral("Manly"));
    EXPECT_TRUE(child<QToolButton>("Image3")->isHidden());
    EXPECT_FALSE(child<QToolButton>("Image5")->isHidden());
    EXPECT_EQ(message(), QStringLiteral("@APRSIS CMD :SMSGTE-PP:VK4QQ WWFF VKFF-0002 14.244 SSB QRV IN 15M"));
    window->setBeach(QStringLiteral("Bondi"));
    // setBeach keeps the heading set by the fill. BitBtn3 clears the beach and restores the
    // park-and-beach heading.
    EXPECT_EQ(child("Label14")->text(), QStringLiteral("Beach Only Spot"));
    EXPECT_FALSE(child<QToolButton>("Image2")->isHidden());
    child<QToolButton>("BitBtn3")->click();
    EXPECT_EQ(child<QLineEdit>("EditBeach")->text(), QString());
    EXPECT_EQ(child("Label14")->text(), QStringLiteral("Park and Beach Spotting"));
}

TEST_F(JS8SpotsTest, JS8SpotsPictureShowsTheFormAndTheRedStatus)
{
    open();
    type("EditCallSign", QString()); // an incomplete message shows the red status
    window->move(20, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(150);
    QImage picture;
    // On xcb the whole screen is grabbed and cut to the frame. Elsewhere the widget renders
    // itself.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen())
        picture = window->screen()->grabWindow(0).toImage().copy(window->frameGeometry());
    else
        picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.height(), 360);
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
        for (int x = 0; x < picture.width() && !red; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Any strongly red pixel counts as the red status: red above 200, green and blue below
            // 60.
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(red);
    // TOLVAR_PICTURE_DIR chooses where the picture is saved. Otherwise it goes under the build
    // folder, named after the platform.
    const QString folder = qEnvironmentVariable("TOLVAR_PICTURE_DIR", QStringLiteral(QT_TESTCASE_BUILDDIR "/pictures"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("SpotBuilder-%1.png").arg(QGuiApplication::platformName()));
    ASSERT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST_F(JS8SpotsTest, SpotNowReachesTheServicesThroughTheProgramsPosting)
{
    HttpFake fake(HttpFake::Scheme::Https);
    ASSERT_TRUE(fake.isListening());
    fake.setReply("POST", "/spot", 200, "[]");
    fake.setReply("POST", "/api/SPOT", 200, "ok");
    {
        // The services' addresses are platform values: the window reads them as it opens.
        QSettings system(box.systemFile(), QSettings::IniFormat);
        system.setValue(QStringLiteral("Platform/PnPBaseUrl"), fake.baseUrl());
        system.setValue(QStringLiteral("Platform/PotaApiBaseUrl"), fake.baseUrl());
        system.setValue(QStringLiteral("Platform/CAFile"), testCert().certFile);
    }
    // Without the recording sender, the window posts through the program's own HTTPS code to the
    // fake, trusting its certificate through the CAFile setting.
    hooks.services = nullptr;
    prepareSpot(false);
    auto *comment = child<QComboBox>("cbComment");
    comment->setEditText(QStringLiteral("say \"hi\""));
    emit comment->lineEdit()->editingFinished();
    child<QPushButton>("BtnSpotNow")->click();
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0).path, QByteArray("/spot"));
    EXPECT_EQ(fake.requests().at(0).body,
              QByteArray("{\"activator\":\"VK1AB\",\"spotter\":\"VK2ME\",\"frequency\":\"7144\",\"reference\":\"VK-0010\","
                         "\"mode\":\"SSB\",\"source\":\"Web\",\"comments\":\"say \\\"hi\\\" [Tolvar]\"}"));
    EXPECT_EQ(fake.requests().at(1).path, QByteArray("/api/SPOT"));
    EXPECT_EQ(fake.requests().at(1).body,
              QByteArray("{\"actClass\":\"WWFF\",\"actCallsign\":\"VK1AB\",\"freq\":\"7.144\",\"actSite\":\"VKFF-0001\","
                         "\"mode\":\"SSB\",\"comments\":\"say \\\"hi\\\" [Tolvar]\",\"userID\":\"me\",\"APIKey\":\"key\"}"));
    EXPECT_EQ(spotRows(), 1);
    // The API key value must never appear in any log line.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("\"key\""))) << line.toStdString();
}

} // namespace
