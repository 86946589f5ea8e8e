#include "spotting/JsonSplit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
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

JsonObjects splitByLines(const QByteArray &reply, const QString &separator)
{
    JsonObjects out;
    const QString text = replaceJsonSeparators(QString::fromUtf8(reply), separator);
    if (text.isEmpty())
        return out;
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

QString replaceJsonSeparators(QString text, const QString &separator)
{
    text.replace(QStringLiteral("[{"), QStringLiteral("{"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("}]"), QStringLiteral("}"), Qt::CaseInsensitive);
    text.replace(separator, QStringLiteral("}\r\n{"), Qt::CaseInsensitive);
    return text;
}

JsonObjects splitJsonObjects(const QByteArray &reply, const QString &separator)
{
    if (reply.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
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
    // QJsonObject sorts its members, so the first array is found by its place in the text.
    const QJsonObject root = doc.object();
    qsizetype firstAt = -1;
    QJsonArray first;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QByteArray key = QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const qsizetype at = reply.indexOf(key);
        if (firstAt < 0 || (at >= 0 && at < firstAt)) {
            firstAt = at < 0 ? reply.size() : at;
            first = it.value().toArray();
        }
    }
    return objectsOf(first);
}
