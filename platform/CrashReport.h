#pragma once

#include "platform/NetClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

// Our crash reporter: a report file (time, build, message, backtrace) in the data folder and,
// when the send method says so, a mail of it: over SMTP, or handed to the desktop's mail
// program with the file attached. Both run on the reporter's worker thread, one at a time.
// Nothing of a secret (keys, passwords) is ever written into a report.
enum class CrashSendMethod { None, MailProgram, Smtp };

struct CrashReportConfig
{
    QString folder;        // where report files go; empty: the system's temporary folder
    QString build;         // the program's build string
    QString productName = QStringLiteral("Tolvar Converter");
    CrashSendMethod method = CrashSendMethod::None;
    SmtpAccount smtp;
    QString mailFrom;
    QStringList mailTo;
    NetConfig net;
    QStringList secrets;   // texts that must never appear in a report
};

struct CrashReportResult
{
    QString filePath;      // empty when no file could be written or the reporter is off
    bool mailQueued = false;
    // Set when the method would mail the report but has no mail account to send it with: the
    // report stays in its file only.
    QString notSentReason;
};

class CrashReporter
{
public:
    // Answers false for an expected error that must not be sent (the notification's "handle").
    using Filter = std::function<bool(const QString &message)>;
    // Hands a report (recipients, subject, text, the report file attached) to the user's own
    // mail program; throws when the program could not take it. Called on the worker thread.
    using MailProgram = std::function<void(const MailMessage &message)>;
    // Told when a mail could not be sent; called on the worker thread.
    using SendFailed = std::function<void(const QString &error)>;

    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    void configure(const CrashReportConfig &config);
    CrashReportConfig config() const;
    void setSendMethod(CrashSendMethod method);
    void setFilter(Filter filter);
    void setMailProgram(MailProgram mailProgram); // empty: the desktop's mail program
    void setSendFailedHandler(SendFailed handler);

    // Off for the rest of the run (mails already under way still finish).
    void setOff();
    void setOn(); // only for tests and a fresh configuration
    bool isOff() const;

    // Writes a report of `message` now; sends it in the background by the send method when the
    // filter lets it through and, for SMTP, a mail account with a sender is set up.
    // `skipFrames` leaves out the reporter's own frames.
    CrashReportResult report(const QString &message, const QDateTime &when, int skipFrames = 0);

    // Blocks until every mail under way has been sent or has failed.
    void waitForMails();

    // The report text for a message (secrets removed).
    QString reportText(const QString &message, const QDateTime &when, const QStringList &backtrace) const;

    // The calling thread's stack, one frame a line, names demangled where known.
    static QStringList currentBacktrace(int skipFrames = 0);

private:
    QString writeReportFile(const QString &text, const QDateTime &when, const CrashReportConfig &config) const;

    mutable std::mutex m_mutex;
    CrashReportConfig m_config;
    Filter m_filter;
    MailProgram m_mailProgram;
    SendFailed m_sendFailed;
    bool m_off = false;
    std::unique_ptr<QThreadPool> m_pool;
};

// The program's one crash reporter.
CrashReporter &crashReporter();

// Hands a message to the desktop's mail program through `xdg-email` (found on PATH), with each
// attachment and recipient as an argument of its own. Throws an AppError when the program is
// missing or ends with an error. A mail program that is still open after `waitMs` has the
// message in front of the user: that counts as handed over.
void sendWithDesktopMailProgram(const MailMessage &message, int waitMs = 20000);
