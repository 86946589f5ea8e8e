/*
 * Builds the start-up splash: a fixed 312 by 196 frameless, stay-on-top widget with a picture, a
 * version line and an optional park-list note, centred on the primary screen. Its timer closes it
 * after 6 seconds when the park list is checked on start, otherwise after 3. While it is shown it
 * filters application events and hides itself when another modal window appears; the filter is
 * installed in showEvent and removed in hideEvent.
 */
#include "core/ui/Splsh.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

// The picture is compiled into a static library: register it before the first use.
static void initSplashResource()
{
    // Registers the resource compiled into the static library so that the ":/tolvar" path
    // resolves.
    Q_INIT_RESOURCE(splash);
}

TSplash::TSplash(bool checkParksOnStart, const QString &programDir, const QString &buildString, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Splash"));
    // Hiding the splash must never end the program while nothing else is shown yet.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(312, 196);
    QFont f = font();
    f.setBold(true);
    setFont(f);

    SMMBMP = new QLabel(this);
    SMMBMP->setObjectName(QStringLiteral("SMMBMP"));
    // The label is 317 by 200 inside a 312 by 196 window; the surplus falls outside the window and
    // is clipped.
    SMMBMP->setGeometry(0, 0, 317, 200);
    SMMBMP->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Version = new QLabel(QStringLiteral("Version"), this);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(16, 148, 60, 18);

    VersionNumber = new QLabel(QStringLiteral("1.0.0"), this);
    VersionNumber->setObjectName(QStringLiteral("VersionNumber"));
    VersionNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionNumber->setGeometry(80, 148, 120, 18);

    LblUpdate = new QLabel(QStringLiteral("Checking for Parks List Update...."), this);
    LblUpdate->setObjectName(QStringLiteral("LblUpdate"));
    LblUpdate->setGeometry(16, 170, 280, 18);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TSplash::Timer1Timer);

    // 6000 ms with the note visible, 3000 ms without it; the timer repeats, but later ticks only
    // close an already hidden window again.
    if (checkParksOnStart) {
        Timer1->setInterval(6000);
        LblUpdate->setVisible(true);
    } else {
        LblUpdate->setVisible(false);
        Timer1->setInterval(3000);
    }

    const QString picture = QDir(programDir).filePath(QStringLiteral("splash-screen.BMP"));
    QPixmap pixmap;
    // A file beside the program wins; the built-in picture is used when there is no such file or
    // it fails to load.
    if (!QFileInfo(picture).isFile() || !pixmap.load(picture))
        pixmap.load(builtInPicture());
    SMMBMP->setPixmap(pixmap);

    // A build string shorter than 2 characters does not count.
    if (buildString.size() >= 2)
        VersionNumber->setText(buildString);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Centred on the screen's full geometry: a 1920 by 1080 screen at the origin puts the
        // corner at (804, 442).
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }

    // Timing starts at construction, not at show, so a splash shown late stays on screen for less
    // than the interval.
    Timer1->start();
}

QString TSplash::builtInPicture()
{
    // Registering before returning the path makes the path usable on the first call.
    initSplashResource();
    return QStringLiteral(":/tolvar/splash.png");
}

QString TSplash::defaultBuildString()
{
#ifdef TOLVAR_BUILD_STRING
    // A build string fixed at compile time; when none is defined, the shorter-than-2 rule in the
    // constructor keeps the "1.0.0" label.
    return QStringLiteral(TOLVAR_BUILD_STRING);
#else
    return QString();
#endif
}

void TSplash::Timer1Timer()
{
    // Only hides: the splash lives until the program ends; later ticks change nothing.
    close();
}

bool TSplash::eventFilter(QObject *watched, QEvent *event)
{
    // Only show events of other widgets that are modal top-level windows count; ordinary windows
    // and child widgets leave the splash up.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w->isModal())
            hide();
    }
    // The event is passed on, never consumed, so the modal window still shows.
    return QWidget::eventFilter(watched, event);
}

void TSplash::showEvent(QShowEvent *event)
{
    // Installed on the application, so the splash sees the show events of every object while it is
    // visible.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void TSplash::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}
