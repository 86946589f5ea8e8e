/*
 * Maps each park flag to its stored column and to the caption used when toggling several parks,
 * and inverts a flag for one park or for many. A single toggle reads the flag, writes its inverse
 * and returns it, and the bulk toggle repeats that park by park and counts the parks it finished.
 */
#include "reference/ParkFlags.h"

#include "core/ShellLoop.h"
#include "stores/ParkNotesStore.h"

const ParkFlagInfo &parkFlagInfo(ParkFlag flag)
{
    static const ParkFlagInfo kFlags[] = {
        {ParkStore::ParkFlagColumn::Favourite, "Toggle favourite - multiple"},
        {ParkStore::ParkFlagColumn::Recon, "Toggle Reconciliation - multiple"},
        {ParkStore::ParkFlagColumn::Todo, "Toggle action/todo - multiple"},
        {ParkStore::ParkFlagColumn::Active, "Toggle Active - multiple"},
    };
    return kFlags[int(flag)];
}

QString toggledFlag(const QString &value)
{
    return value == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y");
}

QString toggleParkFlag(const QSqlDatabase &db, qint64 id, ParkFlag flag)
{
    const ParkStore::ParkFlagColumn column = parkFlagInfo(flag).column;
    const QString value = toggledFlag(ParkStore::parkFlag(db, id, column));
    ParkStore::writeParkFlag(db, id, column, value);
    return value;
}

int toggleParkFlags(const QSqlDatabase &db, const QList<qint64> &ids, ParkFlag flag)
{
    // The host's stop state is cleared before the loop starts, and pump() is checked before each
    // park, so the returned count covers only the parks actually toggled.
    longLoopHost().clearStop();
    LongLoop loop;
    int toggled = 0;
    for (qint64 id : ids) {
        if (loop.pump())
            break;
        toggleParkFlag(db, id, flag);
        ++toggled;
    }
    return toggled;
}
