// The access layer: connections, errors with their Firebird status codes, parameter checks,
// transactions and texts outside Latin-1.
#include "DbTestUtil.h"
#include "TempDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QTemporaryDir>

namespace {

// Gives each test a fresh temporary database at schema version 24 and an open connection to it; db
// is declared after temp, so it is destroyed before the database it points at.
class DbLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp = std::make_unique<TempDb>(24);
        db = temp->open(QStringLiteral("db-layer-test"));
    }
    // Runs work and returns the DbError it raised (fails the test when none).
    template <typename F>
    DbError errorOf(F &&work)
    {
        try {
            work();
        } catch (const DbError &e) {
            return e;
        }
        ADD_FAILURE() << "no DbError";
        // Returns an error with code -1 and no text, so the caller's checks still run and fail as
        // well.
        return DbError(-1, QString());
    }
    std::unique_ptr<TempDb> temp;
    QSqlDatabase db;
};

// Checks the code in two places: as the stored number and as the "ISC ERROR CODE:<code>" text
// inside the message; a failure prints the full message.
void expectCode(const DbError &e, long code)
{
    EXPECT_EQ(e.iscCode(), code) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("ISC ERROR CODE:%1").arg(code))) << e.message().toStdString();
}

} // namespace

TEST(DbErrorCodes, MissingDatabaseFile)
{
    QTemporaryDir dir;
    DbParams p;
    // The file is named inside an empty temporary directory, so it cannot exist.
    p.path = QDir(dir.path()).filePath(QStringLiteral("missing.fdb"));
    p.user = QStringLiteral("QUENTAVOR");
    try {
        openDatabase(QStringLiteral("missing-file"), p);
        FAIL() << "opened a missing file";
    } catch (const DbError &e) {
        expectCode(e, IscCode::IoError);
        EXPECT_TRUE(e.serverMessage().contains(p.path));
    }
    // The named connection is removed even after a failed open, so the name does not linger into
    // later tests.
    closeDatabase(QStringLiteral("missing-file"));
}

TEST(DbErrorCodes, NoServerListening)
{
    QTcpServer probe; // a port on 127.0.0.1 that nobody listens on once the probe is closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Port 0 lets the system pick a free port; once the probe is closed nothing listens there, so
    // the connection is refused.
    const int port = probe.serverPort();
    probe.close();
    DbParams p;
    p.server = QStringLiteral("127.0.0.1/%1").arg(port);
    p.path = QStringLiteral("/nowhere/tolvar.fdb");
    p.user = QStringLiteral("QUENTAVOR");
    p.password = QStringLiteral("secret-never-shown");
    try {
        openDatabase(QStringLiteral("no-server"), p);
        FAIL() << "connected to a port nobody listens on";
    } catch (const DbError &e) {
        expectCode(e, IscCode::NetworkError);
        // The password must not appear in the error text.
        EXPECT_FALSE(e.message().contains(p.password));
    }
    closeDatabase(QStringLiteral("no-server"));
}

