// Splitting and running isql-style scripts.
#include "DbTestUtil.h"
#include "database/ScriptRunner.h"
#include "TempDb.h"

#include <gtest/gtest.h>

namespace {

// One parameter of ScriptSplit: a whole script and the statement texts that splitting it must
// give, in order, with each terminator left out.
struct SplitCase
{
    const char *script;
    std::vector<std::string> statements; // each statement's text, trimmed
};

// Found by argument-dependent lookup because it shares the anonymous namespace with SplitCase, so
// gtest prints the script itself in test names and failure output rather than raw bytes.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.script;
}

// Holds no state; it only binds SplitCase as the parameter type for the TEST_P and
// INSTANTIATE_TEST_SUITE_P below.
class ScriptSplit : public ::testing::TestWithParam<SplitCase>
{
};

} // namespace

TEST_P(ScriptSplit, FindsTheStatements)
{
    // Only the texts are compared here; where each statement starts is checked in
    // ScriptSplitLines.
    const auto statements = ScriptRunner::split(QString::fromUtf8(GetParam().script));
    std::vector<std::string> texts;
    for (const ScriptStatement &s : statements)
        texts.push_back(s.text.toStdString());
    EXPECT_EQ(texts, GetParam().statements);
}

// A ';' inside a single-quoted string (including one with a doubled quote), inside a double-quoted
// identifier, or inside a comment does not end a statement. Comments before a statement stay part
// of its text. SET TERM lines change the terminator, in either case and even to two characters
// such as '!!', and give no statement of their own. Whitespace, comments and empty ';;' give
// nothing. A last statement with no terminator still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSplit,
    ::testing::Values(
        SplitCase{"SELECT 1 FROM RDB$DATABASE;\nSELECT 2 FROM RDB$DATABASE;\n",
                  {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"}},
        SplitCase{"INSERT INTO T VALUES ('a;b--c /* d');", {"INSERT INTO T VALUES ('a;b--c /* d')"}},
        SplitCase{"INSERT INTO T VALUES ('it''s; fine');", {"INSERT INTO T VALUES ('it''s; fine')"}},
        SplitCase{"/* one; two */\n-- three; four\nSELECT \"A;B\" FROM T;",
                  {"/* one; two */\n-- three; four\nSELECT \"A;B\" FROM T"}},
        SplitCase{"SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\nCOMMIT;",
                  {"CREATE PROCEDURE P AS BEGIN EXIT; END", "COMMIT"}},
        SplitCase{"set term !!;\nEXECUTE BLOCK AS BEGIN END!!\nset term ;!!\nSELECT 1 FROM RDB$DATABASE",
                  {"EXECUTE BLOCK AS BEGIN END", "SELECT 1 FROM RDB$DATABASE"}},
        SplitCase{"  \n/* only a comment */\n;;\n", {}},
        SplitCase{"SELECT 1 FROM RDB$DATABASE", {"SELECT 1 FROM RDB$DATABASE"}}));

TEST(ScriptSplitLines, StatementsKnowTheirLine)
{
    const auto statements = ScriptRunner::split(
        QStringLiteral("SET SQL DIALECT 3;\n\nCREATE TABLE A (\n  B VARCHAR(5) DEFAULT ';'\n);\n/* x\ny */\nCOMMIT;"));
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements.at(0).line, 1);
    EXPECT_EQ(statements.at(1).line, 3);
    EXPECT_EQ(statements.at(2).line, 6);
}

// Each test gets a fresh database at schema version 16 and an open connection to it.
class ScriptRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built before the connection is opened; db is declared after temp, so db is destroyed
        // first.
        temp = std::make_unique<TempDb>(16);
        db = temp->open(QStringLiteral("script-run-test"));
    }
    QStringList rows(const QString &table)
    {
        // ORDER BY keeps the comparison with a QStringList independent of storage order; IDs come
        // back as strings.
        return column(db, QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(table));
    }
    std::unique_ptr<TempDb> temp;
    QSqlDatabase db;
};

