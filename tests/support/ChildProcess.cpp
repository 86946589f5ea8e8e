/*
 * Starts a test's child process and reads its output until a caller's check accepts it, and ends a
 * child politely before killing it.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>

bool startChildUntilReady(QProcess &process, const QString &program, const QStringList &args,
                          const std::function<bool(const QByteArray &out)> &ready, const QString &what, QString &error)
{
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        error = process.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    QByteArray out;
    while (!deadline.hasExpired()) {
        // Each wait is capped at what remains of the 20 s deadline, at least 1 ms; a failed wait
        // ends the loop at once.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        out += process.readAllStandardOutput();
        if (ready(out))
            return true;
    }
    error = what + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
}

void stopChild(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Kill follows only when the child has not finished within graceMs.
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
