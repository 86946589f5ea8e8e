#pragma once

#include <QDateTime>
#include <QString>

// The time stamp in the names of saved and exported files: the local clock's year, month,
// day, hour, minute and second joined by hyphens, without leading zeros ("2024-3-5-7-4-9").
// Two calls in the same second give the same text.
QString CreateLogFileName();
QString CreateLogFileName(const QDateTime &localTime);
