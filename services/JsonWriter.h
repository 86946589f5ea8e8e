#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a compact JSON object whose members stay in the order they were added (QJsonObject
// sorts them, and the services' bodies are read in their documented order). Every key and
// text is escaped by the same writer as orderedJsonObject (platform/NetJson.h), so a quote, a
// backslash or a line break in a value can neither end the text nor add a member.
class JsonObjectWriter
{
public:
    JsonObjectWriter &text(const QString &key, const QString &value);
    JsonObjectWriter &number(const QString &key, qint64 value);
    // A value written by this writer already (an object, or an array from jsonArray()).
    JsonObjectWriter &raw(const QString &key, const QByteArray &json);

    QByteArray bytes() const;
    QString toString() const { return QString::fromUtf8(bytes()); }

private:
    QList<QByteArray> m_members;
};

// "[" + the elements (each a value written by this writer) + "]".
QByteArray jsonArray(const QList<QByteArray> &elements);

// A text as a JSON string, quotes included.
QByteArray jsonString(const QString &value);
