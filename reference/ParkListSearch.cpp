#include "reference/ParkListSearch.h"

#include "database/Db.h"

#include <QStringView>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace {

// A UTF-16 code unit placed so that units compare in code point order: the surrogates after
// the rest of the basic plane.
char16_t codePointOrder(char16_t u)
{
    if (u >= 0xE000)
        return char16_t(u - 0x800);
    if (u >= 0xD800)
        return char16_t(u + 0x2000);
    return u;
}

} // namespace

QString ParkListSearch::upperCased(const QString &text)
{
    // As the engine does, each code point on its own: "ß" stays one letter ("SS" is no name's).
    QString out;
    out.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4())
        out.append(QChar::fromUcs4(QChar::toUpper(c)));
    return out;
}

int ParkListSearch::compareStored(QStringView a, QStringView b)
{
    // The engine's order for the column's character set: code points, the shorter text taken
    // as padded with blanks.
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = codePointOrder(i < a.size() ? a[i].unicode() : u' ');
        const char16_t y = codePointOrder(i < b.size() ? b[i].unicode() : u' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

ParkListSearch::~ParkListSearch()
{
    collect(true);
}

void ParkListSearch::waitForCopy()
{
    collect(true);
}

void ParkListSearch::collect(bool wait)
{
    if (!m_reading.valid())
        return;
    if (!wait && m_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::optional<Entry> read = m_reading.get();
    if (read)
        m_entry = std::move(read);
}

std::optional<ParkListSearch::Entry> ParkListSearch::readCopy(const ParkListFilter &s, Key key, quint64 writes)
{
    const QString name = threadConnectionName(QStringLiteral("park-search"));
    std::optional<Entry> out;
    try {
        QSqlDatabase db = openReadingConnection(key.connection, name);
        // Read as they lie and put in the list's order here: the engine's sort of the texts
        // cost five times the read.
        const QList<ParkListStore::ColumnValue> rows = ParkListStore::columnValues(db, s);
        std::vector<qsizetype> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        const bool descending = s.ordering < 0;
        std::vector<QString> texts(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            texts[i] = rows[i].value.toString();
        std::sort(order.begin(), order.end(), [&](qsizetype i, qsizetype j) {
            const bool ni = rows[i].value.isNull(), nj = rows[j].value.isNull();
            // No value comes first going up and last going down; the ID breaks ties going up.
            if (ni != nj)
                return descending ? nj : ni;
            if (!ni) {
                const int c = compareStored(texts[i], texts[j]);
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return rows[i].id < rows[j].id;
        });
        Entry e;
        e.key = std::move(key);
        e.writes = writes;
        e.ids.reserve(rows.size());
        e.values.reserve(rows.size());
        e.stored.reserve(rows.size());
        for (const qsizetype i : order) {
            e.ids.push_back(rows[i].id);
            e.values.push_back(rows[i].value.isNull() ? QString() : upperCased(texts[i]));
            e.stored.push_back(rows[i].value);
        }
        out = std::move(e);
    } catch (...) {
        // No copy: the engine goes on answering.
    }
    closeDatabase(name);
    return out;
}

bool ParkListSearch::copyReady(const QSqlDatabase &db, const ParkListFilter &s)
{
    if (!s.searchOn || !s.conditions.isEmpty() || !ParkListStore::searchable(s.ordering) || !db.hostName().isEmpty())
        return false;
    collect(false);
    const Key key{db.connectionName(), s.prefix, s.region, s.ordering};
    // Read before the rows are: a write that lands while they are read makes the copy old at once.
    const quint64 writes = dbWriteCount();
    if (m_entry && m_entry->writes == writes && m_entry->key == key)
        return true;
    // One read at a time; a copy for another list is taken in when done, and found old.
    if (!m_reading.valid())
        m_reading = std::async(std::launch::async, &ParkListSearch::readCopy, s, key, writes);
    return false;
}

void ParkListSearch::prepare(const QSqlDatabase &db, const ParkListFilter &s)
{
    copyReady(db, s);
}

std::optional<ParkListSearch::Found> ParkListSearch::find(const QSqlDatabase &db, const ParkListFilter &s,
                                                         qint64 currentPark)
{
    if (s.searchText.isEmpty() || !copyReady(db, s))
        return std::nullopt;
    const QString text = upperCased(s.searchText);
    Found found;
    const Entry &e = *m_entry;
    for (size_t i = 0; i < e.ids.size(); ++i) {
        if (e.values[i].isNull() || !e.values[i].contains(text))
            continue;
        if (e.ids[i] == currentPark) {
            found.currentRow = int(found.ids.size());
            found.currentKey = ParkListKey{e.stored[i], QVariant(), e.ids[i]};
        }
        found.ids << e.ids[i];
    }
    return found;
}
