#include "reference/ParkListStore.h"

#include "database/Db.h"
#include "stores/ParkColumns.h"

#include <QHash>
#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

struct OrderingItem
{
    // The ordering's columns (before the ID, which breaks ties), as the statement names them.
    const char *keys[2];
    const char *ascending;
    const char *descending;
    const char *searchCondition; // null: no search on this item
    const char *parameter;
    int searchMaxChars;
};

// Items 1..6; the index is the item number minus one. CONTAINING already ignores case (the
// column's character set upper-cases both sides), so the name is not upper-cased first: that
// cost a third of a search's pass over the prefix.
const OrderingItem kOrdering[] = {
    {{"WWFFID", nullptr}, "WWFFID", "WWFFID DESC", "WWFFID CONTAINING :WWFFID", "WWFFID", ParkStore::kReferenceChars},
    {{"POTAID", nullptr}, "POTAID", "POTAID DESC", "POTAID CONTAINING :POTAID", "POTAID", ParkStore::kReferenceChars},
    {{"PNAME", nullptr}, "PNAME", "PNAME DESC", "PNAME CONTAINING :PNAME", "PNAME", ParkStore::kParkNameChars},
    {{"GRIDSQUARE", nullptr}, "GRIDSQUARE", "GRIDSQUARE DESC", "GRIDSQUARE CONTAINING :GRIDSQUARE", "GRIDSQUARE",
     ParkStore::kGridSquareChars},
    {{"LATITUDE", "LONGITUDE"}, "LATITUDE, LONGITUDE", "LATITUDE DESC, LONGITUDE DESC", nullptr, nullptr, 0},
    {{"LONGITUDE", "LATITUDE"}, "LONGITUDE, LATITUDE", "LONGITUDE DESC, LATITUDE DESC", nullptr, nullptr, 0},
};
static_assert(std::size(kOrdering) == ParkListStore::kOrderingCount);

// The initial ordering (by name) stands in for an item out of range.
const OrderingItem &itemOf(int ordering)
{
    const int n = std::abs(ordering);
    return kOrdering[(n >= 1 && n <= ParkListStore::kOrderingCount ? n : 3) - 1];
}

int keyCount(const OrderingItem &item)
{
    return item.keys[1] ? 2 : 1;
}

// The list's columns, read by name.
const char *const kColumns =
    "ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE"
    // Read as stored and shown with six decimals: the driver's DECIMAL conversion is slow.
    ", LATITUDE, LONGITUDE"
    ", REGION, VKSTATE, FAVOURITE, RECON, TODO, PACTIVE"
    ", COALESCE(F_BLOBSIZE(PNOTESR), 0) BSIZE, ENTITYID, ENTITYNAME, LOCATIONNAME"
    ", (SELECT QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=POTAID) PHCOUNT"
    ", (SELECT ACTIVATIONS FROM PAPARKS WHERE PAPARKS.REFERENCE=POTAID) PACOUNT"
    ", (SELECT COUNT(*) FROM LSQSOS WHERE LSQSOS.REFERENCE=WWFFID) QSOCOUNT"
    // A placeholder reference ends in "-0000" and never matches.
    ", (SELECT COUNT(*) FROM SPOTS WHERE (SPOTS.WWFFID NOT LIKE '%-0000' AND SPOTS.WWFFID=TOLVARLINK.WWFFID)"
    " OR (SPOTS.POTAID NOT LIKE '%-0000' AND SPOTS.POTAID=TOLVARLINK.POTAID)) WSCOUNT"
    ", (SELECT COUNT(*) FROM LSACTVNS WHERE LSACTVNS.WWFFID=TOLVARLINK.WWFFID) WACOUNT";

// Where each column of kColumns is in a result, looked up by name once per statement.
struct ColumnIndex
{
    int id, wwff, pota, name, prefix, grid, latitude, longitude, region, vkstate, favourite, recon, todo, pactive,
        bsize, entityId, entityName, locationName, phCount, paCount, qsoCount, wsCount, waCount;
    int keys[2] = {-1, -1};

