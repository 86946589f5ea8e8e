/*
 * Runs one whole spot refresh on the calling thread. It fetches the services' replies, opens a
 * database connection of the thread's own, builds a fresh SpotTable from the replies, and returns
 * it with the new-spot flag and the problems found. programSpotRefresh wraps this with the local
 * store's database parameters, or gives an empty function when there is no local store.
 */
#include "spotting/ui/SpotRefresh.h"

#include "core/dmLocal.h"
#include "database/Db.h"
#include "spotting/OnlineLookups.h"
#include "spotting/SpotFetch.h"
#include "spotting/SpotStore.h"

namespace {

// Closes the thread's connection on every way out, once every copy of it is gone.
class ThreadConnection
{
public:
    explicit ThreadConnection(const DbParams &params)
        : m_name(threadConnectionName(QStringLiteral("SpotRefresh"))), m_db(openDatabase(m_name, params))
    {
    }
    ~ThreadConnection()
    {
        // The handle is released first, so this object holds no copy of the connection while
        // closeDatabase runs on its name.
        m_db = QSqlDatabase();
        closeDatabase(m_name);
    }
    ThreadConnection(const ThreadConnection &) = delete;
    ThreadConnection &operator=(const ThreadConnection &) = delete;
    const QSqlDatabase &db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace

SpotRefreshResult inLineSpotRefresh(const TSettings &settings, const DbParams &db)
{
    const SpotFetchSettings fetchSettings = spotFetchSettings(settings);
    // The replies are fetched before the connection opens, so no database connection is held
    // during the network wait.
    const SpotReplies replies = fetchSpotReplies(spotServiceUrls(settings), fetchSettings);

    ThreadConnection connection(db);
    auto table = std::make_shared<SpotTable>();
    SpotRefreshResult result;
    {
        SpotStore store(connection.db());
        const OnlineLookups lookups(onlineLookupsConfig(settings));
        SpotFetcher fetcher(
            fetchSettings, store, [lookups](const QString &callsign) { return lookups.GetVKName(callsign); },
            SpotFetchMode::InLine);
        buildSpotTable(fetcher, replies, SpotFetchMode::InLine, *table);
        result.newSpot = fetcher.newSpot();
        result.problems = fetcher.problems();
    }
    result.table = table;
    return result;
}

SpotRefreshFunction programSpotRefresh()
{
    // With no local store the result is an empty std::function, and calling it throws
    // std::bad_function_call.
    if (!dmLocalStore)
        return {};
    // The parameters are captured by value here, so every later refresh through this function uses
    // them.
    return [db = dmLocalStore->mainDbParams()](const TSettings &settings) { return inLineSpotRefresh(settings, db); };
}
