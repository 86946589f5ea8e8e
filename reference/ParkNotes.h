#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// A park's rich-text note (PNOTESR, HTML as UTF-8) and what the notes window shows beside it.
// Throws DbError.
namespace ParkNotes {

// The park's fields shown over the note, and its plain audit log PNOTES.
struct ParkHeader
{
    bool found = false;
    qint64 id = 0;
    QString pname, wwffId, potaId, locationName, entityId, entityName, pnotes;
};
ParkHeader readPark(const QSqlDatabase &db, qint64 parkId);

enum class NoteKind {
    Empty,  // no note
    Html,   // written by this program
    Legacy, // another editor's own format: shown read-only, never written over
};

struct Note
{
    NoteKind kind = NoteKind::Empty;
    QString html; // for NoteKind::Html
};

// What stored bytes hold.
Note decode(const QByteArray &stored);
Note readNote(const QSqlDatabase &db, qint64 parkId);

// Stores the note; an empty text stores NULL.
void writeNote(const QSqlDatabase &db, qint64 parkId, const QString &html);
// Empties the note at once (PNOTES stays as it is).
void clearNote(const QSqlDatabase &db, qint64 parkId);

} // namespace ParkNotes