    ColumnIndex(DbQuery &q, const OrderingItem &item)
    {
        const QSqlRecord r = q.query().record();
        const auto at = [&r](const char *name) { return r.indexOf(QLatin1String(name)); };
        id = at("ID");
        wwff = at("WWFFID");
        pota = at("POTAID");
        name = at("PNAME");
        prefix = at("PREFIX");
        grid = at("GRIDSQUARE");
        latitude = at("LATITUDE");
        longitude = at("LONGITUDE");
        region = at("REGION");
        vkstate = at("VKSTATE");
        favourite = at("FAVOURITE");
        recon = at("RECON");
        todo = at("TODO");
        pactive = at("PACTIVE");
        bsize = at("BSIZE");
        entityId = at("ENTITYID");
        entityName = at("ENTITYNAME");
        locationName = at("LOCATIONNAME");
        phCount = at("PHCOUNT");
        paCount = at("PACOUNT");
        qsoCount = at("QSOCOUNT");
        wsCount = at("WSCOUNT");
        waCount = at("WACOUNT");
        for (int k = 0; k < keyCount(item); ++k)
            keys[k] = at(item.keys[k]);
    }
};

QString text(const DbQuery &q, int i)
{
    return q.value(i).toString();
}

int countOf(const DbQuery &q, int i)
{
    return q.value(i).isNull() ? 0 : q.value(i).toInt();
}

QVariant coordinate(const DbQuery &q, int i)
{
    return q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toDouble());
}

ParkRow readRow(const DbQuery &q, const ColumnIndex &c)
{
    ParkRow r;
    r.id = q.value(c.id).toLongLong();
    r.wwff = text(q, c.wwff);
    r.pota = text(q, c.pota);
    r.name = text(q, c.name);
    r.prefix = text(q, c.prefix);
    r.grid = text(q, c.grid);
    r.latitude = coordinate(q, c.latitude);
    r.longitude = coordinate(q, c.longitude);
    r.region = text(q, c.region);
    r.vkstate = text(q, c.vkstate);
    r.favourite = text(q, c.favourite);
    r.recon = text(q, c.recon);
    r.todo = text(q, c.todo);
    r.pactive = text(q, c.pactive);
    r.bsize = q.value(c.bsize).toLongLong();
    r.entityId = text(q, c.entityId);
    r.entityName = text(q, c.entityName);
    r.locationName = text(q, c.locationName);
    r.phCount = countOf(q, c.phCount);
    r.paCount = countOf(q, c.paCount);
    r.qsoCount = countOf(q, c.qsoCount);
    r.wsCount = countOf(q, c.wsCount);
    r.waCount = countOf(q, c.waCount);
    return r;
}

bool searchTooLong(const ParkListFilter &s)
{
    const OrderingItem &item = itemOf(s.ordering);
    return item.searchMaxChars > 0 && firebirdCharCount(s.searchText) > item.searchMaxChars;
}

QString searchCondition(const ParkListFilter &s)
{
    const OrderingItem &item = itemOf(s.ordering);
    if (!s.searchOn || !item.searchCondition)
        return {};
    // No text applied yet: every park with a value in the column, as an empty CONTAINING gives.
    if (s.searchText.isEmpty())
        return QString::fromLatin1(item.parameter) + QStringLiteral(" IS NOT NULL");
    // A text longer than the column is in no park's value.
    if (searchTooLong(s))
        return QStringLiteral("1=0");
    return QString::fromLatin1(item.searchCondition);
}

void bindSelection(DbQuery &q, const ParkListFilter &s)
{
    q.bind(QStringLiteral("PREFIX"), s.prefix);
    if (s.region)
        q.bind(QStringLiteral("REGION"), *s.region);
    if (s.searchOn && !s.searchText.isEmpty() && itemOf(s.ordering).searchCondition && !searchTooLong(s))
        // As typed: CONTAINING ignores case itself, letter for letter, where upper-casing here
        // would turn "ß" into "SS", which no stored name then contains.
        q.bind(QString::fromLatin1(itemOf(s.ordering).parameter), s.searchText);
}

// The table's key column k of the ordering.
QString keyColumn(const OrderingItem &item, int k)
{
    return QStringLiteral("TOLVARLINK.") + QString::fromLatin1(item.keys[k]);
}

