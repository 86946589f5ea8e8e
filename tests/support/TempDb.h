#pragma once

#include "database/Db.h"
#include "database/DbCreate.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

class FirebirdServer;

// A database at a chosen schema version in a temporary folder, removed with the object.
// Embedded by default (owner QUENTAVOR); with a server, created and opened through it.
// Throws DbError when the database cannot be made.
class TempDb
{
public:
    explicit TempDb(int version = kCurrentSchemaVersion, const QString &fileName = QStringLiteral("tolvar.fdb"));
    TempDb(const FirebirdServer &server, int version = kCurrentSchemaVersion,
           const QString &fileName = QStringLiteral("tolvar.fdb"));
    ~TempDb();
    TempDb(const TempDb &) = delete;
    TempDb &operator=(const TempDb &) = delete;

    const QString &path() const { return m_params.path; }
    QString dir() const { return m_dir.path(); }
    // How the program would connect to it (as the owner).
    const DbParams &params() const { return m_params; }
    // Opens a named connection to it; closed again when the TempDb goes.
    QSqlDatabase open(const QString &connectionName);
    // Runs `work` on a connection of its own, closed again at once: the rows a test puts in
    // before the program opens the database alone.
    void fill(const std::function<void(QSqlDatabase &)> &work);

private:
    QTemporaryDir m_dir;
    DbParams m_params;
    QStringList m_connections;
};

// One park row of TOLVARLINK for a test's park table; a null `active` leaves PACTIVE empty.
void insertTestPark(const QSqlDatabase &db, qint64 id, const char *prefix, const char *wwff, const char *pota,
                    const char *name, const char *active = "N");

// One active award program of POTAPROG.
void insertTestProgram(const QSqlDatabase &db, int pid, const char *name, const char *prefix);

// One committed row of LUNAMES; a null `name` leaves FNAME empty.
void insertTestName(QSqlDatabase &db, const QString &callsign, const QVariant &name);