TEST_F(ScriptRun, CommitEndsTheTransactionAndAFailureRollsBackTheRest)
{
    ScriptRunner runner(db);
    // The SET lines are taken without error. COMMIT makes the insert of 1 permanent. The insert of
    // 2 shares a transaction with the failing insert into a missing table, so it is rolled back
    // and run() throws DbError.
    EXPECT_THROW(runner.run(QStringLiteral("SET SQL DIALECT 3;\nSET NAMES ISO8859_1;\nSET AUTODDL ON;\n"
                                           "CREATE TABLE T1 (ID INTEGER);\n"
                                           "INSERT INTO T1 VALUES (1);\n"
                                           "COMMIT;\n"
                                           "INSERT INTO T1 VALUES (2);\n"
                                           "INSERT INTO NO_SUCH_TABLE VALUES (3);\n")),
                 DbError);
    EXPECT_EQ(rows(QStringLiteral("T1")), QStringList{"1"});
    // The connection is usable afterwards, with no transaction left open.
    EXPECT_FALSE(db.commit());
    // A new runner on the same connection still works after the failure, and 4 is added next to 1.
    ScriptRunner(db).run(QStringLiteral("INSERT INTO T1 VALUES (4);"));
    EXPECT_EQ(rows(QStringLiteral("T1")), (QStringList{"1", "4"}));
}

TEST_F(ScriptRun, DdlCommitsWhatCameBeforeIt)
{
    // With no SET AUTODDL line, CREATE TABLE T3 still commits the earlier insert of 1 into T2. The
    // inserts of 5 and 2 are then lost together when 'x' fails to convert to INTEGER.
    EXPECT_THROW(ScriptRunner(db).run(QStringLiteral("CREATE TABLE T2 (ID INTEGER);\n"
                                                     "INSERT INTO T2 VALUES (1);\n"
                                                     "CREATE TABLE T3 (ID INTEGER);\n"
                                                     "INSERT INTO T3 VALUES (5);\n"
                                                     "INSERT INTO T2 VALUES (2);\n"
                                                     "UPDATE T2 SET ID = 'x';\n")),
                 DbError);
    EXPECT_EQ(rows(QStringLiteral("T2")), QStringList{"1"});
    // T3 survives as an empty table: its CREATE was committed, its row was not.
    EXPECT_TRUE(rows(QStringLiteral("T3")).isEmpty());
}

TEST_F(ScriptRun, ExistingObjectsAreSkipped)
{
    ScriptRunner runner(db);
    // None of the 14 statements raises an error. Everything already in the version 16 database is
    // skipped. Of the rest, the first create of "Mixed", the CREATE TABLE MIXED and the first ADD
    // NOTE run, so 3 run and 11 are skipped. The repeats count as existing too, even a column
    // added earlier in the same run.
    runner.run(QStringLiteral(
        "CREATE TABLE CUSTID (ID INTEGER);\n"
        "CREATE DOMAIN FLAGDOM AS VARCHAR(3);\n"
        "CREATE ROLE DBADMIN;\n"
        "CREATE SEQUENCE GEN_TOLVAR_ID;\n"
        "CREATE GENERATOR GEN_ACTTALLY_ID;\n"
        "CREATE INDEX TOLVARLINK_IDX1 ON TOLVARLINK (WWFFID);\n"
        "CREATE UNIQUE DESCENDING INDEX TOLVARLINK_IDX1 ON TOLVARLINK (WWFFID);\n"
        "ALTER TABLE TOLVARLINK ADD PNAMENO VARCHAR(300) COMPUTED BY (PNAME);\n"
        "ALTER TABLE TOLVARLINK ADD CONSTRAINT PK_TOLVARLINK PRIMARY KEY (ID);\n"
        "create table \"Mixed\" (ID INTEGER);\n"
        "CREATE TABLE MIXED (ID INTEGER);\n"
        "create table \"Mixed\" (ID INTEGER);\n"
        "ALTER TABLE MIXED ADD NOTE VARCHAR(5);\n"
        "ALTER TABLE MIXED ADD NOTE VARCHAR(5);\n"));
    EXPECT_EQ(runner.skippedStatements().size(), 11) << runner.skippedStatements().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(runner.executedCount(), 3);
    // The last skip is the second ADD NOTE, so a column is found by table and column name.
    EXPECT_TRUE(runner.skippedStatements().last().startsWith(QStringLiteral("ALTER TABLE MIXED ADD NOTE")));
    // Both tables exist: the quoted name keeps its case.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('Mixed', 'MIXED')"))
                  .toInt(),
              2);
}

