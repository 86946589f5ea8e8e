// ladder_run: one piece of the kill-during-upgrade cycle, each in a process of its own.
//   ladder_run make <file> <version>    a database at the version (16 with the sample rows)
//   ladder_run upgrade <file>           the start-up ladder of the program, every question answered Yes
//   ladder_run check <file> <reference> the current version, the reference's schema, the sample rows
// Exit status 0 on success, 1 otherwise; check prints what differs.
#include "SeamFakes.h"
#include "core/ActivityLog.h"
#include "core/DialogService.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "database/tools/SchemaSnapshot.h"
#include "platform/EngineLockFolder.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QTextStream>

#include <cstdio>

namespace {

// Qt::endl flushes after every line, so a parent process reading stdout gets each result as it is
// printed.
QTextStream out(stdout);

// Every database this tool creates or opens, the reference included, is used as the default owner.
DbParams ownerParams(const QString &path)
{
    DbParams p;
    p.path = path;
    p.user = QString::fromLatin1(kDefaultDatabaseOwner);
    return p;
}

// Rows in each base table, and programs that scripts 20 and 21 remove.
void addSampleRows(const QSqlDatabase &db)
{
    // PID equals ID. check expects only IDs 1 and 200 after the upgrade, so the upgrade must
    // remove 63 and 155.
    for (int id : {1, 63, 155, 200})
        DbQuery(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (:ID, :ID, 'Program', 'VK')"))
            .bind(QStringLiteral("ID"), id)
            .exec();
    const struct
    {
        int id;
        const char *wwff;
        const char *pota;
        const char *name;
    } parks[] = {{1, "VKFF-0001", "VK-0001", "Alpha Park"}, {2, "VKFF-0002", "VK-0002", "Bravo Reserve"},
                 {3, "ZLFF-0003", "ZL-0003", "Ōtari Wilton"}};
    for (const auto &p : parks) {
        DbQuery(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, REGION) "
                                   "VALUES (:ID, 'VK', :W, :P, :N, 'AU-NS')"))
            .bind(QStringLiteral("ID"), p.id)
            .bind(QStringLiteral("W"), QString::fromLatin1(p.wwff))
            .bind(QStringLiteral("P"), QString::fromLatin1(p.pota))
            .bind(QStringLiteral("N"), QString::fromUtf8(p.name))
            .exec();
    }
    // check reads back ID, WWFFID and TOTALCONTACTS as "7|VKFF-0001|44".
    DbQuery(db).exec(QStringLiteral("INSERT INTO ACTTALLY (ID, WWFFID, POTAID, PNAME, ACTDATE, TOTALCONTACTS) "
                                    "VALUES (7, 'VKFF-0001', 'VK-0001', 'Alpha Park', DATE '2024-05-01', 44)"));
}

// Each row becomes its fields trimmed and joined with '|'. Padding around stored text is removed,
// so rows compare as plain strings, such as "1|1|Program|VK".
QStringList rows(const QSqlDatabase &db, const QString &sql)
{
    DbQuery q(db, sql);
    q.exec();
    QStringList lines;
    const int n = q.query().record().count();
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < n; ++i)
            fields << q.value(i).toString().trimmed();
        lines << fields.join(QLatin1Char('|'));
    }
    return lines;
}

int make(const QString &path, int version)
{
    createDatabaseAtVersion(ownerParams(path), version);
    // Only version 16 gets sample rows; every other version is created empty. The rows go in one
    // transaction, so either all of them are added or none.
    if (version == 16) {
        {
            QSqlDatabase db = openDatabase(QStringLiteral("make"), ownerParams(path));
            runInTransaction(db, [&] { addSampleRows(db); });
        }
        // The handle goes out of scope in the block above, before closeDatabase is called on its
        // connection name.
        closeDatabase(QStringLiteral("make"));
    }
    return 0;
}

