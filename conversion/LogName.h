#pragma once

#include <QDate>
#include <QString>

// One conversion of the prefix table (core/ParkPrefixes.h): odd codes turn WWFF logs into POTA
// logs, the even code after each turns the POTA log of the same prefix into a WWFF log.
struct ConversionDirection
{
    int code = 0;
    QString pathCaption; // stPath
    QString label;       // first activity-log label, followed by the logged park
};

// The direction of a conversion code, or nullptr.
const ConversionDirection *conversionDirection(int iConversion);

// What a name in the wrong form tells of the name it should have had.
struct NameHint
{
    QString callSign, park, date; // date "YYYYMMDD"
    bool wwffForm = false;
};

// The name a log of `hint` should have: "WW4N@K-5490-20210704.adi", with "CALLSIGN" and
// "YYYYMMDD" standing for what was not found.
QString expectedLogName(const NameHint &hint);

// What a log's file name says: "CALLSIGN@VKFF-9999_YYYYMMDD.adi" (WWFF) or
// "CALLSIGN@VK-9999-YYYYMMDD.adi" (POTA), and the same for every prefix of the prefix table; a
// POTA log may name its park in either form ("CALLSIGN@AU-9999-YYYYMMDD.adi").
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
    QString problem; // why the name cannot be converted; empty when it can (or names no park we know)
    // A name without a marker that still names a park of the prefix table, with the call sign
    // and date found beside it (empty where none was found); hint.park is empty otherwise.
    NameHint hint;

    bool isWwffForm() const { return iConversion % 2 == 1; }
    bool ok() const { return iConversion != 0 && problem.isEmpty(); }
};

// Reads the name; the path's folders are ignored and keep their case.
LogName parseLogName(const QString &path);

// "The log name is not in the form the conversion reads: expected <expected>".
QString wrongFormProblem(const QString &expected);

// The converted log's file name (without folder) for the paired reference.
QString convertedFileName(const LogName &name, const QString &pairedReference);
