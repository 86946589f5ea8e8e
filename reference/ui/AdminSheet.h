#pragma once

#include "core/ColumnTable.h"
#include "core/ui/ShellWindows.h"
#include "reference/AdminStore.h"
#include "reference/DuplicateAudit.h"
#include "reference/ui/ParkList.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TAdminSheet;
}
class QAction;
class QMenu;
class TAdminSheet;
class TDupeAudit;

// The commands of the Parks Administration window that other windows and engines carry out.
// Each is installed by the program; one that is not installed does nothing and shows nothing.
struct AdminSheetCommands
{
    using Command = std::function<void(TAdminSheet &)>;

    // "Edit Parks List": bring the park list to the front, or open it on the window's current
    // PREFIX and REGION.
    Command openParkList;
    // Closes the park list window, when it is open (the window closes it when it closes);
    // false when the list stays open (its edits could not be stored).
    std::function<bool(TAdminSheet &)> closeParkList;
    // The duplicate audit's "Locate this ...": the park list shows every park (filters off,
    // opened through openParkList when it is not open), ordered by the reference, on the first
    // park that has it.
    std::function<void(TAdminSheet &, ParkReference, const QString &reference)> locateInParkList;
    // "Export this Prefix (to share)", "Check for approved Park List Updates", "Import Prefix
    // from shared Export".
    Command exportPrefix, checkApprovedUpdates, importPrefix;
    // "Create Log4OM Awards File".
    Command createLog4OMAwards;
    // "Download this Prefix (POTA)", "Update Park Details (POTA)", "Download this Prefix
    // (WWFF)". The downloads are given the main window in front.
    Command downloadPotaPrefix, updatePotaParkDetails, downloadWwffPrefix;
    // "Download Program List (POTA)", offered while the program list is empty.
    Command downloadProgramList;
    // After "Set Default Region": the Spot Builder's region park list follows, when it is open.
    std::function<void()> refreshSpotBuilderParks;
    // Handed to the park list the window opens.
    ParkListHooks parkList;
};

// The programs of POTAPROG with their park counts.
class ProgramModel : public ColumnTableModel<AdminStore::ProgramRow>
{
    Q_OBJECT
public:
    enum Column { ID, PID, PNAME, PREFIX, PACTIVE, PSELECTED, PCOUNT, WWFFCOUNT, POTACOUNT, ColumnCount };
    // The side of the cell the default program's or region's bar is drawn on (Qt::AlignLeft,
    // Qt::AlignRight), none when invalid.
    static constexpr int BarRole = Qt::UserRole + 1;

    explicit ProgramModel(QObject *parent = nullptr);

    // Ordered by PID, PNAME or PREFIX (ties by ID).
    void sortBy(Column column, Qt::SortOrder order);
    Column sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    int rowOfId(qint64 id) const;
    // The default program's prefix: its rows get the bar.
    void setDefaultPrefix(const QString &prefix);

protected:
    // The bold blue names of programs with parks, and the default program's bar.
    QVariant cellData(const AdminStore::ProgramRow &row, int column, int role) const override;
    void rowsReplaced() override { applySort(); }

private:
    void applySort();

    Column m_sortColumn = ID;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_defaultPrefix;
};

// The regions of one prefix with their park counts.
class RegionModel : public ColumnTableModel<AdminStore::RegionRow>
{
    Q_OBJECT
public:
    enum Column { PREFIX, REGION, PARKS, WCOUNT, PCOUNT, ColumnCount };

    explicit RegionModel(QObject *parent = nullptr);

    int rowOfRegion(const QString &region) const;
    // The default region: its row gets the bar.
    void setDefaultRegion(const QString &region);

protected:
    // The default region's bar.
    QVariant cellData(const AdminStore::RegionRow &row, int column, int role) const override;

private:
    QString m_defaultRegion;
};

