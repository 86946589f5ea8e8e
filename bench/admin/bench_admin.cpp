// Prints how long the program list with its counts, the regions of a 20,000-park prefix and
// that prefix's duplicates take to read from a database of 100,000 parks in 50 prefixes. The
// program list stands beside a reference measured in the same run: the same counts as three
// counting subqueries per program, as the list read them before; their rows must be the same.
//
// Usage: bench_admin [work folder]   (default: a temporary folder)

#include "database/Db.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "reference/AdminStore.h"
#include "reference/DuplicateAudit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The 80,000 parks outside the big prefix are shared by the other 49 prefixes.
constexpr int kParks = 100'000;
constexpr int kBigPrefixParks = 20'000;
constexpr int kPrefixes = 50;

QString prefixOf(int p)
{
    // Zero-padded to two digits (0 gives P00, 7 gives P07), so the prefixes sort as text in number
    // order.
    return QStringLiteral("P%1").arg(p, 2, 10, QLatin1Char('0'));
}

void fill(QSqlDatabase &db)
{
    // One transaction for all 100,050 inserts keeps per-row commits out of the fill time.
    runInTransaction(db, [&] {
        DbQuery prog(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX, PSELECTED) "
                                        "VALUES (:ID, :PID, :PNAME, :PREFIX, 'N')"));
        for (int p = 0; p < kPrefixes; ++p) {
            prog.bind(QStringLiteral("ID"), p + 1)
                .bind(QStringLiteral("PID"), p + 1)
                .bind(QStringLiteral("PNAME"), QStringLiteral("Program ") + prefixOf(p))
                .bind(QStringLiteral("PREFIX"), prefixOf(p));
            prog.exec();
        }
        DbQuery park(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION) "
                                        "VALUES (:ID, :PREFIX, :WWFFID, :POTAID, :PNAME, :REGION)"));
        // Integer division gives 80,000 / 49 = 1632; 49 × 1632 = 79,968, so the modulo wraps the
        // last 32 parks back to P01 (i = 99,990: 79,990 / 1632 = 49, and 49 % 49 = 0, so p = 1).
        const int perSmallPrefix = (kParks - kBigPrefixParks) / (kPrefixes - 1);
        for (int i = 0; i < kParks; ++i) {
            // Prefix P00 holds the big share; every 50th park is a placeholder, every 100th a duplicate.
            const int p = i < kBigPrefixParks ? 0 : 1 + (i - kBigPrefixParks) / perSmallPrefix % (kPrefixes - 1);
            const QString prefix = prefixOf(p);
            // A park whose index ends in 99 reuses the number of the park before it, so parks 98
            // and 99 share both references; that gives 200 duplicate pairs in P00.
            const int n = i % 100 == 99 ? i - 1 : i;
            park.bind(QStringLiteral("ID"), i + 1)
                .bind(QStringLiteral("PREFIX"), prefix)
                .bind(QStringLiteral("WWFFID"), i % 50 == 0 ? prefix + QStringLiteral("F-0000")
                                                            : prefix + QStringLiteral("F-%1").arg(n, 5, 10, QLatin1Char('0')))
                .bind(QStringLiteral("POTAID"), prefix + QStringLiteral("-%1").arg(n, 5, 10, QLatin1Char('0')))
                .bind(QStringLiteral("PNAME"), QStringLiteral("Park %1").arg(i))
                .bind(QStringLiteral("REGION"), prefix + QStringLiteral("-R%1").arg(i % 12));
            park.exec();
        }
    });
}

// Best of three, in milliseconds.
double best(const std::function<void()> &work)
{
    // Starts above any real timing so the first round always sets it; taking the minimum drops the
    // cold first round.
    double ms = 1e12;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        work();
        ms = std::min(ms, t.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QCoreApplication app(argc, argv);
    // The temporary folder and its database are removed when main returns; a folder given on the
    // command line keeps admin.fdb.
    QTemporaryDir tmp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    DbParams params;
    params.path = work + QStringLiteral("/admin.fdb");
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    // Removes any earlier file so the database is created empty at the current schema.
    QFile::remove(params.path);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    {
        QSqlDatabase db = openDatabase(QStringLiteral("bench"), params);
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filled %d parks in %d prefixes: %.0f ms\n", kParks, kPrefixes, t.nsecsElapsed() / 1e6);
        int rows = 0;
        // rows keeps the count from the last of the three rounds.
        const double all = best([&] { rows = int(AdminStore::programs(db, AdminStore::ProgramFilter::All).size()); });
        std::printf("program list with counts (%d programs, all): %.1f ms\n", rows, all);
        const double current =
            best([&] { rows = int(AdminStore::programs(db, AdminStore::ProgramFilter::Current).size()); });
        std::printf("program list with counts (%d programs, with parks): %.1f ms\n", rows, current);
        QStringList reference;
        const double correlated = best([&] {
            reference.clear();
            // DISTINCT counts each duplicate reference once and NOT LIKE drops placeholders; ORDER
            // BY ID matters because the two string lists compare equal only when the rows are in
            // the same order.
            DbQuery q(db, QStringLiteral("SELECT ID, "
                                         "(SELECT COUNT(*) FROM TOLVARLINK L WHERE L.PREFIX=POTAPROG.PREFIX), "
                                         "(SELECT COUNT(DISTINCT POTAID) FROM TOLVARLINK L "
                                         "WHERE L.POTAID NOT LIKE '%-0000' AND L.PREFIX=POTAPROG.PREFIX), "
                                         "(SELECT COUNT(DISTINCT WWFFID) FROM TOLVARLINK L "
                                         "WHERE L.WWFFID NOT LIKE '%-0000' AND L.PREFIX=POTAPROG.PREFIX) "
                                         "FROM POTAPROG ORDER BY ID"));
            q.exec();
            while (q.next())
                reference << QStringLiteral("%1 %2 %3 %4")
                                 .arg(q.value(0).toLongLong())
                                 .arg(q.value(1).toInt())
                                 .arg(q.value(2).toInt())
                                 .arg(q.value(3).toInt());
        });
        QStringList listed;
        for (const AdminStore::ProgramRow &r : AdminStore::programs(db, AdminStore::ProgramFilter::All))
            listed << QStringLiteral("%1 %2 %3 %4").arg(r.id).arg(r.pcount).arg(r.potaCount).arg(r.wwffCount);
        std::printf("  reference, three counting subqueries per program (all): %.1f ms; the list %.2fx of it; rows %s\n",
                    correlated, all / correlated, listed == reference ? "the same" : "DIFFERENT");
        const double regions = best([&] { rows = int(AdminStore::regions(db, prefixOf(0)).size()); });
        std::printf("regions of a %d-park prefix (%d regions): %.1f ms\n", kBigPrefixParks, rows, regions);
        int wwff = 0, pota = 0;
        const double dupes = best([&] {
            // Both duplicate checks run inside the same timed work, so the printed time covers the
            // WWFF and POTA reads together.
            wwff = int(DuplicateAudit::wwffDupes(db, prefixOf(0)).size());
            pota = int(DuplicateAudit::potaDupes(db, prefixOf(0)).size());
        });
        std::printf("duplicates of a %d-park prefix (%d WWFF, %d POTA): %.1f ms\n", kBigPrefixParks, wwff, pota, dupes);
        const double generator = best([&] { AdminStore::resetGenTolvarId(db); });
        std::printf("park key generator reset: %.1f ms\n", generator);
    }
    // Runs after the block, when no QSqlDatabase object for this connection is still alive.
    closeDatabase(QStringLiteral("bench"));
    return 0;
}
