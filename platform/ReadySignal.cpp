#include "platform/ReadySignal.h"

#include <QByteArray>
#include <fcntl.h>
#include <unistd.h>

void announceReady(const QString &what)
{
    const QByteArray path = qgetenv("TOLVAR_READY_FILE");
    if (path.isEmpty())
        return;
    // One write of a whole line in append mode: a reader never sees half a line.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray line = what.toUtf8() + '\n';
    [[maybe_unused]] ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}
