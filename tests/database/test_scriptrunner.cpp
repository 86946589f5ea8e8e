// Splitting and running isql-style scripts.
#include "DbTestUtil.h"
#include "ScriptRunner.h"
#include "TempDb.h"

#include <gtest/gtest.h>

namespace {

// One splitting case: a script and the trimmed statements that split must return for it, in order.
struct SplitCase
{
    const char *script;
    std::vector<std::string> statements; // each statement's text, trimmed
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.script;
}

class ScriptSplit : public ::testing::TestWithParam<SplitCase>
{
};

} // namespace

// Only the statement texts are compared here; the line each statement starts on is checked by the
// next test.
TEST_P(ScriptSplit, FindsTheStatements)
{
    const auto statements = ScriptRunner::split(QString::fromUtf8(GetParam().script));
    std::vector<std::string> texts;
    for (const ScriptStatement &s : statements)
        texts.push_back(s.text.toStdString());
    EXPECT_EQ(texts, GetParam().statements);
}

// Semicolons inside single-quoted strings, after a doubled quote, in comments or in a
// double-quoted identifier do not end a statement. Leading comments stay part of the following
// statement's text. SET TERM changes the terminator, in either letter case and even to "!!", and
// is not itself returned, so a procedure body keeps its inner semicolons. Empty statements and
// comment-only input give nothing, and a last statement without a terminator is still returned.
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
    // ASSERT, not EXPECT, because the at() calls below would go out of range if fewer statements
    // came back.
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements.at(0).line, 1);
    EXPECT_EQ(statements.at(1).line, 3);
    EXPECT_EQ(statements.at(2).line, 6);
}

// Each test gets its own fresh database, so tables one test creates are absent in the next.
class ScriptRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp = std::make_unique<TempDb>(16);
        db = temp->open(QStringLiteral("script-run-test"));
    }
    // Returns the table's ID column in ascending order, as text.
    QStringList rows(const QString &table)
    {
        return column(db, QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(table));
    }
    std::unique_ptr<TempDb> temp;
    QSqlDatabase db;
};

// The SET lines are accepted without error. The COMMIT makes row 1 permanent; row 2 is rolled back
// when the insert into a missing table fails, and run throws DbError. commit() returning false
// shows no transaction was left open, and a new runner on the same connection still adds row 4.
TEST_F(ScriptRun, CommitEndsTheTransactionAndAFailureRollsBackTheRest)
{
    ScriptRunner runner(db);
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
    ScriptRunner(db).run(QStringLiteral("INSERT INTO T1 VALUES (4);"));
    EXPECT_EQ(rows(QStringLiteral("T1")), (QStringList{"1", "4"}));
}

// Without any COMMIT, the CREATE TABLE T3 statement commits what came before it, so T2 and its row
// 1 survive. T3 itself exists afterwards, since selecting from it succeeds with no rows. The T3
// insert and T2 row 2 come after that point and are rolled back with the failing UPDATE.
TEST_F(ScriptRun, DdlCommitsWhatCameBeforeIt)
{
    EXPECT_THROW(ScriptRunner(db).run(QStringLiteral("CREATE TABLE T2 (ID INTEGER);\n"
                                                     "INSERT INTO T2 VALUES (1);\n"
                                                     "CREATE TABLE T3 (ID INTEGER);\n"
                                                     "INSERT INTO T3 VALUES (5);\n"
                                                     "INSERT INTO T2 VALUES (2);\n"
                                                     "UPDATE T2 SET ID = 'x';\n")),
                 DbError);
    EXPECT_EQ(rows(QStringLiteral("T2")), QStringList{"1"});
    EXPECT_TRUE(rows(QStringLiteral("T3")).isEmpty());
}

TEST_F(ScriptRun, ExistingObjectsAreSkipped)
{
    ScriptRunner runner(db);
    // Three statements run: the first quoted "Mixed", MIXED and the first ADD NOTE. The other 11
    // are skipped, including all of the leading nine, whose objects the test database already
    // holds. The repeated index is skipped by its name even though it is declared UNIQUE
    // DESCENDING.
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
    // On failure, the skipped texts are printed one per line to show which statements were
    // skipped.
    EXPECT_EQ(runner.skippedStatements().size(), 11) << runner.skippedStatements().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(runner.executedCount(), 3);
    // The repeated ADD NOTE is skipped, so a column that already exists counts as an existing
    // object too.
    EXPECT_TRUE(runner.skippedStatements().last().startsWith(QStringLiteral("ALTER TABLE MIXED ADD NOTE")));
    // Both tables exist: the quoted name keeps its case.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('Mixed', 'MIXED')"))
                  .toInt(),
              2);
}

TEST_F(ScriptRun, ProceduresWithParametersAndTerminators)
{
    // The procedure body, with its inner ';' and a string holding ';', goes to the server whole.
    // :ID and :NOTE are the procedure's own parameters, filled by EXECUTE PROCEDURE, so the row
    // reads "7seven;".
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
