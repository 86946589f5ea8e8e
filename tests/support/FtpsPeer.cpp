#include "FtpsPeer.h"

#include "TestCert.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

FtpsPeer::FtpsPeer(QStringList extraListingNames) : m_extraNames(std::move(extraListingNames)) {}

FtpsPeer::~FtpsPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool FtpsPeer::start()
{
    QString certError;
    const TestCert &cert = testCert(&certError);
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
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    QByteArray out;
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        out += m_process.readAllStandardOutput();
        const int nl = out.indexOf('\n');
        if (nl >= 0 && out.startsWith("PORT ")) {
            m_port = out.mid(5, nl - 5).trimmed().toInt();
            return m_port > 0;
        }
    }
    m_error = QStringLiteral("the FTP server did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
    return false;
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
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray FtpsPeer::readFile(const QString &relative) const
{
    QFile f(pathOf(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
