/*
 * Turns an exception passed to AppException into one reaction: a log line, a dialog, ending the
 * program or a crash report. AppException handles service and file-write errors itself, reduces
 * the rest to an ErrorView holding the trimmed text and the database status code, logs database
 * errors and walks kRules in order, where an action may pass the error on to later rules. Hooks
 * set by setAppExceptionHooks replace cursor restoring, termination and the Caps Lock query.
 * configureCrashReporter sets up the shared reporter from the settings, with a filter that keeps
 * messages containing an expected text from being reported.
 */
#include "core/AppException.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "platform/CrashReport.h"
#include "database/Db.h"
#include "core/DialogService.h"
#include "platform/Errors.h"
#include "platform/KeyboardState.h"
#include "core/ServiceConfig.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QRegularExpression>

namespace {

// Empty until setAppExceptionHooks runs; an unset restoreCursor hook makes restoring do nothing,
// while unset terminate and capsLockOn hooks fall back to quitting the event loop and reading the
// keyboard.
AppExceptionHooks g_hooks;

void restoreCursor()
{
    if (g_hooks.restoreCursor)
        g_hooks.restoreCursor();
}

void terminateApplication()
{
    // An installed terminate hook replaces quitting altogether; without a hook and without an
    // application instance nothing happens.
    if (g_hooks.terminate) {
        g_hooks.terminate();
        return;
    }
    // Leave the event loop once it runs again; the windows close in their usual order.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool capsLockOn()
{
    return g_hooks.capsLockOn ? g_hooks.capsLockOn() : keyboardCapsLockOn();
}

QString messageOf(const std::exception &e)
{
    // An AppError supplies its own message; any other exception falls back to what(), read as
    // UTF-8.
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// Leading and trailing blanks and control characters removed.
QString trimmedMessage(const QString &m)
{
    // Every character at or below U+0020 counts as blank, so tabs, CR and LF go too: "\n
    // Lock\r\n" becomes "Lock".
    qsizetype b = 0, e = m.size();
    while (b < e && m.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && m.at(e - 1).unicode() <= 0x20)
        --e;
    return m.mid(b, e - b);
}

QString codeText(long code)
{
    // The form a status code takes inside message text; hasCode and isDatabaseError search for it,
    // so a code only written in the message still counts.
    return QStringLiteral("ISC ERROR CODE:") + QString::number(code);
}

// The handler's view of one error: its trimmed text, and the status code a database error carries.
struct ErrorView
{
    // The message as raised, kept for the dialogs, log lines and reports that show it in full.
    QString untrimmed;
    // The trimmed text every rule matches against.
    QString M;
    long code = 0;
    bool transactionFailure = false;

    bool has(const QString &text) const { return M.contains(text); }
    // True when the code is the carried one or its "ISC ERROR CODE:" text appears in the message.
    bool hasCode(long c) const { return code == c || M.contains(codeText(c)); }
    // Any code, carried or only in the text, makes it a database error; an error with neither
    // reaches programError.
    bool isDatabaseError() const { return code != 0 || M.contains(QLatin1String("ISC ERROR CODE:")); }
};

ErrorView viewOf(const std::exception &e)
{
    ErrorView v;
    v.untrimmed = messageOf(e);
    v.M = trimmedMessage(v.untrimmed);
    // A carried code wins; only when it is zero is the number after the first "ISC ERROR CODE:" in
    // the text used, e.g. "... ISC ERROR CODE:42 ..." gives 42.
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        v.code = db->iscCode();
    if (v.code == 0) {
        // Static, so the pattern is compiled once for the whole program.
        static const QRegularExpression codeInText(QStringLiteral("ISC ERROR CODE:(\\d+)"));
        if (const QRegularExpressionMatch m = codeInText.match(v.M); m.hasMatch())
            v.code = m.captured(1).toLong();
    }
    // Decided by type alone; the transactionFailed rule relies on this flag.
    v.transactionFailure = dynamic_cast<const DbTransactionError *>(&e) != nullptr;
    return v;
}



int showDialog(const QString &caption, bool withExit, TMsgDlgType type, const QStringList &lines)
{
    // With Exit the second button maps to mbCancel; carryOnOrExit treats any result but OK as
    // Exit.
    if (withExit)
        return sharedMessageDialog().show(caption, {QStringLiteral("OK"), QStringLiteral("Exit")},
                                          {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, type, lines);
    return sharedMessageDialog().show(caption, {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK}, type, lines);
}

QStringList secretsOf(const TSettings &s)
{
    // Built anew on each call, so the report masks the values the settings hold at that moment.
    QStringList secrets;
    for (const QString &v : {s.srPnpAPIKey, s.srQRZKey, s.srGMAPWord, s.srSMTPPWord, s.srBuiltInSMTPPWord,
                             s.srServerDBPassword, s.srLocalDBPassword}) {
        // A placeholder of a character or two is no secret; removing it would garble the report.
        if (v.size() >= 4)
            secrets << v;
    }
    return secrets;
}

void sendCrashReport(const QString &message)
{
    CrashReporter &reporter = crashReporter();
    // Starts from the reporter's current configuration and changes only the secrets, the folder
    // when a data folder is set, and the build when none is set yet.
    CrashReportConfig c = reporter.config();
    const TSettings &s = settings();
    c.secrets = secretsOf(s);
    if (!s.srDataDir.isEmpty())
        c.folder = s.srDataDir;
    if (c.build.isEmpty())
        c.build = programBuildNumber();
    reporter.configure(c);
    const CrashReportResult r = reporter.report(message, appClock().now(), 2);
    // Logged only when the report was both not sent and kept in a file; a sent report adds nothing
    // to the log here.
    if (!r.notSentReason.isEmpty() && !r.filePath.isEmpty())
        activityLog().append(QStringLiteral("The error report was not sent (%1); it is kept in %2")
                                 .arg(r.notSentReason, QDir::toNativeSeparators(r.filePath)));
}

// A database failure never goes unrecorded, whatever the dialogs below make of it.
void logDatabaseFailure(const ErrorView &v)
{
    QStringList parts;
    // A multi-line server message becomes one log line: blank lines are dropped and each line
    // trimmed, e.g. "a\n  b\n" logs "Database error: a b".
    for (const QString &line : v.M.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    activityLog().append(QStringLiteral("Database error: ") + parts.join(QLatin1Char(' ')));
}

void lockConflict(const ErrorView &v)
{
    // Only the two conflict codes get a dialog; LockConflictException also calls this directly, so
    // any other error shows nothing here.
    if (v.hasCode(IscCode::LockConflict)) {
        showDialog(QStringLiteral("Edit Conflict"), false, TMsgDlgType::mtWarning,
                   {QStringLiteral("Someone else is editing this record."), QStringLiteral("You may: "),
                    QStringLiteral("   wait and try to refresh the data before trying to edit again,"),
                    QStringLiteral("or"), QStringLiteral("   return to make your changes at a later time."), v.M});
    } else if (v.hasCode(IscCode::Deadlock)) {
        showDialog(QStringLiteral("Record Version Superceded"), false, TMsgDlgType::mtError,
                   {QStringLiteral("Someone else has already saved their work on this record"),
                    QStringLiteral("and it is different to the way it was when you opened it."),
                    QStringLiteral("You must: "),
                    QStringLiteral("   refresh your view on this record before attempting to make changes.")});
    }
}

bool containsAny(const ErrorView &v, std::initializer_list<const char *> texts)
{
    // Plain case-sensitive substring checks on the trimmed text; the first hit ends the search.
    for (const char *t : texts)
        if (v.M.contains(QLatin1String(t)))
            return true;
    return false;
}

// Firebird 3 words permission errors by operation ("no permission for SELECT access to
// TABLE X"); older servers said "read/select" and "update/write".
bool isReadPermission(const ErrorView &v)
{
    return containsAny(v, {"no permission for read/select access", "no permission for SELECT access"});
}

bool isWritePermission(const ErrorView &v)
{
    return containsAny(v, {"no permission for update/write access", "no permission for UPDATE access",
                           "no permission for INSERT access", "no permission for DELETE access",
                           "no permission for EXECUTE access"});
}

// One rule of the handler: when `matches` holds, `act` runs. Next lets the rules below look at
// the error (a dialog closed without OK falls through, as it always did); Handled ends it.
enum class Outcome { Handled, Next };

struct Rule
{
    // Plain function pointers, so the capture-less lambdas in kRules convert to them.
    bool (*matches)(const ErrorView &);
    Outcome (*act)(const ErrorView &);
};

Outcome ignore(const ErrorView &)
{
    // Ends the error without a dialog; only the database log line AppException may have written
    // remains.
    return Outcome::Handled;
}

// The edit can go on: the pointer is restored when the user pressed OK.
Outcome restoreCursorOnOk(int modalResult)
{
    // Any result but OK returns Next, so the rules below still see the error.
    if (modalResult != ModalResult::mrOk)
        return Outcome::Next;
    restoreCursor();
    return Outcome::Handled;
}

// OK carries on, Exit (or closing the dialog) ends the program.
Outcome carryOnOrExit(int modalResult)
{
    // Every result but OK, closing the dialog included, ends the program.
    if (modalResult == ModalResult::mrOk)
        restoreCursor();
    else
        terminateApplication();
    return Outcome::Handled;
}

Outcome readPermissionDenied(const ErrorView &)
{
    // Terminates only on OK; any other result passes the error on to the rules below.
    const int r = showDialog(QStringLiteral("Permissions Error"), false, TMsgDlgType::mtError,
                             {QStringLiteral("There is a problem with your login...."),
                              QStringLiteral("Your username or password are not valid,"),
                              QStringLiteral("OR your role is incorrectly selected."),
                              QStringLiteral("Please try again or request your Application"),
                              QStringLiteral("Administrator to correct your login details."),
                              QStringLiteral("The application will now exit.")});
    if (r != ModalResult::mrOk)
        return Outcome::Next;
    terminateApplication();
    return Outcome::Handled;
}

Outcome writePermissionDenied(const ErrorView &)
{
    return restoreCursorOnOk(
        showDialog(QStringLiteral("Permissions Error"), false, TMsgDlgType::mtWarning,
                   {QStringLiteral("You do not have permission"),
                    QStringLiteral("to edit data under the current login."), QStringLiteral("[update/write access]")}));
}

Outcome duplicateClientType(const ErrorView &)
{
    return restoreCursorOnOk(showDialog(QStringLiteral("ClientType Code"), false, TMsgDlgType::mtWarning,
                                        {QStringLiteral("Portfolio codes MUST be unique and this one is already used."),
                                         QStringLiteral("Please try again with a unique code.")}));
}

Outcome valueOutOfRange(const ErrorView &)
{
    // The result is ignored, so this ends the error whatever the user does.
    showDialog(QStringLiteral("Database Busy"), false, TMsgDlgType::mtError,
               {QStringLiteral("The number you have entered"), QStringLiteral("is too large for this field.")});
    return Outcome::Handled;
}

Outcome invalidDateTime(const ErrorView &)
{
    return restoreCursorOnOk(
        showDialog(QStringLiteral("Invalid Data"), false, TMsgDlgType::mtWarning,
                   {QStringLiteral("Invalid date or time value"), QStringLiteral("Edits will be cancelled.")}));
}

Outcome invalidFloat(const ErrorView &)
{
    return restoreCursorOnOk(showDialog(
        QStringLiteral("Invalid Data"), false, TMsgDlgType::mtWarning,
        {QStringLiteral("Invalid floating point value"), QStringLiteral("Use escape key to abandon changes.")}));
}

Outcome abandonChanges(const ErrorView &)
{
    return restoreCursorOnOk(showDialog(
        QStringLiteral("Invalid Data"), false, TMsgDlgType::mtWarning,
        {QStringLiteral("Invalid date or time value"), QStringLiteral("Use escape key to abandon changes.")}));
}

Outcome serverNotAvailable(const ErrorView &)
{
    return carryOnOrExit(showDialog(QStringLiteral("Server Not Available"), true, TMsgDlgType::mtError,
                                    {QStringLiteral("There a problem with the server...."),
                                     QStringLiteral("it is either not available to you or it is offline."),
                                     QStringLiteral("Please check the application preferences  "),
                                     QStringLiteral("or exit the application now.")}));
}

Outcome passwordError(const ErrorView &)
{
    QStringList lines = {QStringLiteral("There a problem with your login...."),
                         QStringLiteral("Your username or password are not valid,"),
                         QStringLiteral("OR your role is incorrectly selected."), QString()};
    // The Caps Lock line appears only when the hook, or else the keyboard, reports it on.
    if (capsLockOn())
        lines << QStringLiteral("Your CAPS LOCK is ON");
    lines << QStringLiteral("Click OK to try again or Exit the Application") << QString();
    return carryOnOrExit(showDialog(QStringLiteral("Password Error"), true, TMsgDlgType::mtError, lines));
}

Outcome reportOnly(const ErrorView &v)
{
    // Sends the untrimmed text as a report and shows no dialog.
    sendCrashReport(v.untrimmed);
    return Outcome::Handled;
}

Outcome datasetReadOnly(const ErrorView &)
{
    showDialog(QStringLiteral("No Permission"), false, TMsgDlgType::mtWarning,
               {QStringLiteral("You do not have permission"), QStringLiteral("To edit data under the current login."),
                QStringLiteral("[dataset readonly]")});
    return Outcome::Handled;
}

Outcome noEditNoInsert(const ErrorView &)
{
    showDialog(QStringLiteral("No Permission"), false, TMsgDlgType::mtWarning,
               {QStringLiteral("You do not have permission"), QStringLiteral("To edit data under the current login."),
                QStringLiteral("[no edit-no insert]")});
    return Outcome::Handled;
}

// Not a database error: the activity log says so and a report goes out.
Outcome programError(const ErrorView &v)
{
    // Logs, restores the cursor, then reports; unlike the database rules no dialog is shown.
    activityLog().append({QStringLiteral("-----------------------------"),
                          QStringLiteral("An Error has occurred: ") + v.untrimmed,
                          QStringLiteral("An error report will be sent for further analysis."),
                          QStringLiteral("Please wait while the report is compiled...."),
                          QStringLiteral("If this error persists, you may wish to exit and re-start.     "),
                          QStringLiteral("-----------------------------")});
    restoreCursor();
    sendCrashReport(v.untrimmed);
    return Outcome::Handled;
}

// A text longer than its column: the value is refused, the rest carries on.
Outcome textTooLong(const ErrorView &v)
{
    // The text after the last " - ", cut at its first line break and trimmed: "string right
    // truncation - expected length 10, actual 12\nmore" gives "expected length 10, actual 12".
    const QString limits = v.M.section(QStringLiteral(" - "), -1).section(QLatin1Char('\n'), 0, 0).trimmed();
    return restoreCursorOnOk(showDialog(QStringLiteral("Invalid Data"), false, TMsgDlgType::mtWarning,
                                        {QStringLiteral("The text you have entered is too long for this field."),
                                         limits, QStringLiteral("Nothing was changed.")}));
}

// A command whose transaction could not start or commit ends there; the program carries on.
Outcome transactionFailed(const ErrorView &v)
{
    // The text after the last "ISC ERROR MESSAGE:" marker; when there is no marker the whole
    // trimmed message is shown.
    showDialog(QStringLiteral("Database Error"), false, TMsgDlgType::mtError,
               {QStringLiteral("The command could not be completed and nothing of it was stored."),
                v.M.section(QStringLiteral("ISC ERROR MESSAGE:"), -1).trimmed(),
                QStringLiteral("Your other work is not affected. Please try again.")});
    restoreCursor();
    return Outcome::Handled;
}

// A lost connection: nothing more can be stored, so OK ends the program; closing the dialog
// carries on.
Outcome connectionLost(const ErrorView &v)
{
    const int r = showDialog(QStringLiteral("Database Error"), false, TMsgDlgType::mtError,
                             {QStringLiteral("There has been a database error."),
                              QStringLiteral("The exception message is as follows:"), v.untrimmed,
                              QStringLiteral("The application may cease to function correctly."),
                              QStringLiteral("You are advised to close the application and start again."),
                              QStringLiteral("If this problem persists, please contact application support."),
                              QStringLiteral("Click OK to exit the application now.")});
    // The dialog offers only OK, so ending the program is the usual path; only a Cancel result
    // carries on with the cursor restored.
    if (r == ModalResult::mrCancel)
        restoreCursor();
    else
        terminateApplication();
    return Outcome::Handled;
}

// Any other database error (a refused value, a conflict): the command ends with its message and
// the program carries on, its connection still usable.
Outcome commandFailed(const ErrorView &v)
{
    showDialog(QStringLiteral("Database Error"), false, TMsgDlgType::mtError,
               {QStringLiteral("There has been a database error."), QStringLiteral("The exception message is as follows:"),
                v.untrimmed, QStringLiteral("The command could not be completed."),
                QStringLiteral("If this problem persists, please contact application support.")});
    restoreCursor();
    return Outcome::Handled;
}

// First match wins, unless its action lets the error go on to the next rule. The last rule
// takes every error.
const Rule kRules[] = {
    {[](const ErrorView &v) { return v.has(QStringLiteral("Login failed")); },
     [](const ErrorView &) {
         // Sets the shared mrlCancel flag and shows nothing.
         mrlCancel = true;
         return Outcome::Handled;
     }},
    {[](const ErrorView &v) { return v.hasCode(IscCode::LockConflict) || v.hasCode(IscCode::Deadlock); },
     [](const ErrorView &v) {
         lockConflict(v);
         return Outcome::Handled;
     }},
    {[](const ErrorView &v) { return v.hasCode(IscCode::NoPermission) && isReadPermission(v); }, readPermissionDenied},
    {[](const ErrorView &v) { return v.hasCode(IscCode::NoPermission) && isWritePermission(v); },
     writePermissionDenied},
    {[](const ErrorView &v) {
         // Matched on the constraint's text, not on a code.
         return v.has(QStringLiteral("KEY constraint \"UNQ_WQJCLIENTTYPE\" on table \"WQJCLIENTTYPE\""));
     },
     duplicateClientType},
    {[](const ErrorView &v) { return v.has(QStringLiteral("Value out of range")); }, valueOutOfRange},
    {[](const ErrorView &v) {
         return v.hasCode(IscCode::ArithmeticOrTruncation) && v.has(QStringLiteral("string right truncation"));
     },
     textTooLong},
    {[](const ErrorView &v) {
         // These end silently; "Cannot connect to server on host" carries no code, which is why
         // AppException logs it as a database failure before the rules run.
         return containsAny(v, {"is not a valid integer value",
                                "The operation is not allowed when the request is executed",
                                "Cannot connect to server on host"});
     },
     ignore},
    {[](const ErrorView &v) { return v.has(QStringLiteral("is not a valid date and time")); }, invalidDateTime},
    {[](const ErrorView &v) { return v.has(QStringLiteral("is not a valid floating point value")); }, invalidFloat},
    {[](const ErrorView &v) { return v.has(QStringLiteral("Use escape key to abandon changes")); }, abandonChanges},
    {[](const ErrorView &v) { return v.hasCode(IscCode::NetworkError); }, serverNotAvailable},
    {[](const ErrorView &v) { return v.hasCode(IscCode::LoginFailed); }, passwordError},
    {[](const ErrorView &v) {
         // Also silent: a dynamic SQL error code ends here without a dialog or report.
         return containsAny(v, {"Out of system resources", "Abstract Error"}) || v.hasCode(IscCode::DynamicSqlError);
     },
     ignore},
    {[](const ErrorView &v) { return v.hasCode(335544329); }, reportOnly}, // invalid BLOB id: a report, no dialog
    {[](const ErrorView &v) { return v.has(QStringLiteral("Dataset is readonly")); }, datasetReadOnly},
    {[](const ErrorView &v) {
         return containsAny(v, {"Cannot Edit current Row", "Cannot Insert a new Row"});
     },
     noEditNoInsert},
    {[](const ErrorView &v) {
         return containsAny(v, {"dataset is busy fetching data", "Dataset is currently fetching",
                                "Application made attempt to call method of already deleted object"});
     },
     ignore},
    {[](const ErrorView &v) { return v.transactionFailure; }, transactionFailed},
    {[](const ErrorView &v) { return !v.isDatabaseError(); }, programError},
    {[](const ErrorView &v) { return isLostConnection(v.code); }, connectionLost},
    {[](const ErrorView &) { return true; }, commandFailed},
};

void handle(const ErrorView &v)
{
    // Top to bottom; a Next result lets the search continue, and the final rule always returns
    // Handled.
    for (const Rule &rule : kRules)
        if (rule.matches(v) && rule.act(v) == Outcome::Handled)
            return;
}

// Texts of errors handled by the rules that need no crash report; a message containing any of them
// is kept out of reporting.
const char *const kExpectedErrors[] = {
    "ISC ERROR CODE:335544329",
    "ISC ERROR CODE:335544352",
    "ISC ERROR CODE:335544472",
    "ISC ERROR CODE:335544721",
    "ISC ERROR CODE:335544336",
    "ISC ERROR CODE:335544345",
    "ISC ERROR CODE:335544569",
    "Cannot Edit current Row",
    "Cannot Insert a new Row",
    "Application made attempt to call method of already deleted object",
    "is not a valid date and time",
    "is not a valid integer value",
    "Use escape key to abandon changes",
    "dataset is busy fetching data",
    "Dataset is currently fetching",
    "Login failed",
    "Value out of range",
    "Dataset is readonly",
    "Out of system resources",
    "is not a valid floating point value",
    "Abstract Error",
    "The operation is not allowed when the request is executed",
    "Cannot connect to server on host",
};

// "host:port" or "host" (the submission port).
SmtpAccount smtpAccountOf(const TSettings &s)
{
    // Takes the host, login and password from the SMTP settings; splitting the host is left to
    // smtpAccount.
    return smtpAccount(s.srSMTPHost, s.srSMTPLogin, s.srSMTPPWord);
}

QString serviceFailureLine(const ServiceError &e)
{
    // A stopped network error is shown with its own message alone.
    if (const auto *net = dynamic_cast<const NetError *>(&e); net && net->stopped())
        return e.message();
    // A service with no name is called "The service", e.g. "The service is not available:
    // timeout".
    const QString service = e.service().isEmpty() ? QStringLiteral("The service") : e.service();
    // Not-configured errors read "is not set up", every other service error "is not available",
    // each followed by the cause.
    if (dynamic_cast<const ServiceNotConfigured *>(&e))
        return service + QStringLiteral(" is not set up: ") + e.cause();
    return service + QStringLiteral(" is not available: ") + e.cause();
}

} // namespace

void AppException(const std::exception &e)
{
    // The handler itself must never raise: anything thrown below is only logged.
    try {
        // An outside service that is away or not set up is no program fault: one line, no report.
        if (const auto *service = dynamic_cast<const ServiceError *>(&e)) {
            // Returns before viewOf, so these failures never reach the rules or the crash
            // reporter.
            activityLog().append(serviceFailureLine(*service));
            restoreCursor();
            return;
        }
        // A file the disk refused (full, read-only) is no program fault: the earlier file
        // stands, and the message says which file and why.
        if (const auto *file = dynamic_cast<const FileWriteError *>(&e)) {
            // Logged before the dialog, so the message is on record even if showing the dialog
            // throws into the catch below.
            activityLog().append(file->message());
            restoreCursor();
            showDialog(QStringLiteral("File Not Saved"), false, TMsgDlgType::mtError,
                       {file->message(), QStringLiteral("An earlier file of that name is unchanged.")});
            return;
        }
        const ErrorView v = viewOf(e);
        // The connect text is logged although it carries no code, since its rule ends it silently.
        if (v.isDatabaseError() || v.has(QStringLiteral("Cannot connect to server on host")))
            logDatabaseFailure(v);
        handle(v);
    } catch (const std::exception &inner) {
        // Only the inner error's what() is logged; the original error is not handled further.
        activityLog().append(QStringLiteral("Error while handling an error: ") + QString::fromUtf8(inner.what()));
    } catch (...) {
        activityLog().append(QStringLiteral("Error while handling an error."));
    }
}

void LockConflictException(const std::exception &e)
{
    // Runs only the conflict dialogs, skipping every other rule and the database log line.
    lockConflict(viewOf(e));
}

void EurekaLogV71ExceptionNotify(const QString &message, bool &handle)
{
    // Starts at true and turns false as soon as the message contains any expected text.
    handle = true;
    for (const char *t : kExpectedErrors) {
        if (message.contains(QLatin1String(t))) {
            handle = false;
            return;
        }
    }
}

bool PingOKSilent(const QString &host)
{
    Q_UNUSED(host);
    return true;
}

void setEurekaLogOff()
{
    crashReporter().setOff();
}

void configureCrashReporter(const TSettings &s)
{
    CrashReporter &reporter = crashReporter();
    CrashReportConfig c = reporter.config();
    // Unlike sendCrashReport, this overwrites folder, build, mail account, addresses and secrets
    // unconditionally.
    c.folder = s.srDataDir;
    c.build = programBuildNumber();
    c.smtp = smtpAccountOf(s);
    c.mailFrom = s.srSMTPLogin;
    // Reports are mailed from and to the same login.
    c.mailTo = QStringList{s.srSMTPLogin};
    c.net = forService(netConfig(s), QStringLiteral("Mail server"));
    c.secrets = secretsOf(s);
    // irEurekaEmail picks the send method: 0 none, 1 the mail program, 2 SMTP; any other value
    // keeps the method already configured.
    switch (s.irEurekaEmail) {
    case 0:
        c.method = CrashSendMethod::None;
        break;
    case 1:
        c.method = CrashSendMethod::MailProgram;
        break;
    case 2:
        if (PingOKSilent(c.smtp.host))
            c.method = CrashSendMethod::Smtp;
        break;
    default:
        break;
    }
    reporter.configure(c);
    // Returns false for messages containing an expected text, true for the rest.
    reporter.setFilter([](const QString &message) {
        bool handle = true;
        EurekaLogV71ExceptionNotify(message, handle);
        return handle;
    });
    reporter.setSendFailedHandler([](const QString &error) {
        // The activity log and the message box belong to the main thread. The user is told:
        // a report that silently went nowhere would look as if it had been sent.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [error] {
                    // Runs on the main thread through the queued call, so both the log and the
                    // dialog are touched only there.
                    const QString text = QStringLiteral("The error report could not be sent: ") + error;
                    activityLog().append(text);
                    dialogs().showMessage(text);
                },
                Qt::QueuedConnection);
    });
}

void setAppExceptionHooks(const AppExceptionHooks &hooks)
{
    // Replaces all hooks at once; a member left empty restores that hook's default behaviour.
    g_hooks = hooks;
}
