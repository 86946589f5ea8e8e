// The N1MM Logger+ call history file written from LUNAMES of a real embedded database.
#include "SeamFakes.h"
#include "TempDb.h"
#include "conversion/NamesExport.h"
#include "core/ActivityLog.h"
#include "database/Db.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The first line of every export.
const QByteArray kHeader = "!!Order!!, Call, Name, Loc1, Loc2, Sect, State, CK, BirthDate, Exch1, Misc, Power, CqZone, "
                           "ITUZone, UserText, LastUpdateNote\r\n";
// Every row is "call,name" followed by this fixed text.
const QByteArray kTail = ", , , , , , 1900-01-01, , , , , , Tolvar Names File, File import data\r\n";

class NamesExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exportDir.isValid());
        db = std::make_unique<TempDb>();
        main = db->open(QStringLiteral("names-export"));
        // The clock and the activity log are set process-wide, so TearDown resets them to null
        // before other tests run.
        setClock(&clock);
        setActivityLog(&log);
    }
    void TearDown() override
    {
        setClock(nullptr);
        setActivityLog(nullptr);
    }

    void addName(const QString &callsign, const QVariant &name) { insertTestName(main, callsign, name); }
    QByteArray readAll(const QString &path)
    {
        QFile f(path);
        // A missing file reads as a marker text, so it can never pass for an empty export.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Counts LUNAMES rows through a second connection, to see the state written to the database
    // rather than only what the main connection sees; -1 means the query gave no row.
    int committedCount()
    {
        QSqlDatabase other = db->open(QStringLiteral("names-reader"));
        DbQuery q(other, QStringLiteral("SELECT COUNT(*) FROM LUNAMES"));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir exportDir;
    std::unique_ptr<TempDb> db;
    QSqlDatabase main;
    // 5 March 2024, 09:07:03 local time: the stamp has no leading zeros.
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    MemoryActivityLog log;
};

} // namespace

// Six rows go in and five come out: the row without a callsign is removed, the rest are sorted by
// callsign, a null name gives an empty field and the comma in a name is dropped.
TEST_F(NamesExportTest, EveryRowInCallsignOrderWithTheFixedTail)
{
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    addName(QStringLiteral("VK2XYZ"), QStringLiteral("Anne-Marie"));
    addName(QStringLiteral("VK1NUL"), QVariant());                   // no name
    addName(QStringLiteral("ZL2AB"), QStringLiteral("Smith, John")); // a comma would shift the fields
    addName(QStringLiteral("VK4JÖR"), QStringLiteral("Jörg"));       // written as UTF-8
    addName(QString(), QStringLiteral("Nobody"));                    // no callsign: deleted first

    const QString path = ExportNamesAsN1MMCallHistory(main, exportDir.path());

    EXPECT_EQ(path, QDir(exportDir.path()).filePath(QStringLiteral("N1MM Names - 2024-3-5-9-7-3.txt")));
    EXPECT_EQ(readAll(path), kHeader + "VK1NUL," + kTail + "VK2XYZ,Anne-Marie" + kTail + "VK3ABC,Bob" + kTail +
                                 "VK4J\xC3\x96R,J\xC3\xB6rg" + kTail + "ZL2AB,Smith John" + kTail);
    // 5 of the 6 inserted rows remain, so the deletion of the row without a callsign was
    // committed.
    EXPECT_EQ(committedCount(), 5);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("-----------------------------"),
                                        QStringLiteral("N1MM Names - 2024-3-5-9-7-3 file exported to: "),
                                        QStringLiteral("   ") + exportDir.path() + QStringLiteral(" ..."),
                                        QStringLiteral("-----------------------------")}));
}

// The clock is fixed, so both exports get the same stamp and the second overwrites the first,
// leaving a single file.
TEST_F(NamesExportTest, AnEmptyListGivesTheHeaderOnlyAndASecondExportInTheSameSecondOverwrites)
{
    const QString first = ExportNamesAsN1MMCallHistory(main, exportDir.path());
    EXPECT_EQ(readAll(first), kHeader);
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    EXPECT_EQ(ExportNamesAsN1MMCallHistory(main, exportDir.path()), first);
    EXPECT_EQ(readAll(first), kHeader + "VK3ABC,Bob" + kTail);
    EXPECT_EQ(QDir(exportDir.path()).entryList(QDir::Files), QStringList{QFileInfo(first).fileName()});
}

// The row without a callsign is deleted before the write fails, so 1 of the 2 rows remains and
// nothing is logged.
TEST_F(NamesExportTest, AFolderThatCannotBeWrittenFailsAfterTheCleanUp)
{
    addName(QString(), QStringLiteral("Nobody"));
    addName(QStringLiteral("VK3ABC"), QStringLiteral("Bob"));
    EXPECT_THROW(ExportNamesAsN1MMCallHistory(main, exportDir.filePath(QStringLiteral("missing/folder"))), AppError);
    EXPECT_EQ(committedCount(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
}
