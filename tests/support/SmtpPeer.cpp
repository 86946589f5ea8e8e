/*
 * Runs a Python SMTP server script as a child process with the test certificate and fixed
 * credentials, then reads back what it stored in the temporary folder: each message as a numbered
 * .json and .eml pair, and AUTH attempts in auth.log. port() is meaningful only after start()
 * succeeds.
 */
#include "SmtpPeer.h"

#include "ChildProcess.h"
#include "TestCert.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

SmtpPeer::SmtpPeer(bool withStartTls, bool authRequired) : m_withStartTls(withStartTls), m_authRequired(authRequired) {}

SmtpPeer::~SmtpPeer()
{
    stopChild(m_process);
}

bool SmtpPeer::start()
{
    QString certError;
    const TestCert &cert = testCert(&certError);
    // An empty certificate path is how testCert() reports an openssl failure; its text becomes
    // this peer's error.
    if (cert.certFile.isEmpty()) {
        m_error = certError;
        return false;
    }
    QStringList args{QStringLiteral(TOLVAR_TEST_SUPPORT_DIR "/smtp_server.py"),
                     QStringLiteral("--dir"), m_dir.path(),
                     QStringLiteral("--cert"), cert.certFile,
                     QStringLiteral("--key"), cert.keyFile,
                     QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password()};
    if (!m_withStartTls)
        args << QStringLiteral("--no-starttls");
    if (!m_authRequired)
        args << QStringLiteral("--no-auth-required");
    // The server binds port 0 itself and names the port it got once it answers.
    const auto readyLine = [this](const QByteArray &out) {
        const int at = out.indexOf("READY ");
        const int nl = out.indexOf('\n', at);
        // Only a whole line counts: "READY 2525\n" gives port 2525, while "READY 25" without a
        // newline is not yet taken.
        if (at < 0 || nl < 0)
            return false;
        m_port = out.mid(at + 6, nl - at - 6).trimmed().toInt();
        return true;
    };
    return startChildUntilReady(m_process, QStringLiteral("/usr/bin/python3"), args, readyLine,
                                QStringLiteral("the SMTP server did not start: "), m_error) &&
           m_port > 0;
}

QList<SmtpPeer::Message> SmtpPeer::messages() const
{
    QList<Message> result;
    // Reading starts at 1 and stops at the first number whose .json or .eml cannot be opened, so a
    // gap ends the list.
    for (int n = 1;; ++n) {
        QFile json(QDir(m_dir.path()).filePath(QStringLiteral("%1.json").arg(n)));
        QFile eml(QDir(m_dir.path()).filePath(QStringLiteral("%1.eml").arg(n)));
        if (!json.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly))
            break;
        result.append({eml.readAll(), QJsonDocument::fromJson(json.readAll()).object()});
    }
    return result;
}

QByteArray SmtpPeer::authLog() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("auth.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray mailHeader(const QByteArray &message, const QByteArray &name)
{
    // Only the head is searched, the text before the first blank line or the whole message when
    // there is none; folded lines are joined with one space first.
    const qsizetype headEnd = message.indexOf("\r\n\r\n");
    QByteArray unfolded = headEnd < 0 ? message : message.left(headEnd);
    unfolded.replace("\r\n ", " ").replace("\r\n\t", " ");
    for (const QByteArray &line : unfolded.split('\n')) {
        const QByteArray l = line.trimmed();
        // Names compare case-insensitively: "subject" matches "Subject: Hi" and yields "Hi".
        if (l.toLower().startsWith(name.toLower() + ':'))
            return l.mid(name.size() + 1).trimmed();
    }
    return {};
}
