/*
 * Tests the park-list update check: first the decisions on their own (newestParkListEntry,
 * isParkListFileFor, parkListOutOfDate), then CheckForParkUpdate end to end. The end-to-end tests
 * run against an FTPS server with a temporary database of POTAPROG rows, a clock fixed at kNow and
 * an in-memory activity log. Each one puts timed files under updates/<prefix in lower case> on the
 * server, records an import row or leaves it out, and runs the check. It then compares the logged
 * block of lines, the bmCheckedOK setting and the files left in the data folder. The helpers
 * rebuild the exact logged text, so any change in wording or date format shows up as a mismatch.
 */
#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "database/Db.h"
#include "FileBytes.h"
#include "FtpsPeer.h"
#include "conversion/ParkListCheck.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/vexaConst.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The rule line that opens and closes every logged block.
const QString kHyphens62(62, QLatin1Char('-'));

// Local "now" of every check here; the server's file times are set around it.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 30, 0));

// Prints a local date as dd.MM.yyyy and adds HH:mm:ss only when the time is not midnight. A
// midnight time prints the date alone, while kNow's 09:30 adds " 09:30:00".
QString printed(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    QString text = local.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (local.time() != QTime(0, 0))
        text += QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm:ss"));
    return text;
}

// The block logged when the server has a newer list: current is the date of the last imported
// file, and available is the time of the server's newest entry.
QStringList outOfDateLines(const QString &prefix, const QDateTime &current, const QDateTime &available)
{
    return {kHyphens62,
            QStringLiteral("Your parks list for Prefix: ") + prefix,
            QStringLiteral("is out of date. "),
            QStringLiteral("Current List Date:   ") + printed(current),
            QStringLiteral("Available List Date: ") + printed(available),
            QStringLiteral("Please update the list. Use main menu Edit|Check for approved Park List Updates"),
            QStringLiteral("See also Help topic \"Keep the Parks List up to date\" "),
            QStringLiteral("or use the Help menu Help|Keep the Parks List up to date for a tutorial."),
            QString(),
            QStringLiteral("You may disable this check process in Preferences."),
            kHyphens62};
}

QStringList upToDateLines(const QString &prefix, const QDateTime &current)
{
    return {kHyphens62,
            QStringLiteral("Your parks list for Prefix: ") + prefix,
            QStringLiteral("is up to date."),
            QStringLiteral("Current List Date:   ") + printed(current),
            QString(),
            QStringLiteral("You may disable this check process in Preferences."),
            kHyphens62};
}

// The failure's lines around its cause.
void expectFailureLines(const QStringList &lines)
{
    // ASSERT rather than EXPECT, so a wrong count stops the test before the lines are indexed.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], kHyphens62);
    EXPECT_EQ(lines[1], QStringLiteral("Error checking for update or no internet connection available."));
    // The cause's wording depends on the failure, so only its presence is required.
    EXPECT_FALSE(lines[2].trimmed().isEmpty());
    EXPECT_EQ(lines[3], kHyphens62);
}

QDateTime utc(const QDateTime &local)
{
    return local.toUTC();
}

} // namespace

// ---- the decisions, without a server

TEST(ParkListDecision, NewestEntryIsStrictlyLaterThanTheCutOffAndFirstListedWinsTies)
{
    // The cut-off is kParkListMaxAgeDays before now, and an entry must be strictly later than it
    // to count.
    const QDateTime since = utc(kNow.addDays(-kParkListMaxAgeDays));
    const QDateTime t1 = utc(kNow.addDays(-30));
    auto file = [](const char *name, const QDateTime &when, bool folder = false) {
        FtpEntry e;
        e.name = QString::fromLatin1(name);
        e.modified = when;
        e.isFolder = folder;
        return e;
    };
    const QList<FtpEntry> listing{
        file("old_Tolvar_VK.csv", since),                    // exactly 1500 days: never chosen
        file("A_Tolvar_VK.csv", t1),
        file("B_Tolvar_VK.csv", t1),                         // same time: the first listed stays
        file("archive", t1.addDays(5), true),                // a folder is not a park list
        file("no_time_Tolvar_VK.csv", QDateTime()),          // a server that gave no time
        file("older_Tolvar_VK.csv", t1.addDays(-1)),
    };
    // A and B share the latest park-list time, and A is kept because it is listed first.
    const std::optional<FtpEntry> newest = newestParkListEntry(listing, since);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->name, QStringLiteral("A_Tolvar_VK.csv"));

    // A file one second before the cut-off gives no entry, and so does an empty listing.
    EXPECT_FALSE(newestParkListEntry({file("ancient_Tolvar_VK.csv", since.addSecs(-1))}, since).has_value());
    EXPECT_FALSE(newestParkListEntry({}, since).has_value());
}