// Rows before the park CUR (K1, K2: its ordering columns, KID: its ID) in the current order.
QString rowsBeforeCondition(int ordering)
{
    // Ascending puts NULLs first and descending puts them last, as ORDER BY does; the ID
    // breaks ties, always ascending.
    const OrderingItem &item = itemOf(ordering);
    const bool descending = ordering < 0;
    QStringList before, equalSoFar;
    for (int k = 0; k < keyCount(item); ++k) {
        const QString c = keyColumn(item, k);
        const QString v = QStringLiteral("CUR.K%1").arg(k + 1);
        const QString earlier = descending
                                    ? QStringLiteral("(%1 IS NOT NULL AND (%2 IS NULL OR %1 > %2))").arg(c, v)
                                    : QStringLiteral("(%2 IS NOT NULL AND (%1 IS NULL OR %1 < %2))").arg(c, v);
        before << (equalSoFar.isEmpty() ? earlier : equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ") + earlier);
        equalSoFar << QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(c, v);
    }
    before << equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND TOLVARLINK.ID < CUR.KID");
    return QStringLiteral("(") + before.join(QStringLiteral(") OR (")) + QStringLiteral(")");
}

// Rows from a place on in an ascending order (NULLs first): each key column either past the
// place's value or equal to it and the next column deciding; the ID last. A NULL value of the
// place is written into the text as IS NULL, so that every bound key has a value. The first
// column's bound lets the read start at the place in the ordering's index.
QString rowsFromCondition(const OrderingItem &item, const ParkListKey &key, bool included)
{
    QString condition = QStringLiteral("TOLVARLINK.ID ") + (included ? QStringLiteral(">=") : QStringLiteral(">")) +
                        QStringLiteral(" :KID");
    for (int k = keyCount(item) - 1; k >= 0; --k) {
        const QString c = keyColumn(item, k);
        const QVariant &v = key.value(k);
        condition = v.isNull() ? QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(c, condition)
                               : QStringLiteral("(%1 > :K%3 OR (%1 = :K%3 AND %2))").arg(c, condition).arg(k + 1);
    }
    if (!key.k1.isNull())
        condition += QStringLiteral(" AND ") + keyColumn(item, 0) + QStringLiteral(" >= :K1");
    return condition;
}

// The place's values of its first `columns` key columns; a NULL value is written as IS NULL.
void bindKeyValues(DbQuery &q, const ParkListKey &key, int columns)
{
    for (int k = 0; k < columns; ++k) {
        const QVariant &v = key.value(k);
        if (!v.isNull())
            q.bind(QStringLiteral("K%1").arg(k + 1), v);
    }
}

void bindKey(DbQuery &q, const OrderingItem &item, const ParkListKey &key)
{
    q.bind(QStringLiteral("KID"), key.id);
    bindKeyValues(q, key, keyCount(item));
}

// Rows before a place in an ascending order (NULLs first), as rowsFromCondition mirrored.
// With `nonNullFirst` the first column's NULLs are left out and its bound added, so that the
// read starts at the place in the descending index; the NULLs are read on their own after.
QString rowsBeforeKeyCondition(const OrderingItem &item, const ParkListKey &key, bool nonNullFirst)
{
    QString condition = QStringLiteral("TOLVARLINK.ID < :KID");
    for (int k = keyCount(item) - 1; k >= 0; --k) {
        const QString c = keyColumn(item, k);
        const QVariant &v = key.value(k);
        if (v.isNull())
            condition = QStringLiteral("(%1 IS NULL AND %2)").arg(c, condition);
        else if (k == 0 && nonNullFirst)
            condition = QStringLiteral("(%1 < :K%3 OR (%1 = :K%3 AND %2)) AND %1 <= :K%3").arg(c, condition).arg(k + 1);
        else
            condition = QStringLiteral("(%1 IS NULL OR %1 < :K%3 OR (%1 = :K%3 AND %2))").arg(c, condition).arg(k + 1);
    }
    return condition;
}

// The order of the ordering's descending index: the ascending order walked backwards.
QString backwardOrderClause(const OrderingItem &item)
{
    QString order;
    for (int k = 0; k < keyCount(item); ++k)
        order += QString::fromLatin1(item.keys[k]) + QStringLiteral(" DESC, ");
    return order + QStringLiteral("ID DESC");
}

// Rows with the place of each.
struct PlacedRows
{
    QList<ParkRow> rows;
    QList<ParkListKey> keys;

    qsizetype size() const { return rows.size(); }
    void append(const PlacedRows &other)
    {
        rows += other.rows;
        keys += other.keys;
    }
    void truncate(qsizetype n)
    {
        rows.resize(n);
        keys.resize(n);
    }
    ParkListStore::PageEnds ends() const
    {
        ParkListStore::PageEnds e;
        if (!keys.isEmpty()) {
            e.first = keys.constFirst();
            e.last = keys.constLast();
        }
        return e;
    }
};

// Reads a statement's rows in its order, each with its place.
PlacedRows readPlaced(DbQuery &q, const OrderingItem &item)
{
    q.exec();
    const ColumnIndex columns(q, item);
    PlacedRows out;
    while (q.next()) {
        out.rows << readRow(q, columns);
        ParkListKey key;
        key.id = out.rows.constLast().id;
        key.k1 = q.value(columns.keys[0]);
        if (columns.keys[1] >= 0)
            key.k2 = q.value(columns.keys[1]);
        out.keys << key;
    }
    return out;
}

// Reads a page statement's rows in order, with the places of the first and last.
QList<ParkRow> readPage(DbQuery &q, const OrderingItem &item, ParkListStore::PageEnds *ends)
{
    PlacedRows placed = readPlaced(q, item);
    if (ends)
        *ends = placed.ends();
    return std::move(placed.rows);
}

// Up to `count` rows of the list that also meet `condition` (none: every row), `skip` rows
// left out from the end: read backwards through the descending index, given in the list's order.
QList<ParkRow> readBackwards(const QSqlDatabase &db, const ParkListFilter &s, const QString &condition,
                             const std::optional<ParkListKey> &key, int count, int skip, ParkListStore::PageEnds *ends)
{
    const OrderingItem &item = itemOf(s.ordering);
    QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) + QStringLiteral(" FROM (SELECT FIRST (:N) ");
    if (skip > 0)
        sql += QStringLiteral("SKIP (:M) ");
    sql += QStringLiteral("ID PAGEID FROM TOLVARLINK WHERE ") + ParkListStore::whereClause(s);
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    sql += QStringLiteral(" ORDER BY ") + backwardOrderClause(item) +
           QStringLiteral(") PAGE JOIN TOLVARLINK ON TOLVARLINK.ID=PAGE.PAGEID ORDER BY ") +
           ParkListStore::orderClause(s.ordering);
    DbQuery q(db, sql);
    bindSelection(q, s);
    q.bind(QStringLiteral("N"), count);
    if (skip > 0)
        q.bind(QStringLiteral("M"), skip);
    if (key)
        bindKey(q, item, *key);
    return readPage(q, item, ends);
}

