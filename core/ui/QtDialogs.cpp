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
    for (const DialogButton &b : request.buttons)
        dialog.CreateButton(b.caption, b.modalResult);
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
