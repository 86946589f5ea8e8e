/*
 * Tests the program-update download and publish actions end to end against a local FTPS peer,
 * using EC and Ed25519 key pairs that the openssl command-line tool makes once per suite. Each
 * test's SetUp points the global settings at that peer and at per-test temporary folders. It
 * installs in-memory fakes for the secret store, dialogs, activity log and URL opener, and removes
 * the three files the peer serves. Tests then stage a package, its signature and a version file
 * with serve or serveSigned, queue dialog answers in order, and run an action. They compare the
 * returned result, the logged lines, the dialogs shown and the files left behind; TearDown
 * detaches the fakes and restores the saved settings.
 */
#include "core/ProgramUpdate.h"

#include "FtpsPeer.h"
#include "TestCert.h"
#include "core/ActivityLog.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "fakes/SeamFakes.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Separator that every expected log list ends with, so each action closes its log with this line.
const QString Rule = QStringLiteral("-----------------------------");

// True only if the tool finishes within 30 seconds, exits normally and returns code 0; a missing
// tool or a timeout gives false.
bool openssl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to
    // empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folder first so nested paths can be written; a failed open is silently
    // ignored.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A throwaway key pair and signatures made with the openssl tool.
class Keys
{
public:
    // Makes a P-256 EC pair and an Ed25519 pair, writing each private key and then its public key;
    // the && chain stops at the first failed step.
    bool make()
    {
        return openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"),
                        path("ec.key")}) &&
               openssl({QStringLiteral("pkey"), QStringLiteral("-in"), path("ec.key"), QStringLiteral("-pubout"),
                        QStringLiteral("-out"), path("ec.pub")}) &&
               openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                        QStringLiteral("-out"), path("ed.key")}) &&
               openssl({QStringLiteral("pkey"), QStringLiteral("-in"), path("ed.key"), QStringLiteral("-pubout"),
                        QStringLiteral("-out"), path("ed.pub")});
    }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString ecPublic() const { return path("ec.pub"); }
    QString edPublic() const { return path("ed.pub"); }
    // `file` signed with the EC key (SHA-256) into `signature`.
    bool signEc(const QString &file, const QString &signature) const
    {
        // dgst hashes the file with SHA-256 and signs that digest with the EC private key.
        return openssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), path("ec.key"),
                        QStringLiteral("-out"), signature, file});
    }
    bool signEd(const QString &file, const QString &signature) const
    {
        // Ed25519 signs the whole message rather than a digest, so pkeyutl is given -rawin and the
        // file itself.
        return openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"), path("ed.key"),
                        QStringLiteral("-rawin"), QStringLiteral("-in"), file, QStringLiteral("-out"), signature});
    }

private:
    // QTemporaryDir deletes its folder when destroyed, so the keys last only as long as this
    // object.
    QTemporaryDir m_dir;
};

