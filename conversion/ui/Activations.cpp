/*
 * Opens the tally sheet in its Activations kind on the given connection.
 */
#include "conversion/ui/Activations.h"

TActivations::TActivations(QSqlDatabase db, QWidget *owner) : TTallySheet(Kind::Activations, std::move(db), owner) {}
