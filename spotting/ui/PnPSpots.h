#pragma once

#include "core/ui/ShellWindows.h"
#include "spotting/SpotRefresh.h"
#include "spotting/SpotTable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class SpotCellDelegate;
class SpotGridModel;
struct TSettings;

namespace Ui {
class TPnPSpots;
}

// What the window hands to other parts of the program. A command whose part is not installed
// does nothing.
struct PnPSpotsHooks
{
    // The spot refresher the timer and Refresh ask. Unset: the program's (spotFeed()); none
    // there, the refresh does nothing.
    SpotRefresher *refresher = nullptr;
    // "Re-spot this Activation" and "Log this Contact Now" on the current spot.
    std::function<void(const SpotRecord &)> respot;
    std::function<void(const SpotRecord &)> logContact;
    // Posts a spot text to POTA (the QRT spot).
    std::function<void(const QString &)> postPotaSpot;
    // Deletes one's own ParksnPeaks spot by its number; the service's reply, empty when the
    // request failed. Unset: the ParksnPeaks client with the live settings.
    std::function<QString(const QString &)> deleteSpotFromPnP;
};

// "Merged Spots" (TPnPSpots): the spot table in one grid, refreshed on a timer, with the
// commands of its popup menu. The refresher fetches off the window's thread; the window shows
// every table it puts in place, and closing the window never waits for it.
class TPnPSpots : public QWidget, public IPnPSpotsWindow
{
    Q_OBJECT
public:
    // `shell` is the main window, its owner.
    explicit TPnPSpots(IShellWindow *shell = nullptr, PnPSpotsHooks hooks = {});
    ~TPnPSpots() override;

    QWidget *widget() override { return this; }
    void setSpotsInView(const QString &caption) override;
    void setDataSource(SpotTablePtr table) override;

    // The timer's refresh, also "Refresh" (which restarts the timer).
    void TimerRefreshTimer();
    void BtnRefreshClick();

    // Popup commands. They act on the spot the popup was opened on, whatever a refresh has
    // swapped in since; opened on an empty grid, on an empty spot.
    void PopupActionBar1Popup();
    void Respotthisactivation1Click();
    void LogthisContactNow1Click();
    void QRZLookup1Click();
    void CopyLocationnametoClipboard1Click();
    void SiteDetails1Click();
    void SetPOTAQRT1Click();
    void DeleteSpot1Click();
    void FilteronMode1Click();

    // The spot of the current row, or null.
    const SpotRecord *currentSpot() const;
    // The spot the popup was opened on (the current row before the popup ever opened).
    SpotRecord popupSpot() const;
    SpotGridModel *model() const { return m_model; }
    SpotCellDelegate *delegate() const { return m_delegate; }
    QTimer *refreshTimer() const { return TimerRefresh; }
    QAction *popupAction(const QString &objectName) const;
    bool gettingSpots() const { return bGettingSpots; }
    // Refreshes since the window opened.
    int spotRefreshes() const { return m_refresher ? m_refresher->refreshCount() : 0; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void buildPopupMenu();
    void tableReplaced(const SpotRefreshReport &report);
    void endOfRefresh(); // step 6: waiting caption, buttons enabled
    void showTable(SpotTablePtr table);
    void showCount();
    void setParkCaption(const QString &text);
    // The settings a refresh reads: a copy whose program prefix is the current program's.
    TSettings refreshSettings() const;
    void fitLocationColumn();
    int locationWidthWanted() const;
    void spotDialogLines();

    std::unique_ptr<Ui::TPnPSpots> ui;
    ShellLink m_shell;
    PnPSpotsHooks m_hooks;
    SpotGridModel *m_model = nullptr;
    SpotCellDelegate *m_delegate = nullptr;
    QTimer *TimerRefresh = nullptr;
    QMenu *PopupActionBar1 = nullptr;
    QAction *FilteronMode1 = nullptr;

    QPointer<SpotRefresher> m_refresher;
    bool bGettingSpots = false;
    QString sSpotter;
    // What the popup was opened on: the spot and the grid's column.
    std::optional<SpotRecord> m_popupSpot;
    int m_popupColumn = -1;
};
