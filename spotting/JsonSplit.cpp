/*
 * Turns a reply body into a list of JSON objects, counting each element that is not an object as
 * rejected. splitJsonObjects first tries a strict parse. An array gives its object elements and an
 * object gives itself. Only when parsing fails does it rewrite the text so each object sits on its
 * own line and parse line by line. singleJsonObject accepts an object or a one-element array
 * holding an object. cqgmaSpotObjects takes the first array-valued member of the outer object,
 * found with JsonScanner over the raw bytes because the parsed object does not keep member order.
 */
#include "spotting/JsonSplit.h"

#include "platform/JsonReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Keeps the object elements in their order. Any other value, such as a number, string, null or
// nested array, only adds to rejected, so objects.size() plus rejected equals the array's size.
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

// Fallback for a reply that is not one valid document. Each line must parse as an object on its
// own. A line that fails, or holds an array or scalar, counts as rejected. Empty lines left by
// consecutive breaks are skipped without being counted.
JsonObjects splitByLines(const QByteArray &reply, const QString &separator)
{
    JsonObjects out;
    const QString text = replaceJsonSeparators(QString::fromUtf8(reply), separator);
    if (text.isEmpty())
        return out;
    // CR LF is tried first, so the inserted "\r\n" ends one line and does not leave an empty line
    // between two breaks. Lone CR and lone LF already in the reply also end a line.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            out.objects << doc.object();
        else
            ++out.rejected;
    }
    return out;
}

} // namespace

// The three replacements run in this order. With separator "},{", the text [{"a":1},{"b":2}]
// becomes {"a":1},{"b":2}] after the first, {"a":1},{"b":2} after the second, and
// {"a":1}\r\n{"b":2} after the third.
QString replaceJsonSeparators(QString text, const QString &separator)
{
    text.replace(QStringLiteral("[{"), QStringLiteral("{"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("}]"), QStringLiteral("}"), Qt::CaseInsensitive);
    text.replace(separator, QStringLiteral("}\r\n{"), Qt::CaseInsensitive);
    return text;
}

JsonObjects splitJsonObjects(const QByteArray &reply, const QString &separator)
{
    // An empty or blank reply gives no objects and no rejections, and does not go down the
    // line-by-line path.
    if (reply.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    // Only a parse error leads to the line split. A valid document that is not an array becomes
    // the single result.
    if (error.error == QJsonParseError::NoError) {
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
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject())
        return doc.object();
    // A valid document that is not an object is read as an array here. An empty array, two or more
    // elements, or one element that is not an object all give nullopt.
    const QJsonArray array = doc.array();
    if (array.size() == 1 && array.first().isObject())
        return array.first().toObject();
    return std::nullopt;
}

JsonObjects cqgmaSpotObjects(const QByteArray &reply)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    if (doc.isArray())
        return objectsOf(doc.array());
    // QJsonObject sorts its members, so the first array is found by walking the text: one pass
    // over the members of the outer object, whatever their number. A name given twice counts
    // where it first stands, with the value the parser kept.
    const QJsonObject root = doc.object();
    const JsonScanner scan(reply);
    // Skips a UTF-8 byte order mark so the scan starts at the outer "{".
    qsizetype at = reply.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = scan.skipBlanks(at) + 1; // past the "{"
    for (;;) {
        at = scan.skipBlanks(at);
        // Ending anywhere but at a member name, such as the end of the text or the closing "}"
        // after the last member, means no member holds an array, so the result is empty.
        if (at >= scan.size() || scan.at(at) != '"')
            return {};
        const qsizetype nameEnd = scan.stringEnd(at);
        const QByteArray name = reply.mid(at, nameEnd - at);
        at = scan.skipBlanks(nameEnd) + 1; // past the ":"
        const qsizetype start = scan.skipBlanks(at);
        if (start < scan.size() && scan.at(start) == '[') {
            // The raw name still has its quotes and escapes. Parsing it as a one-element JSON
            // array decodes it into the key the parser stored.
            const QString key = QJsonDocument::fromJson("[" + name + "]").array().at(0).toString();
            const QJsonValue value = root.value(key);
            if (value.isArray())
                return objectsOf(value.toArray());
        }
        at = scan.skipBlanks(scan.valueEnd(start)) + 1; // past the "," (or the closing "}")
    }
}
