// The Preferences window offscreen over a real embedded database and the real settings file:
// its tabs and captions, Save into the store and the keyring, Cancel, the bad port, the folder
// pickers, the favourites grid, the SOTA reset and the test mail through a loopback server.
#include "FakeToolWindows.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmtpPeer.h"
#include "TempDb.h"
#include "TestCert.h"
#include "WindowLayout.h"
#include "core/Desktop.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/DesktopQt.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "app/Preferences.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/Db.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// Returns the whole file as bytes, or empty if it cannot be opened, as when nothing was ever
// saved.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a sandboxed settings file and keyring, scripted message dialogs, a preset folder
// chooser and a fresh embedded database. Members are built in declaration order, so the sandbox
// exists before the fakes and the database. The db handle is declared after tdb, so it is
// destroyed first.
class PreferencesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog and file-chooser seams are pointed at the fakes before any window is built,
        // so no real modal dialog blocks a test.
        setDialogPresenter(&dlg);
        setFileChooser(&files);
        db = tdb.open(QStringLiteral("prefs-window"));
        // Loads the defaults and any sandbox file first. The fields below are then overwritten
        // with known values that the tests compare against.
        Read_Registry(settings());
        TSettings &s = settings();
        s.srCallSign = QStringLiteral("VK1OLD");
        s.srPnpAPIKey = QStringLiteral("Old-Api-Key");
        s.srSMTPPWord = QStringLiteral("Old-Smtp-Pass");
        s.srGMAPWord = QStringLiteral("Old-Gma-Pass");
        s.srQRZKey = QStringLiteral("Old-Qrz-Key");
        s.irLogPort = 2333;
        // 120000 ms is 2 minutes, which the first test expects to show as rbSpotRefresh2. An
        // nSpotAge of 60 likewise selects rbSpotAge60.
        s.irSpotRefresh = 120000;
        s.nSpotAge = 60;
        s.drLastSOTAExport = QDateTime(QDate(2024, 7, 8), QTime(10, 11, 12));
    }
    void TearDown() override
    {
        // Cleared so the global seams never point at fixture members after those members are
        // destroyed.
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
    }

    // Finds a descendant of type W by object name. A missing child is reported under its name as a
    // non-fatal failure.
    template<class W>
    static W *child(const QWidget &w, const char *name)
    {
        W *c = w.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Replaces the whole text through key events, so textEdited fires as it would when a user
    // types, which setText does not do.
    static void retype(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    PresetFileChooser files;
    TempDb tdb;
    QSqlDatabase db;
};

TEST_F(PreferencesWindow, TabsCaptionsAndMaskedSecrets)
{
    TPreferences w(db);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Tolvar Preferences");
    EXPECT_TRUE(w.isModal());
    auto *tabs = child<QTabWidget>(w, "PageControl1");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    // In Qt, "&&" in a tab or button text shows as a single "&". A lone "&", as in "&Help", marks
    // a mnemonic.
    EXPECT_EQ(titles,
              (QStringList{"Paths && Settings", "Spotting", "CQ GMA", "Error Reporting", "Favourites", "Data"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    const QPair<const char *, const char *> buttons[] = {
        {"BtnSave", "Save && Close"}, {"BtnCancel", "Cancel"},   {"BtnHelp", "&Help"},
        {"BtnTestSend", "Test Send"}, {"BtnResetSOTA", "Reset"},
    };
    for (const auto &[name, text] : buttons)
        EXPECT_EQ(child<QPushButton>(w, name)->text(), QString::fromLatin1(text)) << name;
    const QPair<const char *, const char *> groups[] = {
        {"rgAutoSpot", "Auto Spot Timer Minutes"},
        {"rgSpotAge", "Spots History Minutes"},
        {"rgSpotRefresh", "Spots Refresh Minutes"},
        {"rgEmailSettings", "Email Settings"},
        {"rgLogSource", "Log Source"},
    };
    for (const auto &[name, title] : groups)
        EXPECT_EQ(child<QGroupBox>(w, name)->title(), QString::fromLatin1(title)) << name;
    // The first two radio buttons follow from the irSpotRefresh and nSpotAge values set in SetUp.
    EXPECT_TRUE(child<QRadioButton>(w, "rbSpotRefresh2")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, "rbSpotAge60")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, "rbAutoSpot6")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, "EditCallsign")->text(), "VK1OLD");
    EXPECT_EQ(child<QCheckBox>(w, "chkEnhanceComments")->toolTip(), "Install park comments during conversion");
    EXPECT_TRUE(child<QCheckBox>(w, "chkAutoFavourites")->isHidden());

    // Secrets masked, each with a toggle that shows it.
    const QPair<const char *, QString> secrets[] = {
        {"EditAPIKey", QStringLiteral("Old-Api-Key")},
        {"EditCQGMAPWord", QStringLiteral("Old-Gma-Pass")},
        {"EditSMTPPWord", QStringLiteral("Old-Smtp-Pass")},
        {"EditQRZKey", QStringLiteral("Old-Qrz-Key")},
    };
    for (const auto &[name, value] : secrets) {
        QLineEdit *edit = child<QLineEdit>(w, name);
        EXPECT_EQ(edit->text(), value) << name;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
        // Each secret edit owns an action named after it with "Show" appended. Triggering it twice
        // turns Password into Normal and back again.
        QAction *show = edit->findChild<QAction *>(QString::fromLatin1(name) + QStringLiteral("Show"));
        ASSERT_NE(show, nullptr) << name;
        show->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << name;
        show->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
    }
    // The folder fields are read-only, so they change only through the picker.
    for (const char *name : {"ImportDir", "DataDir", "ExportDir"})
        EXPECT_TRUE(child<QLineEdit>(w, name)->isReadOnly()) << name;
    EXPECT_EQ(child<QDateEdit>(w, "dtpSOTADate")->date(), QDate(2024, 7, 8));
    EXPECT_EQ(child<QTimeEdit>(w, "dtpSOTATime")->time(), QTime(10, 11, 12));
    EXPECT_EQ(child<QLabel>(w, "lblNames")->text(), " 0 ");
    EXPECT_EQ(child<QLabel>(w, "lblLatestQSO")->text(), " 30.12.1899 ");
}

// The services' switches come from the list the program installs: each on its page with its
// caption, named after its stored value; one without a variable of its own is stored as well.
TEST_F(PreferencesWindow, ServiceSwitchesComeFromTheInstalledList)
{
    // Each entry gives the stored key, the default, the caption and the page. An empty page puts
    // the box on TabSheet2, while "CQ GMA" puts it on TabSheet3. The box name is "chk" plus the
    // last part of the key, so "Desktop/GetTestSpots" gives chkGetTestSpots.
    setServiceSwitches({{QStringLiteral("Desktop/GetPOTASpots"), true, QStringLiteral("Retrieve POTA Spots"), {}},
                        {QStringLiteral("Desktop/GetCQGMASpots"), false, QStringLiteral("Retrieve CQGMA Spots"),
                         QStringLiteral("CQ GMA")},
                        {QStringLiteral("Desktop/GetTestSpots"), false, QStringLiteral("Retrieve Test Spots"), {}}});
    settings().brGetPOTASpots = true;
    settings().brGetCQGMASpots = false;
    {
        // The inner scope destroys the window before the store is read again.
        TPreferences w(db);
        w.show();
        struct Case
        {
            const char *name, *caption, *page;
            bool checked;
        };
        const Case cases[] = {
            {"chkGetPOTASpots", "Retrieve POTA Spots", "TabSheet2", true},
            {"chkGetCQGMASpots", "Retrieve CQGMA Spots", "TabSheet3", false},
            {"chkGetTestSpots", "Retrieve Test Spots", "TabSheet2", false},
        };
        for (const Case &c : cases) {
            QCheckBox *box = child<QCheckBox>(w, c.name);
            EXPECT_EQ(box->text(), QString::fromLatin1(c.caption)) << c.name;
            EXPECT_TRUE(child<QWidget>(w, c.page)->isAncestorOf(box)) << c.name;
            EXPECT_EQ(box->isChecked(), c.checked) << c.name;
        }
        // Each click toggles its box: the test switch turns on and the POTA switch turns off.
        child<QCheckBox>(w, "chkGetTestSpots")->click();
        child<QCheckBox>(w, "chkGetPOTASpots")->click();
        QTest::mouseClick(child<QPushButton>(w, "BtnSave"), Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // The list is emptied before reading, so the test switch is found through settingFlag by its
    // key alone.
    setServiceSwitches({});
    TSettings loaded;
    Read_Registry(loaded);
    EXPECT_FALSE(loaded.brGetPOTASpots);
    // The default passed is false, so true can only come from the stored value.
    EXPECT_TRUE(settingFlag(loaded, QStringLiteral("Desktop/GetTestSpots"), false));
}

// Values changed in the controls, saved: the settings file and the keyring hold them, the
// window closes with OK and its position is stored.
TEST_F(PreferencesWindow, SaveWritesTheStore)
{
    TPreferences w(db);
    w.show();
    retype(child<QLineEdit>(w, "EditCallsign"), QStringLiteral("VK2NEW"));
    retype(child<QLineEdit>(w, "EditAPIKey"), QStringLiteral("New-Api-Key"));
    retype(child<QLineEdit>(w, "EditSMTPPWord"), QStringLiteral("New-Smtp-Pass"));
    retype(child<QLineEdit>(w, "EditLogPort"), QStringLiteral("4555"));
    child<QCheckBox>(w, "chkSendNamesToPnP")->click();
    child<QCheckBox>(w, "chkInsertDummy")->click();
    child<QRadioButton>(w, "rbSpotRefresh3")->click();
    child<QRadioButton>(w, "rbSpotAge90")->click();
    child<QRadioButton>(w, "rbEmailNone")->click();
    // Captured after the clicks: settings() keeps its old values until Save, so each stored flag
    // must be the opposite of these.
    const bool namesBefore = settings().brSendNamesToPnP;
    const bool dummyBefore = settings().brInsertDummy;

    QTest::mouseClick(child<QPushButton>(w, "BtnSave"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dlg.dialogs.isEmpty());

    TSettings loaded;
    Read_Registry(loaded);
    EXPECT_EQ(loaded.srCallSign, "VK2NEW");
    EXPECT_EQ(loaded.srPnpAPIKey, "New-Api-Key");
    EXPECT_EQ(loaded.srSMTPPWord, "New-Smtp-Pass");
    EXPECT_EQ(loaded.irLogPort, 4555);
    // rbSpotRefresh3 stores 3 minutes in milliseconds: 3 × 60000 = 180000.
    EXPECT_EQ(loaded.irSpotRefresh, 180000);
    EXPECT_EQ(loaded.irEurekaEmail, 0);
    EXPECT_EQ(loaded.brSendNamesToPnP, !namesBefore);
    EXPECT_EQ(loaded.brInsertDummy, !dummyBefore);
    EXPECT_EQ(settings().nSpotAge, 90);
    // The API key is stored in the sandbox keyring under its settings key, while the plain file
    // must contain neither of the new secrets.
    EXPECT_EQ(box.secrets.read(QStringLiteral("Desktop/APIKey")),
              std::optional<QString>(QStringLiteral("New-Api-Key")));
    const QByteArray file = fileText(box.userFile());
    EXPECT_FALSE(file.contains("New-Api-Key"));
    EXPECT_FALSE(file.contains("New-Smtp-Pass"));
    auto qs = openSettingsStore();
    // Saving also records the window's geometry under a key made from its caption.
    EXPECT_TRUE(qs->contains(QStringLiteral("Forms/Tolvar Preferences/FormWidth")));
}

// Cancel (the button or Esc) leaves the settings and the store as they were.
TEST_F(PreferencesWindow, CancelChangesNothing)
{
    // The same edits are made twice: closed once with the Cancel button and once with Esc, and
    // both must reject.
    for (bool escape : {false, true}) {
        // The snapshot is taken fresh each round, so the Esc round compares against whatever the
        // first round left.
        const PreferenceValues before = preferenceValuesOf(settings());
        TPreferences w(db);
        w.show();
        retype(child<QLineEdit>(w, "EditCallsign"), QStringLiteral("VK3CAN"));
        retype(child<QLineEdit>(w, "EditQRZKey"), QStringLiteral("Cancelled-Key"));
        child<QCheckBox>(w, "chkTestMode")->click();
        child<QRadioButton>(w, "rbLogSourcePOTA")->click();
        child<QRadioButton>(w, "rbSpotRefresh1")->click();
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(w, "BtnCancel"), Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Rejected) << escape;
        EXPECT_FALSE(w.isVisible()) << escape;
        EXPECT_EQ(preferenceValuesOf(settings()), before) << escape;
        // No save ran, so the sandbox file was never created.
        EXPECT_FALSE(QFile::exists(box.userFile())) << escape;
        EXPECT_FALSE(box.secrets.read(QStringLiteral("Desktop/QRZKey"))) << escape;
        EXPECT_TRUE(dlg.dialogs.isEmpty()) << escape;
    }
}

// A bad Log Port: a message, nothing saved, the window stays open.
TEST_F(PreferencesWindow, ABadPortKeepsTheWindowOpen)
{
    TPreferences w(db);
    w.show();
    retype(child<QLineEdit>(w, "EditCallsign"), QStringLiteral("VK4BAD"));
    // 70000 is above 65535, the largest TCP port number. The test expects one "Invalid Log Port"
    // message, with nothing stored.
    retype(child<QLineEdit>(w, "EditLogPort"), QStringLiteral("70000"));
    QTest::mouseClick(child<QPushButton>(w, "BtnSave"), Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dlg.captions(), QStringList{QStringLiteral("Invalid Log Port")});
    EXPECT_EQ(settings().srCallSign, "VK1OLD");
    EXPECT_FALSE(QFile::exists(box.userFile()));

    // Correcting only the port lets the same window save both fields, which shows the failed Save
    // discarded nothing that was typed.
    retype(child<QLineEdit>(w, "EditLogPort"), QStringLiteral("7000"));
    QTest::mouseClick(child<QPushButton>(w, "BtnSave"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(settings().srCallSign, "VK4BAD");
    EXPECT_EQ(settings().irLogPort, 7000);
}

// The button at the end of a folder field and a double-click on it both open the picker; the
// folder goes into the field and the variable at once, and Cancel of the window keeps it.
TEST_F(PreferencesWindow, FolderPickersFillTheFieldAtOnce)
{
    TPreferences w(db);
    w.show();
    QLineEdit *import = child<QLineEdit>(w, "ImportDir");
    const QString picked = box.root() + QStringLiteral("/picked-import");
    // The fake chooser answers the next request with this path.
    files.setNextFolder(picked);
    import->findChild<QAction *>(QStringLiteral("ImportDirButton"))->trigger();
    EXPECT_EQ(import->text(), picked);
    // The setting changes at once, before any Save.
    EXPECT_EQ(settings().srImportDir, picked);

    QLineEdit *exportDir = child<QLineEdit>(w, "ExportDir");
    const QString pickedExport = box.root() + QStringLiteral("/picked-export");
    files.setNextFolder(pickedExport);
    // A double-click on the field opens the picker too.
    QTest::mouseDClick(exportDir, Qt::LeftButton);
    EXPECT_EQ(exportDir->text(), pickedExport);
    // The fake records the requests in order, each with its title.
    ASSERT_EQ(files.requests.size(), 2);
    EXPECT_EQ(files.requests[0].title, "Import Directory");
    EXPECT_EQ(files.requests[1].title, "Export Folder");

    // The picked folder survives Cancel because it was written into settings when chosen, yet the
    // settings file is still not written.
    QTest::mouseClick(child<QPushButton>(w, "BtnCancel"), Qt::LeftButton);
    EXPECT_EQ(settings().srExportDir, pickedExport);
    EXPECT_FALSE(QFile::exists(box.userFile()));
}

// The real folder dialog behind the pickers: its caption, guidance line and starting folder;
// the folder chosen, or nothing when cancelled.
TEST(PreferencesFolderDialog, ShowsTheRequestAndAnswersTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Logs")));
    FileRequest request;
    request.title = QStringLiteral("Import Directory");
    request.prompt =
        QStringLiteral("Browse to and select a default folder used as a source for file import operations.");
    request.folder = dir.path();
    for (bool accept : {true, false}) {
        bool shown = false;
        // Queued with zero delay, so it runs inside the modal loop that chooseFolder starts. If no
        // QFileDialog is active, it returns and shown stays false, which fails the check below.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            EXPECT_EQ(dialog->windowTitle(), request.title);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            auto *prompt = dialog->findChild<QLabel *>(QStringLiteral("FolderPrompt"));
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->text(), request.prompt);
            if (accept) {
                // Selects the Logs subfolder made above.
                dialog->selectFile(dir.filePath(QStringLiteral("Logs")));
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        QtFileChooser chooser;
        const QString answer = chooser.chooseFolder(request);
        EXPECT_TRUE(shown) << accept;
        if (accept) {
            // Canonical paths keep symlinks in the temporary directory from causing a mismatch.
            EXPECT_EQ(QDir(answer).canonicalPath(), QDir(dir.filePath(QStringLiteral("Logs"))).canonicalPath());
        } else {
            EXPECT_TRUE(answer.isEmpty());
        }
    }
}

TEST_F(PreferencesWindow, ResetShowsTheNewSotaExportDate)
{
    // One spot row gives the reset a latest time to work from.
    DbQuery(db, QStringLiteral(
                    "INSERT INTO SPOTS (ID, SDATE, WWFFID, POTAID) VALUES (1, '2024-03-05 06:07:08', 'SOTA', 'SOTA')"))
        .exec();
    TPreferences w(db);
    w.show();
    // Queues OK as the answer to the confirmation the reset shows.
    dlg.answer(ModalResult::mrOk);
    QTest::mouseClick(child<QPushButton>(w, "BtnResetSOTA"), Qt::LeftButton);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Reset SOTA Export")});
    // The expected point is one day before the spot's SDATE at the same time of day, both in the
    // controls and in settings().
    EXPECT_EQ(child<QDateEdit>(w, "dtpSOTADate")->date(), QDate(2024, 3, 4));
    EXPECT_EQ(child<QTimeEdit>(w, "dtpSOTATime")->time(), QTime(6, 7, 8));
    EXPECT_EQ(settings().drLastSOTAExport, QDateTime(QDate(2024, 3, 4), QTime(6, 7, 8)));
    EXPECT_TRUE(child<QDateEdit>(w, "dtpSOTADate")->isReadOnly());
}

TEST_F(PreferencesWindow, FavouritesGridOrdersAndRemoves)
{
    // Inserted with Booderee first, the reverse of the order the grid is expected to show.
    insertTestPark(db, 1, "VK", "VKFF-0002", "AU-0002", "Booderee");
    insertTestPark(db, 2, "VK", "VKFF-0001", "AU-0001", "Abercrombie");
    DbQuery(db, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y'")).exec();
    // A tally row for Abercrombie only, which fills its Last ACT and QSOs cells.
    DbQuery(db, QStringLiteral("INSERT INTO ACTTALLY (ID, WWFFID, POTAID, PNAME, ACTDATE, TOTALCONTACTS) "
                               "VALUES (1, 'VKFF-0001', 'AU-0001', 'Abercrombie', '2024-12-31', 12345)"))
        .exec();
    TPreferences w(db);
    w.show();
    auto *grid = child<TvexaGrid>(w, "vexaGrid1");
    FavouritesModel *model = w.favouritesModel();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Name", "WWFFID", "POTAID", "State", "Last ACT", "QSOs"}));
    const QPair<int, int> widths[] = {{FavouritesModel::WWFFID, 60},
                                      {FavouritesModel::POTAID, 55},
                                      {FavouritesModel::VKSTATE, 34},
                                      {FavouritesModel::ACTDATE, 64},
                                      {FavouritesModel::TOTALCONTACTS, 38}};
    // Each column must be at least its design width; fitting may widen it.
    for (const auto &[column, width] : widths)
        EXPECT_GE(grid->horizontalHeader()->sectionSize(column), width) << column;
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(FavouritesModel::PNAME), QHeaderView::Stretch);
    ASSERT_EQ(model->rowCount(), 2);
    expectEveryCellFits(grid); // wider than the design where the text needs it
    EXPECT_EQ(model->rows()[0].name, "Abercrombie");

    // A click on a title orders by it; a second click turns the order round.
    grid->horizontalHeader()->sectionClicked(FavouritesModel::WWFFID);
    EXPECT_EQ(model->rows()[0].name, "Abercrombie");
    grid->horizontalHeader()->sectionClicked(FavouritesModel::WWFFID);
    EXPECT_EQ(model->rows()[0].name, "Booderee");

    QStringList popup;
    for (QAction *a : grid->popupMenu()->actions())
        popup << a->text();
    EXPECT_EQ(popup, (QStringList{"Remove", "Save && Close"}));

    grid->setCurrentIndex(model->index(1, 0)); // Abercrombie
    // The answer is queued before the action, because the confirmation is shown synchronously
    // inside trigger().
    dlg.answer(ModalResult::mrOk);
    w.findChild<QAction *>(QStringLiteral("Remove1"))->trigger();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].lines.value(2), "Abercrombie");
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rows()[0].name, "Booderee");

    // A second confirmed removal empties the grid.
    dlg.answer(ModalResult::mrOk);
    w.findChild<QAction *>(QStringLiteral("Remove1"))->trigger();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(PreferencesWindow, TestSendMailsThroughTheFieldsServer)
{
    SmtpPeer peer;
    // The local SMTP server must start. If it does not, the test stops with the server's error
    // text.
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    TSettings &s = settings();
    // Points the CA file setting at the test certificate.
    s.srCAFile = testCert().certFile;
    s.srBuiltInSMTPLogin = QStringLiteral("tolvar@example.org");
    s.srMakerMailbox = QStringLiteral("maker@example.net");
    TPreferences w(db);
    w.show();
    // Host and port go into one field as "host:port".
    retype(child<QLineEdit>(w, "EditSMTPHost"), peer.host() + QLatin1Char(':') + QString::number(peer.port()));
    retype(child<QLineEdit>(w, "EditSMTPUserID"), peer.user());
    retype(child<QLineEdit>(w, "EditSMTPPWord"), peer.password());
    QTest::mouseClick(child<QPushButton>(w, "BtnTestSend"), Qt::LeftButton);
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("SMTP Email Test Success")});
    EXPECT_EQ(peer.messages().size(), 1);
    EXPECT_TRUE(child<QPushButton>(w, "BtnTestSend")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "BtnSave")->isEnabled());
    // The send used the typed fields without storing them in settings().
    EXPECT_NE(s.srSMTPHost, child<QLineEdit>(w, "EditSMTPHost")->text()) << "the test saved the field";
}

