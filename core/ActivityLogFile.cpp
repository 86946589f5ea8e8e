#include "core/ActivityLogFile.h"

#include "platform/Errors.h"
#include "core/LogFileName.h"

#include <QDir>
#include <QSaveFile>

QString activityLogFileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Activity Log - ") + CreateLogFileName() + QStringLiteral(".txt"));
}

QString saveActivityLogFile(const QStringList &lines, const QString &dataDir)
{
    const QString name = activityLogFileName(dataDir);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("I/O error: cannot create file \"%1\": %2").arg(name, file.errorString()));
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8();
        text += "\r\n";
    }
    if (file.write(text) != text.size() || !file.commit())
        throw AppError(QStringLiteral("I/O error: cannot write file \"%1\": %2").arg(name, file.errorString()));
    return name;
}