// Two stored values that Firebird takes as equal: a text compares as if padded with spaces.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const auto unpadded = [](QStringView v) {
            while (v.endsWith(QLatin1Char(' ')))
                v.chop(1);
            return v;
        };
        return unpadded(a.toString()) == unpadded(b.toString());
    }
    return a == b;
}

// The two places tie on the ordering's columns.
bool sameKeys(const ParkListKey &a, const ParkListKey &b)
{
    return sameValue(a.k1, b.k1) && sameValue(a.k2, b.k2);
}

// The first `columns` key columns equal to the place's values (bound as :K1, :K2).
QString equalKeysCondition(const OrderingItem &item, const ParkListKey &key, int columns)
{
    QStringList parts;
    for (int k = 0; k < columns; ++k) {
        const QVariant &v = key.value(k);
        parts << (v.isNull() ? keyColumn(item, k) + QStringLiteral(" IS NULL")
                             : keyColumn(item, k) + QStringLiteral(" = :K%1").arg(k + 1));
    }
    return parts.join(QStringLiteral(" AND "));
}

// A stretch of a descending list next to a place that one index range holds: the condition
// binds the place's first `columns` values.
struct Stretch
{
    QString condition;
    int columns = 0;
};

// The rows after a place in a descending order (NULLs last), without the place's own ties, as
// stretches in the list's order: for each column from the last, the rows equal on the columns
// before it and lower in it, then those NULL in it.
QList<Stretch> stretchesAfter(const OrderingItem &item, const ParkListKey &key)
{
    QList<Stretch> out;
    for (int k = keyCount(item) - 1; k >= 0; --k) {
        if (key.value(k).isNull())
            continue;
        const QString equal = k > 0 ? equalKeysCondition(item, key, k) + QStringLiteral(" AND ") : QString();
        out << Stretch{equal + keyColumn(item, k) + QStringLiteral(" < :K%1").arg(k + 1), k + 1};
        out << Stretch{equal + keyColumn(item, k) + QStringLiteral(" IS NULL"), k};
    }
    return out;
}

