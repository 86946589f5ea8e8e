// What the Preferences window does beside drawing, on a real embedded database, the real
// settings file with an in-memory keyring, and a real SMTP server on loopback.
#include "CaseTable.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmtpPeer.h"
#include "TempDb.h"
#include "TestCert.h"
#include "app/PreferencesModel.h"
#include "core/Reg.h"
#include "core/Utils.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/CrashReport.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file can't be opened, so a settings file that was never written
// reads as empty here instead of failing the test.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Values are bound by position under the names P0, P1 and so on, so the SQL must use :P0, :P1 in
// list order; the result of exec is not checked, and a bad statement only shows in later
// expectations.
void exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral("P%1").arg(i), values.at(i));
    q.exec();
}

// Every control with a value of its own, none of them the default.
PreferenceValues changedValues(const SettingsSandbox &box)
{
    PreferenceValues v;
    // The folders sit under the sandbox root, so a round trip through Save never names a real
    // folder.
    v.importDir = box.root() + QStringLiteral("/in");
    v.dataDir = box.root() + QStringLiteral("/docs");
    v.exportDir = box.root() + QStringLiteral("/out");
    v.callSign = QStringLiteral("VK2XYZ");
    v.name = QStringLiteral("Jo");
    v.email = QStringLiteral("jo@example.net");
    v.coordName = QStringLiteral("Paul");
    v.coordEmail = QStringLiteral("paul@example.org");
    v.promptReview = false;
    v.testMode = false;
    v.checkParksOnStart = false;
    v.useThreads = true;
    v.appCheck = true;
    v.alias = QStringLiteral("PX");
    v.pnpUser = QStringLiteral("jo-pnp");
    v.pnpApiKey = QStringLiteral("Pnp-Key-1234");
    // These are item indices, not minutes: per the group cases, auto-spot item 2 is 540000 ms,
    // history item 1 is 60 and refresh item 2 is 180000 ms.
    v.autoSpotItem = 2;
    v.historyItem = 1;
    v.refreshItem = 2;
    // Each switch is the opposite of the default installed in SetUp, so a Save that ignored any
    // one of them would fail the round trip, including GetTestSpots, which has no variable of its
    // own.
    v.switches = {{QStringLiteral("Desktop/GetPnPSpots"), false},
                  {QStringLiteral("Desktop/GetPOTASpots"), false},
                  {QStringLiteral("Desktop/GetCQGMASpots"), true},
                  {QStringLiteral("Desktop/GetTestSpots"), true}};
    v.gmaUser = QStringLiteral("jo-gma");
    v.gmaPassword = QStringLiteral("Gma-Pass-77");
    v.smtpHost = QStringLiteral("mail.example.org");
    v.smtpLogin = QStringLiteral("jo@example.org");
    v.smtpPassword = QStringLiteral("Smtp-Pass-55");
    // Item 1 of Email Settings picks the mail-program send method in the Test Mode test below, and
    // the round trip expects it back as irEurekaEmail 1.
    v.emailSettings = 1;
    v.insertDummy = true;
    v.logSource = 0;
    // The port is kept as typed text, and Save must parse it, which the round trip checks as
    // irLogPort 2444.
    v.logPort = QStringLiteral("2444");
    v.logAddress = QStringLiteral("192.168.1.20");
    v.qrzKey = QStringLiteral("Qrz-Key-9876");
    v.logUDP = true;
    v.logQRZ = true;
    v.sendNamesToPnP = true;
    v.enhanceComments = true;
    return v;
}

// Installs the scripted dialogs and preset folder chooser, opens a temporary database and
// registers the spot switches before each test, then clears every hook and the clock afterwards so
// no fake outlives its test.
class PreferencesModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ScriptedDialogs records each dialog and plain message shown, and replies with whatever
        // answer() set last.
        setDialogPresenter(&dlg);
        setFileChooser(&files);
        // The connection name matters: a second connection under another name is opened later to
        // see committed changes.
        db = tdb.open(QStringLiteral("prefs-model"));
        // The spot sources' switches as the program installs them, and one of a source whose
        // switch has no variable of its own.
        setServiceSwitches({{QStringLiteral("Desktop/GetPnPSpots"), true, QStringLiteral("Retrieve ParksnPeaks Spots"), {}},
                            {QStringLiteral("Desktop/GetPOTASpots"), true, QStringLiteral("Retrieve POTA Spots"), {}},
                            {QStringLiteral("Desktop/GetCQGMASpots"), false, QStringLiteral("Retrieve CQGMA Spots"),
                             QStringLiteral("CQ GMA")},
                            {QStringLiteral("Desktop/GetTestSpots"), false, QStringLiteral("Retrieve Test Spots"), {}}});
    }
    void TearDown() override
    {
        // Clearing the switches keeps this test's list from leaking into tests that run later.
        setServiceSwitches({});
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
        setClock(nullptr);
    }

    // Members are built in declaration order and destroyed in reverse, so the settings sandbox
    // exists before anything else and goes away last.
    SettingsSandbox box;
    ScriptedDialogs dlg;
    PresetFileChooser files;
    TempDb tdb;
    QSqlDatabase db;
};

