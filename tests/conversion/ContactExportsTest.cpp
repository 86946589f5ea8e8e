// The contact-log exports on a real embedded database, writing real files: the park
// contacts, the SOTA chaser contacts and the clean-up of old park contacts.
#include "ContactLogFixture.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmallDisk.h"
#include "TempDb.h"
#include "ToolWindowFixture.h"
#include "conversion/AdifScanner.h"
#include "conversion/ContactExports.h"
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/Utils.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Appears verbatim as OPERATOR and STATION_CALLSIGN in every expected CSV line and ADIF record, so
// an export that escaped or doubled the quote would not match.
const char *const kMe = "VK1'OQ"; // the user's callsign: a quote that must never reach the SQL text

// Park contacts, newest first as the export lists them, and rows it must leave out.
const LoggedContact kParkContacts[] = {
    {"2024-03-05 09:07:03", "7.144", "CW", "VK2AAA", "VKFF-0001", "VK-0001", "chased"},
    {"2024-03-04 23:59:59", "1.84", "ssb", "VK3BBB", "VKFF-0002", "VK-0002", nullptr},
    {"2024-03-04 10:00:00", "5.3", "FT8", "VK4\"CC", "VKFF-0099", "VK-0099", nullptr},
    {"2024-03-03 08:00:00", "29.6", "cw", "VK5DDD", "VKFF-0002", "VK-0002", nullptr},
    {"2024-03-02 12:00:00", "abc", "SSB", "VK6EEE", "VKFF-0001", "VK-0001", nullptr},
};
// Dated before every park contact and ending in 0, unlike the five above. With it added, the park
// export still counts five, so this is the row it leaves out. The clean-up keeps it whatever its
// age, and it is the one non-SOTA row counted under QSOLOG=0.
const LoggedContact kSpotSent{"2024-01-01 00:00:00", "14.2", "SSB", "VK7FFF", "VKFF-0001", "VK-0001", nullptr, 0};

// SOTA chaser contacts around the last export (2024-03-02 00:00:00).
const LoggedContact kSotaContacts[] = {
    {"2024-03-01 06:00:00", "7.09", "ssb", "VK2OLD", "SOTA", "SOTA", "VK2/HU-009"},
    {"2024-03-02 00:00:00", "7.09", "ssb", "VK2EDGE", "SOTA", "SOTA", "VK2/HU-008"}, // exactly at the date
    {"2024-03-02 00:00:01", "29.6", "ssb", "vk2sota/p", "SOTA", "SOTA", "vk2/hu-001"},
    {"2024-03-03 14:30:00", "abc", "cw", "VK3\"Q", "SOTA", "SOTA", "VK3/VC-002"},
    {"2024-03-04 01:02:03", nullptr, "fm", "VK7ZZ", "SOTA", "SOTA", "VK7/SC-003"},
    {"2024-03-05 00:00:00", "14.06", "CW", "VK2SPOT", "SOTA", "SOTA", "VK2/HU-007", 0},
};

// Returns "<missing>" instead of an empty array when the file cannot be opened. An absent file
// then never equals an expected text, not even an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Ends every line, the last included, with CRLF, and encodes as UTF-8, so "Zoë" takes five bytes.
// An empty list gives an empty array rather than a lone "\r\n".
QByteArray crlfLines(const QStringList &lines)
{
    return lines.isEmpty() ? QByteArray() : (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The five header lines both ADIF exports start with. The build number follows the given first
// line inside "v[...]". PROGRAMVERSION's length is the UTF-8 byte count of that number, as the
// ADIF length prefix counts bytes.
QStringList adifHeader(const QString &firstLine)
{
    const QString v = programBuildNumber();
    return {firstLine + QStringLiteral("v[") + v + QLatin1Char(']'), QStringLiteral("<ADIF_VER:5>3.1.4"),
            QStringLiteral("<PROGRAMID:16>Tolvar Converter"),
            QStringLiteral("<PROGRAMVERSION:%1>").arg(v.toUtf8().size()) + v, QStringLiteral("<EOH>")};
}

// Each test gets a fresh embedded database, an empty export folder and a fake clock at 2024-03-10
// 12:34:56 UTC. That clock time is where the stamp "2024-3-10-12-34-56" in the SOTA file names
// comes from.
class ContactExportsTest : public ::testing::Test
{
protected:
    // Installs the fakes before the database opens, then fills the settings the commands read.
    // drLastSOTAExport (2024-03-02 00:00:00) is the cut-off the SOTA tests trace against.
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setActivityLog(&log);
        setClock(&clock);
        setUrlOpener(&urls);
        db = std::make_unique<TempDb>();
        conn = db->open(QString::fromLatin1(TdmLocalStore::kMainConnection));
        TSettings &s = settings();
        s.srExportDir = exportDir.path();
        s.srCallSign = QString::fromUtf8(kMe);
        s.srSotaDataWebSite = QStringLiteral("https://sotadata.example.org");
        s.drLastSOTAExport = QDateTime(QDate(2024, 3, 2), QTime(0, 0));
        // The comma in this park's name forces the CSV COMMENT field of its contacts into quotes.
        insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "Alpha, North Park");
        insertTestPark(conn, 2, "VK", "VKFF-0002", "VK-0002", "Bravo Park");
        insertName(conn, "VK2AAA", "Ann");
        insertName(conn, "VK5DDD", "Zoë");
        // A name row whose value is null, so VK6EEE exports an empty NAME even though a row
        // exists.
        insertName(conn, "VK6EEE", nullptr);
    }
    // Clears every seam, because the objects they point at are fixture members destroyed right
    // after this.
    void TearDown() override
    {
        setUrlOpener(nullptr);
        setClock(nullptr);
        setActivityLog(nullptr);
        setDialogPresenter(nullptr);
    }
    // Six rows: the five park contacts the export must list, and the one it must leave out.
    void addParkContacts()
    {
        for (const LoggedContact &c : kParkContacts)
            insertContact(conn, c);
        insertContact(conn, kSpotSent);
    }
    // Six SOTA rows, of which the SOTA export takes three and the park export none.
    void addSotaContacts()
    {
        for (const LoggedContact &c : kSotaContacts)
            insertContact(conn, c);
    }
    // Regular, non-hidden files only, sorted by name. Folders made as blockers never show up here.
    // "ParkContact Log" sorts before "ParkSpotContacts", which fixes the order the tests expect.
    QStringList exportFiles() const { return QDir(exportDir.path()).entryList(QDir::Files, QDir::Name); }

    // Declared first, so it is constructed before and destroyed after every other member.
    SettingsSandbox box;
    ScriptedDialogs dlg;
    MemoryActivityLog log;
    FakeClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56), Qt::UTC)};
    RecordingUrlOpener urls;
    QTemporaryDir exportDir;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
};