// The rows before a place in a descending order, without its own ties, as stretches nearest
// first: for each column from the last, the rows equal on the columns before it and higher in it.
QList<Stretch> stretchesBefore(const OrderingItem &item, const ParkListKey &key)
{
    QList<Stretch> out;
    for (int k = keyCount(item) - 1; k >= 0; --k) {
        const QString equal = k > 0 ? equalKeysCondition(item, key, k) + QStringLiteral(" AND ") : QString();
        out << (key.value(k).isNull()
                    ? Stretch{equal + keyColumn(item, k) + QStringLiteral(" IS NOT NULL"), k}
                    : Stretch{equal + keyColumn(item, k) + QStringLiteral(" > :K%1").arg(k + 1), k + 1});
    }
    return out;
}

// Up to `count` rows of the list that also meet `condition` (none: every row), in `order`.
PlacedRows readOrdered(const QSqlDatabase &db, const ParkListFilter &s, const QString &condition,
                       const ParkListKey *key, int columns, bool boundId, int count, const QString &order)
{
    QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) +
                  QStringLiteral(" FROM (SELECT FIRST (:N) ID PAGEID FROM TOLVARLINK WHERE ") +
                  ParkListStore::whereClause(s);
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    sql += QStringLiteral(" ORDER BY ") + order +
           QStringLiteral(") PAGE JOIN TOLVARLINK ON TOLVARLINK.ID=PAGE.PAGEID ORDER BY ") + order;
    DbQuery q(db, sql);
    bindSelection(q, s);
    q.bind(QStringLiteral("N"), count);
    if (key) {
        bindKeyValues(q, *key, columns);
        if (boundId)
            q.bind(QStringLiteral("KID"), key->id);
    }
    return readPlaced(q, itemOf(s.ordering));
}

// Appends rows read through an index whose IDs run against the list's within each tie:
// each run of tied rows turned round.
void appendTiesTurned(PlacedRows &out, const PlacedRows &read)
{
    qsizetype begin = 0;
    while (begin < read.size()) {
        qsizetype end = begin + 1;
        while (end < read.size() && sameKeys(read.keys[end], read.keys[begin]))
            ++end;
        for (qsizetype i = end; i > begin; --i) {
            out.rows << read.rows[i - 1];
            out.keys << read.keys[i - 1];
        }
        begin = end;
    }
}

// Up to `count` rows of a descending list next to a place (none: from the list's top going
// down, or from its end going up), in the list's order. A descending list breaks its ties on
// the ID ascending, which neither index gives with its keys: the rows are walked through the
// index whose keys run the way of the read, each run of ties turned round, and the run the
// count cuts read again in the order of the other index, which has its IDs the right way.
PlacedRows descendingRows(const QSqlDatabase &db, const ParkListFilter &s, const std::optional<ParkListKey> &place,
                          bool included, int count, bool down)
{
    const OrderingItem &item = itemOf(s.ordering);
    const int columns = keyCount(item);
    const QString walk = down ? backwardOrderClause(item) : ParkListStore::orderClause(std::abs(s.ordering));
    const QString ties = down ? ParkListStore::orderClause(std::abs(s.ordering)) : backwardOrderClause(item);
    PlacedRows out;
    QList<Stretch> stretches;
    if (place) {
        // The place's own ties on its side of it first.
        const QString id = down ? (included ? QStringLiteral(" >= :KID") : QStringLiteral(" > :KID"))
                                : QStringLiteral(" < :KID");
        out = readOrdered(db, s, equalKeysCondition(item, *place, columns) + QStringLiteral(" AND TOLVARLINK.ID") + id,
                          &*place, columns, true, count, ties);
        stretches = down ? stretchesAfter(item, *place) : stretchesBefore(item, *place);
    } else {
        stretches << Stretch{};
    }
    for (const Stretch &stretch : std::as_const(stretches)) {
        const int need = count - int(out.size());
        if (need <= 0)
            break;
        // One row more than needed tells whether the last run of ties goes on past the count.
        PlacedRows read = readOrdered(db, s, stretch.condition, place ? &*place : nullptr, stretch.columns, false,
                                      need + 1, walk);
        if (read.size() <= need) {
            appendTiesTurned(out, read);
            continue;
        }
        const ParkListKey last = read.keys[need - 1];
        const bool cut = sameKeys(read.keys[need], last);
        read.truncate(need);
        if (cut) {
            qsizetype runStart = need - 1;
            while (runStart > 0 && sameKeys(read.keys[runStart - 1], last))
                --runStart;
            read.truncate(runStart);
            appendTiesTurned(out, read);
            out.append(readOrdered(db, s, equalKeysCondition(item, last, columns), &last, columns, false,
                                   need - int(runStart), ties));
        } else {
            appendTiesTurned(out, read);
        }
        break;
    }
    if (!down) {
        std::reverse(out.rows.begin(), out.rows.end());
        std::reverse(out.keys.begin(), out.keys.end());
    }
    return out;
}

