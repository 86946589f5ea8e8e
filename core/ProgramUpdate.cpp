/*
 * Downloads, checks and publishes program updates over the update server. The client reads the
 * server's version file and compares that build with its own. It then downloads the package and
 * its signature, and accepts the package only when the signature verifies over the build text, a
 * newline and the package bytes; after that the desktop opens it. The publisher writes the version
 * file, verifies its local package the same way, and uploads package, signature and version file
 * in that order, each transfer through runTransfer under a LongLoop.
 */
#include "core/ProgramUpdate.h"

#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/UpdateServerNotice.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "platform/NetOffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The separator that closes each update report in the activity log.
const QString Rule = QStringLiteral("-----------------------------");

QString packageName(const TSettings &s)
{
    const QString name = s.srUpdatePackage.trimmed();
    // A blank setting falls back to the default package name.
    return name.isEmpty() ? QStringLiteral("setupTolvar.exe") : name;
}

QString signatureName(const QString &package)
{
    return package + QStringLiteral(".sig");
}

bool readAll(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return true;
}

// The package's size as the server lists it (-1: not given); throws when it is not there.
qint64 listedSize(const UpdateServer &ftp, const QString &package)
{
    // Only a file entry with exactly this name counts, and a folder of the same name is skipped;
    // the size is returned as listed, -1 when the listing gives none.
    for (const FtpEntry &e : ftp.list())
        if (!e.isFolder && e.name == package)
            return e.size;
    throw AppError(QStringLiteral("The update server holds no %1.").arg(package));
}

// Downloads the package and its signature; throws when the package did not arrive whole.
void fetchPackage(const UpdateServer &ftp, const QString &package, qint64 listed, const QString &local,
                  const QString &localSig)
{
    ftp.get(package, local);
    // With no listed size the check is skipped; a file of the wrong size is deleted so it cannot
    // later pass for a package.
    if (listed >= 0 && QFileInfo(local).size() != listed) {
        QFile::remove(local);
        throw AppError(QStringLiteral("The download of %1 is incomplete.").arg(package));
    }
    // A signature left over from an earlier download must not verify this package, so it goes
    // before the new one is fetched; if that fetch fails, the check reports no signature.
    QFile::remove(localSig);
    try {
        ftp.get(signatureName(package), localSig);
    } catch (const std::exception &) {
        // No signature: the package is refused after the download.
    }
}

// The build the server offers (its version file's text, trimmed); the file goes again.
QString offeredBuild(const UpdateServer &ftp, const QString &dataDir)
{
    // The local copy is removed both before and after the transfer, so an older copy is never read
    // as this answer and none is left behind.
    const QString local = QDir(dataDir).filePath(QStringLiteral("TolvarVersion.txt"));
    QFile::remove(local);
    ftp.get(QStringLiteral("TolvarVersion.txt"), local);
    QByteArray text;
    const bool read = readAll(local, text);
    QFile::remove(local);
    if (!read)
        throw AppError(QStringLiteral("The version file of the update server cannot be read."));
    return trimControls(QString::fromLatin1(text));
}

} // namespace

UpdateServerConfig publisherServerConfig(const TSettings &s)
{
    // The publisher uses the clients' server settings, with the publisher's user and
    // PublishPasswordKey as the password key.
    UpdateServerConfig c = updateServerConfig(s);
    c.user = s.srUpdatePublishUser.trimmed();
    c.passwordKey = QString::fromLatin1(PublishPasswordKey);
    return c;
}

namespace {

// `signedData(data)` signed by the key in `publicKeyFile`, `data` the bytes of `path`.
bool verifySignature(const QString &path, const std::function<QByteArray(const QByteArray &)> &signedData,
                     const QString &signatureFile, const QString &publicKeyFile, QString *error)
{
    // Each failure stores its reason when the caller asked for one and returns false.
    auto failWith = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray key, signature, data;
    // The checks stop at the first thing missing, so the reason names it; an empty signature file
    // counts as no signature.
    if (publicKeyFile.trimmed().isEmpty())
        return failWith(QStringLiteral("no public key is set to check updates with"));
    if (!readAll(publicKeyFile, key))
        return failWith(QStringLiteral("the public key %1 cannot be read").arg(publicKeyFile));
    if (!readAll(signatureFile, signature) || signature.isEmpty())
        return failWith(QStringLiteral("the package has no signature"));
    if (!readAll(path, data))
        return failWith(QStringLiteral("the package %1 cannot be read").arg(path));
    // The signature is checked over the transformed bytes, not over the file as stored.
    data = signedData(data);

    // The key is parsed from memory as a PEM public key; the smart pointers free the BIO, key and
    // context on every return path.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(key.constData(), int(key.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!pkey)
        return failWith(QStringLiteral("the public key %1 is not a PEM public key").arg(publicKeyFile));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const int type = EVP_PKEY_get_base_id(pkey.get());
    // Ed25519 and Ed448 sign the message itself and take no digest, so md is null for them; every
    // other key type is checked over SHA-256.
    const EVP_MD *md = (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, pkey.get()) != 1)
        return failWith(QStringLiteral("the signature cannot be checked"));
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                                    size_t(data.size()));
    // Only 1 means a match; 0 and the negative error values are both refused.
    if (ok != 1)
        return failWith(QStringLiteral("the signature does not match"));
    return true;
}

} // namespace

