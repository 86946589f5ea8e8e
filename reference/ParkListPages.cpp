/*
 * Builds the URLs of the web pages the park list opens for a park. Each URL joins a site setting
 * with a path or query made from the park's fields. Query values are encoded by formValue here
 * rather than by QUrl.
 */
#include "reference/ParkListPages.h"

#include "conversion/ParkLookups.h"
#include "core/ShellCommands.h"
#include "core/vexaConst.h"
#include "reference/ParkListQuery.h"

namespace ParkListPages {

QUrl details(const TSettings &s, const ParkRow &park)
{
    // A placeholder POTA reference has no park page, so the map page stands in; the reference is
    // percent-encoded as a path part.
    if (!isPlaceholderReference(park.pota))
        return webPageUrl(s.srPotaWebSite, QStringLiteral("/#/park/") + QString::fromLatin1(QUrl::toPercentEncoding(park.pota)));
    return map(s, park);
}

QUrl map(const TSettings &s, const ParkRow &park)
{
    // No latitude: an invalid URL, the page does not apply.
    if (park.latitude.isNull())
        return {};
    const QString lat = ParkRow::coordinateText(park.latitude);
    const QString lon = ParkRow::coordinateText(park.longitude);
    // Each coordinate appears twice, once for the place and once for the view centre, which is
    // shown at zoom 9.
    return webPageUrl(s.srMapsWebSite, QStringLiteral("/maps/place/%1,%2/@%1,%2,9z").arg(lat, lon));
}

QUrl parksnPeaks(const TSettings &s, const ParkRow &park)
{
    const QString ref = park.wwff == QLatin1String("VKFF-0000") ? park.pota : park.wwff;
    return webPageUrl(s.srPnPWebSite, QStringLiteral("/getPark.php?actPark=") + formValue(ref));
}

QUrl wwffDirectory(const TSettings &s, const ParkRow &park)
{
    return webPageUrl(s.srWwffWebSite, QStringLiteral("/directory/?showRef=") + formValue(park.wwff));
}

QUrl nameSearch(const TSettings &s, const ParkRow &park)
{
    if (park.name.isEmpty())
        return {};
    return webPageUrl(s.srSearchWebSite, QStringLiteral("/search?q=") + formValue(park.name));
}

QString formValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each character is handled as one byte: code points up to 255 keep their value, others
        // become '?', which is itself encoded. For example, "Mt Ébo" gives "Mt+%C9bo" and a
        // character beyond Latin-1 gives "%3F".
        const unsigned char b = u < 256 ? static_cast<unsigned char>(u) : '?';
        if (b == ' ')
            out += QLatin1Char('+');
        else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
                 b == '.' || b == '~')
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("%%1").arg(int(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace ParkListPages