std::optional<ParkListKey> keyOf(const QSqlDatabase &db, const OrderingItem &item, qint64 id)
{
    QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(item.keys[0]);
    if (item.keys[1])
        sql += QStringLiteral(", ") + QString::fromLatin1(item.keys[1]);
    DbQuery q(db, sql + QStringLiteral(" FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    ParkListKey key;
    key.k1 = q.value(0);
    if (item.keys[1])
        key.k2 = q.value(1);
    key.id = id;
    return key;
}

// "ID IN (:I0, ...)" for n IDs.
QString idInList(qsizetype n)
{
    QStringList parameters;
    for (qsizetype i = 0; i < n; ++i)
        parameters << QStringLiteral(":I%1").arg(i);
    return QStringLiteral("TOLVARLINK.ID IN (") + parameters.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void bindIds(DbQuery &q, const QList<qint64> &ids)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        q.bind(QStringLiteral("I%1").arg(i), ids[i]);
}

} // namespace

QString ParkRow::coordinateText(const QVariant &value)
{
    return value.isNull() ? QString() : QString::number(value.toDouble(), 'f', 6);
}

namespace ParkListStore {

QString orderingCaption(int item)
{
    const int n = std::abs(item);
    return n >= 1 && n <= kOrderingCount ? QString::fromLatin1(kOrdering[n - 1].ascending) : QString();
}

bool searchable(int item)
{
    return itemOf(item).searchCondition != nullptr;
}

QString whereClause(const ParkListFilter &s)
{
    QStringList parts = s.conditions;
    for (QString &p : parts)
        p = p.trimmed();
    parts << QStringLiteral("TOLVARLINK.PREFIX=:PREFIX");
    if (s.region)
        parts << QStringLiteral("TOLVARLINK.REGION=:REGION");
    const QString search = searchCondition(s);
    if (!search.isEmpty())
        parts << search;
    return QLatin1Char('(') + parts.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

QString orderClause(int ordering)
{
    const OrderingItem &item = itemOf(ordering);
    return QString::fromLatin1(ordering < 0 ? item.descending : item.ascending) + QStringLiteral(", ID");
}

QString selectSql(const ParkListFilter &s)
{
    return QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) + QStringLiteral(" FROM TOLVARLINK WHERE ") +
           whereClause(s) + QStringLiteral(" ORDER BY ") + orderClause(s.ordering);
}

QString pageSql(const ParkListFilter &s)
{
    // The page's IDs first: that ordering walks the ordering's index (or sorts only narrow
    // rows), and the wide columns and counts are read for the page's rows alone.
    return QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) +
           QStringLiteral(" FROM (SELECT FIRST (:N) SKIP (:M) ID PAGEID FROM TOLVARLINK WHERE ") + whereClause(s) +
           QStringLiteral(" ORDER BY ") + orderClause(s.ordering) +
           QStringLiteral(") PAGE JOIN TOLVARLINK ON TOLVARLINK.ID=PAGE.PAGEID ORDER BY ") + orderClause(s.ordering);
}

int count(const QSqlDatabase &db, const ParkListFilter &s)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ") + whereClause(s));
    bindSelection(q, s);
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

std::optional<QList<qint64>> orderedIds(const QSqlDatabase &db, const ParkListFilter &s, int limit)
{
    // The inner FIRST stops the pass as soon as the list is known to be too long; the outer
    // ORDER BY is the list's own, on the same columns, so ties and NULLs fall as in a page.
    const OrderingItem &item = itemOf(s.ordering);
    QString keys;
    for (int k = 0; k < keyCount(item); ++k)
        keys += QStringLiteral(", ") + QString::fromLatin1(item.keys[k]);
    DbQuery q(db, QStringLiteral("SELECT ID FROM (SELECT FIRST (:LIMIT) ID") + keys +
                      QStringLiteral(" FROM TOLVARLINK WHERE ") + whereClause(s) +
                      QStringLiteral(") LISTED ORDER BY ") + orderClause(s.ordering));
    bindSelection(q, s);
    q.bind(QStringLiteral("LIMIT"), limit + 1);
    q.exec();
    QList<qint64> ids;
    while (q.next()) {
        if (ids.size() == limit)
            return std::nullopt;
        ids << q.value(0).toLongLong();
    }
    return ids;
}

QList<ColumnValue> columnValues(const QSqlDatabase &db, const ParkListFilter &s)
{
    ParkListFilter all = s;
    all.conditions.clear();
    all.searchOn = false;
    all.searchText.clear();
    DbQuery q(db, QStringLiteral("SELECT ID, ") + QString::fromLatin1(itemOf(s.ordering).keys[0]) +
                      QStringLiteral(" FROM TOLVARLINK WHERE ") + whereClause(all));
    q.query().setForwardOnly(true); // no cache of every row in the driver
    bindSelection(q, all);
    q.exec();
    QList<ColumnValue> out;
    while (q.next())
        out << ColumnValue{q.value(0).toLongLong(), q.value(1)};
    return out;
}

QList<qint64> narrowedIds(const QSqlDatabase &db, const ParkListFilter &s, const QList<qint64> &ids)
{
    // Firebird takes at most 1,500 values in one IN list, and tests them one by one.
    constexpr qsizetype kChunk = 100;
    QSet<qint64> kept;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const qsizetype n = std::min(kChunk, ids.size() - from);
        DbQuery q(db, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + idInList(n) + QStringLiteral(" AND ") +
                          whereClause(s));
        bindIds(q, ids.mid(from, n));
        bindSelection(q, s);
        q.exec();
        while (q.next())
            kept.insert(q.value(0).toLongLong());
    }
    QList<qint64> out;
    for (qint64 id : ids)
        if (kept.contains(id))
            out << id;
    return out;
}

