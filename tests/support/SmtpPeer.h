#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real SMTP server (aiosmtpd) on 127.0.0.1, a child of the test. By default it demands
// STARTTLS and a log-in over TLS; `withStartTls` false gives a server that offers no TLS
// and would take a log-in in clear; `authRequired` false takes messages (after STARTTLS)
// without a log-in.
class SmtpPeer
{
public:
    explicit SmtpPeer(bool withStartTls = true, bool authRequired = true);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer &) = delete;
    SmtpPeer &operator=(const SmtpPeer &) = delete;

    bool start();
    QString errorText() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("mailer"); }
    QString password() const { return QStringLiteral("Smtp-Secret-7"); }

    struct Message
    {
        QByteArray raw;        // the whole message as received
        QJsonObject envelope;  // mail_from, rcpt_tos, auth_user
    };
    // The complete messages received so far, in order.
    QList<Message> messages() const;
    // Every AUTH attempt the server saw ("<mechanism> <login>" per line).
    QByteArray authLog() const;

private:
    bool m_withStartTls;
    bool m_authRequired;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = -1;
    QString m_error;
};

// The value of header `name` in a message or in a message's head, its folded lines joined;
// empty when there is no such header.
QByteArray mailHeader(const QByteArray &message, const QByteArray &name);
