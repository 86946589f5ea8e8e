#pragma once

#include "platform/Errors.h"

#include <QByteArrayView>
#include <QIODevice>
#include <string>

// Collects output and hands it to the device in large blocks; a failed write
// throws AppError with the device's message.
class ChunkWriter
{
public:
    explicit ChunkWriter(QIODevice &device, size_t blockSize = 1024 * 1024) : m_device(device), m_blockSize(blockSize)
    {
        m_buffer.reserve(blockSize + 4096);
    }

    void append(QByteArrayView bytes)
    {
        if (m_buffer.size() + size_t(bytes.size()) > m_blockSize) {
            flush();
            if (size_t(bytes.size()) >= m_blockSize) {
                writeAll(bytes.data(), bytes.size());
                return;
            }
        }
        m_buffer.append(bytes.data(), size_t(bytes.size()));
    }
    void append(char c) { append(QByteArrayView(&c, 1)); }

    void flush()
    {
        if (!m_buffer.empty())
            writeAll(m_buffer.data(), qsizetype(m_buffer.size()));
        m_buffer.clear();
    }

    qint64 written() const { return m_written + qint64(m_buffer.size()); }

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
    std::string m_buffer;
    qint64 m_written = 0;
};
