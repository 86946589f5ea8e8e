#include "services/JsonSplit.h"

#include "platform/JsonReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace {

JsonObjects objectsOf(const QJsonArray &array)
{
    JsonObjects out;
    for (const QJsonValue &v : array) {
        if (v.isObject())
            out.objects << v.toObject();
        else
            ++out.rejected;
    }
    return out;
}

// The old line splitting, in one pass: the lines are visited in place, each counted against
// the limits before it is parsed.
JsonObjects splitByLines(const QByteArray &reply, const QString &separator)
{
    JsonObjects out;
    const QString text = replaceJsonSeparators(QString::fromUtf8(reply), separator);
    qsizetype objects = 0;
    qsizetype items = 0;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = from;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QByteArray line = QStringView(text).mid(from, end - from).toUtf8();
        from = end + 1;
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++from;
        if (line.isEmpty())
            continue;
        // Every line counts as an object (one that is none costs a parse as well); its
        // delimiters are counted inside strings too, which only counts more.
        ++objects;
        items += qsizetype(line.count(',') + line.count(':') + line.count('{') + line.count('['));
        out.refused = jsonOverLimits(objects, items, kSpotListLimits);
        if (!out.refused.isEmpty())
            return {{}, 0, out.refused};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            out.objects << doc.object();
        else
            ++out.rejected;
    }
    return out;
}

// Every `before` replaced by `after`, compared without case, in one pass: QString::replace
// with a longer text moves the rest of the text again for each batch of matches, which takes
// minutes for millions of them.
QString replacedAll(const QString &text, const QString &before, const QString &after)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(before, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += after;
        from = at + before.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString replaceJsonSeparators(QString text, const QString &separator)
{
    text = replacedAll(text, QStringLiteral("[{"), QStringLiteral("{"));
    text = replacedAll(text, QStringLiteral("}]"), QStringLiteral("}"));
    return separator.isEmpty() ? text : replacedAll(text, separator, QStringLiteral("}\r\n{"));
}

namespace {

// A spot list's reply parsed, unless it is over the limits of a spot list (`refused` says so).
struct ParsedSpotList
{
    QString refused;
    bool parsed = false;
    QJsonDocument doc;
};

ParsedSpotList parseSpotList(const QByteArray &reply)
{
    ParsedSpotList out;
    out.refused = jsonOverLimits(reply, kSpotListLimits);
    if (!out.refused.isEmpty())
        return out;
    QJsonParseError error{};
    out.doc = QJsonDocument::fromJson(reply, &error);
    out.parsed = error.error == QJsonParseError::NoError;
    return out;
}

JsonObjects refusedList(const QString &why)
{
    JsonObjects refused;
    refused.refused = why;
    return refused;
}

} // namespace

JsonObjects splitJsonObjects(const QByteArray &reply, const QString &separator)
{
    if (QByteArrayView(reply).trimmed().isEmpty()) // a view: no copy of a large reply
        return {};
    const ParsedSpotList list = parseSpotList(reply);
    if (!list.refused.isEmpty())
        return refusedList(list.refused);
    const QJsonDocument &doc = list.doc;
    if (list.parsed) {
        if (doc.isArray())
            return objectsOf(doc.array());
        JsonObjects out;
        out.objects << doc.object();
        return out;
    }
    return splitByLines(reply, separator);
}

std::optional<QJsonObject> singleJsonObject(const QByteArray &reply)
{
    const ParsedSpotList list = parseSpotList(reply);
    if (!list.refused.isEmpty() || !list.parsed)
        return std::nullopt;
    const QJsonDocument &doc = list.doc;
    if (doc.isObject())
        return doc.object();
    const QJsonArray array = doc.array();
    if (array.size() == 1 && array.first().isObject())
        return array.first().toObject();
    return std::nullopt;
}

JsonObjects cqgmaSpotObjects(const QByteArray &reply)
{
    const ParsedSpotList list = parseSpotList(reply);
    if (!list.refused.isEmpty())
        return refusedList(list.refused);
    if (!list.parsed)
        return {};
    const QJsonDocument &doc = list.doc;
    if (doc.isArray())
        return objectsOf(doc.array());
    // QJsonObject sorts its members, so the first array is found by walking the text: one pass
    // over the members of the outer object, whatever their number. A name given twice counts
    // where it first stands, with the value the parser kept.
    const QJsonObject root = doc.object();
    const JsonScanner scan(reply);
    qsizetype at = reply.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = scan.skipBlanks(at) + 1; // past the "{"
    for (;;) {
        at = scan.skipBlanks(at);
        if (at >= scan.size() || scan.at(at) != '"')
            return {};
        const qsizetype nameEnd = scan.stringEnd(at);
        const QByteArray name = reply.mid(at, nameEnd - at);
        at = scan.skipBlanks(nameEnd) + 1; // past the ":"
        const qsizetype start = scan.skipBlanks(at);
        if (start < scan.size() && scan.at(start) == '[') {
            const QString key = QJsonDocument::fromJson("[" + name + "]").array().at(0).toString();
            const QJsonValue value = root.value(key);
            if (value.isArray())
                return objectsOf(value.toArray());
        }
        at = scan.skipBlanks(scan.valueEnd(start)) + 1; // past the "," (or the closing "}")
    }
}
