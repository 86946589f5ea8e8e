// The main window's statistics and names commands reach their logic, with the window's
// settings, main connection and error list.
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/vexaConst.h"
#include "database/Db.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts the whole program on a fresh database. The fakes are installed first. One
// LUNAMES row (VK3ABC, Bob) is stored through a connection that is then closed. A settings value
// is written and synced. Only then does StartProgram open the database passed with /d=.
class NamesCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setFileChooser(&chooser);
        setUrlOpener(&opener);
        ASSERT_TRUE(folder.isValid());
        db = std::make_unique<TempDb>();
        {
            QSqlDatabase c = db->open(QStringLiteral("names-commands"));
            runInTransaction(c, [&] {
                DbQuery(c).exec(QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK3ABC', 'Bob')"));
            });
        }
        // Closed before the start, so the test's own connection is no longer open when the program
        // opens the file.
        closeDatabase(QStringLiteral("names-commands"));
        {
            auto store = openSettingsStore();
            store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
            store->sync();
        }
        started = StartProgram({QStringLiteral("/d=") + db->path()});
        shell = started.mainWindow;
        // On a failed start, the recorded dialog messages show why.
        ASSERT_NE(shell, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
        // Every folder points into the temporary one. The callsign is cleared so that commands
        // needing it ask for it. Dialogs shown during the start are dropped.
        settings().srExportDir = folder.path();
        settings().srImportDir = folder.path();
        settings().srDataDir = folder.path();
        settings().srCallSign.clear();
        dlg.dialogs.clear();
    }
    // Deletes what StartProgram created, then removes the fakes so nothing later reaches this
    // fixture's members once they are gone.
    void TearDown() override
    {
        delete started.mainWindow;
        delete started.dataModule;
        setDialogPresenter(nullptr);
        setFileChooser(nullptr);
        setUrlOpener(nullptr);
    }

    // Finds the window's action by name. The ASSERT returns only from this helper: the test is
    // marked failed but carries on.
    void trigger(const char *command)
    {
        QAction *a = shell->action(QString::fromLatin1(command));
        ASSERT_NE(a, nullptr) << command;
        a->trigger();
    }
    // Writes a file holding only a header line, which the import commands refuse, and returns its
    // full path for the chooser.
    QString touch(const QString &name)
    {
        const QString path = QDir(folder.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CALLSIGN,NAME\r\n");
        return path;
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    PresetFileChooser chooser;
    RecordingUrlOpener opener;
    QTemporaryDir folder;
    std::unique_ptr<TempDb> db;
    StartedProgram started;
    TfrmShell *shell = nullptr;
};

} // namespace

// Each question answered Cancel: the command's own dialog shows, nothing else.
TEST_F(NamesCommandsTest, EachCommandAsksItsOwnQuestion)
{
    const struct
    {
        const char *command, *caption;
    } cases[] = {
        {"POTAHunterParks1", "Import Park Stats"},      {"Names1", "Export Names"},
        {"DownloadandMergeNames1", "Callsign Missing"}, // no callsign in the settings
        {"ImportNamesFile1", "Import Names File"},      {"UpdateNamesfromParksnPeaks1", "Import Callsigns"},
    };
    // Each case clears the dialog record and scripts Cancel, so exactly one caption is expected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        dlg.dialogs.clear();
        dlg.answer(ModalResult::mrCancel);
        trigger(c.command);
        EXPECT_EQ(dlg.captions(), QStringList{QString::fromLatin1(c.caption)});
    }
    // Cancelling before any file was asked for leaves the chooser unused and the folder empty.
    EXPECT_TRUE(chooser.requests.isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(NamesCommandsTest, TheDownloadNoticesOpenThePagesOfTheSettings)
{
    // No answer is scripted: each command shows its notice, then opens its page, in trigger order.
    trigger("DownloadPOTAStats1");
    trigger("DownloadWWFFQSOs1");
    EXPECT_EQ(dlg.captions(),
              (QStringList{QStringLiteral("Download POTA Stats"), QStringLiteral("Download WWFF QSOs")}));
    EXPECT_EQ(opener.urls, (QList<QUrl>{QUrl(QStringLiteral("https://pota.app/#/user/stats")),
                                        QUrl(QStringLiteral("https://wwff.co/logsearch/"))}));
}

// A refused file lands in the main window's error list and counter.
TEST_F(NamesCommandsTest, RefusedFilesAreCountedInTheWindowsErrorList)
{
    chooser.setNextFileName(touch(QStringLiteral("my_stats.csv")));
    trigger("POTAHunterParks1");
    chooser.setNextFileName(touch(QStringLiteral("VK2XYZ_NAMES.CSV")));
    trigger("ImportNamesFile1");
    // Two refused files give an error count of 2 but four messages. Each refusal adds two entries,
    // and the first of them names the file.
    EXPECT_EQ(shell->errorCount(), 2);
    const QStringList errors = shell->errorMessages();
    ASSERT_EQ(errors.size(), 4);
    EXPECT_EQ(errors[0], QStringLiteral("Error processing: my_stats.csv"));
    EXPECT_EQ(errors[2], QStringLiteral("Error processing: VK2XYZ_NAMES.CSV"));
}

TEST_F(NamesCommandsTest, TheN1MMExportWritesFromTheMainConnection)
{
    trigger("ExportNamesasN1MMCallHistoryFile1");
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("N1MM Names - *.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(QDir(folder.path()).filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The VK3ABC row stored in SetUp reaches the export, which shows that it reads the database
    // the program opened.
    EXPECT_TRUE(f.readAll().contains("\r\nVK3ABC,Bob, , , , , , 1900-01-01"));
    // The activity log names the export folder.
    EXPECT_TRUE(shell->activityLogLines().contains(QStringLiteral("   ") + folder.path() + QStringLiteral(" ...")));
}

// The whole import through the window, its wait included, on the main connection.
TEST_F(NamesCommandsTest, AStatisticsImportLoadsIntoTheMainConnection)
{
    const QString path = QDir(folder.path()).filePath(QStringLiteral("activator_parks.csv"));
    // A copy in the temporary folder is imported, picked through the chooser like a user's file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVAR_TEST_DATA_DIR "/stats/activator_parks.csv"), path));
    chooser.setNextFileName(path);
    trigger("POTAHunterParks1");
    // The import ends its activity log with a separator line.
    EXPECT_EQ(shell->activityLogLines().last(), QStringLiteral("-----------------------------"));
    EXPECT_TRUE(shell->activityLogLines().contains(QStringLiteral("Import processed - Success!")));
    DbQuery q(mainConnection(), QStringLiteral("SELECT COUNT(*) FROM PAPARKS"));
    q.exec();
    ASSERT_TRUE(q.next());
    // Read through mainConnection(): the import stored 3 PAPARKS rows and counted no errors.
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(shell->errorCount(), 0);
}