// "Parks Administration": the award programs with their park counts on the left, the regions
// of the current program's prefix on the right. The current region row (PREFIX, REGION) is what
// the park list and the duplicate audit work on.
class TAdminSheet : public QWidget, public IAdminSheetWindow
{
    Q_OBJECT
public:
    // Works on `db`; `owner` is the main window. Opens the park list through the commands.
    TAdminSheet(QSqlDatabase db, IShellWindow *shell = nullptr, AdminSheetCommands commands = {});
    ~TAdminSheet() override;

    QWidget *widget() override { return this; }
    void BtnSaveClick() override;
    void CheckforapprovedUpdates1Click() override;
    void requestStop() override { bStop = true; }
    void reopenLists() override;
    QString currentProgramPrefix() const override { return currentPrefix(); }
    void HideForm1Click() override;
    TParkAdmin *parkList() const override { return m_parkList.get(); }
    TParkAdmin *showParkList() override;
    void selectProgramOfPrefix(const QString &prefix) override;

    // The stop flag: long runs of the park data poll it.
    bool bStop = false;

    // The current program's POTAPROG ID (0 when none), its prefix, and the current region.
    qint64 currentProgramId() const;
    QString currentPrefix() const;
    QString currentRegion() const;

    ProgramModel *programModel() const { return m_programs; }
    RegionModel *regionModel() const { return m_regions; }
    const AdminSheetCommands &commands() const { return m_commands; }
    // The open duplicate audit, or null.
    TDupeAudit *dupeAudit() const { return m_dupeAudit.get(); }

    // Commands of the program list's popup menu.
    void SetDefaultPrefixProgram1Click();
    void FilterthisPrefixProgram1Click();
    void FilterCurrent1Click();
    void ViewAll1Click();
    void ExportthisPrefix1Click();
    void ImportPrefix1Click();
    void DeleteAllParks1Click();
    void OpenDupeAudit1Click();
    void CreateLog4OMAwardsFile1Click();
    void DownloadthisPrefixPOTA1Click();
    void UpdateParkDetailsPOTA1Click();
    void DownloadthisPrefixWWFF1Click();
    void AdminTheseParks1Click();
    // "Download Program List (POTA)": fills an empty program list, then shows every program.
    void DownloadProgramList1Click();
    void OpenParksList() { AdminTheseParks1Click(); }
    // Commands of the region list's popup menu.
    void SetDefaultRegion1Click();
    // "Cancel".
    void BtnCancelClick();

    // Reads both lists again, staying on the current program and region where they remain.
    void refresh();
    // Parks were added or deleted elsewhere (the park list): the counts are read again; the
    // current program and region stay, and the park list is not sent back to its first row.
    void parkCountsChanged();
    // The duplicate audit's "Locate this ...".
    void locateInParkList(ParkReference kind, const QString &reference);

signals:
    // The current region row moved (the park list and the duplicate audit follow it).
    void currentRegionChanged(const QString &prefix, const QString &region);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void setProgramFilter(AdminStore::ProgramFilter filter);
    void reloadPrograms(qint64 locateId);
    // Reads the regions and makes `locateRegion` current; with `announce`, tells the park list.
    void reloadRegions(const QString &locateRegion, bool announce = true);
    void programRowChanged();
    void regionRowChanged();
    void programTitleClicked(int section);
    void closeLists();
    void run(const AdminSheetCommands::Command &command, bool mainWindowFirst = false);
    QAction *action(const char *name) const;

    std::unique_ptr<Ui::TAdminSheet> ui;
    QSqlDatabase m_db;
    ShellLink m_shell;
    AdminSheetCommands m_commands;
    ProgramModel *m_programs = nullptr;
    RegionModel *m_regions = nullptr;
    QMenu *m_programMenu = nullptr;
    QMenu *m_regionMenu = nullptr;
    ToolWindowSlot<TDupeAudit> m_dupeAudit;
    ToolWindowSlot<TParkAdmin> m_parkList;
    bool m_writeSettingsOnClose = false; // "Save && Close" was chosen
    bool m_reloading = false;
};