class ProgramUpdateTest : public ::testing::Test
{
protected:
    // Peer and keys are made once for all tests; a failure is stored in s_error instead of failing
    // here, and keys are made only if the peer started.
    static void SetUpTestSuite()
    {
        s_peer = std::make_unique<FtpsPeer>();
        if (!s_peer->start())
            s_error = s_peer->errorText();
        s_keys = std::make_unique<Keys>();
        if (s_error.isEmpty() && !s_keys->make())
            s_error = QStringLiteral("the openssl tool could not make a key pair");
    }
    static void TearDownTestSuite()
    {
        s_peer.reset();
        s_keys.reset();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so every test reports the
        // suite's setup error.
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        // settings() returns a shared reference; the copy taken before any change is what TearDown
        // assigns back.
        m_saved = settings();
        TSettings &s = settings();
        s.srDataDir = m_data.path();
        s.srUpdateHost = s_peer->host();
        s.irUpdatePort = s_peer->port();
        s.srUpdateUser = s_peer->user();
        // With no publish user, publishing has only the shared account, which the publishing test
        // expects to be rejected.
        s.srUpdatePublishUser.clear();
        s.srUpdatePackage = QStringLiteral("setupTolvar.exe");
        s.srUpdatePublicKeyFile = s_keys->ecPublic();
        s.srUpdatePackageFolder = m_build.path();
        s.srCAFile = testCert().certFile;
        s.irNetConnectTimeout = 5000;
        s.irNetTimeout = 10000;
        // The fakes are fixture members handed over as raw pointers, so TearDown must detach them
        // before the members are destroyed.
        setSecretStore(&m_secrets);
        m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        setDialogPresenter(&m_dialogs);
        setActivityLog(&m_log);
        setUrlOpener(&m_opener);
        // The peer lives for the whole suite, so files served by an earlier test are removed;
        // tests that serve nothing then see an empty server.
        for (const char *name : {"setupTolvar.exe", "setupTolvar.exe.sig", "TolvarVersion.txt"})
            QFile::remove(s_peer->pathOf(QString::fromLatin1(name)));
    }
    void TearDown() override
    {
        setSecretStore(nullptr);
        setDialogPresenter(nullptr);
        setActivityLog(nullptr);
        setUrlOpener(nullptr);
        // Restores every setting the test changed, including the port and public key file set by
        // individual cases.
        settings() = m_saved;
    }

    // The package on the server as `build`, with an EC signature over `signedBytes`.
    void serve(const QByteArray &package, const QByteArray &signedBytes, const QString &build = newerBuild())
    {
        // The signature covers signedBytes, not necessarily the package, so a case can serve a
        // package with a signature over other bytes.
        const QString tmp = m_build.filePath(QStringLiteral("signed.bin"));
        writeFile(tmp, signedBytes);
        ASSERT_TRUE(s_keys->signEc(tmp, m_build.filePath(QStringLiteral("signed.sig"))));
        s_peer->writeFile(QStringLiteral("setupTolvar.exe"), package);
        s_peer->writeFile(QStringLiteral("setupTolvar.exe.sig"), readFile(m_build.filePath(QStringLiteral("signed.sig"))));
        // The version file holds the build followed by CRLF.
        s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), build.toLatin1() + "\r\n");
    }
    // The package signed as the publisher signs it, for `build`.
    void serveSigned(const QByteArray &package, const QString &build = newerBuild())
    {
        // signedUpdateBytes(build, package) is what the download checks the signature against, so
        // this signature binds the package to its build.
        serve(package, signedUpdateBytes(build, package), build);
    }
    static QString newerBuild() { return QStringLiteral("99.0.0.1"); }
    static QString olderBuild() { return QStringLiteral("0.0.0.1"); }
    // Where a download lands, in the per-test data folder.
    QString localPackage() const { return m_data.filePath(QStringLiteral("setupTolvar.exe")); }

    static std::unique_ptr<FtpsPeer> s_peer;
    static std::unique_ptr<Keys> s_keys;
    static QString s_error;
    TSettings m_saved;
    MemorySecretStore m_secrets;
    QTemporaryDir m_data;
    QTemporaryDir m_build;
    ScriptedDialogs m_dialogs;
    MemoryActivityLog m_log;
    RecordingUrlOpener m_opener;
};
std::unique_ptr<FtpsPeer> ProgramUpdateTest::s_peer;
std::unique_ptr<Keys> ProgramUpdateTest::s_keys;
QString ProgramUpdateTest::s_error;

