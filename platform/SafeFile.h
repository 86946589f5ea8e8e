#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

// Where the program's file writes reach the disk: write(2) by default; a test installs a disk
// that fills up. Answers as write(2) does: the count written, or -1 with errno set.
class DiskWrites
{
public:
    virtual ~DiskWrites() = default;
    virtual qint64 write(int fd, const char *data, qint64 size) = 0;
};
DiskWrites &diskWrites();
void setDiskWrites(DiskWrites *writes);

// A file written under a temporary name beside it and put in place only once every byte is on
// disk, so a failure (a full disk) leaves the earlier file of that name as it was. Every write,
// the flush to disk and the rename are checked; a failure throws FileWriteError naming the file
// and the system's reason. Unbuffered: what write() accepts has reached the system.
class SafeFile : public QIODevice
{
public:
    // `temporary`: the name it is written under; by default a hidden name beside `path`.
    explicit SafeFile(QString path, QString temporary = QString());
    // Not put in place: the temporary file is removed.
    ~SafeFile() override;

    const QString &path() const { return m_path; }
    const QString &temporaryPath() const { return m_temporary; }
    int handle() const { return m_fd; }

    // Makes the empty temporary file, open for writing.
    void create();
    // Writes all of `bytes`, or throws.
    void writeAll(QByteArrayView bytes);
    // All of it on disk under the temporary name, closed, with the permissions of the file it
    // replaces.
    void finish();
    // Renames the finished file over `path`.
    void putInPlace();
    // finish() and putInPlace().
    void commit();
    // The finished temporary file is the caller's now: it is no longer removed.
    void release();

    [[noreturn]] void fail(const QString &reason);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void closeHandle();

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    QString m_failure; // the first failed write's reason
    bool m_finished = false;
    bool m_released = false;
};

// Writes a whole file through SafeFile. Throws FileWriteError "Cannot create file "<path>".
// <reason>", the reason as the system gives it ("No space left on device").
void saveFileAtomically(const QString &path, const QByteArray &bytes);

// Files that belong together (an export's CSV and ADIF files): each is written to a temporary
// file beside it, and only once all of them are complete on disk are they renamed into place,
// so a failure leaves no new file beside an old one. Throws as saveFileAtomically.
struct FileToSave
{
    QString path;
    QByteArray bytes;
};
void saveFilesTogether(const QList<FileToSave> &files);

// The system's words for an errno value.
QString systemReason(int error);

// The renames in a folder are on disk only once the folder itself is.
void syncFolder(const QString &folder);
