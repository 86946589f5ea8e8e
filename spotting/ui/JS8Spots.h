#pragma once

#include "core/ui/ShellWindows.h"
#include "spotting/RespotFill.h"
#include "spotting/SpotBuilder.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class TJS8Spots;
}

// What the Spot Builder asks of the online services. Unset members: the program's, with the
// live settings.
struct JS8SpotsHooks
{
    SpotSender *services = nullptr;
    std::function<bool()> checkOnline;
    std::function<bool(const QString &)> hasPOTAAccount;
    std::function<bool(const QString &)> getVKCallsign;
    std::function<QString(const QString &)> getVKName;
    std::function<bool(const QString &)> isValidVKFF;
    std::function<bool(const QString &)> isValidPOTA;
};

// The Spot Builder (TJS8Spots): a park or beach with callsign, frequency, mode and comment,
// turned into a JS8Call message and an SMS text, posted to the online services and repeated
// on a timer.
class TJS8Spots : public QWidget, public IJS8SpotsWindow
{
    Q_OBJECT
public:
    // `shell` is the main window, its owner.
    explicit TJS8Spots(QSqlDatabase db, IShellWindow *shell = nullptr, JS8SpotsHooks hooks = {});
    ~TJS8Spots() override;

    QWidget *widget() override { return this; }
    void RefreshParkList() override;
    // Chooses the park with this TOLVARLINK ID from the region list.
    void SetPark(qint64 PID);
    // The same, with the region caption; the beach field is emptied.
    void SetPark(qint64 parkId, const QString &region) override;
    // A re-spotted activation: beach, heading and images, then the activator.
    void fillFromSpot(const SpotBuilderFill &fill) override;
    // The park of a WWFF or POTA reference, when the park table holds it.
    void setPark(const QString &reference);
    // The region caption and the beach field (a non-empty beach makes a beach spot).
    void setRegionText(const QString &region);
    void setBeach(const QString &beach);
    // The activator to spot: "Log Spot as Contact" cleared, then the callsign's exit step.
    void fillActivator(const QString &callsign, const QString &mhz, const QString &mode);
    // The exit step of the callsign, mode, program and alias.
    void EditCallSignExit();

    // Handlers.
    void ConstructSpotMessage();
    void IB_LCParkListCloseUp(int index);
    void IB_Edit1Exit();
    void cbCommentCloseUp(int index);
    void cbCommentExit();
    void EditFreqExit();
    void rgProgramClick();
    void BtnCopyClick();
    void BitBtn2Click();
    void BtnSpotNowClick();
    void SpotTimerTimer();
    void BtnSaveClick();
    void BtnCancelClick();
    void EditBeachEnter();
    void BitBtn3Click();

    // State for callers and tests.
    QTimer *spotTimer() const { return SpotTimer; }
    int autoWD() const { return nAutoWD; }
    QString parkId() const { return sParkID; }
    QString potaParkId() const { return sKParkID; }
    QString parkText() const { return sPark; }
    QString qrpLocation() const { return qrpLoc; }
    QString qrpWwffLocation() const { return qrpWLoc; }
    QString currentSpotComment() const { return spotComment; }
    bool qrpWwff() const { return bQRPWWFF; }
    const QList<BuilderPark> &parks() const { return m_parks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void checkSettings();
    void FormCreate();
    void ChangeDropDownListNames();
    void LoadMasterList();
    void LoadFavouritesList();
    void fillParkList(QList<BuilderPark> parks, int lastId);
    void takePark(const BuilderPark &park);
    const BuilderPark *currentPark() const;
    void reloadName();
    void updateSpotComment();
    bool programIsPota() const;
    SpotTarget target() const;
    void setTarget(SpotTarget t);
    void showProgramImages(bool pota);
    void showError(const QString &text);
    void setStatusLine(const QString &text);
    SpotContext context() const;
    QString callsign() const;
    bool isOwnCallsign() const;
    int intervalChoiceMs() const;
    SpotSender &services();
    bool checkOnline();
    // `posting`: a spot waits on the answer ("Check settings" posts nothing).
    bool hasPotaAccount(const QString &call, bool posting = true);
    void stopTimer();
    void storeSettings();

    std::unique_ptr<Ui::TJS8Spots> ui;
    SpotBuilderStore m_store;
    ShellLink m_shell;
    JS8SpotsHooks m_hooks;
    std::unique_ptr<SpotSender> m_ownServices;
    QTimer *SpotTimer = nullptr;
    QList<BuilderPark> m_parks;
    bool m_loading = false;
    bool m_busy = false;   // a lookup of this window is running
    bool m_spotting = false; // a spot or a timed repeat is on its way
    bool m_nameRowExists = false;

    QString sParkID, sKParkID, sPark, qrpLoc, qrpWLoc, spotComment;
    QStringList m_comments; // the five canned comments
    int nComment = 0;
    int nAutoWD = 5;
    bool bQRPWWFF = false;
};
