#include "database/LadderBackup.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("I/O error: cannot open \"%1\": %2").arg(path, systemError()));
    const bool ok = ::fsync(fd) == 0;
    const QString error = ok ? QString() : systemError();
    ::close(fd);
    if (!ok)
        throw AppError(QStringLiteral("I/O error: cannot flush \"%1\": %2").arg(path, error));
}

// The rename is only durable once the folder itself is flushed.
void syncFolder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies to "<to>.part", flushes it, then renames it over `to`: `to` is either absent,
// the old file or the whole copy, whenever the process stops.
void copyWhole(const QString &from, const QString &to)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("I/O error: cannot read \"%1\": %2").arg(from, source.errorString()));
    QFile target(part);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("I/O error: cannot create \"%1\": %2").arg(part, target.errorString()));
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(1 << 20);
        if (buffer.isEmpty() && source.error() != QFile::NoError)
            break;
        if (target.write(buffer) != buffer.size()) {
            const QString error = target.errorString();
            target.close();
            QFile::remove(part);
            throw AppError(QStringLiteral("I/O error: cannot write \"%1\": %2").arg(part, error));
        }
    }
    if (source.error() != QFile::NoError) {
        target.close();
        QFile::remove(part);
        throw AppError(QStringLiteral("I/O error: cannot read \"%1\": %2").arg(from, source.errorString()));
    }
    target.setPermissions(source.permissions());
    target.close();
    syncFile(part);
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        const QString error = systemError();
        QFile::remove(part);
        throw AppError(QStringLiteral("I/O error: cannot rename \"%1\" to \"%2\": %3").arg(part, to, error));
    }
    syncFolder(to);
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
    QFile::remove(backupPath() + QStringLiteral(".part"));
    if (QFileInfo::exists(backupPath()) && !QFile::remove(backupPath()))
        throw AppError(QStringLiteral("I/O error: cannot remove \"%1\"").arg(backupPath()));
    syncFolder(backupPath());
}
