// The About window offscreen: its texts and build string, its links through the recording URL
// opener, and the main window's Help command that shows it modally and frees it.
#include "FakeToolWindows.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "WindowLayout.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "core/ui/About.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/ui/Splsh.h"
#include "core/vexaConst.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// The maker's address that SetUp stores in the settings; the InternetLinkLabel text and the
// expected URLs of the maker's links below are built from it.
const QString kMakerSite = QStringLiteral("https://maker.example.org");

// Fixture for every About test: it sends each URL the window opens to a recorder instead of the
// desktop, and it gives the settings a known maker's address before any TAboutBox is built.
class About : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any window exists, so every click on a link during the test is recorded
        // in `urls` and nothing is opened.
        setUrlOpener(&urls);
        // TAboutBox reads this address when it fills the link label, so it has to be set before
        // the box is constructed in the test body.
        settings().srMakerWebSite = kMakerSite;
    }
    // `urls` is a member that is destroyed after TearDown, so the opener is reset here to keep the
    // global from pointing at a dead recorder.
    void TearDown() override { setUrlOpener(nullptr); }

    // Looks a child widget up by its objectName. A missing widget records a non-fatal failure that
    // names it, and the pointer is returned as found.
    template<class W>
    W *child(const TAboutBox &box, const char *name)
    {
        W *w = box.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The label's text colour is the WindowText role of its palette; the link tests read hover and
    // visited states from this colour alone.
    static QColor linkColor(QLabel *link) { return link->palette().color(QPalette::WindowText); }
    // Sends a synthetic Enter event straight to the widget, so hover changes can be tested
    // offscreen without moving a real mouse.
    static void enter(QWidget *w)
    {
        QEvent e(QEvent::Enter);
        QApplication::sendEvent(w, &e);
    }

    SettingsSandbox box;
    // Collects every URL passed to openUrl, in order; the tests compare `urls.urls` against the
    // URLs they expect.
    RecordingUrlOpener urls;
};

TEST_F(About, CaptionTextsHintsAndTheBuildString)
{
    TAboutBox about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "About Tolvar Converter");
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(child<QWidget>(about, "Panel1")->palette().color(QPalette::Window), QColor(255, 255, 255));

    // The link label shows kMakerSite because SetUp stored it, and the version label must match
    // the build string that the build passes in as a macro.
    const QPair<const char *, QString> texts[] = {
        {"ProductName", QStringLiteral("Tolvar Converter")},
        {"WebsiteLabel", QStringLiteral("Website address")},
        {"VersionNumber", QStringLiteral(TOLVAR_EXPECTED_BUILD_STRING)},
        {"InternetLinkLabel", kMakerSite},
    };
    for (const auto &[name, text] : texts)
        EXPECT_EQ(child<QLabel>(about, name)->text(), text) << name;

    const QPair<const char *, const char *> hints[] = {
        {"Image4", "click for vexa Website"},
        {"Image5", "click for IBObjects Website"},
        {"Image6", "click for Firebird Website"},
    };
    // The three images act as links: each needs its hint and the pointing-hand cursor.
    for (const auto &[name, hint] : hints) {
        QLabel *image = child<QLabel>(about, name);
        EXPECT_EQ(image->toolTip(), QString::fromLatin1(hint)) << name;
        EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor) << name;
    }

    QPushButton *ok = child<QPushButton>(about, "OKButton");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    // The box was only shown, not run with exec, yet clicking OK still hides it and leaves
    // Accepted as its result.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// One link test: the objectName of the widget to click and the exact URL that click must open.
struct LinkCase
{
    const char *widget;
    const char *url;
};

// Makes googletest print only the widget name when it shows a failing parameter.
void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.widget;
}

class AboutLinks : public About, public ::testing::WithParamInterface<LinkCase>
{
};

