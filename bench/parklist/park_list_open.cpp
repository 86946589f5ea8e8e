// park_list_open [--drop INDEX,...] [parks ...]: for each size (5,000, 20,000, 50,000 and
// 100,000 parks by default) a database with one prefix of that many parks, named from real park
// lists (real_park_names.txt), with hunted contacts, activations and spots for a tenth of them.
// Prints the time to fill it, to open the park list (its count and the first screen of rows
// with their counts), to find a park's row, and what search as you type costs, key by key, for
// narrow and broad texts: each refresh as the window runs it (the rows read again, the current
// park's row found, the screen of rows that shows it); then the last page of each ordering and
// a refresh with the current park mid-list, and the first search after a write (answered by the
// engine while the search's copy of the names is read again on its own thread). --drop removes the named indexes after the fill, to
// see what each ordering index is worth.
//
// Each figure stands beside a reference measured in the same run on the same database: the
// statements as the list ran them before its ordering indexes (every matching row sorted at
// full width for a page, every matching ID read in order to find a row), forced to that plan.
// The reference's rows are compared with the list's: they must be the same, in the same order.
//
// Left out: painting (bench_parklist_window times the real window), pending edits, filters.
//
// park_list_open --insert [parks ...]: what the ordering indexes (TOLVARLINK_IDX5 to IDX16)
// cost the program's writes of many parks, for 20,000 and 100,000 parks by default, each
// writer on a new database at the current schema with all its indexes, beside a reference: the
// same write on a new database whose ordering indexes were dropped before it. The writers are
// the program's own: the POTA and the WWFF downloads' inserts (PotaParkInsert and
// WwffParkInsert prepared once, run per park in one transaction, as "Download this Prefix"
// writes the parks it gathered) and the shared file import (SharedPrefixFiles::importRows
// through TOLVARLINK_IMPORT, as "Import Prefix from shared Export" writes a file's parks into
// an empty prefix). Parks come from listedParks (real names, positions scattered over
// Australia). Best of two rounds, the variants taking turns; above 20,000 parks, to keep a size
// near a minute, the POTA download's insert alone (the writers' ratios agree). --drop names the indexes the reference drops instead, to see what some of them
// cost. Left out, and printed: fetching and reading the directory or the file, the activity
// log, the index build at the upgrade (bench_startup).
#include "BenchParks.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "reference/ParkFilters.h"
#include "reference/ParkListQuery.h"
#include "reference/PotaDirectory.h"
#include "reference/SharedPrefixFiles.h"
#include "stores/ParkDirectoryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <span>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Best of three, in milliseconds; `before` runs untimed ahead of each round.
double best(const std::function<void()> &work, const std::function<void()> &before = {})
{
    double b = 1e12;
    for (int round = 0; round < 3; ++round) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        work();
        b = std::min(b, ms(t));
    }
    return b;
}

// The engine's memory now and at its peak so far, in MB.
std::pair<double, double> engineMemory(const QSqlDatabase &db)
{
    DbQuery q(db, QStringLiteral("SELECT MON$MEMORY_USED, MON$MAX_MEMORY_USED FROM MON$MEMORY_USAGE "
                                 "WHERE MON$STAT_GROUP=0"));
    q.exec();
    if (!q.next())
        return {0, 0};
    return {q.value(0).toDouble() / 1e6, q.value(1).toDouble() / 1e6};
}

// The statements as they were before the ordering indexes, on the list's own conditions.
class Reference
{
public:
    Reference(QSqlDatabase db, const ParkListQuery &list) : m_db(std::move(db)), m_list(list) {}

    // The IDs of rows [first, first + count) read with the full-width sort.
    QList<qint64> page(int first, int count) const
    {
        QString sql = m_list.selectSql();
        sql.replace(0, 6, QStringLiteral("SELECT FIRST (:N) SKIP (:M)"));
        sql.insert(sql.lastIndexOf(QStringLiteral(" ORDER BY ")), kPlan);
        DbQuery q(m_db, sql);
        bind(q);
        q.bind(QStringLiteral("N"), count).bind(QStringLiteral("M"), first);
        q.exec();
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }
    // Every matching ID read in order until the park's.
    int rowOf(qint64 id) const
    {
        DbQuery q(m_db, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + m_list.whereClause() + kPlan +
                            QStringLiteral(" ORDER BY ") + m_list.orderClause());
        bind(q);
        q.exec();
        for (int r = 0; q.next(); ++r)
            if (q.value(0).toLongLong() == id)
                return r;
        return -1;
    }
    int count() const
    {
        DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ") + m_list.whereClause());
        bind(q);
        q.exec();
        return q.next() ? q.value(0).toInt() : 0;
    }

private:
    static inline const QString kPlan = QStringLiteral(" PLAN SORT (TOLVARLINK INDEX (TOLVARLINK_IDX3))");
    void bind(DbQuery &q) const
    {
        q.bind(QStringLiteral("PREFIX"), m_list.prefix());
        const QString text = m_list.appliedSearchText();
        if (m_list.searchActive() && !text.isEmpty())
            q.bind(QStringLiteral("PNAME"), text.toUpper());
    }
    QSqlDatabase m_db;
    const ParkListQuery &m_list;
};

