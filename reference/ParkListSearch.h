#pragma once

#include "reference/ParkListStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The park list's text search done in memory. The engine's case-blind CONTAINING costs a few
// microseconds a row, so a search over a large prefix took longer than a keystroke; here the
// prefix's IDs and the ordering's column are read once and put in the list's order, and every text
// typed after is tested against that copy. The copy is kept while this process writes nothing
// to the database (dbWriteCount), and is used only for an embedded database, which no other
// process can write to, and for a list that no flag filter narrows.
class ParkListSearch
{
public:
    struct Found
    {
        QList<qint64> ids;                     // every listed park, in the list's order
        int currentRow = -1;                   // the current park's row; -1: not listed
        std::optional<ParkListKey> currentKey; // its place in the order, when listed
    };

    // The list `s` with the current park's row; unset when the list is not one searched here.
    std::optional<Found> find(const QSqlDatabase &db, const ParkListFilter &s, qint64 currentPark);

    // A text as CONTAINING compares it: each character upper-cased on its own.
    static QString folded(const QString &text);
    // Two stored texts in the engine's order: negative, 0 or positive.
    static int compareStored(QStringView a, QStringView b);

private:
    struct Entry
    {
        QString connection, prefix;
        std::optional<QString> region;
        int ordering = 0;
        quint64 writes = 0;
        std::vector<qint64> ids;
        std::vector<QString> values; // folded; null for a park without a value
        std::vector<QVariant> stored; // as stored, for a park's place in the order
    };
    std::optional<Entry> m_entry;
};
