#pragma once

#include <QString>

#include <exception>
#include <functional>

struct TSettings;

// The application-wide handler: every exception that escapes an event handler ends here.
// Known texts and Firebird status codes give fixed dialogs, expected errors are dropped,
// a database failure is always written to the activity log, any other error goes to the
// activity log with a crash report. A database error ends only the command that met it; a lost
// connection offers to end the program. Main thread only.
void AppException(const std::exception &e);

// The two concurrency dialogs (lock conflict, update conflict).
void LockConflictException(const std::exception &e);

// The crash reporter's notification: `handle` becomes false for the expected errors
// that must never be sent.
void EurekaLogV71ExceptionNotify(const QString &message, bool &handle);

// A reachability test that sends nothing; true for every host.
bool PingOKSilent(const QString &host);

// Switches the crash reporter off for the rest of the run.
void setEurekaLogOff();

// Sets the crash reporter up from the settings: data folder, build, the mail account and the
// send method by irEurekaEmail (0 none, 1 the user's mail program, 2 SMTP; any other value
// leaves the method as it was), the filter of expected errors and the secrets kept out of reports.
void configureCrashReporter(const TSettings &s);

// What the handler needs from the windows. Each empty member keeps its default:
// restoreCursor does nothing, terminate asks the application's event loop to quit once
// it runs again, capsLockOn asks the keyboard state of the platform (KeyboardState.h).
struct AppExceptionHooks
{
    std::function<void()> restoreCursor; // the mouse pointer back to normal
    std::function<void()> terminate;     // orderly end of the program
    std::function<bool()> capsLockOn;    // the Caps Lock key is toggled on
};
void setAppExceptionHooks(const AppExceptionHooks &hooks);
