/*
 * A stay-on-top window that builds JS8 and SMS spot messages for a park or beach, keeps the park
 * list, the activator's name and five editable canned comments in step with the user's edits, and
 * posts spots online once or on a repeating timer. FormCreate loads the settings into the controls
 * while m_loading stops ConstructSpotMessage from running on half-filled fields; afterwards most
 * edit handlers update the member fields (sPark, sParkID, sKParkID, spotComment) and rebuild the
 * message. Online requests go through busyRequest, which raises m_busy, and posting raises
 * m_spotting, so a timer tick and a click never overlap. Settings go back into settings() on Save
 * and on close.
 */
#include "spotting/ui/JS8Spots.h"

#include "core/ActivityLog.h"
#include "core/Guarded.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/HelpPages.h"
#include "core/Reg.h"
#include "core/abcDialog.h"
#include "core/ui/FormPosition.h"
#include "core/vexaConst.h"
#include "core/ShellLoop.h"
#include "services/Frequency.h"
#include "services/OnlineLookups.h"
#include "services/OnlineProbe.h"
#include "spotting/LiveSpotPosting.h"

#include "ui_JS8Spots.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

namespace {

// Help page opened by the Help button.
constexpr int kHelpContext = HelpContext::SpotBuilder;
// Auto-spot intervals for the three interval radio buttons, in their order: 180000 / 60000 gives 3
// minutes, then 6 and 9.
constexpr int kIntervalsMs[] = {180000, 360000, 540000};
// The callsign in the field is appended as it stands when the button is clicked.
const QString kAprsMessages = QStringLiteral("https://www.findu.com/cgi-bin/msg.cgi?call=");

// Upper case as typed, keeping the cursor.
void keepUpper(QLineEdit *edit)
{
    // textEdited fires only for user typing, not for setText, so the setText below does not call
    // this again; the cursor is put back because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
}

// Runs a request off the window's thread with a busy cursor; the window keeps painting.
template <typename F>
auto busyRequest(bool &busy, F &&work)
{
    // The flag and cursor are restored in the destructor, so they are reset even when runTransfer
    // throws.
    struct Busy
    {
        bool &flag;
        explicit Busy(bool &f) : flag(f)
        {
            flag = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Busy()
        {
            QApplication::restoreOverrideCursor();
            flag = false;
        }
    } scope(busy);
    return runTransfer(std::forward<F>(work));
}

} // namespace

// Qt::Window makes this a top-level window even though it has the shell's widget as parent.
TJS8Spots::TJS8Spots(QSqlDatabase db, IShellWindow *shell, JS8SpotsHooks hooks)
    : QWidget(shellWidget(shell), Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TJS8Spots>()),
      m_store(std::move(db)), m_shell(shell), m_hooks(std::move(hooks))
{
    ui->setupUi(this);
    ui->stError->hide();
    keepUpper(ui->EditCallSign);
    keepUpper(ui->EditAlias);
    // Comments are limited to 36 characters.
    ui->cbComment->lineEdit()->setMaxLength(36);
    // NoInsert keeps typed text from becoming a sixth item; cbCommentExit writes it over the
    // selected canned comment instead.
    ui->cbComment->setInsertPolicy(QComboBox::NoInsert);
    ui->cbMode->setInsertPolicy(QComboBox::NoInsert);
    ui->rbTargetBoth->setChecked(true);
    for (QToolButton *image : {ui->Image3, ui->Image4, ui->Image2, ui->Image5})
        image->setCursor(Qt::PointingHandCursor);
    // The interval choice stays hidden until the timer box is ticked.
    ui->rgSpotInterval->setVisible(false);

    // Created before FormCreate runs, because FormCreate sets its interval.
    SpotTimer = new QTimer(this);
    SpotTimer->setObjectName(QStringLiteral("SpotTimer"));
    connect(SpotTimer, &QTimer::timeout, this, [this] { guarded([this] { SpotTimerTimer(); }); });

    // Connects a signal to a member with no arguments, running it inside guarded.
    const auto on = [this](auto *sender, auto signal, void (TJS8Spots::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    // activated fires only on a user's choice, so fillParkList's setCurrentIndex does not reach
    // IB_LCParkListCloseUp.
    connect(ui->IB_LCParkList, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { IB_LCParkListCloseUp(index); }); });
    on(ui->cbFavourites, &QCheckBox::clicked, &TJS8Spots::RefreshParkList);
    // Switching program relabels and reorders the list, then reloads the name and rebuilds the
    // message through EditCallSignExit.
    for (QRadioButton *b : {ui->rbWWFF, ui->rbPOTA})
        connect(b, &QRadioButton::clicked, this, [this] {
            guarded([this] {
                rgProgramClick();
                EditCallSignExit();
            });
        });
    on(ui->EditCallSign, &QLineEdit::editingFinished, &TJS8Spots::EditCallSignExit);
    on(ui->cbMode->lineEdit(), &QLineEdit::editingFinished, &TJS8Spots::EditCallSignExit);
    on(ui->EditAlias, &QLineEdit::editingFinished, &TJS8Spots::EditCallSignExit);
    on(ui->IB_Edit1, &QLineEdit::editingFinished, &TJS8Spots::IB_Edit1Exit);
    on(ui->EditFreq, &QLineEdit::editingFinished, &TJS8Spots::EditFreqExit);
    connect(ui->cbComment, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { cbCommentCloseUp(index); }); });
    on(ui->cbComment->lineEdit(), &QLineEdit::editingFinished, &TJS8Spots::cbCommentExit);
    on(ui->cbUseAPSPOT, &QCheckBox::clicked, &TJS8Spots::ConstructSpotMessage);
    // These three checkboxes write their setting at once, without guarded.
    connect(ui->cbUseQRP, &QCheckBox::clicked, this, [](bool on) { settings().brUseQRPSpot = on; });
    connect(ui->cbSendPOTAPnP, &QCheckBox::clicked, this, [](bool on) { settings().brSendPOTA2PnP = on; });
    connect(ui->cbLogAsContact, &QCheckBox::toggled, this, [](bool on) { settings().brLogSpot = on; });
    // toggled also fires on setChecked, so ticking the timer box from code shows the intervals and
    // clears contact logging too.
    connect(ui->cbUseTimer, &QCheckBox::toggled, this, [this](bool on) {
        ui->rgSpotInterval->setVisible(on);
        // A repeated spot is never logged as a contact.
        if (on)
            ui->cbLogAsContact->setChecked(false);
    });
    on(ui->BtnSpotNow, &QPushButton::clicked, &TJS8Spots::BtnSpotNowClick);
    on(ui->BitBtn2, &QPushButton::clicked, &TJS8Spots::BitBtn2Click);
    on(ui->BitBtn3, &QToolButton::clicked, &TJS8Spots::BitBtn3Click);
    on(ui->BtnCopy, &QPushButton::clicked, &TJS8Spots::BtnCopyClick);
    on(ui->BtnSave, &QPushButton::clicked, &TJS8Spots::BtnSaveClick);
    on(ui->BtnCancel, &QPushButton::clicked, &TJS8Spots::BtnCancelClick);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });
    // The URL is built at click time, so a changed web site setting applies without reopening the
    // window.
    const auto link = [this](QToolButton *image, std::function<QString()> url) {
        connect(image, &QToolButton::clicked, this, [url] { urlOpener().openUrl(QUrl(url())); });
    };
    link(ui->Image3, [] { return settings().srPotaWebSite + QStringLiteral("/#/"); });
    link(ui->Image4, [] { return settings().srWwffWebSite + QStringLiteral("/logsearch/"); });
    link(ui->Image2, [] { return settings().srBotaWebSite + QStringLiteral("/node/add/chaser-report"); });
    link(ui->Image5, [] { return settings().srBotaWebSite + QStringLiteral("/node/add/chaser-report"); });
    connect(ui->BtnAPRSMsgs, &QPushButton::clicked, this,
            [this] { urlOpener().openUrl(QUrl(kAprsMessages + callsign())); });
    // Entering the beach field switches to beach mode through eventFilter.
    ui->EditBeach->installEventFilter(this);

    guarded([this] { FormCreate(); });
}