// Each link opens its site once; from then on the link label shows the visited colour
// wherever the mouse goes except over the label itself.
TEST_P(AboutLinks, OpensItsSiteAndTheLabelTakesTheVisitedColour)
{
    // Link label colours: (0,0,128) before any visit, (128,0,128) while the mouse is over it, and
    // (0,0,255) once any link has been visited.
    const LinkCase &c = GetParam();
    TAboutBox about;
    about.show();
    QLabel *link = child<QLabel>(about, "InternetLinkLabel");
    QWidget *panel = child<QWidget>(about, "Panel1");
    const QColor design(0, 0, 128);
    EXPECT_EQ(linkColor(link), design);
    enter(link);
    EXPECT_EQ(linkColor(link), QColor(128, 0, 128));
    enter(panel);
    EXPECT_EQ(linkColor(link), design);

    QTest::mouseClick(child<QLabel>(about, c.widget), Qt::LeftButton);
    // Each click opens exactly one URL; the ASSERT stops the test before urls[0] is read from an
    // empty list.
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toString(), QString::fromLatin1(c.url));

    // The visited colour comes from a click on any of the four widgets, not only on the link label
    // itself.
    EXPECT_EQ(linkColor(link), QColor(0, 0, 255));
    enter(link);
    EXPECT_EQ(linkColor(link), QColor(128, 0, 128));
    // The link is entered again after each leave, so every leave starts from the hover colour.
    for (const char *leaveTo : {"Panel1", "MakerLine"}) {
        enter(child<QWidget>(about, leaveTo));
        EXPECT_EQ(linkColor(link), QColor(0, 0, 255)) << leaveTo;
        enter(link);
    }
}

// Two cases point at the maker's site and two at fixed outside sites. The test names are built
// from the widget names, which are valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, AboutLinks,
                         ::testing::Values(LinkCase{"InternetLinkLabel", "https://maker.example.org/?p=267"},
                                           LinkCase{"Image4", "https://maker.example.org/"},
                                           LinkCase{"Image5", "https://www.ibobjects.com/"},
                                           LinkCase{"Image6", "https://firebirdsql.org/"}),
                         [](const auto &info) { return std::string(info.param.widget); });

// Without a maker's address the maker's links lead to the help shipped with the program; the
// others still open their sites.
TEST_F(About, NoMakersAddressLeadsToTheShippedHelp)
{
    // A scratch program folder holding an empty help/index.html stands in for the help that ships
    // with the program.
    QTemporaryDir exeDir;
    ASSERT_TRUE(QDir(exeDir.path()).mkpath(QStringLiteral("help")));
    const QString index = exeDir.filePath(QStringLiteral("help/index.html"));
    QFile page(index);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // The old program folder is kept and restored at the end, so later tests see the settings as
    // they were.
    const QString oldExeDir = settings().srExeDir;
    settings().srExeDir = exeDir.path();
    // An empty maker's address changes the link label's text and sends both maker links to the
    // local help page.
    settings().srMakerWebSite.clear();
    {
        TAboutBox about;
        about.show();
        EXPECT_EQ(child<QLabel>(about, "InternetLinkLabel")->text(), QStringLiteral("Help Contents"));
        for (const char *name : {"InternetLinkLabel", "Image4"})
            QTest::mouseClick(child<QLabel>(about, name), Qt::LeftButton);
        EXPECT_EQ(urls.urls, (QList<QUrl>{QUrl::fromLocalFile(index), QUrl::fromLocalFile(index)}));
        // The recorder is cleared so the next check sees only the Firebird click.
        urls.urls.clear();
        QTest::mouseClick(child<QLabel>(about, "Image6"), Qt::LeftButton);
        EXPECT_EQ(urls.urls, QList<QUrl>{TAboutBox::firebirdSite()});
    }
    settings().srExeDir = oldExeDir;
}

