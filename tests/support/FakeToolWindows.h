#pragma once

#include "core/ui/ShellWindows.h"
#include "spotting/SpotTable.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <map>
#include <set>

// A stand-in for any of the main window's tool windows: it records the calls it gets, sets its
// stop flag, shows the spots caption in a label stSpotsInView and, given a list, records its
// name there when it is closed.
class FakeToolWindow : public QWidget,
                       public ISOTAHistoryWindow,
                       public ITallySheetWindow,
                       public IActivationsWindow,
                       public IJS8SpotsWindow,
                       public IPnPSpotsWindow,
                       public IAdminSheetWindow
{
public:
    explicit FakeToolWindow(QWidget *owner = nullptr, const QString &name = QString(), QStringList *closed = nullptr);

    QWidget *widget() override { return this; }
    void OpenData(int source) override { calls << QStringLiteral("OpenData(%1)").arg(source); }
    void BtnSaveClick() override { calls << QStringLiteral("BtnSaveClick"); }
    void CheckforapprovedUpdates1Click() override { calls << QStringLiteral("CheckforapprovedUpdates1Click"); }
    void requestStop() override { bStop = true; }
    QString currentProgramPrefix() const override { return programPrefix; }
    void setSpotsInView(const QString &caption) override { stSpotsInView->setText(caption); }
    void setDataSource(SpotTablePtr table) override
    {
        calls << QStringLiteral("setDataSource(%1)").arg(table ? table->count() : -1);
    }

    QStringList calls;
    bool bStop = false;
    QString programPrefix; // of the Parks Administration window's current program
    QLabel *stSpotsInView = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStringList *m_closed;
};

// Makes a FakeToolWindow (named as toolWindowName gives) of each kind it was told to make;
// the other kinds are not in this build.
class FakeToolWindowMaker : public ToolWindowMaker
{
public:
    void enable(ToolWindow w) { m_enabled.insert(w); }
    int made(ToolWindow w) const
    {
        auto it = m_made.find(w);
        return it == m_made.end() ? 0 : it->second;
    }
    // The last window it made of a kind, while it is open.
    FakeToolWindow *lastMade(ToolWindow w) const
    {
        auto it = m_last.find(w);
        return it == m_last.end() ? nullptr : it->second.data();
    }

    ISOTAHistoryWindow *makeSOTAHistory(IShellWindow *shell) override { return make(ToolWindow::SOTAHistory, shell); }
    ITallySheetWindow *makeTallySheet(IShellWindow *shell) override { return make(ToolWindow::TallySheet, shell); }
    IActivationsWindow *makeActivations(IShellWindow *shell) override { return make(ToolWindow::Activations, shell); }
    IJS8SpotsWindow *makeJS8Spots(IShellWindow *shell) override { return make(ToolWindow::JS8Spots, shell); }
    IPnPSpotsWindow *makePnPSpots(IShellWindow *shell) override { return make(ToolWindow::PnPSpots, shell); }
    IAdminSheetWindow *makeAdminSheet(IShellWindow *shell) override { return make(ToolWindow::AdminSheet, shell); }

private:
    FakeToolWindow *make(ToolWindow w, IShellWindow *shell);
    std::set<ToolWindow> m_enabled;
    std::map<ToolWindow, int> m_made;
    std::map<ToolWindow, QPointer<FakeToolWindow>> m_last;
};

// A stand-in for the main window as its tool windows reach it: it records what they ask of it.
class FakeShellWindow : public QWidget, public IShellWindow
{
public:
    QWidget *widget() override { return this; }
    ShellToolWindows &toolWindows() override { return windows; }
    void setParkCaption(const QString &caption) override { parkCaption = caption; }
    void parkAdminHidden() override { calls << QStringLiteral("parkAdminHidden"); }
    QString spotProgramPrefix() override { return programPrefix; }
    void showSpotBuilder() override { calls << QStringLiteral("showSpotBuilder"); }
    void openPotaSpotsPage() override { calls << QStringLiteral("openPotaSpotsPage"); }
    void openParksnPeaksPage() override { calls << QStringLiteral("openParksnPeaksPage"); }
    ErrorSink &errorSink() override { return errors; }

    ShellToolWindows windows;
    QString parkCaption;
    QString programPrefix;
    QStringList calls;
    ErrorList errors;
};

// Gives the main window an open window of a kind, as if it had opened it.
void putToolWindow(ShellToolWindows &windows, ToolWindow w, FakeToolWindow *window);
