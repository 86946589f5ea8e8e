#pragma once

#include "stores/ContactStatsStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The contact history of a park: the hunted WWFF contacts (source 0, LSQSOS by the WWFF
// reference) or the spots and logged contacts (source 1, SPOTS by the POTA reference, never
// the SOTA log), each with the operator's first name from LUNAMES.
using ContactHistoryRow = ContactStats::ParkContact;

namespace ContactHistory {

enum Source { Contacts = 0, Spots = 1 };

QList<ContactHistoryRow> read(const QSqlDatabase &db, int source, const QString &wwff, const QString &pota,
                              bool newestFirst = true);

} // namespace ContactHistory
