/*
 * Shows the program's dialogs through Qt: showDialog builds a TConfigurableDialog from a
 * DialogRequest, and showMessage shows a plain-text QMessageBox over dialogOwner(). Before either
 * starts its modal loop, announceOnceShown queues a zero-delay timer that fires inside that loop
 * and reports readiness only when the active modal widget has the expected title. A message whose
 * text would be taller than two thirds of the screen has its label moved into a scroll area before
 * it is shown.
 */
#include "core/ui/QtDialogs.h"

#include "core/ui/FTSDialogs.h"
#include "core/ui/FormPosition.h"
#include "platform/ReadySignal.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Runs from inside the dialog's own loop, so the line means the dialog is on screen and waiting.
void announceOnceShown(const QString &what, const QString &caption)
{
    // A zero-delay timer fires only once an event loop runs, which here is the loop that exec or
    // Execute starts; what and caption are captured by value because the timer outlives this call.
    QTimer::singleShot(0, qApp, [what, caption] {
        const QWidget *w = QApplication::activeModalWidget();
        // The title comparison keeps the line from being sent when some other modal window is the
        // active one.
        if (w && w->windowTitle() == caption)
            announceReady(what + QLatin1Char(' ') + caption);
    });
}

// A text taller than two thirds of the screen goes into a scroll area, so that OK stays on it.
void scrollWhenTallerThanTheScreen(QMessageBox &box)
{
    // Qt's message box names its text label qt_msgbox_label; without that label or a grid layout
    // the box is left as it is.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    // The owner's screen when there is an owner on a screen, otherwise the primary screen.
    const QScreen *screen = box.parentWidget() && box.parentWidget()->screen() ? box.parentWidget()->screen()
                                                                               : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    // Example: an available height of 900 pixels gives room 600; a label hinting 700 is moved into
    // a scroll area, one hinting 600 stays.
    const int room = screen->availableGeometry().height() * 2 / 3;
    if (label->sizeHint().height() <= room)
        return;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // The label's cell is read before it is removed, so the scroll area takes exactly that row,
    // column and span.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->removeWidget(label);
    // The width is taken before the label is reparented into the scroll area, while its hint still
    // reflects the box.
    const int width = label->sizeHint().width();
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(room);
    // The vertical scroll bar's width is added because the horizontal bar is off, so the text
    // would otherwise be clipped.
    scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
}

} // namespace

int QtDialogPresenter::showDialog(const DialogRequest &request)
{
    TConfigurableDialog dialog;
    dialog.Caption = request.caption;
    dialog.DlgType = request.type;
    dialog.Message = request.messageText();
    dialog.BtnReset();
    // The escape result picks the button that Escape triggers; mrNone means no button does.
    const int onEscape = request.escapeResult();
    bool escapeTaken = false;
    for (const DialogButton &b : request.buttons) {
        TConfigurableDialogButton &button = dialog.CreateButton(b.caption, b.modalResult);
        // Only the first button whose result matches becomes the cancel button; later buttons with
        // the same result stay ordinary.
        if (!escapeTaken && onEscape != ModalResult::mrNone && b.modalResult == onEscape) {
            button.AsCancel();
            escapeTaken = true;
        }
    }
    // The expected title is computed from the same caption and type that were set on the dialog
    // above.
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
    scrollWhenTallerThanTheScreen(box);
    // The title announced is the application's display name set above.
    announceOnceShown(QStringLiteral("message"), box.windowTitle());
    box.exec();
}