// The SOTA rows are added too, yet the count stays five, so SOTA contacts and the spot sent never
// reach this export.
TEST_F(ContactExportsTest, TheParkExportWritesEveryLoggedParkContactNewestFirst)
{
    addParkContacts();
    addSotaContacts();
    const ContactExports::Written w = ContactExports::exportParkContacts(
        conn, exportDir.path(), QString::fromUtf8(kMe), QStringLiteral("2024-3-5-9-7-3"), programBuildNumber(), log);

    // Five rows: every park contact in kParkContacts, while the row from kSpotSent and all SOTA
    // rows are left out.
    EXPECT_EQ(w.contacts, 5);
    EXPECT_EQ(w.csvPath, exportDir.filePath(QStringLiteral("ParkSpotContacts 2024-3-5-9-7-3.csv")));
    EXPECT_EQ(w.adifPath, exportDir.filePath(QStringLiteral("ParkContact Log - 2024-3-5-9-7-3.adi")));
    // Values holding a comma or a quote are quoted; every other line is as the fixed format has it.
    EXPECT_EQ(
        readAll(w.csvPath),
        crlfLines({"QSO_DATE,TIME_ON,CALL,POTAID,NAME,FREQ,MODE,OPERATOR,STATION_CALLSIGN,SIG,SIG_INFO,COMMENT",
                   "20240305,090703,VK2AAA,VK-0001,Ann,7.144,CW,VK1'OQ,VK1'OQ,POTA,VK-0001,"
                   "\"POTA Alpha, North Park (VK-0001)\"",
                   "20240304,235959,VK3BBB,VK-0002,,1.84,ssb,VK1'OQ,VK1'OQ,POTA,VK-0002,POTA Bravo Park (VK-0002)",
                   "20240304,100000,\"VK4\"\"CC\",VK-0099,,5.3,FT8,VK1'OQ,VK1'OQ,POTA,VK-0099,",
                   "20240303,080000,VK5DDD,VK-0002,Zoë,29.6,cw,VK1'OQ,VK1'OQ,POTA,VK-0002,POTA Bravo Park (VK-0002)",
                   "20240302,120000,VK6EEE,VK-0001,,abc,SSB,VK1'OQ,VK1'OQ,POTA,VK-0001,"
                   "\"POTA Alpha, North Park (VK-0001)\""}));

    // Each record is its field lines followed by a line " <EOR>". Only QSO_DATE lacks the leading
    // space.
    QStringList adif = adifHeader(QStringLiteral("ADIF Export from TolvarConverter "));
    const auto record = [&](const QStringList &lines) { adif << lines << QStringLiteral(" <EOR>"); };
    // 7.144 MHz gives 40M. Mode "CW" gets the three-digit report 559.
    record({"<QSO_DATE:8>20240305", " <TIME_ON:6>090703", " <TIME_OFF:6>090703", " <CALL:6>VK2AAA", " <NAME:3>Ann",
            " <BAND:3>40M", " <FREQ:5>7.144", " <RST_SENT:3>559", " <RST_RCVD:3>559", " <MODE:2>CW",
            " <OPERATOR:6>VK1'OQ", " <SIG:4>POTA", " <SIG_INFO:7>VK-0001",
            " <COMMENT:32>POTA Alpha, North Park (VK-0001)"});
    // 1.84 gives 160M, and "ssb" gets the two-digit report 55. No name row exists for VK3BBB,
    // hence NAME:0.
    record({"<QSO_DATE:8>20240304", " <TIME_ON:6>235959", " <TIME_OFF:6>235959", " <CALL:6>VK3BBB", " <NAME:0>",
            " <BAND:4>160M", " <FREQ:4>1.84", " <RST_SENT:2>55", " <RST_RCVD:2>55", " <MODE:3>ssb",
            " <OPERATOR:6>VK1'OQ", " <SIG:4>POTA", " <SIG_INFO:7>VK-0002", " <COMMENT:25>POTA Bravo Park (VK-0002)"});
    // 5.3 is a number but gets no band and, unlike "abc", no log line. FT8 gets "-00" as its
    // report. The call's quote stays raw (six bytes). VKFF-0099 has no park row, so the comment is
    // empty.
    record({"<QSO_DATE:8>20240304", " <TIME_ON:6>100000", " <TIME_OFF:6>100000", " <CALL:6>VK4\"CC", " <NAME:0>",
            " <BAND:0>", " <FREQ:3>5.3", " <RST_SENT:3>-00", " <RST_RCVD:3>-00", " <MODE:3>FT8", " <OPERATOR:6>VK1'OQ",
            " <SIG:4>POTA", " <SIG_INFO:7>VK-0099", " <COMMENT:0>"});
    // 29.x is 10 m; "cw" in lower case is not CW for the reports; the name's ë takes two bytes.
    record({"<QSO_DATE:8>20240303", " <TIME_ON:6>080000", " <TIME_OFF:6>080000", " <CALL:6>VK5DDD", " <NAME:4>Zoë",
            " <BAND:3>10M", " <FREQ:4>29.6", " <RST_SENT:2>55", " <RST_RCVD:2>55", " <MODE:2>cw", " <OPERATOR:6>VK1'OQ",
            " <SIG:4>POTA", " <SIG_INFO:7>VK-0002", " <COMMENT:25>POTA Bravo Park (VK-0002)"});
    // The unreadable frequency is copied as it is, and only the band is dropped.
    record({"<QSO_DATE:8>20240302", " <TIME_ON:6>120000", " <TIME_OFF:6>120000", " <CALL:6>VK6EEE", " <NAME:0>",
            " <BAND:0>", " <FREQ:3>abc", " <RST_SENT:2>55", " <RST_RCVD:2>55", " <MODE:3>SSB", " <OPERATOR:6>VK1'OQ",
            " <SIG:4>POTA", " <SIG_INFO:7>VK-0001", " <COMMENT:32>POTA Alpha, North Park (VK-0001)"});
    EXPECT_EQ(QString::fromUtf8(readAll(w.adifPath)), QString::fromUtf8(crlfLines(adif)));

    // The frequency that is no number costs its band, not the export.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Frequency \"abc\" of the contact with VK6EEE on 20240302 is not "
                                                      "a number: no band exported.")});
}

