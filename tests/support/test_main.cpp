#ifdef TOLVAR_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <ibase.h>
#include <memory>

// A test program of windows runs with a real QApplication on the offscreen platform; one of
// logic needs only the event loop, and links no widget.
int main(int argc, char **argv)
{
    // The database engine's lock files in a fresh folder of this test process (CTest starts most
    // tests in a process of their own): a process killed elsewhere cannot leave a lock that hangs
    // these tests.
    // The programs a test starts inherit it. A FIREBIRD_LOCK set on purpose is kept.
    std::unique_ptr<QTemporaryDir> engineLocks;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        engineLocks = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvar-test-locks-XXXXXX"));
        if (!engineLocks->isValid()) {
            std::fprintf(stderr, "cannot make a lock folder for the database engine: %s\n",
                         qPrintable(engineLocks->errorString()));
            return 1;
        }
        qputenv("FIREBIRD_LOCK", QFile::encodeName(engineLocks->path()));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A connection a test left open would otherwise be shut at exit, after the folder is gone,
    // and the engine would make the folder again.
    if (engineLocks)
        fb_shutdown(0, fb_shutrsn_app_stopped);
    return result;
}
