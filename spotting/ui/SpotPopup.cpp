/*
 * Turns a spot into the pages and clipboard text of the Merged Spots popup commands, with each
 * site's root taken from the settings. Every page address is built from the site root, a fixed
 * path literal and one spot value passed through encodePathSegment, then parsed strictly.
 */
#include "spotting/ui/SpotPopup.h"

#include "core/vexaConst.h"
#include "platform/Errors.h"
#include "platform/NetClient.h"

#include <QtNumeric>

namespace {

QByteArray siteBytes(const QString &site)
{
    return siteBase(site).toUtf8();
}

// An address from a site, a fixed path and one value, encoded so that it stays data.
QUrl page(const QString &site, const char *path, const QString &value)
{
    // The path literal is joined as it stands, "?…=" or "#" included; only the value is encoded.
    // In strict mode a malformed address gives an invalid QUrl instead of a corrected one.
    return QUrl::fromEncoded(siteBytes(site) + path + encodePathSegment(value), QUrl::StrictMode);
}

} // namespace

SpotSites SpotSites::fromSettings(const TSettings &s)
{
    SpotSites sites;
    sites.qrz = s.srQrzWebSite;
    sites.pota = s.srPotaWebSite;
    sites.pnp = s.srPnPWebSite;
    sites.wwff = s.srWwffWebSite;
    sites.bota = s.srBotaWebSite;
    sites.siota = s.srSiotaWebSite;
    sites.zlota = s.srZlotaWebSite;
    return sites;
}

namespace SpotPopup {

QString bareCallsign(const QString &actCallSign)
{
    const qsizetype star = actCallSign.indexOf(QLatin1Char('*'));
    // Only the text after the first star is kept, and a callsign without a star is returned
    // unchanged.
    return star >= 0 ? actCallSign.mid(star + 1) : actCallSign;
}

QUrl qrzPage(const SpotSites &sites, const QString &callsign)
{
    return page(sites.qrz, "/db/", callsign);
}

std::optional<QUrl> siteDetailsPage(const SpotSites &sites, const SpotRecord &spot)
{
    const QString &cls = spot.actClass;
    // The tests run in order and the first match wins. Exact class tests come before the site-code
    // tests, so "SOTA" and "VKFF" classes get the summit page whatever their site code holds, and
    // only the remaining classes reach the "VKFF-" and "VK-" tests.
    const QString &site = spot.actSiteID;
    if (cls == QLatin1String("BOTA"))
        return page(sites.bota, "/users/", bareCallsign(spot.actCallSign));
    if (cls == QLatin1String("SiOTA"))
        return page(sites.siota, "/silos/#", site);
    // Slashes become underscores before the value is encoded; for example, "ZL1/AB-001" becomes
    // "ZL1_AB-001".
    if (cls == QLatin1String("ZLOTA"))
        return page(sites.zlota, "/assets/", QString(site).replace(QLatin1Char('/'), QLatin1Char('_')));
    if (cls == QLatin1String("SOTA"))
        return page(sites.pnp, "/getSummit.php?actSummit=", site);
    if (cls == QLatin1String("*POTA"))
        return page(sites.pota, "/#/park/", site);
    if (cls == QLatin1String("VKFF"))
        return page(sites.pnp, "/getSummit.php?actSummit=", site);
    if (site.contains(QLatin1String("VKFF-")))
        return page(sites.pnp, "/getPark.php?actPark=", site);
    if (site.contains(QLatin1String("VK-")))
        return page(sites.pota, "/#/park/", site);
    // A site containing "VKFF-" never gets this far, so this branch takes only other "FF-" codes
    // of the GMA class.
    if (cls == QLatin1String("GMA") && site.contains(QLatin1String("FF-")))
        return page(sites.wwff, "/directory/?showRef=", site);
    if (cls == QLatin1String("GMA") && site.contains(QLatin1Char('-')))
        return page(sites.pota, "/#/park/", site);
    // This covers any other class, and a site code that matches none of the tests above.
    return std::nullopt;
}

QStringList siteDetailsHelpLines()
{
    return {QStringLiteral("Site details are available for the following classes:       "),
            QStringLiteral("WWFF, BOTA, SiOTA, ZLOTA, SOTA, POTA, VKFF, VK"),
            QStringLiteral("VKFF is a combined park and summit"),
            QStringLiteral("VK is ParksnPeaks POTA designation.")};
}

QString locationForClipboard(const SpotRecord &spot)
{
    // Stars are removed from the class, so "*POTA" gives "POTA"; every class except VKFF gives the
    // class, a space and the location.
    const QString cls = QString(spot.actClass).remove(QLatin1Char('*'));
    if (cls != QLatin1String("VKFF"))
        return cls + QLatin1Char(' ') + spot.actLocation;
    // For VKFF, each occurrence of the WWFF id followed by a space is removed from the alternative
    // location, ignoring case. For example, "VKFF-0001 Some Park" with id "VKFF-0001" and site
    // "VK2/XX-001" gives "WWFF Some Park (VKFF-0001) - SOTA VK2/XX-001".
    const QString park = QString(spot.altLocation).remove(spot.WWFFid + QLatin1Char(' '), Qt::CaseInsensitive);
    return QStringLiteral("WWFF ") + park + QStringLiteral(" (") + spot.WWFFid + QStringLiteral(") - SOTA ") +
           spot.actSiteID;
}

} // namespace SpotPopup
