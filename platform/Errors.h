#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's plain error: a message for the user and the activity log.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// An outside service (a web service, the update server, a mail account) that failed or cannot
// be used: offline, refused, TLS, an HTTP error status, a time-out, the size cap. An expected
// event of a program that talks to the internet, not a program fault: the error handler shows
// one line naming the service and the cause, and writes no crash report.
class ServiceError : public AppError
{
public:
    ServiceError(QString service, QString cause)
        : AppError(service.isEmpty() ? cause : service + QStringLiteral(": ") + cause), m_service(std::move(service)),
          m_cause(std::move(cause))
    {
    }
    const QString &service() const { return m_service; }
    const QString &cause() const { return m_cause; }

private:
    QString m_service;
    QString m_cause;
};

// A service that is not set up here (no address, account or password): nothing was sent.
class ServiceNotConfigured : public ServiceError
{
public:
    using ServiceError::ServiceError;
};

// A file that could not be written in full (a full disk, a folder that refuses it): the earlier
// file of that name is left as it was. Not a program fault: the error handler shows the message
// and writes no crash report.
class FileWriteError : public AppError
{
public:
    FileWriteError(QString path, QString reason)
        : AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason)), m_path(std::move(path)),
          m_reason(std::move(reason))
    {
    }
    const QString &path() const { return m_path; }
    // The system's own words: "No space left on device".
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};
