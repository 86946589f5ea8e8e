/*
 * Holds the spot services used by the main window's Spots command, and builds the caption of the
 * Merged Spots window. A do-nothing default stands in until setSpotServices installs another.
 * OnlineSpotServices refreshes the global spot table either through the spot worker thread or in
 * line off the main thread, and logs problems to the activity log.
 */
#include "spotting/SpotServices.h"

#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/NetOffThread.h"
#include "platform/Seam.h"

#include "spotting/OnlineProbe.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtGlobal>

namespace {

class NoSpotServices : public SpotServices
{
public:
    bool available() const override { return false; }
    bool checkOnline() override { return false; }
    // -1 is the count for no open table.
    int refreshSpots() override { return -1; }
};

NoSpotServices g_noSpotServices;
// Refers to the do-nothing default until another object is set.
Seam<SpotServices> g_spotServices{g_noSpotServices};

} // namespace

SpotServices &spotServices()
{
    return g_spotServices.get();
}

void setSpotServices(SpotServices *services)
{
    g_spotServices.set(services);
}

bool OnlineSpotServices::checkOnline()
{
    return CheckOnline();
}

void OnlineSpotServices::setSpotThreadReceiver(QObject *receiver,
                                               std::function<void(const SpotWorkerResult &)> onComplete)
{
    m_receiver = receiver;
    m_onComplete = std::move(onComplete);
}

DbParams OnlineSpotServices::spotDatabase() const
{
    return dmLocalStore ? dmLocalStore->mainDbParams() : DbParams();
}

int OnlineSpotServices::refreshSpots()
{
    TSettings &s = settings();
    FreeSpotTable();
    CreateSpotTable();
    const DbParams db = spotDatabase();
    const QString now = appClock().now().toString(QStringLiteral("HH:mm:ss"));
    if (s.brUseThreads) {
        s.bmBeep = false;
        SpotWorkerInput input = spotWorkerInput(s, db);
        input.lookup = m_lookup;
        // Without a receiver, completion is delivered to the application object.
        QObject *receiver = m_receiver ? m_receiver.data() : QCoreApplication::instance();
        std::function<void(const SpotWorkerResult &)> onComplete = m_onComplete;
        // The installed receiver and handler are used only as a pair. Otherwise the fallback below
        // installs the table itself and counts its own refreshes in m_threadRefreshes.
        if (!m_receiver || !onComplete) {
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
        const SpotFetchSettings fetch = spotFetchSettings(s);
        const SpotServiceUrls urls = spotServiceUrls(s);
        const FirstNameLookup lookup = m_lookup;
        SpotRefresh refresh = runOffThread(
            [&] { return refreshSpotsNow(fetch, urls, db, lookup, SpotFetchMode::InLine); },
            QEventLoop::ExcludeUserInputEvents);
        for (const QString &problem : refresh.problems)
            activityLog().append(now + QStringLiteral(":- ") + problem);
        if (refresh.newSpot)
            s.bmBeep = true;
        // Counted before the table is moved out.
        const int rows = int(refresh.table.count());
        setSpotTable(std::make_shared<const SpotTable>(std::move(refresh.table)));
        return rows;
    } catch (const AppError &e) {
        activityLog().append(now + QStringLiteral(":- Spots not refreshed: ") + e.message());
        return 0;
    }
}

QString spotsInViewCaption(int rows, int spotRefreshMs)
{
    const QLocale en(QLocale::English);
    // Negative rows show as 0, and the interval is cut to whole minutes. For example, 1234 rows
    // and 150000 ms give " 1,234 Spot(s) in View; Interval 2 Minute(s) ".
    return QStringLiteral(" ") + en.toString(qMax(rows, 0)) + QStringLiteral(" Spot(s) in View; Interval ") +
           QString::number(spotRefreshMs / 60 / 1000) + QStringLiteral(" Minute(s) ");
}
