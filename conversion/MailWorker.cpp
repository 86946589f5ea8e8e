/*
 * Runs one log mail on a thread of its own and tracks every worker in a mutex-guarded registry.
 * Construction adds a worker to the registry and destruction removes it. The count and wait
 * functions read that registry, so closing the program can wait for mail still being sent.
 */
#include "conversion/MailWorker.h"

#include "core/ServiceConfig.h"
#include "core/Utils.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &workersMutex()
{
    static QMutex m;
    return m;
}

QList<TWorkerThread *> &workers()
{
    static QList<TWorkerThread *> list;
    return list;
}

} // namespace

TWorkerThread::TWorkerThread(const TSettings &snapshot, const LogMailRequest &request, QObject *parent)
    : QThread(parent), m_settings(snapshot), m_request(request)
{
    // Ends by itself; the object goes once its thread has finished.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    QMutexLocker lock(&workersMutex());
    workers().append(this);
}

TWorkerThread::~TWorkerThread()
{
    QMutexLocker lock(&workersMutex());
    workers().removeOne(this);
}

QString TWorkerThread::HtmlToText(const QString &html)
{
    return ::HtmlToText(html);
}

void TWorkerThread::run()
{
    // Any exception, standard or not, ends in failed and returns. sent is therefore emitted only
    // after sendMail has returned normally.
    try {
        const MailMessage message = composeLogMail(m_settings, m_request);
        const NetClient client(forService(netConfig(m_settings), QStringLiteral("Mail server")));
        emit sending();
        client.sendMail(logMailAccount(m_settings), message);
    } catch (const std::exception &e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        emit failed(QStringLiteral("The mail could not be sent."));
        return;
    }
    emit sent();
}

int runningMailWorkers()
{
    QMutexLocker lock(&workersMutex());
    int n = 0;
    for (TWorkerThread *w : workers())
        if (!w->isFinished())
            ++n;
    return n;
}

bool waitForMailWorkers(int timeoutMs)
{
    QList<TWorkerThread *> running;
    {
        QMutexLocker lock(&workersMutex());
        // The list is copied under the lock and the waits run on the copy, so the lock is not held
        // while waiting.
        running = workers();
    }
    // The objects are deleted only on the main thread, after this returns.
    const QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    for (TWorkerThread *w : running)
        allEnded = w->wait(deadline) && allEnded;
    return allEnded;
}