// ---- saving

// Every control through Save into the settings file and the keyring, and back by a fresh load:
// the secrets only in the keyring, never in the file.
TEST_F(PreferencesModelTest, EveryValueGoesThroughTheStoreAndBack)
{
    // Loading the store into the global settings gives a known starting point, and the ASSERT_NE
    // below then shows the save has something to change.
    Read_Registry(settings());
    const PreferenceValues v = changedValues(box);
    ASSERT_NE(preferenceValuesOf(settings()), v);
    PreferencesModel model(db);
    ASSERT_TRUE(model.save(v));
    // With testMode off and a valid port, a save shows no dialog at all.
    EXPECT_TRUE(dlg.dialogs.isEmpty());

    // A fresh TSettings is filled only from the store, so it holds just what Save wrote and
    // nothing left in memory.
    TSettings loaded;
    Read_Registry(loaded);
    PreferenceValues back = preferenceValuesOf(loaded);
    // The two minutes groups are not stored: they live for the run only.
    EXPECT_EQ(settings().imSpotInterval, 540000);
    EXPECT_EQ(settings().nSpotAge, 60);
    // The loaded copy keeps its own minutes items, so v's items are copied in before comparing
    // everything else.
    back.autoSpotItem = v.autoSpotItem;
    back.historyItem = v.historyItem;
    EXPECT_EQ(back, v);
    // Unlike the two minutes groups, the refresh group is stored: item 2 comes back as 180000 ms.
    EXPECT_EQ(loaded.irSpotRefresh, 180000);
    // The switches under their stored names, with a variable of their own or without.
    EXPECT_FALSE(loaded.brGetPnPSpots);
    EXPECT_TRUE(loaded.brGetCQGMASpots);
    // A switch without its own variable is kept in serviceValues under its key as the text "1",
    // and settingFlag turns that into a bool, using its third argument as the default.
    EXPECT_EQ(loaded.serviceValues.value(QStringLiteral("Desktop/GetTestSpots")), QStringLiteral("1"));
    EXPECT_TRUE(settingFlag(loaded, QStringLiteral("Desktop/GetTestSpots"), false));
    EXPECT_EQ(loaded.irLogPort, 2444);
    EXPECT_EQ(loaded.irEurekaEmail, 1);
    EXPECT_TRUE(loaded.brUseSMTPAuthentication);

    const QByteArray file = fileText(box.userFile());
    ASSERT_FALSE(file.isEmpty());
    // None of the four secrets may appear in the file as its UTF-8 text.
    for (const QString &secret : {v.pnpApiKey, v.gmaPassword, v.smtpPassword, v.qrzKey})
        EXPECT_FALSE(file.contains(secret.toUtf8())) << secret.toStdString();
    // Each secret is paired with the key it must have in the keyring.
    const QPair<const char *, QString> keyring[] = {
        {"Desktop/APIKey", v.pnpApiKey},
        {"Desktop/GMAPWord", v.gmaPassword},
        {"vexaServer/SMTPPWord", v.smtpPassword},
        {"Desktop/QRZKey", v.qrzKey},
    };
    for (const auto &[key, value] : keyring)
        EXPECT_EQ(box.secrets.read(QString::fromLatin1(key)), std::optional<QString>(value)) << key;
    // Plain values are still written to the file under their own names, so the file is known to be
    // the settings just saved.
    EXPECT_TRUE(file.contains("Callsign=VK2XYZ"));
    EXPECT_TRUE(file.contains("UseSMTPAuthentication=1"));
}

// The text typed into Log Port, whether Save accepts it, and the port expected when it does.
struct PortCase
{
    const char *typed;
    bool valid;
    int port;
};

// Used by gtest to show the parameter in failure output, printing just the typed text in quotes.
void PrintTo(const PortCase &c, std::ostream *os)
{
    *os << '"' << c.typed << '"';
}

class PreferencesPorts : public PreferencesModelTest, public ::testing::WithParamInterface<PortCase>
{
};

