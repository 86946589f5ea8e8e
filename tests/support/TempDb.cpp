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

QSqlDatabase TempDb::open(const QString &connectionName)
{
    QSqlDatabase db = openDatabase(connectionName, m_params);
    if (!m_connections.contains(connectionName))
        m_connections << connectionName;
    return db;
}
