#include "reference/ParkListHistory.h"

#include "database/Db.h"

namespace ContactHistory {

QString sql(int source, bool newestFirst)
{
    const QString order = newestFirst ? QStringLiteral("ORDER BY 2 DESC, 1") : QStringLiteral("ORDER BY 2, 1");
    if (source == Spots)
        return QStringLiteral("SELECT ID QSOID "
                              "     , SDATE QDATE "
                              "     , FREQ BAND "
                              "     , MODE "
                              "     , DXCALL "
                              "     , POTAID REFERENCE "
                              "     , 0 P2P "
                              "     , CASE WHEN F_SUBSTR(DXCALL, '/')>0 "
                              "       THEN (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SUBSTRING(DXCALL FROM 1 FOR F_SUBSTR(DXCALL, '/'))) "
                              "       ELSE (SELECT FIRST 1 FNAME FROM LUNAMES WHERE lunames.CALLSIGN=SPOTS.dxcall) "
                              "       END FNAME "
                              "FROM SPOTS WHERE POTAID<>'SOTA' "
                              "AND POTAID=:POTAID ") +
               order;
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

QList<ContactHistoryRow> read(const QSqlDatabase &db, int source, const QString &wwff, const QString &pota,
                              bool newestFirst)
{
    DbQuery q(db, sql(source, newestFirst));
    if (source == Spots)
        q.bind(QStringLiteral("POTAID"), pota);
    else
        q.bind(QStringLiteral("WWFFID"), wwff);
    q.exec();
    QList<ContactHistoryRow> rows;
    while (q.next()) {
        ContactHistoryRow r;
        r.qsoId = q.value(0).toLongLong();
        const QVariant date = q.value(1);
        r.qdate = date.typeId() == QMetaType::QDate ? QDateTime(date.toDate(), QTime(0, 0)) : date.toDateTime();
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
