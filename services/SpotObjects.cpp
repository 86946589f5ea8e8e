/*
 * Turns the texts and members of one spot object into typed values. parseServiceTime and
 * spotNumber give nothing for text they cannot read, while SpotMembers throws UnreadableSpot
 * naming the member, so that a reader can drop the whole object at its first bad member.
 */
#include "services/SpotObjects.h"

#include "platform/JsonReply.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

std::optional<QDateTime> parseServiceTime(const QString &text)
{
    // Static, so the pattern is compiled once. The run between date and time is any non-digits, so
    // a blank, a T or both pass; the seconds are optional and the whole time part may be left out.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,4})-(\d{1,2})-(\d{1,2})(?:[^0-9]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    if (m.hasCaptured(4))
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    // QDate and QTime reject out-of-range parts, so month 13 or hour 24 gives none instead of a
    // shifted time.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<double> spotNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Far beyond any frequency in kHz, so the texts made of it stay short.
    if (!ok || !(std::fabs(v) < 1e12))
        return std::nullopt;
    return v;
}

QJsonValue SpotMembers::value(const char *key) const
{
    const auto it = m_o.constFind(QLatin1String(key));
    if (it == m_o.constEnd())
        throw UnreadableSpot{QStringLiteral("no \"%1\"").arg(QLatin1String(key))};
    return it.value();
}

QString SpotMembers::text(const char *key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    // The shortest text that reads back as the same double, so 14285.0 is shown as 14285 without
    // trailing zeros.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isNull())
        return {};
    throw UnreadableSpot{QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key))};
}

qint32 SpotMembers::integer(const char *key) const
{
    // The bounds passed to jsonInteger are those of qint32, the type of the cast below.
    const std::optional<qint64> n =
        jsonInteger(value(key), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!n)
        throw UnreadableSpot{QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key))};
    return qint32(*n);
}

QDateTime SpotMembers::time(const char *key) const
{
    // The time is read through text(), so a number is turned into text first and a null member
    // becomes empty, which fails the pattern. The error names that text, not the key.
    const QString t = text(key);
    const std::optional<QDateTime> parsed = parseServiceTime(t);
    if (!parsed)
        throw UnreadableSpot{QStringLiteral("\"%1\" is not a time").arg(t)};
    return *parsed;
}
