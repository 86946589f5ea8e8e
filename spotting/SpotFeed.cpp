/*
 * Keeps the program's one SpotFeed behind a Seam whose default reports no spot services, and
 * implements the online feed by delegating to its SpotRefresher. A refresh copies the current
 * settings and replaces only the program prefix, so the shared settings stay unchanged. Also
 * formats the Merged Spots window's caption.
 */
#include "spotting/SpotFeed.h"

#include "core/vexaConst.h"
#include "platform/Seam.h"

#include "services/OnlineProbe.h"

#include <QLocale>
#include <QtGlobal>

namespace {

class NoSpotFeed : public SpotFeed
{
public:
    bool available() const override { return false; }
    bool checkOnline() override { return false; }
    // -1 is the result callers read as a table that is not open.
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

OnlineSpotFeed::OnlineSpotFeed(std::function<DbParams()> database) : m_refresher(std::move(database)) {}

bool OnlineSpotFeed::checkOnline()
{
    return CheckOnline();
}

int OnlineSpotFeed::refreshSpots(const SpotRefreshRequest &request)
{
    // The copy this refresh reads: the filter takes the current program's prefix.
    TSettings snapshot = settings();
    snapshot.srProgramPrefix = request.programPrefix;
    return m_refresher.refreshNow(snapshot);
}

int OnlineSpotFeed::addSpotsOf(const QString &sourceName)
{
    return m_refresher.addSpotsOf(sourceName);
}

QString spotsInViewCaption(int rows, int spotRefreshMs)
{
    const QLocale en(QLocale::English);
    // Integer division: 90000 ms shows "1 Minute(s)", 45000 ms shows "45 Second(s)", and a
    // negative interval shows as 0 seconds.
    const QString interval = spotRefreshMs >= 60 * 1000
                                 ? QString::number(spotRefreshMs / 60 / 1000) + QStringLiteral(" Minute(s) ")
                                 : QString::number(qMax(spotRefreshMs, 0) / 1000) + QStringLiteral(" Second(s) ");
    // The English locale groups thousands, so 1234 rows show as "1,234".
    return QStringLiteral(" ") + en.toString(qMax(rows, 0)) + QStringLiteral(" Spot(s) in View; Interval ") + interval;
}
