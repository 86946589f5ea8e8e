/*
 * Exercises NetClient's FTP calls and the UpdateServer built on them against one FtpsPeer shared
 * by the suite. Each test writes files straight into the peer's tree and reads them back through
 * the client, or the other way round, always under folders of its own. FtpTest supplies the
 * account and a fresh local temporary folder for each test. UpdateServerTest stores the peer's
 * password under UpdateServer::PasswordKey before each test and removes it after, because
 * UpdateServerConfig carries no password. The tests check byte-exact transfers, that a failure
 * leaves the old local file and no stray file, certificate and password refusal, and that unsafe
 * names are refused before any network call.
 */
#include "FileBytes.h"
#include "FtpsPeer.h"
#include "platform/NetClient.h"
#include "platform/SecretStore.h"
#include "TestCert.h"
#include "platform/UpdateServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <memory>

namespace {

// Each byte value 0 to 255 once, followed by text mixing CRLF and LF endings. Any transfer that
// translates line ends or alters bytes therefore changes the result.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b + "line one\r\nline two\nline three\r\n";
}

// True when `f` throws an AppError that is not a network failure: refused before any transfer.
template <typename F>
bool refusedLocally(F &&f)
{
    // A call that returns normally falls through to false: not refused.
    try {
        f();
    } catch (const NetError &) {
        return false;
    } catch (const AppError &) {
        return true;
    }
    return false;
}

} // namespace

// One server for the suite; each test works in folders of its own.
class FtpTest : public FtpsPeerSuite
{
protected:
    // An ASSERT here ends the test when the shared peer did not start or the temporary folder
    // could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(peerStarted());
        ASSERT_TRUE(m_local.isValid());
    }

    // Built anew from the peer on each call, so a test can copy it and change one field, as the
    // wrong-password test does.
    FtpAccount account() const { return {s_peer->host(), s_peer->port(), s_peer->user(), s_peer->password()}; }
    FtpsPeer &peer() { return *s_peer; }
    QString local(const QString &name) const { return m_local.filePath(name); }

    // Removed with the fixture. local() builds paths inside it, so no test sees another's files.
    QTemporaryDir m_local;
    // Trusts the test certificate. Tests that need other limits or trust build their own NetClient
    // from a changed copy of trustingTestCert().
    NetClient m_client{trustingTestCert()};
};

TEST_F(FtpTest, GetBringsTheFileByteForByte)
{
    // Peer paths are relative to its root, while the client is given the same files with a leading
    // slash.
    peer().writeFile(QStringLiteral("get/data.bin"), allBytes());
    peer().writeFile(QStringLiteral("TolvarVersion.txt"), "1.2.3.4\r\n");

    m_client.ftpGet(account(), QStringLiteral("/get/data.bin"), local(QStringLiteral("data.bin")));
    EXPECT_EQ(fileBytes(local(QStringLiteral("data.bin"))), allBytes());

    // Relative to the log-in folder.
    m_client.ftpGet(account(), QStringLiteral("TolvarVersion.txt"), local(QStringLiteral("v.txt")));
    EXPECT_EQ(fileBytes(local(QStringLiteral("v.txt"))), QByteArray("1.2.3.4\r\n"));
}

