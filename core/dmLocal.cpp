#include "core/dmLocal.h"

#include "core/ActivityLog.h"
#include "core/ActivityLogFile.h"
#include "core/AppException.h"
#include "core/Reg.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "database/DbCreate.h"
#include "database/LadderBackup.h"
#include "database/ScriptRunner.h"
#include "platform/Errors.h"
#include "platform/ReadySignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TdmLocalStore *dmLocalStore = nullptr;

namespace {
// One line with the Firebird status code and text, or the error's own text.
QString startupFailureReason(const AppError &error)
{
    if (const auto *db = dynamic_cast<const DbError *>(&error))
        return QStringLiteral("ISC ERROR CODE:%1 %2").arg(db->iscCode()).arg(db->serverMessage().simplified());
    return error.message().simplified();
}

// Flushes a file or folder to the disk; a rename is only durable once its folder is flushed.
void flushToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("I/O error: cannot open \"%1\": %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const bool ok = ::fsync(fd) == 0;
    const QString error = ok ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (!ok)
        throw AppError(QStringLiteral("I/O error: cannot flush \"%1\": %2").arg(path, error));
}
} // namespace

TdmLocalStore::TdmLocalStore(QObject *parent) : QObject(parent)
{
    setSharedMessageDialog(&abcMessageDlg1);
}

TdmLocalStore::~TdmLocalStore()
{
    disconnectDatabase();
    setSharedMessageDialog(nullptr);
    if (dmLocalStore == this)
        dmLocalStore = nullptr;
}

QString TdmLocalStore::defaultDatabasePath()
{
    return QDir::cleanPath(programFolders().home + QStringLiteral("/tolvar-data/tolvar.fdb"));
}

void TdmLocalStore::applyCommandLine(const QStringList &arguments, QString &path, QString &server, int &local)
{
    for (const QString &param : arguments) {
        const QString prefix = param.left(3).toLower();
        const QString rest = param.mid(3, 255);
        if (prefix == QLatin1String("/d=") && !rest.isEmpty()) {
            path = rest;
        } else if (prefix == QLatin1String("/s=") && !rest.isEmpty()) {
            server = rest;
            local = 0;
        }
    }
}

QString TdmLocalStore::GetComputerNetName()
{
    return QHostInfo::localHostName().left(256);
}

void TdmLocalStore::setUdpTarget(const QString &host, int port)
{
    m_udpHost = host;
    m_udpPort = port;
}

// A true first run (the default database in local mode, and not even its folder exists yet):
// make it at the current version as an installer would. A missing file in an existing folder
// is not a first run: the version check reports it.
// The folder is built under another name beside its place and renamed into it only with the
// whole database inside, detached: a start cut short at any moment leaves either no folder
// (the next start is a first run again) or the finished one.
bool TdmLocalStore::createFirstDatabase()
{
    const TSettings &s = settings();
    if (s.ircpLocal != 1 || s.srPath != defaultDatabasePath())
        return false;
    const QString folder = QFileInfo(s.srPath).absolutePath();
    const QString building = folder + QStringLiteral(".building");
    if (QFileInfo::exists(building) && !QDir(building).removeRecursively()) {
        activityLog().append(QStringLiteral("The folder ") + building +
                             QStringLiteral(" left by an interrupted first start could not be removed."));
        return false;
    }
    if (QFileInfo::exists(folder))
        return false;
    if (!QDir().mkpath(building)) {
        activityLog().append(QStringLiteral("The database folder ") + building + QStringLiteral(" could not be made."));
        return false;
    }
    DbParams params = versionDbParams();
    params.path = building + QLatin1Char('/') + QFileInfo(s.srPath).fileName();
    try {
        createDatabaseAtVersion(params, kCurrentSchemaVersion, true);
        flushToDisk(params.path);
        if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(folder).constData()) != 0)
            throw AppError(QStringLiteral("I/O error: cannot rename \"%1\" to \"%2\": %3")
                               .arg(building, folder, QString::fromLocal8Bit(std::strerror(errno))));
        flushToDisk(QFileInfo(folder).absolutePath());
    } catch (const AppError &e) {
        QDir(building).removeRecursively(); // the next start is a first run again
        if (!dynamic_cast<const ScriptStopped *>(&e))
            activityLog().append(QStringLiteral("The database ") + s.srPath +
                                 QStringLiteral(" could not be created: ") + e.message());
        return false;
    }
    activityLog().append(QStringLiteral("Created the database ") + s.srPath + QStringLiteral(" at version ") +
                         QString::number(kCurrentSchemaVersion) + QLatin1Char('.'));
    return true;
}

void TdmLocalStore::endStartup()
{
    mrlCancel = true;
}

