#pragma once

// Rows of the contact log (SPOTS) and the names list for the tests of the exports and of the
// SOTA log window.
#include "database/Db.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

struct LoggedContact
{
    const char *sdate; // UTC, "yyyy-MM-dd HH:mm:ss"
    const char *freq;  // null: NULL
    const char *mode, *dxcall, *wwff, *pota, *comment;
    int qsolog = 1;
};

inline QDateTime utcTime(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

inline QVariant textOrNull(const char *text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant(QMetaType(QMetaType::QString));
}

// Answers the new row's ID.
inline qint64 insertContact(const QSqlDatabase &db, const LoggedContact &c)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SPOTS (SDATE, FREQ, MODE, DXCALL, WWFFID, POTAID, SCOMMENT, QRP, WWFF, "
                                 "POTA, QSOLOG) VALUES (:SDATE, :FREQ, :MODE, :DXCALL, :WWFFID, :POTAID, :SCOMMENT, "
                                 "0, 0, 0, :QSOLOG) RETURNING ID"));
    const QDateTime t = utcTime(c.sdate);
    q.bind(QStringLiteral("SDATE"), QDateTime(t.date(), t.time()))
        .bind(QStringLiteral("FREQ"), textOrNull(c.freq))
        .bind(QStringLiteral("MODE"), textOrNull(c.mode))
        .bind(QStringLiteral("DXCALL"), textOrNull(c.dxcall))
        .bind(QStringLiteral("WWFFID"), textOrNull(c.wwff))
        .bind(QStringLiteral("POTAID"), textOrNull(c.pota))
        .bind(QStringLiteral("SCOMMENT"), textOrNull(c.comment))
        .bind(QStringLiteral("QSOLOG"), c.qsolog);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

inline void insertName(const QSqlDatabase &db, const char *call, const char *name)
{
    DbQuery q(db, QStringLiteral("INSERT INTO LUNAMES (CALLSIGN, FNAME) VALUES (:CALLSIGN, :FNAME)"));
    q.bind(QStringLiteral("CALLSIGN"), QString::fromUtf8(call)).bind(QStringLiteral("FNAME"), textOrNull(name));
    q.exec();
}

// How many rows of SPOTS match a condition (fixed text of the test).
inline int countSpots(const QSqlDatabase &db, const char *where)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM SPOTS WHERE ") + QString::fromLatin1(where));
    q.exec();
    return q.next() ? q.value(0).toInt() : -1;
}
