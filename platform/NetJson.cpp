#include "platform/NetJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One value as compact JSON text: written inside a one-element array, then unwrapped.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}
} // namespace

QByteArray orderedJsonObject(const JsonMembers &members)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += jsonText(members[i].first) + ':' + jsonText(members[i].second);
    }
    return out + '}';
}