QList<ParkRow> rowsOfIds(const QSqlDatabase &db, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    DbQuery q(db, QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) + QStringLiteral(" FROM TOLVARLINK WHERE ") +
                      idInList(ids.size()));
    bindIds(q, ids);
    q.exec();
    const ColumnIndex columns(q, itemOf(kOrderingCount));
    QHash<qint64, ParkRow> byId;
    while (q.next()) {
        ParkRow r = readRow(q, columns);
        byId.insert(r.id, std::move(r));
    }
    QList<ParkRow> rows;
    rows.reserve(byId.size());
    for (qint64 id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            rows << *it;
    }
    return rows;
}

CountAndRow countWithRow(const QSqlDatabase &db, const ParkListFilter &s, qint64 id)
{
    // CUR is always one row: the park's ordering values and ID, or NULLs for no such park.
    const OrderingItem &item = itemOf(s.ordering);
    QString current = QStringLiteral("SELECT ");
    for (int k = 0; k < keyCount(item); ++k)
        current += QStringLiteral("C.") + QString::fromLatin1(item.keys[k]) + QStringLiteral(" K%1, ").arg(k + 1);
    current += QStringLiteral("C.ID KID FROM RDB$DATABASE LEFT JOIN TOLVARLINK C ON C.ID=:CURRENTID");
    DbQuery q(db, QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN ") + rowsBeforeCondition(s.ordering) +
                      QStringLiteral(" THEN 1 END), COUNT(CASE WHEN TOLVARLINK.ID=CUR.KID THEN 1 END) FROM (") +
                      current + QStringLiteral(") CUR JOIN TOLVARLINK ON 1=1 WHERE ") + whereClause(s));
    q.bind(QStringLiteral("CURRENTID"), id);
    bindSelection(q, s);
    q.exec();
    if (!q.next())
        return {};
    CountAndRow out;
    out.count = q.value(0).toInt();
    if (q.value(2).toInt() > 0) {
        out.row = q.value(1).toInt();
        out.key = keyOf(db, item, id);
    }
    return out;
}