// Each case calls verifyFileSignature with a file, signature file and public key file; only an
// untouched file with its own key's signature is valid.
TEST_F(ProgramUpdateTest, SignatureCheck)
{
    const QString file = m_build.filePath(QStringLiteral("package.bin"));
    // The length 17 is given because the embedded zero byte would end a plain C string; the
    // tampered copy differs only in its last byte.
    writeFile(file, QByteArray("installer bytes\x00\x01", 17));
    const QString ecSig = m_build.filePath(QStringLiteral("ec.sig"));
    const QString edSig = m_build.filePath(QStringLiteral("ed.sig"));
    ASSERT_TRUE(s_keys->signEc(file, ecSig));
    ASSERT_TRUE(s_keys->signEd(file, edSig));
    const QString empty = m_build.filePath(QStringLiteral("empty.sig"));
    writeFile(empty, {});
    const QString tampered = m_build.filePath(QStringLiteral("tampered.bin"));
    writeFile(tampered, QByteArray("installer bytes\x00\x02", 17));

    struct Case
    {
        const char *name;
        QString file, signature, key;
        bool valid;
    };
    // "other key" checks the EC signature with the Ed25519 public key; "none.sig" is never
    // written; the last case passes the package as the key file.
    const Case cases[] = {
        {"EC key", file, ecSig, s_keys->ecPublic(), true},
        {"Ed25519 key", file, edSig, s_keys->edPublic(), true},
        {"changed file", tampered, ecSig, s_keys->ecPublic(), false},
        {"other key", file, ecSig, s_keys->edPublic(), false},
        {"empty signature", file, empty, s_keys->ecPublic(), false},
        {"no signature", file, m_build.filePath(QStringLiteral("none.sig")), s_keys->ecPublic(), false},
        {"no key set", file, ecSig, QString(), false},
        {"key is not a key", file, ecSig, file, false},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(verifyFileSignature(c.file, c.signature, c.key, &why), c.valid) << c.name;
        // The reason text is filled exactly when verification fails.
        EXPECT_EQ(why.isEmpty(), c.valid) << c.name << why.toStdString();
    }
}

TEST_F(ProgramUpdateTest, DownloadHandsOnlyAVerifiedPackageToTheDesktop)
{
    // The literal is split so the hex escape stops at 7f instead of taking the E as another hex
    // digit; 1 + 18 characters gives 19 bytes.
    const QByteArray package("\x7f" "ELF fake installer", 19);
    struct Case
    {
        const char *name;
        QByteArray signedBytes; // what the server's signature covers
        bool withSignature;
        QString publicKey;
        int runSetup;           // answer to "Run Setup"
        UpdateDownload result;
        QStringList log;
        bool opened, kept;
        // Defaults to true so only the case where no desktop program takes the package sets it.
        bool desktopTakesIt = true;
    };
    const QStringList fetched{QStringLiteral("Connecting...."), QStringLiteral("Downloading....."),
                              QStringLiteral("Finished....")};
    const QByteArray signedPackage = signedUpdateBytes(newerBuild(), package);
    const QStringList mismatch =
        fetched + QStringList{QStringLiteral("The update was refused: the signature does not match."), Rule};
    // A file URL is opened when setup runs or the desktop refuses it; the package is kept whenever
    // its signature matched, and removed on any refusal.
    const Case cases[] = {
        {"good signature, run", signedPackage, true, s_keys->ecPublic(), ModalResult::mrOk, UpdateDownload::RunSetup,
         fetched, true, true},
        {"good signature, declined", signedPackage, true, s_keys->ecPublic(), ModalResult::mrCancel,
         UpdateDownload::Declined, fetched + QStringList{QStringLiteral("Continuing without update..."), Rule}, false,
         true},
        // The signature must bind the package to the build it is offered as.
        {"signature of the package alone", package, true, s_keys->ecPublic(), ModalResult::mrOk,
         UpdateDownload::Refused, mismatch, false, false},
        {"signed as another build", signedUpdateBytes(QStringLiteral("99.0.0.0"), package), true, s_keys->ecPublic(),
         ModalResult::mrOk, UpdateDownload::Refused, mismatch, false, false},
        {"good signature, nothing opens it", signedPackage, true, s_keys->ecPublic(), ModalResult::mrOk,
         UpdateDownload::Declined,
         fetched +
             QStringList{QStringLiteral("No program of this desktop could open the update package: ") + localPackage(),
                         QStringLiteral("Continuing without update..."), Rule},
         true, true, false},
        {"bad signature", QByteArray("something else"), true, s_keys->ecPublic(), ModalResult::mrOk,
         UpdateDownload::Refused,
         fetched + QStringList{QStringLiteral("The update was refused: the signature does not match."), Rule}, false,
         false},
        {"no signature", signedPackage, false, s_keys->ecPublic(), ModalResult::mrOk, UpdateDownload::Refused,
         fetched + QStringList{QStringLiteral("The update was refused: the package has no signature."), Rule}, false,
         false},
        {"no public key", signedPackage, true, QString(), ModalResult::mrOk, UpdateDownload::Refused,
         fetched +
             QStringList{QStringLiteral("The update was refused: no public key is set to check updates with."), Rule},
         false, false},
    };
    for (const Case &c : cases) {
        serve(package, c.signedBytes);
        // Deleting the served signature after serve gives the no-signature case.
        if (!c.withSignature)
            QFile::remove(s_peer->pathOf(QStringLiteral("setupTolvar.exe.sig")));
        settings().srUpdatePublicKeyFile = c.publicKey;
        // A fresh ScriptedDialogs drops answers and records left from the previous case.
        m_dialogs = ScriptedDialogs();
        m_dialogs.answer(c.runSetup);
        m_log.clear();
        m_opener.urls.clear();
        m_opener.accept = c.desktopTakesIt;
        int cleared = 0;
        EXPECT_EQ(acnDownloadUpdateExecute([&] { ++cleared; }), c.result) << c.name;
        // The callback passed in must run exactly once whatever the outcome.
        EXPECT_EQ(cleared, 1) << c.name;
        EXPECT_EQ(m_log.lines(), c.log) << c.name;
        // "Run Setup" is shown only after a verified download, never on a refusal.
        const bool asked = c.result == UpdateDownload::RunSetup || c.result == UpdateDownload::Declined;
        EXPECT_EQ(m_dialogs.captions(), asked ? QStringList{QStringLiteral("Run Setup")} : QStringList()) << c.name;
        EXPECT_EQ(m_opener.urls, c.opened ? QList<QUrl>{QUrl::fromLocalFile(localPackage())} : QList<QUrl>()) << c.name;
        // When kept, the saved package must be byte for byte what the server sent.
        EXPECT_EQ(QFile::exists(localPackage()), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(readFile(localPackage()), package) << c.name;
        }
    }
}

