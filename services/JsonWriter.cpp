/*
 * Builds compact JSON by hand so that members keep the order they were added in. Each key and text
 * is escaped by orderedJsonObject, and the pieces are then joined with commas and brackets.
 */
#include "services/JsonWriter.h"

#include "platform/NetJson.h"

namespace {
// `"key":value` as the one-member object writes it, without its braces.
QByteArray member(const QString &key, const QJsonValue &value)
{
    const QByteArray one = orderedJsonObject({{key, value}});
    return one.mid(1, one.size() - 2);
}
} // namespace

QByteArray jsonString(const QString &value)
{
    const QByteArray m = member(QString(), value); // "":"value"
    // Drops the three bytes of the empty key and its colon, which leaves only the quoted value.
    return m.mid(3);
}

JsonObjectWriter &JsonObjectWriter::text(const QString &key, const QString &value)
{
    m_members << member(key, value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::number(const QString &key, qint64 value)
{
    m_members << jsonString(key) + ':' + QByteArray::number(value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::raw(const QString &key, const QByteArray &json)
{
    // The json bytes are inserted unchanged.
    m_members << jsonString(key) + ':' + json;
    return *this;
}

QByteArray JsonObjectWriter::bytes() const
{
    return '{' + m_members.join(',') + '}';
}

QByteArray jsonArray(const QList<QByteArray> &elements)
{
    return '[' + elements.join(',') + ']';
}
