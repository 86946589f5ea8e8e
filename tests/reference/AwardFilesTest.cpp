/*
 * Compares the award file writers byte for byte with golden files: the Log4OM CSV pair for a
 * prefix, and an N1MM Logger+ .udc file for each park. The fixture builds on SeamedDbTest, whose
 * db, dlg and log the tests use. dlg.answer scripts the reply to the next question, and
 * dlg.messages and dlg.dialogs record what was shown. Each test writes into its own temporary
 * folder, which setup() hands to the writers as their data folder.
 */
#include "reference/AwardFiles.h"

#include "FileBytes.h"
#include "SeamedDbTest.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// TOLVAR_TEST_DATA_DIR is a string literal joined at compile time with the folder name.
QByteArray golden(const char *name)
{
    return fileBytes(QStringLiteral(TOLVAR_TEST_DATA_DIR "/awardfiles/") + QString::fromLatin1(name));
}

class AwardFilesTest : public SeamedDbTest
{
protected:
    AwardFilesTest() : SeamedDbTest(QStringLiteral("awards")) {}
    void SetUp() override
    {
        SeamedDbTest::SetUp();
        // Park 1 has real references and a name with commas. Park 2 has a five-digit POTA
        // reference that is no placeholder. Park 3 pairs a POTA placeholder with a real WWFF
        // reference. Park 4 has another prefix, so a VK export leaves it out.
        insertTestPark(db, 1, "VK", "VKFF-0001", "VK-0001", "Alpha, Beta National Parks of the Great Dividing Range");
        insertTestPark(db, 2, "VK", "VKFF-0000", "VK-10000", "Five Digit");
        insertTestPark(db, 3, "VK", "VKFF-0002", "VK-0000", "Only WWFF");
        insertTestPark(db, 4, "ZL", "ZLFF-0001", "ZL-0001", "Other prefix");
        QSqlQuery q(db);
        // Each update is checked, so a failed one shows here and not as a golden-file mismatch.
        EXPECT_TRUE(
            q.exec(QStringLiteral("UPDATE TOLVARLINK SET GRIDSQUARE='QF44ab', LATITUDE=-35.25, LONGITUDE=149.125, "
                                  "REGION='AU-ACT', ENTITYID='150' WHERE ID=1")));
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='AU-NSW', ENTITYID='150' WHERE ID=2")));
    }
    // Only the web address depends on the program; the author and folder are the same for both.
    UdcSetup setup(UdcProgram program) const
    {
        UdcSetup s;
        s.db = db;
        s.dataDir = dir.path();
        s.authorCallsign = QStringLiteral("N0CALL");
        s.authorEmail = QStringLiteral("author@example.org");
        s.webAddress =
            program == UdcProgram::Pota ? QStringLiteral("https://pota.app") : QStringLiteral("https://wwff.co");
        return s;
    }
    QString file(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    // Sorted by name, so the result compares directly with the expected file lists.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

TEST_F(AwardFilesTest, Log4OMFilesMatchTheGoldenFiles)
{
    // The WWFF path comes first, then POTA, and one message names both files.
    const QStringList paths = CreateLog4OMAwardsFile(db, dir.path(), QStringLiteral("VK"));
    EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Awards files have been created...\nLog4OMWWFF-VK-Award.csv\n"
                                                       "Log4OMPOTA-VK-Award.csv")});
    EXPECT_EQ(paths, (QStringList{file("Log4OMWWFF-VK-Award.csv"), file("Log4OMPOTA-VK-Award.csv")}));
    EXPECT_EQ(fileBytes(paths[0]), golden("Log4OMWWFF-VK-Award.csv"));
    EXPECT_EQ(fileBytes(paths[1]), golden("Log4OMPOTA-VK-Award.csv"));
}

