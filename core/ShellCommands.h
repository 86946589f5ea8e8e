#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

struct TSettings;
struct UpdateServerConfig;

// The main window's commands as data: each menu entry once, in menu order, with its object
// name, caption, shortcut and whether it is shown. The window builds its menus and tool bar
// from this table and binds handlers to the object names.

enum class ShellMenu { File, FileImport, FileExport, FileUserAdmin, Edit, View, Reports, Help };

struct ShellCommand
{
    QString objectName; // "-" for a separator
    ShellMenu menu;
    QString caption;    // "&" marks the accelerator
    QString shortcut;   // portable QKeySequence text ("Alt+O"); empty: none
    bool hidden = false;
    // Still allowed while a long loop runs: it starts no work that could collide with it.
    bool allowedWhileBusy = false;
    QString hint;
};

const QList<ShellCommand> &shellCommands();
const ShellCommand *findShellCommand(const QString &objectName);

// Top-level menus and submenus: object name and caption.
struct ShellMenuDef
{
    ShellMenu menu;
    QString objectName;
    QString caption;
    bool hidden = false;
};
const QList<ShellMenuDef> &shellMenus();

// The tool bar's buttons, in order (object names of commands).
const QStringList &toolBarCommands();

// The activity log's starting text.
QStringList activityLogHelpText();

// "CALLSIGN" in any case replaced by the callsign; an empty callsign leaves the line alone.
QString substituteCallsign(const QString &line, const QString &callSign);

QString hyphens(int count);

// The lines of window creation when the program version is not checked.
QStringList noAppCheckLines();
// The reminder when the park list is not checked at start.
QStringList parkCheckReminderLines(const QString &programPrefix);
// What the mail worker reports: just before the send, and after a successful one.
QStringList mailSendingLines();
// The line that the updated list went live only when it did (an upload with the publisher's
// account), and only for the callsigns of MyCallSignArray.
QStringList mailSentLines(const QString &callSign, bool listPublished = false);
// The analysis commands are shown for these callsigns (the setting srAnalysisCallSigns).
bool isAnalysisCallSign(const QString &callSign);
// `callSigns` separated by commas; case does not matter.
bool isAnalysisCallSign(const QString &callSign, const QString &callSigns);
bool isPrivilegedCallSign(const QString &callSign);

// True when `computerName` is one of the comma-separated names (exact, case-sensitive).
bool isNamedComputer(const QString &computerName, const QString &names);

// The web page a command opens; an invalid URL when the site's address is not set.
QUrl webPageUrl(const QString &site, const QString &path);

// The update server as the settings describe it (its password comes from the keyring).
UpdateServerConfig updateServerConfig(const TSettings &s);

// The text with leading and trailing blanks and control characters removed.
QString trimControls(const QString &text);

// The program version check: fetches TolvarVersion.txt into `dataDir` (removed again),
// puts its text into `serverBuild` and answers true when it is a newer build than `ownBuild`,
// both trimmed of blanks and control characters (compareBuilds). Any failure (no server
// configured, no connection, no file) answers false; nothing is shown or logged. Blocks the
// calling thread.
bool UpDateAvailable(const UpdateServerConfig &server, const QString &dataDir, const QString &ownBuild,
                     QString &serverBuild);

// The same check, saying why it got no answer: `failure` is the cause (empty when the server
// answered) and `stopped` tells a transfer the user stopped.
struct UpdateCheck
{
    bool available = false;
    QString failure;
    bool stopped = false;
};
UpdateCheck checkForUpdate(const UpdateServerConfig &server, const QString &dataDir, const QString &ownBuild,
                           QString &serverBuild);
