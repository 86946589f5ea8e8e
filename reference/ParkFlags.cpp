#include "reference/ParkFlags.h"

#include "core/ShellLoop.h"
#include "database/Db.h"

const ParkFlagInfo &parkFlagInfo(ParkFlag flag)
{
    static const ParkFlagInfo kFlags[] = {
        {"FAVOURITE", "Toggle favourite - multiple", "UPDATE TOLVARLINK SET FAVOURITE=:FAV WHERE ID=:ID", "FAV"},
        {"RECON", "Toggle Reconciliation - multiple", "UPDATE TOLVARLINK SET RECON=:RECON WHERE ID=:ID", "RECON"},
        {"TODO", "Toggle action/todo - multiple", "UPDATE TOLVARLINK SET TODO=:TODO WHERE ID=:ID", "TODO"},
        {"PACTIVE", "Toggle Active - multiple", "UPDATE TOLVARLINK SET PACTIVE=:PACTIVE WHERE ID=:ID", "PACTIVE"},
    };
    return kFlags[int(flag)];
}

QString toggledFlag(const QString &value)
{
    return value == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y");
}

QString toggleParkFlag(const QSqlDatabase &db, qint64 id, ParkFlag flag)
{
    const ParkFlagInfo &info = parkFlagInfo(flag);
    // The column name comes from the fixed table above.
    DbQuery read(db, QStringLiteral("SELECT %1 FROM TOLVARLINK WHERE ID=:ID").arg(QString::fromLatin1(info.column)));
    read.bind(QStringLiteral("ID"), id);
    read.exec();
    const QString value = toggledFlag(read.next() ? read.value(0).toString() : QString());
    read.finish();
    DbQuery write(db, QString::fromLatin1(info.statement));
    write.bind(QString::fromLatin1(info.parameter), value);
    write.bind(QStringLiteral("ID"), id);
    write.exec();
    return value;
}

int toggleParkFlags(const QSqlDatabase &db, const QList<qint64> &ids, ParkFlag flag)
{
    longLoopHost().clearStop();
    LongLoop loop;
    int toggled = 0;
    for (qint64 id : ids) {
        if (loop.pump())
            break;
        toggleParkFlag(db, id, flag);
        ++toggled;
    }
    return toggled;
}
