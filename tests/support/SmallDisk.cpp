#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Writes at most the room left: a 10-byte write with 4 bytes of room writes 4, and the next write
// fails with ENOSPC.
qint64 FullDiskWrites::write(int fd, const char *data, qint64 size)
{
    if (m_room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const qint64 n = ::write(fd, data, size_t(std::min(size, m_room)));
    if (n > 0)
        m_room -= n;
    return n;
}

// Gives a test a folder whose disk runs out of room: a 64 KB tmpfs when asked for and mountable,
// otherwise a seam that routes the program's writes through FullDiskWrites. fillLeaving() leaves a
// chosen amount free, either by really filling the tmpfs or by installing a write budget, and
// freeBytes() reports the rest the same way.
SmallDisk::SmallDisk(Kind wanted)
{
    m_path = m_tmp.path() + QStringLiteral("/small disk");
    QDir().mkpath(m_path);
    if (wanted == Kind::Tmpfs) {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=64k,mode=0755") == 0;
        if (!m_mounted)
            std::fprintf(stderr, "SmallDisk: no tmpfs (%s): the disk-full seam stands in\n", std::strerror(errno));
    }
    m_kind = m_mounted ? Kind::Tmpfs : Kind::Seam;
    ::testing::Test::RecordProperty("small_disk", kindName(m_kind));
}

SmallDisk::~SmallDisk()
{
    setDiskWrites(nullptr);
    // MNT_DETACH unmounts lazily, so a file still open in the folder does not make the unmount
    // fail.
    if (m_mounted && ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount the small disk: " << std::strerror(errno);
}

void SmallDisk::fillLeaving(qint64 bytes)
{
    if (m_kind == Kind::Seam) {
        m_writes = std::make_unique<FullDiskWrites>(bytes);
        setDiskWrites(m_writes.get());
        return;
    }
    // Filled to the last page, then as many pages given back as `bytes` asks.
    const QByteArray filler = QFile::encodeName(m_path + QStringLiteral("/.filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const QByteArray block(4096, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    ASSERT_EQ(errno, ENOSPC);
    if (bytes > 0) {
        ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - off_t(bytes))), 0) << std::strerror(errno);
    }
    ::close(fd);
    // Truncation gives back whole pages: with bytes = 100 the expected free space is (100 + 4095)
    // / 4096 * 4096 = 4096.
    ASSERT_EQ(freeBytes(), (bytes + 4095) / 4096 * 4096);
}

qint64 SmallDisk::freeBytes() const
{
    if (m_kind == Kind::Seam)
        return m_writes ? m_writes->room() : -1;
    struct statvfs st;
    if (::statvfs(QFile::encodeName(m_path).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}
