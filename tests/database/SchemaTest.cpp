// The schema at version 24 and the ladder of upgrade scripts from version 16.
#include "DbTestUtil.h"
#include "database/ScriptRunner.h"
#include "TempDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Every test opens its own TempDb under this one connection name.
const char *const kConnection = "schema-test";

// Used for membership checks only: the set drops the order and any duplicates of the catalogue
// rows.
QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Every object the program's SQL relies on at version 24.
void expectVersion24Objects(const QSqlDatabase &db)
{
    // User objects only. A null system flag counts as 0, since a plain = 0 would drop rows whose
    // flag is null.
    const QSet<QString> tables = toSet(column(db, QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")));
    // Checks presence only, so further user tables do not fail the check.
    for (const char *t : {"CUSTID", "TOLVARLINK", "POTAPROG", "ACTTALLY", "LSACTVNS", "LSQSOS", "LUNAMES", "PAPARKS",
                          "PHPARKS", "SPOTS"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << "table " << t;

    const QSet<QString> indexes = toSet(column(db, QStringLiteral(
        "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")));
    for (const char *i : {"TOLVARLINK_IDX4", "LSACTVNS_IDX1", "LSACTVNS_IDX2", "LSQSOS_IDX1", "LSQSOS_IDX2",
                          "SPOTS_IDX1", "SPOTS_IDX2"})
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(i))) << "index " << i;

    // Index columns where the scripts fix them.
    const struct
    {
        const char *index;
        const char *column;
    } indexColumns[] = {{"TOLVARLINK_IDX4", "REGION"}, {"LSACTVNS_IDX1", "WWFFID"}, {"LSACTVNS_IDX2", "POTAID"},
                        {"LSQSOS_IDX1", "REFERENCE"},  {"LSQSOS_IDX2", "DXCALL"},   {"SPOTS_IDX1", "WWFFID"},
                        {"SPOTS_IDX2", "POTAID"}};
    // Each index must have exactly one segment, its column; an index over two columns yields a
    // two-entry list and fails.
    for (const auto &ic : indexColumns) {
        EXPECT_EQ(column(db, QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :N"),
                         {{"N", QString::fromLatin1(ic.index)}}),
                  QStringList{QString::fromLatin1(ic.column)})
            << ic.index;
    }

    const struct
    {
        const char *constraint;
        const char *table;
        const char *column;
    } keys[] = {{"PK_LSACTVNS", "LSACTVNS", "ID"},     {"PK_LSQSOS", "LSQSOS", "QSOID"},
                {"PK_LUNAMES", "LUNAMES", "CALLSIGN"}, {"PK_PAPARKS", "PAPARKS", "REFERENCE"},
                {"PK_PHPARKS", "PHPARKS", "REFERENCE"}, {"PK_SPOTS", "SPOTS", "ID"}};
    for (const auto &k : keys) {
        // Follows each primary-key constraint on its table to its index's segments, so a key over
        // the wrong column, or over an extra one, fails the list comparison.
        EXPECT_EQ(column(db, QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
                                            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                            "WHERE C.RDB$CONSTRAINT_NAME = :N AND C.RDB$RELATION_NAME = :T "
                                            "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                         {{"N", QString::fromLatin1(k.constraint)}, {"T", QString::fromLatin1(k.table)}}),
                  QStringList{QString::fromLatin1(k.column)})
            << k.constraint;
    }

    const QSet<QString> generators = toSet(column(db, QStringLiteral(
        "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")));
    for (const char *g : {"GEN_TOLVAR_ID", "GEN_LSACTVNS_ID", "GEN_SPOTS_ID"})
        EXPECT_TRUE(generators.contains(QString::fromLatin1(g))) << "generator " << g;

    // The twelve triggers of the contact-record tables: active, position 0, before insert (1) or update (3).
    const struct
    {
        const char *table;
        int type;
    } triggers[] = {{"LSACTVNS", 1}, {"LSACTVNS", 3}, {"SPOTS", 1},   {"SPOTS", 3},   {"LSQSOS", 1},  {"LSQSOS", 3},
                    {"PAPARKS", 1},  {"PAPARKS", 3},  {"PHPARKS", 1}, {"PHPARKS", 3}, {"LUNAMES", 1}, {"LUNAMES", 3}};
    int triggerCount = 0;
    for (const auto &t : triggers) {
        // Counts active triggers at position 0 for one table and type, with a null inactive flag
        // taken as active.
        const QVariant n = scalar(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = :T "
                                                     "AND RDB$TRIGGER_TYPE = :Y AND RDB$TRIGGER_SEQUENCE = 0 "
                                                     "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
                                  {{"T", QString::fromLatin1(t.table)}, {"Y", t.type}});
        // Exactly one per pair, so a second trigger at the same position and type fails too.
        EXPECT_EQ(n.toInt(), 1) << t.table << " trigger type " << t.type;
        triggerCount += n.toInt();
    }
    // Six tables by two types: twelve.
    EXPECT_EQ(triggerCount, 12);

    const QSet<QString> procedures = toSet(column(db, QStringLiteral(
        "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")));
    for (const char *p : {"ACTTALLY_IU", "POTAPROG_IU", "PROGRAMSELECT", "TOLVARLINK_IMPORT", "LSACTVNS_IU",
                          "LUNAMES_IU", "SPOTS_INS"})
        EXPECT_TRUE(procedures.contains(QString::fromLatin1(p))) << "procedure " << p;

    const QSet<QString> functions = toSet(column(db, QStringLiteral(
        "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")));
    for (const char *f : {"F_BLOBSIZE", "F_DATETOSTR", "F_CRLF", "F_FIXEDPOINT", "F_SUBSTR"})
        EXPECT_TRUE(functions.contains(QString::fromLatin1(f))) << "function " << f;

    // Roles are read without a system-flag filter; only the three names are looked for.
    const QSet<QString> roles = toSet(column(db, QStringLiteral("SELECT RDB$ROLE_NAME FROM RDB$ROLES")));
    for (const char *r : {"DBADMIN", "DESKTOPUSER", "ENQUIRER"})
        EXPECT_TRUE(roles.contains(QString::fromLatin1(r))) << "role " << r;

    // Grants: grantee, grantee type (8 user, 13 role, 5 procedure), object, rights.
    const struct
    {
        const char *grantee;
        int type;
        const char *object;
        const char *rights;
        bool grantOption;
    } grants[] = {
        {"DBADMIN", 13, "PAPARKS", "SIUDR", false},       {"DESKTOPUSER", 13, "PAPARKS", "SIUDR", false},
        {"ENQUIRER", 13, "PAPARKS", "SIUDR", false},      {"DBADMIN", 13, "PHPARKS", "SIUDR", false},
        {"DESKTOPUSER", 13, "PHPARKS", "SIUDR", false},   {"ENQUIRER", 13, "PHPARKS", "SIUDR", false},
        {"DBADMIN", 13, "LSACTVNS", "SIUDR", false},      {"DESKTOPUSER", 13, "LSACTVNS", "SIUDR", false},
        {"ENQUIRER", 13, "LSACTVNS", "SIUDR", false},     {"DBADMIN", 13, "LSQSOS", "SIUDR", false},
        {"DESKTOPUSER", 13, "LSQSOS", "SIUDR", false},    {"ENQUIRER", 13, "LSQSOS", "SIUDR", false},
        {"DBADMIN", 13, "SPOTS", "SIUDR", false},         {"DESKTOPUSER", 13, "SPOTS", "SIUDR", false},
        {"ENQUIRER", 13, "SPOTS", "SIUDR", false},        {"QUENTAVOR", 8, "LUNAMES", "SIUDR", true},
        {"QUENTAVOR", 8, "PAPARKS", "SIUDR", true},       {"QUENTAVOR", 8, "PHPARKS", "SIUDR", true},
        {"QUENTAVOR", 8, "LSACTVNS", "SIUDR", true},      {"QUENTAVOR", 8, "LSQSOS", "SIUDR", true},
        {"QUENTAVOR", 8, "SPOTS", "SIUDR", true},         {"REPL", 8, "PAPARKS", "SIUDR", false},
        {"REPL", 8, "PHPARKS", "SIUDR", false},           {"REPL", 8, "LSQSOS", "SIUDR", false},
        {"REPL", 8, "SPOTS", "SIUDR", false},             {"QUENTAVOR", 8, "LUNAMES_IU", "X", false},
        {"QUENTAVOR", 8, "LSACTVNS_IU", "X", false},      {"QUENTAVOR", 8, "SPOTS_INS", "X", false},
        {"LSACTVNS_IU", 5, "LSACTVNS", "SIU", false},     {"SPOTS_INS", 5, "SPOTS", "I", false},
    };
    for (const auto &g : grants) {
        for (const char *r = g.rights; *r; ++r) {
            // RDB$GRANT_OPTION >= :G lets any grant-option value pass when the entry expects none,
            // and requires at least 1 when grantOption is set.
            const QVariant n = scalar(
                db,
                QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = :U AND RDB$USER_TYPE = :T "
                               "AND RDB$RELATION_NAME = :O AND RDB$PRIVILEGE = :P AND RDB$GRANT_OPTION >= :G"),
                {{"U", QString::fromLatin1(g.grantee)},
                 {"T", g.type},
                 {"O", QString::fromLatin1(g.object)},
                 {"P", QString(QLatin1Char(*r))},
                 {"G", g.grantOption ? 1 : 0}});
            // At least one row, so the same privilege recorded more than once still passes.
            EXPECT_GE(n.toInt(), 1) << g.grantee << " " << *r << " on " << g.object;
        }
    }

    // Columns of LSACTVNS in their order, PNAMENO computed in fifth place.
    EXPECT_EQ(column(db, QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = 'LSACTVNS' ORDER BY RDB$FIELD_POSITION")),
              (QStringList{"ID", "WWFFID", "POTAID", "PNAME", "PNAMENO", "ACTDATE", "SSBCONTACTS", "DIGICONTACTS",
                           "CWCONTACTS", "FMCONTACTS", "OTHERCONTACTS", "TOTALCONTACTS", "P2PCONTACTS", "USERCREATE",
                           "USERMODIFY", "DATECREATE", "DATEMODIFY"}));
    // PNAMENO counts as computed when its source domain carries a computed expression: the field
    // is joined to that domain in RDB$FIELDS, and its BLR must not be null.
    EXPECT_FALSE(scalar(db, QStringLiteral("SELECT F.RDB$COMPUTED_BLR FROM RDB$RELATION_FIELDS R "
                                           "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                           "WHERE R.RDB$RELATION_NAME = 'LSACTVNS' AND R.RDB$FIELD_NAME = 'PNAMENO'"))
                     .isNull());

    // Domains whose type is fixed.
    const struct
    {
        const char *domain;
        int length;
    } texts[] = {{"FLAGDOM", 10}, {"SHORTDES", 20}, {"MEDIUMDES", 50}, {"LARGEDES", 254}};
    // Character length rather than byte length, so the check holds in a UTF8 database, where one
    // character may take several bytes.
    for (const auto &t : texts) {
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT RDB$CHARACTER_LENGTH FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :N"),
                         {{"N", QString::fromLatin1(t.domain)}})
                      .toInt(),
                  t.length)
            << t.domain;
    }
    // A null flag of 1 makes the PKIDBIG domain NOT NULL.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT RDB$NULL_FLAG FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'PKIDBIG'")).toInt(), 1);
}

// Table and column names are put into the text with arg, because a parameter can stand only for a
// value; the object name itself is bound as :N. Any count above zero counts as present.
bool objectExists(const QSqlDatabase &db, const QString &systemTable, const QString &nameColumn, const QString &name)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :N").arg(systemTable, nameColumn),
                  {{"N", name}})
               .toInt() > 0;
}

} // namespace