QList<ParkRow> page(const QSqlDatabase &db, const ParkListFilter &s, int first, int count,
                    const std::optional<PageStart> &start, PageEnds *ends)
{
    if (s.ordering < 0 && (start || first == 0)) {
        const PlacedRows rows = descendingRows(db, s, start ? std::optional(start->key) : std::nullopt,
                                               start && start->included, count, true);
        if (ends)
            *ends = rows.ends();
        return rows.rows;
    }
    const OrderingItem &item = itemOf(s.ordering);
    const bool seek = start && s.ordering > 0;
    QString sql = pageSql(s);
    if (seek) {
        sql = QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) +
              QStringLiteral(" FROM (SELECT FIRST (:N) ID PAGEID FROM TOLVARLINK WHERE ") + whereClause(s) +
              QStringLiteral(" AND ") + rowsFromCondition(item, start->key, start->included) +
              QStringLiteral(" ORDER BY ") + orderClause(s.ordering) +
              QStringLiteral(") PAGE JOIN TOLVARLINK ON TOLVARLINK.ID=PAGE.PAGEID ORDER BY ") +
              orderClause(s.ordering);
    }
    DbQuery q(db, sql);
    bindSelection(q, s);
    q.bind(QStringLiteral("N"), count);
    if (seek)
        bindKey(q, item, start->key);
    else
        q.bind(QStringLiteral("M"), first);
    return readPage(q, item, ends);
}

QList<ParkRow> rowsBefore(const QSqlDatabase &db, const ParkListFilter &s, const ParkListKey &key, int count,
                          PageEnds *ends)
{
    if (count <= 0) {
        if (ends)
            *ends = {};
        return {};
    }
    if (s.ordering < 0) {
        const PlacedRows rows = descendingRows(db, s, key, false, count, false);
        if (ends)
            *ends = rows.ends();
        return rows.rows;
    }
    const OrderingItem &item = itemOf(s.ordering);
    if (key.k1.isNull())
        return readBackwards(db, s, rowsBeforeKeyCondition(item, key, false), key, count, 0, ends);
    // The rows with a value in the first column, backwards from the place; then, when the
    // list's top is reached first, those without one, which come before them all.
    PageEnds valued;
    QList<ParkRow> rows = readBackwards(db, s, rowsBeforeKeyCondition(item, key, true), key, count, 0, &valued);
    PageEnds nulls;
    if (rows.size() < count) {
        const QString c = keyColumn(item, 0);
        rows = readBackwards(db, s, c + QStringLiteral(" IS NULL"), std::nullopt, count - int(rows.size()), 0, &nulls) +
               rows;
    }
    if (ends)
        *ends = {nulls.first ? nulls.first : valued.first, valued.last ? valued.last : nulls.last};
    return rows;
}

QList<ParkRow> pageFromEnd(const QSqlDatabase &db, const ParkListFilter &s, int first, int count, int listed,
                           PageEnds *ends)
{
    const int n = std::min(count, listed - first);
    if (n <= 0) {
        if (ends)
            *ends = {};
        return {};
    }
    if (s.ordering < 0) {
        // Only the list's last rows are read up from its end; any other page counts from the top.
        if (first + n < listed)
            return page(db, s, first, n, std::nullopt, ends);
        const PlacedRows rows = descendingRows(db, s, std::nullopt, false, n, false);
        if (ends)
            *ends = rows.ends();
        return rows.rows;
    }
    return readBackwards(db, s, QString(), std::nullopt, n, listed - first - n, ends);
}

} // namespace ParkListStore