TEST_F(DbLayer, UniqueKeyViolation)
{
    execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK2ABC', 'Ann')"));
    // The second insert repeats the key 'VK2ABC', so the primary key PK_LUNAMES rejects it, and
    // the message also names the statement.
    const DbError e = errorOf([&] { execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK2ABC', 'Bob')")); });
    expectCode(e, IscCode::UniqueKeyViolation);
    EXPECT_TRUE(e.serverMessage().contains(QStringLiteral("PK_LUNAMES")));
    EXPECT_TRUE(e.message().contains(QStringLiteral("INSERT INTO LUNAMES"))) << "the statement is named";
}

TEST_F(DbLayer, FailuresCarryTheirStatusCodes)
{
    execSql(db, QStringLiteral("CREATE TABLE UNIQ (A INTEGER)"));
    execSql(db, QStringLiteral("CREATE UNIQUE INDEX UNIQ_IDX ON UNIQ (A)"));
    execSql(db, QStringLiteral("INSERT INTO UNIQ (A) VALUES (1)"));

    // Each statement fails for a different reason; text is a piece that the server message must
    // contain, compared case-insensitively.
    const struct
    {
        const char *sql;
        long code;
        const char *text;
    } cases[] = {
        {"INSERT INTO UNIQ (A) VALUES (1)", IscCode::UniqueIndexDuplicate, "UNIQ_IDX"},
        {"CREATE TABLE CUSTID (ID INTEGER)", IscCode::NoMetadataUpdate, "already exists"},
        {"CREATE SEQUENCE GEN_SPOTS_ID", IscCode::NoMetadataUpdate, "already exists"},
        {"SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE", IscCode::ConversionError, "abc"},
        {"SELECT CAST('abcdefghijk' AS VARCHAR(5)) FROM RDB$DATABASE", IscCode::ArithmeticOrTruncation, "truncation"},
        {"SELECT * FROM NO_SUCH_TABLE", IscCode::DynamicSqlError, "NO_SUCH_TABLE"},
    };
    for (const auto &c : cases) {
        // scalar() is used even for DDL and inserts, because only the error it raises matters
        // here.
        const DbError e = errorOf([&] { scalar(db, QString::fromLatin1(c.sql)); });
        expectCode(e, c.code);
        EXPECT_TRUE(e.serverMessage().contains(QString::fromLatin1(c.text), Qt::CaseInsensitive))
            << c.sql << ": " << e.serverMessage().toStdString();
    }
}

TEST_F(DbLayer, NoPermissionForAnotherUser)
{
    // Same database file, other user; the expected refusal shows that this user may not read
    // CUSTID.
    DbParams other = temp->params();
    other.user = QStringLiteral("ENQUIRY1");
    {
        QSqlDatabase otherDb = openDatabase(QStringLiteral("db-layer-other"), other);
        const DbError e = errorOf([&] { scalar(otherDb, QStringLiteral("SELECT DBVERSION FROM CUSTID WHERE ID=1")); });
        expectCode(e, IscCode::NoPermission);
    }
    closeDatabase(QStringLiteral("db-layer-other"));
}

TEST_F(DbLayer, UpdateConflictBetweenTwoConnections)
{
    execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('VK3XYZ', 'Cy')"));
    QSqlDatabase second = temp->open(QStringLiteral("db-layer-second"));
    // Opening the transaction before the read sets the second connection's snapshot, so the later
    // change by db conflicts with its own update.
    ASSERT_TRUE(second.transaction());
    EXPECT_EQ(scalar(second, QStringLiteral("SELECT FNAME FROM LUNAMES")).toString(), QStringLiteral("Cy"));
    // The first connection changes the row after the second one's snapshot began.
    execSql(db, QStringLiteral("UPDATE LUNAMES SET FNAME = 'Di' WHERE CALLSIGN = 'VK3XYZ'"));
    const DbError e = errorOf([&] { execSql(second, QStringLiteral("UPDATE LUNAMES SET FNAME = 'Ed' WHERE CALLSIGN = 'VK3XYZ'")); });
    // Rolled back so the second connection holds no open transaction when the fixture tears down.
    second.rollback();
    // The server reports an update conflict under the deadlock code, with "update conflicts" in
    // its text.
    expectCode(e, IscCode::Deadlock);
    EXPECT_TRUE(e.serverMessage().contains(QStringLiteral("update conflicts")));
}

// Each status code the program tests is recognised from Firebird's own text for it.
TEST(DbErrorCodes, RecognisedFromTheServerText)
{
    const long codes[] = {IscCode::LoginFailed,        IscCode::LockConflict,      IscCode::Deadlock,
                          IscCode::NoPermission,       IscCode::UnavailableDatabase, IscCode::IoError,
                          IscCode::ConversionError,    IscCode::ArithmeticOrTruncation, IscCode::UniqueKeyViolation,
                          IscCode::UniqueIndexDuplicate, IscCode::NoMetadataUpdate, IscCode::DynamicSqlError,
                          IscCode::NetworkError,       335544329 /* invalid BLOB id */};
    for (long code : codes) {
        // iscMessageText fills each code's message with three sample arguments; the code must then
        // be recovered from that text alone.
        const QString text = iscMessageText(code, {QStringLiteral("X1"), QStringLiteral("Y2"), QStringLiteral("Z3")});
        ASSERT_FALSE(text.isEmpty()) << code;
        EXPECT_EQ(iscCodeFromMessage(text), code) << text.toStdString();
        // Extra detail after the message must not stop recognition.
        EXPECT_EQ(iscCodeFromMessage(text + QStringLiteral(" - some detail - more")), code) << text.toStdString();
    }
    // Unknown text and an empty string both give 0.
    EXPECT_EQ(iscCodeFromMessage(QStringLiteral("something no server ever says")), 0);
    EXPECT_EQ(iscCodeFromMessage(QString()), 0);
}

TEST(DbErrorCodes, MessageStartsWithTheCode)
{
    const DbError e(IscCode::LockConflict, QStringLiteral("lock conflict on no wait transaction"));
    // The code's prefix and number come first, then the server text.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("ISC ERROR CODE:335544345")));
    EXPECT_TRUE(e.message().contains(QStringLiteral("lock conflict on no wait transaction")));
    // what() gives the same message encoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
}

// QIBASE cuts a text longer than the parameter's buffer; the layer refuses it instead.
TEST_F(DbLayer, OverlongTextIsRefusedNotCut)
{
    // Ten characters of four bytes each fill VARCHAR(10) in UTF8; an eleventh would be cut silently.
    const QString eleven = QString(11, QChar(0x0100)).replace(QChar(0x0100), QStringLiteral("𝔸"));
    // Both texts are eleven characters long, one made of wide characters and one plain.
    for (const QString &text : {eleven, QStringLiteral("VKFF-000001")}) {
        const DbError e = errorOf([&] {
            DbQuery(db, QStringLiteral("INSERT INTO SPOTS (WWFFID, POTAID) VALUES (:W, 'VK-0001')"))
                .bind(QStringLiteral("W"), text)
                .exec();
        });
        expectCode(e, IscCode::ArithmeticOrTruncation);
    }
    // Neither refused insert left a row behind.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SPOTS")).toInt(), 0);

    // Ten such characters fit exactly.
    DbQuery(db, QStringLiteral("INSERT INTO SPOTS (WWFFID, POTAID) VALUES (:W, 'VK-0001')"))
        .bind(QStringLiteral("W"), eleven.left(20))
        .exec();
    // Read back whole, which shows nothing was cut.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT WWFFID FROM SPOTS")).toString(), eleven.left(20));
}

TEST_F(DbLayer, CallerLengthIsCheckedBeforeBinding)
{
    DbQuery q(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES (:C, :F)"));
    // The caller's limit is 8 and "VK2ABCDEF" has 9 characters, so bind() refuses it before any
    // statement runs, and the message gives both numbers.
    const DbError e = errorOf([&] { q.bind(QStringLiteral("C"), QStringLiteral("VK2ABCDEF"), 8); });
    expectCode(e, IscCode::ArithmeticOrTruncation);
    EXPECT_TRUE(e.serverMessage().contains(QStringLiteral("expected length 8, actual 9"))) << e.serverMessage().toStdString();
    // Characters, not bytes, are counted.
    q.bind(QStringLiteral("C"), QStringLiteral("ZL1ĀĒĪŌŪ"), 8).bind(QStringLiteral("F"), QVariant()).exec();
    EXPECT_TRUE(scalar(db, QStringLiteral("SELECT FNAME FROM LUNAMES")).isNull());
}

TEST_F(DbLayer, NamesOutsideLatin1AreStoredAndReadBack)
{
    const QStringList names{QStringLiteral("Whanganui Te Pā"), QStringLiteral("Ōtaki Forks — Tararua"),
                            QStringLiteral("Île d’Orléans"), QStringLiteral("Ŧest 𝔸 park")};
    qlonglong id = 0;
    // Ids 1 to 4 are assigned in list order, so ORDER BY ID returns the names in that same order.
    for (const QString &name : names)
        DbQuery(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME) "
                                   "VALUES (:ID, 'ZL', 'ZLFF-0000', 'ZL-0000', :PNAME)"))
            .bind(QStringLiteral("ID"), ++id)
            .bind(QStringLiteral("PNAME"), name, 254)
            .exec();
    EXPECT_EQ(column(db, QStringLiteral("SELECT PNAME FROM TOLVARLINK ORDER BY ID")), names);
    // PNAMENO joins the name with the WWFFID in parentheses, as the expected value shows; matching
    // on a name with a macron also shows the parameter survives the round trip.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT PNAMENO FROM TOLVARLINK WHERE PNAME = :N"), {{"N", names.first()}}).toString(),
              QStringLiteral("Whanganui Te Pā (ZLFF-0000)"));
}