TJS8Spots::~TJS8Spots() = default;

bool TJS8Spots::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on unchanged; focus still moves into the field.
    if (watched == ui->EditBeach && event->type() == QEvent::FocusIn)
        EditBeachEnter();
    return QWidget::eventFilter(watched, event);
}

// ---- Opening ----------------------------------------------------------------------------------

void TJS8Spots::FormCreate()
{
    // Cleared before rgProgramClick below, so that call builds the first message.
    m_loading = true;
    ReadFormPosition(this);
    TSettings &s = settings();
    Read_Registry(s);
    ui->PageControl1->setCurrentIndex(0);
    // Keeps the width and forces the height back to 360.
    if (height() != 360)
        resize(width(), 360); // the minimum size applies

    ui->stRegion->setText(QLatin1Char(' ') + s.srDefRegion + QLatin1Char(' '));
    ui->EditCallSign->setText(s.srCallSign);
    reloadName();

    // Alias defaults to "PP" when none is stored.
    ui->EditAlias->setText(s.srAlias.isEmpty() ? QStringLiteral("PP") : s.srAlias);
    ui->cbUseAPSPOT->setChecked(s.brUseAPSPOT);
    ui->cbUseQRP->setChecked(s.brUseQRPSpot);
    ui->cbSendPOTAPnP->setChecked(s.brSendPOTA2PnP);
    // Contact logging always starts off, whatever brLogSpot holds.
    ui->cbLogAsContact->setChecked(false);

    m_comments = {s.srComment1, s.srComment2, s.srComment3, s.srComment4, s.srComment5};
    ui->cbComment->clear();
    ui->cbComment->addItems(m_comments);
    // A stored index that is not one of the five (a comment typed in freely) falls back to the first.
    nComment = s.spotCommentIndx >= 0 && s.spotCommentIndx < m_comments.size() ? s.spotCommentIndx : 0;
    ui->cbComment->setCurrentIndex(nComment);
    spotComment = m_comments.at(nComment);

    // A stored interval of 0 or less keeps the timer's current interval.
    if (s.imSpotInterval > 0)
        SpotTimer->setInterval(s.imSpotInterval);
    ui->EditFreq->setText(s.srFreq);
    ui->cbMode->setCurrentText(s.srMode);
    ui->cbFavourites->setChecked(s.brFavourites);
    (s.irRGSpot == 1 ? ui->rbPOTA : ui->rbWWFF)->setChecked(true);
    m_loading = false;
    // m_parks is still empty at this point, so the list itself is filled by the load below.
    rgProgramClick();

    // Watchdog for timer spots: each tick that gets past the online check decrements it, so 5
    // allows four timer spots (5→4, 3, 2, 1) and the fifth such tick switches the timer off.
    nAutoWD = 5;
    if (s.brFavourites)
        LoadFavouritesList();
    else
        LoadMasterList();

    QRadioButton *intervals[] = {ui->rbInterval3, ui->rbInterval6, ui->rbInterval9};
    // Checks the button whose interval equals the stored one; any other stored value leaves all
    // three unchecked.
    for (int i = 0; i < 3; ++i)
        if (s.imSpotInterval == kIntervalsMs[i])
            intervals[i]->setChecked(true);
    // Built once, after every field is set.
    ConstructSpotMessage();
}