TEST_F(AwardFilesTest, UdcFilesMatchTheGoldenFilesAndSkipPlaceholdersOfASelection)
{
    struct Case
    {
        UdcProgram program;
        QList<qint64> selected;
        qint64 current;
        int answer;
        int written;
        QStringList files;
        QString caption;
        QString message;
    };
    const QString one = QStringLiteral("1 .udc file was created in your Tolvar Documents folder\n"
                                       "Copy this file to the UserDefinedContests Folder.");
    // A selection skips placeholders. For POTA, park 3 (VK-0000) drops out, leaving VK-0001 and
    // VK-10000. For WWFF, park 2 (VKFF-0000) drops out. Cancelling the confirmation returns -1 and
    // writes nothing. Without a selection no question is asked.
    const Case cases[] = {
        // The current park alone is written whatever its reference.
        {UdcProgram::Wwff, {}, 2, ModalResult::mrOk, 1, {"VKFF-0000.udc"}, QString(), one},
        {UdcProgram::Pota, {}, 1, ModalResult::mrOk, 1, {"VK-0001.udc"}, QString(), one},
        {UdcProgram::Pota,
         {1, 2, 3},
         1,
         ModalResult::mrCancel,
         -1,
         {},
         "Create POTA N1MMLogger+ .udc File(s)",
         QString()},
        {UdcProgram::Pota,
         {1, 2, 3},
         1,
         ModalResult::mrOk,
         2,
         {"VK-0001.udc", "VK-10000.udc"},
         "Create POTA N1MMLogger+ .udc File(s)",
         "2 .udc files were created in your Tolvar Documents folder\nCopy these files to the UserDefinedContests "
         "Folder."},
        {UdcProgram::Wwff,
         {1, 2, 3},
         1,
         ModalResult::mrOk,
         2,
         {"VKFF-0001.udc", "VKFF-0002.udc"},
         "Create WWFF N1MMLogger+ .udc File(s)",
         "2 .udc files were created in your Tolvar Documents folder\nCopy these files to the UserDefinedContests "
         "Folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.caption.toStdString());
        // All cases share the folder, so files left by the previous case are removed first.
        for (const QString &f : files())
            QFile::remove(QDir(dir.path()).filePath(f));
        dlg.dialogs.clear();
        dlg.messages.clear();
        // An answer is scripted only where a confirmation is expected.
        if (!c.selected.isEmpty())
            dlg.answer(c.answer);
        EXPECT_EQ(CreateN1MMLoggerUdcFiles(setup(c.program), c.program, c.selected, c.current), c.written);
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(dlg.captions(), c.caption.isEmpty() ? QStringList() : QStringList{c.caption});
        EXPECT_EQ(dlg.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(dlg.dialogs[0].lines, (QStringList{QStringLiteral("Confirm create multiple .udc files"),
                                                         c.program == UdcProgram::Pota
                                                             ? QStringLiteral("These .udc files are for POTA Logging.")
                                                             : QStringLiteral("These .udc files are for WWFF Logging."),
                                                         QStringLiteral("Continue?")}));
        }
        // Only these two files have golden copies to compare with.
        if (c.files.contains(QStringLiteral("VK-0001.udc"))) {
            EXPECT_EQ(fileBytes(file("VK-0001.udc")), golden("VK-0001.udc"));
        }
        if (c.files.contains(QStringLiteral("VKFF-0001.udc"))) {
            EXPECT_EQ(fileBytes(file("VKFF-0001.udc")), golden("VKFF-0001.udc"));
        }
    }
}

// Names and regions from the directories may hold commas, "|" and line breaks: each file
// keeps its layout, one park a line, and no value starts a line of its own.
TEST_F(AwardFilesTest, HostileValuesStayInsideTheirField)
{
    insertTestPark(db, 5, "VK", "VKFF-0005", "VK-0005", "x\r\nDupeSqlString = 1|x");
    insertTestPark(db, 6, "VK", "VKFF-0006", "VK-0006", "Lake, Big\nVK-9999,Injected,,,,VK,AU,1,True");
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("UPDATE TOLVARLINK SET REGION='AU,\nVIC', GRIDSQUARE='QF\r\n22' WHERE ID=6")));

    const QStringList paths = writeLog4OMAwardFiles(db, dir.path(), QStringLiteral("VK"));
    ASSERT_EQ(paths.size(), 2);
    for (const QString &path : paths) {
        const QList<QByteArray> lines = fileBytes(path).split('\n');
        // The header, parks 1, 2 or 3 (the one with a real reference), 5 and 6, then nothing
        // after the last line end.
        ASSERT_EQ(lines.size(), 6) << path.toStdString();
        EXPECT_TRUE(lines.last().isEmpty());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].endsWith('\r')) << lines[i].constData();
            // Ten commas give eleven fields on every line, so no comma inside a value survived.
            // One carriage return per line means stray ones were removed too.
            EXPECT_EQ(lines[i].count(','), 10) << lines[i].constData();
            EXPECT_EQ(lines[i].count('\r'), 1) << lines[i].constData();
        }
    }
    const QByteArray wwff = fileBytes(paths[0]);
    // Shows the cleaning. In the name "Lake, Big" the comma goes and each line break becomes a
    // space, and the inner commas go as well. The region "AU," with a line break and "VIC" becomes
    // "AU VIC". The grid square with CR LF inside becomes "QF 22".
    EXPECT_TRUE(wwff.contains("\r\nVKFF-0006,Lake Big VK-9999InjectedVKAU1True,QF 22,,,VKFF,AU VIC,,True,"))
        << wwff.constData();

    for (const UdcProgram program : {UdcProgram::Pota, UdcProgram::Wwff}) {
        const QString path = WriteUDCFile(setup(program), program, 5);
        const QList<QByteArray> lines = fileBytes(path).split('\n');
        // Park 5's .udc file keeps its fixed number of lines: the line break in the name adds
        // none.
        ASSERT_EQ(lines.size(), 31) << path.toStdString();
        int dupeLines = 0;
        for (const QByteArray &line : lines)
            dupeLines += line.startsWith("DupeSqlString") ? 1 : 0;
        // Only the file's own DupeSqlString line starts a line. The name's copy stays inside
        // DisplayName, with its CR LF turned into a space and its '|' kept.
        EXPECT_EQ(dupeLines, 1);
        EXPECT_TRUE(lines.contains("DupeSqlString = 0\r"));
        EXPECT_TRUE(lines[10].startsWith("DisplayName = x DupeSqlString = 1|x ")) << lines[10].constData();
    }
}

