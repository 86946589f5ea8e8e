/*
 * Carries "Re-spot this Activation" from a selected spot to a post or to the Spot Builder.
 * RespotThisActivationClick reads the spot into RespotValues and resets the VKFF comment setting.
 * SOTA, SiOTA and ZLOTA are posted straight to ParksnPeaks through SpotDirect, and every other
 * class goes to the installed ReSpotActivation. That step walks the installed windows in order:
 * park admin, park list for the prefix, the searches, Spot this Park, then the Spot Builder fill.
 * An empty callback is skipped, except a park list that cannot be shown, which ends the walk.
 */
#include "spotting/Respot.h"

#include "core/ActivityLog.h"
#include "core/AppException.h"
#include "core/DialogService.h"
#include "core/Reg.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "services/Frequency.h"
#include "services/parksnpeaks/ParksnPeaks.h"
#include "spotting/ContactLogging.h"
#include "spotting/SpotTable.h"

#include <cmath>

namespace {

// The re-spot's notices have one button, captioned "Ok".
void showOkNotice(const QString &caption, TMsgDlgType type, const QStringList &lines)
{
    sharedMessageDialog().show(caption, {QStringLiteral("Ok")}, {TMsgDlgBtn::mbOK}, type, lines);
}

} // namespace

QString withoutNeverHuntedMark(const QString &call)
{
    // Only the first "*" counts: "**VK2X" gives "*VK2X", and a call without a star comes back
    // unchanged.
    const qsizetype star = call.indexOf(QLatin1Char('*'));
    return star >= 0 ? call.mid(star + 1) : call;
}

RespotValues RespotValues::fromSpot(const SpotRecord &spot)
{
    RespotValues v;
    // Only the callsign is changed. altClass, altLocation and WWFFid are copied under the names
    // saltClass, saltLocation and sWWFFID.
    v.Callsign = withoutNeverHuntedMark(spot.actCallSign);
    v.Freq = spot.actFreq;
    v.actSiteID = spot.actSiteID;
    v.actMode = spot.actMode;
    v.actClass = spot.actClass;
    v.saltClass = spot.altClass;
    v.saltLocation = spot.altLocation;
    v.sWWFFID = spot.WWFFid;
    v.actLocation = spot.actLocation;
    return v;
}

QString respotPrefix(const QString &site, const QString &wwffId)
{
    // Positions counted from 1: a "-" at 5 is "VKFF-", at 3 "VK-".
    const auto prefixOf = [](const QString &ref, int twoAt) {
        // twoAt is the 1-based position of a "-" that marks a two-letter prefix, and any other
        // position gives one letter. "VKFF-0001" has its "-" at index 4, position 5, so it gives
        // "VK". "KFF-0001" has it at index 3, so it gives "K". An empty reference gives "".
        return ref.indexOf(QLatin1Char('-')) == twoAt - 1 ? ref.left(2) : ref.left(1);
    };
    // A non-empty WWFF reference wins over the site. A site containing "FF-" is read as a WWFF
    // reference; any other site is read as a short reference with the "-" at position 3.
    if (!wwffId.isEmpty())
        return prefixOf(wwffId, 5);
    if (site.contains(QLatin1String("FF-")))
        return prefixOf(site, 5);
    return prefixOf(site, 3);
}

QList<ParkSearch> respotParkSearches(const RespotValues &v)
{
    QList<ParkSearch> searches;
    // The first three cases add at most one WWFF search. For an alternative VKFF class, the
    // reference is the WWFF id when it holds "ZLFF", otherwise the alternative location. POTA and
    // GMA searches are added after it.
    if (v.actClass == QLatin1String("WWFF") && !v.actSiteID.isEmpty())
        searches << ParkSearch{ParkSearch::WWFF, v.actSiteID};
    else if (v.actClass == QLatin1String("VKFF") && v.sWWFFID.contains(QLatin1String("VKFF")))
        searches << ParkSearch{ParkSearch::WWFF, v.sWWFFID};
    else if (v.saltClass == QLatin1String("VKFF"))
        searches << ParkSearch{ParkSearch::WWFF, v.sWWFFID.contains(QLatin1String("ZLFF")) ? v.sWWFFID : v.saltLocation};
    if (v.actClass == QLatin1String("POTA") || v.actClass == QLatin1String("*POTA"))
        searches << ParkSearch{ParkSearch::POTA, v.actSiteID};
    // A GMA site containing "FF-" is searched as WWFF, any other hyphenated site as POTA, and a
    // site without "-" adds nothing.
    if (v.actClass == QLatin1String("GMA")) {
        if (v.actSiteID.contains(QLatin1String("FF-")))
            searches << ParkSearch{ParkSearch::WWFF, v.actSiteID};
        else if (v.actSiteID.contains(QLatin1Char('-')))
            searches << ParkSearch{ParkSearch::POTA, v.actSiteID};
    }
    return searches;
}