QList<qint64> listedIds(const ParkListQuery &list, int first, int count)
{
    QList<qint64> ids;
    for (int r = first; r < first + count && r < list.totalCount(); ++r)
        ids << list.row(r)->id;
    return ids;
}

int checkedSame = 0, differing = 0;

void compare(const QList<qint64> &listed, const QList<qint64> &reference)
{
    (listed == reference ? checkedSame : differing) += 1;
}

void report(const char *what, double now, double reference)
{
    std::printf("  %-46s %8.1f ms   reference %8.1f ms   %5.2fx\n", what, now, reference, now / reference);
}

// The worst refresh of a kind and its worst ratio to the reference, for the summary.
struct Worst
{
    double ms = 0, ratio = 0;
    void add(double now, double reference)
    {
        ms = std::max(ms, now);
        ratio = std::max(ratio, now / reference);
    }
};

// Types a text key by key as the window applies it (from the refine length on) and times each
// refresh: the rows read again, the current park's row found (the window keeps it where it is
// still listed, else takes the first row), the screen of rows that shows it.
void typeKeyByKey(ParkListQuery &query, const Reference &ref, const QString &word, qint64 startPark, Worst &worst)
{
    std::printf("  typing \"%s\"\n", qPrintable(word));
    qint64 current = startPark;
    QString before;
    for (int n = 1; n <= word.size(); ++n) {
        const QString text = word.left(n);
        if (!query.autoRefine() || text.size() < query.refineLength()) {
            std::printf("    %-14s no refresh (refines from %d characters)\n", qPrintable("\"" + text + "\""),
                        query.refineLength());
            continue;
        }
        int r = 0;
        qint64 next = 0;
        const auto refresh = [&] {
            query.setCurrentPark(current);
            query.applySearchText(text);
            r = current ? std::max(query.rowOfId(current), 0) : 0;
            for (int i = r; i < r + 40 && i < query.totalCount(); ++i)
                query.row(i);
            next = query.totalCount() > 0 ? query.row(r)->id : 0;
        };
        const auto back = [&] {
            query.setCurrentPark(current);
            query.applySearchText(before);
            // Typing after the copy of the names is read (on its own thread, after the first key).
            query.waitForSearchCopy();
        };
        const double now = best(refresh, back);
        const QList<qint64> listed = listedIds(query, r, 40);
        int refR = 0;
        QList<qint64> refListed;
        const double reference = best([&] {
            ref.count();
            refR = current ? std::max(ref.rowOf(current), 0) : 0;
            refListed = ref.page(refR, 40);
        });
        compare(listed, refListed);
        compare({r}, {refR});
        report(qPrintable(QStringLiteral("\"%1\" (%2 parks, row %3)%4")
                              .arg(text)
                              .arg(query.totalCount())
                              .arg(r)
                              .arg(query.listedById() ? QStringLiteral(", by ID") : QString())),
               now, reference);
        worst.add(now, reference);
        current = next;
        before = text;
    }
}

