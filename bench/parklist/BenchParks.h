#pragma once
// The parks of the park-list benches: one prefix named from real park lists.
#include "database/Db.h"

#include <QFile>
#include <QStringList>

namespace benchparks {

// Real park names, one a line; each is used by many parks of a large list, as real lists
// repeat their words ("National Park", "River").
inline QStringList realNames()
{
    QFile f(QStringLiteral(PARK_NAMES_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            names << QString::fromUtf8(line);
    return names;
}

inline void fill(QSqlDatabase &db, int parks, const QStringList &names)
{
    runInTransaction(db, [&] {
        DbQuery park(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, GRIDSQUARE, "
                                        "LATITUDE, LONGITUDE) VALUES (:ID, 'VK', :W, :P, :N, :R, 'QF56', :LAT, :LON)"));
        DbQuery qso(db, QStringLiteral("INSERT INTO LSQSOS (QSOID, REFERENCE, DXCALL) VALUES (:ID, :W, 'VK2ABC')"));
        DbQuery act(db, QStringLiteral("INSERT INTO LSACTVNS (ID, WWFFID, POTAID) VALUES (:ID, :W, :P)"));
        DbQuery spot(db, QStringLiteral("INSERT INTO SPOTS (ID, WWFFID, POTAID, QSOLOG) VALUES (:ID, :W, :P, 0)"));
        for (int i = 1; i <= parks; ++i) {
            // Five digits, as the references' column holds them: park 100,000 is VKFF-00000.
            const int number = i % 100000;
            const QString w = QStringLiteral("VKFF-%1").arg(number, 5, 10, QLatin1Char('0'));
            const QString p = QStringLiteral("VK-%1").arg(number, 5, 10, QLatin1Char('0'));
            park.bind(QStringLiteral("ID"), i)
                .bind(QStringLiteral("W"), w)
                .bind(QStringLiteral("P"), p)
                .bind(QStringLiteral("N"), names[int(qint64(i) * 7919 % names.size())])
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

} // namespace benchparks
