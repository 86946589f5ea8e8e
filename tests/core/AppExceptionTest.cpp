/*
 * Drives AppException, the central error handler, through a table of errors and checks the outcome
 * of each. The outcome covers the dialogs (caption, type, lines, buttons), the exact activity-log
 * lines, terminate and cursor-restore calls, a crash-report file, and a mail. A fixture routes
 * dialogs to scripted answers, the log to memory, the hooks to counters, and report mail to a
 * local SMTP peer started once per suite. Cases build the exception from a Kind, so the same text
 * can arrive as a plain std::exception, an AppError or a database or service error. Further tests
 * cover the report filter, send methods, mail failures, secret masking and a real embedded
 * database.
 */
#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "platform/CrashReport.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "core/DialogService.h"
#include "platform/Errors.h"
#include "platform/KeyboardState.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "SmtpPeer.h"
#include "TempDb.h"
#include "TestCert.h"
#include "core/vexaConst.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace ModalResult;

// What the user must see of one dialog.
struct ExpectedDialog
{
    QString caption;
    QStringList buttons;
    TMsgDlgType type;
    // The lines may hold "@message" and "@trimmed". The test swaps these for the error's message,
    // and for that message trimmed, before comparing.
    QStringList lines;
};

// Button captions in order. The test also checks that the first button answers mrOk and a second
// one answers mrCancel.
const QStringList kOk{QStringLiteral("OK")};
const QStringList kOkExit{QStringLiteral("OK"), QStringLiteral("Exit")};

// Service: a failed outside service (ServiceError of "POTA"); Net: a failed transfer to
// ParksnPeaks (NetError); NotSetUp: the update server without its password.
enum class Kind { Plain, App, Db, Service, Net, NotSetUp };

// One row of the step table. Its defaults describe the quiet outcome: no dialog, no log line, no
// termination, no cursor reset, no report, no mail.
struct ErrorCase
{
    const char *name;
    Kind kind;
    QString text;     // the message, or for a database error the server's text
    long code = 0;    // database errors only
    // Queued into the scripted dialogs in the order the dialogs appear. Rows such as
    // ServerNotAvailableOk queue none and expect the OK outcome, so an unscripted dialog must
    // answer as OK.
    QList<int> answers = {};
    bool capsLock = false;
    QList<ExpectedDialog> dialogs = {};
    // Besides "@db", the placeholder "@six" expands to the six-line banner built by sixLines.
    QStringList log = {};   // exact activity-log lines ("@db" stands for the one database line)
    bool cancelled = false; // mrlCancel
    // Counts of hook calls, not flags, so a second terminate or cursor reset also fails the case.
    int terminations = 0;
    int cursorResets = 0;
    // Exactly one CrashReport-*.txt file is expected in the data folder; otherwise none.
    bool reportFile = false;
    // One new message is expected at the SMTP peer since SetUp; otherwise none.
    bool mailed = false;
};

// GoogleTest finds this overload for the parameter type and prints only the case name in failure
// messages.
void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

// The exception is built on the heap so AppException receives it by base reference with its
// dynamic type intact. The service names are fixed so the expected log lines can name them.
std::unique_ptr<std::exception> makeError(const ErrorCase &c)
{
    switch (c.kind) {
    case Kind::Plain:
        return std::make_unique<std::out_of_range>(c.text.toStdString());
    case Kind::App:
        return std::make_unique<AppError>(c.text);
    case Kind::Db:
        return std::make_unique<DbError>(c.code, c.text);
    case Kind::Service:
        return std::make_unique<ServiceError>(QStringLiteral("POTA"), c.text);
    case Kind::Net:
        return std::make_unique<NetError>(QStringLiteral("ParksnPeaks"), c.text, 6);
    case Kind::NotSetUp:
        return std::make_unique<ServiceNotConfigured>(QStringLiteral("Update server"), c.text);
    }
    // Reached only for a Kind value outside the enum.
    return nullptr;
}

// Errors of the AppError family give their own QString message, so non-ASCII text survives. Any
// other exception falls back to what() read as UTF-8. Expected dialog lines and log lines are
// built from this text.
QString messageOf(const std::exception &e)
{
    if (const auto *a = dynamic_cast<const AppError *>(&e))
        return a->message();
    return QString::fromUtf8(e.what());
}

