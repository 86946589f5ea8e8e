#pragma once

#include "HttpFake.h"
#include "TempDb.h"
#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "fakes/SeamFakes.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A database with names, hunted contacts, hunter statistics and contacts logged from spots,
// as the spot tests expect them:
// - LUNAMES: VK3ABC Alan, ZL1XYZ (no name), VK2EG Gerard, VK5JKL Jack, VK2JDL John;
// - LSQSOS: VKFF-0490 SSB three times (VK2EG/P, VK4AAA, VK4BBB) and CW once (VK4AAA),
//   VKFF-0054 SSB (VK2HRX), VKFF-0001 SSB (VK3ABC);
// - PHPARKS: VK-0001 5, VK-1697 5, VK-0789 without a count;
// - SPOTS: VKFF-0490 SSB; VK-0001 SSB and CW.
class SpotFixtureDb
{
public:
    SpotFixtureDb();
    TempDb &db() { return *m_db; }
    QSqlDatabase open(const QString &connection) { return m_db->open(connection); }

private:
    std::unique_ptr<TempDb> m_db;
};

// A test suite that shares one SpotFixtureDb: made before its first test, removed after its last.
class SpotFixtureSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new SpotFixtureDb; }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    static SpotFixtureDb *s_db;
};

// A time of day in UTC.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0);

// A suite on the shared database whose spot services answer from a loopback fake, with the
// program's clock, activity log and sound player replaced for each test.
class SpotLoopbackSuite : public SpotFixtureSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isListening());
        ASSERT_TRUE(exportDir.isValid());
        setClock(&clock);
        setActivityLog(&log);
        setSoundPlayer(&sound);
    }
    void TearDown() override
    {
        setClock(nullptr);
        setActivityLog(nullptr);
        setSoundPlayer(nullptr);
    }

    HttpFake fake;
    QTemporaryDir exportDir;
    FakeClock clock{utc(2023, 9, 6, 4, 0)};
    MemoryActivityLog log;
    RecordingSoundPlayer sound;
};

// Runs the event loop until `done` holds or `ms` have passed; whether it held.
bool waitFor(const std::function<bool()> &done, int ms = 20000);

// A test data file's bytes, as stored.
QByteArray spotFixture(const QString &relativePath);

// The online first-name lookup as a test sees it: answers from a table, records the calls.
class RecordingNameLookup
{
public:
    explicit RecordingNameLookup(QMap<QString, QString> names = {}) : m_names(std::move(names)) {}
    QString operator()(const QString &callsign)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << callsign;
        return m_names.value(callsign);
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    QMap<QString, QString> m_names;
    mutable QMutex m_mutex;
    QStringList m_calls;
};