// Starts at 16 and runs scripts 20 to 24 in turn, checking the version after each one.
TEST(SchemaLadder, Version16ClimbsToVersion24WithEveryObject)
{
    TempDb temp(16);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    ASSERT_EQ(readSchemaVersion(db), 16);

    // Programs the scripts 20 and 21 remove, and two they keep.
    for (int id : {1, 63, 155, 187, 200})
        DbQuery(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (:ID, :ID, 'P', 'VK')"))
            .bind(QStringLiteral("ID"), id)
            .exec();

    // No script runs for 17 to 19, so the climb from 16 goes straight to 20; each step must leave
    // the version equal to its own number.
    for (int v = 20; v <= 24; ++v) {
        ASSERT_TRUE(runUpgradeScript(db, v)) << v;
        EXPECT_EQ(readSchemaVersion(db), v);
    }
    // Programs 63, 155 and 187 are gone while 1 and 200 stay; the IDs are compared as text.
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID FROM POTAPROG ORDER BY ID")), (QStringList{"1", "200"}));
    expectVersion24Objects(db);
}

// On a database already at the current version, asking for a version without a script returns
// false and leaves the schema and the version as they were.
TEST(SchemaLadder, OnlyTheLadderVersionsHaveScripts)
{
    TempDb temp(kCurrentSchemaVersion);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    // 0 and 19 lie below the ladder, 16 is its start with no script of its own, and current + 1
    // and 30 lie above it.
    for (int v : {0, 16, 19, kCurrentSchemaVersion + 1, 30})
        EXPECT_FALSE(runUpgradeScript(db, v)) << v;
    EXPECT_EQ(readSchemaVersion(db), kCurrentSchemaVersion);
    expectVersion24Objects(db);
}

class SchemaAtVersion : public ::testing::TestWithParam<int>
{
};

// Each marker object appears from its version on and never before: at 23, for instance,
// TOLVARLINK_IDX4 and LSACTVNS are present while LSQSOS_IDX2 is not.
TEST_P(SchemaAtVersion, HoldsTheObjectsOfItsVersionOnly)
{
    const int version = GetParam();
    TempDb temp(version);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    EXPECT_EQ(readSchemaVersion(db), version);
    // CUSTID holds exactly one row at every version.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CUSTID")).toInt(), 1);
    EXPECT_EQ(objectExists(db, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"),
                           QStringLiteral("TOLVARLINK_IDX4")),
              version >= 22);
    EXPECT_EQ(objectExists(db, QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME"),
                           QStringLiteral("LSACTVNS")),
              version >= 23);
    EXPECT_EQ(objectExists(db, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"),
                           QStringLiteral("LSQSOS_IDX2")),
              version >= 24);
    // Three indexes mark version 25 and three more mark version 26, each checked the same way.
    for (const char *index : {"TOLVARLINK_IDX5", "TOLVARLINK_IDX7", "TOLVARLINK_IDX10"})
        EXPECT_EQ(objectExists(db, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"),
                               QString::fromLatin1(index)),
                  version >= 25)
            << index;
    for (const char *index : {"TOLVARLINK_IDX11", "TOLVARLINK_IDX13", "TOLVARLINK_IDX16"})
        EXPECT_EQ(objectExists(db, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"),
                               QString::fromLatin1(index)),
                  version >= 26)
            << index;
    // The base objects are there at every version.
    for (const char *p : {"ACTTALLY_IU", "POTAPROG_IU", "PROGRAMSELECT", "TOLVARLINK_IMPORT"})
        EXPECT_TRUE(objectExists(db, QStringLiteral("RDB$PROCEDURES"), QStringLiteral("RDB$PROCEDURE_NAME"),
                                 QString::fromLatin1(p)))
            << p;
    EXPECT_TRUE(objectExists(db, QStringLiteral("RDB$GENERATORS"), QStringLiteral("RDB$GENERATOR_NAME"),
                             QStringLiteral("GEN_TOLVAR_ID")));
    // Built with forced writes off for speed, handed over with them on.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
    // Pages of 8192 bytes at every version.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 8192);
    // New databases keep names outside Latin-1.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(),
              QStringLiteral("UTF8"));
}