// The main window's "Preferences" command shows the window modally over it, each time a new
// one, freed when it closes; "Help" opens the topic of "Paths && Settings" and nothing on the
// tabs without one.
TEST_F(PreferencesWindow, TheMainWindowsCommandShowsItModallyAndFreesIt)
{
    // Recording fakes for URLs, programs, sound and tool windows, so starting the whole program
    // opens nothing real.
    RecordingUrlOpener urls;
    RecordingProgramLauncher launcher;
    RecordingSoundPlayer sound;
    FakeToolWindowMaker windows;
    setUrlOpener(&urls);
    setProgramLauncher(&launcher);
    setSoundPlayer(&sound);
    setToolWindowMaker(&windows);
    {
        auto qs = openSettingsStore();
        // Stored as "0" and synced before the program starts, so startup reads it from the file.
        qs->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        qs->sync();
    }
    // An empty help page placed where the Help button of the first tab is expected to point.
    const QString helpPage = box.root() + QStringLiteral("/exe/help/1070.html");
    QDir().mkpath(QFileInfo(helpPage).path());
    QFile(helpPage).open(QIODevice::WriteOnly);
    TempDb programDb;
    // Starts the program against its own temporary database. On failure, the message joins any
    // dialog texts it raised.
    StartedProgram started = StartProgram({QStringLiteral("/d=") + programDb.path()});
    ASSERT_NE(started.mainWindow, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *command = started.mainWindow->findChild<QAction *>(QStringLiteral("acnPreferences"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), "&Preferences");

    QList<QPointer<TPreferences>> seen;
    bool modal = false;
    QTimer closer;
    closer.setInterval(10);
    // command->trigger() blocks inside the modal window's event loop, so this timer, firing every
    // 10 ms, drives each window. The seen list makes sure each window is handled only once.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TPreferences *>(QApplication::activeModalWidget());
        if (!w || seen.contains(w))
            return;
        seen << w;
        modal = w->parentWidget() == started.mainWindow;
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        auto *help = w->findChild<QPushButton *>(QStringLiteral("BtnHelp"));
        // Help is clicked on tabs 1, 4 and 5, then on 0. Only tab 0 is expected to open a URL, so
        // each window adds exactly one.
        for (int tab : {1, 4, 5, 0}) {
            tabs->setCurrentIndex(tab);
            QTest::mouseClick(help, Qt::LeftButton);
        }
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    });
    closer.start();
    for (int run = 0; run < 2; ++run)
        command->trigger();
    closer.stop();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(modal);
    // A null QPointer shows that each window was deleted when it closed.
    for (const QPointer<TPreferences> &w : seen)
        EXPECT_TRUE(w.isNull());
    // Two identical URLs, one from tab 0 of each window.
    EXPECT_EQ(urls.urls, QList<QUrl>(2, QUrl::fromLocalFile(QFileInfo(helpPage).absoluteFilePath())));

    // The program's objects are deleted by hand, then every seam is reset.
    delete started.mainWindow;
    delete started.dataModule;
    setToolWindowMaker(nullptr);
    setUrlOpener(nullptr);
    setProgramLauncher(nullptr);
    setSoundPlayer(nullptr);
}

