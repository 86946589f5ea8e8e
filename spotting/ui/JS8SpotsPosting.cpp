#include "spotting/ui/JS8Spots.h"

// Until the program's posters are in, the spots are only written to the activity log.
#include "core/ActivityLog.h"

namespace {

class LogOnlyServices : public SpotPostingServices
{
public:
    void postPotaSpot(const PotaSpotPost &) override {}
    void postPnPSpot(const PnPSpotPost &) override {}
    void postPnPBotaSpot(const PnPSpotPost &) override {}
    void postCqgmaSpot(const CqgmaSpotPost &) override {}
    void postPnPName(const QString &, const QString &, int) override {}
    void forwardLog(const QString &, const QString &, const QString &, const QString &, const QString &,
                    const QString &, double) override
    {
    }
};

} // namespace

std::unique_ptr<SpotPostingServices> makeProgramSpotPostingServices()
{
    return std::make_unique<LogOnlyServices>();
}