TEST_F(DbLayer, CharValuesKeepTheirDeclaredLength)
{
    DbQuery q(db, QStringLiteral("SELECT 'POTA' SIG, CAST('Pā' AS CHAR(10)) C10, CAST('x' AS VARCHAR(10)) V10, "
                                 "CAST('𝔸𝔸' AS CHAR(3)) WIDE FROM RDB$DATABASE"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("POTA"));
    // CHAR(10) pads 'Pā' with eight spaces, counting characters, not bytes.
    EXPECT_EQ(q.value(QStringLiteral("C10")).toString(), QStringLiteral("Pā        "));
    // VARCHAR values are not padded.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("x"));
    // CHAR(3) holding two four-byte characters gets one trailing space, three characters in all.
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("𝔸𝔸 "));
}

TEST_F(DbLayer, TransactionCommitsOrRollsBack)
{
    // Both inserts commit together.
    runInTransaction(db, [&] {
        execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('A1', 'kept')"));
        execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('A2', 'kept')"));
    });
    // A non-database exception rolls back B1 and still leaves runInTransaction as an AppError.
    EXPECT_THROW(runInTransaction(db,
                                  [&] {
                                      execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('B1', 'gone')"));
                                      throw AppError(QStringLiteral("stop"));
                                  }),
                 AppError);
    // The duplicate A1 fails the second insert, which also rolls back C1; the DbError propagates.
    EXPECT_THROW(runInTransaction(db,
                                  [&] {
                                      execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('C1', 'gone')"));
                                      execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('A1', 'dup')"));
                                  }),
                 DbError);
    // Only the first transaction's rows remain.
    EXPECT_EQ(column(db, QStringLiteral("SELECT CALLSIGN FROM LUNAMES ORDER BY CALLSIGN")), (QStringList{"A1", "A2"}));
}