// The Help menu's command shows the window modally over the main window; each time a new
// window, freed when it closes.
TEST_F(About, TheMainWindowsHelpCommandShowsItModallyAndFreesIt)
{
    // Fakes for every desktop seam that program start-up may use; all of them are reset to nullptr
    // at the end of the test.
    ScriptedDialogs dlg;
    RecordingProgramLauncher launcher;
    RecordingSoundPlayer sound;
    PresetFileChooser files;
    FakeToolWindowMaker windows;
    setDialogPresenter(&dlg);
    setProgramLauncher(&launcher);
    setSoundPlayer(&sound);
    setFileChooser(&files);
    setToolWindowMaker(&windows);
    {
        // The option is written and synced inside its own block, so the store is flushed and
        // released before StartProgram reads it.
        auto qs = openSettingsStore();
        qs->setValue(QStringLiteral("Desktop/CheckParksOnStart"), QStringLiteral("0"));
        qs->sync();
    }
    TempDb db;
    // The scratch database is handed over as a /d= command-line argument.
    StartedProgram started = StartProgram({QStringLiteral("/d=") + db.path()});
    // If start-up fails, the failure message lists every message the scripted dialogs received,
    // joined by '|'.
    ASSERT_NE(started.mainWindow, nullptr) << dlg.messages.join(QLatin1Char('|')).toStdString();
    QAction *about = started.mainWindow->findChild<QAction *>(QStringLiteral("AboutTolvarConverter1"));
    ASSERT_NE(about, nullptr);

    // A QPointer turns null when its box is deleted, which lets the test prove that each window
    // was freed.
    QList<QPointer<TAboutBox>> seen;
    QStringList captions;
    bool modal = false;
    // Answers the window once it shows; polling so that a window that never comes cannot hang.
    QTimer closer;
    closer.setInterval(10);
    // The timer fires inside the modal loop that trigger() runs. For each visible About box it
    // records the box, checks that it is modal and parented to the main window, and presses OK.
    // `modal` is overwritten each time, so the last box decides it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<TAboutBox *>(w);
            if (!box || !box->isVisible())
                continue;
            seen << box;
            captions << box->windowTitle();
            modal = box == QApplication::activeModalWidget() && box->parentWidget() == started.mainWindow;
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
        }
    });
    closer.start();
    // Each trigger returns only after its modal box has closed, so the two runs give two separate
    // windows.
    for (int run = 0; run < 2; ++run)
        about->trigger();
    closer.stop();
    EXPECT_EQ(captions, QStringList(2, QStringLiteral("About Tolvar Converter")));
    EXPECT_TRUE(modal);
    ASSERT_EQ(seen.size(), 2);
    for (const QPointer<TAboutBox> &box : seen)
        EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(started.mainWindow->findChildren<TAboutBox *>().isEmpty());

    // The main window and data module are deleted before the seams are reset, because they may
    // still use the seams while they are torn down.
    delete started.mainWindow;
    delete started.dataModule;
    setToolWindowMaker(nullptr);
    setDialogPresenter(nullptr);
    setProgramLauncher(nullptr);
    setSoundPlayer(nullptr);
    setFileChooser(nullptr);
}

// A picture of the window, saved into the build folder (or TOLVAR_SCREENSHOT_DIR) for a person
// to look at; under Xvfb taken from the screen as the user would see it.
TEST_F(About, ScreenshotOfTheWindow)
{
    TAboutBox about;
    about.show();
    // After the window is exposed, a short wait gives it time to paint before the picture is
    // taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::qWait(100);

    QImage picture;
    // Offscreen, the widget renders itself. Elsewhere, its frame rectangle is grabbed from the
    // screen, which includes the window decorations.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        picture = about.grab().toImage();
    } else {
        QScreen *screen = about.screen();
        ASSERT_NE(screen, nullptr);
        const QRect r = about.frameGeometry();
        picture = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    ASSERT_FALSE(picture.isNull());
    // GE rather than EQ, because the screen grab covers the frame as well as the client area.
    EXPECT_GE(picture.width(), about.width());
    EXPECT_GE(picture.height(), about.height());
    // Sampling every fifth pixel in both directions is enough to tell a drawn window from a blank
    // one: more than three colours must show, and white must be among them.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 5)
        for (int x = 0; x < picture.width(); x += 5)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    EXPECT_TRUE(colours.contains(qRgb(255, 255, 255))); // the white panel
    // What the user sees: the controls inside the window, none over another, their texts whole.
    EXPECT_GT(expectControlsShownWhole(&about), 3);

    // An environment variable overrides the folder; otherwise the picture goes to the binary
    // folder the build passes in.
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    const QString path = QDir(dir.isEmpty() ? QStringLiteral(TOLVAR_BINARY_DIR) : QString::fromLocal8Bit(dir))
                             .filePath(QStringLiteral("about-window.png"));
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    // More than 1000 bytes shows that the PNG holds a real picture and not an empty file.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    std::cout << "About window picture: " << path.toStdString() << std::endl;
}

} // namespace
