// Fuzz target: the spot parsing of the three services against a real (empty) spot database,
// an embedded Firebird made once in a temporary folder. Input: one byte that picks the service
// (low two bits: ParksnPeaks, POTA, CQGMA, then ParksnPeaks again) and the mode (0x04: the
// worker's rows, else the window's own), then the reply. The clock stands at
// 2026-10-05 02:00 UTC, so spots of that morning pass the age filter.
//
// Checked: nothing thrown out of the parsing; every row's texts within their widths; rows
// newest first; no more rows than objects in the reply; every problem line names its
// service; a CQGMA row has no spot number.
#include "FuzzChecks.h"
#include "SeamFakes.h"
#include "TempDb.h"

#include "core/Clock.h"
#include "platform/Errors.h"
#include "services/JsonSplit.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Fixture
{
    std::unique_ptr<TempDb> db;
    QSqlDatabase connection;
    FakeClock clock{QDateTime(QDate(2026, 10, 5), QTime(2, 0), QTimeZone::utc())};
};
Fixture *g_fixture = nullptr;

const char *const kServices[] = {"ParksnPeaks", "POTA", "CQGMA", "ParksnPeaks"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    auto *fx = new Fixture;
    try {
        fx->db = std::make_unique<TempDb>();
        fx->connection = fx->db->open(QStringLiteral("fuzz"));
    } catch (const AppError &e) {
        fuzzFail("cannot make the fixture database", e.message().toUtf8());
    }
    setClock(&fx->clock);
    g_fixture = fx;
    // libFuzzer ends by exit(): remove the folder then, without detaching.
    std::atexit([] {
        if (g_fixture)
            QDir(g_fixture->db->dir()).removeRecursively();
    });
    return 0;
}

extern "C" void tolvarFuzzTeardown()
{
    if (!g_fixture)
        return;
    setClock(nullptr);
    g_fixture->connection = QSqlDatabase();
    g_fixture->db.reset();
    delete g_fixture;
    g_fixture = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int service = data[0] & 3;
    const SpotFetchMode mode = (data[0] & 4) ? SpotFetchMode::Worker : SpotFetchMode::InLine;
    const QByteArray reply(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    SpotFetchSettings settings;
    settings.setOn(QStringLiteral("CQGMA"), true);
    settings.srProgramPrefix = QStringLiteral("VK");
    SpotStore store(g_fixture->connection);
    SpotFetcher fetcher(
        settings, store, [](const QString &) { return QStringLiteral("Name"); }, mode);
    SpotTable table;
    qsizetype objects = 0;
    try {
        switch (service) {
        case 1:
            fetcher.addSpots(spotSource(QStringLiteral("POTA")), reply, table);
            objects = splitJsonObjects(reply, PotaSeparator).objects.size();
            break;
        case 2:
            fetcher.addSpots(spotSource(QStringLiteral("CQGMA")), reply, table);
            objects = cqgmaSpotObjects(reply).objects.size();
            break;
        default:
            fetcher.addSpots(spotSource(QStringLiteral("ParksnPeaks")), reply, table);
            objects = splitJsonObjects(reply, PnPSeparator).objects.size();
            break;
        }
    } catch (const std::exception &e) {
        fuzzFail("spots: an exception left the parsing", e.what());
    }

    FUZZ_CHECK(table.count() <= objects, "spots: more rows than objects in the reply");
    const QString prefix = QString::fromLatin1(kServices[service]) + QStringLiteral(" spots: ");
    for (const QString &line : fetcher.problems())
        FUZZ_CHECK(line.startsWith(prefix), "spots: a problem line without its service", line.toUtf8());
    for (qsizetype row = 0; row < table.count(); ++row) {
        const SpotRecord &r = table.at(row);
        if (row > 0)
            FUZZ_CHECK(!(table.at(row - 1).actTime < r.actTime), "spots: rows not newest first");
        if (service == 2)
            FUZZ_CHECK(r.actID == 0, "spots: a CQGMA row with a spot number");
        for (int i = 2; i < 14; ++i) {
            const QString text = r.value(i).toString();
            FUZZ_CHECK(text.size() <= SpotRecord::fieldWidth(i), "spots: a text over its width",
                       SpotRecord::fieldNames().at(i).toUtf8());
        }
    }
    return 0;
}
