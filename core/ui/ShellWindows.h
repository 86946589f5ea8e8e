#pragma once

#include "core/ErrorSink.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

struct ShellToolWindows;
// The spot types the interfaces pass on; the windows that take them include spotting/.
struct SpotBuilderFill;
class SpotTable;
using SpotTablePtr = std::shared_ptr<const SpotTable>;
// The park row the park list passes on; its callers include reference/.
struct ParkRow;

// The tool windows the main window opens on demand. The main window knows each through a
// small interface with the calls it makes; the window classes live in their subsystems' ui
// libraries and implement them. A window is made once, brought to the front when asked for
// again, freed when it is closed, and closed with the main window.

class IToolWindow
{
public:
    virtual ~IToolWindow() = default;
    // The window itself: a top-level widget.
    virtual QWidget *widget() = 0;
};

// "SOTA QSO History" (TSOTAHistory).
class ISOTAHistoryWindow : public IToolWindow
{
public:
    // Rebuilds its rows for a source and opens them; the main window asks for source 1.
    virtual void OpenData(int source) = 0;
};

// The tally sheet (TTallySheet).
class ITallySheetWindow : public IToolWindow
{
public:
    // "Save && Close": saves the window's edits and closes it.
    virtual void BtnSaveClick() = 0;
};

// "Activation History".
class IActivationsWindow : public IToolWindow
{
};

// The Spot Builder.
class IJS8SpotsWindow : public IToolWindow
{
public:
    // Reloads the park list after the default region changed.
    virtual void RefreshParkList() {}
    // A park handed over by "Spot this Park" (TOLVARLINK ID): the park chosen, the region
    // text " " + region + " ", the beach field emptied.
    virtual void SetPark(qint64 parkId, const QString &region)
    {
        Q_UNUSED(parkId);
        Q_UNUSED(region);
    }
    // A re-spotted activation after SetPark: see SpotBuilderFill.
    virtual void fillFromSpot(const SpotBuilderFill &fill) { Q_UNUSED(fill); }
};

// The Merged Spots window (TPnPSpots).
class IPnPSpotsWindow : public IToolWindow
{
public:
    // Its caption stSpotsInView.
    virtual void setSpotsInView(const QString &caption) = 0;
    // A new spot table that someone else built (the main window's spots refresh, "Test
    // SFTP"): the grid shows it from its first row.
    virtual void setDataSource(SpotTablePtr table) = 0;
};

// "Park Listing/Pairing" (TParkAdmin), held by the Parks Administration window.
class IParkListWindow : public IToolWindow
{
public:
    // Empties the search box and shows the list without a search text.
    virtual void clearSearch() = 0;
    // The favourite, reconciliation, action and active filters off.
    virtual void allFiltersOff() = 0;
    // Every filter off, the notes and region filters too.
    virtual void everyFilterOff() = 0;
    // "Filter on Reconciliation" toggled.
    virtual void filterOnReconciliation() = 0;
    // The ordering item: 1..6, negative for descending.
    virtual void setOrdering(int item) = 0;
    // Reads the rows again.
    virtual void refreshList() = 0;
    // Makes a park current; false when it is not in the list.
    virtual bool locate(qint64 id) = 0;
    // The current park, or null.
    virtual const ParkRow *currentPark() const = 0;
};

// "Parks Administration" (TAdminSheet).
class IAdminSheetWindow : public IToolWindow
{
public:
    // "Save && Close".
    virtual void BtnSaveClick() = 0;
    // "Check for approved Park List Updates".
    virtual void CheckforapprovedUpdates1Click() = 0;
    // "Stop Analysis/Update process": sets the window's stop flag (bStop).
    virtual void requestStop() = 0;
    // Reads the program and region lists again and goes back to the last program
    // (irLastPrefix) and region (srLastRegion), else to the first rows.
    virtual void reopenLists() {}
    // The PREFIX of the current program; empty when there is none.
    virtual QString currentProgramPrefix() const { return {}; }
    // "Hide Form".
    virtual void HideForm1Click() {}
    // Its park list: the open one, or null.
    virtual IParkListWindow *parkList() const { return nullptr; }
    // Opens its park list on the current prefix and region, or brings it to the front; null
    // when there is none.
    virtual IParkListWindow *showParkList() { return nullptr; }
    // Moves the program list to the first program of a prefix other than the current one
    // (the regions and the park list follow); nothing when there is none.
    virtual void selectProgramOfPrefix(const QString &prefix) { Q_UNUSED(prefix); }
};

