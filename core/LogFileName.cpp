/*
 * Formats a local time as six unpadded numbers joined by hyphens, so month 3, day 5, 07:04:09 ends
 * in -3-5-7-4-9. The form without an argument reads the program clock.
 */
#include "core/LogFileName.h"

#include "core/Clock.h"

QString CreateLogFileName()
{
    return CreateLogFileName(appClock().now());
}

QString CreateLogFileName(const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return QStringLiteral("%1-%2-%3-%4-%5-%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}
