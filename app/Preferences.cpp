/*
 * Runs the preferences dialog. The constructor builds the pages, adds folder pickers, show toggles
 * on secret fields and the service check boxes, then fills everything from the model's settings
 * object through fill. Saving reads the widgets back through values, and the model stores them.
 * Folder choice, the test mail, the SOTA export reset and favourite removal are all handed to
 * PreferencesModel. The favourites grid is a read-only FavouritesModel that refreshFavourites
 * reloads in the order chosen by title clicks, keeping the selected park by its id.
 */
#include "app/Preferences.h"

#include "core/HelpPages.h"
#include "core/dmLocal.h"
#include "core/ui/FormPosition.h"
#include "core/ui/vexaIBGRID.h"
#include "platform/NetOffThread.h"

#include "ui_Preferences.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The only help topic; BtnHelpClick uses it for the first tab alone.
constexpr int kPathsHelpContext = HelpContext::PathsAndSettings;

// The look of one favourites column, indexed by column number; a column without `order` ignores
// title clicks.
struct ColumnLook
{
    const char *title;
    int width; // 0: stretched
    std::optional<FavouriteOrder> order;
};

// Must hold exactly ColumnCount entries in the model's column order, because favouriteColumns, the
// width list and titleClicked all index it by section. For example, a click on section 2 orders by
// POTAID, while section 5 (QSOs) has no order.
const ColumnLook kColumns[FavouritesModel::ColumnCount] = {
    {"Name", 0, FavouriteOrder::Name},
    {"WWFFID", 60, FavouriteOrder::WWFFID},
    {"POTAID", 55, FavouriteOrder::POTAID},
    {"State", 34, FavouriteOrder::State},
    {"Last ACT", 64, FavouriteOrder::LastActivation},
    {"QSOs", 38, std::nullopt},
};

// The item checked in a group of three, or `fallback` when none is.
int checkedItem(const std::array<QRadioButton *, 3> &items, int fallback)
{
    // The first checked button wins, so with none checked the caller's fallback is returned (1 for
    // auto-spot, 0 elsewhere).
    for (int i = 0; i < 3; ++i)
        if (items[i]->isChecked())
            return i;
    return fallback;
}

// Each cell's tool tip is its text, each title's its title.
QList<TableColumn<FavouritePark>> favouriteColumns()
{
    using Row = FavouritePark;
    // One getter per column, in kColumns order; an unset contact count gives an empty cell, not
    // "0".
    const std::function<QVariant(const Row &)> values[FavouritesModel::ColumnCount] = {
        [](const Row &f) { return QVariant(f.name); },
        [](const Row &f) { return QVariant(f.wwff); },
        [](const Row &f) { return QVariant(f.pota); },
        [](const Row &f) { return QVariant(f.state); },
        [](const Row &f) {
            // A null date shows as an empty cell instead of an invalid date string.
            return QVariant(f.lastActivation.isNull() ? QString()
                                                      : f.lastActivation.toString(QStringLiteral("dd.MM.yyyy")));
        },
        [](const Row &f) { return QVariant(f.contacts ? QString::number(*f.contacts) : QString()); },
    };
    QList<TableColumn<Row>> columns;
    for (int c = 0; c < FavouritesModel::ColumnCount; ++c) {
        TableColumn<Row> column(QString::fromLatin1(kColumns[c].title), values[c]);
        column.valueTip = true;
        column.titleTip = column.title;
        columns << column;
    }
    // Only the QSOs count is right-aligned; indexing by TOTALCONTACTS assumes it is a valid column
    // number.
    columns[FavouritesModel::TOTALCONTACTS].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return columns;
}

} // namespace

FavouritesModel::FavouritesModel(QObject *parent) : ColumnTableModel(favouriteColumns(), parent) {}