// The main window as its tool windows and the program's window maker reach it: the calls they
// make of it, so that none of them needs its class or its widgets.
class IShellWindow
{
public:
    virtual ~IShellWindow() = default;
    virtual QWidget *widget() = 0;
    // The tool windows it holds.
    virtual ShellToolWindows &toolWindows() = 0;
    // The park caption of its status line (stPark).
    virtual void setParkCaption(const QString &caption) = 0;
    // The Parks Administration window was hidden: the menu offers "Show Park Prefixes".
    virtual void parkAdminHidden() = 0;
    // The prefix of the award program the POTA spot filter keeps.
    virtual QString spotProgramPrefix() = 0;
    // Opens the Spot Builder, or brings it to the front.
    virtual void showSpotBuilder() = 0;
    // Its web-page commands "POTA Spots" and "ParksnPeaks Website".
    virtual void openPotaSpotsPage() = 0;
    virtual void openParksnPeaksPage() = 0;
    // Its error list and counter.
    virtual ErrorSink &errorSink() = 0;
};

enum class ToolWindow { SOTAHistory, TallySheet, Activations, JS8Spots, PnPSpots, AdminSheet };

// The order in which the main window closes them.
inline constexpr ToolWindow kToolWindowCloseOrder[] = {ToolWindow::SOTAHistory, ToolWindow::TallySheet,
                                                       ToolWindow::Activations, ToolWindow::JS8Spots,
                                                       ToolWindow::PnPSpots,    ToolWindow::AdminSheet};

QString toolWindowName(ToolWindow w); // "AdminSheet", ...

// Makes the tool windows. The program installs one that knows the windows of this build;
// tests install a fake. The default makes none: a command whose window is not in this build
// does nothing. `shell` is the main window, the windows' owner.
class ToolWindowMaker
{
public:
    virtual ~ToolWindowMaker() = default;
    virtual ISOTAHistoryWindow *makeSOTAHistory(IShellWindow *shell);
    virtual ITallySheetWindow *makeTallySheet(IShellWindow *shell);
    virtual IActivationsWindow *makeActivations(IShellWindow *shell);
    virtual IJS8SpotsWindow *makeJS8Spots(IShellWindow *shell);
    virtual IPnPSpotsWindow *makePnPSpots(IShellWindow *shell);
    virtual IAdminSheetWindow *makeAdminSheet(IShellWindow *shell);
};

// The widget of the main window, the owner of its tool windows; null for none.
inline QWidget *shellWidget(IShellWindow *shell)
{
    return shell ? shell->widget() : nullptr;
}

ToolWindowMaker &toolWindowMaker();
void setToolWindowMaker(ToolWindowMaker *maker); // nullptr: none

// The main window as a tool window or a command holds it: null once the main window is gone.
class ShellLink
{
public:
    explicit ShellLink(IShellWindow *shell = nullptr) : m_shell(shell), m_widget(shellWidget(shell)) {}
    IShellWindow *get() const { return m_widget ? m_shell : nullptr; }
    QWidget *widget() const { return m_widget; }
    explicit operator bool() const { return get() != nullptr; }

private:
    IShellWindow *m_shell;
    QPointer<QWidget> m_widget;
};

// One open window of a kind, held weakly: a window that is destroyed drops out by itself.
template <class Window>
class ToolWindowSlot
{
public:
    Window *get() const { return m_widget ? m_window : nullptr; }
    QWidget *widget() const { return m_widget; }
    void set(Window *window)
    {
        m_window = window;
        m_widget = window ? window->widget() : nullptr;
    }

    // Brings the open window to the front; otherwise makes one through the installed maker,
    // marks it to be freed when closed and shows it. Null when this build has no such window.
    Window *show(IShellWindow *shell, Window *(ToolWindowMaker::*make)(IShellWindow *))
    {
        if (!get()) {
            Window *made = (toolWindowMaker().*make)(shell);
            if (!made)
                return nullptr;
            made->widget()->setAttribute(Qt::WA_DeleteOnClose);
            set(made);
        }
        m_widget->show();
        m_widget->raise();
        m_widget->activateWindow();
        return m_window;
    }

private:
    QPointer<QWidget> m_widget;
    Window *m_window = nullptr;
};

// The main window's tool windows.
struct ShellToolWindows
{
    ToolWindowSlot<ISOTAHistoryWindow> sotaHistory;
    ToolWindowSlot<ITallySheetWindow> tallySheet;
    ToolWindowSlot<IActivationsWindow> activations;
    ToolWindowSlot<IJS8SpotsWindow> js8Spots;
    ToolWindowSlot<IPnPSpotsWindow> pnpSpots;
    ToolWindowSlot<IAdminSheetWindow> adminSheet;

    // The open window of a kind, or null.
    QWidget *widget(ToolWindow w) const;
    // Closes the open ones in kToolWindowCloseOrder; false when one of them stays open (its
    // pending edits could not be stored).
    bool closeAll();
};