// Whoever controls the server cannot take the program back to an older build, even with a
// package that was once signed for that build; the same build may be installed again.
TEST_F(ProgramUpdateTest, AnOlderBuildIsNeverOffered)
{
    // The running build; an equal build is allowed, an older one is refused.
    const QString own = programBuildNumber();
    struct Case
    {
        QString build;
        UpdateDownload result;
        QString refusal;
    };
    const Case cases[] = {
        {olderBuild(), UpdateDownload::Refused,
         QStringLiteral("The update was refused: the server offers build \"0.0.0.1\", older than this build ") + own +
             QLatin1Char('.')},
        {QStringLiteral("rollback"), UpdateDownload::Refused,
         QStringLiteral("The update was refused: the server offers build \"rollback\", which is no build number.")},
        {own, UpdateDownload::Declined, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build.toStdString());
        // Removed first so the refusal check sees no package from an earlier case.
        QFile::remove(localPackage());
        // Each case serves different package bytes, signed for the build it is offered as.
        serveSigned("installer " + c.build.toLatin1(), c.build);
        m_dialogs = ScriptedDialogs();
        // Only the build already running is asked about ("Current Version": download anyway).
        if (c.build == own)
            m_dialogs.answer(ModalResult::mrOk);
        // Queued in every case; a refused case never reaches this dialog.
        m_dialogs.answer(ModalResult::mrCancel); // "Run Setup"
        m_log.clear();
        EXPECT_EQ(acnDownloadUpdateExecute(), c.result);
        if (c.result == UpdateDownload::Refused) {
            // The refusal follows "Connecting...." with no "Downloading" line, so the build check
            // comes before the package is fetched.
            EXPECT_EQ(m_log.lines(), (QStringList{QStringLiteral("Connecting...."), c.refusal, Rule}));
            EXPECT_FALSE(QFile::exists(localPackage()));
        } else {
            EXPECT_EQ(readFile(localPackage()), "installer " + c.build.toLatin1());
        }
        // The opener is never called: the package is either refused or "Run Setup" is cancelled.
        EXPECT_TRUE(m_opener.urls.isEmpty());
    }
}

