// The program with no update server set up, and with one that does not answer: every command
// that needs it says so once, asks nothing that cannot succeed, and nothing claims that the
// program or the park list is current when nobody could tell.

#include "RecordingWindowMaker.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/AppException.h"
#include "conversion/ParkListCheck.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/ui/AdminSheet.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// NotSet configures no host. NoPassword sets host, port and user but stores no password. Away also
// stores a password, but nothing listens on the port.
enum class Server { NotSet, NoPassword, Away };

// Lets gtest print the parameter by name in test names and failure output.
void PrintTo(Server s, std::ostream *os)
{
    *os << (s == Server::NotSet ? "NotSet" : s == Server::NoPassword ? "NoPassword" : "Away");
}

class UpdateServerUnset : public ::testing::TestWithParam<Server>
{
protected:
    void SetUp() override
    {
        setDialogPresenter(&dlg);
        db.fill([&](QSqlDatabase &conn) {
            insertTestProgram(conn, 1, "Australia", "VK");
            insertTestPark(conn, 1, "VK", "VKFF-0001", "VK-0001", "First Park");
        });
        auto store = openSettingsStore();
        // Both start-up checks are switched on, so starting the program already meets the missing
        // or silent server.
        store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("1"));
        store->setValue(QStringLiteral("Desktop/CheckAppUpdate"), QStringLiteral("1"));
        if (GetParam() != Server::NotSet) {
            QTcpServer closed; // bound, then closed: nothing answers there
            closed.listen(QHostAddress::LocalHost);
            store->setValue(QStringLiteral("Platform/UpdateHost"), QStringLiteral("127.0.0.1"));
            store->setValue(QStringLiteral("Platform/UpdatePort"), closed.serverPort());
            store->setValue(QStringLiteral("Platform/UpdateUser"), QStringLiteral("tolvar"));
        }
        // Only Away gets a password, which separates NoPassword from it.
        if (GetParam() == Server::Away)
            sandbox.secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), QStringLiteral("Some-Secret-1"));
        store->sync();
        setToolWindowMaker(&maker);
        started = StartProgram({QStringLiteral("/d=") + db.path()});
        ASSERT_NE(started.mainWindow, nullptr) << dlg.messages.join('|').toStdString();
        // The log and dialog checks in the tests must see the start-up checks' output, so this
        // waits up to 30 seconds for them to end.
        if (started.mainWindow->startupChecksPending()) {
            QSignalSpy checked(started.mainWindow, &TfrmShell::startupChecksEnded);
            ASSERT_TRUE(checked.wait(30000));
        }
    }
    void TearDown() override
    {
        delete started.mainWindow;
        delete started.dataModule;
        setToolWindowMaker(nullptr);
        setDialogPresenter(nullptr);
    }

    QStringList log() const { return started.mainWindow->activityLogLines(); }
    // NotSet and NoPassword both count as unset, and only Away tries to connect.
    bool notSet() const { return GetParam() != Server::Away; }
    // For NoPassword and "no program update can be downloaded", this gives "The update server's
    // password is not set, so no program update can be downloaded." followed by trailing spaces.
    QString unsetLine(const QString &consequence) const
    {
        return (GetParam() == Server::NoPassword ? QStringLiteral("The update server's password is not set, so ")
                                                 : QStringLiteral("No update server is set, so ")) +
               consequence + QStringLiteral(".      ");
    }

    // Triggers the Parks Administration action on each call before returning the sheet the maker
    // made.
    TAdminSheet *admin()
    {
        started.mainWindow->action(QStringLiteral("acnParkAdmin"))->trigger();
        return heldWindow(started.mainWindow->toolWindows().adminSheet, maker.adminSheet);
    }

    SettingsSandbox sandbox;
    ScriptedDialogs dlg;
    TempDb db;
    RecordingWindowMaker maker;
    StartedProgram started;
};

