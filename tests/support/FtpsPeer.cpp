/*
 * Runs the test FTPS script under python3 with the root folder, the fixed user and password and
 * the shared test certificate, and takes its port from the script's first output line. Tests reach
 * the served files straight on disk under the temporary root; a .stall file there, one name per
 * line, lists the downloads the script must hold. FtpsPeerSuite starts one peer per suite and lets
 * each test check it through peerStarted().
 */
#include "FtpsPeer.h"

#include "ChildProcess.h"
#include "TestCert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FtpsPeer::FtpsPeer(QStringList extraListingNames) : m_extraNames(std::move(extraListingNames)) {}

FtpsPeer::~FtpsPeer()
{
    stopChild(m_process);
}

bool FtpsPeer::start()
{
    QString certError;
    const TestCert &cert = testCert(&certError);
    // An empty certificate path means testCert() could not make one; its message becomes the
    // error.
    if (cert.certFile.isEmpty()) {
        m_error = certError;
        return false;
    }
    QStringList args{QStringLiteral(TOLVAR_TEST_SUPPORT_DIR "/ftps_server.py"),
                     QStringLiteral("--root"), m_root.path(),
                     QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password(),
                     QStringLiteral("--cert"), cert.certFile,
                     QStringLiteral("--key"), cert.keyFile};
    for (const QString &name : m_extraNames)
        args << QStringLiteral("--extra-name") << QString::fromLatin1(name.toUtf8().toHex());
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // The server's first line names the port it took.
    const auto portLine = [this](const QByteArray &out) {
        const int nl = out.indexOf('\n');
        // Called with all output so far, so a first line not yet complete is tried again on the
        // next read.
        if (nl < 0 || !out.startsWith("PORT "))
            return false;
        // "PORT 40123\n" gives 40123.
        m_port = out.mid(5, nl - 5).trimmed().toInt();
        return true;
    };
    // A port line that does not read as a positive number counts as a failure too.
    return startChildUntilReady(m_process, QStringLiteral("/usr/bin/python3"), args, portLine,
                                QStringLiteral("the FTP server did not start: "), m_error) &&
           m_port > 0;
}

QString FtpsPeer::pathOf(const QString &relative) const
{
    return QDir(m_root.path()).filePath(relative);
}

void FtpsPeer::writeFile(const QString &relative, const QByteArray &data, const QDateTime &modified)
{
    const QString path = pathOf(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return;
    f.flush(); // a later flush would move the time again
    // A default QDateTime leaves the time of writing.
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray FtpsPeer::readFile(const QString &relative) const
{
    QFile f(pathOf(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FtpsPeer::stallDownloadsOf(const QStringList &names)
{
    // An empty list removes the file, so no download is held.
    if (names.isEmpty())
        QFile::remove(pathOf(QStringLiteral(".stall")));
    else
        writeFile(QStringLiteral(".stall"), names.join(QLatin1Char('\n')).toUtf8());
}

std::unique_ptr<FtpsPeer> FtpsPeerSuite::s_peer;
bool FtpsPeerSuite::s_started = false;

void FtpsPeerSuite::SetUpTestSuite()
{
    s_peer = std::make_unique<FtpsPeer>();
    s_started = s_peer->start();
}

void FtpsPeerSuite::TearDownTestSuite()
{
    s_peer.reset();
}

::testing::AssertionResult FtpsPeerSuite::peerStarted()
{
    if (s_started)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s_peer->errorText().toStdString();
}
