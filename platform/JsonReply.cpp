/*
 * Checks and reads the JSON body of a service's reply. JsonScanner walks the raw bytes and skips
 * strings whole; jsonOverLimits uses that string skip to count objects and items before anything
 * is parsed. readJsonReply runs the status check, then that count, then Qt's parser, and stops at
 * the first step that fails. Every failure goes through throwUnreadableReply, which names the
 * request and the status and quotes how the body begins, masked and cut short. jsonInteger,
 * jsonNumber and jsonNumberText convert the numbers of a parsed document with their ranges
 * checked.
 */
#include "platform/JsonReply.h"

#include <QJsonParseError>

#include <cmath>

namespace {

// 2^63, exact as a double. The half-open range [-2^63, 2^63) holds just the whole values a cast to
// qint64 can take, because the largest qint64 rounds up to 2^63 as a double.
constexpr double kTwo63 = 9223372036854775808.0;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDelimiter(char c)
{
    return isBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

} // namespace

qsizetype JsonScanner::skipBlanks(qsizetype at) const
{
    while (at < m_text.size() && isBlank(m_text.at(at)))
        ++at;
    return at;
}

// Starts one past the opening quote. A backslash skips the character after it, so an escaped quote
// never closes the string: for "a\"b" at 0 the quote at 5 closes it and 6 is returned.
qsizetype JsonScanner::stringEnd(qsizetype at) const
{
    for (qsizetype i = at + 1; i < m_text.size(); ++i) {
        const char c = m_text.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"')
            return i + 1;
    }
    return m_text.size();
}

qsizetype JsonScanner::valueEnd(qsizetype at) const
{
    at = skipBlanks(at);
    if (at >= m_text.size())
        return at;
    const char first = m_text.at(at);
    if (first == '"')
        return stringEnd(at);
    // Both kinds of bracket count toward one depth, which starts at 0 so the opening bracket makes
    // it 1. A value that never closes runs to the end of the text.
    if (first == '{' || first == '[') {
        qsizetype depth = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                // Minus one, so the loop's own increment lands just past the closing quote.
                i = stringEnd(i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return m_text.size();
    }
    qsizetype i = at;
    while (i < m_text.size() && !isDelimiter(m_text.at(i)))
        ++i;
    // A delimiter where a value should start, such as a stray "," or "}", still gives at + 1, so a
    // caller that steps by valueEnd always moves on.
    return i == at ? at + 1 : i;
}

// Stops at the first character that takes a count past its limit, so an oversized reply costs only
// the scan up to that point. For {"a":[1,2]} the counts are 1 object and 4 items: "{", ":", "["
// and ",".
QString jsonOverLimits(QByteArrayView text, JsonLimits limits)
{
    qsizetype objects = 0;
    qsizetype items = 0;
    const JsonScanner scan(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text.at(i)) {
        // Brackets, commas and colons inside a string are not counted; an unclosed string ends the
        // scan.
        case '"': i = scan.stringEnd(i) - 1; break;
        case '{': ++objects; [[fallthrough]];
        case '[':
        case ',':
        case ':': ++items; break;
        default: break;
        }
        if (objects > limits.objects || items > limits.items)
            return jsonOverLimits(objects, items, limits);
    }
    return {};
}

QString jsonOverLimits(qsizetype objects, qsizetype items, JsonLimits limits)
{
    // Objects are tested first, so when both counts are over only the objects are named. A count
    // equal to its limit passes.
    if (objects > limits.objects)
        return QStringLiteral("the reply holds more than %1 objects; it was not read").arg(limits.objects);
    if (items > limits.items)
        return QStringLiteral("the reply holds more than %1 values; it was not read").arg(limits.items);
    return {};
}

std::optional<qint64> jsonInteger(const QJsonValue &value, qint64 min, qint64 max)
{
    qint64 n = 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 2^63 and beyond (or NaN) would make the cast undefined.
        if (!(d >= -kTwo63 && d < kTwo63) || d != std::trunc(d))
            return std::nullopt;
        n = qint64(d);
    } else if (value.isString()) {
        bool ok = false;
        // toLongLong refuses fractions such as "2.5", exponents and values that overflow 64 bits,
        // so only plain digits with blanks around them count: "  42 " gives 42.
        n = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Both bounds are inclusive.
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<double> jsonNumber(const QJsonValue &value, double min, double max)
{
    double d = 0;
    if (value.isDouble()) {
        d = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        d = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!(d >= min && d <= max)) // NaN fails too
        return std::nullopt;
    return d;
}

QString jsonNumberText(double value)
{
    // -0.0 equals its own truncation and prints as "0"; 1e15 prints as "1000000000000000" rather
    // than in exponent form, while 0.1 takes the 15-digit branch as "0.1".
    if (value >= -kTwo63 && value < kTwo63 && value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

void throwUnreadableReply(const QString &service, const HttpRequest &request, const HttpReply &reply,
                          const QString &why)
{
    QString cause = requestLine(request) + QStringLiteral(" answered HTTP ") + QString::number(reply.status);
    if (!why.isEmpty())
        cause += QStringLiteral(", but ") + why;
    // How the reply begins tells an error page from junk; a key it may echo stays masked.
    const QString begins = replyLine(redactSecrets(QString::fromUtf8(reply.body.left(240)), request.secrets), 60);
    // A body of only blanks and control characters leaves begins empty, and the cause then just
    // ends with a period.
    if (reply.body.isEmpty())
        cause += QStringLiteral(" (an empty reply).");
    else if (begins.isEmpty())
        cause += QLatin1Char('.');
    else
        cause += QStringLiteral(" (it begins \"%1\").").arg(begins);
    throw UnreadableReply(service, cause, reply.status);
}

void requireSuccessStatus(const QString &service, const HttpRequest &request, const HttpReply &reply)
{
    if (reply.status < 200 || reply.status > 299)
        throwUnreadableReply(service, request, reply, QString());
}

QJsonDocument readJsonReply(const QString &service, const HttpRequest &request, const HttpReply &reply,
                            JsonLimits limits)
{
    // The status comes first, so an error page is reported by its status; the limits come before
    // fromJson, so an oversized reply never builds a document.
    requireSuccessStatus(service, request, reply);
    const QString over = jsonOverLimits(reply.body, limits);
    if (!over.isEmpty())
        throwUnreadableReply(service, request, reply, over);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throwUnreadableReply(
            service, request, reply,
            QStringLiteral("the reply is not JSON (%1 at character %2)").arg(error.errorString()).arg(error.offset));
    return doc;
}
