#pragma once

#include <QString>

// What the Spot Builder is given for a re-spotted activation: its beach field, heading and
// images (beachOnly: the BOTA image alone; otherwise its program's image), and the callsign
// (without a one-character suffix), frequency and mode. "Log Spot as Contact" is unchecked
// and the callsign's exit step runs (name and comment).
struct SpotBuilderFill
{
    QString beach;
    QString heading;
    bool beachOnly = false;
    QString callsign;
    QString freq;
    QString mode;
};
