/*
 * Maps help contexts to the pages of the help folder beside the program and opens them in the
 * browser. helpPages holds the one table, and helpPageFile searches it by context. openHelpContext
 * falls back to "<context>.html" for a context the table lacks. openHelpPage checks that the file
 * exists before handing it to openLocalFile, and showHelp takes the program folder from the
 * settings.
 */
#include "core/HelpPages.h"

#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/Reg.h"

#include <QDir>
#include <QFileInfo>

const QList<HelpPage> &helpPages()
{
    static const QList<HelpPage> pages = {
        {HelpContext::Contents, "index.html", "Help Contents"},
        {HelpContext::PathsAndSettings, "1070.html", "Preferences: Paths & Settings"},
        {HelpContext::SpotBuilder, "1392.html", "Spot Builder"},
        {HelpContext::WhatsNew, "1398.html", "What's New"},
        {HelpContext::ContactRecords, "1399.html", "Contact Records: Tally Sheet, SOTA QSO History, QSO History"},
        {HelpContext::ParksAdministration, "1405.html", "Parks Administration and Park Notes"},
        {HelpContext::ParkList, "1406.html", "Park Listing/Pairing"},
        {HelpContext::MergedSpots, "1431.html", "Merged Spots"},
        {HelpContext::ActivationHistory, "1433.html", "Activation History"},
        {kNoHelpContext, kLogFileNamesPage, "Log File Names"},
        {kNoHelpContext, kParkListUpdatesPage, "Keep the Parks List up-to-date"},
    };
    return pages;
}

QString helpPageFile(int context)
{
    // Every page reached by name shares kNoHelpContext, so the search must not return the first of
    // them.
    if (context == kNoHelpContext)
        return {};
    for (const HelpPage &p : helpPages())
        if (p.context == context)
            return QString::fromLatin1(p.file);
    return {};
}

QString helpFolder(const QString &exeDir)
{
    return QDir(exeDir).filePath(QStringLiteral("help"));
}

QUrl helpPageUrl(const QString &exeDir, const QString &file)
{
    return QUrl::fromLocalFile(QDir(helpFolder(exeDir)).filePath(file));
}

bool openHelpPage(const QString &exeDir, const QString &file)
{
    const QString path = QDir(helpFolder(exeDir)).filePath(file);
    // The page is checked here so that a missing one is logged with its full path instead of being
    // handed to the desktop; context 2000 logs a path ending in help/2000.html.
    if (file.isEmpty() || !QFileInfo(path).isFile()) {
        activityLog().append(QStringLiteral("Help page not found: ") + path);
        return false;
    }
    return openLocalFile(path, QStringLiteral("help page"));
}

bool openHelpContext(const QString &exeDir, int context)
{
    const QString file = helpPageFile(context);
    // An unknown context names the page it would have had, so that the log says what is missing.
    return openHelpPage(exeDir, file.isEmpty() ? QString::number(context) + QStringLiteral(".html") : file);
}

bool showHelp(int context)
{
    return openHelpContext(settings().srExeDir, context);
}