TEST_F(FtpTest, AFailedDownloadLeavesTheOldFile)
{
    const QString target = local(QStringLiteral("Tolvar_VK.csv"));
    putFileBytes(target, "the old list\n");
    try {
        // The remote folder does not exist, so the download has to fail with a network error.
        m_client.ftpGet(account(), QStringLiteral("/missing/Tolvar_VK.csv"), target);
        FAIL() << "a missing file was downloaded";
    } catch (const NetError &e) {
        EXPECT_NE(e.curlCode(), 0);
        // The error text must not carry the account's password.
        EXPECT_FALSE(e.message().contains(s_peer->password()));
    }
    EXPECT_EQ(fileBytes(target), QByteArray("the old list\n"));
    // Listing with QDir::Hidden as well shows that no partial or temporary file is left beside the
    // target.
    EXPECT_EQ(QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tolvar_VK.csv")});
}

// The server's file is past the reply limit: refused by its announced size or while it
// arrives (a listing with no size first); the old local file stays.
TEST_F(FtpTest, AFileLargerThanTheReplyLimitIsRefusedAndTheOldFileStays)
{
    // 65537 bytes, one past the limit of 64 * 1024 = 65536 set below.
    const QByteArray big(64 * 1024 + 1, 'x');
    peer().writeFile(QStringLiteral("big/Tolvar_VK.csv"), big);
    // Exactly 65536 bytes, which shows the limit is inclusive.
    peer().writeFile(QStringLiteral("big/exact.csv"), big.left(64 * 1024));
    NetConfig c = trustingTestCert();
    c.maxReplyBytes = 64 * 1024;
    const QString target = local(QStringLiteral("Tolvar_VK.csv"));
    putFileBytes(target, "the old list\n");
    try {
        NetClient(c).ftpGet(account(), QStringLiteral("/big/Tolvar_VK.csv"), target);
        FAIL() << "a file past the limit was downloaded";
    } catch (const NetError &e) {
        // The same code is expected whether the announced size or the running count tripped the
        // limit.
        EXPECT_EQ(e.curlCode(), CURLE_FILESIZE_EXCEEDED);
        EXPECT_TRUE(e.message().contains(QStringLiteral("the reply is larger than the limit of 65536 bytes.")))
            << e.message().toStdString();
    }
    EXPECT_EQ(fileBytes(target), QByteArray("the old list\n"));
    EXPECT_EQ(QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tolvar_VK.csv")});

    // A file of exactly the limit is still fine.
    NetClient(c).ftpGet(account(), QStringLiteral("/big/exact.csv"), local(QStringLiteral("exact.csv")));
    EXPECT_EQ(fileBytes(local(QStringLiteral("exact.csv"))).size(), 64 * 1024);
}

TEST_F(FtpTest, PutCreatesMissingFolders)
{
    const QString source = local(QStringLiteral("up.bin"));
    putFileBytes(source, allBytes());
    // Three folders below /put are missing. The put has to create each of them before the upload.
    m_client.ftpPut(account(), source, QStringLiteral("/put/new/deeper/up.bin"));
    EXPECT_EQ(peer().readFile(QStringLiteral("put/new/deeper/up.bin")), allBytes());

    // Replacing an existing file.
    putFileBytes(source, "second");
    // "second" is shorter than the first upload, so the equal check also proves that no tail of
    // the old content survives.
    m_client.ftpPut(account(), source, QStringLiteral("/put/new/deeper/up.bin"));
    EXPECT_EQ(peer().readFile(QStringLiteral("put/new/deeper/up.bin")), QByteArray("second"));
}

TEST_F(FtpTest, PutOfAMissingLocalFileFailsBeforeConnecting)
{
    // The local source does not exist, so an AppError is expected rather than a transfer attempt.
    EXPECT_THROW(m_client.ftpPut(account(), local(QStringLiteral("nope")), QStringLiteral("/put/nope")), AppError);
    // Nothing may appear on the peer under the target name.
    EXPECT_FALSE(QFile::exists(peer().pathOf(QStringLiteral("put/nope"))));
}

TEST_F(FtpTest, ListGivesNamesSizesAndUtcTimesWithSeconds)
{
    // Non-zero seconds and a leap day, so a listing that dropped seconds or misread the date would
    // fail the comparison.
    const QDateTime older(QDate(2023, 7, 1), QTime(8, 9, 10), QTimeZone::utc());
    const QDateTime newer(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    peer().writeFile(QStringLiteral("list/vk/Tolvar_VK_1.csv"), "12345", older);
    peer().writeFile(QStringLiteral("list/vk/Tolvar_VK_2.csv"), "1", newer);
    // An empty folder made directly on disk. The listing must report it with isFolder set.
    QDir().mkpath(peer().pathOf(QStringLiteral("list/vk/sub")));

    QList<FtpEntry> entries = m_client.ftpList(account(), QStringLiteral("/list/vk/"));
    // Sorted by name so the checks do not depend on the order in which the server lists.
    std::sort(entries.begin(), entries.end(), [](const FtpEntry &a, const FtpEntry &b) { return a.name < b.name; });
    // Three entries means the self and parent entries of the folder are not returned.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, QStringLiteral("Tolvar_VK_1.csv"));
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_EQ(entries[0].modified, older);
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, QStringLiteral("Tolvar_VK_2.csv"));
    EXPECT_EQ(entries[1].modified, newer);
    EXPECT_EQ(entries[2].name, QStringLiteral("sub"));
    EXPECT_TRUE(entries[2].isFolder);

    // The root folder lists too.
    const QList<FtpEntry> root = m_client.ftpList(account(), QStringLiteral("/"));
    EXPECT_TRUE(std::any_of(root.begin(), root.end(), [](const FtpEntry &e) { return e.name == QLatin1String("list"); }));
}

TEST_F(FtpTest, MakeFolderCreatesParentsAndAcceptsAnExistingFolder)
{
    // The trailing slash is accepted, and the two missing parents are created as well.
    m_client.ftpMakeFolder(account(), QStringLiteral("/mk/updates/zl/"));
    EXPECT_TRUE(QFileInfo(peer().pathOf(QStringLiteral("mk/updates/zl"))).isDir());
    // Making a folder that already exists is not an error.
    EXPECT_NO_THROW(m_client.ftpMakeFolder(account(), QStringLiteral("/mk/updates/zl")));
    EXPECT_NO_THROW(m_client.ftpCheckFolder(account(), QStringLiteral("/mk/updates/zl")));
    // A missing folder is reported as a NetError, that is, by the server.
    EXPECT_THROW(m_client.ftpCheckFolder(account(), QStringLiteral("/mk/updates/nothere")), NetError);
}

TEST_F(FtpTest, AnUntrustedCertificateIsRefused)
{
    peer().writeFile(QStringLiteral("cert/file.txt"), "x");
    NetConfig noCa = trustingTestCert();
    // With no CA file only the default trust remains, and the test certificate is not part of it.
    noCa.caFile.clear();
    try {
        NetClient(noCa).ftpList(account(), QStringLiteral("/cert/"));
        FAIL() << "an unknown certificate was accepted";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_PEER_FAILED_VERIFICATION);
    }
}

TEST_F(FtpTest, AWrongPasswordIsRefusedAndNotShown)
{
    FtpAccount wrong = account();
    // A distinct password string, so the error text can be searched for it.
    wrong.password = QStringLiteral("Wrong-Pass-99");
    try {
        m_client.ftpList(wrong, QStringLiteral("/"));
        FAIL() << "a wrong password was accepted";
    } catch (const NetError &e) {
        EXPECT_EQ(e.curlCode(), CURLE_LOGIN_DENIED);
        // The rejected password must not be echoed in the message.
        EXPECT_FALSE(e.message().contains(QStringLiteral("Wrong-Pass-99"))) << e.message().toStdString();
    }
}

// ---- the update server on top

class UpdateServerTest : public FtpTest
{
protected:
    void SetUp() override
    {
        // The base checks on the peer and the temporary folder run first.
        FtpTest::SetUp();
        // UpdateServer reads its password from the secret store under this key, not from its
        // config.
        secretStore().write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
    }
    // Removes the stored password so it does not outlive the test.
    void TearDown() override { secretStore().remove(QString::fromLatin1(UpdateServer::PasswordKey)); }

    UpdateServerConfig config() const
    {
        // host, port, user and net are set. The password comes from the secret store written in
        // SetUp.
        UpdateServerConfig c;
        c.host = s_peer->host();
        c.port = s_peer->port();
        c.user = s_peer->user();
        c.net = trustingTestCert();
        return c;
    }
};

TEST_F(UpdateServerTest, TheCallersRoundsWork)
{
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    peer().writeFile(QStringLiteral("us/updates/vk/Tolvar_VK_20240506.csv"), "\"VKFF-0001\"|\"x\"\r\n", t);
    peer().writeFile(QStringLiteral("us/TolvarVersion.txt"), "2.0.0.1");

    UpdateServer server(config());
    // A fresh server has no current folder: the empty string.
    EXPECT_EQ(server.currentFolder(), QString());
    server.changeFolder(QStringLiteral("/us"));
    server.get(QStringLiteral("TolvarVersion.txt"), local(QStringLiteral("TolvarVersion.txt")));
    EXPECT_EQ(fileBytes(local(QStringLiteral("TolvarVersion.txt"))), QByteArray("2.0.0.1"));

    // The trailing slash is dropped in the stored folder, as the next check shows.
    server.changeFolder(QStringLiteral("/us/updates/vk/"));
    EXPECT_EQ(server.currentFolder(), QStringLiteral("/us/updates/vk"));
    const QList<FtpEntry> entries = server.list();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("Tolvar_VK_20240506.csv"));
    EXPECT_EQ(entries[0].modified, t);
    // The name from the listing is used both as the remote name and as the local file name.
    server.get(entries[0].name, local(entries[0].name));
    EXPECT_EQ(fileBytes(local(entries[0].name)), QByteArray("\"VKFF-0001\"|\"x\"\r\n"));

    // Shared prefix export: create the prefix folder, change to it, put.
    putFileBytes(local(QStringLiteral("Tolvar_ZL.csv")), "zl");
    // Relative to /us/updates/vk, so "../zl" means /us/updates/zl, as the folder check below
    // confirms.
    server.makeFolder(QStringLiteral("../zl"));
    server.changeFolder(QStringLiteral("../zl"));
    EXPECT_EQ(server.currentFolder(), QStringLiteral("/us/updates/zl"));
    server.put(local(QStringLiteral("Tolvar_ZL.csv")), QStringLiteral("Tolvar_ZL.csv"));
    EXPECT_EQ(peer().readFile(QStringLiteral("us/updates/zl/Tolvar_ZL.csv")), QByteArray("zl"));
}

