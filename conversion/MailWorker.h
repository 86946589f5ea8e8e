#pragma once

#include "conversion/LogMail.h"
#include "core/vexaConst.h"

#include <QThread>

// One mail on a thread of its own, so that the window stays responsive while the mail server
// is reached. It works on a copy of the settings taken when it was made, reports through its
// signals and deletes itself once it has ended. Every running worker is tracked, so that
// closing the program can wait for them.
class TWorkerThread : public QThread
{
    Q_OBJECT
public:
    // Call on the main thread; the lists are copied.
    TWorkerThread(const TSettings &snapshot, const LogMailRequest &request, QObject *parent = nullptr);
    ~TWorkerThread() override;

    static QString HtmlToText(const QString &html);

signals:
    void sending();                       // just before the message goes to the mail server
    void sent();                          // after a successful send
    void failed(const QString &message);  // nothing was sent

protected:
    void run() override;

private:
    const TSettings m_settings;
    const LogMailRequest m_request;
};

// Mail workers still running.
int runningMailWorkers();
// Waits up to `timeoutMs` for every running mail worker to end; false when one still runs.
bool waitForMailWorkers(int timeoutMs);
// How long closing the program waits for mail still being sent.
constexpr int MailCloseWaitMs = 30000;
