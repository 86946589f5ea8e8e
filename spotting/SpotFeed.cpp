#include "spotting/SpotFeed.h"

#include "services/OnlineLookups.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/ShellLoop.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/NetOffThread.h"
#include "platform/Seam.h"

#include "services/OnlineProbe.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtGlobal>

namespace {

class NoSpotFeed : public SpotFeed
{
public:
    bool available() const override { return false; }
    bool checkOnline() override { return false; }
    int refreshSpots(const SpotRefreshRequest &) override { return -1; }
};

NoSpotFeed g_noSpotFeed;
Seam<SpotFeed> g_spotFeed{g_noSpotFeed};

} // namespace

SpotFeed &spotFeed()
{
    return g_spotFeed.get();
}

void setSpotFeed(SpotFeed *feed)
{
    g_spotFeed.set(feed);
}

bool OnlineSpotFeed::checkOnline()
{
    return CheckOnline();
}

DbParams OnlineSpotFeed::spotDatabase() const
{
    return dmLocalStore ? dmLocalStore->mainDbParams() : DbParams();
}

// The in-line refresh names activators through the installed lookup, else through the online
// lookups with the settings of this moment (taken here, on the main thread: the lookup runs
// off it).
FirstNameLookup OnlineSpotFeed::firstNameLookup(const TSettings &s) const
{
    if (m_lookup)
        return m_lookup;
    const OnlineLookups lookups(onlineLookupsConfig(s));
    return [lookups](const QString &call) { return lookups.GetVKName(call); };
}

namespace {

// Logs a refresh's problems, notes a new spot for the sound and makes its table the current
// one; the number of rows.
int takeRefresh(SpotRefresh &&refresh, const QString &now, TSettings &s)
{
    for (const QString &problem : refresh.problems)
        activityLog().append(now + QStringLiteral(":- ") + problem);
    if (refresh.newSpot)
        s.bmBeep = true;
    const int rows = int(refresh.table.count());
    setSpotTable(std::make_shared<const SpotTable>(std::move(refresh.table)));
    return rows;
}

} // namespace

int OnlineSpotFeed::refreshSpots(const SpotRefreshRequest &request)
{
    TSettings &s = settings();
    FreeSpotTable();
    CreateSpotTable();
    const DbParams db = spotDatabase();
    const QString now = appClock().now().toString(QStringLiteral("HH:mm:ss"));
    // The copy this refresh reads: the filter takes the current program's prefix.
    TSettings snapshot = s;
    snapshot.srProgramPrefix = request.programPrefix;
    if (s.brUseThreads) {
        s.bmBeep = false;
        SpotWorkerInput input = spotWorkerInput(snapshot, db);
        input.lookup = m_lookup;
        input.names = m_firstNames;
        QObject *receiver = request.receiver ? request.receiver.data() : QCoreApplication::instance();
        std::function<void(const SpotWorkerResult &)> onComplete = request.onThreadComplete;
        if (!request.receiver || !onComplete) {
            onComplete = [this](const SpotWorkerResult &result) {
                try {
                    if (SpotTablePtr table = OnUmSpotThreadComplete(result, settings(), ++m_threadRefreshes))
                        setSpotTable(std::move(table));
                } catch (const AppError &e) {
                    activityLog().append(e.message());
                }
            };
        }
        if (!GetSpotsThread(std::move(input), receiver, std::move(onComplete)))
            activityLog().append(now + QStringLiteral(":- Spots refresh skipped: the previous one is still running"));
        return 0;
    }
    try {
        const SpotFetchSettings fetch = spotFetchSettings(snapshot);
        const SpotServiceUrls urls = spotServiceUrls(s);
        const FirstNameLookup lookup = firstNameLookup(s);
        // The window keeps painting and takes Stop; the commands that could ask again wait.
        SpotRefresh refresh = runTransfer(
            [&] { return refreshSpotsNow(fetch, urls, db, lookup, SpotFetchMode::InLine, {}, m_firstNames.get()); });
        return takeRefresh(std::move(refresh), now, s);
    } catch (const AppError &e) {
        activityLog().append(now + QStringLiteral(":- Spots not refreshed: ") + e.message());
        return 0;
    }
}

int OnlineSpotFeed::fetchCQGMASpots()
{
    const SpotTablePtr current = spotTable();
    if (!current)
        return -1;
    TSettings &s = settings();
    const QString now = appClock().now().toString(QStringLiteral("HH:mm:ss"));
    try {
        SpotFetchSettings fetch = spotFetchSettings(s);
        fetch.brGetPOTASpots = fetch.brGetPnPSpots = false;
        fetch.brGetCQGMASpots = true;
        const SpotServiceUrls urls = spotServiceUrls(s);
        const DbParams db = spotDatabase();
        const FirstNameLookup lookup = m_lookup;
        SpotRefresh refresh = runTransfer([&] {
            return refreshSpotsNow(fetch, urls, db, lookup, SpotFetchMode::InLine, *current, m_firstNames.get());
        });
        return takeRefresh(std::move(refresh), now, s);
    } catch (const AppError &e) {
        activityLog().append(now + QStringLiteral(":- CQGMA spots: ") + e.message());
        return int(current->count());
    }
}

QString spotsInViewCaption(int rows, int spotRefreshMs)
{
    const QLocale en(QLocale::English);
    return QStringLiteral(" ") + en.toString(qMax(rows, 0)) + QStringLiteral(" Spot(s) in View; Interval ") +
           QString::number(spotRefreshMs / 60 / 1000) + QStringLiteral(" Minute(s) ");
}
