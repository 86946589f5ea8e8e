#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real FTP server with explicit TLS (pyftpdlib) on 127.0.0.1, a child of the test.
// Its files live in a temporary folder the test fills and reads directly.
class FtpsPeer
{
public:
    // `extraListingNames`: names the server adds to every folder listing without such files
    // existing, as a hostile server would.
    explicit FtpsPeer(QStringList extraListingNames = {});
    ~FtpsPeer();
    FtpsPeer(const FtpsPeer &) = delete;
    FtpsPeer &operator=(const FtpsPeer &) = delete;

    // Starts the server and waits for its port; false with errorText() when it cannot.
    bool start();
    QString errorText() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("tolvar"); }
    QString password() const { return QStringLiteral("Ftp-Secret-42"); }

    // The server's root folder on disk, and a path inside it ("updates/vk/x.csv").
    QString root() const { return m_root.path(); }
    QString pathOf(const QString &relative) const;
    // Writes a file on the server (folders made as needed), with a modification time when given.
    void writeFile(const QString &relative, const QByteArray &data, const QDateTime &modified = {});
    QByteArray readFile(const QString &relative) const;
    // From now on a download of a file of this name (in any folder) is never answered, as a
    // hanging server would do; an empty list serves every file again.
    void stallDownloadsOf(const QStringList &names);

private:
    QStringList m_extraNames;
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = -1;
    QString m_error;
};

// A test suite that shares one FTPS peer: started before its first test, stopped after its
// last. Each test's SetUp begins with ASSERT_TRUE(peerStarted()).
class FtpsPeerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static ::testing::AssertionResult peerStarted();

    static std::unique_ptr<FtpsPeer> s_peer;
    static bool s_started;
};