// A row's failure names the row and keeps the database's code; a lost connection goes on as it is.
TEST_F(DbLayer, ARowsFailureNamesTheRow)
{
    try {
        // The second insert repeats A1, so its error comes back tied to this row's label and id.
        forRow(QStringLiteral("Row two"), 2, [&] {
            execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('A1', 'x')"));
            execSql(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES ('A1', 'dup')"));
        });
        ADD_FAILURE() << "no error";
    } catch (const DbRowError &e) {
        EXPECT_EQ(e.rowId(), 2);
        EXPECT_TRUE(e.serverMessage().startsWith(QStringLiteral("Row two: "))) << e.message().toStdString();
        // Either unique-constraint code is accepted.
        EXPECT_TRUE(e.iscCode() == IscCode::UniqueKeyViolation || e.iscCode() == IscCode::UniqueIndexDuplicate)
            << e.iscCode();
    }
    try {
        // A non-database error keeps its type and gets the row label as a prefix.
        forRow(QStringLiteral("Row three"), 3, [] { throw AppError(QStringLiteral("'' is not a valid date and time")); });
        ADD_FAILURE() << "no error";
    } catch (const DbError &) {
        ADD_FAILURE() << "not a database error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Row three: '' is not a valid date and time"));
    }
    // Each of these codes counts as a lost connection and must leave forRow as the plain DbError
    // with its text untouched, not tied to the row.
    for (const long lost : {335544721L, 335544741L, 335544726L, 335544856L, 335544528L}) {
        EXPECT_TRUE(isLostConnection(lost)) << lost;
        try {
            forRow(QStringLiteral("Row four"), 4, [lost] { throw DbError(lost, QStringLiteral("gone")); });
        } catch (const DbRowError &) {
            ADD_FAILURE() << lost << " was taken for the row's fault";
        } catch (const DbError &e) {
            EXPECT_EQ(e.serverMessage(), QStringLiteral("gone"));
        }
    }
    // Ordinary failures are not treated as lost connections.
    EXPECT_FALSE(isLostConnection(IscCode::LockConflict));
    EXPECT_FALSE(isLostConnection(IscCode::UniqueKeyViolation));
}

TEST(DbConnection, EachThreadUsesItsOwnConnection)
{
    TempDb temp(24);
    // Names are made per thread: both threads start from "worker", yet the main thread's name and
    // the worker's differ.
    const QString mine = threadConnectionName(QStringLiteral("worker"));
    QString theirs;
    int version = 0;
    QString failure;
    QThread *worker = QThread::create([&] {
        theirs = threadConnectionName(QStringLiteral("worker"));
        try {
            {
                QSqlDatabase db = openDatabase(theirs, temp.params());
                version = readSchemaVersion(db);
            }
            closeDatabase(theirs);
        } catch (const DbError &e) {
            failure = e.message();
        }
    });
    worker->start();
    // Waits up to 30 seconds; the worker is deleted only after it has finished.
    ASSERT_TRUE(worker->wait(30000));
    delete worker;
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(version, 24);
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(mine.startsWith(QStringLiteral("worker-")));
    // The worker's connection is gone once the worker has closed it.
    EXPECT_FALSE(QSqlDatabase::contains(theirs));
}

TEST(DbConnection, ReopeningANameReplacesTheConnection)
{
    TempDb first(16, QStringLiteral("first.fdb"));
    TempDb second(24, QStringLiteral("second.fdb"));
    QSqlDatabase db = openDatabase(QStringLiteral("reopen"), first.params());
    EXPECT_EQ(readSchemaVersion(db), 16);
    // Opening under the same name switches to the second file, so the version read goes from 16 to
    // 24.
    db = openDatabase(QStringLiteral("reopen"), second.params());
    EXPECT_EQ(readSchemaVersion(db), 24);
    // The connection asks for the UTF8 character set.
    EXPECT_EQ(db.connectOptions(), QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    // Drops the last handle, so none is left when closeDatabase removes the name.
    db = QSqlDatabase();
    closeDatabase(QStringLiteral("reopen"));
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("reopen")));
}
