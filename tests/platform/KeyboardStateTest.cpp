#include "platform/KeyboardState.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace {

// A private X server (Xvfb) on a free display number, a child of the test.
class XServer
{
public:
    XServer()
    {
        for (int n = 140 + int(getpid() % 300), tries = 0; tries < 40 && m_name.isEmpty(); ++n, ++tries) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
                || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            const QString name = QStringLiteral(":%1").arg(n);
            // -noreset: the server would otherwise start afresh (keyboard state and all) each
            // time its last client leaves.
            m_process.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp"),
                                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("320x240x24")});
            if (!m_process.waitForStarted(5000)) {
                m_error = m_process.errorString();
                return;
            }
            // Up when a client gets in; a server that ends at once lost the race for the number.
            for (int i = 0; i < 200 && m_process.state() == QProcess::Running; ++i) {
                if (Display *d = XOpenDisplay(name.toLocal8Bit().constData())) {
                    XCloseDisplay(d);
                    m_name = name.toLocal8Bit();
                    break;
                }
                QThread::msleep(25);
            }
            if (m_name.isEmpty()) {
                m_process.kill();
                m_process.waitForFinished(5000);
                m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
            }
        }
    }
    ~XServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    QByteArray name() const { return m_name; }
    QString error() const { return m_error; }

    // Toggles Caps Lock the way the key does: the locked Lock modifier of the core keyboard.
    bool setCapsLock(bool on) const
    {
        Display *d = XOpenDisplay(m_name.constData());
        if (!d)
            return false;
        const bool ok = XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(d, False);
        XCloseDisplay(d);
        return ok;
    }

private:
    QProcess m_process;
    QByteArray m_name;
    QString m_error;
};

// The probe program on the given platform and display: "on xcb", "off offscreen", ...
QString probe(const QByteArray &display, const QString &platform)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QTemporaryDir runtime;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLVAR_CAPS_PROBE), {});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<no answer>");
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(KeyboardState, TheXServerTellsTheCapsLockState)
{
    XServer x;
    ASSERT_FALSE(x.name().isEmpty()) << x.error().toStdString();
    EXPECT_EQ(x11CapsLockOn(x.name()), std::optional<bool>(false));
    ASSERT_TRUE(x.setCapsLock(true));
    EXPECT_EQ(x11CapsLockOn(x.name()), std::optional<bool>(true));
    ASSERT_TRUE(x.setCapsLock(false));
    EXPECT_EQ(x11CapsLockOn(x.name()), std::optional<bool>(false));
}

TEST(KeyboardState, NoXServerIsNoAnswer)
{
    EXPECT_EQ(x11CapsLockOn(QByteArray(":4093")), std::nullopt);
}

// The program's own answer, from a process of its own on each platform: the X server's state
// on xcb; off on the offscreen platform, even with that X server named in DISPLAY.
TEST(KeyboardState, TheProgramAsksTheXServerOnlyOnX11)
{
    XServer x;
    ASSERT_FALSE(x.name().isEmpty()) << x.error().toStdString();
    ASSERT_TRUE(x.setCapsLock(true));
    EXPECT_EQ(probe(x.name(), QStringLiteral("xcb")), QStringLiteral("on xcb"));
    EXPECT_EQ(probe(x.name(), QStringLiteral("offscreen")), QStringLiteral("off offscreen"));
    ASSERT_TRUE(x.setCapsLock(false));
    EXPECT_EQ(probe(x.name(), QStringLiteral("xcb")), QStringLiteral("off xcb"));
}

// Tests set the answer; clearing it gives the platform's again (offscreen here: off).
TEST(KeyboardState, TheTestSourceReplacesThePlatform)
{
    setKeyboardCapsLockSource([] { return true; });
    EXPECT_TRUE(keyboardCapsLockOn());
    setKeyboardCapsLockSource({});
    EXPECT_FALSE(keyboardCapsLockOn());
}