TEST(ParkListDecision, OnlyNamesHoldingTolvarAndThePrefixAreDownloaded)
{
    // Both "Tolvar" and the prefix must appear in exactly this letter case, and the prefix need
    // not stand alone: Tolvar_VKFF.csv matches VK. An empty prefix matches nothing even when
    // Tolvar is present.
    EXPECT_TRUE(isParkListFileFor(QStringLiteral("VK2XYZ_Tolvar_VK_20260301.csv"), QStringLiteral("VK")));
    EXPECT_TRUE(isParkListFileFor(QStringLiteral("Tolvar_VKFF.csv"), QStringLiteral("VK")));
    EXPECT_FALSE(isParkListFileFor(QStringLiteral("VK2XYZ_tolvar_VK.csv"), QStringLiteral("VK")));
    EXPECT_FALSE(isParkListFileFor(QStringLiteral("VK2XYZ_Tolvar_vk.csv"), QStringLiteral("VK")));
    EXPECT_FALSE(isParkListFileFor(QStringLiteral("VK_parks.csv"), QStringLiteral("VK")));
    EXPECT_FALSE(isParkListFileFor(QStringLiteral("Tolvar_.csv"), QString()));
}

struct DecisionCase
{
    const char *label;
    const char *lastImport;
    qint64 importOffsetMs; // IMPORTFILEDATE relative to the file's time
    bool outOfDate;
};

class ParkListDecisionTable : public ::testing::TestWithParam<DecisionCase>
{
};

TEST_P(ParkListDecisionTable, NameAndTimeDecide)
{
    const DecisionCase &c = GetParam();
    // The file time carries 400 ms. An import 400 ms earlier lands on 12:00:00 and prints the
    // same, so it is current; 1500 ms earlier lands at 11:59:58.900 and is older.
    const QDateTime fileTime(QDate(2026, 2, 1), QTime(12, 0, 0, 400));
    EXPECT_EQ(parkListOutOfDate(QStringLiteral("Tolvar_VK_1.csv"), fileTime, QString::fromLatin1(c.lastImport),
                                fileTime.addMSecs(c.importOffsetMs)),
              c.outOfDate);
}

// A different recorded name decides on its own, even when it differs only in letter case. With the
// same name, the list is out of date only when the server's time is later than the import by a
// printed second or more. An import later than the file is current.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkListDecisionTable,
    ::testing::Values(DecisionCase{"SameNameSameTime", "Tolvar_VK_1.csv", 0, false},
                      DecisionCase{"SameNameServerLaterBySeconds", "Tolvar_VK_1.csv", -1500, true},
                      DecisionCase{"SameNameFractionPrintsTheSame", "Tolvar_VK_1.csv", -400, false},
                      DecisionCase{"SameNameImportLater", "Tolvar_VK_1.csv", 3600 * 1000, false},
                      DecisionCase{"OtherName", "Tolvar_VK_0.csv", 0, true},
                      DecisionCase{"NameDiffersOnlyInCase", "tolvar_vk_1.csv", 0, true},
                      DecisionCase{"NeverImported", "", -1000LL * 3600 * 24 * 1500, true}),
    [](const ::testing::TestParamInfo<DecisionCase> &i) { return std::string(i.param.label); });

// ---- against the real FTPS server