TPreferences::TPreferences(QSqlDatabase db, QWidget *owner, HelpCall help)
    : QDialog(owner), ui(std::make_unique<Ui::TPreferences>()), m_model(std::move(db)), m_help(std::move(help))
{
    ui->setupUi(this);
    setModal(true);
    // The saved geometry is restored here, but WriteFormPosition runs only after a successful
    // save, so Cancel keeps the old position.
    ReadFormPosition(this);
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);

    addFolderButton(ui->ImportDir, PreferencesModel::Folder::Import);
    addFolderButton(ui->DataDir, PreferencesModel::Folder::Data);
    addFolderButton(ui->ExportDir, PreferencesModel::Folder::Export);
    // Each secret field gets an eye toggle that switches its echo mode between Password and
    // Normal.
    for (QLineEdit *secret : {ui->EditAPIKey, ui->EditCQGMAPWord, ui->EditSMTPPWord, ui->EditQRZKey})
        addShowToggle(secret);
    // Must run before fill: fill and values only touch the boxes already stored in m_switches.
    addServiceSwitches();

    fill(preferenceValuesOf(m_model.settingsObject()));

    // The favourites: whole rows, one at a time, ordered by a click on a title.
    m_favourites = new FavouritesModel(this);
    TvexaGrid *grid = ui->vexaGrid1;
    grid->setModel(m_favourites);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    // The sort indicator starts on Name ascending, before any title click changes m_order.
    header->setSortIndicator(FavouritesModel::PNAME, Qt::AscendingOrder);
    QList<int> widths;
    for (const ColumnLook &column : kColumns)
        widths << (column.width > 0 ? column.width : TvexaGrid::Stretched);
    grid->setColumnWidths(widths);
    connect(header, &QHeaderView::sectionClicked, this, &TPreferences::titleClicked);
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *remove = m_popup->addAction(QStringLiteral("Remove"), this, &TPreferences::Remove1Click);
    remove->setObjectName(QStringLiteral("Remove1"));
    QAction *saveClose = m_popup->addAction(QStringLiteral("Save && Close"), this, &TPreferences::BtnSaveClick);
    saveClose->setObjectName(QStringLiteral("SaveClose1"));
    grid->setPopupMenu(m_popup);
    // With no current index yet, this selects the first row, if there is one.
    refreshFavourites();

    const PreferencesDataInfo info = m_model.dataInfo();
    ui->lblServer->setText(info.server);
    ui->lblDataPath->setText(info.dataPath);
    ui->lblVersion->setText(info.version);
    ui->lblProfile->setText(info.profile);
    ui->lblNames->setText(info.names);
    ui->lblLatestQSO->setText(info.latestQso);
    showSotaExport();

    connect(ui->BtnSave, &QPushButton::clicked, this, &TPreferences::BtnSaveClick);
    // Cancel closes without saving and without storing the window position.
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtnHelp, &QPushButton::clicked, this, &TPreferences::BtnHelpClick);
    connect(ui->BtnTestSend, &QPushButton::clicked, this, &TPreferences::BtnTestSendClick);
    connect(ui->BtnResetSOTA, &QPushButton::clicked, this, &TPreferences::BtnResetSOTAClick);
}

TPreferences::~TPreferences() = default;

void TPreferences::addFolderButton(QLineEdit *edit, PreferencesModel::Folder folder)
{
    QAction *browse = edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(edit->objectName() + QStringLiteral("Button"));
    browse->setToolTip(QStringLiteral("Browse"));
    connect(browse, &QAction::triggered, this, [this, folder] { pickFolder(folder); });
    // The property marks the edit for eventFilter, so a double-click opens the same picker as the
    // trailing button.
    edit->setProperty("folderPicker", int(folder));
    edit->installEventFilter(this);
}