void TdmLocalStore::DataModuleCreate(const QStringList &arguments)
{
    dmLocalStore = this;
    TSettings &s = settings();
    s.uPath = programFolders().home;
    Read_Registry(s);
    setUdpTarget(s.srLogAddress, s.irLogPort);

    // The mail account of this run is always the configured built-in one.
    if (s.srSMTPHost != s.srBuiltInSMTPHost)
        s.srSMTPHost = s.srBuiltInSMTPHost;
    if (s.srSMTPLogin != s.srBuiltInSMTPLogin)
        s.srSMTPLogin = s.srBuiltInSMTPLogin;
    if (s.srSMTPPWord != s.srBuiltInSMTPPWord)
        s.srSMTPPWord = s.srBuiltInSMTPPWord;
    configureCrashReporter(s);

    s.srPath = defaultDatabasePath();
    s.srServer.clear();
    s.ircpLocal = 1;
    applyCommandLine(arguments, s.srPath, s.srServer, s.ircpLocal);
    s.brUseEmbedded = s.ircpLocal == 1;
    createFirstDatabase();
    s.bmStartupDone = true;
    if (scriptStopRequested()) {
        // The process is ending (a termination signal): no ladder, no connection.
        endStartup();
        return;
    }

    disconnectDatabase();
    DoVersionCheck();
    if (mrlCancel)
        return;

    try {
        openDatabase(QString::fromLatin1(kMainConnection), mainDbParams());
    } catch (const AppError &e) {
        if (const auto *db = dynamic_cast<const DbError *>(&e); db && isHeldByAnotherProcess(*db)) {
            failAlreadyRunning(mainDbParams().path);
            return;
        }
        const QString reason = QStringLiteral("Startup: cannot connect to the database \"%1\": %2")
                                   .arg(mainDbParams().path, startupFailureReason(e));
        reportStartupFailure(reason);
        // The user sees why (another copy of the program holds the file, no such file ...).
        dialogs().showMessage(QStringLiteral("Startup: Resource unload incomplete\nplease try again\n") + reason);
        endStartup();
    }
}

DbParams TdmLocalStore::mainDbParams() const
{
    const TSettings &s = settings();
    DbParams p;
    p.path = s.srPath;
    if (s.ircpLocal == 1) {
        p.user = s.srLocalDBUser;
        p.password = s.srLocalDBPassword;
    } else {
        p.server = s.srServer;
        p.user = s.srServerDBUser;
        p.password = s.srServerDBPassword;
    }
    return p;
}

DbParams TdmLocalStore::versionDbParams() const
{
    DbParams p = mainDbParams();
    p.user = settings().srServerDBUser;
    p.password = settings().srServerDBPassword;
    return p;
}

QSqlDatabase TdmLocalStore::IB_Connection1() const
{
    return QSqlDatabase::database(QString::fromLatin1(kMainConnection), false);
}

