#pragma once

#include "conversion/ui/TallySheet.h"

// "Activations": the user's activation history (LSACTVNS), the tally sheet's window without
// its export and its saving to My Activations.
class TActivations : public TTallySheet, public IActivationsWindow
{
    Q_OBJECT
public:
    // Reads its rows from `db`; `owner` is the main window.
    TActivations(QSqlDatabase db, QWidget *owner = nullptr);

    QWidget *widget() override { return this; }
};