void TJS8Spots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->cbUseTimer->setFocus();
}

void TJS8Spots::resizeEvent(QResizeEvent *event)
{
    // The layouts keep the fields' margins to the right edge.
    QWidget::resizeEvent(event);
}

// ---- Parks ------------------------------------------------------------------------------------

bool TJS8Spots::programIsPota() const
{
    return ui->rbPOTA->isChecked();
}

void TJS8Spots::rgProgramClick()
{
    const bool pota = programIsPota();
    // The label names the reference shown in IB_Text1, which holds the other program's ID.
    ui->Label8->setText(pota ? QStringLiteral("WWFF Ref") : QStringLiteral("POTA Ref"));
    showProgramImages(pota);
    ChangeDropDownListNames();
    ConstructSpotMessage();
}

void TJS8Spots::showProgramImages(bool pota)
{
    // Only the selected program's image shows; the two beach images are hidden.
    ui->Image3->setVisible(pota);
    ui->Image4->setVisible(!pota);
    ui->Image2->setVisible(false);
    ui->Image5->setVisible(false);
}

void TJS8Spots::ChangeDropDownListNames()
{
    // The list shows and orders by the program's name column; the chosen park stays.
    const BuilderPark *park = currentPark();
    // With nothing chosen the id is 0, and fillParkList falls back to the first row unless a park
    // has id 0.
    const qint64 id = park ? park->id : 0;
    QList<BuilderPark> parks = m_parks;
    const bool pota = programIsPota();
    // stable_sort keeps the store's order among parks with equal names; the comparison is
    // case-sensitive.
    std::stable_sort(parks.begin(), parks.end(), [pota](const BuilderPark &a, const BuilderPark &b) {
        return pota ? a.pnamePota < b.pnamePota : a.pnameNo < b.pnameNo;
    });
    fillParkList(parks, id);
}

void TJS8Spots::fillParkList(QList<BuilderPark> parks, int lastId)
{
    // Saves and restores m_loading, so a call made during FormCreate stays blocked afterwards as
    // well.
    const bool loading = m_loading;
    m_loading = true;
    m_parks = std::move(parks);
    ui->IB_LCParkList->clear();
    // First row by default, the park matching lastId if any, and -1 (no selection) for an empty
    // list.
    int current = m_parks.isEmpty() ? -1 : 0;
    const bool pota = programIsPota();
    for (int i = 0; i < m_parks.size(); ++i) {
        ui->IB_LCParkList->addItem(pota ? m_parks[i].pnamePota : m_parks[i].pnameNo);
        if (m_parks[i].id == lastId)
            current = i;
    }
    ui->IB_LCParkList->setCurrentIndex(current);
    // Shows the WWFF ID in POTA mode and the POTA ID in WWFF mode.
    if (const BuilderPark *park = currentPark())
        ui->IB_Text1->setText(pota ? park->wwffId : park->potaId);
    else
        ui->IB_Text1->clear();
    m_loading = loading;
}

const BuilderPark *TJS8Spots::currentPark() const
{
    const int i = ui->IB_LCParkList->currentIndex();
    // The pointer is into m_parks; it is only good until fillParkList replaces that list.
    return i >= 0 && i < m_parks.size() ? &m_parks.at(i) : nullptr;
}

void TJS8Spots::takePark(const BuilderPark &park)
{
    // sParkID holds the WWFF reference and sKParkID the POTA one; both feed the message and the
    // posting context.
    sParkID = park.wwffId;
    sKParkID = park.potaId;
    qrpLoc = park.qrpLoc();
    qrpWLoc = park.qrpWLoc();
}

void TJS8Spots::LoadMasterList()
{
    // The master list reselects irLastSpotPark and the favourites list irLastSpotFPark, so each
    // list reopens on its own last park.
    fillParkList(m_store.regionParks(settings().srDefRegion, programIsPota()), settings().irLastSpotPark);
    if (const BuilderPark *park = currentPark()) {
        takePark(*park);
        // sPark takes the pnameNo column here; ConstructSpotMessage later replaces it with the
        // list's displayed text.
        sPark = park->pnameNo;
    }
}

void TJS8Spots::LoadFavouritesList()
{
    fillParkList(m_store.favouriteParks(programIsPota()), settings().irLastSpotFPark);
    if (const BuilderPark *park = currentPark()) {
        takePark(*park);
        sPark = park->pnameNo;
    }
}

void TJS8Spots::RefreshParkList()
{
    ui->stRegion->setText(QLatin1Char(' ') + settings().srDefRegion + QLatin1Char(' '));
    if (ui->cbFavourites->isChecked())
        LoadFavouritesList();
    else
        LoadMasterList();
    ConstructSpotMessage();
}

