/*
 * Gives callers one update-server account reached through a NetClient, with a current folder kept
 * between calls. Every operation builds the account afresh through account(), which reads the
 * password from the secret store and hands it to rememberSecret before anything is sent, so log
 * lines get masked. Paths from callers go through resolve() or fileIn(), which check each name and
 * throw AppError before any network call. changeFolder adopts a folder only after the server has
 * checked it, and list() drops names that could not become local file names.
 */
#include "platform/UpdateServer.h"

#include "platform/SecretStore.h"

UpdateServer::UpdateServer(UpdateServerConfig config)
    : m_config(std::move(config)), m_client(forService(m_config.net, QString::fromLatin1(ServiceName)))
{
}

namespace {

std::optional<QString> passwordOf(const UpdateServerConfig &config)
{
    // An empty passwordKey falls back to PasswordKey; a missing entry becomes an empty string,
    // which rememberSecret ignores.
    std::optional<QString> password = secretStore().read(
        config.passwordKey.isEmpty() ? QString::fromLatin1(UpdateServer::PasswordKey) : config.passwordKey);
    rememberSecret(password.value_or(QString()));
    return password;
}

} // namespace

UpdateServer::Gap UpdateServer::gapOf(const UpdateServerConfig &config)
{
    if (config.host.trimmed().isEmpty())
        return Gap::NoAddress;
    const std::optional<QString> password = passwordOf(config);
    // An empty stored password counts as missing, just as no entry does.
    return password && !password->isEmpty() ? Gap::None : Gap::NoPassword;
}

FtpAccount UpdateServer::account() const
{
    // The password is read, and so remembered for masking, before either check runs.
    const std::optional<QString> password = passwordOf(m_config);
    if (m_config.host.trimmed().isEmpty())
        throw ServiceNotConfigured(QString::fromLatin1(ServiceName), QStringLiteral("no server address is set up."));
    if (!password || password->isEmpty())
        throw ServiceNotConfigured(QString::fromLatin1(ServiceName), QStringLiteral("its password is not set."));
    return {m_config.host, m_config.port, m_config.user, *password};
}

QString UpdateServer::resolve(const QString &path) const
{
    // Example: folder "/updates", path "vk/../nl" gives "/updates/nl". With folder "" and path
    // "..", nothing is left to remove and the result is not absolute, so this throws. From an
    // absolute folder, ".." at "/" stays at "/".
    const bool absolute = path.startsWith(QLatin1Char('/')) || m_folder.startsWith(QLatin1Char('/'));
    QStringList segments;
    if (!path.startsWith(QLatin1Char('/')))
        segments = m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            else if (!absolute)
                throw AppError(QStringLiteral("The folder \"%1\" lies above the update server's start folder.").arg(path));
            continue;
        }
        if (!isSafeFileName(s))
            throw AppError(QStringLiteral("The folder name \"%1\" is not allowed on the update server.").arg(s));
        segments.append(s);
    }
    // An absolute path with no segments left becomes "/".
    return absolute ? QLatin1Char('/') + segments.join(QLatin1Char('/')) : segments.join(QLatin1Char('/'));
}

QString UpdateServer::fileIn(const QString &name) const
{
    if (!isSafeFileName(name))
        throw AppError(QStringLiteral("The file name \"%1\" is not allowed on the update server.").arg(name));
    if (m_folder.isEmpty())
        return name;
    // The folder comes from resolve(), which only ends in "/" for the root, so this yields "/name"
    // there rather than "//name".
    return m_folder.endsWith(QLatin1Char('/')) ? m_folder + name : m_folder + QLatin1Char('/') + name;
}

void UpdateServer::changeFolder(const QString &path)
{
    const QString target = resolve(path);
    m_client.ftpCheckFolder(account(), target);
    // Assigned only after the server check returns, so a failed check leaves the current folder
    // unchanged.
    m_folder = target;
}

QList<FtpEntry> UpdateServer::list() const
{
    QList<FtpEntry> entries = m_client.ftpList(account(), m_folder);
    entries.removeIf([](const FtpEntry &e) {
        // U+FFFD marks bytes that did not decode as text.
        return !isSafeFileName(e.name) || e.name.contains(QChar::ReplacementCharacter);
    });
    return entries;
}

void UpdateServer::get(const QString &name, const QString &localPath) const
{
    m_client.ftpGet(account(), fileIn(name), localPath);
}

void UpdateServer::put(const QString &localPath, const QString &name) const
{
    m_client.ftpPut(account(), localPath, fileIn(name));
}

void UpdateServer::makeFolder(const QString &path) const
{
    m_client.ftpMakeFolder(account(), resolve(path));
}
