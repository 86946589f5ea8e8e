#pragma once

#include "stores/ParkNotesStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The four Y/N flags of a park. NULL counts as not set.
enum class ParkFlag { Favourite, Recon, Action, Active };

struct ParkFlagInfo
{
    ParkStore::ParkFlagColumn column;
    const char *multipleCaption; // the question's caption for several parks
};
const ParkFlagInfo &parkFlagInfo(ParkFlag flag);

// The flag's value after a toggle: "N" for "Y", else "Y" (also for NULL).
QString toggledFlag(const QString &value);

// Inverts one park's flag in db's current transaction; the new value.
QString toggleParkFlag(const QSqlDatabase &db, qint64 id, ParkFlag flag);

// Inverts each park's own flag, one after the other through the long-loop driver (the
// window keeps painting; the stop command ends the run after the park in hand). Runs in db's
// current transaction; the number toggled.
int toggleParkFlags(const QSqlDatabase &db, const QList<qint64> &ids, ParkFlag flag);
