// The five functions the program's SQL calls (F_BLOBSIZE, F_DATETOSTR, F_CRLF, F_FIXEDPOINT, F_SUBSTR).
#include "DbTestUtil.h"
#include "TempDb.h"

#include <gtest/gtest.h>

namespace {

// One SQL expression and the text it must produce.
struct FunctionCase
{
    const char *expression;
    const char *expected; // nullptr = NULL
};

class DatabaseFunctions : public ::testing::Test
{
protected:
    // Runs once, before the suite's first test. Every test in this suite only runs SELECTs, so
    // they all share one database without changing what the others read.
    static void SetUpTestSuite()
    {
        temp = new TempDb(16); // the functions belong to the base objects
        db = temp->open(QStringLiteral("functions-test"));
    }
    static void TearDownTestSuite()
    {
        // The connection handle is released before the TempDb is deleted, so nothing still refers
        // to the connection when its database goes away.
        db = QSqlDatabase();
        delete temp;
        temp = nullptr;
    }
    static void expectAll(std::initializer_list<FunctionCase> cases)
    {
        for (const FunctionCase &c : cases) {
            SCOPED_TRACE(c.expression);
            // Each expression is selected from RDB$DATABASE, Firebird's one-row system table, so
            // scalar reads exactly one value.
            const QVariant v =
                scalar(db, QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QString::fromUtf8(c.expression)));
            // Non-null results are compared as text, so a number is checked in its printed form,
            // for example "151.200000".
            if (!c.expected)
                EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
            else
                EXPECT_EQ(v.toString(), QString::fromUtf8(c.expected));
        }
    }
    // Static members shared by every test of the suite; they hold values only between
    // SetUpTestSuite and TearDownTestSuite.
    static TempDb *temp;
    static QSqlDatabase db;
};

TempDb *DatabaseFunctions::temp = nullptr;
QSqlDatabase DatabaseFunctions::db;

} // namespace

TEST_F(DatabaseFunctions, DateToStr)
{
    // With 2024-03-05 09:07:03, '%d.%m.%Y' gives 05.03.2024. A DATE prints its missing time as
    // 0000, '%%' gives one '%', an unknown '%q' stays as written, and a NULL date gives NULL.
    expectAll({{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%d.%m.%Y')", "05.03.2024"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%Y%m%d')", "20240305"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H%M%S')", "090703"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H%M')", "0907"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H:%M')", "09:07"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%d/%m/%Y')", "05/03/2024"},
               {"F_DATETOSTR(TIMESTAMP '2024-12-31 23:59:59.999', '%H:%M:%S')", "23:59:59"},
               {"F_DATETOSTR(DATE '0987-11-09', '%d.%m.%Y %H%M')", "09.11.0987 0000"},
               {"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', 'Day %d, 100%% %q')", "Day 05, 100% %q"},
               {"F_DATETOSTR(NULL, '%d')", nullptr},
               {"'Inserted from WWFF on: '||F_DATETOSTR(DATE '2023-07-01','%d.%m.%Y')",
                "Inserted from WWFF on: 01.07.2023"}});
}

TEST_F(DatabaseFunctions, SubStr)
{
    // The result is the zero-based character position of the first '/'. 'VK2ABC/P' gives 6, so
    // SUBSTRING FROM 1 FOR 6 leaves 'VK2ABC'. 'Te Pā/P' gives 5 because it counts characters. No
    // match and NULL both give -1.
    expectAll({{"F_SUBSTR('VK2ABC/P', '/')", "6"},
               {"F_SUBSTR('VK2ABC', '/')", "-1"},
               {"F_SUBSTR('/P', '/')", "0"},
               {"F_SUBSTR('VK/ZL1ABC/P', '/')", "2"},
               {"F_SUBSTR('Te Pā/P', '/')", "5"},
               {"SUBSTRING('VK2ABC/P' FROM 1 FOR F_SUBSTR('VK2ABC/P', '/'))", "VK2ABC"},
               {"IIF(F_SUBSTR('VK2ABC', '/') > 0, 'has', 'none')", "none"},
               {"F_SUBSTR(NULL, '/')", "-1"}});
}

TEST_F(DatabaseFunctions, FixedPoint)
{
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and -1.25 at one place gives -1.3.
    // -0.0000004 to six places prints without a minus sign.
    expectAll({{"F_FIXEDPOINT(151.2, 6)", "151.200000"},
               {"F_FIXEDPOINT(-33.123456789, 6)", "-33.123457"},
               {"F_FIXEDPOINT(2.5, 0)", "3"},
               {"F_FIXEDPOINT(-2.5, 0)", "-3"},
               {"F_FIXEDPOINT(-1.25, 1)", "-1.3"},
               {"F_FIXEDPOINT(12.34, 0)", "12"},
               {"F_FIXEDPOINT(7, 3)", "7.000"},
               {"F_FIXEDPOINT(0.05, 1)", "0.1"},
               {"F_FIXEDPOINT(-0.0000004, 6)", "0.000000"},
               {"F_FIXEDPOINT(-0.5, 0)", "-1"},
               {"F_FIXEDPOINT(CAST(-151.1234564 AS DECIMAL(10,7)), 6)", "-151.123456"},
               {"F_FIXEDPOINT(NULL, 2)", nullptr}});
}

TEST_F(DatabaseFunctions, BlobSizeAndCrLf)
{
    // A NULL blob gives NULL rather than 0, which is why callers wrap it in COALESCE. F_CRLF is
    // two characters, carriage return then line feed.
    expectAll({{"F_BLOBSIZE(NULL)", nullptr},
               {"COALESCE(F_BLOBSIZE(NULL), 0)", "0"},
               {"F_BLOBSIZE(CAST('abcde' AS BLOB SUB_TYPE BINARY))", "5"},
               {"F_BLOBSIZE(CAST('' AS BLOB SUB_TYPE BINARY))", "0"},
               {"'a'||F_CRLF()||'b'", "a\r\nb"},
               {"CHAR_LENGTH(F_CRLF())", "2"}});
}

TEST(DatabaseFunctionsOnRows, BlobSizeOfAParkNote)
{
    // Row 1 gets a 3000-byte note in PNOTESR and row 2 none, so the ordered column reads 3000,
    // then 0 through COALESCE.
    TempDb temp(24);
    QSqlDatabase db = temp.open(QStringLiteral("functions-rows"));
    execSql(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, PNAME) VALUES (1, 'VK', 'A')"));
    execSql(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, PNAME) VALUES (2, 'VK', 'B')"));
    DbQuery(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR = :NOTE WHERE ID = 1"))
        .bind(QStringLiteral("NOTE"), QByteArray(3000, '\x7f'))
        .exec();
    EXPECT_EQ(column(db, QStringLiteral("SELECT COALESCE(F_BLOBSIZE(PNOTESR), 0) FROM TOLVARLINK ORDER BY ID")),
              (QStringList{"3000", "0"}));
}