TEST_F(UpdateServerTest, AFolderThatCannotBeEnteredKeepsTheCurrentOne)
{
    QDir().mkpath(peer().pathOf(QStringLiteral("keep/updates")));
    UpdateServer server(config());
    server.changeFolder(QStringLiteral("/keep/updates"));
    // /keep/updates/xx does not exist on the peer, so the change fails with a NetError from the
    // server.
    EXPECT_THROW(server.changeFolder(QStringLiteral("/keep/updates/xx")), NetError);
    // A failed change leaves the previous folder in place.
    EXPECT_EQ(server.currentFolder(), QStringLiteral("/keep/updates"));
}

TEST_F(UpdateServerTest, UnsafeNamesAreRefusedBeforeAnyTransfer)
{
    UpdateServer server(config());
    // A parent reference, both kinds of separator, a control character and an empty name.
    const QString names[] = {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                             QStringLiteral("bell\x07"), QString()};
    putFileBytes(local(QStringLiteral("x")), "x");
    for (const QString &n : names) {
        // Each name must be refused for both directions before any network call.
        EXPECT_TRUE(refusedLocally([&] { server.get(n, local(QStringLiteral("y"))); })) << n.toStdString();
        EXPECT_TRUE(refusedLocally([&] { server.put(local(QStringLiteral("x")), n); })) << n.toStdString();
    }
    // The server is still at its start (empty) folder, so ".." would lead above it.
    EXPECT_TRUE(refusedLocally([&] { server.changeFolder(QStringLiteral("..")); })); // above the start folder
    EXPECT_TRUE(refusedLocally([&] { server.changeFolder(QStringLiteral("/updates/tab\there")); }));
    // The refused gets created no local file.
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("y"))));
}

