/*
 * Holds the start-up cancel flag and both callsign lists, and creates the one settings object the
 * first time settings() runs.
 */
#include "core/vexaConst.h"

bool mrlCancel = false;

const QStringList MyCallSignArray = {QStringLiteral("QX7RT"), QStringLiteral("Q8ZUT")};
const QStringList AnalysisCallSignArray = {QStringLiteral("QX7RT"), QStringLiteral("QW6JD"), QStringLiteral("QY2LB"),
                                           QStringLiteral("QZ9MH")};

TSettings &settings()
{
    static TSettings s;
    return s;
}
