#pragma once

#include "platform/SafeFile.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The program's file writes on a disk that fills up: each write takes what room is left, a
// write that finds none fails with ENOSPC, as write(2) does on a full disk.
class FullDiskWrites : public DiskWrites
{
public:
    explicit FullDiskWrites(qint64 room) : m_room(room) {}
    qint64 write(int fd, const char *data, qint64 size) override;
    qint64 room() const { return m_room; }

private:
    qint64 m_room;
};

// A folder on a small disk of its own. Tmpfs: a 64 KB tmpfs mounted on it (the tests run as root,
// which may mount); where it cannot be mounted the folder is an ordinary one and the program's
// writes go through FullDiskWrites instead (Seam), so the same test runs either way.
class SmallDisk
{
public:
    enum class Kind { Tmpfs, Seam };
    explicit SmallDisk(Kind wanted);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    const QString &path() const { return m_path; }
    Kind kind() const { return m_kind; }
    // The disk filled up until only `bytes` are free (rounded to the tmpfs page).
    void fillLeaving(qint64 bytes);
    // What was free once filled: 0, or the room left.
    qint64 freeBytes() const;

private:
    QTemporaryDir m_tmp;
    QString m_path;
    Kind m_kind = Kind::Seam;
    bool m_mounted = false;
    std::unique_ptr<FullDiskWrites> m_writes;
};

inline const char *kindName(SmallDisk::Kind k)
{
    return k == SmallDisk::Kind::Tmpfs ? "tmpfs" : "seam";
}
