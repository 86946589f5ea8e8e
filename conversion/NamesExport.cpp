/*
 * Writes the names list as an N1MM Logger+ call history text file. The store first drops rows
 * without a callsign, then each row becomes one comma-separated line after a header. The file is
 * saved atomically with CR LF line ends, and the export is then logged.
 */
#include "conversion/NamesExport.h"

#include "core/ActivityLog.h"
#include "core/LogFileName.h"
#include "core/Utils.h"

#include <QDir>
#include <QStringList>

QStringList n1mmCallHistoryLines(const QList<NameRow> &rows)
{
    QStringList lines{
        QStringLiteral("!!Order!!, Call, Name, Loc1, Loc2, Sect, State, CK, BirthDate, Exch1, Misc, Power, "
                       "CqZone, ITUZone, UserText, LastUpdateNote")};
    // Fills the thirteen fields after Name in header order, putting the fixed birth date and the
    // two note texts under BirthDate, UserText and LastUpdateNote.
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

    // One stamp names both the file and the activity-log line, so the two match.
    const QString stamp = CreateLogFileName();
    const QString path = QDir(exportDir).filePath(QStringLiteral("N1MM Names - ") + stamp + QStringLiteral(".txt"));
    // Every line ends with CR LF, including the last.
    saveFileAtomically(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    activityLog().append({QStringLiteral("-----------------------------"),
                          QStringLiteral("N1MM Names - ") + stamp + QStringLiteral(" file exported to: "),
                          QStringLiteral("   ") + exportDir + QStringLiteral(" ..."),
                          QStringLiteral("-----------------------------")});
    return path;
}
