#include "platform/EngineLockFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Every process of ours holds this file's lock shared while it may use the folder. It does not
// start with "fb_", the prefix of the engine's own files.
const char kMarker[] = "tolvar-users";

QString errnoText(const QString &path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The runtime folder is the user's own and no one else can put things in it.
bool runtimeFolderIsOurs(const QString &path, uid_t uid)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens `path` as a folder of the user's own, made with mode 0700 when missing; -1 with `why`
// when it is a link, not a folder, another user's, or open to group or others. The checks are
// made on the opened folder, so nothing can be swapped in between.
int openPrivateFolder(const QString &path, uid_t uid, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *why = errnoText(path);
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        struct stat link;
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            *why = QStringLiteral("%1 is a link").arg(path);
        } else {
            errno = openError;
            *why = errnoText(path);
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = errnoText(path);
        ::close(fd);
        return -1;
    }
    if (st.st_uid != uid || (st.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 belongs to another user or is open to others").arg(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the engine's files from a folder that no process of ours uses: left by a killed run,
// they may hold a mutex that stays locked and would hang the next open.
int removeEngineFiles(int folder)
{
    const int listFd = ::dup(folder);
    if (listFd < 0)
        return 0;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "fb_", 3) == 0 && ::unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int lockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

EngineLockFolder::EngineLockFolder(EngineLockFolder &&other) noexcept
    : path(std::move(other.path)), fromUser(other.fromUser), staleRemoved(other.staleRemoved),
      problem(std::move(other.problem)), m_marker(std::exchange(other.m_marker, -1))
{
}

EngineLockFolder &EngineLockFolder::operator=(EngineLockFolder &&other) noexcept
{
    if (this != &other) {
        if (m_marker >= 0)
            ::close(m_marker);
        path = std::move(other.path);
        fromUser = other.fromUser;
        staleRemoved = other.staleRemoved;
        problem = std::move(other.problem);
        m_marker = std::exchange(other.m_marker, -1);
    }
    return *this;
}

EngineLockFolder::~EngineLockFolder()
{
    if (m_marker >= 0)
        ::close(m_marker);
}

EngineLockFolder claimEngineLockFolder(const EngineLockPlaces &places)
{
    EngineLockFolder claim;
    if (!places.firebirdLock.isEmpty()) {
        claim.path = places.firebirdLock;
        claim.fromUser = true;
        return claim;
    }

    QStringList candidates;
    if (!places.runtimeDir.isEmpty() && runtimeFolderIsOurs(places.runtimeDir, places.uid))
        candidates << places.runtimeDir + QStringLiteral("/tolvar-firebird");
    if (!places.tempDir.isEmpty())
        candidates << places.tempDir + QStringLiteral("/tolvar-firebird-%1").arg(places.uid);
    const QString inCache =
        places.cacheDir.isEmpty() ? QString() : places.cacheDir + QStringLiteral("/tolvar-firebird");
    if (!inCache.isEmpty())
        candidates << inCache;

    QStringList refused;
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate == inCache)
            QDir().mkpath(places.cacheDir);
        QString why;
        const int folder = openPrivateFolder(candidate, places.uid, &why);
        if (folder < 0) {
            refused << why;
            continue;
        }
        const int marker = ::openat(folder, kMarker, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (marker < 0) {
            refused << errnoText(candidate + QLatin1Char('/') + QLatin1String(kMarker));
            ::close(folder);
            continue;
        }
        // Exclusive means no other process of ours uses the folder, so its engine files are
        // stale. Going from exclusive to shared is not atomic: another start may clean in
        // between, but only while this one waits for its shared lock, before either engine runs.
        if (lockRetrying(marker, LOCK_EX | LOCK_NB) == 0)
            claim.staleRemoved = removeEngineFiles(folder);
        const int shared = lockRetrying(marker, LOCK_SH);
        ::close(folder);
        if (shared != 0) {
            refused << errnoText(candidate + QLatin1Char('/') + QLatin1String(kMarker));
            ::close(marker);
            continue;
        }
        claim.path = candidate;
        claim.m_marker = marker;
        return claim;
    }
    claim.problem = QStringLiteral("No lock folder of this user's own for the database engine (%1); "
                                   "it keeps its default folder.")
                        .arg(refused.join(QStringLiteral("; ")));
    return claim;
}

QString useOwnEngineLockFolder()
{
    // Held until the process ends: the shared lock tells later starts the folder is in use.
    static EngineLockFolder held;
    EngineLockPlaces places;
    places.firebirdLock = qEnvironmentVariable("FIREBIRD_LOCK");
    places.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    places.tempDir = QDir::tempPath();
    places.cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    places.uid = ::geteuid();
    held = claimEngineLockFolder(places);
    if (!held.path.isEmpty() && !held.fromUser)
        qputenv("FIREBIRD_LOCK", QFile::encodeName(held.path));
    if (!held.problem.isEmpty())
        qWarning("%s", qPrintable(held.problem));
    return held.problem;
}