// A Log Port that is not a whole number from 1 to 65535 is refused before anything changes.
TEST_P(PreferencesPorts, ABadPortIsRefusedAndNothingChanges)
{
    const PortCase &c = GetParam();
    Read_Registry(settings());
    // A copy of the in-memory settings, so the test can show that a refused save changes none of
    // them.
    const TSettings before = settings();
    PreferenceValues v = changedValues(box);
    v.logPort = QString::fromLatin1(c.typed);
    PreferencesModel model(db);
    // Save returns false when it refuses the port, and true otherwise.
    EXPECT_EQ(model.save(v), c.valid);
    if (c.valid) {
        EXPECT_TRUE(dlg.dialogs.isEmpty());
        EXPECT_EQ(settings().irLogPort, c.port);
        TSettings loaded;
        Read_Registry(loaded);
        EXPECT_EQ(loaded.irLogPort, c.port);
        return;
    }
    // A refusal shows one error dialog and nothing else.
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, "Invalid Log Port");
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(dlg.dialogs[0].lines.contains(QStringLiteral("Enter a whole number from 1 to 65535.")));
    // The settings file must still not exist, because a refusal comes before anything is written.
    EXPECT_FALSE(QFile::exists(box.userFile())) << "the store was written";
    EXPECT_EQ(settings().srCallSign, before.srCallSign);
    EXPECT_EQ(settings().irLogPort, before.irLogPort);
    EXPECT_EQ(settings().srPnpAPIKey, before.srPnpAPIKey);
    // The keyring read comes back empty, so no secret was written either.
    EXPECT_FALSE(box.secrets.read(QStringLiteral("Desktop/APIKey")));
}

// The typed text "abc", "70000", "0", "-5", "" and "12.5" is refused, while "1" and " 65535 " are
// accepted; the last one shows that spaces are trimmed and that 65535 itself is allowed.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesPorts,
                         ::testing::Values(PortCase{"abc", false, 0}, PortCase{"70000", false, 0},
                                           PortCase{"0", false, 0}, PortCase{"-5", false, 0}, PortCase{"", false, 0},
                                           PortCase{"12.5", false, 0}, PortCase{"1", true, 1},
                                           PortCase{" 65535 ", true, 65535}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

struct GroupCase
{
    int spotInterval, spotAge, spotRefresh;    // in memory when the window opens
    int autoItem, historyItem, refreshItem;    // the items shown
    int savedInterval, savedAge, savedRefresh; // after Save without touching them
};

// Prints only the three in-memory values, which are enough to tell the rows apart.
void PrintTo(const GroupCase &c, std::ostream *os)
{
    *os << c.spotInterval << "/" << c.spotAge << "/" << c.spotRefresh;
}

class PreferencesGroups : public PreferencesModelTest, public ::testing::WithParamInterface<GroupCase>
{
};

// Each minutes group opens on its current value; one that is none of its items opens on the
// default item, which Save then stores.
TEST_P(PreferencesGroups, OpenOnTheCurrentValue)
{
    const GroupCase &c = GetParam();
    TSettings &s = settings();
    s.imSpotInterval = c.spotInterval;
    s.nSpotAge = c.spotAge;
    s.irSpotRefresh = c.spotRefresh;
    // preferenceValuesOf turns the in-memory values into item indices, and Save turns the items
    // back into values.
    const PreferenceValues v = preferenceValuesOf(s);
    EXPECT_EQ(v.autoSpotItem, c.autoItem);
    EXPECT_EQ(v.historyItem, c.historyItem);
    EXPECT_EQ(v.refreshItem, c.refreshItem);
    ASSERT_TRUE(PreferencesModel(db).save(v));
    EXPECT_EQ(s.imSpotInterval, c.savedInterval);
    EXPECT_EQ(s.nSpotAge, c.savedAge);
    EXPECT_EQ(s.irSpotRefresh, c.savedRefresh);
}

// Items run auto 0/1/2 = 180000/360000/540000 ms, history 0/1/2 = 30/60/90, and refresh 0/1/2 =
// 60000/120000/180000 ms. An interval of 0 is no item, so it opens on item 1 and saves 360000, and
// 45 and 90000 fall to item 0 and save as 30 and 60000.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesGroups,
                         ::testing::Values(GroupCase{0, 30, 60000, 1, 0, 0, 360000, 30, 60000},
                                           GroupCase{180000, 90, 120000, 0, 2, 1, 180000, 90, 120000},
                                           GroupCase{540000, 60, 180000, 2, 1, 2, 540000, 60, 180000},
                                           GroupCase{360000, 45, 90000, 1, 0, 0, 360000, 30, 60000}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// Test Mode ticked: the notice lists the e-mail field's text last; the crash reporter's send
// method follows "Email Settings"; the log forwarding target follows the Data tab.
TEST_F(PreferencesModelTest, SaveShowsTheTestModeNoticeAndSetsTheReporterAndForwarding)
{
    // Save sets the UDP forwarding target on the global dmLocalStore, so a local store is put
    // there for this test and cleared at its end.
    TdmLocalStore store;
    dmLocalStore = &store;
    // Indexed by the Email Settings item: 0 sends nothing, 1 uses the mail program and 2 uses
    // SMTP.
    const CrashSendMethod methods[] = {CrashSendMethod::None, CrashSendMethod::MailProgram, CrashSendMethod::Smtp};
    for (int item = 0; item < 3; ++item) {
        // Cleared on each pass, so only this save's notice is checked.
        dlg.dialogs.clear();
        PreferenceValues v = changedValues(box);
        v.testMode = true;
        v.email = QStringLiteral("typed@example.com");
        v.emailSettings = item;
        // A different port on each pass shows that every save updates the forwarding target, not
        // just the first.
        v.logPort = QString::number(3000 + item);
        ASSERT_TRUE(PreferencesModel(db).save(v));
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].caption, "Test Mode");
        EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtInformation);
        // The lines must match exactly, trailing spaces and the blank line included, with the
        // typed address coming last.
        EXPECT_EQ(dlg.dialogs[0].lines,
                  (QStringList{QStringLiteral("You have set Test Mode."),
                               QStringLiteral("All outbound email will be directed to your email.        "), QString(),
                               QStringLiteral("typed@example.com")}));
        EXPECT_EQ(crashReporter().config().method, methods[item]) << item;
        // The SMTP host reaches the crash reporter whichever send method is chosen.
        EXPECT_EQ(crashReporter().config().smtp.host, v.smtpHost);
        EXPECT_EQ(store.udpHost(), v.logAddress);
        EXPECT_EQ(store.udpPort(), 3000 + item);
    }
    dmLocalStore = nullptr;
}

