#pragma once

// Starts the real program on a test's database, as a user does, with the conversion's tool
// windows made on the main connection, so that a test reaches a window through the main
// window's command.
#include "HeldWindow.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/ShellWindows.h"
#include "core/vexaConst.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

// The program's own windows of the conversion, counted as they are made and kept as their
// classes (heldWindow()).
class ConversionWindowMaker : public ToolWindowMaker
{
public:
    ISOTAHistoryWindow *makeSOTAHistory(IShellWindow *shell) override
    {
        ++made;
        return sotaHistory = new TSOTAHistory(mainConnection(), shellWidget(shell));
    }
    ITallySheetWindow *makeTallySheet(IShellWindow *shell) override
    {
        ++made;
        return tallySheet = new TTallySheet(mainConnection(), shellWidget(shell));
    }
    IActivationsWindow *makeActivations(IShellWindow *shell) override
    {
        ++made;
        return activations = new TActivations(mainConnection(), shellWidget(shell));
    }
    int made = 0;
    QPointer<TSOTAHistory> sotaHistory;
    QPointer<TTallySheet> tallySheet;
    QPointer<TActivations> activations;
};

class StartedShell
{
public:
    // Gives up the test's connection (one process holds the embedded file at a time), turns
    // the park check at start off and starts the program on the database.
    StartedShell(TempDb &db, QSqlDatabase &conn, const QString &connectionName)
    {
        conn = {};
        closeDatabase(connectionName);
        {
            auto store = openSettingsStore();
            store->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
            store->sync();
        }
        setToolWindowMaker(&maker);
        m_started = StartProgram({QStringLiteral("/d=") + db.path()});
    }
    ~StartedShell()
    {
        delete m_started.mainWindow;
        delete m_started.dataModule;
        setToolWindowMaker(nullptr);
    }
    StartedShell(const StartedShell &) = delete;
    StartedShell &operator=(const StartedShell &) = delete;

    // Null when the start stopped.
    TfrmShell *shell() const { return m_started.mainWindow; }
    QAction *command(const char *name) const { return shell()->action(QString::fromLatin1(name)); }
    QWidget *window(ToolWindow kind) const { return shell()->toolWindows().widget(kind); }

    // "Help" opens the window's help page through the main window; with no page in the
    // program's folder the activity log names the page it looked for.
    void expectHelpPage(QWidget *window, int context)
    {
        QTemporaryDir exeDir;
        settings().srExeDir = exeDir.path();
        window->findChild<QPushButton *>(QStringLiteral("BtnHelp"))->click();
        EXPECT_EQ(shell()->activityLogLines().last(), QStringLiteral("Help page not found: ") + exeDir.path() +
                                                          QStringLiteral("/help/%1.html").arg(context));
    }

    // The window made by the first run of `name` is brought back by the next run, not made
    // again; once `close` has closed it, it is freed and the command makes a new one.
    void expectOpenedOnceAndBroughtBack(const char *name, ToolWindow kind, const std::function<void(QWidget *)> &close)
    {
        QWidget *first = window(kind);
        ASSERT_NE(first, nullptr);
        const int made = maker.made;
        first->showMinimized();
        command(name)->trigger(); // open already: the same window, shown again
        EXPECT_EQ(maker.made, made);
        EXPECT_EQ(window(kind), first);
        EXPECT_TRUE(first->isVisible());

        close(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window(kind), nullptr);
        command(name)->trigger();
        EXPECT_EQ(maker.made, made + 1);
        EXPECT_NE(window(kind), nullptr);
    }

    ConversionWindowMaker maker;

private:
    StartedProgram m_started;
};