// A picture of the window, saved into the build folder (or TOLVAR_SCREENSHOT_DIR) for a person
// to look at; under Xvfb taken from the screen as the user would see it.
TEST_F(PreferencesWindow, ScreenshotOfTheWindow)
{
    TPreferences w(db);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *tabs = child<QTabWidget>(w, "PageControl1");
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    // One picture of each tab.
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // Gives the newly current tab 100 ms to paint before it is grabbed.
        QTest::qWait(100);
        QImage picture;
        // The offscreen platform has no screen to read, so the widget renders itself. Otherwise
        // the frame rectangle, border included, is read from the screen.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            picture = w.grab().toImage();
        } else {
            QScreen *screen = w.screen();
            ASSERT_NE(screen, nullptr);
            const QRect r = w.frameGeometry();
            picture = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        }
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), w.width());
        QSet<QRgb> colours;
        // Samples every fifth pixel in both directions. More than 3 distinct colours shows the
        // picture is not blank or flat.
        for (int y = 0; y < picture.height(); y += 5)
            for (int x = 0; x < picture.width(); x += 5)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 3) << tab;
        // What the user sees: the controls inside the window, none over another, their texts whole.
        {
            SCOPED_TRACE(tab);
            EXPECT_GT(expectControlsShownWhole(&w), 3);
        }
        // Tab 0 gets the plain name and tab n gets n + 1, so the second tab gives
        // preferences-window-tab2.png.
        const QString name = tab == 0 ? QStringLiteral("preferences-window.png")
                                      : QStringLiteral("preferences-window-tab%1.png").arg(tab + 1);
        const QString path =
            QDir(dir.isEmpty() ? QStringLiteral(TOLVAR_BINARY_DIR) : QString::fromLocal8Bit(dir)).filePath(name);
        ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
        // A PNG over 1000 bytes rules out an empty or near-empty image.
        EXPECT_GT(QFileInfo(path).size(), 1000);
        std::cout << "Preferences window picture: " << path.toStdString() << std::endl;
    }
}

} // namespace
