#include "dmLocal.h"

#include "ActivityLog.h"
#include "AppException.h"
#include "Db.h"
#include "DbCreate.h"
#include "Errors.h"
#include "Reg.h"
#include "vexaConst.h"

#include <QDir>
#include <QHostInfo>
#include <QSqlQuery>

TdmLocalStore *dmLocalStore = nullptr;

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
    s.bmStartupDone = true;

    disconnectDatabase();
    DoVersionCheck();
    if (mrlCancel)
        return;

    try {
        openDatabase(QString::fromLatin1(kMainConnection), mainDbParams());
    } catch (const AppError &) {
        dialogs().showMessage(QStringLiteral("Startup: Resource unload incomplete\nplease try again"));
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
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(kVersionConnection), false);
    DbQuery q(db, QStringLiteral("SELECT DBVERSION FROM CUSTID WHERE ID=1"));
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

namespace {
struct LadderStep
{
    int version;
    TMsgDlgType type;
    QString yesCaption;
};
} // namespace

void TdmLocalStore::showUpdateError(const QString &message)
{
    abcMessageDlg1.show(QStringLiteral("Version update Error"), {QStringLiteral("Cancel")}, {TMsgDlgBtn::mbCancel},
                        TMsgDlgType::mtError,
                        {QStringLiteral("The database has not been updated."),
                         QStringLiteral("Please contact support for assistance."),
                         QStringLiteral("Error message: ") + message});
}

void TdmLocalStore::DoVersionCheck()
{
    TSettings &s = settings();
    try {
        openDatabase(QString::fromLatin1(kVersionConnection), versionDbParams());
        s.imVerNo = readDbVersion();
    } catch (const AppError &) {
        // A file that is missing, not a database, or not one of ours.
        disconnectDatabase();
        dialogs().showMessage(QStringLiteral("Version Check: Resource unload incomplete\nplease try again"));
        endStartup();
        return;
    }

    static const LadderStep steps[] = {
        {16, TMsgDlgType::mtWarning, QStringLiteral("Yes")}, {20, TMsgDlgType::mtWarning, QStringLiteral("Yes")},
        {21, TMsgDlgType::mtError, QStringLiteral("Yes")},   {22, TMsgDlgType::mtError, QStringLiteral("Yes")},
        {23, TMsgDlgType::mtError, QStringLiteral("Continue")},
    };
    static const int nextVersion[] = {20, 21, 22, 23, 24};

    for (size_t i = 0; i < std::size(steps); ++i) {
        const LadderStep &step = steps[i];
        int current = 0;
        try {
            current = readDbVersion();
        } catch (const AppError &e) {
            showUpdateError(e.message());
            disconnectDatabase();
            endStartup();
            return;
        }
        if (current != step.version)
            continue;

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
        const int answer = abcMessageDlg1.show(QStringLiteral("Database Version %1").arg(step.version),
                                               {step.yesCaption, QStringLiteral("Cancel")},
                                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, step.type, lines);
        if (answer != ModalResult::mrYes || !DoVersionUpdate(nextVersion[i])) {
            disconnectDatabase();
            endStartup();
            return;
        }
    }
    disconnectDatabase();
}

bool TdmLocalStore::DoVersionUpdate(int targetVersion)
{
    if (targetVersion < 20 || targetVersion > 24)
        return true;
    try {
        const QString name = QString::fromLatin1(kVersionConnection);
        if (!QSqlDatabase::contains(name) || !QSqlDatabase::database(name, false).isOpen())
            openDatabase(name, versionDbParams());
        QSqlDatabase db = QSqlDatabase::database(name, false);
        runUpgradeScript(db, targetVersion);
        settings().imVerNo = targetVersion; // the version actually reached
        return true;
    } catch (const AppError &e) {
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
