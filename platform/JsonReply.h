#pragma once

#include "platform/Errors.h"
#include "platform/NetClient.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading the JSON text of a reply without building it: one pass that finds where values
// start and end. Strings are skipped whole (escapes included), so every bracket it meets is
// the document's own. Text that is not JSON never makes it fail; the positions it gives are
// then only as good as the text.
class JsonScanner
{
public:
    explicit JsonScanner(QByteArrayView text) : m_text(text) {}

    qsizetype size() const { return m_text.size(); }
    char at(qsizetype i) const { return m_text.at(i); }

    // The first position from `at` that is not a blank (the text's size at the end).
    qsizetype skipBlanks(qsizetype at) const;
    // One past the closing quote of the string whose opening quote is at `at`; the text's
    // size when it never closes.
    qsizetype stringEnd(qsizetype at) const;
    // One past the value that starts at `at`: a string, an object or array up to its own
    // closing bracket, or a bare word or number up to the next delimiter.
    qsizetype valueEnd(qsizetype at) const;

private:
    QByteArrayView m_text;
};

// What one reply may hold before it is refused unread, far above any real reply: objects
// (each "{") and items (each "{", "[", "," and ":", so about one per value) outside strings.
// They are counted by the scanner before anything is parsed, so a reply of millions of tiny
// values costs one pass, not gigabytes.
struct JsonLimits
{
    qsizetype objects;
    qsizetype items;
};
// A spot list: a real one holds some hundreds of spots of about 15 members each.
inline constexpr JsonLimits kSpotListLimits{50000, 2000000};
// A list of parks or programs of the POTA directory: the largest real one holds some
// thousands of parks of about 15 members each.
inline constexpr JsonLimits kParkListLimits{200000, 4000000};

// Empty when `text` is within the limits; else why not ("the reply holds more than 50000
// objects; it was not read").
QString jsonOverLimits(QByteArrayView text, JsonLimits limits);
// The same for counts made otherwise.
QString jsonOverLimits(qsizetype objects, qsizetype items, JsonLimits limits);

// Numbers read from a reply. A JSON number, or a text that holds one (blanks around it
// allowed), counts only inside [min, max]; anything else (a fraction where an integer is
// wanted, a number out of range, no number) gives nothing. Every number a reply brings is read
// through these, so none reaches a conversion whose result is undefined out of range.
std::optional<qint64> jsonInteger(const QJsonValue &value, qint64 min, qint64 max);
std::optional<double> jsonNumber(const QJsonValue &value, double min, double max);
// A JSON number as text: a whole number that fits 64 bits as digits, any other in 15
// significant digits.
QString jsonNumberText(double value);

// A reply that came but cannot be read as what was asked for: an error status, an HTML page,
// JSON cut short or not JSON at all, a reply over its limits. The service's failure, not the
// program's: its text names the request, the status and why ("GET https://api.pota.app/programs
// answered HTTP 200, but the reply is not JSON ..."); the error handler shows it in one line.
class UnreadableReply : public ServiceError
{
public:
    UnreadableReply(QString service, QString cause, long httpStatus)
        : ServiceError(std::move(service), std::move(cause)), m_httpStatus(httpStatus)
    {
    }
    long httpStatus() const { return m_httpStatus; }

private:
    long m_httpStatus;
};

// Throws UnreadableReply for `request` and `reply`, saying `why` and how the reply begins.
[[noreturn]] void throwUnreadableReply(const QString &service, const HttpRequest &request, const HttpReply &reply,
                                       const QString &why);
// A reply whose status is not 2xx throws UnreadableReply naming the status.
void requireSuccessStatus(const QString &service, const HttpRequest &request, const HttpReply &reply);
// The JSON of a 2xx reply that is one whole JSON document within `limits`; any other reply
// throws UnreadableReply. Nothing over the limits is parsed.
QJsonDocument readJsonReply(const QString &service, const HttpRequest &request, const HttpReply &reply,
                            JsonLimits limits);