TEST_F(ScriptRun, ProceduresWithParametersAndTerminators)
{
    // :ID and :NOTE inside the procedure body are its own parameters, not values for the runner to
    // bind, and the ';' inside the body and inside the string does not split it. The call stores 7
    // and 'seven' || ';', so the select reads back "7seven;".
    ScriptRunner(db).run(QStringLiteral("CREATE TABLE T4 (ID INTEGER, NOTE VARCHAR(20));\n"
                                        "SET TERM ^ ;\n"
                                        "CREATE OR ALTER PROCEDURE T4_ADD (ID INTEGER, NOTE VARCHAR(20))\n"
                                        "AS\n"
                                        "BEGIN\n"
                                        "  INSERT INTO T4 (ID, NOTE) VALUES (:ID, :NOTE || ';');\n"
                                        "END^\n"
                                        "SET TERM ; ^\n"
                                        "EXECUTE PROCEDURE T4_ADD(7, 'seven');\n"
                                        "COMMIT;\n"));
    EXPECT_EQ(column(db, QStringLiteral("SELECT ID || NOTE FROM T4")), QStringList{"7seven;"});
}

#include "CaseTable.h"
#include "database/DbCreate.h"

namespace {

// DDL that Firebird accepts when it runs and refuses only when it commits.
struct CommitTimeCase : NamedCase
{
    // Statement put into the script in place of %1; the first initializer of each case goes to the
    // NamedCase base.
    const char *ddl;
    const char *object; // what must not be there afterwards
    // ISC code that the DbError thrown by run() must carry.
    long code;
};

// Holds no state; it only binds CommitTimeCase as the parameter type.
class ScriptCommitTime : public ::testing::TestWithParam<CommitTimeCase>
{
};

} // namespace

TEST_P(ScriptCommitTime, AFailedCommitStopsTheScriptBeforeItsVersion)
{
    TempDb temp(16);
    QSqlDatabase db = temp.open(QStringLiteral("commit-time-test"));
    // Two rows with the same A mean that neither a primary key nor a unique index on A can be
    // built.
    execSql(db, QStringLiteral("CREATE TABLE DUPS (A INTEGER NOT NULL)"));
    execSql(db, QStringLiteral("INSERT INTO DUPS (A) VALUES (1)"));
    execSql(db, QStringLiteral("INSERT INTO DUPS (A) VALUES (1)"));

    // The version update to 20 and its COMMIT come after the DDL, so a failure at the DDL's commit
    // must keep them from taking effect.
    const QString script = QStringLiteral("SET SQL DIALECT 3;\nSET AUTODDL ON;\n%1;\n"
                                          "UPDATE CUSTID SET DBVERSION=20 WHERE ID=1;\nCOMMIT;\n")
                               .arg(QString::fromLatin1(GetParam().ddl));
    try {
        ScriptRunner(db).run(script);
        // Reached only if run() did not throw; FAIL() ends the test here.
        FAIL() << "the script succeeded over duplicate values";
    } catch (const DbError &e) {
        // The server's own code and text, from the commit.
        EXPECT_EQ(e.iscCode(), GetParam().code) << e.message().toStdString();
        // The message names the table, so it carries the server's own text.
        EXPECT_TRUE(e.message().contains(QStringLiteral("DUPS"))) << e.message().toStdString();
    }
    // Still 16, so the UPDATE to 20 never became permanent.
    EXPECT_EQ(readSchemaVersion(db), 16);
    // missingObjects returns those given names that the database lacks; here the one object is
    // returned.
    EXPECT_EQ(ScriptRunner::missingObjects(db, {QString::fromLatin1(GetParam().object)}),
              QStringList{QString::fromLatin1(GetParam().object)});
}

