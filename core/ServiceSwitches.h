#pragma once

#include <QList>
#include <QString>

// A switch of an outside service that the Preferences window shows: a spot source's.
struct ServiceSwitch
{
    QString key; // "Section/Name" in the settings store (settingFlag() in core/Reg.h)
    bool defaultOn = false;
    QString caption;
    QString page; // the title of the page it stands on; empty: "Spotting"
};

// The switches the program installs at start, in their order; none until then.
QList<ServiceSwitch> serviceSwitches();
void setServiceSwitches(QList<ServiceSwitch> switches);