class ParkListCheckTest : public FtpsPeerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peerStarted());
        ASSERT_TRUE(m_data.isValid());
        setActivityLog(&log);
        setClock(&clock);
        // The server password goes into the sandbox secrets under UpdateServer::PasswordKey, where
        // the check looks it up.
        sandbox.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        db = std::make_unique<TempDb>();
        connection = db->open(QStringLiteral("parklist-check"));
        // Files of other tests are not this test's business.
        QDir(s_peer->pathOf(QStringLiteral("updates"))).removeRecursively();
    }
    void TearDown() override
    {
        setActivityLog(nullptr);
        setClock(nullptr);
    }

    // Points the check at the given server, trusts the test certificate, and uses the temporary
    // data folder and database. Tests then break one part of the returned copy.
    ParkListCheckSetup setup(FtpsPeer &peer) const
    {
        ParkListCheckSetup s;
        s.server.host = peer.host();
        s.server.port = peer.port();
        s.server.user = peer.user();
        s.server.net = trustingTestCert();
        s.dataDir = m_data.path();
        s.db = connection;
        return s;
    }

    // Each call inserts a new active POTAPROG row with the next PID. A null QVariant leaves
    // LASTIMPORT or IMPORTFILEDATE null, as for a prefix that was never imported.
    void recordImport(const QString &prefix, const QVariant &lastImport, const QVariant &importFileDate)
    {
        DbQuery q(connection, QStringLiteral("INSERT INTO POTAPROG (PID, PNAME, PREFIX, PACTIVE, LASTIMPORT, IMPORTFILEDATE) "
                                             "VALUES (:PID, :PNAME, :PREFIX, 'Y', :LASTIMPORT, :IMPORTFILEDATE)"));
        q.bind(QStringLiteral("PID"), ++m_pid)
            .bind(QStringLiteral("PNAME"), prefix + QStringLiteral(" program"))
            .bind(QStringLiteral("PREFIX"), prefix)
            .bind(QStringLiteral("LASTIMPORT"), lastImport)
            .bind(QStringLiteral("IMPORTFILEDATE"), importFileDate);
        q.exec();
    }

    QStringList localFiles(const QString &prefix) const
    {
        // Hidden and system files are listed too, sorted by name, so nothing left in the prefix
        // folder escapes the comparison.
        return QDir(m_data.filePath(prefix)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    SettingsSandbox sandbox;
    MemoryActivityLog log;
    // Every check starts at kNow; a test may move the clock itself.
    FakeClock clock{kNow};
    QTemporaryDir m_data;
    std::unique_ptr<TempDb> db;
    QSqlDatabase connection;
    int m_pid = 0;
};

TEST_F(ParkListCheckTest, NeverImportedPrefixWithAFileOfLastMonthIsOutOfDateAndTheFileIsDownloaded)
{
    const QDateTime lastMonth = utc(kNow.addDays(-31)).addSecs(-17);
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_Australia.csv"), "\"VKFF-0001\"|\"VK-0001\"\r\n", lastMonth);
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_older.csv"), "old", lastMonth.addDays(-10));
    // A row with no import recorded.
    recordImport(QStringLiteral("VK"), QVariant(), QVariant());
    settings().bmCheckedOK = true;

    // A return of true means the list is out of date.
    EXPECT_TRUE(CheckForParkUpdate(QStringLiteral("VK"), setup(*s_peer)));

    // With no import recorded, the current list date shown is the cut-off, kNow less 1500 days.
    EXPECT_EQ(log.lines(), outOfDateLines(QStringLiteral("VK"), kNow.addDays(-1500), lastMonth));
    // An out-of-date result clears bmCheckedOK.
    EXPECT_FALSE(settings().bmCheckedOK);
    // Only the newest matching file is downloaded, byte for byte, and the older one is left on the
    // server.
    EXPECT_EQ(localFiles(QStringLiteral("VK")), QStringList{QStringLiteral("VK2XYZ_Tolvar_VK_Australia.csv")});
    EXPECT_EQ(fileBytes(m_data.filePath(QStringLiteral("VK/VK2XYZ_Tolvar_VK_Australia.csv"))),
              QByteArray("\"VKFF-0001\"|\"VK-0001\"\r\n"));
}

