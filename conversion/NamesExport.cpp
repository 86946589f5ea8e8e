#include "conversion/NamesExport.h"

#include "core/ActivityLog.h"
#include "core/LogFileName.h"
#include "core/Utils.h"
#include "database/Db.h"

#include <QDir>
#include <QStringList>

int NamesStore::deleteRowsWithoutCallsign()
{
    int removed = 0;
    runInTransaction(m_db, [&] {
        DbQuery q(m_db, QStringLiteral("DELETE FROM LUNAMES WHERE COALESCE(CALLSIGN,'')=''"));
        q.exec();
        removed = q.numRowsAffected();
    });
    return removed;
}

QList<NameRow> NamesStore::rows()
{
    DbQuery q(m_db, QStringLiteral("SELECT CALLSIGN Callsign, FNAME Name FROM LUNAMES ORDER BY CALLSIGN"));
    q.exec();
    QList<NameRow> rows;
    while (q.next()) {
        const QVariant name = q.value(1);
        rows << NameRow{q.value(0).toString(), name.toString(), !name.isNull()};
    }
    return rows;
}

bool NamesStore::contains(const QString &callsign)
{
    DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) INAME FROM LUNAMES WHERE LUNAMES.CALLSIGN=:CALLSIGN"));
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.exec();
    return q.next() && q.value(0).toInt() > 0;
}

void NamesStore::insert(const QString &callsign, const QString &name)
{
    DbQuery q(m_db, QStringLiteral("INSERT INTO LUNAMES(CALLSIGN, FNAME) VALUES (:CALLSIGN, :FNAME)"));
    q.bind(QStringLiteral("CALLSIGN"), callsign);
    q.bind(QStringLiteral("FNAME"), name.isEmpty() ? QVariant() : QVariant(name));
    q.exec();
}

int NamesStore::deleteVariants()
{
    DbQuery q(m_db, QStringLiteral("DELETE FROM LUNAMES WHERE POSITION('/', callsign)>0"));
    q.exec();
    return q.numRowsAffected();
}

QStringList n1mmCallHistoryLines(const QList<NameRow> &rows)
{
    QStringList lines{
        QStringLiteral("!!Order!!, Call, Name, Loc1, Loc2, Sect, State, CK, BirthDate, Exch1, Misc, Power, "
                       "CqZone, ITUZone, UserText, LastUpdateNote")};
    static const QString tail = QStringLiteral(", , , , , , 1900-01-01, , , , , , Tolvar Names File, File import data");
    for (const NameRow &r : rows)
        // A comma inside a name would shift every later field of the line.
        lines << r.callsign + QLatin1Char(',') + StripCommas(r.name) + tail;
    return lines;
}

QString ExportNamesAsN1MMCallHistory(const QSqlDatabase &db, const QString &exportDir)
{
    NamesStore store(db);
    store.deleteRowsWithoutCallsign();
    const QStringList lines = n1mmCallHistoryLines(store.rows());

    const QString stamp = CreateLogFileName();
    const QString path = QDir(exportDir).filePath(QStringLiteral("N1MM Names - ") + stamp + QStringLiteral(".txt"));
    saveFileAtomically(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    activityLog().append({QStringLiteral("-----------------------------"),
                          QStringLiteral("N1MM Names - ") + stamp + QStringLiteral(" file exported to: "),
                          QStringLiteral("   ") + exportDir + QStringLiteral(" ..."),
                          QStringLiteral("-----------------------------")});
    return path;
}