void TPreferences::addShowToggle(QLineEdit *edit)
{
    QAction *show =
        edit->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    show->setObjectName(edit->objectName() + QStringLiteral("Show"));
    show->setCheckable(true);
    show->setToolTip(QStringLiteral("Show"));
    connect(show, &QAction::toggled, edit,
            [edit](bool shown) { edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
}

bool TPreferences::eventFilter(QObject *watched, QEvent *event)
{
    // Only double-clicks on edits carrying the folderPicker property are consumed; every other
    // event goes on to QDialog.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant folder = watched->property("folderPicker");
        if (folder.isValid()) {
            pickFolder(PreferencesModel::Folder(folder.toInt()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPreferences::pickFolder(PreferencesModel::Folder folder)
{
    const QString chosen = m_model.pickFolder(folder);
    // Any folder other than Import or Data falls through to ExportDir.
    QLineEdit *edit = folder == PreferencesModel::Folder::Import ? ui->ImportDir
                      : folder == PreferencesModel::Folder::Data ? ui->DataDir
                                                                 : ui->ExportDir;
    // The edit takes whatever the model returns, with no check on it here.
    edit->setText(chosen);
}

void TPreferences::fill(const PreferenceValues &v)
{
    ui->ImportDir->setText(v.importDir);
    ui->DataDir->setText(v.dataDir);
    ui->ExportDir->setText(v.exportDir);
    ui->EditCallsign->setText(v.callSign);
    ui->EditName->setText(v.name);
    ui->EditEmail->setText(v.email);
    ui->EditCoordName->setText(v.coordName);
    ui->EditCoordEmail->setText(v.coordEmail);
    ui->chkPromptReview->setChecked(v.promptReview);
    ui->chkTestMode->setChecked(v.testMode);
    ui->chkCheckParksOnStart->setChecked(v.checkParksOnStart);
    ui->chkUseThreads->setChecked(v.useThreads);
    ui->chkAppCheck->setChecked(v.appCheck);

    ui->EditAlias->setText(v.alias);
    ui->EditPnpUser->setText(v.pnpUser);
    ui->EditAPIKey->setText(v.pnpApiKey);
    const std::array<QRadioButton *, 3> autoSpot{ui->rbAutoSpot3, ui->rbAutoSpot6, ui->rbAutoSpot9};
    const std::array<QRadioButton *, 3> age{ui->rbSpotAge30, ui->rbSpotAge60, ui->rbSpotAge90};
    const std::array<QRadioButton *, 3> refresh{ui->rbSpotRefresh1, ui->rbSpotRefresh2, ui->rbSpotRefresh3};
    // Stored indices are clamped before use, so a stored 5 checks the third button and -1 the
    // first.
    autoSpot[std::clamp(v.autoSpotItem, 0, 2)]->setChecked(true);
    age[std::clamp(v.historyItem, 0, 2)]->setChecked(true);
    refresh[std::clamp(v.refreshItem, 0, 2)]->setChecked(true);
    // A switch key missing from `v.switches` reads as false and unchecks its box.
    for (auto it = m_switches.constBegin(); it != m_switches.constEnd(); ++it)
        (*it)->setChecked(v.switches.value(it.key()));

    ui->EditCQGMAUName->setText(v.gmaUser);
    ui->EditCQGMAPWord->setText(v.gmaPassword);

    ui->EditSMTPHost->setText(v.smtpHost);
    ui->EditSMTPUserID->setText(v.smtpLogin);
    ui->EditSMTPPWord->setText(v.smtpPassword);
    const std::array<QRadioButton *, 3> email{ui->rbEmailNone, ui->rbEmailClient, ui->rbEmailSMTP};
    email[std::clamp(v.emailSettings, 0, 2)]->setChecked(true);
    ui->chkInsertDummy->setChecked(v.insertDummy);
    (v.logSource == 1 ? ui->rbLogSourceWWFF : ui->rbLogSourcePOTA)->setChecked(true);

    ui->EditLogPort->setText(v.logPort);
    ui->EditLogAddress->setText(v.logAddress);
    ui->chkLogUDP->setChecked(v.logUDP);
    ui->chkLogQRZ->setChecked(v.logQRZ);
    ui->EditQRZKey->setText(v.qrzKey);
    ui->chkSendNamesToPnP->setChecked(v.sendNamesToPnP);
    ui->chkEnhanceComments->setChecked(v.enhanceComments);
}

// Each service's switch on its page, in the order of the list: in the page's layout for the
// switches, else at the page's top. The check box is named after its stored value
// ("chkGetPOTASpots").
void TPreferences::addServiceSwitches()
{
    for (const ServiceSwitch &sw : serviceSwitches()) {
        // A switch with no page goes to the tab titled "Spotting".
        const QString title = sw.page.isEmpty() ? QStringLiteral("Spotting") : sw.page;
        QWidget *page = nullptr;
        // Tabs are matched by their visible text; when none matches, the first tab is used.
        for (int i = 0; i < ui->PageControl1->count() && !page; ++i)
            if (ui->PageControl1->tabText(i) == title)
                page = ui->PageControl1->widget(i);
        if (!page)
            page = ui->PageControl1->widget(0);
        auto *box = new QCheckBox(sw.caption, page);
        // The name is "chk" plus the last '/'-separated part of the key; for example, key "a/b"
        // gives "chkb".
        box->setObjectName(QStringLiteral("chk") + sw.key.section(QLatin1Char('/'), -1));
        QBoxLayout *place = nullptr;
        // When several layouts end in "Switches", the last one found wins.
        for (QBoxLayout *layout : page->findChildren<QBoxLayout *>())
            if (layout->objectName().endsWith(QLatin1String("Switches")))
                place = layout;
        // When the page has neither a switches layout nor a box layout, the box is only parented
        // to the page and is not placed in any layout.
        if (place)
            place->addWidget(box);
        else if (auto *top = qobject_cast<QBoxLayout *>(page->layout()))
            top->insertWidget(0, box);
        // Keyed by the stored setting key, which values uses to write each switch back.
        m_switches.insert(sw.key, box);
    }
}

PreferenceValues TPreferences::values() const
{
    PreferenceValues v;
    v.importDir = ui->ImportDir->text();
    v.dataDir = ui->DataDir->text();
    v.exportDir = ui->ExportDir->text();
    v.callSign = ui->EditCallsign->text();
    v.name = ui->EditName->text();
    v.email = ui->EditEmail->text();
    v.coordName = ui->EditCoordName->text();
    v.coordEmail = ui->EditCoordEmail->text();
    v.promptReview = ui->chkPromptReview->isChecked();
    v.testMode = ui->chkTestMode->isChecked();
    v.checkParksOnStart = ui->chkCheckParksOnStart->isChecked();
    v.useThreads = ui->chkUseThreads->isChecked();
    v.appCheck = ui->chkAppCheck->isChecked();

    v.alias = ui->EditAlias->text();
    v.pnpUser = ui->EditPnpUser->text();
    v.pnpApiKey = ui->EditAPIKey->text();
    // The fallbacks match the defaults used when no button is checked: the second auto-spot item,
    // and the first item of every other group.
    v.autoSpotItem = checkedItem({ui->rbAutoSpot3, ui->rbAutoSpot6, ui->rbAutoSpot9}, 1);
    v.historyItem = checkedItem({ui->rbSpotAge30, ui->rbSpotAge60, ui->rbSpotAge90}, 0);
    v.refreshItem = checkedItem({ui->rbSpotRefresh1, ui->rbSpotRefresh2, ui->rbSpotRefresh3}, 0);
    for (auto it = m_switches.constBegin(); it != m_switches.constEnd(); ++it)
        v.switches.insert(it.key(), (*it)->isChecked());

    v.gmaUser = ui->EditCQGMAUName->text();
    v.gmaPassword = ui->EditCQGMAPWord->text();

    v.smtpHost = ui->EditSMTPHost->text();
    v.smtpLogin = ui->EditSMTPUserID->text();
    v.smtpPassword = ui->EditSMTPPWord->text();
    v.emailSettings = checkedItem({ui->rbEmailNone, ui->rbEmailClient, ui->rbEmailSMTP}, 0);
    v.insertDummy = ui->chkInsertDummy->isChecked();
    // Mirrors fill: 1 means WWFF, and anything else means POTA.
    v.logSource = ui->rbLogSourceWWFF->isChecked() ? 1 : 0;

    v.logPort = ui->EditLogPort->text();
    v.logAddress = ui->EditLogAddress->text();
    v.logUDP = ui->chkLogUDP->isChecked();
    v.logQRZ = ui->chkLogQRZ->isChecked();
    v.qrzKey = ui->EditQRZKey->text();
    v.sendNamesToPnP = ui->chkSendNamesToPnP->isChecked();
    v.enhanceComments = ui->chkEnhanceComments->isChecked();
    return v;
}

void TPreferences::showSotaExport()
{
    // The date and time pickers split the one stored timestamp.
    const QDateTime t = m_model.settingsObject().drLastSOTAExport;
    ui->dtpSOTADate->setDate(t.date());
    ui->dtpSOTATime->setTime(t.time());
}

void TPreferences::BtnSaveClick()
{
    // On failure the dialog stays open with the user's edits intact.
    if (!m_model.save(values()))
        return; // the message has been shown; nothing was saved
    WriteFormPosition(this);
    accept();
}

void TPreferences::BtnTestSendClick()
{
    // The commands that could start another mail or close the window wait for this one.
    const QList<QWidget *> held{ui->BtnTestSend, ui->BtnSave, ui->BtnCancel, ui->PageControl1};
    for (QWidget *w : held)
        w->setEnabled(false);
    m_model.sendTestMail(
        ui->EditSMTPHost->text(), ui->EditSMTPUserID->text(), ui->EditSMTPPWord->text(),
        [](const std::function<void()> &transfer) { runOffThread(transfer, QEventLoop::ExcludeUserInputEvents); });
    for (QWidget *w : held)
        w->setEnabled(true);
}

void TPreferences::BtnResetSOTAClick()
{
    // The displayed time is reloaded only when the model reports that it reset the export time.
    if (m_model.resetSotaExport())
        showSotaExport();
}

void TPreferences::Remove1Click()
{
    const QModelIndex current = ui->vexaGrid1->currentIndex();
    // Guards against an empty grid and against a stale index beyond the current rows.
    if (!current.isValid() || current.row() >= m_favourites->rows().size())
        return;
    // The grid is reloaded only when the model actually removed the park.
    if (m_model.removeFavourite(m_favourites->rows().at(current.row())))
        refreshFavourites();
}

void TPreferences::BtnHelpClick()
{
    const int tab = ui->PageControl1->currentIndex();
    if (tab != 0)
        return; // only "Paths && Settings" has a topic
    if (m_help)
        m_help(kPathsHelpContext);
}

void TPreferences::titleClicked(int section)
{
    // Titles without an order (QSOs) and out-of-range sections are ignored.
    if (section < 0 || section >= FavouritesModel::ColumnCount || !kColumns[section].order)
        return;
    const FavouriteOrder order = *kColumns[section].order;
    // Only a repeat click on the column already sorted ascending turns it descending; any other
    // click sorts ascending. For example, Name, Name, State gives ascending, descending,
    // ascending.
    m_direction = order == m_order && m_direction == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_order = order;
    ui->vexaGrid1->horizontalHeader()->setSortIndicator(section, m_direction);
    refreshFavourites();
}

void TPreferences::refreshFavourites()
{
    const QModelIndex current = ui->vexaGrid1->currentIndex();
    // The selection is remembered by park id because the row number changes when the order or the
    // contents change.
    std::optional<qint64> currentId;
    int currentRow = current.isValid() ? current.row() : 0;
    if (current.isValid() && current.row() < m_favourites->rows().size())
        currentId = m_favourites->rows().at(current.row()).id;

    m_favourites->setRows(m_model.favourites(m_order, m_direction));
    const QList<FavouritePark> &rows = m_favourites->rows();
    if (rows.isEmpty())
        return;
    // Without an id match, the old row number is kept but capped at the last row; for example, row
    // 7 of a list now 5 long becomes row 4.
    int row = std::min(currentRow, int(rows.size()) - 1);
    if (currentId)
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).id == *currentId) {
                row = i;
                break;
            }
    // The current index is always set on the Name column, whichever column was current before.
    ui->vexaGrid1->setCurrentIndex(m_favourites->index(row, FavouritesModel::PNAME));
}

void showPreferences(QWidget *owner, TPreferences::HelpCall help)
{
    // The dialog lives on the stack and is destroyed when the modal exec returns.
    TPreferences window(mainConnection(), owner, std::move(help));
    window.exec();
}
