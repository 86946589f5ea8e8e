/*
 * Creates Firebird database files through the fbclient API and builds their schema from scripts
 * compiled in as Qt resources. createDatabaseAtVersion drives the sequence: create the file,
 * attach once to turn forced writes off, open a named Qt connection, run the base script and each
 * upgrade script up to the version, close the connection and turn forced writes back on. Any
 * failure on the way closes the connection and drops the half-made database before the exception
 * goes on.
 */
#include "database/DbCreate.h"

#include "database/ScriptRunner.h"

#include <QFile>

#include <ibase.h>

#include <atomic>
#include <mutex>

static void initDatabaseResources()
{
    Q_INIT_RESOURCE(database);
}

namespace {

// Makes an SQL string literal by doubling each single quote: O'Neil becomes 'O''Neil'.
QString quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

DbParams withOwner(const DbParams &params)
{
    DbParams p = params;
    if (p.user.trimmed().isEmpty())
        p.user = QString::fromLatin1(kDefaultDatabaseOwner);
    return p;
}

// A DPB item carries its length in one byte, so a longer value is cut to its first 255 bytes: a
// 300-byte password is sent as 255.
void appendDpbString(QByteArray &dpb, char tag, const QByteArray &value)
{
    dpb.append(tag);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

// The user is always present and the password only when one is given; setForcedWrites appends its
// own item after these.
QByteArray loginDpb(const DbParams &params)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    appendDpbString(dpb, isc_dpb_user_name, params.user.toUtf8());
    if (!params.password.isEmpty())
        appendDpbString(dpb, isc_dpb_password, params.password.toUtf8());
    return dpb;
}

// Forced writes stay off while the schema is built (a failed build is dropped anyway) and
// are switched on again before the database is handed over.
void setForcedWrites(const DbParams &params, bool on)
{
    QByteArray dpb = loginDpb(params);
    dpb.append(char(isc_dpb_force_write)).append(char(1)).append(char(on ? 1 : 0));
    const QByteArray name = attachmentName(params).toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    // The force-write item takes effect through this attach, so the attachment is dropped again at
    // once.
    if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()))
        throw DbError::fromStatusVector(reinterpret_cast<const intptr_t *>(status));
    isc_detach_database(status, &db);
}

// Best effort: removes a database whose creation did not finish.
void dropDatabase(const DbParams &params)
{
    const QByteArray dpb = loginDpb(params);
    const QByteArray name = attachmentName(params).toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()))
        return;
    // When the drop fails the attachment is still open and is detached instead; every failure here
    // is ignored.
    if (isc_drop_database(status, &db))
        isc_detach_database(status, &db);
}

// Gives each creation a distinct connection name (tolvar-create-0, tolvar-create-1, ...) even when
// creations run at the same time.
std::atomic<int> connectionCounter{0};

} // namespace

QString attachmentName(const DbParams &params)
{
    const QString server = params.server.trimmed();
    if (server.isEmpty())
        return params.path;
    return server + QLatin1Char(':') + params.path;
}

void createDatabaseFile(const DbParams &params)
{
    const DbParams p = withOwner(params);
    // Name and user go in as quoted literals; the statement runs with a zero database handle,
    // which leaves the new database attached to db until the detach below.
    QString sql = QStringLiteral("CREATE DATABASE %1 USER %2").arg(quoted(attachmentName(p)), quoted(p.user));
    if (!p.password.isEmpty())
        sql += QStringLiteral(" PASSWORD ") + quoted(p.password);
    sql += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8");

    const QByteArray statement = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, statement.constData(), SQL_DIALECT_V6, nullptr))
        throw DbError::fromStatusVector(reinterpret_cast<const intptr_t *>(status));
    if (isc_detach_database(status, &db))
        throw DbError::fromStatusVector(reinterpret_cast<const intptr_t *>(status));
}

QString schemaScript(int version)
{
    // Registers the compiled-in resources once, from whichever thread asks first, before any file
    // is looked up.
    static std::once_flag once;
    std::call_once(once, initDatabaseResources);
    QString name;
    // Version 0 is the base script. Versions 1 to 19, anything above kCurrentSchemaVersion and a
    // resource that cannot be opened all give an empty string.
    if (version == 0)
        name = QStringLiteral(":/tolvar/sql/base.sql");
    else if (version >= 20 && version <= kCurrentSchemaVersion)
        name = QStringLiteral(":/tolvar/sql/upgrade%1.sql").arg(version);
    else
        return QString();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void runBaseScript(QSqlDatabase &db, bool stoppable)
{
    const QString script = schemaScript(0);
    if (script.isEmpty())
        throw DbError(0, QStringLiteral("The base schema script is missing from the program."));
    ScriptRunner(db, ScriptRunner::kDefaultLockTimeout, stoppable).run(script);
}

bool runUpgradeScript(QSqlDatabase &db, int version, int lockTimeout, bool stoppable)
{
    if (version < 20 || version > kCurrentSchemaVersion)
        return false;
    const QString script = schemaScript(version);
    if (script.isEmpty())
        throw DbError(0, QStringLiteral("The upgrade script for version %1 is missing from the program.").arg(version));
    ScriptRunner(db, lockTimeout, stoppable).run(script);
    return true;
}

int readSchemaVersion(const QSqlDatabase &db)
{
    DbQuery q(db, QStringLiteral("SELECT DBVERSION FROM CUSTID WHERE ID=1"));
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

void createDatabaseAtVersion(const DbParams &params, int version, bool stoppable)
{
    // Only 16 (base objects alone) and 20 up to kCurrentSchemaVersion are accepted; 17 to 19 have
    // no script.
    if (version != 16 && (version < 20 || version > kCurrentSchemaVersion))
        throw DbError(0, QStringLiteral("There is no schema version %1.").arg(version));
    const DbParams p = withOwner(params);
    createDatabaseFile(p);

    const QString connection = QStringLiteral("tolvar-create-%1").arg(connectionCounter.fetch_add(1));
    try {
        setForcedWrites(p, false);
        {
            QSqlDatabase db = openDatabase(connection, p);
            runBaseScript(db, stoppable);
            // For version 16 the loop runs zero times; for 22 it runs scripts 20, 21 and 22 in
            // that order, each on top of the last.
            for (int v = 20; v <= version; ++v)
                runUpgradeScript(db, v, ScriptRunner::kDefaultLockTimeout, stoppable);
        }
        closeDatabase(connection);
        // Forced writes go back on only after every script succeeded; a failure drops the database
        // instead, so it is never handed over with them off.
        setForcedWrites(p, true);
    } catch (...) {
        closeDatabase(connection);
        dropDatabase(p);
        throw;
    }
}