// Each line is trimmed, blank lines are dropped, and the rest are joined with single spaces.
// Example: "ISC ERROR CODE:335544517\n\nISC ERROR MESSAGE:\nexception 1 - E_KEPT - kept" gives
// "Database error: ISC ERROR CODE:335544517 ISC ERROR MESSAGE: exception 1 - E_KEPT - kept".
QString dbLine(const QString &message)
{
    QStringList parts;
    for (const QString &l : message.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            parts << l.trimmed();
    return QStringLiteral("Database error: ") + parts.join(QLatin1Char(' '));
}

// The banner an unreported-but-unexpected error writes to the activity log. The fifth line keeps
// its trailing spaces, and comparisons are exact, so they must stay.
QStringList sixLines(const QString &message)
{
    return {QStringLiteral("-----------------------------"), QStringLiteral("An Error has occurred: ") + message,
            QStringLiteral("An error report will be sent for further analysis."),
            QStringLiteral("Please wait while the report is compiled...."),
            QStringLiteral("If this error persists, you may wish to exit and re-start.     "),
            QStringLiteral("-----------------------------")};
}

// The SMTP peer lives for the whole suite and is shared by every test in it. Settings, dialogs,
// log and counters are set fresh for each test.
class AppExceptionFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_peer = new SmtpPeer();
        // A failed start is not reported here; each SetUp asserts on it, so every test fails with
        // the peer's own error text.
        s_peerStarted = s_peer->start();
    }
    static void TearDownTestSuite()
    {
        // Pending report mails are waited for before the peer they are addressed to is deleted.
        crashReporter().waitForMails();
        delete s_peer;
        s_peer = nullptr;
    }

    void SetUp() override
    {
        // Stops the test before any hook or setting is installed when the peer never started.
        ASSERT_TRUE(s_peerStarted) << s_peer->errorText().toStdString();
        setDialogPresenter(&dialogs);
        setActivityLog(&log);
        AppExceptionHooks hooks;
        // The hooks capture this, so they count calls into this test's members; TearDown removes
        // them before the fixture is destroyed.
        hooks.terminate = [this] { ++terminations; };
        hooks.restoreCursor = [this] { ++cursorResets; };
        hooks.capsLockOn = [this] { return capsLock; };
        setAppExceptionHooks(hooks);

        TSettings &s = settings();
        // Report files go into a data folder under the sandbox's home, which reportFiles() lists.
        s.srDataDir = sandbox.home() + QStringLiteral("/data");
        QDir().mkpath(s.srDataDir);
        // The host is given as "host:port" so the reporter reaches the peer's port.
        s.srSMTPHost = s_peer->host() + QLatin1Char(':') + QString::number(s_peer->port());
        s.srSMTPLogin = s_peer->user();
        s.srSMTPPWord = s_peer->password();
        s.srCAFile = testCert().certFile;
        // A known secret, which the secrets test later checks is absent from both the report file
        // and the mail.
        s.srPnpAPIKey = QStringLiteral("PnP-Key-0123456789");
        // The value 2 selects sending by SMTP, as the CrashReportMethod table shows (2 gives a
        // mail, 1 the mail program, 0 nothing).
        s.irEurekaEmail = 2;
        crashReporter().setOn();
        configureCrashReporter(s);
        // The peer keeps messages from earlier tests, so mail counts are measured against the
        // number seen here.
        mailsBefore = s_peer->messages().size();
    }

    void TearDown() override
    {
        // Sends still in flight finish first. processEvents then lets queued events run while the
        // scripted dialogs and memory log are still attached.
        crashReporter().waitForMails();
        QCoreApplication::processEvents();
        setAppExceptionHooks({});
        setDialogPresenter(nullptr);
        setActivityLog(nullptr);
        // Configuration, filter and send-failed handler go back to their defaults so later tests
        // start from a plain reporter.
        crashReporter().configure(CrashReportConfig());
        crashReporter().setFilter({});
        crashReporter().setSendFailedHandler({});
    }

    QStringList reportFiles() const
    {
        // Returns file names only, not paths; callers join them with the data folder.
        return QDir(settings().srDataDir).entryList({QStringLiteral("CrashReport-*.txt")}, QDir::Files);
    }

    static SmtpPeer *s_peer;
    static bool s_peerStarted;

    SettingsSandbox sandbox;
    ScriptedDialogs dialogs;
    MemoryActivityLog log;
    int terminations = 0;
    int cursorResets = 0;
    bool capsLock = false;
    qsizetype mailsBefore = 0;
};

SmtpPeer *AppExceptionFixture::s_peer = nullptr;
bool AppExceptionFixture::s_peerStarted = false;

class AppExceptionSteps : public AppExceptionFixture, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(AppExceptionSteps, EachStepGivesItsDialogOrLogOrReport)
{
    const ErrorCase &c = GetParam();
    // Answers are queued before the handler runs and are used in the order the dialogs are shown.
    for (int a : c.answers)
        dialogs.answer(a);
    capsLock = c.capsLock;
    const std::unique_ptr<std::exception> error = makeError(c);
    const QString message = messageOf(*error);

    AppException(*error);
    // Waiting makes the mail count final before it is compared.
    crashReporter().waitForMails();

    // ASSERT, not EXPECT, so the indexed loop below stays in range of both lists.
    ASSERT_EQ(dialogs.dialogs.size(), c.dialogs.size());
    for (qsizetype i = 0; i < c.dialogs.size(); ++i) {
        const DialogRequest &got = dialogs.dialogs.at(i);
        const ExpectedDialog &want = c.dialogs.at(i);
        EXPECT_EQ(got.caption, want.caption);
        EXPECT_EQ(got.type, want.type);
        QStringList lines = want.lines;
        // The placeholders expand to the exact text the handler had, untrimmed or trimmed.
        lines.replaceInStrings(QStringLiteral("@message"), message);
        lines.replaceInStrings(QStringLiteral("@trimmed"), message.trimmed());
        EXPECT_EQ(got.lines, lines);
        QStringList captions;
        QList<int> results;
        for (const DialogButton &b : got.buttons) {
            captions << b.caption;
            results << b.modalResult;
        }
        EXPECT_EQ(captions, want.buttons);
        // OK is the first button and answers OK; Exit answers Cancel.
        EXPECT_EQ(results.value(0), mrOk);
        // Only two-button dialogs (OK and Exit) have a second result to check.
        if (want.buttons.size() == 2) {
            EXPECT_EQ(results.value(1), mrCancel);
        }
    }
    QStringList expectedLog;
    // "@db" becomes the database log line of the trimmed message, and "@six" becomes the six
    // banner lines; any other entry is taken literally.
    for (const QString &l : c.log) {
        if (l == QLatin1String("@db"))
            expectedLog << dbLine(message.trimmed());
        else if (l == QLatin1String("@six"))
            expectedLog << sixLines(message);
        else
            expectedLog << l;
    }
    EXPECT_EQ(log.lines(), expectedLog);
    // mrlCancel is a global the handler sets; in the table only the LoginFailed row expects true.
    EXPECT_EQ(mrlCancel, c.cancelled);
    EXPECT_EQ(terminations, c.terminations);
    EXPECT_EQ(cursorResets, c.cursorResets);

