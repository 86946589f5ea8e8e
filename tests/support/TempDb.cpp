/*
 * Creates a test database at a chosen schema version in its own temporary folder, either as an
 * embedded file owned by the default owner or inside a Firebird server's data folder with the
 * server's owner parameters. Names opened through open() are remembered so the destructor closes
 * them; fill() uses a connection of its own. The free helpers add single rows to TOLVARLINK,
 * POTAPROG and LUNAMES.
 */
#include "TempDb.h"

#include "FirebirdServer.h"

#include <QDir>
#include <QFile>

TempDb::TempDb(int version, const QString &fileName)
{
    if (!m_dir.isValid())
        throw DbError(0, QStringLiteral("no temporary folder for a test database"));
    m_params.path = QDir(m_dir.path()).filePath(fileName);
    m_params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(m_params, version);
}

TempDb::TempDb(const FirebirdServer &server, int version, const QString &fileName)
    : m_dir(QDir(server.dataDir()).filePath(QStringLiteral("db-XXXXXX")))
{
    if (!m_dir.isValid())
        throw DbError(0, QStringLiteral("no temporary folder for a test database"));
    m_params = server.ownerParams(QDir(m_dir.path()).filePath(fileName));
    createDatabaseAtVersion(m_params, version);
}

TempDb::~TempDb()
{
    for (const QString &name : m_connections)
        closeDatabase(name);
}

void TempDb::fill(const std::function<void(QSqlDatabase &)> &work)
{
    const QString name = QStringLiteral("temp-db-fill");
    {
        QSqlDatabase conn = openDatabase(name, m_params);
        work(conn);
    }
    closeDatabase(name);
}

QSqlDatabase TempDb::open(const QString &connectionName)
{
    QSqlDatabase db = openDatabase(connectionName, m_params);
    // A name opened twice is recorded once, so the destructor closes it once.
    if (!m_connections.contains(connectionName))
        m_connections << connectionName;
    return db;
}

void insertTestPark(const QSqlDatabase &db, qint64 id, const char *prefix, const char *wwff, const char *pota,
                    const char *name, const char *active)
{
    DbQuery q(db, QStringLiteral("INSERT INTO TOLVARLINK (ID, PREFIX, WWFFID, POTAID, PNAME, PACTIVE) "
                                 "VALUES (:ID, :PREFIX, :WWFFID, :POTAID, :PNAME, :PACTIVE)"));
    q.bind(QStringLiteral("ID"), id)
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix))
        .bind(QStringLiteral("WWFFID"), QString::fromLatin1(wwff))
        .bind(QStringLiteral("POTAID"), QString::fromLatin1(pota))
        .bind(QStringLiteral("PNAME"), QString::fromUtf8(name))
        .bind(QStringLiteral("PACTIVE"), active ? QVariant(QString::fromLatin1(active)) : QVariant());
    q.exec();
}

void insertTestProgram(const QSqlDatabase &db, int pid, const char *name, const char *prefix)
{
    DbQuery q(db, QStringLiteral("INSERT INTO POTAPROG (PID, PNAME, PREFIX, PACTIVE) VALUES (:PID, :PNAME, :PREFIX, 'Y')"));
    q.bind(QStringLiteral("PID"), pid)
        .bind(QStringLiteral("PNAME"), QString::fromUtf8(name))
        .bind(QStringLiteral("PREFIX"), QString::fromLatin1(prefix));
    q.exec();
}

void insertTestName(QSqlDatabase &db, const QString &callsign, const QVariant &name)
{
    // Unlike the other two helpers, this row is written inside runInTransaction.
    runInTransaction(db, [&] {
        DbQuery(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES (:C, :N)"))
            .bind(QStringLiteral("C"), callsign)
            .bind(QStringLiteral("N"), name)
            .exec();
    });
}
