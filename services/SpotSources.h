#pragma once

#include "services/SpotObjects.h"

#include <QList>
#include <QString>

// The services the spots refresh asks, in the order their rows go into the table. A new one is
// its own folder under services/ and one entry in this list (README: "Adding a spot service").
const QList<SpotSource> &spotSources();
// The source of that name in spotSources(); throws AppError for a name not there.
const SpotSource &spotSource(const QString &name);