SpotBuilderLook spotBuilderLook(const RespotValues &v, const QString &pname, const QString &potaId)
{
    SpotBuilderLook look;
    // BOTA shows the beach only. Every other class leaves the beach field empty and copies "POTA "
    // + park name + " (" + POTA id + ")" to the clipboard.
    if (v.actClass == QLatin1String("BOTA")) {
        look.beach = v.actLocation;
        look.clipboard = v.actClass + QLatin1Char(' ') + v.actLocation;
        look.heading = QStringLiteral("Beach Only Spot");
        look.beachOnly = true;
    } else {
        look.clipboard = QStringLiteral("POTA ") + pname + QStringLiteral(" (") + potaId + QLatin1Char(')');
        look.heading = QStringLiteral("Park and Beach Spotting");
    }
    return look;
}

QStringList parkNotFoundLines(const QString &reference)
{
    return {QStringLiteral("Park ") + reference + QStringLiteral(" not located!      "),
            QStringLiteral("Manual search required .. "), QStringLiteral("or parks prefix update necessary."), QString(),
            QStringLiteral("Search \"Check for Park Updates\" in the help file       ")};
}

void SpotDirect(DirectRespot kind, const RespotValues &v, const RespotActions &actions, ServicePosts &posting)
{
    // SiOTA and ZLOTA differ only in this class word; both use the ZLOTA post below.
    const QString w = kind == DirectRespot::ZLOTA ? QStringLiteral("ZLOTA")
                      : kind == DirectRespot::SiOTA ? QStringLiteral("SiOTA")
                                                    : QStringLiteral("SOTA");
    // Used only in the confirmation text; the post carries v.Freq unchanged.
    const QString khz = khzFromMHz(v.Freq);
    const QString comment = QStringLiteral(" via ");
    // The copy happens before the question, so it stays on the clipboard even when the user
    // cancels.
    if (actions.copyToClipboard)
        actions.copyToClipboard(w + QLatin1Char(' ') + v.actLocation);
    const int answer = ShowOkDialog(QStringLiteral("Re-Spot ") + w, TMsgDlgType::mtConfirmation, true,
                                    {QStringLiteral("Re-Spot this ") + w + QStringLiteral(" activation:       "), QString(),
                                     QStringLiteral("Callsign: ") + v.Callsign,
                                     QStringLiteral("Frequency: ") + khz + QStringLiteral(" Hz"),
                                     QStringLiteral("Mode: ") + v.actMode,
                                     QStringLiteral("Location: ") + v.actLocation + QString(6, QLatin1Char(' ')), QString(),
                                     QStringLiteral("OK Proceeed?")});
    // Any answer but OK ends here, with nothing posted or logged.
    if (answer != ModalResult::mrOk)
        return;
    PnpSpot spot;
    spot.actClass = w;
    spot.actCallsign = v.Callsign;
    spot.freq = v.Freq;
    spot.actSite = v.actSiteID;
    spot.mode = v.actMode;
    spot.comments = comment + QStringLiteral(" [Tolvar]");
    // The body is built from the ParksnPeaks settings of the `posting` passed in, so the caller's
    // object decides the account.
    const QString payload = QString::fromUtf8(ParksnPeaksRequests::spotBody(posting.config().pnp, spot));
    // The log line is written before the post is attempted.
    activityLog().append(QStringLiteral("Z: Spotted Callsign: ") + v.Callsign + QStringLiteral("; ") + w + QStringLiteral(": ")
                         + v.actSiteID + QStringLiteral("; Freq: ") + v.Freq + QStringLiteral("; Mode: ") + v.actMode
                         + QStringLiteral("; ") + spot.comments);
    if (kind == DirectRespot::SOTA)
        posting.doPostPnPSOTASpot(payload);
    else
        posting.doPostPnPZLOTASpot(payload); // SiOTA too: its lines name ZLOTA
    activityLog().append(ServicePosts::rule());
}

