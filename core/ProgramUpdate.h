#pragma once

#include "platform/UpdateServer.h"

#include <QString>
#include <functional>

struct TSettings;

// Downloading and publishing the program's update package on the update server.
//
// A downloaded package is handed to the desktop only when it arrived whole (its size as the
// server lists it), the build the server offers it as is not older than the running one,
// and its detached signature ("<package>.sig") verifies, against the public key named in the
// settings, over that build and the package together; it is never run by the program itself.

// The publisher's account: it alone writes the update folder. Its password lives only in
// the keyring under this key.
constexpr const char *PublishPasswordKey = "UpdateServer/PublishPassword";
UpdateServerConfig publisherServerConfig(const TSettings &s);

// True when `signature` is a valid signature of the file at `path` by the key in the PEM
// file `publicKeyFile` (SHA-256 for RSA and EC keys; Ed25519 signs the file itself).
// False on any failure, with the reason in `error`.
bool verifyFileSignature(const QString &path, const QString &signatureFile, const QString &publicKeyFile,
                         QString *error = nullptr);

// What the publisher signs: the build the package is offered as, a line feed, then the
// package's bytes. A signature thus vouches for one package as one build, and an old signed
// package cannot be offered as another build. With openssl:
//   { printf '%s\n' 1.5.0.1; cat setupTolvar.exe; } | openssl dgst -sha256 -sign key.pem -out setupTolvar.exe.sig
QByteArray signedUpdateBytes(const QString &build, const QByteArray &package);
// verifyFileSignature over signedUpdateBytes(build, the package file's bytes).
bool verifyUpdateSignature(const QString &packagePath, const QString &build, const QString &signatureFile,
                           const QString &publicKeyFile, QString *error = nullptr);

// `srDataDir` + "/TolvarVersion.txt" holding `build` as its one line (CR LF).
QString WriteVersionFile(const QString &dataDir, const QString &build);

enum class UpdateDownload { Cancelled, Failed, Refused, Declined, RunSetup };

// "Download Tolvar Update". Asks the server which build it offers first: "Current Version"
// is asked only when that is this build, and nothing when the server could not be asked;
// without an update server, "No Update Server" and nothing else. `clearLog` empties the
// activity log. Downloads the package into the data folder, checks it and asks "Run Setup":
// RunSetup means the package was handed to the desktop and the program must now end. The
// window keeps painting during the transfers.
UpdateDownload acnDownloadUpdateExecute(const std::function<void()> &clearLog = {});

// "Post Current Version": uploads the package, its signature (which must verify for `build`)
// and then the version file holding `build` with the publisher's account. A refused connection throws; a failed upload
// ends with the message "failed to put". True when posted.
bool acnPostVersionExecute(const QString &build);
