#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The encoding of a log's text as the conversion finds it: text the conversion adds
// (a comment, a reference) is written in it, so that a log never mixes two encodings.
enum class LogEncoding {
    Utf8,  // every byte of the log is valid UTF-8 (plain ASCII included)
    Latin1 // anything else: read as ISO-8859-1, as loggers without UTF-8 write
};

// The text as bytes of the log's encoding. For Latin-1, characters outside it become
// their closest ASCII ("ā" gives "a", "’" gives "'"), or "?" when there is none.
QByteArray encodeForLog(const QString &text, LogEncoding encoding);

// Bytes of the log as text.
QString decodeFromLog(QByteArrayView bytes, LogEncoding encoding);
