/*
 * Reads the CQGMA WWFF spot list into table rows. Each reply object is read twice through
 * readSpotMembers: first its reference alone, then the whole spot. This lets readCqgmaSpotRows
 * skip a non-WWFF object by its reference before a failed full read counts as unreadable. The rows
 * keep only references containing "FF-" and are filled in with class GMA and a per-reference
 * worked count. cqgmaSpotSource joins the fetch and the row reader into one SpotSource.
 */
#include "services/cqgma/CqgmaSpots.h"

#include "services/cqgma/Cqgma.h"

#include "services/JsonSplit.h"

#include <QTimeZone>

#include <algorithm>

// Values above 1000 are taken as kHz, so "14285" becomes 14.285 and prints as "14.285". A text
// that spotNumber cannot read gives no frequency.
std::optional<QString> cqgmaFrequency(const QString &qrg)
{
    std::optional<double> v = spotNumber(qrg);
    if (!v)
        return std::nullopt;
    if (*v > 1000)
        *v /= 1000;
    return QString::number(*v, 'g', 6);
}

namespace {

bool allDigits(const QString &text, qsizetype size)
{
    return text.size() == size && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

CqgmaListedSpot readSpot(const SpotMembers &m)
{
    CqgmaListedSpot s;
    s.ref = m.text("REF");
    s.activator = m.text("ACTIVATOR");
    const QString date = m.text("DATE");
    const QString time = m.text("TIME");
    // Both kinds of check are needed. allDigits requires exactly eight and four digits, and
    // isValid rejects out-of-range values such as month 13 or minute 60.
    const QDate d(date.mid(0, 4).toInt(), date.mid(4, 2).toInt(), date.mid(6, 2).toInt());
    const QTime hm(time.mid(0, 2).toInt(), time.mid(2, 2).toInt());
    if (!allDigits(date, 8) || !allDigits(time, 4) || !d.isValid() || !hm.isValid())
        throw UnreadableSpot{QStringLiteral("bad date or time")};
    s.time = QDateTime(d, hm, QTimeZone::utc());
    s.mode = m.text("MODE");
    const std::optional<QString> freq = cqgmaFrequency(m.text("QRG"));
    if (!freq)
        throw UnreadableSpot{QStringLiteral("no frequency")};
    s.frequency = *freq;
    s.name = m.text("NAME");
    s.text = m.text("TEXT");
    s.spotter = m.text("SPOTTER");
    return s;
}

} // namespace

SpotObjectList<CqgmaSpotObject> readCqgmaSpots(const QByteArray &reply)
{
    return readSpotObjects<CqgmaSpotObject>(cqgmaSpotObjects(reply), [](const SpotMembers &m) {
        CqgmaSpotObject read;
        read.ref = readSpotMembers([&] { return m.text("REF"); });
        read.spot = readSpotMembers([&] { return readSpot(m); });
        return read;
    });
}

ListedSpots readCqgmaSpotRows(const QByteArray &reply, const SpotListFilter &)
{
    const SpotObjectList<CqgmaSpotObject> list = readCqgmaSpots(reply);
    ListedSpots out = listedSpotsOf(list);
    for (const CqgmaSpotObject &o : list.objects) {
        if (!o.ref) {
            ++out.unreadable;
            continue;
        }
        // A reference without "FF-" is dropped without being counted, even when the rest of its
        // spot could not be read.
        if (!o.ref->contains(QLatin1String("FF-")))
            continue;
        if (!o.spot) {
            ++out.unreadable;
            continue;
        }
        const CqgmaListedSpot &s = *o.spot;
        ListedSpot r;
        r.time = s.time;
        r.mode = s.mode.toUpper();
        r.frequency = s.frequency;
        r.comments = s.text;
        r.spotter = s.spotter.toUpper();
        // This list gives no id to read, so every row carries 0.
        r.id = 0;
        r.siteId = s.ref;
        r.activator = s.activator;
        r.callsign = s.activator.toUpper();
        r.cls = QStringLiteral("GMA");
        r.location = s.name + QStringLiteral(" (") + s.ref + QLatin1Char(')');
        r.worked = SpotWorkedCount::InModeAtReference;
        r.workedKey = s.ref;
        out.spots << std::move(r);
    }
    return out;
}

const SpotSource &cqgmaSpotSource()
{
    // No worked-count callback is given. The fetch passes the address and network settings
    // straight to cqgmaSpotList.
    static const SpotSource source{
        QStringLiteral("CQGMA"),
        // The address is the settings table's: the main window's GMA pages use it.
        {QStringLiteral("Desktop/GetCQGMASpots"), false, QStringLiteral("Platform/CQGMAWebSite"), QString(),
         QStringLiteral("Retrieve CQGMA Spots"), QStringLiteral("CQ GMA")},
        false,
        [](const QString &address, const NetConfig &net) { return cqgmaSpotList(address, net); },
        readCqgmaSpotRows,
        SpotRowRules{},
        nullptr,
    };
    return source;
}
