#include "reference/ParkNotes.h"

#include "database/Db.h"

#include <QStringDecoder>

namespace ParkNotes {

ParkHeader readPark(const QSqlDatabase &db, qint64 parkId)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNAME, WWFFID, POTAID, LOCATIONNAME, ENTITYID, ENTITYNAME, PNOTES "
                                 "FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), parkId);
    q.exec();
    ParkHeader h;
    if (!q.next())
        return h;
    h.found = true;
    h.id = q.value(0).toLongLong();
    h.pname = q.value(1).toString();
    h.wwffId = q.value(2).toString();
    h.potaId = q.value(3).toString();
    h.locationName = q.value(4).toString();
    h.entityId = q.value(5).toString();
    h.entityName = q.value(6).toString();
    h.pnotes = q.value(7).toString();
    return h;
}

Note decode(const QByteArray &stored)
{
    Note note;
    if (stored.trimmed().isEmpty())
        return note;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(stored);
    const QString head = text.trimmed().left(64).toLower();
    // Only what this program writes is taken as HTML; anything else is left as it is.
    if (!utf8.hasError() && (head.startsWith(QLatin1String("<!doctype html")) || head.startsWith(QLatin1String("<html")))) {
        note.kind = NoteKind::Html;
        note.html = text;
    } else {
        note.kind = NoteKind::Legacy;
    }
    return note;
}

Note readNote(const QSqlDatabase &db, qint64 parkId)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNOTESR FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), parkId);
    q.exec();
    if (!q.next())
        return {};
    return decode(q.value(1).toByteArray());
}

void writeNote(const QSqlDatabase &db, qint64 parkId, const QString &html)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=:PNOTESR WHERE ID=:ID"));
    q.bind(QStringLiteral("PNOTESR"), html.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray))
                                                               : QVariant(html.toUtf8()));
    q.bind(QStringLiteral("ID"), parkId);
    q.exec();
}

void clearNote(const QSqlDatabase &db, qint64 parkId)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=NULL WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), parkId);
    q.exec();
}

} // namespace ParkNotes
