#include "spotting/SpotServices.h"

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
SpotServices *g_spotServices = nullptr;

} // namespace

SpotServices &spotServices()
{
    return g_spotServices ? *g_spotServices : g_noSpotServices;
}

void setSpotServices(SpotServices *services)
{
    g_spotServices = services;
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
