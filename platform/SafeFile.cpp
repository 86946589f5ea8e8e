/*
 * Writes files so that a failure leaves the earlier file untouched: create() opens a new hidden
 * temporary beside the target, writeAll() sends the bytes through the replaceable DiskWrites seam,
 * finish() flushes, copies the old file's permissions and closes, and putInPlace() renames over
 * the target and syncs the folder. Calls must come in that order. Any failure removes the
 * temporary and throws FileWriteError; a SafeFile destroyed before putInPlace() or release() also
 * removes it.
 */
#include "platform/SafeFile.h"

#include "platform/Errors.h"
#include "platform/Seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class SystemWrites final : public DiskWrites
{
public:
    qint64 write(int fd, const char *data, qint64 size) override { return ::write(fd, data, size_t(size)); }
};

SystemWrites g_systemWrites;
// Starts at the real write(2); setDiskWrites() puts another disk in its place.
Seam<DiskWrites> g_diskWrites(g_systemWrites);

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Same folder as the target, so the rename never crosses a file system: "/data/log.adi" gives
// something like "/data/.log.adi.k3f9z2.part".
QString hiddenBeside(const QString &path)
{
    const QFileInfo target(path);
    return target.dir().filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.') +
                                 QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part"));
}

} // namespace

DiskWrites &diskWrites()
{
    return g_diskWrites.get();
}

void setDiskWrites(DiskWrites *writes)
{
    g_diskWrites.set(writes);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Failures are ignored: the renames have already happened.
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

SafeFile::SafeFile(QString path, QString temporary) : m_path(std::move(path)), m_temporary(std::move(temporary)) {}

SafeFile::~SafeFile()
{
    closeHandle();
    if (!m_temporary.isEmpty() && !m_released)
        ::unlink(encoded(m_temporary).constData());
}

void SafeFile::closeHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (isOpen())
        QIODevice::close();
}

// Marked released so the destructor does not unlink a second time.
void SafeFile::fail(const QString &reason)
{
    closeHandle();
    if (!m_temporary.isEmpty())
        ::unlink(encoded(m_temporary).constData());
    m_released = true; // gone
    throw FileWriteError(m_path, reason);
}

void SafeFile::create()
{
    // A name of our own choosing that is taken (a left-over of a killed run) gets another.
    const bool chosen = m_temporary.isEmpty();
    // O_EXCL never opens an existing file; a chosen name gets 22 tries, a given name that exists
    // fails at once.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        if (chosen)
            m_temporary = hiddenBeside(m_path);
        m_fd = ::open(encoded(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            const int error = errno;
            if (error != EEXIST || !chosen || attempt > 20) {
                // Cleared so neither fail() nor the destructor removes a file this object did not
                // create.
                m_temporary.clear(); // not ours
                throw FileWriteError(m_path, systemReason(error));
            }
        }
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 SafeFile::writeData(const char *data, qint64 size)
{
    // The first failure sticks: every later write is refused, so finish() still sees it.
    if (!m_failure.isEmpty() || m_fd < 0)
        return -1;
    // A write that fills the disk reports only its short count; the next one says why.
    for (qint64 done = 0; done < size;) {
        const qint64 n = diskWrites().write(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A count of 0 carries no errno, so it is reported as EIO.
        if (n <= 0) {
            m_failure = systemReason(n < 0 ? errno : EIO);
            setErrorString(m_failure);
            return -1;
        }
        done += n;
    }
    return size;
}

void SafeFile::writeAll(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && write(bytes.data(), bytes.size()) != bytes.size())
        fail(m_failure.isEmpty() ? errorString() : m_failure);
}

void SafeFile::finish()
{
    // Idempotent, so commit() after finish() does not flush twice.
    if (m_finished)
        return;
    if (!m_failure.isEmpty())
        fail(m_failure);
    if (m_fd < 0)
        fail(systemReason(EBADF));
    if (::fsync(m_fd) != 0)
        fail(systemReason(errno));
    struct stat old;
    // With no earlier file the mode stays as create() made it: 0666 less the umask.
    if (::stat(encoded(m_path).constData(), &old) == 0)
        ::fchmod(m_fd, old.st_mode & 07777);
    const int fd = m_fd;
    // Cleared before close so closeHandle() never closes this descriptor again, even when close
    // fails.
    m_fd = -1;
    if (::close(fd) != 0)
        fail(systemReason(errno));
    QIODevice::close();
    m_finished = true;
}

void SafeFile::putInPlace()
{
    finish();
    if (::rename(encoded(m_temporary).constData(), encoded(m_path).constData()) != 0)
        fail(systemReason(errno));
    // From here the destructor keeps the file: it is the target now.
    m_released = true;
    syncFolder(QFileInfo(m_path).absolutePath());
}

void SafeFile::commit()
{
    putInPlace();
}

void SafeFile::release()
{
    m_released = true;
}

void saveFilesTogether(const QList<FileToSave> &files)
{
    // What would make a rename fail is found before the first one: a folder in the way.
    for (const FileToSave &f : files)
        if (QFileInfo(f.path).isDir())
            throw FileWriteError(f.path, systemReason(EISDIR));
    // Every file is complete before any rename; when one fails, the destroyed SafeFiles remove all
    // the temporaries.
    std::vector<std::unique_ptr<SafeFile>> written;
    for (const FileToSave &f : files) {
        written.push_back(std::make_unique<SafeFile>(f.path));
        written.back()->create();
        written.back()->writeAll(f.bytes);
        written.back()->finish();
    }
    for (auto &file : written)
        file->putInPlace();
}

void saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    saveFilesTogether({{path, bytes}});
}