bool verifyFileSignature(const QString &path, const QString &signatureFile, const QString &publicKeyFile,
                         QString *error)
{
    // The identity transform: the signature covers the file's bytes alone.
    return verifySignature(
        path, [](const QByteArray &data) { return data; }, signatureFile, publicKeyFile, error);
}

QByteArray signedUpdateBytes(const QString &build, const QByteArray &package)
{
    // Build "1234" and package bytes P give "1234\n" followed by P, so a signature holds only for
    // the build it was made for, and a package cannot pass under another build number.
    return build.toUtf8() + '\n' + package;
}

bool verifyUpdateSignature(const QString &packagePath, const QString &build, const QString &signatureFile,
                           const QString &publicKeyFile, QString *error)
{
    return verifySignature(
        packagePath, [&build](const QByteArray &data) { return signedUpdateBytes(build, data); }, signatureFile,
        publicKeyFile, error);
}

QString WriteVersionFile(const QString &dataDir, const QString &build)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("TolvarVersion.txt"));
    // The build is saved with a CRLF in one atomic save, and the caller gets the path to upload.
    saveFileAtomically(path, build.toUtf8() + "\r\n");
    return path;
}

UpdateDownload acnDownloadUpdateExecute(const std::function<void()> &clearLog)
{
    const TSettings &s = settings();
    const UpdateServerConfig config = updateServerConfig(s);
    const QString consequence = QStringLiteral("no program update can be downloaded");
    // Missing server settings stop the download here, before any transfer is tried or any log is
    // cleared.
    if (const UpdateServer::Gap gap = UpdateServer::gapOf(config); gap != UpdateServer::Gap::None) {
        showNoUpdateServer(gap, consequence);
        return UpdateDownload::Failed;
    }
    const QString package = packageName(s);
    // The name comes from the settings and becomes a file in the data folder, so a name that
    // isSafeFileName refuses stops here.
    if (!isSafeFileName(package)) {
        activityLog().append(QStringLiteral("The update package name \"%1\" is not allowed.").arg(package));
        return UpdateDownload::Failed;
    }
    const QString local = QDir(s.srDataDir).filePath(package);
    const QString localSig = QDir(s.srDataDir).filePath(signatureName(package));
    const QString own = trimControls(programBuildNumber());
    const UpdateServer ftp(config);

    // What the server offers decides the question: "This version is current" only when the
    // server says so now, never after a check that did not happen or did not get through.
    QString offered, failure;
    try {
        // The window keeps painting during the transfers; the commands that could collide wait.
        LongLoop busy;
        // A server that is not configured is treated like the earlier gap check; any other failure
        // is kept in failure and reported only after the log is cleared.
        offered = runTransfer([&] { return offeredBuild(ftp, s.srDataDir); });
    } catch (const ServiceNotConfigured &) {
        showNoUpdateServer(UpdateServer::gapOf(config), consequence);
        return UpdateDownload::Failed;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // compareBuilds gives no value when the two builds cannot be ordered, and a failed check gives
    // none either, so neither case reaches the current-version question.
    const std::optional<int> order = failure.isEmpty() ? compareBuilds(offered, own) : std::nullopt;
    const bool ordered = order.has_value();
    const int newer = order.value_or(0); // > 0: newer than this build; 0: this build
    // Equal builds ask before reinstalling. Cancel ends with nothing logged; any other answer goes
    // on to download the same build.
    if (ordered && newer == 0) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Current Version"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("This version is current.... "), QString(),
             QStringLiteral("Do you still wish to download and run the install?     ")});
        if (answer == ModalResult::mrCancel)
            return UpdateDownload::Cancelled;
    }
    // The log is cleared only once the user has chosen to go on, so a cancelled question leaves
    // the previous log as it was.
    if (clearLog)
        clearLog();
    activityLog().append(QStringLiteral("Connecting...."));
    if (!failure.isEmpty()) {
        activityLog().append({QStringLiteral("Download failed..."), failure, Rule});
        return UpdateDownload::Failed;
    }
    // Never back to an older build, whatever the server holds; the same one may be reinstalled.
    if (!ordered || newer < 0) {
        // A build that cannot be ranked is refused as well, with the offered text shown in the
        // log.
        activityLog().append({QStringLiteral("The update was refused: the server offers build \"%1\", %2.")
                                  .arg(offered, ordered ? QStringLiteral("older than this build ") + own
                                                      : QStringLiteral("which is no build number")),
                              Rule});
        return UpdateDownload::Refused;
    }
    try {
        LongLoop busy;
        // The listed size is read first, so a package missing from the listing throws before
        // anything is downloaded.
        const qint64 listed = runTransfer([&] { return listedSize(ftp, package); });
        activityLog().append(QStringLiteral("Downloading....."));
        runTransfer([&] { fetchPackage(ftp, package, listed, local, localSig); });
        activityLog().append(QStringLiteral("Finished...."));
    } catch (const std::exception &e) {
        activityLog().append({QStringLiteral("Download failed..."), QString::fromUtf8(e.what()), Rule});
        return UpdateDownload::Failed;
    }

    QString why;
    // The signature is checked against the offered build, the one it must name, so a package
    // signed for another build fails here.
    if (!verifyUpdateSignature(local, offered, localSig, s.srUpdatePublicKeyFile, &why)) {
        // Never offered to the desktop: it could be anything.
        QFile::remove(local);
        QFile::remove(localSig);
        activityLog().append({QStringLiteral("The update was refused: ") + why + QLatin1Char('.'), Rule});
        return UpdateDownload::Refused;
    }

    const int answer = sharedMessageDialog().show(
        QStringLiteral("Run Setup"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("Confirm to Exit now and run the setup....      "), QString(),
         QStringLiteral("Refer to Help File - Version History Topic for information about this update.     ")});
    if (answer == ModalResult::mrOk) {
        // The program ends only once the desktop has taken the package.
        if (urlOpener().openUrl(QUrl::fromLocalFile(local)))
            return UpdateDownload::RunSetup;
        // A package the desktop will not open stays in the data folder, and the run ends as
        // declined.
        activityLog().append(QStringLiteral("No program of this desktop could open the update package: ") + local);
    }
    // Cancel, the close box and a package the desktop refused all end as Declined.
    activityLog().append({QStringLiteral("Continuing without update..."), Rule});
    return UpdateDownload::Declined;
}

