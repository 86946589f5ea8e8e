// tolvar-mkdb: creates a database at a chosen schema version (for fixtures and new installs).
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvar-mkdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates a Tolvar Converter database at a schema version "
                                                    "(16 or 20 to 26)."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("Create the database on this server (host or host/port)."),
                                          QStringLiteral("host/port"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Owner of the new database (default %1).")
                                            .arg(QString::fromLatin1(kDefaultDatabaseOwner)),
                                        QStringLiteral("name"), QString::fromLatin1(kDefaultDatabaseOwner));
    const QCommandLineOption passwordEnvOption(QStringLiteral("password-env"),
                                               QStringLiteral("Read the owner's password from this environment variable."),
                                               QStringLiteral("VAR"));
    parser.addOption(serverOption);
    parser.addOption(userOption);
    parser.addOption(passwordEnvOption);
    parser.addPositionalArgument(QStringLiteral("database-file"), QStringLiteral("The database file to create."));
    parser.addPositionalArgument(QStringLiteral("version"), QStringLiteral("Schema version: 16 or 20 to 26."));
    // process() handles --help itself, and it also handles options it does not recognise; in both
    // cases the program ends there.
    parser.process(app);

    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    // Exit code 2 marks every usage error below; 3 means the file already exists, 1 means creation
    // failed and 0 means success.
    if (args.size() != 2) {
        err << "usage: tolvar-mkdb [--server host/port] [--user NAME] [--password-env VAR] <database-file> <version>\n";
        return 2;
    }
    bool ok = false;
    const int version = args.at(1).toInt(&ok);
    // A version is accepted only if it parses as an integer and is either exactly 16 or lies from
    // 20 to kCurrentSchemaVersion. For example, "19", "abc" and any number above
    // kCurrentSchemaVersion are rejected.
    if (!ok || (version != 16 && (version < 20 || version > kCurrentSchemaVersion))) {
        err << "tolvar-mkdb: version must be 16 or 20 to " << kCurrentSchemaVersion << ", not \"" << args.at(1) << "\"\n";
        return 2;
    }

    DbParams params;
    params.path = args.at(0);
    params.server = parser.value(serverOption);
    params.user = parser.value(userOption);
    // The password is taken from the named environment variable, so it never appears among the
    // arguments. The check is for presence only: a variable that is set but empty is accepted and
    // gives an empty password.
    if (parser.isSet(passwordEnvOption)) {
        const QByteArray name = parser.value(passwordEnvOption).toLocal8Bit();
        if (!qEnvironmentVariableIsSet(name.constData())) {
            err << "tolvar-mkdb: the environment variable " << parser.value(passwordEnvOption) << " is not set\n";
            return 2;
        }
        params.password = qEnvironmentVariable(name.constData());
    }
    if (params.server.isEmpty()) {
        // The embedded engine sees the same file system: keep the path absolute.
        params.path = QFileInfo(params.path).absoluteFilePath();
    }
    // The existence check runs on the local file system. With --server it sees the path as given,
    // which may be relative and may name a file on another host.
    if (QFileInfo::exists(params.path)) {
        err << "tolvar-mkdb: " << params.path << " already exists; it is not overwritten\n";
        return 3;
    }

    // Only a DbError is caught and reported, with exit code 1. The success message is printed only
    // when createDatabaseAtVersion returned normally.
    try {
        createDatabaseAtVersion(params, version);
    } catch (const DbError &e) {
        err << "tolvar-mkdb: could not create " << params.path << ":\n" << e.message() << "\n";
        return 1;
    }
    QTextStream(stdout) << "Created " << params.path << " at schema version " << version << "\n";
    return 0;
}
