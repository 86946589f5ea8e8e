/*
 * Reads a park's header fields and its rich-text note through ParkStore, sorts stored note bytes
 * into Empty, Html or Legacy, and writes or clears the note. readNote passes stored bytes to
 * decode, and gives an Empty note when the store returns none. writeNote stores NULL for blank
 * text.
 */
#include "reference/ParkNotes.h"

#include "stores/ParkNotesStore.h"

#include <QStringDecoder>

namespace ParkNotes {

ParkHeader readPark(const QSqlDatabase &db, qint64 parkId)
{
    ParkHeader h;
    const std::optional<ParkStore::ParkHeaderRow> row = ParkStore::parkHeader(db, parkId);
    // An unknown park gives a header with found false and every other field at its default.
    if (!row)
        return h;
    h.found = true;
    h.id = row->id;
    h.pname = row->pname;
    h.wwffId = row->wwffId;
    h.potaId = row->potaId;
    h.locationName = row->locationName;
    h.entityId = row->entityId;
    h.entityName = row->entityName;
    h.pnotes = row->pnotes;
    return h;
}

Note decode(const QByteArray &stored)
{
    Note note;
    // Bytes that are only whitespace count as no note, the same as a missing one.
    if (stored.trimmed().isEmpty())
        return note;
    // A stateless decoder reports invalid UTF-8 through hasError, so bytes that are not valid
    // UTF-8 are Legacy even when they begin with an html tag.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(stored);
    // Only the first 64 characters after trimming are checked, lower-cased, so a leading
    // "<!DOCTYPE HTML" matches too.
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
    const std::optional<QByteArray> stored = ParkStore::parkNote(db, parkId);
    if (!stored)
        return {};
    return decode(*stored);
}

void writeNote(const QSqlDatabase &db, qint64 parkId, const QString &html)
{
    // Whitespace-only text is passed as no value rather than as bytes.
    ParkStore::writeParkNote(db, parkId, html.trimmed().isEmpty() ? std::nullopt : std::optional(html.toUtf8()));
}

void clearNote(const QSqlDatabase &db, qint64 parkId)
{
    ParkStore::clearParkNote(db, parkId);
}

} // namespace ParkNotes
