/*
 * Keeps the fixed list of spot sources, built once on first use and returned by reference after
 * that, and finds a source by its name.
 */
#include "services/SpotSources.h"

#include "platform/Errors.h"
#include "services/cqgma/CqgmaSpots.h"
#include "services/parksnpeaks/PnpSpots.h"
#include "services/pota/PotaSpots.h"

const QList<SpotSource> &spotSources()
{
    static const QList<SpotSource> sources = {
        potaSpotSource(),
        pnpSpotSource(),
        cqgmaSpotSource(),
    };
    return sources;
}

const SpotSource &spotSource(const QString &name)
{
    for (const SpotSource &source : spotSources())
        if (source.name == name)
            return source;
    // A name matches only when it is exactly equal, case included.
    throw AppError(QStringLiteral("No spot source named %1").arg(name));
}
