#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct FixturePark
{
    QString prefix, wwff, pota, name, region, grid, lat, lon, pactive;
};
// Every park of the fixture, in file order (the park with ID n is at n - 1).
const QList<FixturePark> &fixtureParks();

// The real park table of the park list tests: the POTA park list extract of tests/data/parks
// (K, VK, ZL and other prefixes), each K park paired with its KFF reference where the 2017
// KFF directory has it, the others with the "FF-0000" placeholder; inactive parks carry
// PACTIVE "Y". IDs count from 1 in file order. The number of parks loaded.
int loadParkFixture(const QSqlDatabase &db);

// How many fixture parks a prefix has (as loaded).
int fixtureParkCount(const QString &prefix);
