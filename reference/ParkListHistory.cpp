#include "reference/ParkListHistory.h"

#include "stores/SpotLogStore.h"
#include "database/Db.h"

namespace ContactHistory {

namespace {

QDateTime contactTime(const QVariant &date)
{
    return date.typeId() == QMetaType::QDate ? QDateTime(date.toDate(), QTime(0, 0)) : date.toDateTime();
}

// The hunted contacts of a WWFF park.
QString contactsSql(bool newestFirst)
{
    const QString order = newestFirst ? QStringLiteral("ORDER BY 2 DESC, 1") : QStringLiteral("ORDER BY 2, 1");
    return QStringLiteral("SELECT QSOID "
                          "     , QDATE "
                          "     , BAND "
                          "     , MODE "
                          "     , DXCALL "
                          "     , REFERENCE "
                          "     , P2P "
                          "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 "
                          "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) "
                          "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=lsqsoS.dxcall) "
                          "       END FNAME "
                          "FROM LSQSOS "
                          "WHERE REFERENCE=:WWFFID ") +
           order;
}

} // namespace

QList<ContactHistoryRow> read(const QSqlDatabase &db, int source, const QString &wwff, const QString &pota,
                              bool newestFirst)
{
    QList<ContactHistoryRow> rows;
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
    DbQuery q(db, contactsSql(newestFirst));
    q.bind(QStringLiteral("WWFFID"), wwff);
    q.exec();
    while (q.next()) {
        ContactHistoryRow r;
        r.qsoId = q.value(0).toLongLong();
        r.qdate = contactTime(q.value(1));
        r.band = q.value(2).toString();
        r.mode = q.value(3).toString();
        r.dxcall = q.value(4).toString();
        r.reference = q.value(5).toString();
        r.p2p = q.value(6).toInt();
        r.fname = q.value(7).toString();
        rows << r;
    }
    return rows;
}

} // namespace ContactHistory
