#pragma once
// The parks of the park-list benches: one prefix named from real park lists.
#include "database/Db.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <cmath>
#include <random>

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

// A park as a directory or a shared file lists it: both references, a real name, a state and
// a position somewhere in Australia with its six-character grid square. Lists come in
// reference order, their positions and names scattered over it.
struct ListedPark
{
    int id = 0;
    QString wwffId, potaId, name, state, gridSquare;
    double latitude = 0, longitude = 0;
};

inline QString gridSquareOf(double latitude, double longitude)
{
    const double lon = longitude + 180, lat = latitude + 90;
    const char square[] = {char('A' + int(lon / 20)),
                           char('A' + int(lat / 10)),
                           char('0' + int(std::fmod(lon, 20) / 2)),
                           char('0' + int(std::fmod(lat, 10))),
                           char('a' + int(std::fmod(lon, 2) * 12)),
                           char('a' + int(std::fmod(lat, 1) * 24)),
                           0};
    return QString::fromLatin1(square);
}

inline QList<ListedPark> listedParks(int parks, const QStringList &names)
{
    static const char *const kStates[] = {"AU-AC", "AU-NS", "AU-VI", "AU-QL", "AU-SA", "AU-WA", "AU-TA", "AU-NT"};
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> latitude(-43.5, -10.5), longitude(113.5, 153.5);
    std::uniform_int_distribution<int> state(0, 7);
    QList<ListedPark> list;
    list.reserve(parks);
    for (int i = 1; i <= parks; ++i) {
        ListedPark p;
        p.id = i;
        // Five digits, as in fill.
        const int number = i % 100000;
        p.wwffId = QStringLiteral("VKFF-%1").arg(number, 5, 10, QLatin1Char('0'));
        p.potaId = QStringLiteral("VK-%1").arg(number, 5, 10, QLatin1Char('0'));
        p.name = names[int(qint64(i) * 7919 % names.size())];
        p.state = QString::fromLatin1(kStates[state(random)]);
        p.latitude = latitude(random);
        p.longitude = longitude(random);
        p.gridSquare = gridSquareOf(p.latitude, p.longitude);
        list << p;
    }
    return list;
}

} // namespace benchparks