// The key and the index fail with different codes, UniqueKeyViolation and UniqueIndexDuplicate, so
// each case names its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCommitTime,
    ::testing::Values(CommitTimeCase{"PrimaryKey", "ALTER TABLE DUPS ADD CONSTRAINT PK_DUPS PRIMARY KEY (A)",
                                     "CONSTRAINT DUPS.PK_DUPS", IscCode::UniqueKeyViolation},
                      CommitTimeCase{"UniqueIndex", "CREATE UNIQUE INDEX DUPS_UX ON DUPS (A)", "INDEX DUPS_UX", IscCode::UniqueIndexDuplicate}),
    CaseName());

TEST(ScriptObjects, ReadFromTheScript)
{
    // Objects come back as "KIND NAME" strings: columns and constraints are qualified by table,
    // and grants give the privilege, the object and the grantee.
    const QStringList objects = ScriptRunner::createdObjects(schemaScript(23));
    for (const char *o : {"TABLE LUNAMES", "COLUMN LSACTVNS.PNAMENO", "CONSTRAINT LUNAMES.PK_LUNAMES",
                          "INDEX LSQSOS_IDX1", "TRIGGER SPOTS_BI", "PROCEDURE LSACTVNS_IU", "SEQUENCE GEN_SPOTS_ID",
                          "GRANT X ON SPOTS_INS TO QUENTAVOR", "GRANT G ON GEN_SPOTS_ID TO SPOTS_BI",
                          "GRANT R ON SPOTS TO ENQUIRER"})
        EXPECT_TRUE(objects.contains(QString::fromLatin1(o))) << o;
    // Appears only once, so names are not repeated in the list.
    EXPECT_EQ(objects.count(QStringLiteral("PROCEDURE LSACTVNS_IU")), 1);
    // Scripts 24 to 26 create only indexes, listed in the order the script creates them.
    EXPECT_EQ(ScriptRunner::createdObjects(schemaScript(24)), QStringList{"INDEX LSQSOS_IDX2"});
    EXPECT_EQ(ScriptRunner::createdObjects(schemaScript(25)),
              (QStringList{"INDEX TOLVARLINK_IDX5", "INDEX TOLVARLINK_IDX6", "INDEX TOLVARLINK_IDX7",
                           "INDEX TOLVARLINK_IDX8", "INDEX TOLVARLINK_IDX9", "INDEX TOLVARLINK_IDX10"}));
    EXPECT_EQ(ScriptRunner::createdObjects(schemaScript(26)),
              (QStringList{"INDEX TOLVARLINK_IDX11", "INDEX TOLVARLINK_IDX12", "INDEX TOLVARLINK_IDX13",
                           "INDEX TOLVARLINK_IDX14", "INDEX TOLVARLINK_IDX15", "INDEX TOLVARLINK_IDX16"}));
    // The version 20 script creates no tracked object.
    EXPECT_TRUE(ScriptRunner::createdObjects(schemaScript(20)).isEmpty());
    // An object dropped later in the same script is not listed.
    EXPECT_TRUE(ScriptRunner::createdObjects(QStringLiteral("CREATE TABLE X (A INTEGER);\nDROP TABLE X;")).isEmpty());
    // The base script, version 0, also yields functions, roles, domains and grants to PUBLIC.
    const QStringList base = ScriptRunner::createdObjects(schemaScript(0));
    for (const char *o : {"FUNCTION F_SUBSTR", "ROLE DBADMIN", "DOMAIN PKIDBIG", "GRANT X ON F_CRLF TO PUBLIC"})
        EXPECT_TRUE(base.contains(QString::fromLatin1(o))) << o;
}

