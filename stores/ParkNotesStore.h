#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// A park's notes, its Y/N flags and the favourites, in the park table TOLVARLINK.

// One favourite park as the Favourites tab lists it; a park with several tally rows comes
// once per row.
struct FavouritePark
{
    qint64 id = 0;
    QString wwff, pota, name, namePota, favourite, state;
    QDate lastActivation; // null: never activated
    std::optional<int> contacts;
};

// The orderings of the favourites, chosen by a column title.
enum class FavouriteOrder { Name, WWFFID, POTAID, State, LastActivation };

namespace ParkStore {

// What the notes window shows over a park's note, and its plain audit log PNOTES.
struct ParkHeaderRow
{
    qint64 id = 0;
    QString pname, wwffId, potaId, locationName, entityId, entityName, pnotes;
};
std::optional<ParkHeaderRow> parkHeader(const QSqlDatabase &db, qint64 id);

// The park's rich-text note PNOTESR as stored; nullopt when there is no such park.
std::optional<QByteArray> parkNote(const QSqlDatabase &db, qint64 id);
// Stores the note; nullopt stores NULL.
void writeParkNote(const QSqlDatabase &db, qint64 id, const std::optional<QByteArray> &note);
// Sets PNOTESR to NULL.
void clearParkNote(const QSqlDatabase &db, qint64 id);

// The four Y/N flags of a park.
enum class ParkFlagColumn { Favourite, Recon, Todo, Active };
// The flag's stored value; empty for NULL or when there is no such park.
QString parkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag);
void writeParkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag, const QString &value);

// ---- Favourites ----------------------------------------------------------------------------

// The favourites (FAVOURITE 'Y') with their tally rows, ordered by the column chosen and then
// by park and tally row.
QList<FavouritePark> favouriteParks(const QSqlDatabase &db, FavouriteOrder order, Qt::SortOrder direction);
// Sets FAVOURITE to 'N'.
void removeFavourite(const QSqlDatabase &db, qint64 id);

} // namespace ParkStore
