#include "services/OnlineProbe.h"

#include "core/ShellLoop.h"
#include "core/vexaConst.h"
#include "services/ServiceRequests.h"

namespace {

// Whether a service answered at all: any HTTP reply, whatever its status or body.
bool answers(const NetClient &client, const HttpRequest &request)
{
    try {
        client.send(request);
        return true;
    } catch (...) {
        return false;
    }
}

bool probe(const ParksnPeaksConfig &config, const QString &potaApiUrl)
{
    const ParksnPeaks pnp(config);
    HttpRequest pnpRequest;
    pnpRequest.url = pnp.address(QStringLiteral("/api/users/") + pathSegment(config.probeCallsign.toUpper()));
    if (answers(pnp.client(), pnpRequest))
        return true;
    if (potaApiUrl.trimmed().isEmpty())
        return false;
    HttpRequest potaRequest;
    potaRequest.url = serviceUrl(potaApiUrl, QStringLiteral("/"));
    return answers(NetClient(forService(config.net, QStringLiteral("POTA"))), potaRequest);
}

} // namespace

bool CheckOnline(const ParksnPeaksConfig &config, const QString &potaApiUrl)
{
    // probe() never throws; the copies keep the worker off the caller's objects.
    return runTransfer([config, potaApiUrl] { return probe(config, potaApiUrl); });
}

bool CheckOnline()
{
    const TSettings &s = settings();
    return CheckOnline(parksnPeaksConfig(s), s.srPotaApiBaseUrl);
}
