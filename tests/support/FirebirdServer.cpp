/*
 * Runs a private Firebird server for one test. start() takes a free loopback port, writes the
 * configuration and character-set files into the temporary root, has isql-fb create the security
 * database with SYSDBA, the owner and any extra users, then launches the server, moving to a fresh
 * port for up to five tries while it is not seen listening, and attaches until it answers. Every
 * child gets childEnvironment(), pointing FIREBIRD and FIREBIRD_LOCK at the root; stop(), also run
 * by the destructor, ends and drops the process.
 */
#include "FirebirdServer.h"

#include "ChildProcess.h"
#include "database/DbCreate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <ibase.h>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString randomPassword()
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 16; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

QString sqlQuoted(const QString &text)
{
    QString q = text;
    // Single quotes are doubled and the whole wrapped, so O'Neil becomes 'O''Neil'.
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// True once process `pid` holds a socket listening on 127.0.0.1:`port` (read from /proc: the
// listening socket's inode among the process's open files).
bool listensOn(qint64 pid, int port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    // The local address as /proc/net/tcp writes it, the port in four upper-case hex digits: port
    // 3050 gives 0100007F:0BEA.
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Fields 1, 3 and 9 are the local address, the state and the inode; a later matching line
        // overrides an earlier one.
        if (f.size() > 9 && f[1] == local && f[3] == "0A") // 0A: LISTEN
            inode = f[9];
    }
    if (inode.isEmpty())
        return false;
    const QByteArray socket = "socket:[" + inode + "]";
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The socket counts only when one of this process's descriptors links to it, so another
    // process listening on the port gives false.
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[64];
        // readlink does not end the text with NUL, so only its n bytes are compared; a target cut
        // at 64 bytes simply fails to match.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, int(n)) == socket)
            return true;
    }
    return false;
}

QString findIntlLibrary()
{
    const QDir lib(QStringLiteral("/usr/lib"));
    // Each folder under /usr/lib is tried for Firebird 3.0's intl library; the first that has it
    // wins, and none gives an empty string.
    for (const QString &arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = lib.filePath(arch + QStringLiteral("/firebird/3.0/intl/libfbintl.so"));
        if (QFile::exists(candidate))
            return candidate;
    }
    return QString();
}

QString findProgram(const QString &name, const QStringList &fallbacks)
{
    // PATH is searched first, then each fallback path in order.
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    for (const QString &f : fallbacks) {
        if (QFile::exists(f))
            return f;
    }
    return QString();
}

} // namespace

FirebirdServer::FirebirdServer() : m_sysdbaPassword(randomPassword()), m_ownerPassword(randomPassword()) {}

FirebirdServer::~FirebirdServer()
{
    stop();
}

QString FirebirdServer::server() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

QString FirebirdServer::dataDir() const
{
    return m_root.filePath(QStringLiteral("data"));
}

QString FirebirdServer::ownerName() const
{
    return QString::fromLatin1(kDefaultDatabaseOwner);
}

DbParams FirebirdServer::ownerParams(const QString &path) const
{
    DbParams p;
    p.path = path;
    p.server = server();
    p.user = ownerName();
    p.password = m_ownerPassword;
    return p;
}