TEST_F(ParkListCheckTest, TheRecordedImportOfTheNewestFileIsCurrent)
{
    const QDateTime fileTime = utc(kNow.addDays(-3));
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_3.csv"), "list three", fileTime);
    // The recorded name and the local file time match the server's newest file exactly.
    recordImport(QStringLiteral("VK"), QStringLiteral("VK2XYZ_Tolvar_VK_3.csv"), fileTime.toLocalTime());
    // A local copy from an earlier check is replaced by the server's.
    QDir().mkpath(m_data.filePath(QStringLiteral("VK")));
    QFile stale(m_data.filePath(QStringLiteral("VK/VK2XYZ_Tolvar_VK_3.csv")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale copy");
    stale.close();

    // The list is found current, yet the newest file is still fetched, and it overwrites the stale
    // copy.
    EXPECT_FALSE(CheckForParkUpdate(QStringLiteral("VK"), setup(*s_peer)));

    EXPECT_EQ(log.lines(), upToDateLines(QStringLiteral("VK"), fileTime));
    EXPECT_TRUE(settings().bmCheckedOK);
    EXPECT_EQ(fileBytes(m_data.filePath(QStringLiteral("VK/VK2XYZ_Tolvar_VK_3.csv"))), QByteArray("list three"));
}

TEST_F(ParkListCheckTest, TheSameFileChangedOnTheServerSinceTheImportIsOutOfDate)
{
    const QDateTime imported = utc(kNow.addDays(-20));
    // Two seconds later than the recorded import is enough for the file to count as changed.
    const QDateTime republished = imported.addSecs(2);
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK.csv"), "new", republished);
    recordImport(QStringLiteral("VK"), QStringLiteral("VK2XYZ_Tolvar_VK.csv"), imported.toLocalTime());

    EXPECT_TRUE(CheckForParkUpdate(QStringLiteral("VK"), setup(*s_peer)));
    EXPECT_EQ(log.lines(), outOfDateLines(QStringLiteral("VK"), imported, republished));
}

TEST_F(ParkListCheckTest, OnlyFilesOlderThan1500DaysLeaveTheListCurrentAndNothingIsDownloaded)
{
    const QDateTime imported = utc(kNow.addDays(-1600));
    // The server's only file is 1501 days old, past the cut-off, so there is no newest entry to
    // compare with.
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_ancient.csv"), "ancient", utc(kNow.addDays(-1501)));
    recordImport(QStringLiteral("VK"), QStringLiteral("VK2XYZ_Tolvar_VK_older.csv"), imported.toLocalTime());

    EXPECT_FALSE(CheckForParkUpdate(QStringLiteral("VK"), setup(*s_peer)));
    // The current date shown is that of the recorded import, 1600 days back.
    EXPECT_EQ(log.lines(), upToDateLines(QStringLiteral("VK"), imported));
    EXPECT_TRUE(settings().bmCheckedOK);
    EXPECT_TRUE(localFiles(QStringLiteral("VK")).isEmpty());
}

TEST_F(ParkListCheckTest, ANewestFileOfAnotherNameIsNotDownloadedButStillDecides)
{
    const QDateTime imported = utc(kNow.addDays(-40));
    const QDateTime draft = utc(kNow.addDays(-2));
    // The park list itself matches the recorded import; only the later text file is new.
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK.csv"), "approved", imported);
    s_peer->writeFile(QStringLiteral("updates/vk/readme_vk.txt"), "not a park list", draft);
    recordImport(QStringLiteral("VK"), QStringLiteral("VK2XYZ_Tolvar_VK.csv"), imported.toLocalTime());

    // The newest entry of any name decides the result, but only a name that passes
    // isParkListFileFor would be fetched, so the text file stays on the server.
    EXPECT_TRUE(CheckForParkUpdate(QStringLiteral("VK"), setup(*s_peer)));
    EXPECT_EQ(log.lines(), outOfDateLines(QStringLiteral("VK"), imported, draft));
    EXPECT_TRUE(localFiles(QStringLiteral("VK")).isEmpty());
}

TEST_F(ParkListCheckTest, APrefixWithoutARowCountsAsNeverImported)
{
    const QDateTime fileTime = utc(kNow.addDays(-1));
    s_peer->writeFile(QStringLiteral("updates/zl/ZL1AB_Tolvar_ZL.csv"), "zl", fileTime);

    // With no ZL row at all, the check behaves as for a null import: cut-off date shown and file
    // downloaded.
    EXPECT_TRUE(CheckForParkUpdate(QStringLiteral("ZL"), setup(*s_peer)));
    EXPECT_EQ(log.lines(), outOfDateLines(QStringLiteral("ZL"), kNow.addDays(-1500), fileTime));
    EXPECT_EQ(localFiles(QStringLiteral("ZL")), QStringList{QStringLiteral("ZL1AB_Tolvar_ZL.csv")});
}

TEST_F(ParkListCheckTest, EveryFailureIsReportedAsNoConnectionAndCountsAsNotOutOfDate)
{
    s_peer->writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK.csv"), "vk", utc(kNow.addDays(-1)));
    recordImport(QStringLiteral("VK"), QVariant(), QVariant());

    QTcpServer closed;
    // Listening and then closing gives a local port with nothing behind it.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();

    // A plain file stands where a folder is needed, so making a folder below it fails.
    QFile plainFile(m_data.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    struct Failure
    {
        const char *label;
        QString prefix;
        std::function<void(ParkListCheckSetup &)> change;
    };
    const QList<Failure> failures{
        {"no such folder on the server", QStringLiteral("JA"), [](ParkListCheckSetup &) {}},
        {"server unreachable", QStringLiteral("VK"), [&](ParkListCheckSetup &s) { s.server.port = closedPort; }},
        {"certificate not trusted", QStringLiteral("VK"), [](ParkListCheckSetup &s) { s.server.net.caFile.clear(); }},
        {"data folder cannot be made", QStringLiteral("VK"),
         [&](ParkListCheckSetup &s) { s.dataDir = plainFile.fileName() + QStringLiteral("/data"); }},
        {"prefix that would leave the data folder", QStringLiteral(".."), [](ParkListCheckSetup &) {}},
        {"database not open", QStringLiteral("VK"), [](ParkListCheckSetup &s) { s.db = QSqlDatabase(); }},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.label);
        log.clear();
        // bmCheckedOK is set again for each case, so every failure must clear it on its own.
        settings().bmCheckedOK = true;
        ParkListCheckSetup s = setup(*s_peer);
        f.change(s);
        // Every failure returns false and logs the same four-line block around its cause.
        EXPECT_FALSE(CheckForParkUpdate(f.prefix, s));
        expectFailureLines(log.lines());
        EXPECT_FALSE(settings().bmCheckedOK);
    }
    EXPECT_TRUE(QDir(m_data.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(QStringLiteral("VK")));
    // The ".." prefix left no downloaded file in the data folder's parent.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_data.path()).filePath(QStringLiteral("../VK2XYZ_Tolvar_VK.csv"))));
}

// A server whose listings carry names no file may have, and one it cannot deliver.
TEST_F(ParkListCheckTest, HostileListingNamesAreNeverUsedAndAFailedDownloadKeepsTheOldFile)
{
    // The extra entries are dated 2024-01-01; this check's "now" makes them the newest.
    clock.set(QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    // These extra names would reach outside VK/, hold a control character or name the parent
    // folder. None of them may be chosen or written.
    FtpsPeer hostile({QStringLiteral("../Tolvar_VK_up.csv"), QStringLiteral("sub/Tolvar_VK_in.csv"),
                      QStringLiteral("Tolvar_VK_\x01.csv"), QStringLiteral(".."),
                      QStringLiteral(":VK2XYZ_Tolvar_VK_res.csv")}); // a Qt resource path
    ASSERT_TRUE(hostile.start()) << hostile.errorText().toStdString();
    // The real list is older than the extra entries, yet the result is up to date, so the bad
    // names take no part in the decision.
    const QDateTime real = QDateTime(QDate(2023, 12, 1), QTime(6, 0), Qt::UTC);
    hostile.writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_dec.csv"), "december", real);
    recordImport(QStringLiteral("VK"), QStringLiteral("VK2XYZ_Tolvar_VK_dec.csv"), real.toLocalTime());

    EXPECT_FALSE(CheckForParkUpdate(QStringLiteral("VK"), setup(hostile)));
    EXPECT_EQ(log.lines(), upToDateLines(QStringLiteral("VK"), real));
    // Only the real file is fetched into VK/, and nothing appears above it or in a sub folder.
    EXPECT_EQ(localFiles(QStringLiteral("VK")), QStringList{QStringLiteral("VK2XYZ_Tolvar_VK_dec.csv")});
    EXPECT_FALSE(QFileInfo::exists(m_data.filePath(QStringLiteral("Tolvar_VK_up.csv"))));
    EXPECT_FALSE(QFileInfo::exists(m_data.filePath(QStringLiteral("VK/sub"))));

    // Listed but not there: the download fails and the copy from before stays as it was.
    FtpsPeer ghost({QStringLiteral("VK2XYZ_Tolvar_VK_ghost.csv")});
    ASSERT_TRUE(ghost.start()) << ghost.errorText().toStdString();
    // The ghost entry is listed as newer than this real file, so the check tries to fetch it and
    // fails.
    ghost.writeFile(QStringLiteral("updates/vk/VK2XYZ_Tolvar_VK_dec.csv"), "december", real);
    QFile old(m_data.filePath(QStringLiteral("VK/VK2XYZ_Tolvar_VK_ghost.csv")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old list");
    old.close();
    log.clear();
    settings().bmCheckedOK = true;

    // The failed download is reported like every other failure and clears bmCheckedOK.
    EXPECT_FALSE(CheckForParkUpdate(QStringLiteral("VK"), setup(ghost)));
    expectFailureLines(log.lines());
    EXPECT_FALSE(settings().bmCheckedOK);
    EXPECT_EQ(fileBytes(old.fileName()), QByteArray("the old list"));
    // The December file from the first check stays, and the old ghost copy keeps its bytes.
    EXPECT_EQ(localFiles(QStringLiteral("VK")),
              (QStringList{QStringLiteral("VK2XYZ_Tolvar_VK_dec.csv"), QStringLiteral("VK2XYZ_Tolvar_VK_ghost.csv")}));
}