void TdmLocalStore::disconnectDatabase()
{
    for (const char *name : {kMainConnection, kVersionConnection}) {
        const QString n = QString::fromLatin1(name);
        if (!QSqlDatabase::contains(n))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(n, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(n);
    }
}

int TdmLocalStore::readDbVersion()
{
    return readSchemaVersion(QSqlDatabase::database(QString::fromLatin1(kVersionConnection), false));
}

void TdmLocalStore::reportStartupFailure(const QString &reason)
{
    activityLog().append(reason);
    std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    // No window will show the log of this start: keep it in an activity-log file.
    const QString dir = settings().srDataDir;
    if (dir.isEmpty())
        return;
    QStringList lines = startupActivityLog().lines();
    if (!lines.contains(reason))
        lines << reason;
    try {
        saveActivityLogFile(lines, dir);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

void TdmLocalStore::failVersionCheck(const QString &reason)
{
    disconnectDatabase();
    reportStartupFailure(reason);
    dialogs().showMessage(QStringLiteral("Version Check: Resource unload incomplete\nplease try again\n") + reason);
    endStartup();
}

void TdmLocalStore::failAlreadyRunning(const QString &path)
{
    disconnectDatabase();
    // Nothing is wrong that another try would mend: the other copy is the one to use.
    const QString message = QStringLiteral("Tolvar Converter is already running with this database:\n%1\n"
                                           "Only one copy can use it at a time; this one ends now.")
                                .arg(QDir::toNativeSeparators(path));
    reportStartupFailure(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    dialogs().showMessage(message);
    endStartup();
}

namespace {

struct LadderStep
{
    int version;
    TMsgDlgType type;
    QString yesCaption; // empty: the step runs without a question
};

// The ladder: the versions that are updated, each to the next one listed after it.
const LadderStep kLadderSteps[] = {
    {16, TMsgDlgType::mtWarning, QStringLiteral("Yes")},    {20, TMsgDlgType::mtWarning, QStringLiteral("Yes")},
    {21, TMsgDlgType::mtError, QStringLiteral("Yes")},      {22, TMsgDlgType::mtError, QStringLiteral("Yes")},
    {23, TMsgDlgType::mtError, QStringLiteral("Continue")},
    // Only indexes for the park list: nothing to decide, so nothing is asked.
    {24, TMsgDlgType::mtInformation, QString()},
    {25, TMsgDlgType::mtInformation, QString()},
};
const int kNextVersion[] = {20, 21, 22, 23, 24, 25, 26};
static_assert(std::size(kLadderSteps) == std::size(kNextVersion));

// Asks before a step; true when the user lets it run.
bool confirmLadderStep(TabcMessageDialog &dialog, const LadderStep &step)
{
    QStringList lines;
    if (step.version == 16) {
        lines = {QStringLiteral("The database you are connecting to is a Version 16 database.     "),
                 QStringLiteral("and requires updating."),
                 QString(),
                 QStringLiteral("Failure to update may result in runtime errors"),
                 QString(),
                 QStringLiteral("OK to continue? or Cancel to terminate and exit.")};
    } else {
        lines = {QStringLiteral("The database you are connecting to is a Version %1 database.").arg(step.version),
                 QStringLiteral("and requires updating.")};
    }
    const int answer = dialog.show(QStringLiteral("Database Version %1").arg(step.version),
                                   {step.yesCaption, QStringLiteral("Cancel")},
                                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, step.type, lines);
    return answer == ModalResult::mrYes;
}

} // namespace

void TdmLocalStore::showUpdateError(const QString &message)
{
    abcMessageDlg1.show(QStringLiteral("Version update Error"), {QStringLiteral("Cancel")}, {TMsgDlgBtn::mbCancel},
                        TMsgDlgType::mtError,
                        {QStringLiteral("The database has not been updated."),
                         QStringLiteral("Please contact support for assistance."),
                         QStringLiteral("Error message: ") + message});
}

bool TdmLocalStore::restoreInterruptedLadder(const DbParams &params, LadderBackup &backup)
{
    // An earlier ladder was cut short: start it again from the copy made before it.
    try {
        backup.restore();
    } catch (const AppError &e) {
        failVersionCheck(QStringLiteral("Version Check: the copy of \"%1\" made before an interrupted upgrade "
                                        "cannot be put back: %2")
                             .arg(params.path, startupFailureReason(e)));
        return false;
    }
    m_ladderBackupTaken = true;
    activityLog().append(QStringLiteral("An upgrade of the database \"%1\" was interrupted; the database is back "
                                        "as it was before it.")
                             .arg(params.path));
    return true;
}

bool TdmLocalStore::readStartingVersion(const DbParams &params)
{
    TSettings &s = settings();
    try {
        openDatabase(QString::fromLatin1(kVersionConnection), params);
        s.imVerNo = readDbVersion();
    } catch (const AppError &e) {
        if (const auto *db = dynamic_cast<const DbError *>(&e); db && isHeldByAnotherProcess(*db)) {
            failAlreadyRunning(params.path);
            return false;
        }
        // A file that is missing, not a database, or not one of ours.
        failVersionCheck(QStringLiteral("Version Check: cannot read the version of the database \"%1\": %2")
                             .arg(params.path, startupFailureReason(e)));
        return false;
    }
    if (s.imVerNo <= 0) {
        // Every database of ours holds its version; an empty CUSTID is someone else's.
        failVersionCheck(QStringLiteral("Version Check: \"%1\" is not a Tolvar Converter database (CUSTID holds no "
                                        "version)")
                             .arg(params.path));
        return false;
    }
    m_versionBeforeLadder = s.imVerNo;
    return true;
}

bool TdmLocalStore::endLadder(LadderBackup &backup)
{
    disconnectDatabase();
    if (!m_ladderBackupTaken)
        return true;
    try {
        backup.discard();
    } catch (const AppError &e) {
        // A copy left behind would be put back at the next start over this run's work.
        failVersionCheck(QStringLiteral("Version Check: %1").arg(startupFailureReason(e)));
        return false;
    }
    m_ladderBackupTaken = false;
    return true;
}

bool TdmLocalStore::runLadderStep(size_t i, const DbParams &params, LadderBackup &backup, bool ownFile)
{
    const LadderStep &step = kLadderSteps[i];
    int current = 0;
    try {
        current = readDbVersion();
    } catch (const AppError &e) {
        reportStartupFailure(QStringLiteral("Version update: cannot read the version of the database \"%1\": %2")
                                 .arg(params.path, startupFailureReason(e)));
        showUpdateError(e.message());
        endLadder(backup);
        endStartup();
        return false;
    }
    if (current != step.version)
        return true;

    if (scriptStopRequested()) {
        // The process is ending: the database stays at the whole version it has reached.
        activityLog().append(QStringLiteral("The upgrade of the database \"%1\" stopped at version %2: the program "
                                            "is ending.")
                                 .arg(params.path)
                                 .arg(current));
        endLadder(backup);
        endStartup();
        return false;
    }
    if (!step.yesCaption.isEmpty() && !confirmLadderStep(abcMessageDlg1, step)) {
        // Refused: the steps run so far stay, each one complete.
        endLadder(backup);
        endStartup();
        return false;
    }
    if (ownFile && !m_ladderBackupTaken) {
        disconnectDatabase(); // the file is copied with no attachment open
        try {
            backup.take();
        } catch (const AppError &e) {
            reportStartupFailure(QStringLiteral("Version update: cannot copy the database \"%1\" before updating "
                                                "it: %2")
                                     .arg(params.path, startupFailureReason(e)));
            showUpdateError(e.message());
            endStartup();
            return false;
        }
        m_ladderBackupTaken = true;
    }
    if (!DoVersionUpdate(kNextVersion[i])) {
        endLadder(backup);
        endStartup();
        return false;
    }
    return true;
}

void TdmLocalStore::DoVersionCheck()
{
    const DbParams params = versionDbParams();
    // The embedded engine opens the file itself, so the program can copy it; a server's
    // files are out of reach, and there the steps rely on resuming what they find.
    const bool ownFile = params.server.trimmed().isEmpty();
    LadderBackup backup(params.path);
    m_ladderBackupTaken = false;

    if (ownFile && backup.exists() && !restoreInterruptedLadder(params, backup))
        return;
    if (!readStartingVersion(params))
        return;
    for (size_t i = 0; i < std::size(kLadderSteps); ++i)
        if (!runLadderStep(i, params, backup, ownFile))
            return;
    endLadder(backup);
}

bool TdmLocalStore::DoVersionUpdate(int targetVersion)
{
    if (targetVersion < 20 || targetVersion > kCurrentSchemaVersion)
        return true;
    const QString name = QString::fromLatin1(kVersionConnection);
    try {
        if (!QSqlDatabase::contains(name) || !QSqlDatabase::database(name, false).isOpen())
            openDatabase(name, versionDbParams());
        QSqlDatabase db = QSqlDatabase::database(name, false);
        announceReady(QStringLiteral("ladder step %1").arg(targetVersion));
        runUpgradeScript(db, targetVersion, m_ladderLockTimeout, true);
        settings().imVerNo = targetVersion; // the version actually reached
        return true;
    } catch (const AppError &e) {
        const QString path = versionDbParams().path;
        // A termination signal cut the step short: put the database back to a whole version
        // and end without a question.
        const bool stopped = dynamic_cast<const ScriptStopped *>(&e) != nullptr;
        const QString reason =
            stopped ? QStringLiteral("Version update to %1 of the database \"%2\" stopped: the program is ending.")
                          .arg(targetVersion)
                          .arg(path)
                    : QStringLiteral("Version update to %1 failed on the database \"%2\": %3")
                          .arg(targetVersion)
                          .arg(path, startupFailureReason(e));
        QString outcome;
        if (m_ladderBackupTaken) {
            // The user gets back the file as it was before the ladder.
            disconnectDatabase();
            try {
                LadderBackup(path).restore();
                settings().imVerNo = m_versionBeforeLadder;
                outcome = QStringLiteral("The database \"%1\" is back as it was before the update.").arg(path);
            } catch (const AppError &restoreError) {
                outcome = QStringLiteral("Version update: the copy of \"%1\" made before the update cannot be put "
                                         "back: %2")
                              .arg(path, startupFailureReason(restoreError));
                m_ladderBackupTaken = false; // keep the copy: the next start puts it back
            }
        }
        reportStartupFailure(reason);
        if (!outcome.isEmpty())
            reportStartupFailure(outcome);
        if (!stopped)
            showUpdateError(e.message());
        return false;
    }
}

void TdmLocalStore::openMainConnection()
{
    if (!mainConnection().isOpen())
        openDatabase(QString::fromLatin1(kMainConnection), mainDbParams());
}

QSqlDatabase mainConnection()
{
    return QSqlDatabase::database(QString::fromLatin1(TdmLocalStore::kMainConnection), false);
}
