#include "core/ui/QtDialogs.h"

#include "core/ui/FTSDialogs.h"

#include <QGuiApplication>
#include <QMessageBox>

int QtDialogPresenter::showDialog(const DialogRequest &request)
{
    TConfigurableDialog dialog;
    dialog.Caption = request.caption;
    dialog.DlgType = request.type;
    dialog.Message = request.messageText();
    dialog.BtnReset();
    const int onEscape = request.escapeResult();
    bool escapeTaken = false;
    for (const DialogButton &b : request.buttons) {
        TConfigurableDialogButton &button = dialog.CreateButton(b.caption, b.modalResult);
        if (!escapeTaken && onEscape != ModalResult::mrNone && b.modalResult == onEscape) {
            button.AsCancel();
            escapeTaken = true;
        }
    }
    return dialog.Execute();
}

void QtDialogPresenter::showMessage(const QString &text)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("PlainMessage"));
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