TEST_F(ProgramUpdateTest, AFailedDownloadLeavesTheOldPackage)
{
    // A package from before, which no failed download may replace.
    writeFile(localPackage(), "old installer");
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
    };
    QTcpServer closed;
    // Listening on an unused localhost port and closing it leaves a port nothing listens on, used
    // for the "server down" case.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    const Case cases[] = {
        {"not on the server", [] {}},
        {"server down", [&] { settings().irUpdatePort = closedPort; }},
        {"wrong password", [&] { m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), QStringLiteral("Nope-1")); }},
    };
    for (const Case &c : cases) {
        // Port and password are reset before each arrange so an earlier case's change does not
        // carry over.
        settings().irUpdatePort = s_peer->port();
        m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), s_peer->password());
        c.arrange();
        m_log.clear();
        m_dialogs = ScriptedDialogs();
        EXPECT_EQ(acnDownloadUpdateExecute(), UpdateDownload::Failed) << c.name;
        const QStringList lines = m_log.lines();
        ASSERT_GE(lines.size(), 3) << c.name;
        EXPECT_EQ(lines.first(), QStringLiteral("Connecting....")) << c.name;
        EXPECT_TRUE(lines.contains(QStringLiteral("Download failed..."))) << c.name;
        EXPECT_EQ(lines.last(), Rule) << c.name;
        // A failed download shows no dialog.
        EXPECT_TRUE(m_dialogs.dialogs.isEmpty()) << c.name;
        EXPECT_EQ(readFile(localPackage()), QByteArray("old installer")) << c.name;
    }
}

TEST_F(ProgramUpdateTest, NoUpdateFoundAsksCurrentVersionFirst)
{
    // Serving the running build means no newer update, so "Current Version" is asked before
    // anything is fetched.
    serveSigned("new installer", programBuildNumber());
    m_dialogs.answer(ModalResult::mrCancel);
    // Cancelling there returns Cancelled with nothing logged and nothing downloaded.
    EXPECT_EQ(acnDownloadUpdateExecute(), UpdateDownload::Cancelled);
    ASSERT_EQ(m_dialogs.dialogs.size(), 1);
    EXPECT_EQ(m_dialogs.dialogs.first().caption, QStringLiteral("Current Version"));
    EXPECT_EQ(m_dialogs.dialogs.first().lines,
              (QStringList{QStringLiteral("This version is current.... "), QString(),
                           QStringLiteral("Do you still wish to download and run the install?     ")}));
    EXPECT_TRUE(m_log.lines().isEmpty());
    EXPECT_FALSE(QFile::exists(localPackage()));

    // OK there goes on to the download and "Run Setup".
    m_dialogs = ScriptedDialogs();
    // First answer is "Current Version", the second "Run Setup".
    m_dialogs.answer(ModalResult::mrOk);
    m_dialogs.answer(ModalResult::mrCancel);
    EXPECT_EQ(acnDownloadUpdateExecute(), UpdateDownload::Declined);
    EXPECT_EQ(m_dialogs.captions(), (QStringList{QStringLiteral("Current Version"), QStringLiteral("Run Setup")}));
    EXPECT_EQ(readFile(localPackage()), QByteArray("new installer"));
}

