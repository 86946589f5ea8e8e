#pragma once

#include "reference/ParkListStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>

#include <future>
#include <optional>
#include <vector>

// The park list's text search done in memory. The engine's case-blind CONTAINING costs a few
// microseconds a row, so a search over a large prefix took longer than a keystroke; here the
// prefix's IDs and the ordering's column are read once and put in the list's order, and every
// text typed after is tested against that copy.
//
// The copy is read on a thread of its own, on a connection of its own, so no key waits for it:
// until it is there, find() says so and the engine answers as before. It is kept while this
// process writes nothing to the database (dbWriteCount), and is used only for an embedded
// database, which no other process can write to, and for a list that no flag filter narrows.
// Main thread; the object waits for a copy still being read when it goes.
class ParkListSearch
{
public:
    struct Found
    {
        QList<qint64> ids;                     // every listed park, in the list's order
        int currentRow = -1;                   // the current park's row; -1: not listed
        std::optional<ParkListKey> currentKey; // its place in the order, when listed
    };

    ParkListSearch() = default;
    ParkListSearch(const ParkListSearch &) = delete;
    ParkListSearch &operator=(const ParkListSearch &) = delete;
    ~ParkListSearch();

    // The list `s` with the current park's row. Unset when the list is not one searched here,
    // or while its copy is still being read (the read starts here when needed).
    std::optional<Found> find(const QSqlDatabase &db, const ParkListFilter &s, qint64 currentPark);
    // Starts reading the copy for the list `s` if it is one searched here and has none, so that
    // the first key finds it.
    void prepare(const QSqlDatabase &db, const ParkListFilter &s);
    // Waits for a copy still being read (tests, benches).
    void waitForCopy();

    // A text as CONTAINING compares it: each character upper-cased on its own.
    static QString upperCased(const QString &text);
    // Two stored texts in the engine's order: negative, 0 or positive.
    static int compareStored(QStringView a, QStringView b);

private:
    struct Key
    {
        QString connection, prefix;
        std::optional<QString> region;
        int ordering = 0;
        bool operator==(const Key &) const = default;
    };
    struct Entry
    {
        Key key;
        quint64 writes = 0;
        std::vector<qint64> ids;
        std::vector<QString> values;  // upper-cased; null for a park without a value
        std::vector<QVariant> stored; // as stored, for a park's place in the order
    };
    static std::optional<Entry> readCopy(const ParkListFilter &s, Key key, quint64 writes);
    // Takes a copy that has been read.
    void collect(bool wait);
    // The copy for `s` is there; when it is not, its read is started.
    bool copyReady(const QSqlDatabase &db, const ParkListFilter &s);

    std::optional<Entry> m_entry;
    std::future<std::optional<Entry>> m_reading;
};