void TJS8Spots::IB_LCParkListCloseUp(int index)
{
    // An index outside m_parks changes nothing.
    if (index < 0 || index >= m_parks.size())
        return;
    TSettings &s = settings();
    sPark = ui->IB_LCParkList->currentText();
    const BuilderPark &park = m_parks.at(index);
    const bool favourites = ui->cbFavourites->isChecked();
    (favourites ? s.irLastSpotFPark : s.irLastSpotPark) = int(park.id);
    takePark(park);
    ui->IB_Text1->setText(programIsPota() ? park.wwffId : park.potaId);
    // Favourites show the park's own region padded with spaces; the master list shows it without
    // padding.
    ui->stRegion->setText(favourites ? QLatin1Char(' ') + park.region + QLatin1Char(' ') : park.region);
    s.srPark = sPark;
    ConstructSpotMessage();
}

void TJS8Spots::SetPark(qint64 PID)
{
    // Always the default region's master list, whatever the favourites box says; the id is
    // narrowed to int for the match.
    fillParkList(m_store.regionParks(settings().srDefRegion, programIsPota()), int(PID));
    if (const BuilderPark *park = currentPark())
        takePark(*park);
    if (isOwnCallsign())
        ui->EditCallSign->clear(); // the activator's callsign is typed in
    ConstructSpotMessage();
}

void TJS8Spots::SetPark(qint64 parkId, const QString &region)
{
    SetPark(parkId);
    setRegionText(region);
    // This overload also clears the beach, returning to a park spot.
    ui->EditBeach->clear();
}

void TJS8Spots::fillFromSpot(const SpotBuilderFill &fill)
{
    ui->EditBeach->setText(fill.beach);
    ui->Label14->setText(fill.heading);
    if (fill.beachOnly) {
        ui->Image3->setVisible(false);
        ui->Image4->setVisible(false);
        ui->Image2->setVisible(true);
        ui->Image5->setVisible(true);
    } else {
        showProgramImages(programIsPota());
    }
    fillActivator(fill.callsign, fill.freq, fill.mode);
}

void TJS8Spots::setPark(const QString &reference)
{
    const std::optional<BuilderPark> park = m_store.parkByReference(reference);
    // An unknown reference leaves the window unchanged.
    if (!park)
        return;
    // Moves the default region to the park's and unticks favourites, so SetPark's region list
    // contains the park; setChecked does not emit clicked, so RefreshParkList does not run.
    settings().srDefRegion = park->region;
    ui->cbFavourites->setChecked(false);
    SetPark(park->id);
    setRegionText(park->region);
}

void TJS8Spots::setRegionText(const QString &region)
{
    ui->stRegion->setText(QLatin1Char(' ') + region + QLatin1Char(' '));
}

void TJS8Spots::setBeach(const QString &beach)
{
    ui->EditBeach->setText(beach);
    if (beach.isEmpty()) {
        // An empty beach returns to park-and-beach mode, as the clear button does.
        BitBtn3Click();
    } else {
        ui->Label14->setText(QStringLiteral("Beach Only Spot"));
        ui->Image3->setVisible(false);
        ui->Image4->setVisible(false);
        ui->Image2->setVisible(true);
        ui->Image5->setVisible(true);
    }
}

void TJS8Spots::fillActivator(const QString &call, const QString &mhz, const QString &mode)
{
    // Contact logging is reset for each newly filled activator.
    ui->cbLogAsContact->setChecked(false);
    ui->EditFreq->setText(mhz);
    ui->cbMode->setCurrentText(mode);
    ui->EditCallSign->setText(call);
    // Loads the stored name for the new callsign and rebuilds the comment and message.
    EditCallSignExit();
}

// ---- Name, comment, frequency -----------------------------------------------------------------

QString TJS8Spots::callsign() const
{
    return ui->EditCallSign->text();
}

bool TJS8Spots::isOwnCallsign() const
{
    // An empty field is never the own callsign; the comparison ignores case.
    return !callsign().isEmpty() && callsign().compare(settings().srCallSign, Qt::CaseInsensitive) == 0;
}

void TJS8Spots::reloadName()
{
    const std::optional<QString> name = m_store.name(callsign());
    // Without a row the name field starts a new one, stored when it is left.
    m_nameRowExists = name.has_value();
    ui->IB_Edit1->setText(name.value_or(QString()));
}

void TJS8Spots::updateSpotComment()
{
    // spotCommentOf joins the current name with the comment text.
    spotComment = spotCommentOf(ui->IB_Edit1->text(), ui->cbComment->currentText());
}

void TJS8Spots::EditCallSignExit()
{
    if (isOwnCallsign())
        ui->cbLogAsContact->setChecked(false);
    reloadName();
    updateSpotComment();
    ConstructSpotMessage();
}

void TJS8Spots::IB_Edit1Exit()
{
    // Stores the name, even an empty one, so a row exists afterwards.
    m_store.storeName(callsign(), ui->IB_Edit1->text());
    m_nameRowExists = true;
    // An empty comment becomes "on Frequency" once a name is entered.
    if (ui->cbComment->currentText().isEmpty())
        ui->cbComment->setEditText(QStringLiteral("on Frequency"));
    updateSpotComment();
    ConstructSpotMessage();
}