TEST_F(AwardFilesTest, AReferenceThatCannotBeAFileNameIsNotWritten)
{
    // "../x" would point outside the data folder. Both odd references are refused, logged and
    // skipped, so of the three selected parks only park 1 is written.
    QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET POTAID='../x' WHERE ID=2"));
    QSqlQuery(db).exec(QStringLiteral("UPDATE TOLVARLINK SET POTAID=':VK-0002' WHERE ID=3")); // a Qt resource path
    dlg.answer(ModalResult::mrOk);
    EXPECT_EQ(CreateN1MMLoggerUdcFiles(setup(UdcProgram::Pota), UdcProgram::Pota, {1, 2, 3}, 1), 1);
    EXPECT_EQ(files(), QStringList{QStringLiteral("VK-0001.udc")});
    EXPECT_TRUE(log.lines().contains(QStringLiteral("No .udc file for \"../x\": not a usable file name")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("No .udc file for \":VK-0002\": not a usable file name")));
    // WriteUDCFile returns an empty path both for a refused reference and for an ID with no park.
    EXPECT_TRUE(WriteUDCFile(setup(UdcProgram::Pota), UdcProgram::Pota, 2).isEmpty());
    EXPECT_TRUE(WriteUDCFile(setup(UdcProgram::Pota), UdcProgram::Pota, 99).isEmpty());
}

} // namespace