// Each script's objects are all found once it has run, and some are missing before.
TEST(ScriptObjects, FoundAfterEachStepOnly)
{
    // For each step, the database one version earlier lacks at least one of the step's objects,
    // and the database at the step has all of them.
    for (int version : {22, 23, 24, 25, 26}) {
        const QStringList objects = ScriptRunner::createdObjects(schemaScript(version));
        TempDb before(version - 1);
        EXPECT_FALSE(ScriptRunner::missingObjects(before.open(QStringLiteral("objects-before")), objects).isEmpty())
            << version;
        TempDb after(version);
        EXPECT_EQ(ScriptRunner::missingObjects(after.open(QStringLiteral("objects-after")), objects), QStringList())
            << version;
    }
}

// An object the script made but that is not usable when the version is due: no version.
TEST(ScriptObjects, TheVersionWaitsForEveryObject)
{
    // An inactive index, an inactive trigger and a dropped index must each be reported as missing.
    // The change runs as dynamic SQL inside EXECUTE BLOCK, so the script's own statements only
    // create T5_IDX and T5_BI.
    for (const char *disable : {"ALTER INDEX T5_IDX INACTIVE", "ALTER TRIGGER T5_BI INACTIVE", "DROP INDEX T5_IDX"}) {
        TempDb temp(16);
        QSqlDatabase db = temp.open(QStringLiteral("objects-wait"));
        const QString script = QStringLiteral("CREATE TABLE T5 (A INTEGER);\n"
                                              "CREATE INDEX T5_IDX ON T5 (A);\n"
                                              "SET TERM ^ ;\n"
                                              "CREATE OR ALTER TRIGGER T5_BI FOR T5 BEFORE INSERT AS BEGIN END^\n"
                                              "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT '%1'; END^\n"
                                              "SET TERM ; ^\n"
                                              "COMMIT;\n"
                                              "UPDATE CUSTID SET DBVERSION=20 WHERE ID=1;\n")
                                   .arg(QString::fromLatin1(disable));
        try {
            ScriptRunner(db).run(script);
            FAIL() << disable;
        } catch (const DbError &e) {
            // The failure comes from the object check, so the message must contain "missing".
            EXPECT_TRUE(e.message().contains(QStringLiteral("missing"))) << e.message().toStdString();
        }
        // The version stays at 16 in all three cases.
        EXPECT_EQ(readSchemaVersion(db), 16) << disable;
    }
}

// Another connection holds the row the script updates: the script gives up after its time-out.
TEST_F(ScriptRun, ALockHeldElsewhereEndsTheWaitWithAClearMessage)
{
    // A second connection to the same database updates the CUSTID row in an open transaction and
    // holds its lock.
    QSqlDatabase other = temp->open(QStringLiteral("script-run-lock-holder"));
    ASSERT_TRUE(other.transaction());
    DbQuery(other).exec(QStringLiteral("UPDATE CUSTID SET DBVERSION = DBVERSION WHERE ID=1"));
    try {
        // The second argument sets the wait time the runner gives up after; the version 20 script
        // must update the locked row.
        ScriptRunner(db, 1).run(schemaScript(20));
        FAIL() << "the script did not wait for the lock";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("in use by another connection"))) << e.message().toStdString();
        // A nonzero ISC code is kept along with the friendlier text.
        EXPECT_NE(e.iscCode(), 0);
    }
    // The rollback releases the lock; nothing from the failed run was committed.
    other.rollback();
    EXPECT_EQ(readSchemaVersion(db), 16);
    // Once the other connection lets go, the same script runs.
    ScriptRunner(db, 1).run(schemaScript(20));
    EXPECT_EQ(readSchemaVersion(db), 20);
}
