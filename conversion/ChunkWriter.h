#pragma once

#include "platform/Errors.h"
#include "platform/SafeFile.h"

#include <QByteArrayView>
#include <QIODevice>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <fcntl.h>
#endif

// Collects output and hands it to the device in large blocks; a failed write
// throws AppError with the device's message (FileWriteError for a SafeFile).
class ChunkWriter
{
public:
    explicit ChunkWriter(QIODevice &device, size_t blockSize = 1024 * 1024)
        : m_device(device), m_blockSize(blockSize), m_buffer(new char[blockSize])
    {
    }

    // Called for every few bytes of a log: a plain copy into the block, no string growth.
    void append(QByteArrayView bytes)
    {
        const size_t n = size_t(bytes.size());
        if (m_used + n > m_blockSize) {
            flush();
            if (n >= m_blockSize) {
                writeAll(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(m_buffer.get() + m_used, bytes.data(), n);
        m_used += n;
    }
    void append(char c)
    {
        if (m_used == m_blockSize)
            flush();
        m_buffer[m_used++] = c;
    }

    // Room for `n` more bytes (n below the block size), written in place and handed back
    // with commit(): short pieces such as a tag go in without a copy each.
    char *reserve(size_t n)
    {
        if (m_used + n > m_blockSize)
            flush();
        return m_buffer.get() + m_used;
    }
    void commit(const char *end) { m_used = size_t(end - m_buffer.get()); }

    void flush()
    {
        if (m_used)
            writeAll(m_buffer.get(), qsizetype(m_used));
        m_used = 0;
    }

    qint64 written() const { return m_written + qint64(m_used); }

    // The device writes to this file: its disk writes start as the blocks are handed over, so
    // that the sync at the end has little left to wait for (Linux; elsewhere nothing is done).
    void startDiskWritesOf(int fd) { m_fd = fd; }

private:
    void writeAll(const char *data, qsizetype size)
    {
        while (size > 0) {
            const qint64 n = m_device.write(data, size);
            if (n <= 0 && dynamic_cast<SafeFile *>(&m_device))
                static_cast<SafeFile &>(m_device).fail(m_device.errorString()); // names the file
            if (n <= 0)
                throw AppError(m_device.errorString().isEmpty() ? QStringLiteral("Write error") : m_device.errorString());
            data += n;
            size -= qsizetype(n);
            m_written += n;
        }
#if defined(__linux__)
        if (m_fd >= 0 && m_written - m_synced >= kSyncStep) {
            ::sync_file_range(m_fd, m_synced, m_written - m_synced, SYNC_FILE_RANGE_WRITE);
            m_synced = m_written;
        }
#endif
    }

    QIODevice &m_device;
    size_t m_blockSize;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    qint64 m_written = 0;
    static constexpr qint64 kSyncStep = 4 * 1024 * 1024;
    int m_fd = -1;
    qint64 m_synced = 0; // disk writes started up to here
};