void TJS8Spots::cbCommentCloseUp(int index)
{
    if (index < 0 || index >= m_comments.size())
        return;
    // The chosen index tells cbCommentExit which canned comment typed text replaces.
    nComment = index;
    spotComment = spotCommentOf(ui->IB_Edit1->text(), m_comments.at(index));
    ConstructSpotMessage();
}

void TJS8Spots::cbCommentExit()
{
    // The canned comments are edited in place.
    const QString text = ui->cbComment->currentText();
    // E.g. with nComment 2, typing "QRT soon" replaces the third canned comment; storeSettings
    // saves it on Save.
    if (nComment >= 0 && nComment < m_comments.size()) {
        m_comments[nComment] = text;
        ui->cbComment->setItemText(nComment, text);
        ui->cbComment->setCurrentIndex(nComment);
    }
    spotComment = spotCommentOf(ui->IB_Edit1->text(), text);
    ConstructSpotMessage();
}

void TJS8Spots::EditFreqExit()
{
    // The frequency must contain a decimal point: "7.144" passes, "7144" shows the message and
    // takes the focus back.
    if (!ui->EditFreq->text().contains(QLatin1Char('.'))) {
        dialogs().showMessage(QStringLiteral("Must be MHz"));
        ui->EditFreq->setFocus();
        return;
    }
    ConstructSpotMessage();
}

// ---- Message ----------------------------------------------------------------------------------

void TJS8Spots::ConstructSpotMessage()
{
    // Skipped while FormCreate or fillParkList fills the controls.
    if (m_loading)
        return;
    TSettings &s = settings();
    // The park name, frequency and program go into the settings on every rebuild.
    sPark = ui->IB_LCParkList->currentText();
    s.srFreq = ui->EditFreq->text();
    s.irRGSpot = programIsPota() ? 1 : 0;
    SpotMessageInput in;
    in.useApSpot = ui->cbUseAPSPOT->isChecked();
    in.pota = programIsPota();
    in.callsign = callsign();
    in.alias = ui->EditAlias->text();
    in.freq = ui->EditFreq->text();
    in.mode = ui->cbMode->currentText();
    in.spotComment = spotComment;
    in.commentText = ui->cbComment->currentText();
    in.wwffId = sParkID;
    in.potaId = sKParkID;
    // buildSpotMessages gives the JS8 text, the SMS text and whether all parts are present.
    const SpotMessages m = buildSpotMessages(in);
    ui->EditSpotMessage->setText(m.js8.toUpper());
    ui->stSMSMessage->setText(m.sms);
    // The error line stays visible while the timer is on and it shows the timer status; otherwise
    // it shows only for an incomplete message.
    const bool timerText = ui->cbUseTimer->isChecked() && ui->stError->text().contains(QStringLiteral("Auto Spot Timer"));
    ui->stError->setVisible(!m.complete || timerText);
}

void TJS8Spots::BtnCopyClick()
{
    ConstructSpotMessage();
    // Without an alias the clipboard is left unchanged.
    if (ui->EditAlias->text().isEmpty()) {
        dialogs().showMessage(QStringLiteral("Phone Number Alias missing: JS8Call Message will fail.."));
        return;
    }
    QGuiApplication::clipboard()->setText(ui->EditSpotMessage->text());
    if (nComment >= 0 && nComment < m_comments.size())
        ui->cbComment->setCurrentIndex(nComment);
}

void TJS8Spots::showError(const QString &text)
{
    ui->stError->setText(text);
    ui->stError->show();
}

void TJS8Spots::setStatusLine(const QString &text)
{
    // Does nothing when there is no shell.
    if (IShellWindow *shell = m_shell.get())
        shell->setParkCaption(text);
}

// ---- Beach ------------------------------------------------------------------------------------

void TJS8Spots::EditBeachEnter()
{
    // With no frequency entered, focusing the beach field does not switch modes.
    if (ui->EditFreq->text().isEmpty())
        return;
    ui->Image3->setVisible(false);
    ui->Image4->setVisible(false);
    ui->Image2->setVisible(true);
    ui->Image5->setVisible(true);
    ui->Label14->setText(QStringLiteral("Beach Only Spot"));
}

void TJS8Spots::BitBtn3Click()
{
    // Clears the beach and returns to park-and-beach mode with the program's image.
    ui->EditBeach->clear();
    ui->Label14->setText(QStringLiteral("Park and Beach Spotting"));
    showProgramImages(programIsPota());
}

// ---- Online -----------------------------------------------------------------------------------

SpotTarget TJS8Spots::target() const
{
    if (ui->rbTargetWWFF->isChecked())
        return SpotTarget::WWFF;
    if (ui->rbTargetPOTA->isChecked())
        return SpotTarget::POTA;
    // Both when neither single-program button is checked.
    return SpotTarget::Both;
}

void TJS8Spots::setTarget(SpotTarget t)
{
    (t == SpotTarget::WWFF ? ui->rbTargetWWFF : t == SpotTarget::POTA ? ui->rbTargetPOTA : ui->rbTargetBoth)
        ->setChecked(true);
}

SpotSender &TJS8Spots::services()
{
    // A sender supplied in the hooks wins; otherwise one is created on first use and kept for the
    // window's lifetime.
    if (m_hooks.services)
        return *m_hooks.services;
    if (!m_ownServices)
        m_ownServices = makeProgramSpotSender();
    return *m_ownServices;
}