// ---- folder pickers

TEST_F(PreferencesModelTest, AFolderPickedGoesIntoItsVariableAtOnceAndCancelKeepsTheOld)
{
    // Each case pairs a folder with a pointer to the TSettings member it writes, so one loop
    // covers all three pickers.
    struct Case
    {
        PreferencesModel::Folder folder;
        QString TSettings::*variable;
        const char *caption;
        const char *prompt;
    };
    const Case cases[] = {
        {PreferencesModel::Folder::Import, &TSettings::srImportDir, "Import Directory",
         "Browse to and select a default folder used as a source for file import operations."},
        {PreferencesModel::Folder::Data, &TSettings::srDataDir, "Document Folder",
         "Browse to and select a folder to be used for general document creation e.g. print and pdf files."},
        {PreferencesModel::Folder::Export, &TSettings::srExportDir, "Export Folder",
         "Browse to and select a folder to be used for export files and temporary document creation."},
    };
    PreferencesModel model(db);
    for (const Case &c : cases) {
        files.requests.clear();
        // A known old value, so the check below can show that the chooser opens on the current
        // folder.
        settings().*c.variable = box.root() + QStringLiteral("/old");
        const QString chosen = box.root() + QStringLiteral("/new-") + QString::fromLatin1(c.caption);
        // The preset answers one request only, so the next pickFolder call below gets no folder,
        // which stands for Cancel.
        files.setNextFolder(chosen);
        EXPECT_EQ(model.pickFolder(c.folder), chosen);
        EXPECT_EQ(settings().*c.variable, chosen);
        ASSERT_EQ(files.requests.size(), 1);
        EXPECT_EQ(files.requests[0].title, QString::fromLatin1(c.caption));
        EXPECT_EQ(files.requests[0].prompt, QString::fromLatin1(c.prompt));
        EXPECT_EQ(files.requests[0].folder, box.root() + QStringLiteral("/old"));

        // On Cancel, pickFolder returns the current value, which is now the folder just chosen,
        // and leaves the variable as it was; the request is still recorded.
        EXPECT_EQ(model.pickFolder(c.folder), chosen); // cancelled
        EXPECT_EQ(settings().*c.variable, chosen);
        EXPECT_EQ(files.requests.size(), 2);
    }
    // A picker changes only memory; the file is written only by Save.
    EXPECT_FALSE(QFile::exists(box.userFile())) << "a picker does not save";
}

// ---- the Data tab

TEST_F(PreferencesModelTest, TheDataTabShowsTheServerPathsAndCounts)
{
    TSettings &s = settings();
    // An empty server setting is shown as " Embedded ".
    s.srServer.clear();
    s.srPath = QStringLiteral("/data/tolvar.fdb");
    s.imVerNo = 24;
    s.smProfile = QStringLiteral("/home/jo/Documents/Tolvar");
    PreferencesModel model(db);
    PreferencesDataInfo info = model.dataInfo();
    // Every value is padded with one space on each side for display.
    EXPECT_EQ(info.server, " Embedded ");
    EXPECT_EQ(info.dataPath, " /data/tolvar.fdb ");
    EXPECT_EQ(info.version, " 24 ");
    EXPECT_EQ(info.profile, " /home/jo/Documents/Tolvar ");
    EXPECT_EQ(info.names, " 0 ");
    EXPECT_EQ(info.latestQso, " 30.12.1899 "); // no contact: the zero date

    // Three name rows raise the count from 0 to 3.
    for (const char *call : {"VK1AA", "VK2BB", "VK3CC"})
        exec(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES (:P0, 'N')"),
             {QString::fromLatin1(call)});
    // The newest date, 2025-01-02, is inserted second, so the latest contact must be chosen by
    // date and not by insertion order.
    const QDate dates[] = {QDate(2024, 3, 15), QDate(2025, 1, 2), QDate(2023, 12, 31)};
    for (int i = 0; i < 3; ++i)
        exec(db, QStringLiteral("INSERT INTO LSQSOS (QSOID, QDATE, REFERENCE) VALUES (:P0, :P1, 'VKFF-0001')"),
             {i + 1, dates[i]});
    s.srServer = QStringLiteral("127.0.0.1/3050");
    // dataInfo reads the settings and the database again on each call, so the new server and rows
    // show up without building a new model.
    info = model.dataInfo();
    EXPECT_EQ(info.server, " 127.0.0.1/3050 ");
    EXPECT_EQ(info.names, " 3 ");
    // Dates are formatted as dd.MM.yyyy.
    EXPECT_EQ(info.latestQso, " 02.01.2025 ");
}

