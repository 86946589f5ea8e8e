#pragma once

#include "reference/ParkListSearch.h"
#include "reference/ParkListStore.h"
#include "stores/ParkStore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

class ParkFilters;
class QTimer;
struct TSettings;

// The parks of one prefix (optionally one region) of TOLVARLINK, as the park list shows them.
// Rows are read a page at a time as the view asks for them; the row count is a query of its
// own. The statements are ParkListStore's; the model says what it lists (ParkListFilter).
//
// Edits wait in the model until "Save" writes them in one short transaction, or "Cancel" drops
// them; the shared connection never holds a transaction across user actions, so other
// commands commit their own work and no Cancel undoes it. A new park is stored at once and
// removed again by "Cancel". Deletes and the other commands commit at once, leaving pending
// edits pending. Main thread only.
class ParkListQuery : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The grid's columns; the ID is hidden.
    enum Column { ID, WWFFID, POTAID, PNAME, GRIDSQUARE, LATITUDE, LONGITUDE, REGION, ColumnCount };
    static constexpr int kPageSize = 200;
    static constexpr int kInitialOrdering = 3; // by name, ascending
    // Lists that a search text or a filter narrows to at most this many rows are read as their
    // IDs in order, once per refresh, and
    // their pages by the IDs, in smaller pages (each row brings its activity counts).
    static constexpr int kIdListLimit = 5000;
    static constexpr int kIdPageSize = 50;
    // A text typed on from a list of at most this many rows tests those rows alone; Firebird
    // tests an IN list value by value on every row it reads, so a longer one costs more than
    // a pass over the prefix.
    static constexpr int kNarrowLimit = 100;

    ParkListQuery(QSqlDatabase db, TSettings &settings, ParkFilters &filters, QObject *parent = nullptr);
    ~ParkListQuery() override;

    // The master row: the prefix always, the region while the region filter is on.
    void setMaster(const QString &prefix, const QString &region);
    const QString &prefix() const { return m_prefix; }
    const QString &region() const { return m_region; }

    void open();
    // Keeps `currentId` in irLastTolva for the next opening.
    void close(qint64 currentId);
    bool isOpen() const { return m_open; }

    // Prepares the statement again (filters, search setting) and reads the rows afresh.
    void refresh();

    // Ordering item: 1..6, negative for descending.
    int ordering() const { return m_ordering; }
    void setOrdering(int item);
    // A click on a column title: orders by it, or reverses the order when it already does.
    // False for a column without an ordering item.
    bool orderByColumn(int column);
    static int orderingItemOfColumn(int column); // 0: none
    static QString orderingCaption(int item);    // the combo box's item text

    // The search box. Applied text filters the rows while the search is active.
    bool searchActive() const;
    void setSearchActive(bool on);
    // Characters from which typing refines the list for the current ordering; 0 for none.
    int refineLength() const;
    // Typing refines the list for text columns, not for latitude and longitude.
    bool autoRefine() const;
    // A change of the box's text: applies it when typing refines and it is long enough.
    // True when the list was read again.
    bool searchTextTyped(const QString &text);
    // A keystroke in the box: the text is taken as searchTextTyped takes it as soon as the
    // event loop runs again, so keystrokes that came before it read the list once, with the
    // last text, and a newer key replaces a text still waiting.
    void searchTextEdited(const QString &text);
    bool searchTextWaiting() const;
    // Enter: applies the text at once (a text still waiting for the pause is dropped).
    void applySearchText(const QString &text);
    // The text applied to the current ordering's column (each column keeps its own).
    QString appliedSearchText() const { return m_searchTexts.value(std::abs(m_ordering)); }

    // What the list shows now, as the store reads it.
    ParkListFilter listFilter() const;
    // The statements as prepared (for the count, the rows, the IDs in order).
    QString whereClause() const;
    QString orderClause() const;
    QString selectSql() const;

    // The rows' count, read with the rows (and with the current park's row).
    int totalCount() const { return m_count; }
    // A row, read with its page if needed; null past the end.
    const ParkRow *row(int index) const;
    // The row of a park in the current order, or -1 when it is not listed.
    int rowOfId(qint64 id) const;
    // The park the view is on: each read of the rows finds its row in the same pass as the
    // count, and rowOfId gives it from there until the next read. 0: none.
    void setCurrentPark(qint64 id);
    // The longest list read as its IDs in order (0: none; longer lists walk the ordering's
    // index a page at a time). Takes effect at the next read of the rows.
    void setIdListLimit(int limit) { m_idListLimit = limit; }
    // The rows were read as their IDs in order.
    bool listedById() const { return m_listed.has_value(); }
    // Off: every search is the engine's own, as before the copy in memory (benches' reference).
    void setSearchInMemory(bool on) { m_searchInMemory = on; }
    // Waits for the search's copy of the names still being read (tests, benches).
    void waitForSearchCopy() { m_search.waitForCopy(); }

    // A new park of the master prefix and region, stored until "Cancel"; its ID.
    qint64 insertPark();
    // Deletes one park, or several in one transaction, and commits; the number deleted.
    int deleteParks(const QList<qint64> &ids);
    // "Clear Note", "Clear/Reset Spots", "Clear/Reset Contact Log": run, commit, read again.
    void clearNote(qint64 id);
    void clearSpots();
    void clearContactLog();

    // Stores what is pending (edits, new rows) and reads the rows again. On a failure nothing
    // is stored and the edits stay pending. An edit whose park is no longer there is dropped
    // and named in the activity log and in a message (reference and column).
    void commitAndRefresh();
    // Drops what is pending: the edits, and the parks inserted since the last Save.
    void cancelAll();
    bool hasPendingWork() const { return !m_edits.isEmpty() || !m_newIds.isEmpty(); }
    bool hasInsertedParks() const { return !m_newIds.isEmpty(); }
    // Runs work in a transaction of its own, commits it and reads the rows again; on any
    // error the transaction is rolled back and the error passed on. Pending edits stay pending.
    void runAndCommit(const std::function<void(QSqlDatabase &)> &work);

    // The question asked before a single delete; empty: none is asked.
    QStringList deletePrompt;
    static QStringList designDeletePrompt();

    QSqlDatabase database() const { return m_db; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After every read of the rows (open, refresh, a new count).
    void rowsReread();
    // The ordering item changed.
    void orderingChanged(int item);

private:
    void reread();
    // The count, the current park's row and, for a short list, its IDs, as the engine reads them;
    // `listed` and `last` are what the read before listed.
    void readFromEngine(const ParkListFilter &s, const std::optional<QList<qint64>> &listed,
                        const std::optional<ParkListFilter> &last);
    // Starts reading the search's copy for the list as it now is (open, ordering, search on).
    void readSearchCopyAhead();
    void saveEdits();
    // Keeps a text still waiting for the pause as its ordering's text, without reading the list.
    void keepWaitingText();

    QSqlDatabase m_db;
    TSettings &m_settings;
    ParkFilters &m_filters;
    QString m_prefix, m_region;
    bool m_open = false;
    struct PendingEdit
    {
        // The park as stored when its first edit came: Save finds it by its ID and references.
        ParkStore::ParkCellsKey key;
        QString name;
        QHash<int, QString> cells; // column -> the text as entered (trimmed)
    };
    // Pending edits by park ID.
    QHash<qint64, PendingEdit> m_edits;
    // How a message names a park: its real references, else its name and ID.
    static QString parkReference(const PendingEdit &park);
    QList<qint64> m_newIds; // parks inserted since the last Save
    int m_ordering = kInitialOrdering;
    QHash<int, QString> m_searchTexts; // by ordering item number
    QTimer *m_typingPause = nullptr;
    QString m_typedText; // waiting for the pause
    int m_count = 0;
    qint64 m_currentPark = 0;
    std::pair<qint64, int> m_knownRow; // a park's ID and its row, from the last read
    std::optional<ParkListKey> m_knownKey; // that park's place in the order
    mutable QHash<int, QList<ParkRow>> m_pages;
    // The place of each read page's last row as stored: the next page's read starts there.
    mutable QHash<int, ParkListKey> m_pageEnds;
    // The place of each read page's first row: the page before is read backwards from there.
    mutable QHash<int, ParkListKey> m_pageStarts;
    int pageSize() const { return m_listed ? kIdPageSize : kPageSize; }
    int m_idListLimit = kIdListLimit;
    // Every listed row's ID in order, for a list no longer than m_idListLimit.
    std::optional<QList<qint64>> m_listed;
    // What the last read listed: a search text that contains its text lists some of its rows.
    std::optional<ParkListFilter> m_lastFilter;
    bool m_textApplied = false; // the read comes from a new search text alone
    mutable ParkListSearch m_search;
    bool m_searchInMemory = true;
};
