#include "TestCert.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <mutex>

const TestCert &testCert(QString *error)
{
    static TestCert cert;
    static QString failure;
    static std::once_flag once;
    // call_once makes any concurrent first callers wait for one openssl run; a failure is kept
    // too, so openssl is never retried.
    std::call_once(once, [] {
        // Lives until the program ends, so every fixture can use the files.
        static QTemporaryDir dir;
        if (!dir.isValid()) {
            failure = QStringLiteral("no temporary folder for the certificate");
            return;
        }
        const QString certFile = dir.filePath(QStringLiteral("cert.pem"));
        const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                       QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile});
        // Waits up to 30 seconds and also requires both files to exist, not just a zero exit code.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0
            || !QFile::exists(certFile) || !QFile::exists(keyFile)) {
            failure = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError())
                      + openssl.errorString();
            return;
        }
        cert = {certFile, keyFile};
    });
    if (error)
        *error = failure;
    return cert;
}

NetConfig trustingTestCert()
{
    NetConfig c;
    c.connectTimeoutMs = 5000;
    c.totalTimeoutMs = 30000;
    c.caFile = testCert().certFile;
    return c;
}
