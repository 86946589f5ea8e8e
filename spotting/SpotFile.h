#pragma once

#include "spotting/SpotTable.h"

#include <QByteArray>
#include <QString>

// The spot file with which the worker thread hands its spots to the main thread: UTF-8,
// CR LF line ends, a header of the 15 quoted field names, then one line per spot, newest
// first. Fields are separated by "|"; an empty value is written as nothing, every other one
// in double quotes (inner quotes doubled), with line feed, carriage return, the character 0
// and "%" escaped as "%n", "%c", "%0" and "%%". Times are "yyyy-MM-dd hh:mm:ss" in UTC, the
// date alone at exactly midnight.
inline const QString SpotFileName = QStringLiteral("FilteredSpots.csv");

QByteArray spotFileBytes(const SpotTable &table);
// Throws AppError for a text that is not a spot file (no header, a bad time or number).
SpotTable parseSpotFile(const QByteArray &bytes);

// `folder` + "/FilteredSpots.csv".
QString spotFilePath(const QString &folder);
// Replaces the file whole (through a temporary file). Throws AppError when it cannot.
void writeSpotFile(const SpotTable &table, const QString &path);
// Throws AppError when the file cannot be read or is not a spot file.
SpotTable readSpotFile(const QString &path);

// The escapes of the file's text values, both ways.
QString escapeSpotText(const QString &text);
QString unescapeSpotText(const QString &text);