QString FirebirdServer::log() const
{
    QFile f(m_root.filePath(QStringLiteral("server.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QProcessEnvironment FirebirdServer::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.filePath(QStringLiteral("lock")));
    // Dropped so credentials in the test's own environment do not reach the child tools.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

void FirebirdServer::writeConfiguration()
{
    QDir root(m_root.path());
    if (!root.mkpath(QStringLiteral("intl")) || !root.mkpath(QStringLiteral("lock")) || !root.mkpath(QStringLiteral("data")))
        throw std::runtime_error("cannot make the server's folders");

    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    // The file is created empty here and filled by writePortConfiguration(), which start() calls
    // again alone after choosing another port.
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write firebird.conf");
    conf.close();
    writePortConfiguration();

    // The character sets: a copy of the library (a link is not followed), its configuration linked.
    const QString intl = findIntlLibrary();
    if (intl.isEmpty() || !QFile::copy(intl, root.filePath(QStringLiteral("intl/libfbintl.so"))))
        throw std::runtime_error("cannot copy Firebird's libfbintl.so");
    const QString intlConf = QFile::exists(QStringLiteral("/etc/firebird/3.0/fbintl.conf"))
                                 ? QStringLiteral("/etc/firebird/3.0/fbintl.conf")
                                 : QFileInfo(intl).dir().filePath(QStringLiteral("fbintl.conf"));
    if (!QFile::link(intlConf, root.filePath(QStringLiteral("intl/fbintl.conf"))))
        throw std::runtime_error("cannot link fbintl.conf");
}

void FirebirdServer::writePortConfiguration()
{
    QFile conf(QDir(m_root.path()).filePath(QStringLiteral("firebird.conf")));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write firebird.conf");
    conf.write(QStringLiteral("RemoteServicePort = %1\n"
                              "RemoteBindAddress = 127.0.0.1\n"
                              "SecurityDatabase = %2\n")
                   .arg(m_port)
                   .arg(m_root.filePath(QStringLiteral("security3.fdb")))
                   .toUtf8());
}

void FirebirdServer::createSecurityDatabase(const QList<User> &users)
{
    const QString isql = findProgram(QStringLiteral("isql-fb"), {QStringLiteral("/usr/bin/isql-fb")});
    if (isql.isEmpty())
        throw std::runtime_error("isql-fb not found");

    QString script = QStringLiteral("CREATE DATABASE %1;\n").arg(sqlQuoted(m_root.filePath(QStringLiteral("security3.fdb"))));
    script += QStringLiteral("CREATE USER SYSDBA PASSWORD %1;\n").arg(sqlQuoted(m_sysdbaPassword));
    for (const User &u : users) {
        // User names go in as bare identifiers, passwords as quoted literals.
        script += QStringLiteral("CREATE USER %1 PASSWORD %2;\n").arg(u.name, sqlQuoted(u.password));
        if (u.mayCreateDatabases)
            script += QStringLiteral("GRANT CREATE DATABASE TO USER %1;\n").arg(u.name);
    }
    script += QStringLiteral("COMMIT;\nQUIT;\n");

    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -bail makes isql stop at the first failing statement; merged channels put its error messages
    // into the output quoted on failure.
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    if (!p.waitForStarted(10000))
        throw std::runtime_error("isql-fb did not start");
    // The script goes in through standard input; closing it ends that input once the last
    // statement is read.
    p.write(script.toUtf8());
    p.closeWriteChannel();
    // A timeout, a crash or a nonzero exit all fail; the kill ends a still-running isql before the
    // exception.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QByteArray out = p.readAll();
        p.kill();
        p.waitForFinished(1000);
        throw std::runtime_error("creating the security database failed: " + out.toStdString());
    }
}

void FirebirdServer::waitUntilReady()
{
    const QByteArray name = (server() + QLatin1Char(':') + m_root.filePath(QStringLiteral("security3.fdb"))).toUtf8();
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    const QByteArray user("SYSDBA");
    const QByteArray password = m_sysdbaPassword.toUtf8();
    // After the leading version byte, each item is a tag, a one-byte length and the bytes.
    dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    dpb.append(char(isc_dpb_password)).append(char(password.size())).append(password);

    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // A server that has exited will never answer, so its log is reported at once instead of
        // waiting out the 20 s.
        if (m_process->state() != QProcess::Running)
            throw std::runtime_error("the Firebird server ended at start-up: " + log().toStdString());
        ISC_STATUS_ARRAY status;
        isc_db_handle db = 0;
        // Zero means the attachment succeeded; it is detached at once, having only proved that the
        // server answers.
        if (!isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData())) {
            isc_detach_database(status, &db);
            return;
        }
        QThread::msleep(20);
    }
    throw std::runtime_error("the Firebird server did not answer on " + server().toStdString());
}

void FirebirdServer::start(const QList<User> &extraUsers)
{
    if (isRunning())
        return;
    if (!m_root.isValid())
        throw std::runtime_error("no temporary folder for the Firebird server");
    const QString firebird = findProgram(QStringLiteral("firebird"), {QStringLiteral("/usr/sbin/firebird")});
    if (firebird.isEmpty())
        throw std::runtime_error("the Firebird server program (/usr/sbin/firebird) is not installed");

    m_port = freeLoopbackPort();
    writeConfiguration();
    // The owner comes first and may create databases; extra users follow in the order given.
    QList<User> users{{ownerName(), m_ownerPassword, true}};
    users += extraUsers;
    // The security database is made before the server is launched, at the path firebird.conf
    // names.
    createSecurityDatabase(users);

    // The server cannot be told to take any free port and say which: it gets one that was free a
    // moment ago, and another should some other process have bound that one in the meantime.
    for (int attempt = 0;; ++attempt) {
        if (startOnPort(firebird))
            break;
        // Attempts 0 to 4 give five tries; the fifth failure throws with the server's log.
        if (attempt == 4)
            throw std::runtime_error("the Firebird server could not listen on a free port: " + log().toStdString());
        m_port = freeLoopbackPort();
        writePortConfiguration();
    }
    try {
        waitUntilReady();
    } catch (...) {
        stop();
        throw;
    }
}

bool FirebirdServer::startOnPort(const QString &firebird)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(childEnvironment());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Output is appended, so server.log keeps the messages of every try.
    m_process->setStandardOutputFile(m_root.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process->setWorkingDirectory(m_root.path());
    // Should the test program die, the server goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(firebird, {});
    if (!m_process->waitForStarted(10000)) {
        m_process.reset();
        throw std::runtime_error("the Firebird server did not start");
    }
    QDeadlineTimer deadline(20000);
    // Polling ends when the server exits or 20 s pass; either way it is stopped, and false sends
    // start() to another port.
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (listensOn(m_process->processId(), m_port))
            return true;
        QThread::msleep(10);
    }
    stop();
    return false;
}

void FirebirdServer::stop()
{
    if (!m_process)
        return;
    // A 10 s grace before kill; dropping the process afterwards makes later stop() calls return at
    // once.
    stopChild(*m_process, 10000);
    m_process.reset();
}

bool FirebirdServer::isRunning() const
{
    // False also when the process has ended on its own while still held.
    return m_process && m_process->state() == QProcess::Running;
}
