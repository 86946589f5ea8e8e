/*
 * Builds the park table used by the park list tests from two data files: a JSON-lines export of
 * KFF references and a CSV park list. readParks reads both files and pairs each park with a WWFF
 * reference. fixtureParks keeps the result in a static, so every caller sees the same list in the
 * same order. loadParkFixture inserts that list with IDs counted from 1 in list order, then
 * restarts the ID sequence after them. fixtureParkCount and the tests rely on the rule that the
 * park with ID n sits at index n - 1.
 */
#include "ParkFixture.h"

#include "core/Csv.h"
#include "database/Db.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace {

// The directory comes from the TOLVAR_TEST_DATA_DIR macro pasted in at compile time; the trailing
// slash matters because file names are appended directly.
const QString kDir = QStringLiteral(TOLVAR_TEST_DATA_DIR "/parks/");

QList<FixturePark> readParks()
{
    // Every "Ref" value in the directory file. It is used only to test whether a built reference
    // such as "KFF-0001" exists.
    QSet<QString> kff;
    QFile dir(kDir + QStringLiteral("kff_directory_2017_mongoexport_extract.jsonl"));
    if (!dir.open(QIODevice::ReadOnly))
        throw std::runtime_error("KFF directory fixture missing");
    // Each line is parsed as a JSON document of its own. A line that fails to parse gives an empty
    // object and so adds an empty text, which no built pair can equal because every pair contains
    // "FF-".
    while (!dir.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(dir.readLine()).object();
        kff.insert(o.value(QStringLiteral("Ref")).toString());
    }

    QFile csv(kDir + QStringLiteral("all_parks_ext_2021_extract.csv"));
    if (!csv.open(QIODevice::ReadOnly))
        throw std::runtime_error("park list fixture missing");
    Csv::Reader reader(&csv);
    QStringList f;
    // The header record is read and discarded; on an empty file the loop below then yields no
    // parks.
    reader.readRecord(f); // header
    QList<FixturePark> parks;
    while (reader.readRecord(f)) {
        // Records with fewer than eight fields are skipped, since fields up to f[7] are read
        // below.
        if (f.size() < 8)
            continue;
        FixturePark p;
        p.pota = f[0];
        // The prefix is the text before the first dash, e.g. "K-0001" gives "K".
        p.prefix = p.pota.section(QLatin1Char('-'), 0, 0);
        // section(..., 1) keeps everything after the first dash, so "K-0001" becomes "K" + "FF-" +
        // "0001" = "KFF-0001".
        const QString pair = p.prefix + QStringLiteral("FF-") + p.pota.section(QLatin1Char('-'), 1);
        // A pair the directory lacks becomes the prefix's placeholder, e.g. "KFF-0000".
        p.wwff = kff.contains(pair) ? pair : p.prefix + QStringLiteral("FF-0000");
        p.name = f[1];
        // A third field of exactly "0" gives "Y" and any other value gives "N".
        p.pactive = f[2] == QLatin1String("0") ? QStringLiteral("Y") : QStringLiteral("N");
        // Only the text before the first comma of the fifth field is kept as the region.
        p.region = f[4].section(QLatin1Char(','), 0, 0);
        p.lat = f[5];
        p.lon = f[6];
        p.grid = f[7];
        parks << p;
    }
    return parks;
}


} // namespace

const QList<FixturePark> &fixtureParks()
{
    // A function-local static, so both files are read on the first call only. If readParks throws,
    // the exception reaches the caller and the next call tries the initialisation again.
    static const QList<FixturePark> all = readParks();
    return all;
}

namespace {

QVariant orNull(const QString &s)
{
    // An empty text is bound as NULL rather than as an empty string.
    return s.isEmpty() ? QVariant() : QVariant(s);
}

} // namespace

int loadParkFixture(const QSqlDatabase &database)
{
    // A non-const copy of the handle; QSqlDatabase copies refer to the same connection.
    QSqlDatabase db = database;
    // Incremented before each bind, so the first park gets ID 1 and, after the loop, id equals the
    // number of parks inserted (0 for an empty list).
    qint64 id = 0;
    runInTransaction(db, [&] {
    // One prepared statement inside one transaction, re-bound and executed for each park.
    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION, GRIDSQUARE, "
                                 "LATITUDE, LONGITUDE, PACTIVE) VALUES (:ID, :PREFIX, :WWFFID, :POTAID, :PNAME, "
                                 ":REGION, :GRID, :LAT, :LON, :PACTIVE)"));
    // Iterates in fixtureParks order, which is what makes ID n correspond to index n - 1.
    for (const FixturePark &p : fixtureParks()) {
        q.bind(QStringLiteral("ID"), ++id)
            .bind(QStringLiteral("PREFIX"), p.prefix)
            .bind(QStringLiteral("WWFFID"), p.wwff)
            .bind(QStringLiteral("POTAID"), p.pota)
            .bind(QStringLiteral("PNAME"), p.name)
            .bind(QStringLiteral("REGION"), orNull(p.region))
            .bind(QStringLiteral("GRID"), orNull(p.grid))
            .bind(QStringLiteral("LAT"), p.lat.isEmpty() ? QVariant() : QVariant(p.lat.toDouble()))
            .bind(QStringLiteral("LON"), p.lon.isEmpty() ? QVariant() : QVariant(p.lon.toDouble()))
            .bind(QStringLiteral("PACTIVE"), p.pactive);
        q.exec();
    }
    });
    // New parks continue after the fixture's IDs.
    DbQuery(db).exec(QStringLiteral("ALTER SEQUENCE GEN_TOLVAR_ID RESTART WITH %1").arg(id));
    // The count equals the highest ID given out.
    return int(id);
}

int fixtureParkCount(const QString &prefix)
{
    // A linear, case-sensitive count over the cached list, made on every call.
    int n = 0;
    for (const FixturePark &p : fixtureParks())
        n += p.prefix == prefix ? 1 : 0;
    return n;
}
