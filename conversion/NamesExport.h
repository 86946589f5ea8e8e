#pragma once

#include "stores/NamesStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// "Export Names as N1MM Call History File": writes the list as an N1MM Logger+ call history
// file in the export folder and logs where; returns the file's path. A database or file
// error throws (the rows without a callsign are already gone by then).
QString ExportNamesAsN1MMCallHistory(const QSqlDatabase &db, const QString &exportDir);

// The file's lines without line ends: the header, then one line per row.
QStringList n1mmCallHistoryLines(const QList<NameRow> &rows);