void RespotThisActivationClick(const SpotRecord &spot, const RespotActions &actions, ServicePosts &posting)
{
    if (actions.setStatus)
        actions.setStatus(QStringLiteral(" re-spotting...."));
    // The comment is cleared on every click, so one from an earlier VKFF spot never carries over
    // to another class.
    TSettings &s = settings();
    s.vkffComment.clear();
    const RespotValues v = RespotValues::fromSpot(spot);
    // This runs before the empty-callsign check, so a VKFF spot with no callsign still sets the
    // comment and shows the notice.
    if (v.actClass == QLatin1String("VKFF")) {
        s.vkffComment = vkffComment(v.saltLocation, v.sWWFFID, v.actSiteID);
        showOkNotice(QStringLiteral("VKFF Spot"), TMsgDlgType::mtInformation,
                     {QStringLiteral("VKFF spots apply to combined Park/SOTA activations.       "),
                      QStringLiteral("Tolvar will only re-spot the park component of the activaton.   "), QString(),
                      QStringLiteral("Logging here or during a re-spot will incdlue the following comment:          "),
                      s.vkffComment + QString(10, QLatin1Char(' '))});
    }
    if (v.Callsign.isEmpty()) {
        dialogs().showMessage(QStringLiteral("No spot selected..."));
        return;
    }
    // The class names must match exactly, case included. Any other class, an empty one too, goes
    // to ReSpotActivation, or nowhere when that callback is not installed.
    if (v.actClass == QLatin1String("ZLOTA"))
        SpotDirect(DirectRespot::ZLOTA, v, actions, posting);
    else if (v.actClass == QLatin1String("SOTA"))
        SpotDirect(DirectRespot::SOTA, v, actions, posting);
    else if (v.actClass == QLatin1String("SiOTA"))
        SpotDirect(DirectRespot::SiOTA, v, actions, posting);
    else if (actions.ReSpotActivation)
        actions.ReSpotActivation(v);
}

void ReSpotActivation(const RespotValues &v, const RespotWindows &w)
{
    if (w.prepareParkAdmin)
        w.prepareParkAdmin();
    if (v.actClass == QLatin1String("QRP"))
        return; // QRP activations are not re-spotted
    // The Parks Administration step.
    const QString prefix = respotPrefix(v.actSiteID, v.sWWFFID);
    if (!w.showParkListFor || !w.showParkListFor(prefix))
        return;
    // The park list step.
    if (w.resetParkListFilters)
        w.resetParkListFilters();
    // Every search runs and each one overwrites `found`, so only the last decides. `searched` ends
    // as the last reference, which the warning names. With no searches, found stays false and
    // searched stays empty.
    bool found = false;
    QString searched;
    for (const ParkSearch &search : respotParkSearches(v)) {
        searched = search.reference;
        found = w.locatePark && w.locatePark(search);
    }
    // A beach needs no park, so BOTA skips the warning. Either way the walk continues to Spot this
    // Park.
    const bool beach = v.actClass == QLatin1String("BOTA");
    if (!found && !beach)
        showOkNotice(QStringLiteral("Park Not Found"), TMsgDlgType::mtWarning, parkNotFoundLines(searched));
    // Without a currentPark callback, a default SpotPark (id 0, empty fields) goes on to Spot this
    // Park and the look.
    const SpotPark park = w.currentPark ? w.currentPark() : SpotPark();
    // byUser false keeps the vkffComment that the click just set.
    if (w.spotThisPark)
        w.spotThisPark(park, false);
    const SpotBuilderLook look = spotBuilderLook(v, park.name, park.potaId);
    if (w.copyToClipboard)
        w.copyToClipboard(look.clipboard);
    if (w.fillSpotBuilder)
        w.fillSpotBuilder(SpotBuilderFill{look.beach, look.heading, look.beachOnly, dropOneCharSuffix(v.Callsign), v.Freq,
                                          v.actMode});
}

void spotThisParkSettings(const SpotPark &park, bool byUser)
{
    TSettings &s = settings();
    // Only a user's own Spot this Park clears the VKFF comment; a re-spot passes false and keeps
    // it.
    if (byUser)
        s.vkffComment.clear();
    s.brFavourites = false;
    s.brUseAPSPOT = false;
    s.srDefRegion = park.region;
    // The 64-bit id is cut to int for the setting.
    s.irLastSpotPark = int(park.id);
    // Writes the whole settings object, not only the fields changed here.
    Write_Registry(s);
}