// ---- favourites

class PreferencesFavourites : public PreferencesModelTest
{
protected:
    void SetUp() override
    {
        PreferencesModelTest::SetUp();
        // Four parks, with the first three made favourites below and the fourth set to 'N'
        // explicitly.
        insertTestPark(db, 1, "VK", "VKFF-0003", "AU-0003", "Cotter Park");
        insertTestPark(db, 2, "VK", "VKFF-0001", "AU-0001", "Abercrombie River");
        insertTestPark(db, 3, "VK", "VKFF-0002", "AU-0002", "Booderee, Bay");
        insertTestPark(db, 4, "VK", "VKFF-0004", "AU-0004", "Not a favourite");
        for (int id : {1, 2, 3})
            exec(db, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='Y', VKSTATE=:P0 WHERE ID=:P1"),
                 {QStringLiteral("S%1").arg(4 - id), id});
        exec(db, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='N' WHERE ID=4"));
        // Two activations of Abercrombie, one of Cotter, none of Booderee.
        const struct
        {
            int id;
            const char *wwff;
            QDate date;
            int total;
        } tallies[] = {{10, "VKFF-0001", QDate(2024, 5, 1), 44},
                       {11, "VKFF-0001", QDate(2023, 2, 3), 12},
                       {12, "VKFF-0003", QDate(2024, 1, 9), 30}};
        // Tally rows are keyed by WWFF reference: VKFF-0001 (Abercrombie) has two, VKFF-0003
        // (Cotter) has one, and Booderee has none.
        for (const auto &t : tallies)
            exec(
                db,
                QStringLiteral("INSERT INTO ACTTALLY (ID, WWFFID, ACTDATE, TOTALCONTACTS) VALUES (:P0, :P1, :P2, :P3)"),
                {t.id, QString::fromLatin1(t.wwff), t.date, t.total});
    }

    // Reduces rows to their park names, so each order can be compared as one list.
    static QStringList names(const QList<FavouritePark> &rows)
    {
        QStringList n;
        for (const FavouritePark &f : rows)
            n << f.name;
        return n;
    }
};

TEST_F(PreferencesFavourites, ListedOncePerTallyRowInEveryOrder)
{
    PreferencesModel model(db);
    const QList<FavouritePark> rows = model.favourites();
    // The default order is by name, ascending, and Abercrombie appears once for each of its two
    // tally rows.
    EXPECT_EQ(names(rows), (QStringList{"Abercrombie River", "Abercrombie River", "Booderee, Bay", "Cotter Park"}));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].id, 2);
    EXPECT_EQ(rows[0].wwff, "VKFF-0001");
    EXPECT_EQ(rows[0].pota, "AU-0001");
    EXPECT_EQ(rows[0].state, "S2");
    EXPECT_EQ(rows[0].favourite, "Y");
    // The combined column is the name followed by the POTA reference in parentheses.
    EXPECT_EQ(rows[0].namePota, "Abercrombie River (AU-0001)");
    // Booderee has no tally but is still listed, with a null activation date and no contacts.
    EXPECT_TRUE(rows[2].lastActivation.isNull());
    EXPECT_FALSE(rows[2].contacts);

    struct OrderCase
    {
        FavouriteOrder order;
        Qt::SortOrder direction;
        QStringList expected;
    };
    // WWFF descending runs 0003, 0002, 0001, 0001; State ascending runs S1 Booderee, S2
    // Abercrombie, S3 Cotter; Last Activation descending runs 2024-05-01, 2024-01-09, 2023-02-03,
    // then Booderee, which has no date, last.
    const OrderCase orders[] = {
        {FavouriteOrder::Name,
         Qt::DescendingOrder,
         {"Cotter Park", "Booderee, Bay", "Abercrombie River", "Abercrombie River"}},
        {FavouriteOrder::WWFFID,
         Qt::DescendingOrder,
         {"Cotter Park", "Booderee, Bay", "Abercrombie River", "Abercrombie River"}},
        {FavouriteOrder::POTAID,
         Qt::AscendingOrder,
         {"Abercrombie River", "Abercrombie River", "Booderee, Bay", "Cotter Park"}},
        {FavouriteOrder::State,
         Qt::AscendingOrder,
         {"Booderee, Bay", "Abercrombie River", "Abercrombie River", "Cotter Park"}},
        {FavouriteOrder::LastActivation,
         Qt::DescendingOrder,
         {"Abercrombie River", "Cotter Park", "Abercrombie River", "Booderee, Bay"}},
    };
    for (const OrderCase &o : orders)
        EXPECT_EQ(names(model.favourites(o.order, o.direction)), o.expected) << int(o.order);
}