void runSize(int parks, const QStringList &names, const QStringList &drop)
{
    std::printf("\n=== %d parks ===\n", parks);
    QTemporaryDir dir;
    DbParams params;
    params.path = dir.filePath(QStringLiteral("bench.fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    QSqlDatabase db = openDatabase(QStringLiteral("bench%1").arg(parks), params);
    QElapsedTimer t;
    t.start();
    benchparks::fill(db, parks, names);
    std::printf("filled %d parks in %.0f ms\n", parks, ms(t));
    for (const QString &index : drop) {
        DbQuery q(db);
        q.exec(QStringLiteral("DROP INDEX ") + index);
    }
    if (!drop.isEmpty())
        std::printf("dropped %s\n", qPrintable(drop.join(QStringLiteral(", "))));

    TSettings settings;
    settings.bmParkSearch = true;
    ParkFilters filters(settings);
    ParkListQuery query(db, settings, filters);
    query.setMaster(QStringLiteral("VK"), QString());
    const Reference ref(db, query);

    const auto memoryBefore = engineMemory(db);
    t.restart();
    query.open();
    const double count = ms(t);
    for (int r = 0; r < 40; ++r)
        query.row(r);
    const double open = ms(t);
    const auto memoryList = engineMemory(db);
    t.restart();
    ref.count();
    const double refCount = ms(t);
    const QList<qint64> refFirst = ref.page(0, 40);
    const double refOpen = ms(t);
    const auto memoryRef = engineMemory(db);
    compare(listedIds(query, 0, 40), refFirst);
    std::printf("park list of %d parks (goal: open under 500 ms)\n", query.totalCount());
    report("count", count, refCount);
    report("open: count, first 40 rows with counts", open, refOpen);
    std::printf("  engine memory %.1f MB, peak %.1f MB after the list; peak %.1f MB after the reference\n",
                memoryBefore.first, memoryList.second, memoryRef.second);

    // A park mid-list in the name order.
    const qint64 mid = query.row(query.totalCount() / 2)->id;
    int row = -1, refRow = -1;
    const double rowMs = best([&] { row = query.rowOfId(mid); });
    const double refRowMs = best([&] { refRow = ref.rowOf(mid); });
    compare({row}, {refRow});
    report(qPrintable(QStringLiteral("row of a park mid-list (row %1)").arg(row)), rowMs, refRowMs);

    // Search as you type with real names, the current park mid-list when typing starts.
    std::printf("search as you type, key by key, one refresh each (goal: under 50 ms at 20k parks, "
                "150 ms at 100k, never slower than the reference)\n");
    Worst narrow, broad;
    for (const char *word : {"BARRINGTON", "KALBARRI", "RIVER"})
        typeKeyByKey(query, ref, QString::fromLatin1(word), mid, narrow);
    for (const char *word : {"NATIONAL", "PARK", "NATIONAL PARK"})
        typeKeyByKey(query, ref, QString::fromLatin1(word), mid, broad);
    std::printf("  worst narrow refresh %.1f ms (%.2fx the reference), worst broad refresh %.1f ms (%.2fx)\n",
                narrow.ms, narrow.ratio, broad.ms, broad.ratio);
    // The search keeps a copy of the prefix's names until the program writes to the database;
    // the first search after a write reads it again.
    for (const char *word : {"BARRINGTON", "NATIONAL"}) {
        const QString text = QString::fromLatin1(word);
        int listed = 0;
        const double now = best(
            [&] {
                query.applySearchText(text);
                for (int i = 0; i < 40 && i < query.totalCount(); ++i)
                    query.row(i);
                listed = query.totalCount();
            },
            [&] {
                query.applySearchText(QString());
                DbQuery(db, QStringLiteral("UPDATE TOLVARLINK SET RECON=RECON WHERE ID=1")).exec();
            });
        const double reference = best([&] {
            ref.count();
            ref.page(0, 40);
        });
        report(qPrintable(QStringLiteral("first search after a write, \"%1\" (%2 parks)").arg(text).arg(listed)), now,
               reference);
    }
    {
        DbQuery(db, QStringLiteral("UPDATE TOLVARLINK SET RECON=RECON WHERE ID=1")).exec();
        QElapsedTimer c;
        c.start();
        query.applySearchText(QStringLiteral("BARRINGTON"));
        query.waitForSearchCopy();
        std::printf("  the copy of the names read again after a write, on its own thread: ready %.1f ms after the key\n",
                    ms(c));
    }
    query.setCurrentPark(0);
    query.applySearchText(QString());

    // Every ordering, its last page.
    std::printf("last page of each ordering\n");
    for (int item : {1, -1, 2, 3, -3, 4, 5, -5, 6}) {
        query.setOrdering(item);
        const int first = (query.totalCount() - 1) / ParkListQuery::kPageSize * ParkListQuery::kPageSize;
        const double now = best([&] {
            query.refresh();
            query.row(query.totalCount() - 1);
        });
        QList<qint64> refPage;
        const double reference = best([&] {
            ref.count();
            refPage = ref.page(first, ParkListQuery::kPageSize);
        });
        compare(listedIds(query, first, ParkListQuery::kPageSize), refPage);
        report(qPrintable(QStringLiteral("ORDER BY %1").arg(query.orderClause())), now, reference);
    }

    // A refresh with the park the view is on mid-list: the count with its row, and its page
    // read up and down from it.
    std::printf("refresh with the current park mid-list\n");
    query.setCurrentPark(mid);
    for (int item : {3, -1, -3, -5}) {
        query.setOrdering(item);
        int r = -1;
        const double now = best([&] {
            query.refresh();
            r = query.rowOfId(mid);
            query.row(r);
        });
        const int first = r / ParkListQuery::kPageSize * ParkListQuery::kPageSize;
        int refR = -1;
        QList<qint64> refPage;
        const double reference = best([&] {
            ref.count();
            refR = ref.rowOf(mid);
            refPage = ref.page(first, ParkListQuery::kPageSize);
        });
        compare({r}, {refR});
        compare(listedIds(query, first, ParkListQuery::kPageSize), refPage);
        report(qPrintable(QStringLiteral("ORDER BY %1, row %2").arg(query.orderClause()).arg(r)), now, reference);
    }
    query.setCurrentPark(0);
    std::printf("rows compared with the reference so far: %d same, %d differing\n", checkedSame, differing);
}

// The park list's ordering indexes, ascending (upgrade 25) and descending (upgrade 26).
const QStringList kOrderingIndexes = {
    QStringLiteral("TOLVARLINK_IDX5"),  QStringLiteral("TOLVARLINK_IDX6"),  QStringLiteral("TOLVARLINK_IDX7"),
    QStringLiteral("TOLVARLINK_IDX8"),  QStringLiteral("TOLVARLINK_IDX9"),  QStringLiteral("TOLVARLINK_IDX10"),
    QStringLiteral("TOLVARLINK_IDX11"), QStringLiteral("TOLVARLINK_IDX12"), QStringLiteral("TOLVARLINK_IDX13"),
    QStringLiteral("TOLVARLINK_IDX14"), QStringLiteral("TOLVARLINK_IDX15"), QStringLiteral("TOLVARLINK_IDX16")};

// One write of `parks` parks on a new database at the current schema without the `drop`
// indexes, in milliseconds; -1 when the table does not then hold the parks.
double timedWrite(int parks, const QStringList &drop, const std::function<void(QSqlDatabase &)> &write)
{
    static int databases = 0;
    const QString connection = QStringLiteral("insert%1").arg(++databases);
    QTemporaryDir dir;
    DbParams params;
    params.path = dir.filePath(QStringLiteral("insert.fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    double took = 0;
    int rows = 0;
    {
        QSqlDatabase db = openDatabase(connection, params);
        for (const QString &index : drop)
            DbQuery(db).exec(QStringLiteral("DROP INDEX ") + index);
        QElapsedTimer t;
        t.start();
        write(db);
        took = ms(t);
        DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK"));
        q.exec();
        rows = q.next() ? q.value(0).toInt() : 0;
    }
    closeDatabase(connection);
    return rows == parks ? took : -1;
}

// A download's write of the parks it gathered: its statement prepared once, run per park, in
// one transaction.
template <typename Insert, typename Row>
void insertAll(QSqlDatabase &db, const QList<Row> &rows)
{
    runInTransaction(db, [&] {
        Insert insert(db);
        for (const Row &row : rows)
            insert.run(row);
    });
}

void runInserts(int parks, const QStringList &names, const QStringList &drop)
{
    std::printf("\n=== inserting %d parks ===\n", parks);
    const QList<benchparks::ListedPark> listed = benchparks::listedParks(parks, names);

    // The rows as the downloads and the import hand them to the database, built untimed.
    QList<ParkStore::NewPotaPark> pota;
    QList<ParkStore::NewWwffPark> wwff;
    QList<SharedParkRow> shared;
    for (const benchparks::ListedPark &p : listed) {
        const QString state = vkStateOfLocation(p.state);
        ParkStore::NewPotaPark row;
        row.wwffId = QStringLiteral("VKFF-0000");
        row.potaId = p.potaId;
        row.prefix = QStringLiteral("VK");
        row.pname = p.name;
        row.gridSquare = p.gridSquare;
        row.longitude = p.longitude;
        row.latitude = p.latitude;
        row.region = p.state;
        row.vkState = state;
        row.entityId = QStringLiteral("150");
        row.entityName = QStringLiteral("Australia");
        row.locationName = state;
        row.note = QStringLiteral("Entity details updated during insert.");
        pota << row;
        ParkStore::NewWwffPark w;
        w.wwffId = p.wwffId;
        w.potaId = QStringLiteral("VK-0000");
        w.prefix = QStringLiteral("VK");
        w.pname = p.name;
        w.gridSquare = p.gridSquare;
        w.longitude = p.longitude;
        w.latitude = p.latitude;
        w.entityName = QStringLiteral("Australia");
        w.region = p.state;
        w.vkState = state;
        wwff << w;
        // A shared list pairs a third of its parks with a WWFF reference.
        SharedParkRow s;
        s.id = p.id;
        s.wwffId = p.id % 3 == 0 ? p.wwffId : QStringLiteral("VKFF-0000");
        s.prefix = QStringLiteral("VK");
        s.potaId = p.potaId;
        s.name = p.name;
        s.grid = p.gridSquare;
        s.longitude = QString::number(p.longitude, 'f', 6);
        s.latitude = QString::number(p.latitude, 'f', 6);
        s.region = p.state;
        s.vkState = state;
        s.entityId = QStringLiteral("150");
        s.entityName = QStringLiteral("Australia");
        s.locationName = state;
        shared << s;
    }

    struct Writer
    {
        const char *what;
        std::function<void(QSqlDatabase &)> write;
    };
    const Writer writers[] = {
        {"POTA download's insert (PotaParkInsert)",
         [&](QSqlDatabase &db) { insertAll<ParkStore::PotaParkInsert>(db, pota); }},
        {"WWFF download's insert (WwffParkInsert)",
         [&](QSqlDatabase &db) { insertAll<ParkStore::WwffParkInsert>(db, wwff); }},
        {"shared file import (importRows)",
         [&](QSqlDatabase &db) {
             SharedPrefixSetup setup;
             setup.db = db;
             SharedPrefixFiles(setup).importRows(shared, QStringLiteral("VK2XYZ_Tolvar_VK_Australia.csv"));
         }},
    };
    const bool whole = parks <= 20000;
    std::printf("each write on a new database with all its indexes; reference: the same write with %s dropped "
                "before it; best of 2\n",
                drop == kOrderingIndexes ? "the 12 ordering indexes" : qPrintable(drop.join(QStringLiteral(", "))));
    if (!whole)
        std::printf("left out above 20,000 parks: the WWFF download's insert and the shared file import\n");
    for (const Writer &w : std::span(writers, whole ? std::size(writers) : 1)) {
        double withIndexes = 1e12, reference = 1e12;
        bool failed = false;
        for (int round = 0; round < 2; ++round) {
            // The variants take turns, so neither always runs on a warmer machine.
            for (const bool dropped : {round == 1, round == 0}) {
                const double took = timedWrite(parks, dropped ? drop : QStringList(), w.write);
                failed = failed || took < 0;
                double &bestOf = dropped ? reference : withIndexes;
                bestOf = std::min(bestOf, took);
            }
        }
        if (failed)
            std::printf("  !! %s: the table did not hold %d parks after the write\n", w.what, parks);
        report(w.what, withIndexes, reference);
        std::printf("    the dropped indexes' share: %.1f ms, %.0f%% of the write\n", withIndexes - reference,
                    100 * (withIndexes - reference) / withIndexes);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QCoreApplication app(argc, argv);
    QStringList drop;
    QList<int> sizes;
    bool inserts = false;
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLatin1(argv[i]) == QLatin1String("--drop") && i + 1 < argc)
            drop = QString::fromLatin1(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (QString::fromLatin1(argv[i]) == QLatin1String("--insert"))
            inserts = true;
        else
            sizes << std::atoi(argv[i]);
    }
    const QStringList names = benchparks::realNames();
    if (names.isEmpty()) {
        std::fprintf(stderr, "no park names in %s\n", PARK_NAMES_FILE);
        return 2;
    }
    if (inserts) {
        if (sizes.isEmpty())
            sizes = {20000, 100000};
        std::printf("the park list's ordering indexes (%s) in the program's writes of many parks\n",
                    qPrintable(kOrderingIndexes.join(QStringLiteral(", "))));
        std::printf("left out: fetching and reading the directory or the file, the activity log, the questions, "
                    "the index build at the upgrade (bench_startup)\n");
        for (int parks : std::as_const(sizes))
            runInserts(parks, names, drop.isEmpty() ? kOrderingIndexes : drop);
        return 0;
    }
    if (sizes.isEmpty())
        sizes = {5000, 20000, 50000, 100000};
    for (int parks : std::as_const(sizes))
        runSize(parks, names, drop);
    std::printf("rows compared with the reference: %d same, %d differing\n", checkedSame, differing);
    return differing == 0 ? 0 : 1;
}