// Only SOTA rows exist, so no park contact matches. Both files are still created, with their
// headers alone.
TEST_F(ContactExportsTest, TheParkExportWithoutContactsWritesTheHeadersOnly)
{
    addSotaContacts();
    const ContactExports::Written w = ContactExports::exportParkContacts(
        conn, exportDir.path(), QString::fromUtf8(kMe), QStringLiteral("2024-3-5-9-7-30"), programBuildNumber(), log);
    EXPECT_EQ(w.contacts, 0);
    EXPECT_EQ(
        readAll(w.csvPath),
        crlfLines({"QSO_DATE,TIME_ON,CALL,POTAID,NAME,FREQ,MODE,OPERATOR,STATION_CALLSIGN,SIG,SIG_INFO,COMMENT"}));
    EXPECT_EQ(readAll(w.adifPath), crlfLines(adifHeader(QStringLiteral("ADIF Export from TolvarConverter "))));
    // Exactly the two files, and no other file is left in the folder.
    EXPECT_EQ(exportFiles(),
              (QStringList{"ParkContact Log - 2024-3-5-9-7-30.adi", "ParkSpotContacts 2024-3-5-9-7-30.csv"}));
}

// The CSV and ADIF files of one export are a pair: when one cannot be written the other is
// not left behind new either, and no temporary file stays.
TEST_F(ContactExportsTest, AnExportWritesBothFilesOrNeither)
{
    addParkContacts();
    const QString stamp = QStringLiteral("2024-3-5-9-7-31");
    // The ADIF file is blocked first, then the CSV file. Whichever of the pair fails, neither may
    // remain.
    for (const QString &blocked : {QStringLiteral("ParkContact Log - ") + stamp + QStringLiteral(".adi"),
                                   QStringLiteral("ParkSpotContacts ") + stamp + QStringLiteral(".csv")}) {
        SCOPED_TRACE(blocked.toStdString());
        // A directory with the file's name makes creating that file fail.
        ASSERT_TRUE(QDir(exportDir.path()).mkdir(blocked)); // a folder where the file would go
        try {
            ContactExports::exportParkContacts(conn, exportDir.path(), QString::fromUtf8(kMe), stamp,
                                               programBuildNumber(), log);
            ADD_FAILURE() << "the export succeeded";
        } catch (const AppError &e) {
            // The message must name the blocked path itself, not just report a failure.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"") + exportDir.filePath(blocked)))
                << e.message().toStdString();
        }
        EXPECT_TRUE(exportFiles().isEmpty()) << exportFiles().join(", ").toStdString();
        // Hidden files included, so a leftover temporary file would also fail the check.
        EXPECT_TRUE(QDir(exportDir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // rmdir only removes an empty directory, so this also proves nothing was written inside
        // the blocker. It leaves the folder clean for the next case.
        ASSERT_TRUE(QDir(exportDir.path()).rmdir(blocked));
    }
    // The same stamp now succeeds, showing the failed runs left nothing in the way.
    const ContactExports::Written w = ContactExports::exportParkContacts(conn, exportDir.path(), QString::fromUtf8(kMe),
                                                                         stamp, programBuildNumber(), log);
    EXPECT_EQ(exportFiles(), (QStringList{QFileInfo(w.adifPath).fileName(), QFileInfo(w.csvPath).fileName()}));
}

// The command takes its folder and call from the settings and its stamp from the clock, with no
// dialog.
TEST_F(ContactExportsTest, TheParkCommandNamesBothFilesInTheActivityLog)
{
    addParkContacts();
    // The fields of 2024-03-05 09:07:03 go into the stamp unpadded: "2024-3-5-9-7-3".
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3), Qt::UTC));
    ContactExports::ExportContactLog1Click();
    EXPECT_TRUE(dlg.dialogs.isEmpty()); // asks nothing
    EXPECT_EQ(exportFiles(),
              (QStringList{"ParkContact Log - 2024-3-5-9-7-3.adi", "ParkSpotContacts 2024-3-5-9-7-3.csv"}));
    const QString folder = QStringLiteral("   ") + exportDir.path() + QStringLiteral(" ...");
    const QStringList lines = log.lines();
    // Seven lines: the "abc" frequency warning first, then the six lines of the export notice. The
    // CSV file is named before the ADIF file.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.mid(1), (QStringList{"-----------------------------",
                                         "ParkSpotContacts 2024-3-5-9-7-3.csv file exported to: ", folder,
                                         "ParkContact Log - 2024-3-5-9-7-3.adi file exported to: ", folder,
                                         "-----------------------------"}));

    // A folder that is not there: the error goes to the caller, nothing is logged as exported.
    settings().srExportDir = exportDir.filePath(QStringLiteral("missing"));
    // The log is cleared, so only what the failing run writes is counted.
    log.clear();
    EXPECT_THROW(ContactExports::ExportContactLog1Click(), AppError);
    // The frequency warning still appears, so the contacts are read before the missing folder
    // stops the files. No "exported to" line follows.
    EXPECT_EQ(log.lines().size(), 1); // only the frequency line
}

