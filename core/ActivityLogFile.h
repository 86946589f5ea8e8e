#pragma once

#include <QString>
#include <QStringList>

// The activity log kept as a text file in the data folder:
// "<dataDir>/Activity Log - <CreateLogFileName>.txt", one line per log line with CR LF line
// ends, UTF-8 without a byte-order mark. A file of the same name (a save in the same second)
// is replaced. The file is written beside its final name and renamed, so a failed save never
// leaves half a file. Throws AppError when the file cannot be written.
QString activityLogFileName(const QString &dataDir);
QString saveActivityLogFile(const QStringList &lines, const QString &dataDir);
