#pragma once

#include "platform/SafeFile.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QFile;
class QFileDevice;

// Small text, date and version helpers shared by the conversion, the exports and the mail.

// 1-based position of SubStr in S, folding only the ASCII letters a-z to A-Z (every other
// character must match exactly); 0 when SubStr is empty, longer than S or absent.
int XPos(const QString &SubStr, const QString &S);

// The day of a log name's date part "YYYYMMDD..." at midnight (local time). Throws AppError
// "'DD.MM.YYYY 00:00' is not a valid date and time" when the text does not make a date.
QDateTime ParkDate(const QString &S);

QString StripCommas(const QString &S);    // every "," removed
QString StripInvCommas(const QString &S); // every double quote removed
// Every line break (CR LF, and a lone LF or CR) becomes one blank; nothing else is touched.
QString StripCRs(const QString &S);
// A text from outside that must stay on one line of a file: every line break (CR LF, a lone
// CR or LF, VT, FF, NEL, the Unicode line and paragraph separators) and every other control
// character becomes one blank.
QString oneLine(const QString &S);

// Shared files (prefix files, names files) are ISO-8859-1, as every copy of the program reads
// them. A letter outside it travels as a character reference ("&#333;" for "\u014C"), which
// withoutReferences reads back as the letter; "&#" itself goes as "&#38;#" so that no text is
// read as a reference it was not. `referenced` is set when the text needed one.
QString latin1Text(const QString &text, bool *referenced);
// A text read from a shared file with its character references turned back into letters; a
// reference to no letter stays as it is.
QString withoutReferences(const QString &text);

// Plain text of an HTML document: tags dropped, entities decoded, <br> and block elements
// turned into line breaks, runs of white space in the text collapsed as a browser shows them.
QString HtmlToText(const QString &Html);

// Whether a downloaded or chosen file is markup (a web page, an error page of a server, XML)
// rather than the plain lines of a list: its first character other than a blank, a line break
// or a UTF-8 byte-order mark is "<", which begins no line of the program's lists.
bool isMarkupText(const QByteArray &start);

// The program's version values: "CompanyName", "ProductName", "FileVersion" (the build string).
QMap<QString, QString> programVersionValues();

// The value of Keys[2] among the looked-up keys Keys[0]..Keys[HighIndex] when it exists
// and is at least 2 characters long; otherwise empty.
QString GetBuildNumber(const QStringList &Keys, int HighIndex);
QString GetBuildNumber(const QStringList &Keys, int HighIndex, const QMap<QString, QString> &versionValues);

// What every caller asks: the program's build string.
QString programBuildNumber();

// Orders two build strings ("1.4.2.118") part by part as numbers, a missing part counting as
// 0: below 0 when `a` is older, 0 when they are the same build, above 0 when `a` is newer.
// Nothing when either is not a dotted row of numbers, so that no order can be told.
std::optional<int> compareBuilds(const QString &a, const QString &b);

// Writes all of `bytes` to a file opened unbuffered; false with the system's reason ("No space
// left on device") in `error` when it cannot.
bool writeFully(QFileDevice &file, const QByteArray &bytes, QString *error);

// Opens `file` (its name set) unbuffered for reading and writing as an empty scratch file
// whose name is removed at once: it lives only while open, so neither a failed step nor a
// killed program leaves it behind. An old file of that name is replaced. False, with the
// reason in `error`, when it cannot be made.
bool openScratchFile(QFile &file, QString *error);