TEST_F(ProgramUpdateTest, PublishingNeedsThePublisherAndPutsTheVersionLast)
{
    const QString package = m_build.filePath(QStringLiteral("setupTolvar.exe"));
    writeFile(package, "installer 1.5.0.1");
    const QString signedBytes = m_build.filePath(QStringLiteral("signed.bin"));
    writeFile(signedBytes, signedUpdateBytes(QStringLiteral("1.5.0.1"), "installer 1.5.0.1"));
    ASSERT_TRUE(s_keys->signEc(signedBytes, package + QStringLiteral(".sig")));
    s_peer->writeFile(QStringLiteral("TolvarVersion.txt"), "1.4.0.0\r\n");

    // The shared account alone cannot publish.
    EXPECT_THROW(acnPostVersionExecute(QStringLiteral("1.5.0.1")), AppError);
    EXPECT_EQ(s_peer->readFile(QStringLiteral("TolvarVersion.txt")), QByteArray("1.4.0.0\r\n"));

    // A wrong publisher password: the connection is refused and goes to the caller.
    settings().srUpdatePublishUser = s_peer->user();
    m_secrets.write(QString::fromLatin1(PublishPasswordKey), QStringLiteral("Not-The-Publisher"));
    // Any std::exception is accepted here, as the refused connection is passed on to the caller.
    EXPECT_THROW(acnPostVersionExecute(QStringLiteral("1.5.0.1")), std::exception);
    EXPECT_EQ(s_peer->readFile(QStringLiteral("TolvarVersion.txt")), QByteArray("1.4.0.0\r\n"));

    // The publisher's own password works even when the shared one does not.
    m_secrets.write(QString::fromLatin1(PublishPasswordKey), s_peer->password());
    // The shared password is made wrong to show publishing uses only the publisher's password.
    m_secrets.write(QString::fromLatin1(UpdateServer::PasswordKey), QStringLiteral("Shared-Is-Wrong"));
    m_log.clear();
    EXPECT_TRUE(acnPostVersionExecute(QStringLiteral("1.5.0.1")));
    // The setup file is uploaded before the version, so the server names the new build only once
    // its package is there.
    EXPECT_EQ(m_log.lines(), (QStringList{QStringLiteral("Connecting....."), QStringLiteral("Uploading setup file....."),
                                          QStringLiteral("Uploading Version....."), QStringLiteral("Upload complete....."),
                                          Rule}));
    EXPECT_EQ(m_dialogs.messages, QStringList{QStringLiteral("Posted Build: 1.5.0.1")});
    EXPECT_EQ(s_peer->readFile(QStringLiteral("TolvarVersion.txt")), QByteArray("1.5.0.1\r\n"));
    EXPECT_EQ(s_peer->readFile(QStringLiteral("setupTolvar.exe")), QByteArray("installer 1.5.0.1"));
    EXPECT_EQ(s_peer->readFile(QStringLiteral("setupTolvar.exe.sig")), readFile(package + QStringLiteral(".sig")));
    // A copy of the new version file is also written to the data folder.
    EXPECT_EQ(readFile(m_data.filePath(QStringLiteral("TolvarVersion.txt"))), QByteArray("1.5.0.1\r\n"));

    // A package whose signature does not match is not put, nor the version that names it;
    // nor the signed package under a build it was not signed for.
    for (const QByteArray &bytes : {QByteArray("installer 1.6.0.0"), QByteArray("installer 1.5.0.1")}) {
        writeFile(package, bytes);
        m_log.clear();
        m_dialogs = ScriptedDialogs();
        EXPECT_FALSE(acnPostVersionExecute(QStringLiteral("1.6.0.0"))) << bytes.constData();
        // Each refusal shows "failed to put" and leaves both server files as they were.
        EXPECT_EQ(m_dialogs.messages, QStringList{QStringLiteral("failed to put")});
        EXPECT_EQ(m_log.lines().last(), Rule);
        EXPECT_EQ(s_peer->readFile(QStringLiteral("TolvarVersion.txt")), QByteArray("1.5.0.1\r\n"));
        EXPECT_EQ(s_peer->readFile(QStringLiteral("setupTolvar.exe")), QByteArray("installer 1.5.0.1"));
    }
}

} // namespace
