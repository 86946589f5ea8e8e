#include "spotting/LiveSpotPosting.h"

#include "core/ActivityLog.h"
#include "core/vexaConst.h"
#include "spotting/ContactLogging.h"
#include "spotting/Posting.h"

namespace {

// The program's services with the settings of the moment: a changed key or test mode in the
// Preferences applies to the next post.
class LiveSpotServices : public SpotPostingServices
{
public:
    void postPotaSpot(const PotaSpotPost &s) override
    {
        run([&](SpotPostingServices &p) { p.postPotaSpot(s); });
    }
    void postPnPSpot(const PnPSpotPost &s) override
    {
        run([&](SpotPostingServices &p) { p.postPnPSpot(s); });
    }
    void postPnPBotaSpot(const PnPSpotPost &s) override
    {
        run([&](SpotPostingServices &p) { p.postPnPBotaSpot(s); });
    }
    void postCqgmaSpot(const CqgmaSpotPost &s) override
    {
        run([&](SpotPostingServices &p) { p.postCqgmaSpot(s); });
    }
    void postPnPName(const QString &call, const QString &name, int edit) override
    {
        run([&](SpotPostingServices &p) { p.postPnPName(call, name, edit); });
    }
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &call,
                    const QString &program, const QString &ref, double khz) override
    {
        run([&](SpotPostingServices &p) { p.forwardLog(comment, mhz, mode, call, program, ref, khz); });
    }

private:
    template<typename F>
    static void run(F &&work)
    {
        Posting posting(postingConfig(settings()), activityLog());
        ContactForwarder forwarder(contactLogConfig(settings()), activityLog());
        PostingSpotServices services(posting, forwarder);
        work(services);
    }
};

} // namespace

std::unique_ptr<SpotPostingServices> makeProgramSpotPostingServices()
{
    return std::make_unique<LiveSpotServices>();
}