// Each version that has a build: 16, then 20 to 26. Versions 17 and 19 are refused by
// createDatabaseAtVersion below.
INSTANTIATE_TEST_SUITE_P(Versions, SchemaAtVersion, ::testing::Values(16, 20, 21, 22, 23, 24, 25, 26));

// A step cut short and then run again must finish without error, and no version may be written for
// the partial run.
TEST(SchemaLadder, InterruptedStepCompletesWhenRunAgain)
{
    TempDb temp(22);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));

    // Script 23 stopped half-way through its primary keys.
    const QString script = schemaScript(23);
    // Cuts the script just before the PHPARKS primary key, so everything before it has run,
    // PK_PAPARKS included.
    const int cut = script.indexOf(QStringLiteral("ALTER TABLE PHPARKS ADD CONSTRAINT"));
    // indexOf gives -1 when the text is missing, and left(-1) returns the whole script, so without
    // this check the cut would quietly run everything.
    ASSERT_GT(cut, 0);
    // Runs the fragment through ScriptRunner directly, so no version is written for it.
    ScriptRunner(db).run(script.left(cut));
    EXPECT_EQ(readSchemaVersion(db), 22) << "the version is written only when the script is complete";
    EXPECT_TRUE(objectExists(db, QStringLiteral("RDB$RELATION_CONSTRAINTS"), QStringLiteral("RDB$CONSTRAINT_NAME"),
                             QStringLiteral("PK_PAPARKS")));
    // PK_SPOTS comes after the cut, so it is still missing.
    EXPECT_FALSE(objectExists(db, QStringLiteral("RDB$RELATION_CONSTRAINTS"), QStringLiteral("RDB$CONSTRAINT_NAME"),
                              QStringLiteral("PK_SPOTS")));

    // A fresh runner, so skippedStatements lists only this run's skips: statements whose object
    // already exists are skipped and the rest run.
    ScriptRunner again(db);
    again.run(script);
    EXPECT_EQ(readSchemaVersion(db), 23);
    EXPECT_TRUE(objectExists(db, QStringLiteral("RDB$RELATION_CONSTRAINTS"), QStringLiteral("RDB$CONSTRAINT_NAME"),
                             QStringLiteral("PK_SPOTS")));
    // Tables, generators, the computed column, indexes and the first keys were there already.
    const QString skipped = again.skippedStatements().join(QLatin1Char('\n'));
    for (const char *s : {"CREATE TABLE LSACTVNS", "CREATE SEQUENCE GEN_SPOTS_ID", "ALTER TABLE LSACTVNS ADD PNAMENO",
                          "CREATE INDEX SPOTS_IDX2", "ALTER TABLE PAPARKS ADD CONSTRAINT PK_PAPARKS"})
        EXPECT_TRUE(skipped.contains(QString::fromLatin1(s))) << s;
    // PK_SPOTS was missing, so it ran rather than being skipped.
    EXPECT_FALSE(skipped.contains(QStringLiteral("PK_SPOTS")));

    // Step 24 then runs on the completed step 23 as it would on one that never stopped.
    ASSERT_TRUE(runUpgradeScript(db, 24));
    expectVersion24Objects(db);
}