bool acnPostVersionExecute(const QString &build)
{
    const TSettings &s = settings();
    // The version file is written before the account check, so it exists locally even when
    // publishing stops there.
    const QString versionFile = WriteVersionFile(s.srDataDir, build);
    const UpdateServerConfig config = publisherServerConfig(s);
    // Without the publisher's user nothing is uploaded; this throw goes to the caller, not to the
    // failure message below.
    if (config.user.isEmpty())
        throw AppError(QStringLiteral("Publishing a version needs the publisher's account."));
    UpdateServer ftp(config);
    activityLog().append(QStringLiteral("Connecting....."));
    // busy lasts until the function returns, so it covers every upload below.
    LongLoop busy;
    runTransfer([&] { ftp.changeFolder(QStringLiteral(".")); }); // a refused connection goes to the caller

    const QString package = packageName(s);
    const QString folder = s.srUpdatePackageFolder;
    try {
        if (!isSafeFileName(package))
            throw AppError(QStringLiteral("The update package name \"%1\" is not allowed.").arg(package));
        const QString localPackage = QDir(folder).filePath(package);
        const QString localSig = QDir(folder).filePath(signatureName(package));
        QString why;
        // The local package must verify against the trimmed build, the way clients check it
        // against the version file's trimmed text, so a package they would refuse is never sent.
        if (!verifyUpdateSignature(localPackage, trimControls(build), localSig, s.srUpdatePublicKeyFile, &why))
            throw AppError(why);
        // Clients read the version file first: it goes last, once the package is complete.
        activityLog().append(QStringLiteral("Uploading setup file....."));
        runTransfer([&] {
            ftp.put(localPackage, package);
            ftp.put(localSig, signatureName(package));
        });
        activityLog().append(QStringLiteral("Uploading Version....."));
        runTransfer([&] { ftp.put(versionFile, QStringLiteral("TolvarVersion.txt")); });
    } catch (const std::exception &e) {
        // Any failure in the block (a refused name, a bad signature or a transfer error) is logged
        // with its text and answered with one message; the version file has already been written
        // locally.
        activityLog().append({QString::fromUtf8(e.what()), Rule});
        dialogs().showMessage(QStringLiteral("failed to put"));
        return false;
    }
    activityLog().append({QStringLiteral("Upload complete....."), Rule});
    dialogs().showMessage(QStringLiteral("Posted Build: ") + build);
    return true;
}
