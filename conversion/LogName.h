#pragma once

#include <QDate>
#include <QString>

// One of the twelve conversions: odd codes turn WWFF logs into POTA logs, the
// even code after each turns the POTA log of the same prefix into a WWFF log.
struct ConversionDirection
{
    int code;
    const char *marker;      // searched in the upper-cased file name
    const char *pathCaption; // stPath
    const char *label;       // first activity-log label, followed by the logged park
};

// The direction of a conversion code 1..12, or nullptr.
const ConversionDirection *conversionDirection(int iConversion);

// What a log's file name says: "CALLSIGN@VKFF-9999_YYYYMMDD.adi" (WWFF) or
// "CALLSIGN@VK-9999-YYYYMMDD.adi" (POTA), and the same for K, VE, JA, ZL, 4W.
// Callsign, park and date are read by their separators, so references of any
// length up to the park table's column work; in the POTA form any one character
// other than a letter, digit or "." may stand between the park and the date.
struct LogName
{
    QString sInFileName; // the file-name part, upper-cased
    int iConversion = 0; // 0: no marker found
    QString CallSign;
    QString park;   // the logged park: VKPark (WWFF form) or PPark (POTA form)
    QString slDate; // "YYYYMMDD"
    QDate date;     // valid when problem is empty
    QString problem; // why a name with a marker cannot be converted; empty when it can

    bool isWwffForm() const { return iConversion % 2 == 1; }
    bool ok() const { return iConversion != 0 && problem.isEmpty(); }
};

// Reads the name; the path's folders are ignored and keep their case.
LogName parseLogName(const QString &path);

// The converted log's file name (without folder) for the paired reference.
QString convertedFileName(const LogName &name, const QString &pairedReference);