TEST_F(PreferencesFavourites, RemoveAsksFirstAndCommits)
{
    PreferencesModel model(db);
    // In the default name order, index 2 is Booderee, the park with no tally rows.
    FavouritePark park = model.favourites().at(2);
    ASSERT_EQ(park.name, "Booderee, Bay");

    // answer() sets the reply to the next dialog; Cancel makes removeFavourite return false and
    // leaves all four rows.
    dlg.answer(ModalResult::mrCancel);
    EXPECT_FALSE(model.removeFavourite(park));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, "Remove this Favourite");
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("Remove this park from your favourites list?          "), QString(),
                           QStringLiteral("Booderee, Bay"), QString(),
                           QStringLiteral("You may add it back at any time.        ")}));
    ASSERT_EQ(dlg.dialogs[0].buttons.size(), 2);
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, "OK");
    EXPECT_EQ(dlg.dialogs[0].buttons[1].caption, "Cancel");
    EXPECT_EQ(model.favourites().size(), 4);

    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(model.removeFavourite(park));
    EXPECT_EQ(names(model.favourites()), (QStringList{"Abercrombie River", "Abercrombie River", "Cotter Park"}));
    // Committed: another connection sees it.
    QSqlDatabase other = tdb.open(QStringLiteral("prefs-other"));
    DbQuery q(other, QStringLiteral("SELECT FAVOURITE FROM TOLVARLINK WHERE ID=3"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "N");

    // Removing every other one leaves the list empty.
    for (qint64 id : {2, 1}) {
        // Only the id is set, so removal goes by id alone; removing park 2 drops both of
        // Abercrombie's rows at once.
        FavouritePark p;
        p.id = id;
        dlg.answer(ModalResult::mrOk);
        EXPECT_TRUE(model.removeFavourite(p));
    }
    EXPECT_TRUE(model.favourites().isEmpty());
}

// ---- SOTA export date

TEST_F(PreferencesModelTest, ResetSotaGoesToTheDayBeforeTheOldestSotaEntry)
{
    // The clock is fixed at 2025-06-10 09:30:15 UTC, and setClock routes the model's "now" through
    // it until TearDown clears it.
    FakeClock clock(QDateTime(QDate(2025, 6, 10), QTime(9, 30, 15), QTimeZone(0)));
    setClock(&clock);
    TSettings &s = settings();
    const QDateTime before(QDate(2025, 6, 1), QTime(12, 0));
    // A known earlier value, so the test can show that Cancel keeps it.
    s.drLastSOTAExport = before;
    PreferencesModel model(db);

    // No SOTA entries: one day before now (UTC).
    EXPECT_EQ(model.sotaResetDate(), QDateTime(QDate(2025, 6, 9), QTime(9, 30, 15)));

    // Only rows with "SOTA" in both WWFFID and POTAID count. Rows 3 and 4 are older but name a
    // park in one column, so the oldest counted entry is 2024-08-20 03:04:05, and one day before
    // it is the date expected next.
    const struct
    {
        int id;
        const char *wwff, *pota;
        QDateTime when;
    } spots[] = {{1, "SOTA", "SOTA", QDateTime(QDate(2024, 8, 20), QTime(3, 4, 5))},
                 {2, "SOTA", "SOTA", QDateTime(QDate(2024, 9, 1), QTime(0, 0))},
                 {3, "VKFF-0001", "SOTA", QDateTime(QDate(2020, 1, 1), QTime(0, 0))},
                 {4, "SOTA", "AU-0001", QDateTime(QDate(2019, 1, 1), QTime(0, 0))}};
    for (const auto &sp : spots)
        exec(db, QStringLiteral("INSERT INTO SPOTS (ID, SDATE, WWFFID, POTAID) VALUES (:P0, :P1, :P2, :P3)"),
             {sp.id, sp.when, QString::fromLatin1(sp.wwff), QString::fromLatin1(sp.pota)});
    const QDateTime expected(QDate(2024, 8, 19), QTime(3, 4, 5));
    EXPECT_EQ(model.sotaResetDate(), expected);

    dlg.answer(ModalResult::mrCancel);
    // Cancel returns false and keeps the old export date.
    EXPECT_FALSE(model.resetSotaExport());
    EXPECT_EQ(s.drLastSOTAExport, before);
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, "Reset SOTA Export");
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtConfirmation);
    // The proposed date is shown as dd.MM.yyyy hh:mm:ss between the fixed lines.
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("Reset last SOTA Export date to:      "),
                           QStringLiteral("19.08.2024 03:04:05"), QString(), QStringLiteral("Confirm?")}));
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(model.resetSotaExport());
    // OK moves the export date in memory to the day before the oldest SOTA entry.
    EXPECT_EQ(s.drLastSOTAExport, expected);
    EXPECT_FALSE(QFile::exists(box.userFile())) << "stored only by the next save";
}