// Park rows are added as well, to show they are kept out.
TEST_F(ContactExportsTest, TheSotaExportWritesTheContactsAfterTheExportDateInBothForms)
{
    addSotaContacts();
    addParkContacts();
    const ContactExports::Written w =
        ContactExports::exportSOTAContacts(conn, exportDir.path(), QString::fromUtf8(kMe), settings().drLastSOTAExport,
                                           QStringLiteral("2024-3-10-12-34-56"), programBuildNumber(), log);
    // Three rows: strictly after the cut-off. VK2OLD before it and VK2EDGE exactly at it are left
    // out, and so is VK2SPOT with its trailing 0.
    EXPECT_EQ(w.contacts, 3);
    EXPECT_EQ(w.csvPath, exportDir.filePath(QStringLiteral("SOTAContacts 2024-3-10-12-34-56.csv")));
    EXPECT_EQ(w.adifPath, exportDir.filePath(QStringLiteral("SOTA Contact Log - 2024-3-10-12-34-56.adi")));
    // SOTA V2 chaser form: every value quoted (an inner quote doubled), a null one empty.
    EXPECT_EQ(
        readAll(w.csvPath),
        crlfLines(
            {"\"V2\",\"VK1'OQ\",\"\",\"02/03/2024\",\"00:00\",\"29.6MHz\",\"SSB\",\"VK2SOTA/P\",\"VK2/HU-001\",\" \"",
             "\"V2\",\"VK1'OQ\",\"\",\"03/03/2024\",\"14:30\",\"abcMHz\",\"CW\",\"VK3\"\"Q\",\"VK3/VC-002\",\" \"",
             "\"V2\",\"VK1'OQ\",\"\",\"04/03/2024\",\"01:02\",,\"FM\",\"VK7ZZ\",\"VK7/SC-003\",\" \""}));
    // SOTA records start with CALL. TIME_ON has four digits and the comment is one space. 29.6
    // gives 10M, while "abc" and a null frequency both give an empty BAND.
    QStringList adif = adifHeader(QStringLiteral("ADIF SOTA Export from TolvarConverter "));
    adif << " <CALL:9>VK2SOTA/P"
         << "<QSO_DATE:8>20240302"
         << " <TIME_ON:4>0000"
         << " <BAND:3>10M"
         << " <MODE:3>SSB"
         << " <STATION_CALLSIGN:6>VK1'OQ"
         << " <COMMENT:1> "
         << " <SOTA_REF:10>VK2/HU-001"
         << " <EOR>";
    adif << " <CALL:5>VK3\"Q"
         << "<QSO_DATE:8>20240303"
         << " <TIME_ON:4>1430"
         << " <BAND:0>"
         << " <MODE:2>CW"
         << " <STATION_CALLSIGN:6>VK1'OQ"
         << " <COMMENT:1> "
         << " <SOTA_REF:10>VK3/VC-002"
         << " <EOR>";
    adif << " <CALL:5>VK7ZZ"
         << "<QSO_DATE:8>20240304"
         << " <TIME_ON:4>0102"
         << " <BAND:0>"
         << " <MODE:2>FM"
         << " <STATION_CALLSIGN:6>VK1'OQ"
         << " <COMMENT:1> "
         << " <SOTA_REF:10>VK7/SC-003"
         << " <EOR>";
    EXPECT_EQ(QString::fromUtf8(readAll(w.adifPath)), QString::fromUtf8(crlfLines(adif)));
    // One warning for "abc" and one for VK7ZZ's null frequency.
    EXPECT_EQ(log.lines().size(), 2); // "abc" and the missing frequency
}

