#pragma once

#include "core/DialogService.h"

#include <QSet>

using TMsgDlgButtons = QSet<TMsgDlgBtn>;

// The shared message dialog: callers set caption, button captions, buttons, type
// and lines, then Execute. The settings persist between uses of the one instance.
class TabcMessageDialog
{
public:
    QString Caption;
    QStringList ButtonCaptions;
    TMsgDlgButtons Buttons;
    TMsgDlgType DlgType = TMsgDlgType::mtInformation;
    QStringList Message;

    void setButtonCaptions(const QString &text); // clears, then one caption per line

    // Shows the dialog modally through the dialog service and returns the modal
    // result. Too few button captions throw std::out_of_range and show nothing.
    int Execute();

    // The request Execute would show (the buttons paired with captions by position).
    DialogRequest buildRequest() const;

    // Sets every property of the dialog, then Execute.
    int show(const QString &caption, const QStringList &buttonCaptions, const TMsgDlgButtons &buttons, TMsgDlgType type,
             const QStringList &lines);

    static int modalResultOf(TMsgDlgBtn kind);
    static QString standardCaption(TMsgDlgType type);
};

// The shared dialog with an "OK" button, and "Cancel" after it when asked for.
int ShowOkDialog(const QString &caption, TMsgDlgType type, bool withCancel, const QStringList &lines);

// The one dialog instance every window uses (the data module's; a stand-in before it exists).
TabcMessageDialog &sharedMessageDialog();
void setSharedMessageDialog(TabcMessageDialog *dialog);