// At start, and again before each log of a conversion batch: one note for the whole run.
TEST_P(UpdateServerUnset, TheParkListCheckSaysOnceWhatIsMissing)
{
    const QString note = unsetLine(QStringLiteral("the park list cannot be checked for updates"));
    const QString failure = QStringLiteral("Error checking for update or no internet connection available.");
    // At start, an unset server logs the note once, while Away logs one connection failure
    // instead.
    EXPECT_EQ(log().count(note), notSet() ? 1 : 0) << log().join('\n').toStdString();
    EXPECT_EQ(log().count(failure), notSet() ? 0 : 1) << log().join('\n').toStdString();
    EXPECT_TRUE(dlg.dialogs.isEmpty());

    // A later check returns false and leaves bmCheckedOK unset. The note is not logged again
    // (count stays 1), while Away logs a second failure.
    EXPECT_FALSE(CheckForParkUpdate(QStringLiteral("VK")));
    EXPECT_FALSE(settings().bmCheckedOK);
    EXPECT_EQ(log().count(note), notSet() ? 1 : 0);
    EXPECT_EQ(log().count(failure), notSet() ? 0 : 2);
}

// "Download Tolvar Update": never "This version is current" when nobody asked the server.
TEST_P(UpdateServerUnset, DownloadTolvarUpdateClaimsNothing)
{
    // Clears dialogs left from startup so only this command's dialogs are counted.
    dlg.dialogs.clear();
    started.mainWindow->action(QStringLiteral("acnDownloadUpdate"))->trigger();
    if (notSet()) {
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("No Update Server")});
        ASSERT_EQ(dlg.dialogs.size(), 1);
        EXPECT_EQ(dlg.dialogs[0].lines.first(), unsetLine(QStringLiteral("no program update can be downloaded")));
        // No "Connecting...." line shows that no connection was tried when the server is unset.
        EXPECT_FALSE(log().contains(QStringLiteral("Connecting....")));
    } else {
        EXPECT_TRUE(dlg.captions().isEmpty()) << dlg.captions().join('|').toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("Download failed..."))) << log().join('\n').toStdString();
    }
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
}

// Parks Administration's "Check for approved Park List Updates" and "Export this Prefix (to
// share)" through the program's own windows.
TEST_P(UpdateServerUnset, TheSharedListCommandsAskNothingThatCannotSucceed)
{
    TAdminSheet *sheet = admin();
    ASSERT_NE(sheet, nullptr);
    dlg.dialogs.clear();
    sheet->CheckforapprovedUpdates1Click();
    if (notSet()) {
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("No Update Server")});
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    } else {
        // With a configured server that does not answer, the confirmation appears and is followed
        // by the unavailable message.
        EXPECT_EQ(dlg.captions(), QStringList{QStringLiteral("Check for Updates?")});
        EXPECT_EQ(dlg.messages, QStringList{QStringLiteral("Sorry - server not available.\nTry again later")});
    }

    dlg.dialogs.clear();
    dlg.messages.clear();
    QAction *exportPrefix = sheet->findChild<QAction *>(QStringLiteral("ExportthisPrefix1"));
    ASSERT_NE(exportPrefix, nullptr);
    // A thrown failure is passed to AppException, so it is reported through the dialogs rather
    // than ending the test.
    try {
        exportPrefix->trigger();
    } catch (const std::exception &e) {
        AppException(e);
    }
    if (notSet()) {
        EXPECT_EQ(dlg.captions(), (QStringList{QStringLiteral("Export this Prefix"), QStringLiteral("No Update Server")}));
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
        // When the server is unset, the export is still written to srExportDir, with a name built
        // from the prefix and program name.
        EXPECT_TRUE(QFile::exists(QDir(settings().srExportDir).filePath(QStringLiteral("_Tolvar_VK_Australia.csv"))))
            << QDir(settings().srExportDir).entryList().join(' ').toStdString();
    } else {
        ASSERT_FALSE(dlg.messages.isEmpty());
        EXPECT_TRUE(dlg.messages.last().startsWith(QStringLiteral("failed to put\nUpdate server"))) << dlg.messages.last().toStdString();
    }
}

// Each test runs once per server state.
INSTANTIATE_TEST_SUITE_P(Servers, UpdateServerUnset, ::testing::Values(Server::NotSet, Server::NoPassword, Server::Away));

} // namespace