// ---- test mail

class PreferencesMail : public PreferencesModelTest
{
protected:
    void SetUp() override
    {
        PreferencesModelTest::SetUp();
        TSettings &s = settings();
        // The CA file comes from the test certificate, so the client can check the loopback
        // server's certificate during STARTTLS.
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = 5000;
        s.irNetTimeout = 30000;
        s.srBuiltInSMTPLogin = QStringLiteral("tolvar@example.org");
        s.srMakerMailbox = QStringLiteral("maker@example.net");
        s.srMailLogoUrl = QStringLiteral("https://maker.example.net/logo.png?a=1&b=2");
        // The call sign, the name and the logo URL carry <, > and &, so the HTML test can show
        // those characters are escaped.
        s.srCallSign = QStringLiteral("VK2<XYZ>");
        s.srName = QStringLiteral("Jo & Co");
        s.srEmail = QStringLiteral("jo@example.net");
        s.srCName = QStringLiteral("Paul");
        s.srCEmail = QStringLiteral("paul@example.org");
        s.brPromptReview = true;
        s.srAlias = QStringLiteral("PX");
        s.srImportDir = QStringLiteral("/in");
        s.srDataDir = QStringLiteral("/docs");
        s.srExportDir = QStringLiteral("/out");
    }

    // Builds the "host:port" text that sendTestMail takes as its server.
    static QString hostOf(const SmtpPeer &peer)
    {
        return peer.host() + QLatin1Char(':') + QString::number(peer.port());
    }
};

TEST_F(PreferencesMail, TheTestMailReachesTheMakerOverStartTls)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    PreferencesModel model(db);
    EXPECT_TRUE(model.sendTestMail(hostOf(peer), peer.user(), peer.password()));

    const QList<SmtpPeer::Message> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    const SmtpPeer::Message &msg = received.first();
    // The peer records the envelope: the user that logged in, the MAIL FROM address and the RCPT
    // TO list.
    EXPECT_EQ(msg.envelope.value(QStringLiteral("auth_user")).toString(), peer.user());
    // The sender is the built-in SMTP login and the only recipient is the maker's mailbox, not the
    // user's own address.
    EXPECT_EQ(msg.envelope.value(QStringLiteral("mail_from")).toString(), "tolvar@example.org");
    EXPECT_EQ(msg.envelope.value(QStringLiteral("rcpt_tos")).toArray(),
              QJsonArray{QStringLiteral("maker@example.net")});
    const QByteArray &raw = msg.raw;
    EXPECT_TRUE(raw.contains("Subject: TolvarConverter Test Message"));
    EXPECT_TRUE(raw.contains("From: \"Tolvar\" <tolvar@example.org>"));
    EXPECT_TRUE(raw.contains("multipart/alternative"));

    // Inserted values are escaped in the HTML.
    const MailMessage m = model.testMail(hostOf(peer));
    EXPECT_TRUE(m.html.contains(QStringLiteral("<title>TolvarConverter Emailer</title>")));
    EXPECT_TRUE(
        m.html.contains(QStringLiteral("<b>VK2&lt;XYZ&gt;/Jo &amp; Co: ") + TdmLocalStore::GetComputerNetName()));
    EXPECT_TRUE(m.html.contains(QStringLiteral("src=\"https://maker.example.net/logo.png?a=1&amp;b=2\" alt=\"vexa\"")));
    EXPECT_FALSE(m.html.contains(QStringLiteral("<XYZ>")));
    // The plain-text part is exactly the HTML run through HtmlToText.
    EXPECT_EQ(m.plainText, HtmlToText(m.html));
    const QString lines[] = {
        QStringLiteral("via SMTPHost: ") + hostOf(peer),
        QStringLiteral("User Email: jo@example.net"),
        QStringLiteral("Version Build: ") + programBuildNumber(),
        QStringLiteral("WWFF Coordinator: Paul"),
        QStringLiteral("Coordinator Email: paul@example.org"),
        QStringLiteral("Prompt for Review: Yes"),
        QStringLiteral("SMSGTE Alias: PX"),
        QStringLiteral("Import Folder: /in"),
        QStringLiteral("Documents Folder: /docs"),
        QStringLiteral("Export Folder: /out"),
        QStringLiteral("This email has been server generated, please do not reply."),
    };
    for (const QString &line : lines)
        EXPECT_TRUE(m.plainText.contains(line)) << line.toStdString();

    ASSERT_EQ(dlg.dialogs.size(), 1);
    // Success shows the success dialog and no plain message.
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(dlg.dialogs[0].caption, "SMTP Email Test Success");
    EXPECT_EQ(dlg.dialogs[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{QStringLiteral("Email Server settings appear correct..."),
                           QStringLiteral("Test email has been sent by"), TdmLocalStore::GetComputerNetName(),
                           QStringLiteral("via ") + hostOf(peer)}));
}

