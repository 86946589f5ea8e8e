#pragma once

#include "platform/Errors.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/uio.h>

// Collects output and hands it to the device in large blocks; a failed write
// throws AppError with the device's (or the system's) message.
//
// Bytes that stay in place until sourceMoving() (appendInPlace) are not copied when the
// device is a file with a descriptor: they go out from where they are, gathered with the
// copied bytes in one system call.
class ChunkWriter
{
public:
    explicit ChunkWriter(QIODevice &device, size_t blockSize = 1024 * 1024)
        : m_device(device), m_blockSize(blockSize), m_buffer(new char[blockSize])
    {
        if (auto *file = qobject_cast<QFileDevice *>(&device); file && file->handle() >= 0 && !file->isSequential()) {
            // Everything goes through the descriptor: the device's own buffer stays empty.
            file->flush();
            m_fd = file->handle();
            m_iov.reserve(kMaxPieces);
        }
    }

    // Called for every few bytes of a log: a plain copy into the block, no string growth.
    void append(QByteArrayView bytes)
    {
        const size_t n = size_t(bytes.size());
        if (m_used + n > m_blockSize || m_iov.size() == kMaxPieces) {
            flush();
            if (n >= m_blockSize) {
                writeAll(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(m_buffer.get() + m_used, bytes.data(), n);
        if (m_fd >= 0)
            addPiece(m_buffer.get() + m_used, n);
        m_used += n;
    }
    void append(char c) { append(QByteArrayView(&c, 1)); }

    // Bytes that stay valid and unchanged until the next sourceMoving() or flush().
    void appendInPlace(QByteArrayView bytes)
    {
        // A short piece costs the system call more than its copy.
        if (m_fd < 0 || bytes.size() < kMinInPlace) {
            append(bytes);
            return;
        }
        if (m_iov.size() == kMaxPieces)
            flush();
        addPiece(bytes.data(), size_t(bytes.size()));
    }
    // The bytes passed to appendInPlace are about to change.
    void sourceMoving()
    {
        if (!m_iov.empty())
            flush();
    }

    void flush()
    {
        if (m_fd >= 0) {
            writePieces();
        } else if (m_used) {
            writeAll(m_buffer.get(), qsizetype(m_used));
        }
        m_used = 0;
    }

    qint64 written() const
    {
        qint64 pending = 0;
        if (m_fd >= 0)
            for (const iovec &v : m_iov)
                pending += qint64(v.iov_len);
        else
            pending = qint64(m_used);
        return m_written + pending;
    }

private:
    static constexpr size_t kMaxPieces = 1024; // IOV_MAX on Linux
    static constexpr qsizetype kMinInPlace = 48;

    void addPiece(const char *data, size_t n)
    {
        if (n == 0)
            return;
        if (!m_iov.empty()) {
            iovec &last = m_iov.back();
            if (static_cast<const char *>(last.iov_base) + last.iov_len == data) {
                last.iov_len += n;
                return;
            }
        }
        m_iov.push_back({const_cast<char *>(data), n});
    }

    void writePieces()
    {
        size_t first = 0;
        while (first < m_iov.size()) {
            const ssize_t n = ::writev(m_fd, m_iov.data() + first, int(m_iov.size() - first));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw AppError(QString::fromLocal8Bit(std::strerror(errno)));
            }
            if (n == 0)
                throw AppError(QStringLiteral("Write error"));
            m_written += n;
            size_t left = size_t(n);
            while (first < m_iov.size() && left >= m_iov[first].iov_len)
                left -= m_iov[first++].iov_len;
            if (left) {
                m_iov[first].iov_base = static_cast<char *>(m_iov[first].iov_base) + left;
                m_iov[first].iov_len -= left;
            }
        }
        m_iov.clear();
        m_used = 0;
    }

    void writeAll(const char *data, qsizetype size)
    {
        if (m_fd >= 0) {
            addPiece(data, size_t(size));
            writePieces();
            return;
        }
        while (size > 0) {
            const qint64 n = m_device.write(data, size);
            if (n <= 0)
                throw AppError(m_device.errorString().isEmpty() ? QStringLiteral("Write error") : m_device.errorString());
            data += n;
            size -= qsizetype(n);
            m_written += n;
        }
    }

    QIODevice &m_device;
    size_t m_blockSize;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    qint64 m_written = 0;
    int m_fd = -1;
    std::vector<iovec> m_iov; // what flush() writes, in order, when there is a descriptor
};
