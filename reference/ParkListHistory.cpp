/*
 * Reads a park's contact history from one of two sources, passing newestFirst through to both. For
 * the spots source it copies each spot of the POTA reference into a contact row. For any other
 * source value it returns the stored contacts of the WWFF reference.
 */
#include "reference/ParkListHistory.h"

#include "stores/ContactStatsStore.h"
#include "stores/SpotLogStore.h"

namespace ContactHistory {

namespace {

QDateTime contactTime(const QVariant &date)
{
    // A date stored without a time becomes midnight of that day; any other value is read as a
    // date-time.
    return date.typeId() == QMetaType::QDate ? QDateTime(date.toDate(), QTime(0, 0)) : date.toDateTime();
}

} // namespace

QList<ContactHistoryRow> read(const QSqlDatabase &db, int source, const QString &wwff, const QString &pota,
                              bool newestFirst)
{
    QList<ContactHistoryRow> rows;
    // Only source 1 reads spots; every other value, not just 0, falls through to the contacts.
    if (source == Spots) {
        for (const SpotLogStore::ParkSpotRow &spot : SpotLogStore::parkSpots(db, pota, newestFirst)) {
            ContactHistoryRow r;
            r.qsoId = spot.id;
            r.qdate = contactTime(spot.sdate);
            r.band = spot.freq;
            r.mode = spot.mode;
            r.dxcall = spot.dxcall;
            r.reference = spot.potaId;
            r.fname = spot.fname;
            rows << r;
        }
        return rows;
    }
    return ContactStats::parkContacts(db, wwff, newestFirst);
}

} // namespace ContactHistory
