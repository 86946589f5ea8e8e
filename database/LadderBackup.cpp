/*
 * Copies a database file to its backup path and back, both directions through copyWhole, and
 * removes the backup when it is discarded.
 */
#include "database/LadderBackup.h"

#include "platform/Errors.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Copies to "<to>.part", flushes it, then renames it over `to`: `to` is either absent,
// the old file or the whole copy, whenever the process stops.
void copyWhole(const QString &from, const QString &to)
{
    const QString part = to + QStringLiteral(".part");
    // A .part left by an earlier interrupted copy is removed before a new one is made.
    QFile::remove(part);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("I/O error: cannot read \"%1\": %2").arg(from, source.errorString()));
    SafeFile target(to, part);
    target.create();
    while (!source.atEnd()) {
        const QByteArray buffer = source.read(1 << 20);
        // Data is read in 1 MiB pieces; an empty read with an error ends the loop, and that error
        // is reported just after it.
        if (buffer.isEmpty() && source.error() != QFile::NoError)
            break;
        target.writeAll(buffer);
    }
    if (source.error() != QFile::NoError)
        throw AppError(QStringLiteral("I/O error: cannot read \"%1\": %2").arg(from, source.errorString()));
    // The copy gets the source's permissions before it takes the final name.
    QFile::setPermissions(part, source.permissions());
    target.commit();
}

} // namespace

LadderBackup::LadderBackup(const QString &databasePath) : m_database(databasePath) {}

bool LadderBackup::exists() const
{
    return QFileInfo(backupPath()).isFile();
}

void LadderBackup::take()
{
    copyWhole(m_database, backupPath());
}

void LadderBackup::restore()
{
    copyWhole(backupPath(), m_database);
}

void LadderBackup::discard()
{
    // A leftover .part goes too; a missing backup is not an error, only one that cannot be
    // removed.
    QFile::remove(backupPath() + QStringLiteral(".part"));
    if (QFileInfo::exists(backupPath()) && !QFile::remove(backupPath()))
        throw AppError(QStringLiteral("I/O error: cannot remove \"%1\"").arg(backupPath()));
    syncFolder(QFileInfo(backupPath()).absolutePath());
}