TEST_F(ContactExportsTest, TheSotaCommandExportsMovesTheDateAndOpensTheUploadPage)
{
    addSotaContacts();
    // The answer is scripted before the call, because the command asks first.
    dlg.answer(ModalResult::mrOk);
    EXPECT_TRUE(ContactExports::ExportSOTAContactLogcsvandadi1Click());

    ASSERT_EQ(dlg.dialogs.size(), 1);
    const DialogRequest &ask = dlg.dialogs.first();
    EXPECT_EQ(ask.caption, QStringLiteral("Export SOTA Contacts"));
    EXPECT_EQ(ask.type, TMsgDlgType::mtConfirmation);
    // The last export date is shown as dd.MM.yyyy.
    EXPECT_EQ(ask.lines, (QStringList{"Your last export was on: 02.03.2024",
                                      "This option will export your SOTA Chaser Log since this date.",
                                      "The export will be in both ADIF and csv format dated today.     ", "",
                                      "The export date will be recorded and future exports will be made as      ",
                                      "of the new date. The date can be changed in Preferences if required.      ", "",
                                      "OK to continue?"}));
    ASSERT_EQ(ask.buttons.size(), 2);
    EXPECT_EQ(ask.buttons[0].caption, QStringLiteral("Ok"));
    EXPECT_EQ(ask.buttons[1].caption, QStringLiteral("Cancel"));

    EXPECT_EQ(exportFiles(),
              (QStringList{"SOTA Contact Log - 2024-3-10-12-34-56.adi", "SOTAContacts 2024-3-10-12-34-56.csv"}));
    // The new cut-off is the clock's time at the moment of the export.
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 34, 56));
    EXPECT_EQ(settings().drLastSOTAExport, now);
    // Stored with the other settings at once.
    EXPECT_EQ(openSettingsStore()->value(QStringLiteral("Desktop/LastSOTA")).toString(),
              QStringLiteral("10.03.2024 12:34:56"));
    const QString folder = QStringLiteral("   ") + exportDir.path() + QStringLiteral(" ...");
    // mid(2) skips the two frequency warnings. The CSV line gives a bare "SOTAContacts.csv" while
    // the ADIF line carries the stamp.
    EXPECT_EQ(log.lines().mid(2),
              (QStringList{"-----------------------------", "SOTAContacts.csv file exported to: ", folder,
                           "SOTA Contact Log - 2024-3-10-12-34-56.adi file exported to: ", folder,
                           "SOTA Export Date set to: 10.03.2024 12:34:56", "-----------------------------"}));
    // First the export folder, then the upload page built from srSotaDataWebSite with "/en/upload"
    // appended.
    EXPECT_EQ(urls.urls, (QList<QUrl>{QUrl::fromLocalFile(exportDir.path()),
                                      QUrl(QStringLiteral("https://sotadata.example.org/en/upload"))}));

    // Run again: nothing new, so no file, no new date, nothing opened.
    for (const QString &f : exportFiles())
        QFile::remove(exportDir.filePath(f));
    log.clear();
    urls.urls.clear();
    // An hour later, a new export would carry another stamp. Nothing is newer than the cut-off set
    // at 12:34:56, so nothing is written.
    clock.advanceSeconds(3600);
    dlg.answer(ModalResult::mrOk);
    // False when there is nothing to export. The date then stays where the first run put it.
    EXPECT_FALSE(ContactExports::ExportSOTAContactLogcsvandadi1Click());
    EXPECT_TRUE(exportFiles().isEmpty());
    EXPECT_EQ(settings().drLastSOTAExport, now);
    EXPECT_EQ(log.lines(), (QStringList{"-----------------------------", "No contacts to export....",
                                        "-----------------------------"}));
    EXPECT_TRUE(urls.urls.isEmpty());
}