bool TJS8Spots::checkOnline()
{
    // A hook wins over the live check; the live check's config is copied before the request runs
    // off the window's thread.
    if (m_hooks.checkOnline)
        return busyRequest(m_busy, [f = m_hooks.checkOnline] { return f(); });
    const ParksnPeaksConfig config = parksnPeaksConfig(settings());
    const QString pota = settings().srPotaApiBaseUrl;
    return busyRequest(m_busy, [config, pota] { return CheckOnline(config, pota); });
}

bool TJS8Spots::hasPotaAccount(const QString &call, bool posting)
{
    if (m_hooks.hasPOTAAccount)
        return busyRequest(m_busy, [f = m_hooks.hasPOTAAccount, call] { return f(call); });
    const OnlineLookups lookups(onlineLookupsConfig(settings()));
    // The lookups object is copied into the request, so the settings are not read while it runs.
    return busyRequest(m_busy, [lookups, call, posting] { return lookups.HasPOTAAccount(call, posting); });
}

int TJS8Spots::intervalChoiceMs() const
{
    if (ui->rbInterval3->isChecked())
        return kIntervalsMs[0];
    if (ui->rbInterval6->isChecked())
        return kIntervalsMs[1];
    if (ui->rbInterval9->isChecked())
        return kIntervalsMs[2];
    // 0 when no interval is chosen; BtnSpotNowClick then keeps the stored interval.
    return 0;
}

SpotContext TJS8Spots::context() const
{
    const TSettings &s = settings();
    SpotContext c;
    c.callsign = callsign();
    c.mode = ui->cbMode->currentText();
    c.mhz = ui->EditFreq->text();
    c.freqSetting = s.srFreq;
    c.spotComment = spotComment;
    c.sParkID = sParkID;
    c.sKParkID = sKParkID;
    c.sPark = sPark;
    c.qrpLoc = qrpLoc;
    c.qrpWLoc = qrpWLoc;
    c.beach = ui->EditBeach->text();
    c.target = target();
    c.bQRPWWFF = bQRPWWFF;
    c.logSpot = ui->cbLogAsContact->isChecked();
    c.useTimer = ui->cbUseTimer->isChecked();
    c.nAutoWD = nAutoWD;
    // The timer's current interval, which can differ from the radio choice until a spot is sent.
    c.intervalMs = SpotTimer->interval();
    c.ownCallSign = s.srCallSign;
    c.pnpUser = s.srPnpUser;
    c.pnpApiKey = s.srPnpAPIKey;
    c.gmaUser = s.srGMAUName;
    c.gmaPassword = s.srGMAPWord;
    c.useQRPSpot = s.brUseQRPSpot;
    c.testMode = s.brTestMode;
    return c;
}

void TJS8Spots::BitBtn2Click()
{
    // One check at a time; Stop or closing the window ends it.
    if (m_busy)
        return;
    try {
        // Only a stopped NetError is handled here; any other error reaches guarded.
        checkSettings();
    } catch (const NetError &e) {
        if (!e.stopped())
            throw;
        // Clears the stop request so the next long loop does not end at once.
        longLoopHost().clearStop();
        activityLog().append(QStringLiteral("Check settings stopped."));
    }
}

namespace {

// A lookup that was stopped answers "no" like any other: the check ends there, without a verdict.
void endIfStopped(const LongLoop &checking)
{
    // The stopped NetError ends checkSettings and is caught in BitBtn2Click.
    if (checking.stopRequested())
        throw NetError(QString(), QStringLiteral("Check settings was stopped."), 0, 0, true);
}

} // namespace

