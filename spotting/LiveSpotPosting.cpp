/*
 * Supplies the program's SpotSender. Each of its calls builds fresh ServicePosts and
 * ContactForwarder objects from the current settings, runs the call through a
 * ServicePostsSpotSender over them, and drops them on return. Nothing is kept between calls, so
 * each post uses the key, test mode and log roads as they stand at that moment.
 */
#include "spotting/LiveSpotPosting.h"

#include "core/ActivityLog.h"
#include "core/vexaConst.h"
#include "services/ServicePosts.h"
#include "spotting/ContactLogging.h"

#include <type_traits>

namespace {

// The program's services with the settings of the moment: a changed key or test mode in the
// Preferences applies to the next post.
class LiveSpotSender : public SpotSender
{
public:
    bool postPotaSpot(const PotaSpotPost &s) override
    {
        return run([&](SpotSender &p) { return p.postPotaSpot(s); });
    }
    bool postPnPSpot(const PnpSpot &s) override
    {
        return run([&](SpotSender &p) { return p.postPnPSpot(s); });
    }
    bool postPnPBotaSpot(const PnpSpot &s) override
    {
        return run([&](SpotSender &p) { return p.postPnPBotaSpot(s); });
    }
    bool postCqgmaSpot(const CqgmaSpotPost &s) override
    {
        return run([&](SpotSender &p) { return p.postCqgmaSpot(s); });
    }
    void postPnPName(const QString &call, const QString &name, int edit) override
    {
        run([&](SpotSender &p) { p.postPnPName(call, name, edit); });
    }
    void forwardLog(const QString &comment, const QString &mhz, const QString &mode, const QString &call,
                    const QString &program, const QString &ref, double khz) override
    {
        run([&](SpotSender &p) { p.forwardLog(comment, mhz, mode, call, program, ref, khz); });
    }

private:
    // Returns whatever the lambda returns: bool for the spot posts, void for the name and contact
    // forwards. The three helpers live on run's stack, so `work` must not keep `services` after it
    // returns. The forwarder is given no online function and so uses its default probe.
    template<typename F>
    static auto run(F &&work) -> std::invoke_result_t<F &, SpotSender &>
    {
        ServicePosts posting(servicePostsConfig(settings()), activityLog());
        ContactForwarder forwarder(contactLogConfig(settings()), activityLog());
        ServicePostsSpotSender services(posting, forwarder);
        return work(services);
    }
};

} // namespace

// Each call gives a new sender that holds no state of its own.
std::unique_ptr<SpotSender> makeProgramSpotSender()
{
    return std::make_unique<LiveSpotSender>();
}
