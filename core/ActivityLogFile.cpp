/*
 * Builds the activity log's file name in the data folder and writes every line there as UTF-8
 * text, each line ended by CR LF, replacing any earlier file of that name.
 */
#include "core/ActivityLogFile.h"

#include "core/LogFileName.h"
#include "platform/SafeFile.h"

#include <QDir>

QString activityLogFileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Activity Log - ") + CreateLogFileName() + QStringLiteral(".txt"));
}

QString saveActivityLogFile(const QStringList &lines, const QString &dataDir)
{
    const QString name = activityLogFileName(dataDir);
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8();
        text += "\r\n";
    }
    saveFileAtomically(name, text);
    return name;
}