    const QStringList files = reportFiles();
    EXPECT_EQ(files.size(), c.reportFile ? 1 : 0);
    // The report must carry the trimmed message, the build string and a backtrace section.
    if (c.reportFile && !files.isEmpty()) {
        QFile f(QDir(settings().srDataDir).filePath(files.first()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(report.contains(message.trimmed())) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Build: " TOLVAR_EXPECTED_BUILD_STRING)));
        EXPECT_TRUE(report.contains(QStringLiteral("Backtrace:")));
    }
    const QList<SmtpPeer::Message> mails = s_peer->messages();
    EXPECT_EQ(mails.size() - mailsBefore, c.mailed ? 1 : 0);
    // The mail subject names the build. The raw message must not contain the SMTP password, and
    // the envelope shows it authenticated as the peer's user.
    if (c.mailed && mails.size() > mailsBefore) {
        const QByteArray raw = mails.last().raw;
        EXPECT_TRUE(raw.contains("Subject: Tolvar Converter error report " TOLVAR_EXPECTED_BUILD_STRING));
        EXPECT_FALSE(raw.contains(s_peer->password().toUtf8()));
        EXPECT_EQ(mails.last().envelope.value(QStringLiteral("auth_user")).toString(), s_peer->user());
    }
}

const QStringList kReadPermissionLines{
    "There is a problem with your login....",      "Your username or password are not valid,",
    "OR your role is incorrectly selected.",        "Please try again or request your Application",
    "Administrator to correct your login details.", "The application will now exit."};
const QStringList kWritePermissionLines{"You do not have permission", "to edit data under the current login.",
                                        "[update/write access]"};
// Used for lost connections: OK terminates, while an answer of Cancel carries on with a cursor
// reset, as the rows at the end of the table show.
const QStringList kDatabaseErrorLines{"There has been a database error.",
                                      "The exception message is as follows:",
                                      "@message",
                                      "The application may cease to function correctly.",
                                      "You are advised to close the application and start again.",
                                      "If this problem persists, please contact application support.",
                                      "Click OK to exit the application now."};
// A database error that leaves the connection usable ends only its command.
const QStringList kCommandFailedLines{"There has been a database error.", "The exception message is as follows:",
                                      "@message", "The command could not be completed.",
                                      "If this problem persists, please contact application support."};
// Always paired with OK and Exit buttons; Exit (mrCancel) terminates.
const QStringList kServerLines{"There a problem with the server....",
                               "it is either not available to you or it is offline.",
                               "Please check the application preferences  ", "or exit the application now."};
// The last line shows the error message trimmed.
const QStringList kEditConflictLines{"Someone else is editing this record.",
                                     "You may: ",
                                     "   wait and try to refresh the data before trying to edit again,",
                                     "or",
                                     "   return to make your changes at a later time.",
                                     "@trimmed"};

// Short names for the message types keep the table rows readable.
const auto W = TMsgDlgType::mtWarning;
const auto E = TMsgDlgType::mtError;

// The lambda turns each row's name into the test name, so names must stay unique identifiers.
// Where a dialog offers a way out, the queued answer decides it: ServerNotAvailableOk only resets
// the cursor while its Exit twin terminates, and LostConnectionOkEnds terminates while the closed
// twin carries on. Service, Net and NotSetUp errors log one line naming the service, even when
// their text matches a database rule, as ServiceTextMatchesNoOtherRule shows.
INSTANTIATE_TEST_SUITE_P(
    Steps, AppExceptionSteps,
    ::testing::Values(
        // 1
        ErrorCase{.name = "LoginFailed", .kind = Kind::App, .text = "  Login failed for user QX7RT \r\n",
                  .cancelled = true},
        // 2
        ErrorCase{.name = "LockConflict", .kind = Kind::Db,
                  .text = "lock conflict on no wait transaction - deadlock - concurrent transaction number is 88",
                  .code = 335544345, .dialogs = {{"Edit Conflict", kOk, W, kEditConflictLines}}, .log = {"@db"}},
        ErrorCase{.name = "UpdateConflict", .kind = Kind::Db,
                  .text = "deadlock - update conflicts with concurrent update - concurrent transaction number is 91",
                  .code = 335544336,
                  .dialogs = {{"Record Version Superceded", kOk, E,
                               {"Someone else has already saved their work on this record",
                                "and it is different to the way it was when you opened it.", "You must: ",
                                "   refresh your view on this record before attempting to make changes."}}},
                  .log = {"@db"}},
        // 3a
        ErrorCase{.name = "ReadPermissionOkEnds", .kind = Kind::Db,
                  .text = "no permission for SELECT access to TABLE CUSTID - Effective user is TOLVAR_GUEST",
                  .code = 335544352, .dialogs = {{"Permissions Error", kOk, E, kReadPermissionLines}},
                  .log = {"@db"}, .terminations = 1},
        ErrorCase{.name = "ReadPermissionOldText", .kind = Kind::Db,
                  .text = "no permission for read/select access to TABLE CUSTID", .code = 335544352,
                  .dialogs = {{"Permissions Error", kOk, E, kReadPermissionLines}}, .log = {"@db"},
                  .terminations = 1},
        ErrorCase{.name = "ReadPermissionClosedGoesOn", .kind = Kind::Db,
                  .text = "no permission for SELECT access to TABLE CUSTID", .code = 335544352,
                  .answers = {mrCancel, mrCancel},
                  .dialogs = {{"Permissions Error", kOk, E, kReadPermissionLines},
                              {"Database Error", kOk, E, kCommandFailedLines}},
                  .log = {"@db"}, .cursorResets = 1},
        // 3b
        ErrorCase{.name = "WritePermission", .kind = Kind::Db,
                  .text = "no permission for UPDATE access to TABLE ACTTALLY", .code = 335544352,
                  .dialogs = {{"Permissions Error", kOk, W, kWritePermissionLines}}, .log = {"@db"},
                  .cursorResets = 1},
        ErrorCase{.name = "InsertPermission", .kind = Kind::Db,
                  .text = "no permission for INSERT access to TABLE LSACTVNS", .code = 335544352,
                  .dialogs = {{"Permissions Error", kOk, W, kWritePermissionLines}}, .log = {"@db"},
                  .cursorResets = 1},
        ErrorCase{.name = "WritePermissionOldText", .kind = Kind::Db,
                  .text = "no permission for update/write access to TABLE ACTTALLY", .code = 335544352,
                  .dialogs = {{"Permissions Error", kOk, W, kWritePermissionLines}}, .log = {"@db"},
                  .cursorResets = 1},
        // 4
        ErrorCase{.name = "ClientTypeUnique", .kind = Kind::Db,
                  .text = "violation of PRIMARY or UNIQUE KEY constraint \"UNQ_WQJCLIENTTYPE\" on table "
                          "\"WQJCLIENTTYPE\" - Problematic key value is (\"CODE\" = 'A')",
                  .code = 335544665,
                  .dialogs = {{"ClientType Code", kOk, W,
                               {"Portfolio codes MUST be unique and this one is already used.",
                                "Please try again with a unique code."}}},
                  .log = {"@db"}, .cursorResets = 1},
        // 5
        ErrorCase{.name = "ValueOutOfRange", .kind = Kind::App, .text = "Value out of range", .answers = {mrCancel},
                  .dialogs = {{"Database Busy", kOk, E, {"The number you have entered", "is too large for this field."}}}},
        // 6
        ErrorCase{.name = "NotAValidInteger", .kind = Kind::App, .text = "'12a' is not a valid integer value"},
        ErrorCase{.name = "RequestExecuted", .kind = Kind::App,
                  .text = "The operation is not allowed when the request is executed"},
        ErrorCase{.name = "CannotConnectIsLogged", .kind = Kind::App,
                  .text = "Cannot connect to server on host 10.0.0.9", .log = {"@db"}},
        // 7
        ErrorCase{.name = "InvalidDate", .kind = Kind::App, .text = "'15.13.2023 00:00' is not a valid date and time",
                  .dialogs = {{"Invalid Data", kOk, W, {"Invalid date or time value", "Edits will be cancelled."}}},
                  .cursorResets = 1},
        // 7 closed: on to the activity log and a report that is kept from the mail
        ErrorCase{.name = "InvalidDateClosedReportedNotMailed", .kind = Kind::App,
                  .text = "'15.13.2023 00:00' is not a valid date and time", .answers = {mrCancel},
                  .dialogs = {{"Invalid Data", kOk, W, {"Invalid date or time value", "Edits will be cancelled."}}},
                  .log = {"@six"}, .cursorResets = 1, .reportFile = true},
        // 8
        ErrorCase{.name = "InvalidFloat", .kind = Kind::App, .text = "'7.1x' is not a valid floating point value",
                  .dialogs = {{"Invalid Data", kOk, W,
                               {"Invalid floating point value", "Use escape key to abandon changes."}}},
                  .cursorResets = 1},
        // 9
        ErrorCase{.name = "EscapeKey", .kind = Kind::App, .text = "Use escape key to abandon changes",
                  .dialogs = {{"Invalid Data", kOk, W,
                               {"Invalid date or time value", "Use escape key to abandon changes."}}},
                  .cursorResets = 1},
        // 10
        ErrorCase{.name = "ServerNotAvailableOk", .kind = Kind::Db,
                  .text = "Unable to complete network request to host \"10.0.0.9\".", .code = 335544721,
                  .dialogs = {{"Server Not Available", kOkExit, E, kServerLines}}, .log = {"@db"},
                  .cursorResets = 1},
        ErrorCase{.name = "ServerNotAvailableExit", .kind = Kind::Db,
                  .text = "Unable to complete network request to host \"10.0.0.9\".", .code = 335544721,
                  .answers = {mrCancel}, .dialogs = {{"Server Not Available", kOkExit, E, kServerLines}},
                  .log = {"@db"}, .terminations = 1},
        // 11
        ErrorCase{.name = "PasswordError", .kind = Kind::Db,
                  .text = "Your user name and password are not defined. Ask your database administrator to set up "
                          "a Firebird login.",
                  .code = 335544472,
                  .dialogs = {{"Password Error", kOkExit, E,
                               {"There a problem with your login....", "Your username or password are not valid,",
                                "OR your role is incorrectly selected.", "",
                                "Click OK to try again or Exit the Application", ""}}},
                  .log = {"@db"}, .cursorResets = 1},
        ErrorCase{.name = "PasswordErrorCapsLockExit", .kind = Kind::Db,
                  .text = "Your user name and password are not defined.", .code = 335544472, .answers = {mrCancel},
                  .capsLock = true,
                  .dialogs = {{"Password Error", kOkExit, E,
                               {"There a problem with your login....", "Your username or password are not valid,",
                                "OR your role is incorrectly selected.", "", "Your CAPS LOCK is ON",
                                "Click OK to try again or Exit the Application", ""}}},
                  .log = {"@db"}, .terminations = 1},
        // 12
        ErrorCase{.name = "OutOfResources", .kind = Kind::App, .text = "Out of system resources"},
        ErrorCase{.name = "AbstractError", .kind = Kind::Plain, .text = "Abstract Error"},
        ErrorCase{.name = "PrepareErrorIsLogged", .kind = Kind::Db,
                  .text = "Dynamic SQL Error - SQL error code = -206 - Column unknown - NOSUCH - At line 1, column 8",
                  .code = 335544569, .log = {"@db"}},
        // 13
        ErrorCase{.name = "InvalidBlobReportedNotMailed", .kind = Kind::Db, .text = "invalid BLOB ID",
                  .code = 335544329, .log = {"@db"}, .reportFile = true},
        // 14
        ErrorCase{.name = "DatasetReadonly", .kind = Kind::App, .text = "Dataset is readonly",
                  .dialogs = {{"No Permission", kOk, W,
                               {"You do not have permission", "To edit data under the current login.",
                                "[dataset readonly]"}}}},
        // 15
        ErrorCase{.name = "CannotEdit", .kind = Kind::App, .text = "Cannot Edit current Row",
                  .dialogs = {{"No Permission", kOk, W,
                               {"You do not have permission", "To edit data under the current login.",
                                "[no edit-no insert]"}}}},
        ErrorCase{.name = "CannotInsert", .kind = Kind::App, .text = "Cannot Insert a new Row",
                  .dialogs = {{"No Permission", kOk, W,
                               {"You do not have permission", "To edit data under the current login.",
                                "[no edit-no insert]"}}}},
        // 16
        ErrorCase{.name = "BusyFetching", .kind = Kind::App, .text = "dataset is busy fetching data"},
        ErrorCase{.name = "CurrentlyFetching", .kind = Kind::App, .text = "Dataset is currently fetching"},
        ErrorCase{.name = "DeletedObject", .kind = Kind::App,
                  .text = "Application made attempt to call method of already deleted object"},
        // 17
        ErrorCase{.name = "OtherErrorLoggedReportedMailed", .kind = Kind::Plain,
                  .text = "List index out of bounds (5) ", .log = {"@six"}, .cursorResets = 1, .reportFile = true,
                  .mailed = true},
        // An outside service that is away or not set up: one line naming it, no report, no dialog
        ErrorCase{.name = "OfflineServiceIsOneLine", .kind = Kind::Net,
                  .text = "GET https://nonexistent.invalid/api/callsign/ failed: Could not resolve host: "
                          "nonexistent.invalid (curl error 6)",
                  .log = {"ParksnPeaks is not available: GET https://nonexistent.invalid/api/callsign/ failed: Could "
                          "not resolve host: nonexistent.invalid (curl error 6)"},
                  .cursorResets = 1},
        ErrorCase{.name = "ErrorStatusIsOneLine", .kind = Kind::Service,
                  .text = "GET https://api.pota.app/program/parks/VK answered HTTP 503.",
                  .log = {"POTA is not available: GET https://api.pota.app/program/parks/VK answered HTTP 503."},
                  .cursorResets = 1},
        ErrorCase{.name = "NoPasswordIsOneLine", .kind = Kind::NotSetUp, .text = "its password is not set.",
                  .log = {"Update server is not set up: its password is not set."}, .cursorResets = 1},
        // A service's text never picks a rule meant for the database's texts.
        ErrorCase{.name = "ServiceTextMatchesNoOtherRule", .kind = Kind::Service,
                  .text = "Login failed: Value out of range",
                  .log = {"POTA is not available: Login failed: Value out of range"}, .cursorResets = 1},
        // 18: a refused value or any other error of one command ends that command only.
        ErrorCase{.name = "DuplicateValueEndsOnlyTheCommand", .kind = Kind::Db,
                  .text = "attempt to store duplicate value (visible to active transactions) in unique index "
                          "\"PK_CUSTID\"",
                  .code = 335544349, .dialogs = {{"Database Error", kOk, E, kCommandFailedLines}}, .log = {"@db"},
                  .cursorResets = 1},
        ErrorCase{.name = "CheckConstraintEndsOnlyTheCommand", .kind = Kind::Db,
                  .text = "Operation violates CHECK constraint CHK_TEST on view or table SPOTS - At trigger "
                          "'CHECK_1'",
                  .code = 335544558, .dialogs = {{"Database Error", kOk, E, kCommandFailedLines}}, .log = {"@db"},
                  .cursorResets = 1},
        ErrorCase{.name = "ClosedAfterAnIoErrorGoesOn", .kind = Kind::Db, .text = "I/O error during \"open\"",
                  .code = 335544344, .answers = {mrCancel},
                  .dialogs = {{"Database Error", kOk, E, kCommandFailedLines}}, .log = {"@db"}, .cursorResets = 1},
        ErrorCase{.name = "CodeOnlyInTheTextEndsOnlyTheCommand", .kind = Kind::App,
                  .text = "ISC ERROR CODE:335544517\n\nISC ERROR MESSAGE:\nexception 1 - E_KEPT - kept",
                  .dialogs = {{"Database Error", kOk, E, kCommandFailedLines}}, .log = {"@db"}, .cursorResets = 1},
        // 18: a lost connection keeps the way out of the program.
        ErrorCase{.name = "LostConnectionOkEnds", .kind = Kind::Db, .text = "connection lost to database",
                  .code = 335544741, .dialogs = {{"Database Error", kOk, E, kDatabaseErrorLines}}, .log = {"@db"},
                  .terminations = 1},
        ErrorCase{.name = "ConnectionShutdownOkEnds", .kind = Kind::Db, .text = "connection shutdown",
                  .code = 335544856, .dialogs = {{"Database Error", kOk, E, kDatabaseErrorLines}}, .log = {"@db"},
                  .terminations = 1},
        ErrorCase{.name = "ReadErrorOkEnds", .kind = Kind::Db,
                  .text = "Error reading data from the connection.", .code = 335544726,
                  .dialogs = {{"Database Error", kOk, E, kDatabaseErrorLines}}, .log = {"@db"}, .terminations = 1},
        ErrorCase{.name = "DatabaseShutdownOkEnds", .kind = Kind::Db, .text = "database /data/tolvar.fdb shutdown",
                  .code = 335544528, .dialogs = {{"Database Error", kOk, E, kDatabaseErrorLines}}, .log = {"@db"},
                  .terminations = 1},
        ErrorCase{.name = "LostConnectionClosedGoesOn", .kind = Kind::Db, .text = "connection lost to database",
                  .code = 335544741, .answers = {mrCancel},
                  .dialogs = {{"Database Error", kOk, E, kDatabaseErrorLines}}, .log = {"@db"}, .cursorResets = 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The notify function clears handle for any text that contains one of the 23 listed fragments, so
// those errors are kept from reports. The three control texts stay handled: an unlisted error
// code, an unlisted message, and "login failed" in lower case, which shows the match is
// case-sensitive.
TEST_F(AppExceptionFixture, ExpectedErrorsAreKeptFromReports)
{
    const QStringList expected{
        "ISC ERROR CODE:335544329", "ISC ERROR CODE:335544352", "ISC ERROR CODE:335544472",
        "ISC ERROR CODE:335544721", "ISC ERROR CODE:335544336", "ISC ERROR CODE:335544345",
        "ISC ERROR CODE:335544569", "Cannot Edit current Row", "Cannot Insert a new Row",
        "Application made attempt to call method of already deleted object", "is not a valid date and time",
        "is not a valid integer value", "Use escape key to abandon changes", "dataset is busy fetching data",
        "Dataset is currently fetching", "Login failed", "Value out of range", "Dataset is readonly",
        "Out of system resources", "is not a valid floating point value", "Abstract Error",
        "The operation is not allowed when the request is executed", "Cannot connect to server on host"};
    // Fails if an entry is added or dropped without the count being updated.
    ASSERT_EQ(expected.size(), 23);
    for (const QString &t : expected) {
        bool handle = true;
        // Surrounding text on both sides shows a fragment is matched anywhere in the message, not
        // only as the whole text.
        EurekaLogV71ExceptionNotify(QStringLiteral("before ") + t + QStringLiteral(" after"), handle);
        EXPECT_FALSE(handle) << t.toStdString();
    }
    for (const QString &t : {QStringLiteral("List index out of bounds (5)"), QStringLiteral("ISC ERROR CODE:335544349"),
                             QStringLiteral("login failed")}) {
        // Starting from false shows the function sets handle to true, rather than leaving it as it
        // was.
        bool handle = false;
        EurekaLogV71ExceptionNotify(t, handle);
        EXPECT_TRUE(handle) << t.toStdString();
    }
}

// Once the reporter is switched off, an unexpected error still writes the six-line banner, but no
// report file and no mail.
TEST_F(AppExceptionFixture, NoReportAfterTheReporterIsSwitchedOff)
{
    setEurekaLogOff();
    AppException(std::runtime_error("List index out of bounds (1)"));
    crashReporter().waitForMails();
    EXPECT_EQ(log.lines(), sixLines("List index out of bounds (1)"));
    EXPECT_TRUE(reportFiles().isEmpty());
    EXPECT_EQ(s_peer->messages().size(), mailsBefore);
}

TEST_F(AppExceptionFixture, SecretsNeverReachTheReportOrTheMail)
{
    const QString key = settings().srPnpAPIKey;
    // A plain runtime_error carries the key, so masking must apply to any error text that reaches
    // the report, not only to service errors.
    AppException(std::runtime_error(("Request to /api/spots?key=" + key + " failed").toStdString()));
    crashReporter().waitForMails();
    const QStringList files = reportFiles();
    ASSERT_EQ(files.size(), 1);
    QFile f(QDir(settings().srDataDir).filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray report = f.readAll();
    EXPECT_FALSE(report.contains(key.toUtf8()));
    // Only the key itself is replaced; "key=" and " failed" around it stay.
    EXPECT_TRUE(report.contains("key=*** failed"));
    const auto mails = s_peer->messages();
    ASSERT_EQ(mails.size(), mailsBefore + 1);
    EXPECT_FALSE(mails.last().raw.contains(key.toUtf8()));
}

// eureka is the value given to the send-method setting; mailed says whether the SMTP peer should
// receive a message.
struct MethodCase
{
    const char *name;
    int eureka;
    bool mailed;
};

void PrintTo(const MethodCase &c, std::ostream *os)
{
    *os << c.name;
}

class CrashReportMethod : public AppExceptionFixture, public ::testing::WithParamInterface<MethodCase>
{
};

// A report file is written whatever the setting. The value 1 hands the report to the mail program,
// 2 and an unrecognised value such as 7 send by SMTP, and 0 sends nothing.
TEST_P(CrashReportMethod, SendMethodFollowsTheSetting)
{
    const MethodCase &c = GetParam();
    // Works on a copy, so the settings for the whole test stay unchanged.
    TSettings s = settings();
    s.irEurekaEmail = c.eureka;
    configureCrashReporter(s);
    int handedToMailProgram = 0;
    // The stub stands in for the desktop's mail program, so no outside program runs. It is cleared
    // afterwards so later tests use the default.
    crashReporter().setMailProgram([&](const MailMessage &) { ++handedToMailProgram; });
    AppException(std::runtime_error("Access violation at address 0"));
    crashReporter().waitForMails();
    crashReporter().setMailProgram({});
    EXPECT_EQ(reportFiles().size(), 1);
    EXPECT_EQ(s_peer->messages().size() - mailsBefore, c.mailed ? 1 : 0);
    EXPECT_EQ(handedToMailProgram, c.eureka == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashReportMethod,
                         ::testing::Values(MethodCase{"None", 0, false}, MethodCase{"MailProgram", 1, false},
                                           MethodCase{"Smtp", 2, true},
                                           MethodCase{"OtherValueKeepsSmtp", 7, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sending by the built-in mail account while none is set up (the usual case): the report
// stays in its file, one line says so, and no "could not be sent" box appears.
TEST_F(AppExceptionFixture, WithoutAMailAccountTheReportIsKeptAndOneLineSaysSo)
{
    // An empty host and an empty login each mean no mail account; both are tried in one test.
    for (const char *empty : {"host", "login"}) {
        SCOPED_TRACE(empty);
        TSettings s = settings();
        if (QByteArray(empty) == "host")
            s.srSMTPHost.clear();
        else
            s.srSMTPLogin.clear();
        s.irEurekaEmail = 2;
        configureCrashReporter(s);
        log.clear();
        // A fresh ScriptedDialogs drops any messages and dialogs from the earlier pass.
        dialogs = ScriptedDialogs();
        // The data folder keeps the first pass's report, so the new file is found as the one not
        // listed before.
        const QStringList before = reportFiles();
        AppException(std::runtime_error("List index out of bounds (7)"));
        crashReporter().waitForMails();
        QCoreApplication::processEvents();
        const QStringList files = reportFiles();
        ASSERT_EQ(files.size(), before.size() + 1);
        QString added;
        for (const QString &f : files)
            if (!before.contains(f))
                added = f;
        // The log line names the file with native separators, so the expected path is built the
        // same way.
        const QString path = QDir::toNativeSeparators(QDir(settings().srDataDir).filePath(added));
        EXPECT_EQ(log.lines(), sixLines("List index out of bounds (7)")
                                   + QStringList{QStringLiteral("The error report was not sent (no mail account is set up "
                                                                "to send it); it is kept in ")
                                                 + path});
        // A missing account must not open a "could not be sent" box; the one log line is the only
        // notice.
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dialogs.dialogs.isEmpty());
        EXPECT_EQ(s_peer->messages().size(), mailsBefore);
    }
}

// "Use Email Client" with a desktop whose mail program refuses the report: the user is told
// in a message box and in the activity log, not only in a log line.
TEST_F(AppExceptionFixture, AReportTheMailProgramRefusesIsShown)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile fake(bin.filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho 'xdg-email: no method available for opening mailto:' >&2\nexit 3\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // ':' is the Unix PATH separator, so this test assumes a Unix-like platform.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

    TSettings s = settings();
    s.irEurekaEmail = 1;
    configureCrashReporter(s);
    AppException(std::runtime_error("List index out of bounds (3)"));
    crashReporter().waitForMails();
    // PATH is restored right after the wait, before any assertion can end the test early.
    qputenv("PATH", oldPath);
    // Events are processed before the checks, so a failure notice delivered through the event loop
    // is counted.
    QCoreApplication::processEvents();

    // The program's stderr text is appended to the message. The same text must appear once as a
    // message box and once as a log line after the banner.
    const QString told =
        QStringLiteral("The error report could not be sent: The desktop's mail program did not take the report: "
                       "xdg-email: no method available for opening mailto:");
    EXPECT_EQ(dialogs.messages, QStringList{told});
    EXPECT_EQ(log.lines(), sixLines(QStringLiteral("List index out of bounds (3)")) + QStringList{told});
    EXPECT_EQ(s_peer->messages().size(), mailsBefore);
}

// With no hook of the windows, the Caps Lock line follows the platform's keyboard state.
TEST_F(AppExceptionFixture, TheCapsLockLineFollowsThePlatformsKeyboardState)
{
    // No capsLockOn hook is set, so the handler has to fall back to the platform's keyboard state.
    AppExceptionHooks hooks;
    hooks.terminate = [this] { ++terminations; };
    hooks.restoreCursor = [this] { ++cursorResets; };
    setAppExceptionHooks(hooks);
    for (const bool on : {true, false}) {
        // The keyboard source is replaced for each pass, so both states are seen without a real
        // keyboard.
        setKeyboardCapsLockSource([on] { return on; });
        dialogs.dialogs.clear();
        AppException(DbError(335544472, QStringLiteral("Your user name and password are not defined.")));
        ASSERT_EQ(dialogs.dialogs.size(), 1);
        EXPECT_EQ(dialogs.dialogs.first().lines.contains(QStringLiteral("Your CAPS LOCK is ON")), on);
        // Seven lines with Caps Lock on and six without, matching the two PasswordError rows of
        // the table.
        EXPECT_EQ(dialogs.dialogs.first().lines.size(), on ? 7 : 6);
    }
    // Clearing the source makes keyboardCapsLockOn() read the platform again.
    setKeyboardCapsLockSource({});
    // The tests run on the offscreen platform, which tells no keyboard state: off.
    EXPECT_FALSE(keyboardCapsLockOn());
}

// Errors raised by a real embedded Firebird reach the right step.
class AppExceptionRealDatabase : public AppExceptionFixture
{
protected:
    // The temporary database is made after the base SetUp. Its parameters are kept so each
    // connection can change only the user.
    void SetUp() override
    {
        AppExceptionFixture::SetUp();
        db = std::make_unique<TempDb>();
        params = db->params();
    }
    void TearDown() override
    {
        // Both named connections are closed before the base TearDown detaches the dialogs and log.
        closeDatabase(QStringLiteral("errors-owner"));
        closeDatabase(QStringLiteral("errors-guest"));
        AppExceptionFixture::TearDown();
    }
    // Runs the statement and hands its error to the handler; false when it did not fail.
    bool failAndHandle(const QString &connection, const QString &user, const QString &sql)
    {
        // Copies the parameters and swaps the user, so the guest and owner connections differ only
        // in their login.
        DbParams p = params;
        p.user = user;
        QSqlDatabase db = openDatabase(connection, p);
        try {
            // The catch shows that a failing exec throws DbError; any other outcome returns false
            // below.
            DbQuery q(db);
            q.exec(sql);
        } catch (const DbError &e) {
            // The raw message is kept for the tests to compare with dialog and log text.
            lastError = e.message();
            AppException(e);
            return true;
        }
        return false;
    }

    std::unique_ptr<TempDb> db;
    DbParams params;
    QString lastError;
};

TEST_F(AppExceptionRealDatabase, SelectWithoutRightsIsTheReadPermissionDialog)
{
    // The guest's SELECT takes the read-permission path: one dialog, one termination and one log
    // line starting with the error code.
    ASSERT_TRUE(failAndHandle(QStringLiteral("errors-guest"), QStringLiteral("TOLVAR_GUEST"),
                              QStringLiteral("SELECT DBVERSION FROM CUSTID")));
    EXPECT_TRUE(lastError.contains(QStringLiteral("ISC ERROR CODE:335544352"))) << lastError.toStdString();
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.first().caption, QStringLiteral("Permissions Error"));
    EXPECT_EQ(dialogs.dialogs.first().lines, kReadPermissionLines);
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Database error: ISC ERROR CODE:335544352")));
}

TEST_F(AppExceptionRealDatabase, UpdateWithoutRightsIsTheWritePermissionDialog)
{
    // An UPDATE without rights takes the write-permission path: one dialog and a log line, but the
    // program is not terminated.
    ASSERT_TRUE(failAndHandle(QStringLiteral("errors-guest"), QStringLiteral("TOLVAR_GUEST"),
                              QStringLiteral("UPDATE ACTTALLY SET PNAME = 'x'")));
    ASSERT_EQ(dialogs.dialogs.size(), 1) << lastError.toStdString();
    EXPECT_EQ(dialogs.dialogs.first().caption, QStringLiteral("Permissions Error"));
    EXPECT_EQ(dialogs.dialogs.first().lines, kWritePermissionLines);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(AppExceptionRealDatabase, PrepareErrorIsNeverSilent)
{
    // A statement that fails to prepare shows no dialog, but it is logged with the column name
    // from the message.
    ASSERT_TRUE(failAndHandle(QStringLiteral("errors-owner"), params.user,
                              QStringLiteral("SELECT NOSUCHCOLUMN FROM CUSTID")));
    EXPECT_TRUE(lastError.contains(QStringLiteral("ISC ERROR CODE:335544569"))) << lastError.toStdString();
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("NOSUCHCOLUMN"))) << log.lines().first().toStdString();
}

// A value the database refuses ends the command with its message; the program carries on.
TEST_F(AppExceptionRealDatabase, ARefusedValueIsTheDatabaseErrorDialogAndTheProgramCarriesOn)
{
    ASSERT_TRUE(failAndHandle(QStringLiteral("errors-owner"), params.user,
                              QStringLiteral("INSERT INTO CUSTID (ID, DBVERSION) VALUES (1, 99)")));
    ASSERT_EQ(dialogs.dialogs.size(), 1) << lastError.toStdString();
    EXPECT_EQ(dialogs.dialogs.first().caption, QStringLiteral("Database Error"));
    EXPECT_EQ(dialogs.dialogs.first().lines.value(2), lastError);
    EXPECT_EQ(dialogs.dialogs.first().lines.value(3), QStringLiteral("The command could not be completed."));
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(log.lines().size(), 1);
}

} // namespace
