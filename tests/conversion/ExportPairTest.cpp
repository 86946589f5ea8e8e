// The CSV and ADIF files of an export replace the old pair together, also when the writer is
// killed: a real writer process is killed at each step of its commit, and the next start
// leaves both files new or both old.
#include "CaseTable.h"
#include "FileBytes.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "ToolWindowFixture.h"
#include "conversion/ExportPair.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/PnPQuery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kCsv = QStringLiteral("ParkSpotContacts 2024-3-5-9-7-3.csv");
const QString kAdif = QStringLiteral("ParkContact Log - 2024-3-5-9-7-3.adi");

struct KillPoint : NamedCase
{
    const char *step; // as the writer takes it
    int index;
    bool newAfterStart;   // the next start leaves both files new (else both old)
    QByteArray csvAtKill, adifAtKill; // the folder as the kill left it
    QStringList completed;            // what the start puts in place
    int discarded;                    // temporary files of an uncommitted pair it removes
};

const KillPoint kKillPoints[] = {
    {"BeforeTheCommit", "temporaries", 0, false, "old csv\r\n", "old adi\r\n", {}, 2},
    {"AfterTheCommit", "committed", 0, true, "old csv\r\n", "old adi\r\n", {kCsv, kAdif}, 0},
    {"BetweenTheTwoRenames", "in-place", 0, true, "new csv\r\n", "old adi\r\n", {kAdif}, 0},
    {"AfterBothRenames", "in-place", 1, true, "new csv\r\n", "new adi\r\n", {}, 0},
};

class ExportPairKill : public ::testing::TestWithParam<KillPoint>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        putFileBytes(folder.filePath(kCsv), "old csv\r\n");
        putFileBytes(folder.filePath(kAdif), "old adi\r\n");
    }

    // Starts the writer, waits for its own word that it stands at the step, and kills it.
    void killWriterAt(const KillPoint &k)
    {
        QProcess writer;
        writer.start(QStringLiteral(TOLVAR_EXPORT_PAIR_WRITER),
                     {QString::fromLatin1(k.step), QString::number(k.index), folder.filePath(kCsv), folder.filePath(kAdif)});
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray said;
        while (!said.contains('\n') && writer.waitForReadyRead(30000))
            said += writer.readAllStandardOutput();
        ASSERT_EQ(said, "stopped\n") << writer.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(writer.processId()), SIGKILL), 0);
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
    }

    QStringList hiddenFiles() const
    {
        QStringList hidden;
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(QLatin1Char('.')))
                hidden << name;
        return hidden;
    }

    QTemporaryDir folder;
};

} // namespace

TEST_P(ExportPairKill, TheNextStartLeavesBothFilesNewOrBothOld)
{
    const KillPoint &k = GetParam();
    killWriterAt(k);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(fileBytes(folder.filePath(kCsv)), k.csvAtKill);
    EXPECT_EQ(fileBytes(folder.filePath(kAdif)), k.adifAtKill);

    const ExportPair::Recovered r = ExportPair::finishInterrupted(folder.path());

    const QByteArray csv = k.newAfterStart ? "new csv\r\n" : "old csv\r\n";
    const QByteArray adif = k.newAfterStart ? "new adi\r\n" : "old adi\r\n";
    EXPECT_EQ(fileBytes(folder.filePath(kCsv)), csv);
    EXPECT_EQ(fileBytes(folder.filePath(kAdif)), adif);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{kAdif, kCsv}));
    EXPECT_TRUE(hiddenFiles().isEmpty()) << hiddenFiles().join(QLatin1Char(' ')).toStdString();
    // What was still to do is done once; a second start finds nothing.
    EXPECT_EQ(r.completed, k.completed);
    EXPECT_EQ(r.discarded, k.discarded);
    EXPECT_TRUE(ExportPair::finishInterrupted(folder.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, ExportPairKill, ::testing::ValuesIn(kKillPoints),
                         CaseName());

// The program's own start finishes the pair before the main window reads anything, and says so.
TEST_F(ExportPairKill, TheProgramsStartFinishesAPairCutShortBetweenItsRenames)
{
    killWriterAt(kKillPoints[2]);
    if (HasFatalFailure())
        return;
    SettingsSandbox box;
    ScriptedDialogs dlg;
    setDialogPresenter(&dlg);
    {
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Desktop/ExportFolder"), folder.path());
        store->sync();
    }
    TempDb db;
    QSqlDatabase none;
    {
        StartedShell started(db, none, QStringLiteral("unused"));
        ASSERT_NE(started.shell(), nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(fileBytes(folder.filePath(kCsv)), "new csv\r\n");
        EXPECT_EQ(fileBytes(folder.filePath(kAdif)), "new adi\r\n");
        EXPECT_TRUE(hiddenFiles().isEmpty()) << hiddenFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(started.shell()->activityLogLines().contains(
            QStringLiteral("An export cut short by the end of the last run was completed: ") + kAdif))
            << started.shell()->activityLogLines().join(QLatin1Char('\n')).toStdString();
    }
    setDialogPresenter(nullptr);
}

// A pair written without a kill leaves no journal and no temporary file, and replaces both.
TEST_F(ExportPairKill, AWholeSaveReplacesBothAndLeavesNothingElse)
{
    std::vector<ExportPair::Step> steps;
    ExportPair::setStepHook([&](ExportPair::Step s, int) { steps.push_back(s); });
    ExportPair::save({{folder.filePath(kCsv), "new csv\r\n"}, {folder.filePath(kAdif), "new adi\r\n"}});
    ExportPair::setStepHook({});
    EXPECT_EQ(fileBytes(folder.filePath(kCsv)), "new csv\r\n");
    EXPECT_EQ(fileBytes(folder.filePath(kAdif)), "new adi\r\n");
    EXPECT_TRUE(hiddenFiles().isEmpty()) << hiddenFiles().join(QLatin1Char(' ')).toStdString();
    using S = ExportPair::Step;
    EXPECT_EQ(steps, (std::vector<S>{S::TemporariesWritten, S::Committed, S::FileInPlace, S::FileInPlace, S::Done}));
}