// Two ways to stop: the user cancels, or the user confirms but the folder is missing.
TEST_F(ContactExportsTest, TheSotaCommandLeavesEverythingWhenCancelledOrWhenAFileFails)
{
    addSotaContacts();
    const QDateTime before = settings().drLastSOTAExport;
    struct Case
    {
        int answer;
        bool missingFolder;
    };
    // The missing folder is only reached after OK, so the failure comes from the export itself,
    // not from the dialog.
    for (const Case &c : {Case{ModalResult::mrCancel, false}, Case{ModalResult::mrOk, true}}) {
        settings().srExportDir = c.missingFolder ? exportDir.filePath(QStringLiteral("missing")) : exportDir.path();
        log.clear();
        dlg.answer(c.answer);
        if (c.missingFolder)
            EXPECT_THROW(ContactExports::ExportSOTAContactLogcsvandadi1Click(), AppError);
        else
            EXPECT_FALSE(ContactExports::ExportSOTAContactLogcsvandadi1Click());
        EXPECT_TRUE(exportFiles().isEmpty()) << c.answer;
        EXPECT_EQ(settings().drLastSOTAExport, before) << c.answer;
        EXPECT_TRUE(urls.urls.isEmpty()) << c.answer;
        // The key was never written, so neither case stores a new date.
        EXPECT_FALSE(openSettingsStore()->contains(QStringLiteral("Desktop/LastSOTA"))) << c.answer;
        // Neither a cancel nor a failure may be reported as an empty export.
        EXPECT_FALSE(log.lines().contains(QStringLiteral("No contacts to export...."))) << c.answer;
    }
}

// The clean-up counts age in days from the clock, so the clock is set here.
TEST_F(ContactExportsTest, TheCleanUpExportsEveryParkContactThenDeletesOnlyOldLoggedParkContacts)
{
    addParkContacts();
    addSotaContacts();
    // 30 days before now: 2024-03-04 10:00:00 UTC.
    clock.set(QDateTime(QDate(2024, 4, 3), QTime(10, 0, 0), Qt::UTC));

    // Cancel first: the dialog shows, but nothing is exported or removed.
    dlg.answer(ModalResult::mrCancel);
    ContactExports::ClearLogSpots1Click();
    ASSERT_EQ(dlg.dialogs.size(), 1);
    EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("Remove Spot Log Entries"));
    EXPECT_EQ(dlg.dialogs[0].lines,
              (QStringList{"Spots older than 30 days and tagged as QSO contacts will be removed       ",
                           "Imported hunter logs may verify the contact.", "SOTA logs will remain untouched.", "",
                           "Contacts will first be exported to .csv", "", "Continue?"}));
    EXPECT_EQ(dlg.dialogs[0].buttons[0].caption, QStringLiteral("OK"));
    EXPECT_TRUE(exportFiles().isEmpty());
    // Twelve rows: five park contacts, the spot sent and six SOTA contacts.
    EXPECT_EQ(countSpots(conn, "1=1"), 12);

    dlg.answer(ModalResult::mrOk);
    ContactExports::ClearLogSpots1Click();
    // Every park contact went into the export first, whatever its age.
    const QString csv =
        QString::fromUtf8(readAll(exportDir.filePath(QStringLiteral("ParkSpotContacts 2024-4-3-10-0-0.csv"))));
    // Six line ends: the header and all five park contacts, the old ones included.
    EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 6);
    EXPECT_TRUE(QFile::exists(exportDir.filePath(QStringLiteral("ParkContact Log - 2024-4-3-10-0-0.adi"))));
    // Kept: the three park contacts from the cut-off on (one exactly at it), the spot sent
    // (however old) and the whole SOTA log.
    EXPECT_EQ(countSpots(conn, "WWFFID<>'SOTA' AND QSOLOG=1"), 3);
    EXPECT_EQ(countSpots(conn, "WWFFID<>'SOTA' AND QSOLOG=1 AND SDATE<'2024-03-04 10:00:00'"), 0);
    EXPECT_EQ(countSpots(conn, "WWFFID<>'SOTA' AND QSOLOG=0"), 1);
    EXPECT_EQ(countSpots(conn, "WWFFID='SOTA'"), 6);
    EXPECT_EQ(log.lines().mid(log.lines().size() - 3),
              (QStringList{"-----------------------------", "Spots older than 30 days have been removed.",
                           "-----------------------------"}));
}

