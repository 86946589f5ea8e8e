/*
 * Writes error reports and mails them. `report()` first copies the settings under the mutex, so
 * one report keeps the settings it started with even if a setter runs meanwhile. It builds the
 * text with `reportText`, from the header lines, the message and a `currentBacktrace`, with
 * secrets from `allSecrets` removed. It saves the text through `writeReportFile`. Then, if the
 * filter and the send method allow it, it queues one task on a single-thread pool that sends over
 * SMTP or through a mail program, which is `sendWithDesktopMailProgram` unless another is set.
 * Failures reach the SendFailed handler on that worker thread.
 */
#include "platform/CrashReport.h"

#include "platform/Errors.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>

namespace {

// "module(mangled+0x1f) [0x...]" with the mangled name made readable.
QString demangleFrame(const char *frame)
{
    // The mangled name is the text between the first '(' and the next '+'. For example,
    // "lib.so(_Z3foov+0x1f) [0x..]" becomes "lib.so(foo()+0x1f) [0x..]". A frame with no '(' or
    // '+', or with nothing between them, is returned unchanged.
    QString line = QString::fromLocal8Bit(frame);
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = line.indexOf(QLatin1Char('+'), open + 1);
    if (open < 0 || plus < 0 || plus == open + 1)
        return line;
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    // A nonzero status, as for a plain C symbol, leaves the line as it is; `name` is freed either
    // way, and free(nullptr) does nothing.
    char *name = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status == 0 && name) {
        line.replace(open + 1, plus - open - 1, QString::fromLocal8Bit(name));
    }
    std::free(name);
    return line;
}

QStringList allSecrets(const CrashReportConfig &config)
{
    // Starts from the configured secrets, adds the SMTP password when set, and drops empty
    // entries.
    QStringList secrets = config.secrets;
    if (!config.smtp.password.isEmpty())
        secrets << config.smtp.password;
    secrets.removeAll(QString());
    // Longer secrets first, so that one holding another is removed whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

} // namespace

void sendWithDesktopMailProgram(const MailMessage &message, int waitMs)
{
    // Without xdg-email on PATH this throws before any process is started.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw AppError(QStringLiteral("The desktop's mail program could not be started: xdg-email was not found."));
    // Each cc and attachment is an argument of its own, with no shell in between, so spaces in
    // them are not split; the To addresses go last as plain arguments.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                     QStringLiteral("--body"), message.plainText};
    for (const QString &cc : message.cc)
        args << QStringLiteral("--cc") << cc;
    for (const MailAttachment &a : message.attachments)
        args << QStringLiteral("--attach") << a.filePath;
    args << message.to;

    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // With standard input on the null device, the script gets end-of-file at once instead of
    // waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(waitMs))
        throw AppError(QStringLiteral("The desktop's mail program could not be started: ") + process.errorString());
    // Some mail programs keep xdg-email waiting while their window is open. The message is on
    // the screen by then; only the xdg-email script is stopped when `process` goes.
    if (!process.waitForFinished(waitMs))
        return;
    // Only a normal exit with code 0 counts as handed over.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Standard error is squeezed onto one line and cut to 500 characters; when it is empty,
        // the exit code or "it crashed" stands in its place.
        QString detail = QString::fromLocal8Bit(process.readAllStandardError()).simplified().left(500);
        if (detail.isEmpty())
            detail = process.exitStatus() == QProcess::NormalExit
                         ? QStringLiteral("exit code %1").arg(process.exitCode())
                         : QStringLiteral("it crashed");
        throw AppError(QStringLiteral("The desktop's mail program did not take the report: ") + detail);
    }
}

CrashReporter::CrashReporter() : m_pool(std::make_unique<QThreadPool>())
{
    // One mail at a time, in the order the errors happened.
    m_pool->setMaxThreadCount(1);
    // An expiry of -1 keeps the single worker thread alive between mails instead of ending it when
    // idle.
    m_pool->setExpiryTimeout(-1);
}

CrashReporter::~CrashReporter()
{
    // Blocks until every queued mail task has run, so no task is still running when the pool is
    // destroyed.
    m_pool->waitForDone();
}

void CrashReporter::configure(const CrashReportConfig &config)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_config = config;
}

CrashReportConfig CrashReporter::config() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return m_config;
}

void CrashReporter::setSendMethod(CrashSendMethod method)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_config.method = method;
}

void CrashReporter::setFilter(Filter filter)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_filter = std::move(filter);
}

void CrashReporter::setMailProgram(MailProgram mailProgram)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_mailProgram = std::move(mailProgram);
}

void CrashReporter::setSendFailedHandler(SendFailed handler)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_sendFailed = std::move(handler);
}

void CrashReporter::setOff()
{
    std::lock_guard<std::mutex> g(m_mutex);
    // This only stops new reports; tasks already queued on the pool still run.
    m_off = true;
}

void CrashReporter::setOn()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_off = false;
}

bool CrashReporter::isOff() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_off;
}

