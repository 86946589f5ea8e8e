#include "core/ui/QtDialogs.h"

#include "core/ui/FTSDialogs.h"
#include "core/ui/FormPosition.h"
#include "platform/ReadySignal.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// Runs from inside the dialog's own loop, so the line means the dialog is on screen and waiting.
void announceOnceShown(const QString &what, const QString &caption)
{
    QTimer::singleShot(0, qApp, [what, caption] {
        const QWidget *w = QApplication::activeModalWidget();
        if (w && w->windowTitle() == caption)
            announceReady(what + QLatin1Char(' ') + caption);
    });
}

} // namespace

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
    announceOnceShown(QStringLiteral("dialog"), TConfigurableDialog::windowCaption(request.caption, request.type));
    return dialog.Execute();
}

void QtDialogPresenter::showMessage(const QString &text)
{
    // Over the window the user works in.
    QMessageBox box(dialogOwner());
    box.setObjectName(QStringLiteral("PlainMessage"));
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    announceOnceShown(QStringLiteral("message"), box.windowTitle());
    box.exec();
}