// Every record of an ADIF text: field name (upper case) to value.
QList<QMap<QString, QString>> adifRecords(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    AdifScanner scanner(buffer);
    AdifSegment segment;
    QList<QMap<QString, QString>> records;
    while (scanner.next(segment)) {
        if (segment.kind != AdifSegmentKind::Record)
            continue;
        QMap<QString, QString> fields;
        for (const AdifField &f : segment.fields)
            fields.insert(QString::fromUtf8(segment.name(f).toByteArray()).toUpper(),
                          QString::fromUtf8(segment.data(f).toByteArray()));
        records << fields;
    }
    return records;
}

TEST_F(ContactExportsTest, AParkExportOfARealLogKeepsEveryContactAndTheLogsOwnBands)
{
    // A QRZ logbook download: HF contacts on 40, 30, 20, 17, 15 and 10 m, and VHF/UHF ones.
    QFile real(QStringLiteral(TOLVAR_TEST_DATA_DIR "/adif/farmergreg-adif/qrz.adi"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QList<QMap<QString, QString>> logged = adifRecords(real.readAll());
    ASSERT_EQ(logged.size(), 931);
    // Every row gets the same park ids and QSOLOG=1, so all 931 count as park contacts.
    runInTransaction(conn, [&] {
        for (const auto &r : logged) {
            // Four-digit times are padded to six, and six-digit ones cut back: "1430" becomes
            // "143000", and "143015" becomes "14301500" and then "143015".
            const QString time = (r.value("TIME_ON") + QStringLiteral("00")).left(6);
            const QDateTime t(QDate::fromString(r.value("QSO_DATE"), QStringLiteral("yyyyMMdd")),
                              QTime::fromString(time, QStringLiteral("HHmmss")));
            DbQuery q(conn, QStringLiteral("INSERT INTO SPOTS (SDATE, FREQ, MODE, DXCALL, WWFFID, POTAID, QSOLOG) "
                                           "VALUES (:SDATE, :FREQ, :MODE, :DXCALL, 'KFF-1234', 'US-1234', 1)"));
            q.bind(QStringLiteral("SDATE"), t)
                .bind(QStringLiteral("FREQ"), r.value("FREQ"))
                .bind(QStringLiteral("MODE"), r.value("MODE"))
                .bind(QStringLiteral("DXCALL"), r.value("CALL"));
            q.exec();
        }
    });

    const ContactExports::Written w = ContactExports::exportParkContacts(
        conn, exportDir.path(), QString::fromUtf8(kMe), QStringLiteral("real"), programBuildNumber(), log);
    EXPECT_EQ(w.contacts, 931);
    const QList<QMap<QString, QString>> exported = adifRecords(readAll(w.adifPath));
    ASSERT_EQ(exported.size(), 931);
    // Every exported record is one of the log's own, by date, time, call, frequency and mode.
    const auto keyOf = [](const QMap<QString, QString> &r) {
        return QStringList{r.value("QSO_DATE"), r.value("TIME_ON").left(4), r.value("CALL"), r.value("FREQ"),
                           r.value("MODE")}
            .join(QLatin1Char('|'));
    };
    // Holds a list of indices per key. takeFirst then matches contacts with equal keys once each,
    // so a duplicate cannot be counted twice.
    QMap<QString, QList<int>> byKey;
    for (int i = 0; i < logged.size(); ++i)
        byKey[keyOf(logged[i])] << i;
    int hf = 0, withoutFrequency = 0;
    for (const auto &e : exported) {
        const QString key = keyOf(e);
        ASSERT_FALSE(byKey.value(key).isEmpty()) << key.toStdString();
        const auto &r = logged[byKey[key].takeFirst()];
        // The band table agrees with the logger on every HF band; VHF and UHF get none, and
        // so does a contact the logger kept without a frequency.
        const QString band = r.value("BAND").toUpper();
        // 2M and 70CM are the bands this log holds that get no exported band.
        const bool inTable = band != QStringLiteral("2M") && band != QStringLiteral("70CM");
        const bool hasFrequency = !r.value("FREQ").isEmpty();
        EXPECT_EQ(e.value("BAND"), inTable && hasFrequency ? band : QString()) << key.toStdString();
        hf += inTable && hasFrequency;
        withoutFrequency += !hasFrequency;
    }
    EXPECT_GT(hf, 800);
    // Each contact without a frequency costs one log line, and nothing else is logged.
    EXPECT_EQ(log.lines().size(), withoutFrequency);
    // One CSV line per contact after the header.
    EXPECT_EQ(readAll(w.csvPath).count("\r\n"), 932);
}

TEST_F(ContactExportsTest, TheMainWindowsCommandsRunTheExportsAndTheCleanUp)
{
    addParkContacts();
    addSotaContacts();
    StartedShell started(*db, conn, QString::fromLatin1(TdmLocalStore::kMainConnection));
    TfrmShell *shell = started.shell();
    // If the shell did not start, the messages it showed are printed to say why.
    ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    // The program read its own settings at start.
    settings().srExportDir = exportDir.path();
    settings().srCallSign = QString::fromUtf8(kMe);
    settings().drLastSOTAExport = QDateTime(QDate(2024, 3, 2), QTime(0, 0));
    dlg.dialogs.clear();

    // Each command is triggered by name, as the window's menu would trigger it.
    started.command("ExportContactLog1")->trigger();
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    EXPECT_EQ(exportFiles(),
              (QStringList{"ParkContact Log - 2024-3-10-12-34-56.adi", "ParkSpotContacts 2024-3-10-12-34-56.csv"}));
    EXPECT_TRUE(shell->activityLogLines().contains(
        QStringLiteral("ParkContact Log - 2024-3-10-12-34-56.adi file exported to: ")));

    dlg.answer(ModalResult::mrCancel);
    started.command("ClearLogSpots1")->trigger();
    EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Remove Spot Log Entries")});
    // Still twelve rows after the cancel, counted on the shell's own connection.
    EXPECT_EQ(countSpots(mainConnection(), "1=1"), 12);

    dlg.answer(ModalResult::mrOk);
    started.command("ExportSOTAContactLogcsvandadi1")->trigger();
    EXPECT_EQ(dlg.captions().last(), QStringLiteral("Export SOTA Contacts"));
    EXPECT_TRUE(exportFiles().contains(QStringLiteral("SOTA Contact Log - 2024-3-10-12-34-56.adi")));
    EXPECT_EQ(settings().drLastSOTAExport, QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56)));
    // The folder and the upload page.
    EXPECT_EQ(urls.urls.size(), 2);
}

