#include "spotting/SpotServices.h"

#include "platform/Seam.h"

#include "spotting/OnlineProbe.h"

#include <QLocale>
#include <QtGlobal>

namespace {

class NoSpotServices : public SpotServices
{
public:
    bool available() const override { return false; }
    bool checkOnline() override { return false; }
    int refreshSpots() override { return -1; }
};

NoSpotServices g_noSpotServices;
Seam<SpotServices> g_spotServices{g_noSpotServices};

} // namespace

SpotServices &spotServices()
{
    return g_spotServices.get();
}

void setSpotServices(SpotServices *services)
{
    g_spotServices.set(services);
}

bool OnlineSpotServices::checkOnline()
{
    return CheckOnline();
}

QString spotsInViewCaption(int rows, int spotRefreshMs)
{
    const QLocale en(QLocale::English);
    return QStringLiteral(" ") + en.toString(qMax(rows, 0)) + QStringLiteral(" Spot(s) in View; Interval ") +
           QString::number(spotRefreshMs / 60 / 1000) + QStringLiteral(" Minute(s) ");
}
