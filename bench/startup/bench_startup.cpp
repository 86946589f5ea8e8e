// Prints how long the program takes from process start to its main window (database at
// version 24) and to the end of the schema ladder (database at version 16), embedded; then
// with 20,000 and 100,000 parks: the main window on a database at the current version, and
// the first start after the upgrade (a database at version 24, whose ladder steps build the
// park list's ordering indexes), each beside the empty database's start as its reference.
// The parent times child processes, so process creation and library loading count.
#include "../parklist/BenchParks.h"
#include "SeamFakes.h"
#include "app/MainBlock.h"
#include "app/PnPQuery.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/dmLocal.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "platform/SecretStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

int child(const QString &mode, const QString &db, const QString &home)
{
    ScriptedDialogs answers; // Yes to every upgrade question
    setDialogPresenter(&answers);
    MemorySecretStore memory;
    // "window-keyring": the desktop keyring through the session bus the parent chose.
    KeychainSecretStore keyring(QStringLiteral("TolvarConverterBench"));
    if (mode == "window-keyring")
        setSecretStore(&keyring);
    else
        setSecretStore(&memory);
    setProgramFolders({home, home + "/Documents", home});
    if (mode == "ladder") {
        TdmLocalStore dm;
        dm.DataModuleCreate({"/d=" + db});
        std::printf("ready\n");
        std::fflush(stdout);
        return mrlCancel ? 1 : 0;
    }
    StartedProgram started = StartProgram({"/d=" + db});
    if (!started.mainWindow)
        return 1;
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
        QApplication::exit(0);
    });
    const int rc = QApplication::exec();
    delete started.mainWindow;
    delete started.dataModule;
    return rc;
}

double timeChild(const QString &self, const QString &mode, const QString &db, const QString &home,
                 const QStringList &wrapper = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    const QStringList childArgs{"--child", mode, db, home};
    if (wrapper.isEmpty())
        p.start(self, childArgs);
    else
        p.start(wrapper.first(), wrapper.mid(1) + QStringList{self} + childArgs);
    if (!p.waitForStarted())
        return -1;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        if (p.readAllStandardOutput().contains("ready"))
            break;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(30000);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    if (argc == 5 && QString(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return child(argv[2], argv[3], argv[4]);
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    QDir().mkpath(home);
    const DbParams owner{dir.path() + "/v24.fdb", QString(), "QUENTAVOR", QString()};
    createDatabaseAtVersion(owner, 24);

    const int runs = 5;
    std::vector<double> toWindow, toLadder;
    for (int i = 0; i < runs; ++i)
        toWindow.push_back(timeChild(self, "window", owner.path, home));
    for (int i = 0; i < runs; ++i) {
        const QString db = dir.path() + QString("/v16-%1.fdb").arg(i);
        createDatabaseAtVersion(DbParams{db, QString(), "QUENTAVOR", QString()}, 16);
        toLadder.push_back(timeChild(self, "ladder", db, home));
    }
    // A private session bus with no service files: nobody owns or can start a keyring.
    const QString busConfig = dir.path() + "/no-keyring-bus.conf";
    {
        QFile f(busConfig);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                   "<auth>EXTERNAL</auth><servicedir>%1</servicedir>"
                                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                   "</busconfig>\n")
                        .arg(dir.path() + "/no-services")
                        .toUtf8());
    }
    const QStringList noKeyringBus{"dbus-run-session", "--config-file=" + busConfig, "--"};
    std::vector<double> noKeyring, noKeyringReference;
    for (int i = 0; i < runs; ++i) {
        noKeyringReference.push_back(timeChild(self, "window", owner.path, home, noKeyringBus));
        noKeyring.push_back(timeChild(self, "window-keyring", owner.path, home, noKeyringBus));
    }
    // Databases of many parks: at the current version, and at version 24 copied afresh for
    // each first start after the upgrade.
    const QStringList names = benchparks::realNames();
    struct Sized
    {
        int parks;
        double current, upgrade;
    };
    QList<Sized> sized;
    for (int parks : {20000, 100000}) {
        const DbParams current{dir.path() + QString("/v%1-%2.fdb").arg(kCurrentSchemaVersion).arg(parks), QString(),
                               "QUENTAVOR", QString()};
        const DbParams old{dir.path() + QString("/v24-%1.fdb").arg(parks), QString(), "QUENTAVOR", QString()};
        double fillMs[2] = {0, 0};
        for (const DbParams *p : {&current, &old}) {
            createDatabaseAtVersion(*p, p == &old ? 24 : kCurrentSchemaVersion);
            QSqlDatabase db = openDatabase(QString("fill%1").arg(p->path), *p);
            QElapsedTimer t;
            t.start();
            benchparks::fill(db, parks, names);
            fillMs[p == &old ? 1 : 0] = t.nsecsElapsed() / 1e6;
            db.close();
        }
        // What the ordering indexes cost each insert: the same parks without them.
        std::printf("  %6d parks inserted at version %d: %8.1f ms   reference (version 24, no ordering indexes) %.1f ms"
                    "   %.2fx\n",
                    parks, kCurrentSchemaVersion, fillMs[0], fillMs[1], fillMs[0] / fillMs[1]);
        std::fflush(stdout);
        std::vector<double> toCurrent, toUpgraded;
        for (int i = 0; i < 3; ++i)
            toCurrent.push_back(timeChild(self, "window", current.path, home));
        for (int i = 0; i < 3; ++i) {
            const QString copy = dir.path() + QString("/v24-%1-run%2.fdb").arg(parks).arg(i);
            QFile::copy(old.path, copy);
            toUpgraded.push_back(timeChild(self, "window", copy, home));
            QFile::remove(copy);
        }
        sized.append({parks, median(toCurrent), median(toUpgraded)});
    }

    std::printf("start-up, embedded database, median of %d runs\n", runs);
    std::printf("  process start to main window shown (version 24): %8.1f ms\n", median(toWindow));
    std::printf("  no keyring on the session bus, main window shown:   %8.1f ms"
                "  (same bus, secrets in memory: %.1f ms)\n",
                median(noKeyring), median(noKeyringReference));
    std::printf("  process start to end of ladder (version 16->24): %8.1f ms\n", median(toLadder));
    for (const Sized &z : std::as_const(sized)) {
        std::printf("  %6d parks, main window shown (version %d):     %8.1f ms   reference (no parks) %.1f ms\n",
                    z.parks, kCurrentSchemaVersion, z.current, median(toWindow));
        std::printf("  %6d parks, first start after the upgrade (24->%d): %8.1f ms   reference (no parks) %.1f ms"
                    " (median of 3)\n",
                    z.parks, kCurrentSchemaVersion, z.upgrade, median(toWindow));
    }
    return 0;
}