// True only when the file opens and every byte is written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A full export folder: the earlier files of the same names stay, the message names the file and
// the disk's reason, and it is no program fault (no error report).
TEST_F(ContactExportsTest, AFullDiskKeepsTheEarlierFilesAndIsReportedAsSuch)
{
    addParkContacts();
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3), Qt::UTC));
    // A tmpfs volume with nothing free, and the seam disk with nothing free or with 300 bytes,
    // fewer than the CSV file alone needs.
    const struct
    {
        SmallDisk::Kind kind;
        qint64 freeBytes;
    } cases[] = {{SmallDisk::Kind::Tmpfs, 0}, {SmallDisk::Kind::Seam, 0}, {SmallDisk::Kind::Seam, 300}};
    for (const auto &c : cases) {
        SmallDisk disk(c.kind);
        SCOPED_TRACE(std::string(kindName(disk.kind())) + " " + std::to_string(c.freeBytes));
        settings().srExportDir = disk.path();
        const QString csv = disk.path() + QStringLiteral("/ParkSpotContacts 2024-3-5-9-7-3.csv");
        const QString adif = disk.path() + QStringLiteral("/ParkContact Log - 2024-3-5-9-7-3.adi");
        // The earlier files are written before the disk is filled, so they have room. Afterwards
        // they must keep their old content.
        ASSERT_TRUE(writeBytes(csv, "earlier csv\r\n"));
        ASSERT_TRUE(writeBytes(adif, "earlier adif\r\n"));
        disk.fillLeaving(c.freeBytes);
        log.clear();
        dlg.dialogs.clear();

        bool thrown = false;
        try {
            ContactExports::ExportContactLog1Click();
        } catch (const std::exception &e) {
            // Only a FileWriteError counts. Any other exception still goes on to AppException but
            // fails the check.
            thrown = dynamic_cast<const FileWriteError *>(&e) != nullptr;
            AppException(e); // as the application's event handler does
        }
        EXPECT_TRUE(thrown);
        const QString message =
            QStringLiteral("Cannot create file \"%1\". %2").arg(csv, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].caption, QStringLiteral("File Not Saved"));
        EXPECT_EQ(dlg.dialogs[0].lines,
                  (QStringList{message, QStringLiteral("An earlier file of that name is unchanged.")}));
        EXPECT_TRUE(log.lines().contains(message)) << log.lines().join(QLatin1Char('\n')).toStdString();
        // A full disk is reported as a file that was not saved, with no error report line.
        EXPECT_TRUE(log.lines().filter(QStringLiteral("error report")).isEmpty());
        EXPECT_TRUE(log.lines().filter(QStringLiteral("exported to")).isEmpty());
        EXPECT_EQ(readAll(csv), QByteArray("earlier csv\r\n"));
        EXPECT_EQ(readAll(adif), QByteArray("earlier adif\r\n"));
        // Hidden and system files are listed too, so a leftover temporary file would show. The
        // filler is the only one allowed besides the two earlier files.
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, (QStringList{QFileInfo(adif).fileName(), QFileInfo(csv).fileName()}));
    }
}

} // namespace
