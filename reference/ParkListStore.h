#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One park of the park list with its activity counts (a NULL count reads 0).
struct ParkRow
{
    qint64 id = 0;
    QString wwff, pota, name, prefix, grid;
    QVariant latitude, longitude; // null when the park has none
    QString region, vkstate;
    QString favourite, recon, todo, pactive;
    qint64 bsize = 0; // size of the rich-text note
    QString entityId, entityName, locationName;
    int phCount = 0, paCount = 0, qsoCount = 0, wsCount = 0, waCount = 0;

    // Latitude or longitude as the grid shows it (six decimals), empty when null.
    static QString coordinateText(const QVariant &value);
};

// Which parks the park list shows and in what order: one prefix (optionally one region),
// the flag filters, and the search of the ordering's column.
struct ParkListFilter
{
    QString prefix;
    std::optional<QString> region; // set while the region filter is on
    QStringList conditions;        // the flag filters' conditions: fixed texts
    int ordering = 3;              // 1..6, negative for descending
    bool searchOn = false;
    QString searchText; // the text applied to the ordering's column
};

// A row's place in its order: the ordering's stored values and the ID.
struct ParkListKey
{
    QVariant k1, k2; // k2: only for the orderings of two columns
    qint64 id = 0;

    // The value of key column k (0 or 1).
    const QVariant &value(int k) const { return k == 0 ? k1 : k2; }
};

// The park list's statements on TOLVARLINK. Each is built from fixed texts (the ordering's
// columns, the filter conditions, the search condition) and every value is bound, the search
// text included. Any thread, on the connection the caller gives.
namespace ParkListStore {

constexpr int kOrderingCount = 6;

// The ordering item's columns as the combo box names them, ascending.
QString orderingCaption(int item);
// The ordering item has a text search on its column.
bool searchable(int item);

QString whereClause(const ParkListFilter &s);
// The ID last, so that pages read one after the other never overlap.
QString orderClause(int ordering);
// Every listed row in order, all columns.
QString selectSql(const ParkListFilter &s);
// One page of rows: FIRST :N SKIP :M of the order.
QString pageSql(const ParkListFilter &s);

int count(const QSqlDatabase &db, const ParkListFilter &s);

// The IDs of every listed row in order, when there are at most `limit` of them; unset when
// there are more. One pass over the prefix that stops at the limit, and a sort of the listed
// rows' keys alone: for a narrow search this is the count, every row's place and the pages'
// IDs in one statement, where the ordering's index would be walked through every row.
std::optional<QList<qint64>> orderedIds(const QSqlDatabase &db, const ParkListFilter &s, int limit);
// Every park of the list's prefix (and region), search and flag filters aside, in no order,
// with the value of the ordering's first column (null when the park has none).
struct ColumnValue
{
    qint64 id = 0;
    QVariant value;
};
QList<ColumnValue> columnValues(const QSqlDatabase &db, const ParkListFilter &s);
// Those of `ids` (a list in order) that the list still holds, in the same order: for a search
// text that contains the one `ids` was read for, whose rows are among them. Only these rows
// are read, by their keys.
QList<qint64> narrowedIds(const QSqlDatabase &db, const ParkListFilter &s, const QList<qint64> &ids);
// The rows of these parks, in the order given; a park no longer stored is left out.
QList<ParkRow> rowsOfIds(const QSqlDatabase &db, const QList<qint64> &ids);

struct CountAndRow
{
    int count = 0;
    int row = -1;                    // -1: the park is not listed
    std::optional<ParkListKey> key;  // the park's place, when listed
};
// The listed rows and the row and place of one park, in one pass.
CountAndRow countWithRow(const QSqlDatabase &db, const ParkListFilter &s, qint64 id);

// The places of the first and last rows a read gave; unset when it gave none.
struct PageEnds
{
    std::optional<ParkListKey> first, last;
};

// `count` rows from row `first` on. When `start` is given, it is the place of row first - 1
// (or, with `startIncluded`, of row first itself) and the read seeks to it through the
// ordering's index instead of walking every row before; so does a descending list's top page.
struct PageStart
{
    ParkListKey key;
    bool included = false;
};
QList<ParkRow> page(const QSqlDatabase &db, const ParkListFilter &s, int first, int count,
                    const std::optional<PageStart> &start, PageEnds *ends);

// The `count` rows just before a place (fewer at the top of the list), in the list's order:
// read backwards from the place through the ordering's other index (the ascending one for a
// descending order, whose ties, on the ID ascending either way, are put right as they are read).
QList<ParkRow> rowsBefore(const QSqlDatabase &db, const ParkListFilter &s, const ParkListKey &key, int count,
                          PageEnds *ends);
// Rows [first, first + count) of a list of `listed` rows, counted back from its last row
// through the ordering's other index: cheaper than SKIP for a page in the list's second half.
// A descending list reads only its last rows so; any other page counts from its top.
QList<ParkRow> pageFromEnd(const QSqlDatabase &db, const ParkListFilter &s, int first, int count, int listed,
                           PageEnds *ends);

} // namespace ParkListStore
