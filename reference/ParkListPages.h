#pragma once

#include <QString>
#include <QUrl>

struct ParkRow;
struct TSettings;

// The web pages the park list opens for a park. An invalid URL: the page does not apply
// (no coordinates, no name) or its site is not set.
namespace ParkListPages {

// The POTA park page for a real POTA reference, else the map page; invalid for neither.
QUrl details(const TSettings &s, const ParkRow &park);
// The map page at the park's coordinates (six decimals, as the grid shows them).
QUrl map(const TSettings &s, const ParkRow &park);
// ParksnPeaks' park page: by the WWFF reference, or by the POTA one for "VKFF-0000".
QUrl parksnPeaks(const TSettings &s, const ParkRow &park);
// The WWFF directory's page of the WWFF reference.
QUrl wwffDirectory(const TSettings &s, const ParkRow &park);
// A web search for the park's name.
QUrl nameSearch(const TSettings &s, const ParkRow &park);

// Text as an HTTP form value of single-byte text: spaces as "+", other bytes outside the
// unreserved set as %XX; characters outside Latin-1 become "?".
QString formValue(const QString &text);

} // namespace ParkListPages