int upgrade(const QString &path)
{
    ScriptedDialogs answers; // every question gets its first button (Yes / Continue)
    setDialogPresenter(&answers);
    TSettings &s = settings();
    // The settings point the start-up at this local file as the default owner. mrlCancel is
    // cleared first, so only this ladder's outcome decides the exit status.
    s.srPath = path;
    s.srServer.clear();
    s.ircpLocal = 1;
    s.srServerDBUser = QString::fromLatin1(kDefaultDatabaseOwner);
    mrlCancel = false;
    {
        // The data module lives only in this block, so it is destroyed before the dialog presenter
        // is cleared.
        TdmLocalStore dm;
        dm.DoVersionCheck();
    }
    setDialogPresenter(nullptr);
    out << "version " << s.imVerNo << (mrlCancel ? " (start-up ended)" : "") << Qt::endl;
    // Status 0 only when the start-up did not end early and the schema reached the current
    // version.
    return !mrlCancel && s.imVerNo == kCurrentSchemaVersion ? 0 : 1;
}

int check(const QString &path, const QString &reference)
{
    QStringList problems;
    {
        QSqlDatabase ref = openDatabase(QStringLiteral("reference"), ownerParams(reference));
        QSqlDatabase db = openDatabase(QStringLiteral("checked"), ownerParams(path));
        const int version = readSchemaVersion(db);
        if (version != kCurrentSchemaVersion)
            problems << QStringLiteral("version %1").arg(version);
        // Each difference between the reference's schema and the upgraded one is added as its own
        // problem line.
        problems << snapshotDifferences(schemaSnapshot(ref), schemaSnapshot(db));
        const QStringList programs = rows(db, QStringLiteral("SELECT ID, PID, PNAME, PREFIX FROM POTAPROG ORDER BY ID"));
        if (programs != QStringList{QStringLiteral("1|1|Program|VK"), QStringLiteral("200|200|Program|VK")})
            problems << QStringLiteral("POTAPROG rows: ") + programs.join(QStringLiteral("; "));
        const QStringList parks =
            rows(db, QStringLiteral("SELECT ID, WWFFID, POTAID, PNAME, PNAMENO, REGION FROM TOLVARLINK ORDER BY ID"));
        const QStringList expectedParks{
            QStringLiteral("1|VKFF-0001|VK-0001|Alpha Park|Alpha Park (VKFF-0001)|AU-NS"),
            QStringLiteral("2|VKFF-0002|VK-0002|Bravo Reserve|Bravo Reserve (VKFF-0002)|AU-NS"),
            QString::fromUtf8("3|ZLFF-0003|ZL-0003|Ōtari Wilton|Ōtari Wilton (ZLFF-0003)|AU-NS")};
        if (parks != expectedParks)
            problems << QStringLiteral("TOLVARLINK rows: ") + parks.join(QStringLiteral("; "));
        const QStringList tally = rows(db, QStringLiteral("SELECT ID, WWFFID, TOTALCONTACTS FROM ACTTALLY"));
        if (tally != QStringList{QStringLiteral("7|VKFF-0001|44")})
            problems << QStringLiteral("ACTTALLY rows: ") + tally.join(QStringLiteral("; "));
    }
    closeDatabase(QStringLiteral("checked"));
    closeDatabase(QStringLiteral("reference"));
    // "complete" with status 0 when nothing differs; otherwise "incomplete", each problem
    // indented, and status 1.
    if (problems.isEmpty()) {
        out << "complete" << Qt::endl;
        return 0;
    }
    out << "incomplete" << Qt::endl;
    for (const QString &p : problems)
        out << "  " << p << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // An AppError thrown by any mode prints its message and exits with 1. Arguments that match no
    // mode fall through to usage and exit with 2.
    try {
        if (args.size() == 3 && args[0] == QLatin1String("make"))
            return make(args[1], args[2].toInt());
        if (args.size() == 2 && args[0] == QLatin1String("upgrade"))
            return upgrade(args[1]);
        if (args.size() == 3 && args[0] == QLatin1String("check"))
            return check(args[1], args[2]);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "usage: ladder_run make <file> <version> | upgrade <file> | check <file> <reference>\n");
    return 2;
}
