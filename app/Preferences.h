#pragma once

#include "core/ColumnTable.h"
#include "app/PreferencesModel.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QMap>
#include <QSqlDatabase>

#include <functional>
#include <memory>

class QCheckBox;

class QLineEdit;
class QMenu;

namespace Ui {
class TPreferences;
}

// The favourite parks for the Favourites grid, read again after every change.
class FavouritesModel : public ColumnTableModel<FavouritePark>
{
    Q_OBJECT
public:
    enum Column { PNAME, WWFFID, POTAID, VKSTATE, ACTDATE, TOTALCONTACTS, ColumnCount };

    explicit FavouritesModel(QObject *parent = nullptr);
};

// "Tolvar Preferences": every setting of the program on six tabs, with the test mail, the SOTA
// export date reset and the favourite parks. Modal; made and freed each time it is asked for.
class TPreferences : public QDialog
{
    Q_OBJECT
public:
    // Opens a help topic by its context number (the main window's help).
    using HelpCall = std::function<void(int context)>;

    // Reads the favourites and the "Data" figures from `db`; `owner` is the main window.
    explicit TPreferences(QSqlDatabase db, QWidget *owner = nullptr, HelpCall help = {});
    ~TPreferences() override;

    // What the controls hold now.
    PreferenceValues values() const;

    // "Save && Close": saves and closes with OK; a refused save keeps the window open.
    void BtnSaveClick();
    // "Test Send": the test mail through the fields' server and account.
    void BtnTestSendClick();
    // "Reset": the SOTA export date back to one day before the oldest SOTA log entry.
    void BtnResetSOTAClick();
    // The favourites grid's "Remove".
    void Remove1Click();
    // "&Help": the help topic of the tab shown.
    void BtnHelpClick();
    // The favourites in the chosen order, the current park kept where it can be.
    void refreshFavourites();

    FavouritesModel *favouritesModel() const { return m_favourites; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addServiceSwitches();
    void fill(const PreferenceValues &v);
    void showSotaExport();
    void pickFolder(PreferencesModel::Folder folder);
    void titleClicked(int section);
    void addFolderButton(QLineEdit *edit, PreferencesModel::Folder folder);
    void addShowToggle(QLineEdit *edit);

    std::unique_ptr<Ui::TPreferences> ui;
    PreferencesModel m_model;
    QMap<QString, QCheckBox *> m_switches; // by settings key
    FavouritesModel *m_favourites = nullptr;
    QMenu *m_popup = nullptr;
    FavouriteOrder m_order = FavouriteOrder::Name;
    Qt::SortOrder m_direction = Qt::AscendingOrder;
    HelpCall m_help;
};

// Shows the window over `owner` (main thread's connection) and frees it when it closes.
void showPreferences(QWidget *owner, TPreferences::HelpCall help);