void TJS8Spots::checkSettings()
{
    LongLoop checking;
    TSettings &s = settings();
    // The name in the field is stored first, so an unsaved edit is kept.
    if (!callsign().isEmpty())
        m_store.storeName(callsign(), ui->IB_Edit1->text());
    const BuilderPark *park = currentPark();
    CheckSettingsFacts f;
    f.wwffId = park ? park->wwffId : QString();
    f.potaId = park ? park->potaId : QString();
    const OnlineLookups lookups(onlineLookupsConfig(s));
    // Uses the hook when set, else the live lookup; every answer is followed by a stop check.
    const auto ask = [this, &checking](const std::function<bool(const QString &)> &hook, auto live,
                                       const QString &arg) {
        const bool answer = hook ? busyRequest(m_busy, [hook, arg] { return hook(arg); })
                                 : busyRequest(m_busy, [live, arg] { return live(arg); });
        endIfStopped(checking);
        return answer;
    };
    // With no park chosen the IDs are empty and are still looked up.
    f.wwffValid = ask(m_hooks.isValidVKFF, [lookups](const QString &id) { return lookups.IsValidVKFF(id); }, f.wwffId);
    f.potaValid = ask(m_hooks.isValidPOTA, [lookups](const QString &id) { return lookups.IsValidPOTA(id); }, f.potaId);
    f.callsign = callsign();
    // Profile and name are looked up only with a callsign; otherwise they keep their defaults.
    if (!f.callsign.isEmpty()) {
        f.profile = hasPotaAccount(f.callsign, false);
        endIfStopped(checking);
        const auto name = m_hooks.getVKName ? m_hooks.getVKName
                                            : std::function<QString(const QString &)>(
                                                  [lookups](const QString &c) { return lookups.GetVKName(c); });
        f.name = busyRequest(m_busy, [name, c = f.callsign] { return name(c); });
        endIfStopped(checking);
    }
    f.beach = ui->EditBeach->text();
    f.vkffComment = s.vkffComment;

    // A POTA profile allows both targets; a callsign without one forces WWFF only; an empty
    // callsign leaves the target as it was.
    if (f.profile) {
        setTarget(SpotTarget::Both);
        showProgramImages(true);
    } else if (!f.callsign.isEmpty()) {
        setTarget(SpotTarget::WWFF);
        showProgramImages(false);
    }
    // Remembered for the posting context: the WWFF park is valid but the activator has no POTA
    // profile.
    bQRPWWFF = f.wwffValid && !f.profile;
    // Information dialog only when the WWFF park, POTA park and profile all pass; otherwise a
    // warning.
    const bool allGood = f.wwffValid && f.potaValid && f.profile;
    sharedMessageDialog().show(QStringLiteral("Check Park and Profile"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                               allGood ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning, checkSettingsLines(f));
}

void TJS8Spots::stopTimer()
{
    SpotTimer->stop();
}

namespace {

// Marks a spot on its way: the requests keep the window's events running, and neither a
// timer tick nor another click may start a second one meanwhile.
struct SpottingScope
{
    bool &flag;
    explicit SpottingScope(bool &f) : flag(f) { flag = true; }
    ~SpottingScope() { flag = false; }
};

} // namespace

void TJS8Spots::BtnSpotNowClick()
{
    // The requests run the event loop, so a second click could arrive while one spot is being
    // sent.
    if (m_spotting)
        return;
    const SpottingScope spotting(m_spotting);
    TSettings &s = settings();
    ConstructSpotMessage();
    // The logging choice is read before the own-callsign check below clears the box.
    s.brLogSpot = ui->cbLogAsContact->isChecked();
    const bool viaPnP = ui->cbSendPOTAPnP->isChecked();
    // Each manual spot resets the timer watchdog to five.
    nAutoWD = 5;
    if (isOwnCallsign())
        ui->cbLogAsContact->setChecked(false);

    bool armed = false;
    if (ui->cbUseTimer->isChecked()) {
        ui->cbLogAsContact->setChecked(false);
        // A chosen interval replaces the stored one; with none chosen the stored value stays.
        if (const int ms = intervalChoiceMs())
            s.imSpotInterval = ms;
        if (s.imSpotInterval > 0)
            SpotTimer->setInterval(s.imSpotInterval);
        // Started before posting; Disarm stops it again if this spot does not go out.
        SpotTimer->start();
        // E.g. 360000 / 60000 shows "6 minutes".
        showError(QStringLiteral("Auto Spot Timer Enabled: ") + QString::number(SpotTimer->interval() / 60000) +
                  QStringLiteral(" minutes"));
        armed = true;
    } else {
        stopTimer();
        ui->stError->hide();
    }

    // A spot that is declined or cannot go out is not repeated by the timer later.
    bool posted = false;
    // Its destructor runs on every return below, stopping an armed timer unless `posted` was set.
    struct Disarm
    {
        TJS8Spots *w;
        bool &armed, &posted;
        ~Disarm()
        {
            if (armed && !posted) {
                w->stopTimer();
                w->showError(QStringLiteral("Auto Spot Timer Disabled"));
            }
        }
    } disarm{this, armed, posted};

    const SpotContext asked = context();
    // A missing field is reported and the spot ends here.
    if (const QString missing = SpotPoster::missingField(asked); !missing.isEmpty()) {
        dialogs().showMessage(missing);
        return;
    }

    // Each spot the poster records is inserted into the store.
    SpotPoster poster(services(), [this](const SpotBuilderStore::SpotRow &row) { m_store.insertSpot(row); });
    const QStringList forwarding = forwardingLines(s.brLogSpot, s.brLogUDP, s.brLogQRZ);

    // CQGMA-only: a refused spot returns with the box still ticked; otherwise the box is cleared
    // and posted follows whether it was sent.
    if (ui->cbCQGMAOnly->isChecked()) {
        const SpotPoster::GmaSpotEnd end = poster.spotToGma(asked, forwarding);
        if (end == SpotPoster::GmaSpotEnd::Refused)
            return;
        posted = end == SpotPoster::GmaSpotEnd::Sent;
        ui->cbCQGMAOnly->setChecked(false);
        setStatusLine(QStringLiteral(" waiting for operation...."));
        return;
    }

    // Built from the context as first asked, before the profile check can change the target.
    const SpotForward forward =
        SpotPoster::forwardOf(asked, s.vkffComment, programIsPota(), ui->IB_LCParkList->currentText());
    SpotConfirm confirm;
    confirm.viaPnP = viaPnP;
    confirm.timerArmed = armed;
    confirm.vkffComment = s.vkffComment;
    confirm.forwarding = forwarding;
    confirm.checkOnline = [this] { return checkOnline(); };
    // A declined or failed confirmation returns, and Disarm stops an armed timer.
    if (!SpotPoster::confirmParkSpot(asked, confirm))
        return;

    // Without a POTA profile the target is forced to WWFF before the context is read again.
    const bool profile = hasPotaAccount(callsign());
    if (profile) {
        ui->stError->hide();
    } else {
        setTarget(SpotTarget::WWFF);
        showProgramImages(false);
        showError(QStringLiteral("No POTA Profile, WWFF only spot possible"));
    }

    // Rebuilt after the target change so the context below reflects it.
    ConstructSpotMessage();
    const SpotContext c = context();
    posted = poster.spotParkOrBeach(c, profile, viaPnP);
    // After a beach spot the target goes back to Both.
    if (!c.beach.isEmpty())
        setTarget(SpotTarget::Both);
    poster.forwardContact(c, forward, s.brLogSpot);

    ui->cbLogAsContact->setChecked(false);
    // The VKFF comment is used for one spot only.
    s.vkffComment.clear();

    const QString name = ui->IB_Edit1->text();
    // The name goes to ParksnPeaks only when sendsName allows it; the flag sent is 1 for a known
    // callsign, else 0.
    if (SpotPoster::sendsName(s.brSendNamesToPnP, isOwnCallsign(), callsign(), name)) {
        const QString call = callsign();
        bool known = false;
        if (m_hooks.getVKCallsign) {
            known = busyRequest(m_busy, [f = m_hooks.getVKCallsign, call] { return f(call); });
        } else {
            const OnlineLookups lookups(onlineLookupsConfig(s));
            known = busyRequest(m_busy, [lookups, call] { return lookups.GetVKCallsign(call); });
        }
        services().postPnPName(call, name, known ? 1 : 0);
    }
    setStatusLine(QStringLiteral(" waiting for operation...."));
    ui->cbCQGMAOnly->setChecked(false);
}

void TJS8Spots::SpotTimerTimer()
{
    if (m_busy || m_spotting)
        return; // a request of this window is still running
    const SpottingScope spotting(m_spotting);
    TSettings &s = settings();
    ui->cbLogAsContact->setChecked(false);
    // Timer spots are never logged as contacts.
    s.brLogSpot = false;
    const bool viaPnP = ui->cbSendPOTAPnP->isChecked();
    // A tick with the box unticked only shows the message and posts nothing.
    if (!ui->cbUseTimer->isChecked()) {
        showError(QStringLiteral("Auto Spot Timer Disabled"));
        return;
    }
    showError(QStringLiteral("Auto Spot Timer Enabled: ") + QString::number(SpotTimer->interval() / 60000) +
              QStringLiteral(" minutes; WD=") + QString::number(nAutoWD - 1));
    // A beach in the field makes this a BOTA spot with the target set to WWFF.
    const bool bota = !ui->EditBeach->text().isEmpty();
    if (bota)
        setTarget(SpotTarget::WWFF);
    // Stores the name and refreshes the comment before the spot.
    IB_Edit1Exit();
    // Offline ticks return before the decrement, so they do not use up the watchdog.
    if (!checkOnline())
        return;
    ConstructSpotMessage();
    const bool profile = hasPotaAccount(callsign());
    --nAutoWD;
    // At zero the tick unticks the timer box and logs the stop instead of spotting.
    if (nAutoWD <= 0) {
        ui->cbUseTimer->setChecked(false);
        showError(QStringLiteral("Auto Spot Timer Disabled: WD=0"));
        activityLog().append(QStringLiteral("Auto Spot Timer: OFF; WD=0"));
        activityLog().append(SpotPoster::hyphens());
        return;
    }
    SpotPoster poster(services(), [this](const SpotBuilderStore::SpotRow &row) { m_store.insertSpot(row); });
    if (bota)
        poster.spotBota(context());
    else
        poster.spotNow(context(), profile, viaPnP);
}

// ---- Closing ----------------------------------------------------------------------------------

void TJS8Spots::storeSettings()
{
    TSettings &s = settings();
    s.srAlias = ui->EditAlias->text();
    s.srComment1 = m_comments.value(0);
    s.srComment2 = m_comments.value(1);
    s.srComment3 = m_comments.value(2);
    s.srComment4 = m_comments.value(3);
    s.srComment5 = m_comments.value(4);
    // -1 when the current text is not one of the five; FormCreate then falls back to the first.
    s.spotCommentIndx = int(m_comments.indexOf(ui->cbComment->currentText()));
    s.srFreq = ui->EditFreq->text();
    s.srMode = ui->cbMode->currentText();
    s.srPark = sPark;
    s.brFavourites = ui->cbFavourites->isChecked();
    s.brUseAPSPOT = ui->cbUseAPSPOT->isChecked();
}

void TJS8Spots::BtnSaveClick()
{
    // The one-time VKFF comment is dropped on Save as on Cancel.
    settings().vkffComment.clear();
    stopTimer();
    activityLog().append(QStringLiteral("Auto Spot Timer: OFF"));
    storeSettings();
    Write_Registry(settings());
    m_store.cleanNames();
    ConstructSpotMessage();
    // The final message is left on the clipboard.
    QGuiApplication::clipboard()->setText(ui->EditSpotMessage->text());
    close();
}

void TJS8Spots::BtnCancelClick()
{
    settings().vkffComment.clear();
    stopTimer();
    activityLog().append(QStringLiteral("Auto Spot Timer: OFF"));
    close();
}

void TJS8Spots::closeEvent(QCloseEvent *event)
{
    // Runs however the window closes: Save and Cancel call close(), so the timer stops and the
    // position and settings are written each time; only Save runs storeSettings first.
    stopTimer();
    // The program choice is saved even on Cancel.
    settings().irRGSpot = programIsPota() ? 1 : 0;
    guarded([this] {
        WriteFormPosition(this);
        Write_Registry(settings());
    });
    event->accept();
}
