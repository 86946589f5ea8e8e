// park_list_open [parks]: a database with one prefix of that many parks (20,000 by default),
// hunted contacts, activations and spots for a tenth of them; prints the time to open the
// park list (its count and the first screen of rows with their counts), to search it, and to
// find a park's row for the return to the last park.
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "reference/ParkFilters.h"
#include "reference/ParkListQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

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

    t.restart();
    query.open();
    std::printf("count: %.1f ms\n", ms(t));
    for (int r = 0; r < 40; ++r)
        query.row(r);
    std::printf("open (count %d, first 40 rows with counts): %.1f ms (goal under 500 ms)\n", query.totalCount(), ms(t));

    t.restart();
    const int row = query.rowOfId(parks / 2);
    std::printf("row of the last park (%d): %.1f ms\n", row, ms(t));

    t.restart();
    query.applySearchText(QStringLiteral("NUMBER 12"));
    for (int r = 0; r < 40; ++r)
        query.row(r);
    std::printf("search \"NUMBER 12\" (%d parks): %.1f ms\n", query.totalCount(), ms(t));

    t.restart();
    query.row(query.totalCount() - 1);
    std::printf("last page: %.1f ms\n", ms(t));
    return 0;
}
