#pragma once

#include "spotting/SpotTable.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct TSettings;

// The web sites the Merged Spots window opens pages of.
struct SpotSites
{
    QString qrz, pota, pnp, wwff, bota, siota, zlota;

    static SpotSites fromSettings(const TSettings &s);
};

// What the popup commands of the Merged Spots window make of a spot: pages, clipboard texts
// (the QRT spot is services/pota). No widget is touched here.
namespace SpotPopup {

// The activator's callsign without the never-hunted mark ("*VK2EG" gives "VK2EG").
QString bareCallsign(const QString &actCallSign);

// The QRZ page of a callsign.
QUrl qrzPage(const SpotSites &sites, const QString &callsign);

// The page of the spot's site, or nothing for a class without one.
std::optional<QUrl> siteDetailsPage(const SpotSites &sites, const SpotRecord &spot);
// The lines of the message shown for a spot without a site page.
QStringList siteDetailsHelpLines();

// The location text "Copy Location name to Clipboard" puts on the clipboard.
QString locationForClipboard(const SpotRecord &spot);

} // namespace SpotPopup
