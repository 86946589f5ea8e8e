#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// In the order that pairs them with button captions.
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Modal results the callers compare with.
namespace ModalResult {
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
              mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;
}

struct DialogButton
{
    QString caption;
    int modalResult = 0;
};

// What a configurable dialog shows: everything a test needs to check.
struct DialogRequest
{
    QString caption; // empty: the standard caption of the type
    QStringList lines;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    QList<DialogButton> buttons;
    QString messageText() const; // the lines, each followed by a line break
    // The result Escape answers: the only button's, else Cancel's, else No's; mrNone when
    // Escape should do nothing.
    int escapeResult() const;
};

// Shows dialogs. The program uses the Qt windows; tests script the answers (ScriptedDialogs
// in tests/support/fakes).
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    // Modal; returns the modal result of the button pressed (2 when closed by the close box).
    virtual int showDialog(const DialogRequest &request) = 0;
    // The plain message box: one text, one OK button.
    virtual void showMessage(const QString &text) = 0;
};

DialogPresenter &dialogs();
void setDialogPresenter(DialogPresenter *p); // nullptr: dialogs are refused (logged, Cancel answered)

// The program is ending (a termination signal): from now on every dialog is refused as
// above, without being shown. setDialogPresenter starts answering normally again.
void cancelDialogs();
bool dialogsCancelled();
