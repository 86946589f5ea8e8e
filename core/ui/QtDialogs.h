#pragma once

#include "core/DialogService.h"

// The program's real dialogs: the configurable dialog window and Qt's plain message box.
class QtDialogPresenter : public DialogPresenter
{
public:
    int showDialog(const DialogRequest &request) override;
    void showMessage(const QString &text) override;
};
