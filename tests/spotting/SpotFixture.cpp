/*
 * Fills the shared spot-test database and gives the helpers that spot tests use. The constructor
 * opens a new TempDb and inserts rows into LUNAMES, LSQSOS, PHPARKS and SPOTS through one helper
 * that binds values by position. The other helpers load a test data file, build a UTC time, and
 * pump the event loop until a condition holds.
 */
#include "SpotFixture.h"

#include "database/Db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimeZone>

namespace {

void exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // The values are bound to the placeholders in the order of the list, so each row list must
    // follow the column order in its INSERT.
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.query().bindValue(i, values.at(i));
    q.exec();
}

} // namespace

SpotFixtureDb *SpotFixtureSuite::s_db = nullptr;

SpotFixtureDb::SpotFixtureDb() : m_db(std::make_unique<TempDb>())
{
    const QSqlDatabase db = m_db->open(QStringLiteral("spot-fixture"));
    // A QVariant typed as QString but holding no value. It stores NULL rather than an empty
    // string, which gives ZL1XYZ no name.
    const QVariant none(QMetaType::fromType<QString>());
    const QList<QVariantList> names = {
        {"VK3ABC", "Alan"}, {"ZL1XYZ", none}, {"VK2EG", "Gerard"}, {"VK5JKL", "Jack"}, {"VK2JDL", "John"}};
    for (const QVariantList &n : names)
        exec(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES (?, ?)"), n);
    const QList<QVariantList> contacts = {{1, "SSB", "VK2EG/P", "VKFF-0490"}, {2, "SSB", "VK4AAA", "VKFF-0490"},
                                          {3, "SSB", "VK4BBB", "VKFF-0490"},  {4, "CW", "VK4AAA", "VKFF-0490"},
                                          {5, "SSB", "VK2HRX", "VKFF-0054"},  {6, "SSB", "VK3ABC", "VKFF-0001"}};
    for (const QVariantList &c : contacts)
        exec(db, QStringLiteral("INSERT INTO LSQSOS (QSOID, MODE, DXCALL, REFERENCE) VALUES (?, ?, ?, ?)"), c);
    // A QVariant typed as int with no value, so VK-0789 gets a NULL QSOS count rather than 0.
    const QVariant noCount(QMetaType::fromType<int>());
    const QList<QVariantList> stats = {{"VK-0001", 5}, {"VK-1697", 5}, {"VK-0789", noCount}};
    for (const QVariantList &s : stats)
        exec(db, QStringLiteral("INSERT INTO PHPARKS (REFERENCE, QSOS) VALUES (?, ?)"), s);
    const QList<QVariantList> logged = {
        {1, "SSB", "VKFF-0490", ""}, {2, "SSB", "", "VK-0001"}, {3, "CW", "", "VK-0001"}};
    for (const QVariantList &l : logged)
        exec(db, QStringLiteral("INSERT INTO SPOTS (ID, MODE, WWFFID, POTAID) VALUES (?, ?, ?, ?)"), l);
}

QByteArray spotFixture(const QString &relativePath)
{
    QFile f(QStringLiteral(TOLVAR_TEST_DATA_DIR "/") + relativePath);
    // An unreadable or missing file gives empty bytes instead of failing, so the test that uses it
    // sees empty input.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    // The loop processes events in slices of up to 20 ms and pauses 5 ms between checks, until the
    // time runs out.
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Tests `done` once more after the deadline, so a condition that became true during the last
    // slice still counts as met.
    return done();
}
