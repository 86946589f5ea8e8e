// park_list_open [parks]: a database with one prefix of that many parks (20,000 by default),
// hunted contacts, activations and spots for a tenth of them; prints the time to open the
// park list (its count and the first screen of rows with their counts), to find a park's row,
// and what one refresh of search-as-you-type costs: the count, the current park's row and
// the page that shows it; the last page of each ordering, and a refresh with the current
// park mid-list.
//
// Each figure stands beside a reference measured in the same run on the same database: the
// statements as the list ran them before its ordering indexes (every matching row sorted at
// full width for a page, every matching ID read in order to find a row), forced to that plan.
// The reference's rows are compared with the list's: they must be the same, in the same order.
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "reference/ParkFilters.h"
#include "reference/ParkListQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

void fill(QSqlDatabase &db, int parks)
{
    runInTransaction(db, [&] {
        DbQuery park(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, GRIDSQUARE, "
                                        "LATITUDE, LONGITUDE) VALUES (:ID, 'VK', :W, :P, :N, :R, 'QF56', :LAT, :LON)"));
        DbQuery qso(db, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (:ID, :W, 'VK2ABC')"));
        DbQuery act(db, QStringLiteral("INSERT INTO LSACTVNS (ID, WWFFID, POTAID) VALUES (:ID, :W, :P)"));
        DbQuery spot(db, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (:ID, :W, :P, 0)"));
        for (int i = 1; i <= parks; ++i) {
            const QString w = QStringLiteral("VKFF-%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString p = QStringLiteral("VK-%1").arg(i, 5, 10, QLatin1Char('0'));
            park.bind(QStringLiteral("ID"), i)
                .bind(QStringLiteral("W"), w)
                .bind(QStringLiteral("P"), p)
                .bind(QStringLiteral("N"), QStringLiteral("Park number %1 Conservation Reserve").arg(i * 7919 % parks))
                .bind(QStringLiteral("R"), QStringLiteral("AU-%1").arg(i % 7))
                .bind(QStringLiteral("LAT"), -30.0 - i * 1e-4)
                .bind(QStringLiteral("LON"), 150.0 + i * 1e-4);
            park.exec();
            if (i % 10 == 0) {
                for (DbQuery *q : {&qso, &act, &spot}) {
                    q->bind(QStringLiteral("ID"), i).bind(QStringLiteral("W"), w);
                    if (q != &qso)
                        q->bind(QStringLiteral("P"), p);
                    q->exec();
                }
            }
        }
    });
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int parks = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    DbParams params;
    params.path = dir.filePath(QStringLiteral("bench.fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    QSqlDatabase db = openDatabase(QStringLiteral("bench"), params);
    QElapsedTimer t;
    t.start();
    fill(db, parks);
    std::printf("filled %d parks in %.0f ms\n", parks, ms(t));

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

    // The last park, mid-list in the name order.
    const qint64 mid = query.row(query.totalCount() / 2)->id;
    int row = -1, refRow = -1;
    const double rowMs = best([&] { row = query.rowOfId(mid); });
    const double refRowMs = best([&] { refRow = ref.rowOf(mid); });
    compare({row}, {refRow});
    report(qPrintable(QStringLiteral("row of the last park (row %1)").arg(row)), rowMs, refRowMs);

    // One refresh of search as you type: the count, the current park's row, its page.
    std::printf("search as you type, one refresh (goal: under 50 ms at 20k parks, 100 ms at 50k)\n");
    struct Key
    {
        const char *text;
        qint64 current; // 0: none
    };
    for (const Key &key : {Key{"NUMBER 1", 0}, Key{"NUMBER 12", 0}, Key{"NUMBER", mid}, Key{"NUMBER 1", mid}}) {
        // As the window does: the park it is on is found with the count.
        query.setCurrentPark(key.current);
        const double now = best(
            [&] {
                query.applySearchText(QString::fromLatin1(key.text));
                const int r = key.current ? std::max(query.rowOfId(key.current), 0) : 0;
                for (int i = r; i < r + 40 && i < query.totalCount(); ++i)
                    query.row(i);
            },
            [&] { query.applySearchText(QStringLiteral("-")); });
        query.applySearchText(QString::fromLatin1(key.text));
        const int r = key.current ? std::max(query.rowOfId(key.current), 0) : 0;
        const QList<qint64> listed = listedIds(query, r, 40);
        int refR = 0;
        QList<qint64> refListed;
        const double reference = best([&] {
            ref.count();
            refR = key.current ? std::max(ref.rowOf(key.current), 0) : 0;
            refListed = ref.page(refR, 40);
        });
        compare(listed, refListed);
        compare({r}, {refR});
        // Its parts: the count, the current park's row, the page that shows it.
        double parts[3] = {1e12, 1e12, 1e12};
        for (int round = 0; round < 3; ++round) {
            query.applySearchText(QStringLiteral("-"));
            QElapsedTimer p;
            p.start();
            query.applySearchText(QString::fromLatin1(key.text));
            parts[0] = std::min(parts[0], ms(p));
            p.restart();
            const int at = key.current ? std::max(query.rowOfId(key.current), 0) : 0;
            parts[1] = std::min(parts[1], ms(p));
            p.restart();
            query.row(at);
            parts[2] = std::min(parts[2], ms(p));
        }
        const QString what = QStringLiteral("\"%1\" (%2 parks), %3").arg(QString::fromLatin1(key.text)).arg(query.totalCount())
                                 .arg(key.current ? QStringLiteral("current park at row %1").arg(r) : QStringLiteral("first row"));
        report(qPrintable(what), now, reference);
        std::printf("    count (with the current park's row) %.1f ms, row %.1f ms, page %.1f ms\n", parts[0], parts[1],
                    parts[2]);
    }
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
    std::printf("rows compared with the reference: %d same, %d differing\n", checkedSame, differing);
    return differing == 0 ? 0 : 1;
}
