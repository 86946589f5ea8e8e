#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The help contexts the program opens. Each has a page of the HTML help folder "help"
// beside the program: "<context>.html", the contents "index.html".
namespace HelpContext {
inline constexpr int Contents = 0;
inline constexpr int PathsAndSettings = 1070; // Preferences, "Paths && Settings"
inline constexpr int SpotBuilder = 1392;
inline constexpr int WhatsNew = 1398;
inline constexpr int ContactRecords = 1399;      // tally sheet, SOTA log, contact history
inline constexpr int ParksAdministration = 1405; // also the park notes
inline constexpr int ParkList = 1406;
inline constexpr int MergedSpots = 1431;
inline constexpr int ActivationHistory = 1433;
} // namespace HelpContext

struct HelpPage
{
    int context; // kNoHelpContext for a page reached only by name or by a link
    const char *file;
    const char *title; // the page's <title>
};

inline constexpr int kNoHelpContext = -1;

// The pages reached by name: the log naming rules and the park-list update tutorial.
inline constexpr char kLogFileNamesPage[] = "log-file-names.html";
inline constexpr char kParkListUpdatesPage[] = "park-list-updates.html";

// Every page of the help folder: one per context, then the pages reached by name.
const QList<HelpPage> &helpPages();

// The page of a context; empty for a context the table does not hold.
QString helpPageFile(int context);

// The help folder beside the program (`exeDir` is the program's folder).
QString helpFolder(const QString &exeDir);

// Opens a page of the help folder in the browser. A missing page is reported in the activity
// log instead ("Help page not found: " and its path); false then, or when nothing took it.
bool openHelpPage(const QString &exeDir, const QString &file);
bool openHelpContext(const QString &exeDir, int context);

// The help service of every window: the page of a context from the help folder beside the
// running program. A window needs no owner to reach it.
bool showHelp(int context);

// The address of a shipped page, for links shown to the user.
QUrl helpPageUrl(const QString &exeDir, const QString &file);
