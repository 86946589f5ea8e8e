/*
 * Builds the hooks of the Merged Spots window as lambdas that read settings() each time they run,
 * so a change to the settings reaches the next command without building the hooks again; the
 * refresher hook is left unset.
 */
#include "spotting/ui/PostingHooks.h"

#include "core/vexaConst.h"
#include "services/ServicePosts.h"
#include "spotting/ContactLogging.h"

#include <QClipboard>
#include <QGuiApplication>

PnPSpotsHooks spotPostingHooks(IShellWindow *shell, std::function<QSqlDatabase()> db,
                               std::function<void(const RespotValues &)> reSpotActivation)
{
    PnPSpotsHooks h;
    const ShellLink owner(shell);
    h.respot = [owner, reSpotActivation](const SpotRecord &spot) {
        RespotActions actions;
        actions.setStatus = [owner](const QString &text) {
            // The re-spot's status text goes to the main window only when owner.get() gives one;
            // otherwise the text is dropped and the re-spot still goes on.
            if (IShellWindow *status = owner.get())
                status->setParkCaption(text);
        };
        actions.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
        actions.ReSpotActivation = reSpotActivation;
        ServicePosts posting(servicePostsConfig(settings()));
        RespotThisActivationClick(spot, actions, posting);
    };
    // db() is called on each logging, so the connection is taken when the contact is logged, not
    // when the hooks are built.
    h.logContact = [db](const SpotRecord &spot) { LogthisActivationClick(spot, db()); };
    h.postPotaSpot = [](const QString &text) { ServicePosts(servicePostsConfig(settings())).doPostPOTASpot(text); };
    h.deleteSpotFromPnP = [](const QString &id) {
        return ServicePosts(servicePostsConfig(settings())).DeleteSpotfromPnP(id);
    };
    return h;
}