TEST_F(UpdateServerTest, WithoutAStoredPasswordNothingIsTried)
{
    // Removed before the server is built, so the server has no stored password to read.
    secretStore().remove(QString::fromLatin1(UpdateServer::PasswordKey));
    UpdateServer server(config());
    try {
        server.list();
        FAIL() << "listed without a password";
    } catch (const NetError &) {
        FAIL() << "went to the server without a password";
    } catch (const AppError &e) {
        // The local refusal must say that the password is what is missing.
        EXPECT_TRUE(e.message().contains(QStringLiteral("password")));
    }
}

// A server that lists names no local file may carry.
TEST(UpdateServerHostile, BadNamesFromTheListingAreDropped)
{
    // Separators, a parent reference, control characters, an escape sequence, a double dot and
    // "..".
    const QStringList hostile{QStringLiteral("a/b.csv"),       QStringLiteral("../evil.csv"),
                              QStringLiteral("x\\y.csv"),      QStringLiteral("bell\x07.csv"),
                              QStringLiteral("tab\t.csv"),     QStringLiteral("dots..csv"),
                              QStringLiteral("esc\x1b[2J.csv"), QStringLiteral("..")};
    // Unlike the suite, this test runs its own peer, which is given the hostile names to serve.
    FtpsPeer peer(hostile);
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    peer.writeFile(QStringLiteral("updates/VK1ABC_names.csv"), "x");
    peer.writeFile(QStringLiteral("updates/VK2XYZ_names.csv"), "y");
    secretStore().write(QString::fromLatin1(UpdateServer::PasswordKey), peer.password());

    UpdateServerConfig c;
    c.host = peer.host();
    c.port = peer.port();
    c.user = peer.user();
    c.net = trustingTestCert();
    UpdateServer server(c);
    server.changeFolder(QStringLiteral("/updates/"));

    // The raw listing does carry them (so the filter is what removes them)...
    const QList<FtpEntry> raw = NetClient(trustingTestCert()).ftpList({peer.host(), peer.port(), peer.user(), peer.password()},
                                                              QStringLiteral("/updates/"));
    // Two real files plus eight hostile names minus "..", which gives 9 entries.
    EXPECT_EQ(raw.size(), 2 + hostile.size() - 1); // ".." is never an entry

    QStringList names;
    for (const FtpEntry &e : server.list())
        names << e.name;
    names.sort();
    // Of all the raw entries, only the two safe file names survive server.list().
    EXPECT_EQ(names, (QStringList{QStringLiteral("VK1ABC_names.csv"), QStringLiteral("VK2XYZ_names.csv")}));
    // This test has no fixture, so it removes the stored password itself.
    secretStore().remove(QString::fromLatin1(UpdateServer::PasswordKey));
}
