#include "spotting/SpotRefresh.h"

#include "core/dmLocal.h"
#include "database/Db.h"
#include "spotting/OnlineLookups.h"
#include "spotting/SpotFetch.h"

SpotRefreshResult inLineSpotRefresh(const TSettings &settings, const DbParams &db)
{
    const OnlineLookups lookups(onlineLookupsConfig(settings));
    SpotRefresh refresh = refreshSpotsNow(
        spotFetchSettings(settings), spotServiceUrls(settings), db,
        [lookups](const QString &callsign) { return lookups.GetVKName(callsign); }, SpotFetchMode::InLine);
    SpotRefreshResult result;
    result.table = std::make_shared<const SpotTable>(std::move(refresh.table));
    result.newSpot = refresh.newSpot;
    result.problems = refresh.problems;
    return result;
}

SpotRefreshFunction programSpotRefresh()
{
    if (!dmLocalStore)
        return {};
    return [db = dmLocalStore->mainDbParams()](const TSettings &settings) { return inLineSpotRefresh(settings, db); };
}

SpotWorkerStarter programSpotWorker()
{
    if (!dmLocalStore)
        return {};
    return [db = dmLocalStore->mainDbParams()](const TSettings &settings, QObject *receiver,
                                               std::function<void(const SpotWorkerResult &)> onComplete) {
        return GetSpotsThread(spotWorkerInput(settings, db), receiver, std::move(onComplete));
    };
}