QStringList CrashReporter::currentBacktrace(int skipFrames)
{
    void *frames[64];
    // At most 64 frames, innermost first; a deeper stack loses its outermost frames.
    const int count = backtrace(frames, 64);
    QStringList lines;
    // If symbol lookup returns null, each frame is shown as its raw address in hex.
    char **symbols = backtrace_symbols(frames, count);
    // Leave out this function itself as well.
    for (int i = 1 + std::max(0, skipFrames); i < count; ++i) {
        const QString frame = symbols ? demangleFrame(symbols[i])
                                      : QStringLiteral("[0x%1]").arg(quintptr(frames[i]), 0, 16);
        // Numbering restarts at #0 after the skipped frames. With skipFrames 1, frames[0] (this
        // function) and frames[1] are left out, and frames[2] is printed as "#0".
        lines << QStringLiteral("#%1 %2").arg(i - 1 - std::max(0, skipFrames)).arg(frame);
    }
    std::free(symbols);
    return lines;
}

QString CrashReporter::reportText(const QString &message, const QDateTime &when, const QStringList &backtrace) const
{
    const CrashReportConfig c = config();
    QString text;
    text += c.productName + QStringLiteral(" error report\n");
    text += QStringLiteral("Time: ") + when.toString(Qt::ISODate) + QLatin1Char('\n');
    text += QStringLiteral("Build: ") + c.build + QLatin1Char('\n');
    text += QStringLiteral("System: ") + QSysInfo::prettyProductName() + QLatin1Char('\n');
    text += QStringLiteral("\nMessage:\n") + message + QLatin1Char('\n');
    text += QStringLiteral("\nBacktrace:\n") + backtrace.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The whole text, header lines included, goes through redaction.
    return redactSecrets(text, allSecrets(c));
}

QString CrashReporter::writeReportFile(const QString &text, const QDateTime &when,
                                       const CrashReportConfig &config) const
{
    // If the folder cannot be made, the empty path means no file was written.
    const QString folder = config.folder.isEmpty() ? QDir::tempPath() : config.folder;
    if (!QDir().mkpath(folder))
        return QString();
    const QString stem = QStringLiteral("CrashReport-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".txt"));
    // Reports from the same millisecond do not overwrite each other: after stem.txt come
    // stem-2.txt, stem-3.txt and so on.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral("-%1.txt").arg(n));
    try {
        // Only FileWriteError is caught here; any other exception leaves `report()`.
        saveFileAtomically(path, text.toUtf8());
    } catch (const FileWriteError &) {
        return QString(); // no report file: the report is still mailed as text
    }
    return path;
}

CrashReportResult CrashReporter::report(const QString &message, const QDateTime &when, int skipFrames)
{
    CrashReportResult result;
    CrashReportConfig c;
    Filter filter;
    MailProgram mailProgram;
    SendFailed sendFailed;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Off: an empty result, with no file and no mail.
        if (m_off)
            return result;
        c = m_config;
        filter = m_filter;
        mailProgram = m_mailProgram;
        sendFailed = m_sendFailed;
    }

    // The extra frame leaves `report()` itself out of the backtrace, besides `currentBacktrace`'s
    // own frame.
    const QString text = reportText(message, when, currentBacktrace(skipFrames + 1));
    result.filePath = writeReportFile(text, when, c);

    // Expected errors are kept on disk only.
    if (filter && !filter(message))
        return result;

    // Method None: the report stays in its file only.
    if (c.method == CrashSendMethod::None)
        return result;
    // The built-in account is empty unless an administrator sets one: nothing to send with.
    if (c.method == CrashSendMethod::Smtp && (c.smtp.host.trimmed().isEmpty() || c.mailFrom.trimmed().isEmpty())) {
        result.notSentReason = QStringLiteral("no mail account is set up to send it");
        return result;
    }
    MailMessage mail;
    mail.from = c.mailFrom;
    mail.to = c.mailTo;
    mail.subject = c.productName + QStringLiteral(" error report ") + c.build;
    mail.plainText = text;
    mail.date = when;
    // The file is attached only when it was written.
    if (!result.filePath.isEmpty())
        mail.attachments << MailAttachment{result.filePath, QFileInfo(result.filePath).fileName()};
    const QStringList secrets = allSecrets(c);
    const CrashSendMethod method = c.method;
    if (!mailProgram)
        mailProgram = [](const MailMessage &m) { sendWithDesktopMailProgram(m); };
    // Queued, not sent: the outcome is reported only through sendFailed.
    result.mailQueued = true;
    // The task captures copies, so a later configure() does not change a mail already queued; the
    // single thread sends mails one at a time in the order they were queued.
    m_pool->start([c, method, mail, secrets, sendFailed, mailProgram] {
        try {
            if (method == CrashSendMethod::Smtp)
                NetClient(c.net).sendMail(c.smtp, mail);
            else
                mailProgram(mail);
        } catch (const std::exception &e) {
            // The error text is redacted with the same secrets before the handler sees it; with no
            // handler set, a failure goes unreported.
            if (sendFailed)
                sendFailed(redactSecrets(QString::fromUtf8(e.what()), secrets));
        } catch (...) {
            if (sendFailed)
                sendFailed(QStringLiteral("Unknown error"));
        }
    });
    return result;
}

void CrashReporter::waitForMails()
{
    m_pool->waitForDone();
}

CrashReporter &crashReporter()
{
    // Built on first call; its destructor runs at program exit and waits for queued mails there.
    static CrashReporter reporter;
    return reporter;
}
