// The help folder: every help context the program opens has its page, shipped in the source
// tree and copied beside the built program; the pages' links lead to pages that are there.
#include "SeamFakes.h"
#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/HelpPages.h"
#include "core/Reg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString programFolder()
{
    return QFileInfo(QStringLiteral(TOLVAR_PROGRAM)).absolutePath();
}

QString read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(HelpPages, EveryContextHasItsPageInTheSourceAndBesideTheProgram)
{
    const QList<int> contexts = {HelpContext::Contents, HelpContext::PathsAndSettings, HelpContext::SpotBuilder,
                                 HelpContext::WhatsNew, HelpContext::ContactRecords,   HelpContext::ParksAdministration,
                                 HelpContext::ParkList, HelpContext::MergedSpots,      HelpContext::ActivationHistory};
    for (int context : contexts)
        EXPECT_FALSE(helpPageFile(context).isEmpty()) << context;
    EXPECT_EQ(helpPageFile(HelpContext::Contents), QStringLiteral("index.html"));
    EXPECT_TRUE(helpPageFile(4242).isEmpty());

    QSet<int> seenContexts;
    QSet<QString> seenFiles;
    for (const HelpPage &p : helpPages()) {
        const QString file = QString::fromLatin1(p.file);
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(seenFiles.contains(file));
        seenFiles.insert(file);
        if (p.context != kNoHelpContext) {
            EXPECT_FALSE(seenContexts.contains(p.context));
            seenContexts.insert(p.context);
            EXPECT_EQ(helpPageFile(p.context), file);
        }
        const QString source = read(QDir(QStringLiteral(TOLVAR_HELP_SOURCE_DIR)).filePath(file));
        const QString shipped = read(QDir(helpFolder(programFolder())).filePath(file));
        ASSERT_FALSE(source.isEmpty());
        EXPECT_EQ(shipped, source);
        const QString title =
            QStringLiteral("<title>") + QString::fromUtf8(p.title).toHtmlEscaped() + QStringLiteral("</title>");
        EXPECT_TRUE(source.contains(title)) << title.toStdString();
    }
    EXPECT_EQ(seenContexts, QSet<int>(contexts.begin(), contexts.end()));
    EXPECT_TRUE(seenFiles.contains(QString::fromLatin1(kLogFileNamesPage)));
    EXPECT_TRUE(seenFiles.contains(QString::fromLatin1(kParkListUpdatesPage)));
}

// No page is shipped that the table does not know, and no link leads nowhere.
TEST(HelpPages, ShippedPagesAreInTheTableAndTheirLinksResolve)
{
    const QDir folder(helpFolder(programFolder()));
    QSet<QString> known;
    for (const HelpPage &p : helpPages())
        known.insert(QString::fromLatin1(p.file));
    const QStringList pages = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
    EXPECT_EQ(QSet<QString>(pages.begin(), pages.end()), known);

    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (const QString &page : pages) {
        const QString text = read(folder.filePath(page));
        for (auto m = href.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://")))
                continue;
            ++links;
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString anchor = target.section(QLatin1Char('#'), 1);
            const QString linked = file.isEmpty() ? page : file;
            ASSERT_TRUE(folder.exists(linked)) << page.toStdString() << " -> " << target.toStdString();
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(read(folder.filePath(linked)).contains(QStringLiteral("id=\"") + anchor + QLatin1Char('"')))
                    << page.toStdString() << " -> " << target.toStdString();
            }
        }
    }
    EXPECT_GT(links, pages.size()); // every page leads somewhere
}

// Each context opens its page beside the program in the browser; an unknown one says what is
// missing and opens nothing.
TEST(HelpPages, EachContextOpensItsShippedPage)
{
    RecordingUrlOpener urls;
    MemoryActivityLog log;
    setUrlOpener(&urls);
    setActivityLog(&log);
    for (const HelpPage &p : helpPages()) {
        urls.urls.clear();
        const QString file = QString::fromLatin1(p.file);
        if (p.context != kNoHelpContext)
            EXPECT_TRUE(openHelpContext(programFolder(), p.context)) << p.file;
        else
            EXPECT_TRUE(openHelpPage(programFolder(), file)) << p.file;
        EXPECT_EQ(urls.urls, QList<QUrl>{QUrl::fromLocalFile(QDir(helpFolder(programFolder())).filePath(file))});
    }
    EXPECT_TRUE(log.lines().isEmpty());

    urls.urls.clear();
    EXPECT_FALSE(openHelpContext(programFolder(), 4242));
    EXPECT_TRUE(urls.urls.isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Help page not found: ") +
                                       QDir(helpFolder(programFolder())).filePath(QStringLiteral("4242.html"))});
    setActivityLog(nullptr);
    setUrlOpener(nullptr);
}

// The README names every value an administrator may set, each followed closely by its default,
// so that a mirror, a proxy or a test server can be set up without reading the source.
TEST(HelpPages, ReadmeListsEveryAdministratorSettingWithItsDefault)
{
    const QString readme = read(QDir(QStringLiteral(TOLVAR_HELP_SOURCE_DIR)).filePath(QStringLiteral("../README.md")));
    ASSERT_FALSE(readme.isEmpty());
    const QList<std::pair<QString, QString>> values = administratorSettings();
    ASSERT_FALSE(values.isEmpty());
    for (const auto &[name, def] : values) {
        SCOPED_TRACE(name.toStdString());
        const QString quoted = QLatin1Char('`') + name + QLatin1Char('`');
        EXPECT_TRUE(readme.contains(quoted));
        if (def.isEmpty())
            continue;
        // Some mention of the name has its default within the next few lines.
        bool found = false;
        for (qsizetype at = readme.indexOf(quoted); at >= 0 && !found; at = readme.indexOf(quoted, at + 1))
            found = readme.mid(at, 300).contains(def);
        EXPECT_TRUE(found) << def.toStdString();
    }
}
