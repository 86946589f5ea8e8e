/*
 * Shows a message dialog from its properties: buildRequest walks the button kinds in a fixed order
 * and gives each one present in Buttons the next caption by position, and Execute passes that
 * request to the dialog service and returns its result. sharedMessageDialog serves the instance
 * set through setSharedMessageDialog, or a static one while none is set. ShowOkDialog fills and
 * runs that shared instance.
 */
#include "core/abcDialog.h"

#include <stdexcept>

namespace {
// This order decides which caption each button gets, whatever order the set holds: with Buttons
// {mbCancel, mbYes} and captions {"Go", "Stop"}, mbYes gets "Go" and mbCancel "Stop".
constexpr TMsgDlgBtn kKindOrder[] = {TMsgDlgBtn::mbYes,   TMsgDlgBtn::mbNo,       TMsgDlgBtn::mbOK,      TMsgDlgBtn::mbCancel,
                                     TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry,    TMsgDlgBtn::mbIgnore,  TMsgDlgBtn::mbAll,
                                     TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll, TMsgDlgBtn::mbHelp, TMsgDlgBtn::mbClose};
}

int TabcMessageDialog::modalResultOf(TMsgDlgBtn kind)
{
    switch (kind) {
    case TMsgDlgBtn::mbYes: return ModalResult::mrYes;
    case TMsgDlgBtn::mbNo: return ModalResult::mrNo;
    case TMsgDlgBtn::mbOK: return ModalResult::mrOk;
    case TMsgDlgBtn::mbCancel: return ModalResult::mrCancel;
    case TMsgDlgBtn::mbAbort: return ModalResult::mrAbort;
    case TMsgDlgBtn::mbRetry: return ModalResult::mrRetry;
    case TMsgDlgBtn::mbIgnore: return ModalResult::mrIgnore;
    case TMsgDlgBtn::mbAll: return ModalResult::mrAll;
    case TMsgDlgBtn::mbNoToAll: return ModalResult::mrNoToAll;
    case TMsgDlgBtn::mbYesToAll: return ModalResult::mrYesToAll;
    // A Help button yields mrNone, the same result as a kind not listed.
    case TMsgDlgBtn::mbHelp: return ModalResult::mrNone;
    case TMsgDlgBtn::mbClose: return ModalResult::mrClose;
    }
    return ModalResult::mrNone;
}

QString TabcMessageDialog::standardCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: return QString();
    }
    return QString();
}

void TabcMessageDialog::setButtonCaptions(const QString &text)
{
    // QString::split keeps empty parts, so "A\nB\n" gives "A", "B", "" and the trailing empty one
    // is dropped; empty captions between lines stay.
    ButtonCaptions = text.split(QLatin1Char('\n'));
    if (!ButtonCaptions.isEmpty() && ButtonCaptions.last().isEmpty())
        ButtonCaptions.removeLast();
}

DialogRequest TabcMessageDialog::buildRequest() const
{
    DialogRequest r;
    r.caption = Caption;
    r.lines = Message;
    r.type = DlgType;
    int next = 0;
    for (TMsgDlgBtn kind : kKindOrder) {
        if (!Buttons.contains(kind))
            continue;
        // Thrown before anything is shown; captions beyond the number of buttons go unused.
        if (next >= ButtonCaptions.size())
            throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(next).toStdString());
        r.buttons << DialogButton{ButtonCaptions.at(next++), modalResultOf(kind)};
    }
    return r;
}

int TabcMessageDialog::Execute()
{
    return dialogs().showDialog(buildRequest());
}

int TabcMessageDialog::show(const QString &caption, const QStringList &buttonCaptions, const TMsgDlgButtons &buttons,
                            TMsgDlgType type, const QStringList &lines)
{
    Caption = caption;
    // Every property is replaced, so nothing from the instance's previous use carries over.
    ButtonCaptions = buttonCaptions;
    Buttons = buttons;
    DlgType = type;
    Message = lines;
    return Execute();
}

namespace {
TabcMessageDialog *g_shared = nullptr;
}

TabcMessageDialog &sharedMessageDialog()
{
    // Used until setSharedMessageDialog installs an instance; passing nullptr falls back to it,
    // and the installed instance is not owned here.
    static TabcMessageDialog beforeStart;
    return g_shared ? *g_shared : beforeStart;
}

void setSharedMessageDialog(TabcMessageDialog *dialog)
{
    g_shared = dialog;
}

int ShowOkDialog(const QString &caption, TMsgDlgType type, bool withCancel, const QStringList &lines)
{
    TabcMessageDialog &dlg = sharedMessageDialog();
    // Captions follow the kKindOrder position, where mbOK comes before mbCancel.
    if (withCancel)
        return dlg.show(caption, {QStringLiteral("OK"), QStringLiteral("Cancel")}, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                        type, lines);
    return dlg.show(caption, {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK}, type, lines);
}