TEST_F(PreferencesMail, AnEmptyUserIdSendsWithoutLoggingIn)
{
    SmtpPeer peer(true, false);
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    // An empty user id means no login is tried at all: the password given is never used, and the
    // peer's auth log stays empty.
    EXPECT_TRUE(PreferencesModel(db).sendTestMail(hostOf(peer), QString(), QStringLiteral("Unused-Pass")));
    ASSERT_EQ(peer.messages().size(), 1);
    EXPECT_TRUE(peer.messages()[0].envelope.value(QStringLiteral("auth_user")).isNull());
    EXPECT_TRUE(peer.authLog().isEmpty());
}

// NamedCase supplies the name that CaseName() turns into the test name.
struct FailureCase : NamedCase
{
    bool startTls; // the server offers STARTTLS
    bool serverUp;
    bool wrongPassword;
    bool connectMessage; // the plain "Error connecting" message comes first
};

class PreferencesMailFailures : public PreferencesMail, public ::testing::WithParamInterface<FailureCase>
{
};

// Each failure gives the failure dialog, sends nothing and never lets the password out.
TEST_P(PreferencesMailFailures, GiveTheFailureDialog)
{
    const FailureCase &c = GetParam();
    SmtpPeer peer(c.startTls);
    QString host;
    if (c.serverUp) {
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        host = hostOf(peer);
    } else {
        // Listening on port 0 picks a free port; the probe closes at the end of this block, so
        // nothing is listening there when the mail is sent.
        QTcpServer probe; // a port nobody listens on once the probe closes
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        host = QStringLiteral("127.0.0.1:") + QString::number(probe.serverPort());
    }
    // The wrong password is used only in the AuthRefused row; the other rows send the peer's own
    // password.
    const QString password = c.wrongPassword ? QStringLiteral("Wrong-Pass-1") : peer.password();
    const TSettings before = settings();
    EXPECT_FALSE(PreferencesModel(db).sendTestMail(host, peer.user(), password));

    if (c.connectMessage) {
        ASSERT_EQ(dlg.messages.size(), 1);
        EXPECT_TRUE(dlg.messages[0].startsWith(QStringLiteral("Error connecting to SMTP server: ")))
            << dlg.messages[0].toStdString();
    } else {
        EXPECT_TRUE(dlg.messages.isEmpty());
    }
    ASSERT_EQ(dlg.dialogs.size(), 1);
    const DialogRequest &d = dlg.dialogs[0];
    EXPECT_EQ(d.caption, "SMTP Email Test Failure");
    EXPECT_EQ(d.type, TMsgDlgType::mtError);
    ASSERT_EQ(d.lines.size(), 3);
    EXPECT_EQ(d.lines[0], "Email Server settings appear incorrect...");
    EXPECT_EQ(d.lines[1], "Test email has failed with message:");
    EXPECT_FALSE(d.lines[2].isEmpty());
    // The password may not appear in any message or dialog line, whatever the failure.
    for (const QString &text : dlg.messages + d.lines)
        EXPECT_FALSE(text.contains(password));
    if (c.serverUp) {
        EXPECT_TRUE(peer.messages().isEmpty());
        if (!c.startTls) {
            // When the server offers no STARTTLS, the client must stop before logging in, so the
            // peer records no login.
            EXPECT_TRUE(peer.authLog().isEmpty()) << "the log-in went out in clear";
        }
    }
    // A failed test leaves the stored SMTP host as it was.
    EXPECT_EQ(settings().srSMTPHost, before.srSMTPHost);
}

// ServerDown and NoStartTls show the "Error connecting" message before the dialog; AuthRefused
// shows the dialog only.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesMailFailures,
                         ::testing::Values(FailureCase{"ServerDown", true, false, false, true},
                                           FailureCase{"NoStartTls", false, true, false, true},
                                           FailureCase{"AuthRefused", true, true, true, false}),
                         CaseName());

TEST_F(PreferencesMail, NoMakersMailboxFailsWithAClearMessage)
{
    settings().srMakerMailbox.clear();
    // With no recipient, the failure names the missing recipient rather than the unreachable port
    // 1, so the mailbox is checked before any connection is tried.
    EXPECT_FALSE(PreferencesModel(db).sendTestMail(QStringLiteral("127.0.0.1:1"), QString(), QString()));
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, "SMTP Email Test Failure");
    EXPECT_EQ(dlg.dialogs[0].lines.value(2), "The message has no recipient.");
}

} // namespace