// Running again a step the database already has keeps its rows.
TEST(SchemaLadder, RepeatedStepKeepsItsData)
{
    TempDb temp(23);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK2ABC', 'Ann')"));

    ASSERT_TRUE(runUpgradeScript(db, 23));
    EXPECT_EQ(readSchemaVersion(db), 23);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT FNAME FROM LUNAMES WHERE CALLSIGN = 'VK2ABC'")).toString(),
              QStringLiteral("Ann"));

    // Step 24 whose index was made before an interruption.
    execSql(db, QStringLiteral("CREATE INDEX LSQSOS_IDX2 ON LSQSOS (DXCALL)"));
    ASSERT_TRUE(runUpgradeScript(db, 24));
    EXPECT_EQ(readSchemaVersion(db), 24);
}

TEST(SchemaLadder, FailedStepRollsBackAndLeavesTheVersion)
{
    TempDb temp(20);
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    // Script 21 deletes both programs, 63 before 67.
    for (int id : {63, 67})
        DbQuery(db, QStringLiteral("INSERT INTO POTAPROG (ID, PID, PNAME, PREFIX) VALUES (:ID, :ID, 'P', 'XX')"))
            .bind(QStringLiteral("ID"), id)
            .exec();
    // A row elsewhere that still points at program 67: script 21 cannot delete it.
    execSql(db, QStringLiteral("CREATE TABLE PROGREF (PROGID BIGINT REFERENCES POTAPROG (ID))"));
    execSql(db, QStringLiteral("INSERT INTO PROGREF (PROGID) VALUES (67)"));
    try {
        // The failure comes back as a thrown DbError; a normal return fails the test.
        runUpgradeScript(db, 21);
        FAIL() << "script 21 deleted a referenced program";
    } catch (const DbError &e) {
        EXPECT_NE(e.iscCode(), 0);
        // The message opens with ISC ERROR CODE: followed by the same number that iscCode returns.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ISC ERROR CODE:%1").arg(e.iscCode())));
    }
    // The version stays at 20 because the step did not complete.
    EXPECT_EQ(readSchemaVersion(db), 20);
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID FROM POTAPROG ORDER BY ID")), (QStringList{"63", "67"}))
        << "the deletions before the failure are rolled back with it";
}

// Creating a database at a path that already holds one throws IoError and leaves the existing
// database at version 16.
TEST(SchemaCreation, AnExistingDatabaseIsNeverOverwritten)
{
    TempDb temp(16);
    try {
        createDatabaseAtVersion(temp.params(), 24);
        FAIL() << "created over an existing database";
    } catch (const DbError &e) {
        EXPECT_EQ(e.iscCode(), IscCode::IoError) << e.message().toStdString();
    }
    QSqlDatabase db = temp.open(QString::fromLatin1(kConnection));
    EXPECT_EQ(readSchemaVersion(db), 16);
}

TEST(SchemaCreation, UnknownVersionsAreRefusedBeforeAnythingIsMade)
{
    QTemporaryDir dir;
    DbParams p;
    p.path = QDir(dir.path()).filePath(QStringLiteral("never.fdb"));
    // Versions with no build are refused: 0 and 15 below the first, 17 and 19 inside the gap, and
    // current + 1 above the last.
    for (int v : {0, 15, 17, 19, kCurrentSchemaVersion + 1})
        EXPECT_THROW(createDatabaseAtVersion(p, v), DbError) << v;
    // The refusal comes before any file is made.
    EXPECT_FALSE(QFile::exists(p.path));
}
