#pragma once

#include "platform/Errors.h"

#include <QByteArrayView>
#include <QIODevice>
#include <cstring>
#include <memory>

// Collects output and hands it to the device in large blocks; a failed write
// throws AppError with the device's message.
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

    void flush()
    {
        if (m_used)
            writeAll(m_buffer.get(), qsizetype(m_used));
        m_used = 0;
    }

    qint64 written() const { return m_written + qint64(m_used); }

private:
    void writeAll(const char *data, qsizetype size)
    {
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
};
