// The five functions the program's SQL calls (F_BLOBSIZE, F_DATETOSTR, F_CRLF, F_FIXEDPOINT, F_SUBSTR).
#include "DbTestUtil.h"
#include "TempDb.h"

#include <gtest/gtest.h>

namespace {

// One row of the parameterised table: an SQL expression and the text its single result value must
// turn into.
struct FunctionCase
{
    const char *expression;
    const char *expected; // nullptr = NULL
};

// gtest calls this to print a parameter in failure output, so a failing case shows its SQL
// expression rather than raw bytes.
void PrintTo(const FunctionCase &c, std::ostream *os)
{
    *os << c.expression;
}

class DatabaseFunctions : public ::testing::TestWithParam<FunctionCase>
{
protected:
    // The database is opened once for the suite rather than once per case, and every case reads it
    // only through SELECTs.
    static void SetUpTestSuite()
    {
        temp = new TempDb(16); // the functions belong to the base objects
        db = temp->open(QStringLiteral("functions-test"));
    }
    static void TearDownTestSuite()
    {
        // The static handle is released first, so it no longer refers to the database when the
        // TempDb it came from is deleted.
        db = QSqlDatabase();
        delete temp;
        temp = nullptr;
    }
    static TempDb *temp;
    static QSqlDatabase db;
};

// The static members are null until SetUpTestSuite runs and are nulled again on teardown.
TempDb *DatabaseFunctions::temp = nullptr;
QSqlDatabase DatabaseFunctions::db;

} // namespace

TEST_P(DatabaseFunctions, GivesTheExpectedText)
{
    const FunctionCase &c = GetParam();
    // Each expression is selected from RDB$DATABASE, Firebird's one-row system table, so the query
    // yields exactly one value.
    const QVariant v = scalar(db, QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QString::fromUtf8(c.expression)));
    // A null expected text demands an SQL NULL; otherwise the value is compared as text, so
    // numbers are checked in their printed form, e.g. "-1" or "3000".
    if (!c.expected)
        EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
    else
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.expected));
}

// The cases show the format rules: fractions of a second are dropped (23:59:59.999 gives
// 23:59:59), a DATE prints its time as 0000, "%%" gives one "%", an unknown code such as "%q"
// stays as written, and a NULL date gives NULL.
INSTANTIATE_TEST_SUITE_P(
    DateToStr, DatabaseFunctions,
    ::testing::Values(FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%d.%m.%Y')", "05.03.2024"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%Y%m%d')", "20240305"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H%M%S')", "090703"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H%M')", "0907"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%H:%M')", "09:07"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', '%d/%m/%Y')", "05/03/2024"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-12-31 23:59:59.999', '%H:%M:%S')", "23:59:59"},
                      FunctionCase{"F_DATETOSTR(DATE '0987-11-09', '%d.%m.%Y %H%M')", "09.11.0987 0000"},
                      FunctionCase{"F_DATETOSTR(TIMESTAMP '2024-03-05 09:07:03', 'Day %d, 100%% %q')", "Day 05, 100% %q"},
                      FunctionCase{"F_DATETOSTR(NULL, '%d')", nullptr},
                      FunctionCase{"'Inserted from WWFF on: '||F_DATETOSTR(DATE '2023-07-01','%d.%m.%Y')",
                                   "Inserted from WWFF on: 01.07.2023"}));

// The result is the zero-based position of the first match: 'VK2ABC/P' gives 6, '/P' gives 0,
// 'VK/ZL1ABC/P' gives 2, and 'Te Pā/P' gives 5, counting ā as one character. No match and a NULL
// text both give -1, so the result used as a FOR length keeps the text before the slash.
INSTANTIATE_TEST_SUITE_P(
    SubStr, DatabaseFunctions,
    ::testing::Values(FunctionCase{"F_SUBSTR('VK2ABC/P', '/')", "6"}, FunctionCase{"F_SUBSTR('VK2ABC', '/')", "-1"},
                      FunctionCase{"F_SUBSTR('/P', '/')", "0"}, FunctionCase{"F_SUBSTR('VK/ZL1ABC/P', '/')", "2"},
                      FunctionCase{"F_SUBSTR('Te Pā/P', '/')", "5"},
                      FunctionCase{"SUBSTRING('VK2ABC/P' FROM 1 FOR F_SUBSTR('VK2ABC/P', '/'))", "VK2ABC"},
                      FunctionCase{"IIF(F_SUBSTR('VK2ABC', '/') > 0, 'has', 'none')", "none"},
                      FunctionCase{"F_SUBSTR(NULL, '/')", "-1"}));

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3, -1.25 gives -1.3 and -0.5 gives -1. The
// digit count pads, so 7 becomes 7.000. A negative value that rounds to zero prints without a
// sign, and NULL stays NULL.
INSTANTIATE_TEST_SUITE_P(
    FixedPoint, DatabaseFunctions,
    ::testing::Values(FunctionCase{"F_FIXEDPOINT(151.2, 6)", "151.200000"},
                      FunctionCase{"F_FIXEDPOINT(-33.123456789, 6)", "-33.123457"},
                      FunctionCase{"F_FIXEDPOINT(2.5, 0)", "3"}, FunctionCase{"F_FIXEDPOINT(-2.5, 0)", "-3"},
                      FunctionCase{"F_FIXEDPOINT(-1.25, 1)", "-1.3"}, FunctionCase{"F_FIXEDPOINT(12.34, 0)", "12"},
                      FunctionCase{"F_FIXEDPOINT(7, 3)", "7.000"}, FunctionCase{"F_FIXEDPOINT(0.05, 1)", "0.1"},
                      FunctionCase{"F_FIXEDPOINT(-0.0000004, 6)", "0.000000"},
                      FunctionCase{"F_FIXEDPOINT(-0.5, 0)", "-1"},
                      FunctionCase{"F_FIXEDPOINT(CAST(-151.1234564 AS DECIMAL(10,7)), 6)", "-151.123456"},
                      FunctionCase{"F_FIXEDPOINT(NULL, 2)", nullptr}));

// A blob's size is its byte count: 'abcde' gives 5 and an empty blob gives 0. A NULL blob gives
// NULL, which COALESCE turns into 0. F_CRLF yields the two characters carriage return and line
// feed.
INSTANTIATE_TEST_SUITE_P(
    BlobSizeAndCrLf, DatabaseFunctions,
    ::testing::Values(FunctionCase{"F_BLOBSIZE(NULL)", nullptr}, FunctionCase{"COALESCE(F_BLOBSIZE(NULL), 0)", "0"},
                      FunctionCase{"F_BLOBSIZE(CAST('abcde' AS BLOB SUB_TYPE BINARY))", "5"},
                      FunctionCase{"F_BLOBSIZE(CAST('' AS BLOB SUB_TYPE BINARY))", "0"},
                      FunctionCase{"'a'||F_CRLF()||'b'", "a\r\nb"},
                      FunctionCase{"CHAR_LENGTH(F_CRLF())", "2"}));

// Row 1 gets a 3000-byte note bound as a parameter and row 2 keeps a NULL note, so ordered by ID
// the sizes read "3000" and then "0".
TEST(DatabaseFunctionsOnRows, BlobSizeOfAParkNote)
{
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
