/*
 * Serves the park grid as a Qt table model that reads rows lazily, page by page, for one list
 * filter built from the prefix, region, flag conditions, ordering and search text. Each reread
 * either searches an in-memory copy or asks the database for a count, the current park's row and,
 * for a short enough list, its IDs. Pages are then read from known places such as the current
 * park's key or a neighbouring page's end. Cell edits are held per park and shown over read rows
 * until saved in one transaction or cancelled. Typed text waits on a zero-interval timer.
 */
#include "reference/ParkListQuery.h"

#include "conversion/ParkLookups.h"
#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/ColumnTable.h"
#include "core/DialogService.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/ParkFilters.h"
#include "stores/ParkNotesStore.h"
#include "stores/ParkStore.h"
#include "stores/SpotLogStore.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

using ParkColumn = TableColumn<ParkRow>;

// A column the user edits in place, with its title hint (none when empty).
ParkColumn editableColumn(QString title, std::function<QVariant(const ParkRow &)> value, QString hint = {})
{
    ParkColumn c(std::move(title), std::move(value));
    c.editable = true;
    c.titleTip = std::move(hint);
    return c;
}

// The grid's columns, in the order of ParkListQuery::Column. The hints are one line each.
const std::array<ParkColumn, ParkListQuery::ColumnCount> &parkColumns()
{
    // Built once; the array position is the column number that data(), flags(), headerData() and
    // saveEdits() index with, so the entries must follow the Column enum.
    static const std::array<ParkColumn, ParkListQuery::ColumnCount> columns = {
        ParkColumn(QStringLiteral("ID"), [](const ParkRow &r) { return QVariant(r.id); }),
        editableColumn(
            QStringLiteral("WWFF ID"), [](const ParkRow &r) { return QVariant(r.wwff); },
            QStringLiteral("World Wide Flora & Fauna ID\nred bar=Activated\nblue bar=Hunted")),
        editableColumn(
            QStringLiteral("POTA ID"), [](const ParkRow &r) { return QVariant(r.pota); },
            QStringLiteral("Parks on the Air ID\nred bar=Activated\nblue bar=Hunted")),
        editableColumn(
            QStringLiteral("Name"), [](const ParkRow &r) { return QVariant(r.name); },
            QStringLiteral("Order Flags R to L:\norange bar=Favourite\nblue bar=Reconciliation\n"
                           "red bar=Action Required\ngreen bar=Park Inactive/Delete")),
        editableColumn(
            QStringLiteral("Grid"), [](const ParkRow &r) { return QVariant(r.grid); },
            QStringLiteral("Park Gridsquare\norange bar=Spot Recorded")),
        editableColumn(QStringLiteral("Latitude"),
                       [](const ParkRow &r) { return QVariant(ParkRow::coordinateText(r.latitude)); }),
        editableColumn(QStringLiteral("Longitude"),
                       [](const ParkRow &r) { return QVariant(ParkRow::coordinateText(r.longitude)); }),
        editableColumn(QStringLiteral("Region"), [](const ParkRow &r) { return QVariant(r.region.toUpper()); }),
    };
    return columns;
}

// Each ordering item's grid column and the characters from which typing refines the list.
struct OrderingItem
{
    int column;
    // The least search text length at which typing refines the list; 0 for the coordinate items.
    int refineFrom;
};

// Items 1..6; the index is the item number minus one. Their statements are ParkListStore's.
const OrderingItem kOrdering[] = {
    {ParkListQuery::WWFFID, 1}, {ParkListQuery::POTAID, 2},   {ParkListQuery::PNAME, 3},
    {ParkListQuery::GRIDSQUARE, 2}, {ParkListQuery::LATITUDE, 0}, {ParkListQuery::LONGITUDE, 0},
};
constexpr int kOrderingCount = int(std::size(kOrdering));
// The table must hold exactly as many items as the store has orderings.
static_assert(kOrderingCount == ParkListStore::kOrderingCount);

const OrderingItem &itemOf(int ordering)
{
    // The sign of an ordering gives the direction, so only its absolute value picks the item. A
    // value out of range falls back to the initial ordering's item. For example, -3 gives item 3,
    // index 2: the name column, refining from 3 characters.
    const int n = std::abs(ordering);
    return kOrdering[(n >= 1 && n <= kOrderingCount ? n : ParkListQuery::kInitialOrdering) - 1];
}

QVariant nullIfEmpty(const QString &s)
{
    // An empty text is stored as NULL rather than as an empty string.
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The editable columns: the stored column and its length in characters (0: a number).
struct EditableColumn
{
    int column;
    ParkStore::EditableParkColumn stored;
    // maxChars 0 marks the two coordinate columns, which are checked as numbers and not by length.
    int maxChars;
};
using Stored = ParkStore::EditableParkColumn;
const EditableColumn kEditable[] = {
    {ParkListQuery::WWFFID, Stored::WwffId, ParkStore::kReferenceChars},
    {ParkListQuery::POTAID, Stored::PotaId, ParkStore::kReferenceChars},
    {ParkListQuery::PNAME, Stored::PName, ParkStore::kParkNameChars},
    {ParkListQuery::GRIDSQUARE, Stored::GridSquare, ParkStore::kGridSquareChars},
    {ParkListQuery::LATITUDE, Stored::Latitude, 0},
    {ParkListQuery::LONGITUDE, Stored::Longitude, 0},
    {ParkListQuery::REGION, Stored::Region, ParkStore::kRegionChars},
};

const EditableColumn *editable(int column)
{
    // A linear search; null for columns that cannot be edited, such as ID.
    for (const EditableColumn &c : kEditable)
        if (c.column == column)
            return &c;
    return nullptr;
}

// The value a cell's text is stored as; invalid for a coordinate that is not a number.
QVariant storedValue(int column, const QString &text)
{
    if (column == ParkListQuery::LATITUDE || column == ParkListQuery::LONGITUDE) {
        // An empty coordinate gives a null double, which is still a valid variant and clears the
        // stored value. A text that is not a number gives an invalid variant, which setData
        // refuses.
        if (text.isEmpty())
            return QVariant(QMetaType(QMetaType::Double));
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    return nullIfEmpty(column == ParkListQuery::REGION ? text.toUpper() : text);
}

// Puts an entered text into a row as the list shows it.
void applyEdit(ParkRow &r, int column, const QString &text)
{
    // The text fields take the text as typed, while the coordinates take the parsed value.
    const QVariant v = storedValue(column, text);
    switch (column) {
    case ParkListQuery::WWFFID: r.wwff = text; break;
    case ParkListQuery::POTAID: r.pota = text; break;
    case ParkListQuery::PNAME: r.name = text; break;
    case ParkListQuery::GRIDSQUARE: r.grid = text; break;
    // Both the empty case's null double and the invalid variant test as null, so either leaves the
    // row without a coordinate.
    case ParkListQuery::LATITUDE: r.latitude = v.isNull() ? QVariant() : v; break;
    case ParkListQuery::LONGITUDE: r.longitude = v.isNull() ? QVariant() : v; break;
    // The region is shown upper-cased, as storedValue stores it.
    case ParkListQuery::REGION: r.region = text.toUpper(); break;
    default: break;
    }
}

// Every row `to` lists is among those `from` lists: the same list but for a search text that
// contains the other's (CONTAINING, without regard to case).
bool narrows(const ParkListFilter &from, const ParkListFilter &to)
{
    // For example, a last text "PARK" and a new text "park n" narrow, since "PARK N" contains
    // "PARK". An empty earlier text never counts as narrowing.
    return from.prefix == to.prefix && from.region == to.region && from.conditions == to.conditions &&
           from.ordering == to.ordering && from.searchOn && to.searchOn && !from.searchText.isEmpty() &&
           to.searchText.toUpper().contains(from.searchText.toUpper());
}

} // namespace

ParkListQuery::ParkListQuery(QSqlDatabase db, TSettings &settings, ParkFilters &filters, QObject *parent)
    : QAbstractTableModel(parent), deletePrompt(designDeletePrompt()), m_db(std::move(db)), m_settings(settings),
      m_filters(filters), m_typingPause(new QTimer(this))
{
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(0); // no pause: at once, once the keys already queued are in
    // When the timer fires, the waiting text is taken out and offered to searchTextTyped, which
    // applies it only if it is long enough.
    connect(m_typingPause, &QTimer::timeout, this, [this] { searchTextTyped(std::exchange(m_typedText, {})); });
}

ParkListQuery::~ParkListQuery() = default;

QStringList ParkListQuery::designDeletePrompt()
{
    return {QStringLiteral("You can re-create this park later with Download Option"),
            QStringLiteral("Confirm Delete this Park?")};
}

// The new master takes effect at once only while the list is open; open() reads with whatever was
// set last.
void ParkListQuery::setMaster(const QString &prefix, const QString &region)
{
    m_prefix = prefix;
    m_region = region;
    if (m_open)
        reread();
}

void ParkListQuery::open()
{
    m_open = true;
    // The rows are read before the search copy is prepared, so the first paint does not wait on
    // it.
    reread();
    readSearchCopyAhead();
}

void ParkListQuery::close(qint64 currentId)
{
    if (!m_open)
        return;
    // The current park is remembered in the run's settings before the list is dropped.
    m_settings.irLastTolva = int(currentId);
    m_open = false;
    // A text still waiting on the timer is kept for its ordering item rather than lost.
    keepWaitingText();
    // Every cached page, count, ID list and page boundary is dropped inside one model reset, so
    // the view shows no rows while the list is closed.
    beginResetModel();
    m_pages.clear();
    m_count = 0;
    m_knownRow = {};
    m_knownKey.reset();
    m_listed.reset();
    m_lastFilter.reset();
    m_pageEnds.clear();
    m_pageStarts.clear();
    endResetModel();
}

void ParkListQuery::refresh()
{
    if (m_open)
        reread();
}

void ParkListQuery::reread()
{
    // Every cached page and page boundary belongs to the old filter and is dropped first.
    beginResetModel();
    m_pages.clear();
    m_pageEnds.clear();
    m_pageStarts.clear();
    // The previous ID list and filter are taken out so that readFromEngine can narrow from them.
    // They come back only through a successful read.
    const std::optional<QList<qint64>> listed = std::exchange(m_listed, std::nullopt);
    const std::optional<ParkListFilter> last = std::exchange(m_lastFilter, std::nullopt);
    try {
        const ParkListFilter s = listFilter();
        std::optional<ParkListSearch::Found> found;
        // The in-memory search answers first; when it gives no result, the database is asked.
        if (m_searchInMemory)
            found = m_search.find(m_db, s, m_currentPark);
        if (found) {
            // Searched in memory: the count, the current park's row and, for a short list, its IDs.
            m_count = int(found->ids.size());
            // IDs are kept only for a list of at most m_idListLimit rows, and a limit of 0 or less
            // never keeps them. For example, with a limit of 500, 120 found IDs are kept and rows
            // are read by ID. With 3000 found, only the current park's key is kept for paging.
            if (m_idListLimit > 0 && m_count <= m_idListLimit) {
                m_listed = std::move(found->ids);
                m_knownKey.reset();
            } else {
                m_knownKey = found->currentKey;
            }
            m_knownRow = {m_currentPark, found->currentRow};
        } else {
            readFromEngine(s, listed, last);
        }
        // Set only after a successful read, so a failed read leaves no filter to narrow from.
        m_lastFilter = s;
    } catch (...) {
        // The view must never be left inside a reset.
        m_listed.reset();
        // The catch clears the count and known row as well, so the view, after the reset ends,
        // lists no rows.
        m_count = 0;
        m_knownRow = {};
        m_knownKey.reset();
        endResetModel();
        throw;
    }
    endResetModel();
    // Emitted after the reset has ended, so listeners see the new count and rows.
    emit rowsReread();
}

void ParkListQuery::readFromEngine(const ParkListFilter &s, const std::optional<QList<qint64>> &listed,
                                   const std::optional<ParkListFilter> &last)
{
    // A text typed on from the last one, or back from it, on the same list.
    const bool typed = m_textApplied && last && (narrows(*last, s) || narrows(s, *last));
    // typed holds only during applySearchText's refresh, when the new filter narrows or widens the
    // last one.
    bool idsRead = false, counted = false;
    // A list no search text or filter narrows walks the ordering's index: every row it
    // meets is listed.
    const bool narrowed = (s.searchOn && !s.searchText.isEmpty() && ParkListStore::searchable(s.ordering)) ||
                          !s.conditions.isEmpty();
    // With no ID limit, or on a list that nothing narrows, no IDs are read here; the count and
    // paging by key serve.
    if (m_idListLimit > 0 && narrowed) {
        // A text typed further on an ID list of at most kNarrowLimit rows filters those IDs
        // instead of running the full query. For example, if "PA" listed 200 IDs, typing "PAR"
        // keeps those of the 200 that still match, in the same order.
        if (typed && listed && listed->size() <= kNarrowLimit && narrows(*last, s)) {
            // It keeps some of the listed rows, in the same order.
            m_listed = ParkListStore::narrowedIds(m_db, s, *listed);
            idsRead = true;
        } else if (!(typed && !listed && m_count > m_idListLimit)) {
            // (A text next to one of many rows most likely lists many: counted first.)
            m_listed = ParkListStore::orderedIds(m_db, s, m_idListLimit);
            // idsRead is set even when the store gives no list, so the counting pass below is not
            // run again.
            idsRead = true;
        }
    }
    // Reached when no IDs were asked for: the count comes first with the current park's row, and
    // IDs are read only if the count fits.
    if (!m_listed && !idsRead && m_idListLimit > 0 && narrowed) {
        const ParkListStore::CountAndRow c = ParkListStore::countWithRow(m_db, s, m_currentPark);
        // For example, with a limit of 500, a count of 480 reads the ordered IDs, while a count of
        // 5000 keeps only the count, the row and the key.
        if (c.count <= m_idListLimit)
            m_listed = ParkListStore::orderedIds(m_db, s, m_idListLimit);
        if (!m_listed) {
            m_count = c.count;
            m_knownRow = {m_currentPark, c.row};
            m_knownKey = c.key;
            // counted stops the count from being read a second time below.
            counted = true;
        }
    }
    if (m_listed) {
        // The count and the current park's row come with the IDs.
        m_count = int(m_listed->size());
        m_knownRow = {m_currentPark, m_currentPark ? int(m_listed->indexOf(m_currentPark)) : -1};
        m_knownKey.reset();
    } else if (!counted && m_currentPark) {
        // The current park's row comes with the count, in the same pass.
        const ParkListStore::CountAndRow c = ParkListStore::countWithRow(m_db, s, m_currentPark);
        m_count = c.count;
        m_knownRow = {m_currentPark, c.row};
        m_knownKey = c.key;
    } else if (!counted) {
        // With no current park there is only the count, with no known row or key, so pages are
        // read from their neighbours or from either end.
        m_count = ParkListStore::count(m_db, s);
        m_knownRow = {};
        m_knownKey.reset();
    }
}

void ParkListQuery::readSearchCopyAhead()
{
    // The search's copy of the names is read while the user gets to the search box.
    if (m_open && m_searchInMemory)
        m_search.prepare(m_db, listFilter());
}

void ParkListQuery::setCurrentPark(qint64 id)
{
    // Only stored; it takes effect at the next reread, not on the row already known.
    m_currentPark = id;
}

ParkListFilter ParkListQuery::listFilter() const
{
    ParkListFilter s;
    s.prefix = m_prefix;
    // The region narrows the list only while the region filter is on.
    if (m_filters.regionOn())
        s.region = m_region;
    s.conditions = m_filters.conditions();
    s.ordering = m_ordering;
    s.searchOn = searchActive();
    s.searchText = appliedSearchText();
    return s;
}

QString ParkListQuery::whereClause() const
{
    return ParkListStore::whereClause(listFilter());
}

QString ParkListQuery::orderClause() const
{
    return ParkListStore::orderClause(m_ordering);
}

QString ParkListQuery::selectSql() const
{
    return ParkListStore::selectSql(listFilter());
}

void ParkListQuery::setOrdering(int item)
{
    // An ordering of 0, an item beyond the table or the ordering already in use is ignored. A
    // negative item orders the same column the other way.
    if (item == 0 || std::abs(item) > kOrderingCount || item == m_ordering)
        return;
    // A text typed just before belongs to the ordering it was typed for.
    keepWaitingText();
    m_ordering = item;
    emit orderingChanged(item);
    // refresh() rereads only when the list is open.
    refresh();
    readSearchCopyAhead();
}

int ParkListQuery::orderingItemOfColumn(int column)
{
    // Returns the 1-based item, or 0 for columns without an ordering, such as ID and Region.
    for (int i = 0; i < kOrderingCount; ++i)
        if (kOrdering[i].column == column)
            return i + 1;
    return 0;
}

QString ParkListQuery::orderingCaption(int item)
{
    return ParkListStore::orderingCaption(item);
}

bool ParkListQuery::orderByColumn(int column)
{
    const int item = orderingItemOfColumn(column);
    if (item == 0)
        return false;
    // Choosing the current column again reverses it: with ordering 3 the name column gives -3, and
    // with -3 it gives 3.
    setOrdering(m_ordering == item ? -item : item);
    return true;
}

bool ParkListQuery::searchActive() const
{
    // The search switch lives in the run's settings, so it outlasts the window.
    return m_settings.bmParkSearch;
}

void ParkListQuery::setSearchActive(bool on)
{
    keepWaitingText();
    m_settings.bmParkSearch = on;
    refresh();
    readSearchCopyAhead();
}

int ParkListQuery::refineLength() const
{
    // Comes through itemOf, so an out-of-range ordering gets the initial item's length.
    return itemOf(m_ordering).refineFrom;
}

bool ParkListQuery::autoRefine() const
{
    return ParkListStore::searchable(m_ordering);
}

bool ParkListQuery::searchTextTyped(const QString &text)
{
    // Too short or not refinable: the text is neither applied nor kept, and false tells the caller
    // so. For example, on the name ordering "Mt" is ignored and "Mt " is applied.
    if (!autoRefine() || text.size() < refineLength())
        return false;
    applySearchText(text);
    return true;
}

void ParkListQuery::searchTextEdited(const QString &text)
{
    // Each keystroke restarts the zero-interval timer, so of several queued keys only the last
    // text reaches searchTextTyped.
    m_typedText = text;
    m_typingPause->start();
}

bool ParkListQuery::searchTextWaiting() const
{
    return m_typingPause->isActive();
}

void ParkListQuery::keepWaitingText()
{
    // Stores a waiting text for the current ordering item without rereading; a text too short to
    // refine is dropped.
    if (!m_typingPause->isActive())
        return;
    m_typingPause->stop();
    const QString text = std::exchange(m_typedText, {});
    if (autoRefine() && text.size() >= refineLength())
        m_searchTexts.insert(std::abs(m_ordering), text);
}

void ParkListQuery::applySearchText(const QString &text)
{
    m_typingPause->stop();
    m_typedText.clear();
    // Stored even while search is off, so the text is there when search is turned on.
    m_searchTexts.insert(std::abs(m_ordering), text);
    if (searchActive() && autoRefine()) {
        // m_textApplied marks this refresh as typed, so readFromEngine may narrow from the last
        // list. The scope guard clears it even if refresh throws.
        m_textApplied = true;
        const auto done = qScopeGuard([this] { m_textApplied = false; });
        refresh();
    }
}

const ParkRow *ParkListQuery::row(int index) const
{
    // Null when closed, outside 0..m_count-1, or when a page that was read is shorter than its
    // slot.
    if (!m_open || index < 0 || index >= m_count)
        return nullptr;
    const int size = pageSize();
    const int page = index / size;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        // A page is read from a place already known rather than by counting every row before
        // it: from the current park, from the end of the page before or the start of the page
        // after, or back from the list's end when that is nearer.
        const ParkListFilter s = listFilter();
        const int first = page * size;
        // The current park's row is used as a start only while its key is known; with an ID list
        // it is -1 here.
        const int known = m_knownKey ? m_knownRow.second : -1;
        const auto previous = m_pageEnds.constFind(page - 1);
        const auto next = m_pageStarts.constFind(page + 1);
        ParkListStore::PageEnds ends;
        QList<ParkRow> rows;
        if (m_listed) {
            // With an ID list the page is a slice of IDs read directly, and mid() clips the last
            // page.
            rows = ParkListStore::rowsOfIds(m_db, m_listed->mid(first, size));
        } else if (known == first) {
            // The page starts at the current park's key, flagged true; below, a page started from
            // the previous page's last key is flagged false.
            rows = ParkListStore::page(m_db, s, first, kPageSize, ParkListStore::PageStart{*m_knownKey, true}, &ends);
        } else if (previous != m_pageEnds.constEnd()) {
            rows = ParkListStore::page(m_db, s, first, kPageSize, ParkListStore::PageStart{*previous, false}, &ends);
        } else if (known > first && known < first + kPageSize) {
            // The rows above the current park backwards from it, the rest on from it.
            ParkListStore::PageEnds above, below;
            // For example, with pages of 100 and the current park at row 250 on page 2 (first
            // 200), 50 rows are read back from its key and 200+100-250 = 50 on from it. Each end
            // falls back to the other half's when missing.
            rows = ParkListStore::rowsBefore(m_db, s, *m_knownKey, known - first, &above);
            rows += ParkListStore::page(m_db, s, known, first + kPageSize - known,
                                        ParkListStore::PageStart{*m_knownKey, true}, &below);
            ends = {above.first ? above.first : below.first, below.last ? below.last : above.last};
        } else if (next != m_pageStarts.constEnd()) {
            // The page is read backwards from the start of the page after it.
            rows = ParkListStore::rowsBefore(m_db, s, *next, kPageSize, &ends);
        } else if (m_count - first - kPageSize < first) {
            // Used when fewer rows follow the page than precede it. For example, with a count of
            // 1000, page 8 (first 800) has 1000-800-100 = 100 < 800 rows after it, so it is read
            // back from the end.
            rows = ParkListStore::pageFromEnd(m_db, s, first, kPageSize, m_count, &ends);
        } else {
            rows = ParkListStore::page(m_db, s, first, kPageSize, std::nullopt, &ends);
        }
        // The boundaries are recorded so that the neighbouring pages can start from them.
        if (ends.first)
            m_pageStarts.insert(page, *ends.first);
        if (ends.last)
            m_pageEnds.insert(page, *ends.last);
        for (ParkRow &r : rows) {
            // Pending edits show over the stored values.
            const auto edits = m_edits.constFind(r.id);
            if (edits != m_edits.constEnd())
                for (auto e = edits->cells.constBegin(); e != edits->cells.constEnd(); ++e)
                    applyEdit(r, e.key(), e.value());
        }
        it = m_pages.insert(page, rows);
    }
    const int at = index % size;
    return at < it->size() ? &it->at(at) : nullptr;
}

int ParkListQuery::rowOfId(qint64 id) const
{
    if (!m_open)
        return -1;
    // The row is looked up in order: the known row, the ID list, the in-memory search, and then a
    // counting query. ID 0 never matches the known row or the ID list.
    if (id != 0 && m_knownRow.first == id)
        return m_knownRow.second;
    if (m_listed)
        return id != 0 ? int(m_listed->indexOf(id)) : -1;
    if (m_searchInMemory)
        if (const std::optional<ParkListSearch::Found> found = m_search.find(m_db, listFilter(), id))
            return found->currentRow;
    return ParkListStore::countWithRow(m_db, listFilter(), id).row;
}

void ParkListQuery::runAndCommit(const std::function<void(QSqlDatabase &)> &work)
{
    // The list is reread whether the work succeeds or throws, and an error then goes on to the
    // caller.
    try {
        runInTransaction(m_db, [&] { work(m_db); });
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void ParkListQuery::saveEdits()
{
    QStringList unstored;
    if (!m_edits.isEmpty()) {
        // Every pending park is written in one transaction.
        runInTransaction(m_db, [&] {
            for (auto park = m_edits.constBegin(); park != m_edits.constEnd(); ++park) {
                // Only the edited columns: other commands may have changed the rest meanwhile.
                QList<ParkStore::ParkCellEdit> cells;
                QStringList columns;
                for (const EditableColumn &c : kEditable)
                    if (park->cells.contains(c.column)) {
                        cells.append({c.stored, storedValue(c.column, park->cells.value(c.column))});
                        columns << parkColumns()[c.column].title + QStringLiteral(" \"") +
                                       park->cells.value(c.column) + QLatin1Char('"');
                    }
                // No row matched the key taken at the park's first edit: the edit is reported
                // rather than stored.
                if (ParkStore::updateParkCells(m_db, park->key, cells) == 0)
                    unstored << parkReference(*park) + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
            }
        });
    }
    // Reached only if the transaction did not throw; from then on the inserted parks count as
    // kept, and cancelAll no longer deletes them.
    m_edits.clear();
    m_newIds.clear();
    // Told once the transaction is over: no transaction waits on the user.
    if (!unstored.isEmpty()) {
        // Sorted so that the report and the log list the parks in text order.
        std::sort(unstored.begin(), unstored.end());
        const QString heading = QStringLiteral("Park edits not stored: their parks are no longer in the park list.");
        ActivityLog &log = activityLog();
        log.append(heading);
        for (const QString &line : std::as_const(unstored))
            log.append(QStringLiteral("  Not stored: ") + line);
        dialogs().showMessage(heading + QStringLiteral("\n\n") + unstored.join(QLatin1Char('\n')));
    }
}

QString ParkListQuery::parkReference(const PendingEdit &park)
{
    QStringList refs;
    // For example, POTA "VK-0001" and WWFF "VKFF-0002" give "VK-0001 / VKFF-0002". With no real
    // reference the result is the name followed by the ID, such as "Lake Park (ID 17)".
    for (const QString &ref : {park.key.potaId.trimmed(), park.key.wwffId.trimmed()})
        if (!ref.isEmpty() && !isPlaceholderReference(ref))
            refs << ref;
    if (refs.isEmpty())
        return park.name + QStringLiteral(" (ID ") + QString::number(park.key.id) + QLatin1Char(')');
    return refs.join(QStringLiteral(" / "));
}

void ParkListQuery::commitAndRefresh()
{
    try {
        // saveEdits runs its own transaction; this adds only the reread, on success or failure.
        saveEdits();
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void ParkListQuery::cancelAll()
{
    // Edits are dropped, parks inserted since the last save are deleted in one transaction, and
    // the list is reread.
    m_edits.clear();
    const QList<qint64> added = std::exchange(m_newIds, {});
    if (!added.isEmpty()) {
        runInTransaction(m_db, [&] {
            ParkStore::ParkDeletion deletion(m_db);
            for (qint64 id : added)
                deletion.remove(id);
        });
    }
    refresh();
}

qint64 ParkListQuery::insertPark()
{
    qint64 nParkID = 0;
    runInTransaction(m_db, [&] {
        // The new park gets the list's prefix and region and a name with today's date as
        // dd.MM.yyyy.
        nParkID = ParkStore::addListPark(
            m_db, m_prefix, m_region,
            QStringLiteral("New Park created ") + appClock().now().date().toString(QStringLiteral("dd.MM.yyyy")));
    });
    // Recorded so that cancelAll can delete the park again.
    m_newIds << nParkID;
    refresh();
    return nParkID;
}

int ParkListQuery::deleteParks(const QList<qint64> &ids)
{
    int deleted = 0;
    runAndCommit([&](QSqlDatabase &db) {
        ParkStore::ParkDeletion deletion(db);
        // Only parks that remove() reports as deleted are counted.
        for (qint64 id : ids)
            deleted += deletion.remove(id) ? 1 : 0;
    });
    // Reached only if the deletion did not throw; the deleted parks' pending edits and new-park
    // entries go with them.
    for (qint64 id : ids) {
        m_edits.remove(id);
        m_newIds.removeAll(id);
    }
    return deleted;
}

void ParkListQuery::clearNote(qint64 id)
{
    runAndCommit([id](QSqlDatabase &db) { ParkStore::clearParkNote(db, id); });
}

void ParkListQuery::clearSpots()
{
    // Deletes every spot, not only this list's.
    runAndCommit([](QSqlDatabase &db) { SpotLogStore::deleteAllSpots(db); });
}

void ParkListQuery::clearContactLog()
{
    runAndCommit([](QSqlDatabase &db) { SpotLogStore::deleteAllLoggedContacts(db); });
}

int ParkListQuery::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no rows or columns.
    return parent.isValid() ? 0 : m_count;
}

int ParkListQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ParkListQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount)
        return {};
    // row() reads the page on demand, so painting a cell can run a query.
    const ParkRow *r = row(index.row());
    return r ? parkColumns()[index.column()].cellData(*r, role) : QVariant();
}

bool ParkListQuery::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const ParkRow *current = row(index.row());
    const EditableColumn *column = editable(index.column());
    if (!current || !column)
        return false;
    const QString text = value.toString().trimmed();
    const QVariant stored = storedValue(index.column(), text);
    // A coordinate that is not a number is refused here; an empty one is accepted as a null.
    if (column->maxChars == 0 && !stored.isValid())
        return false; // a coordinate that is not a number
    // Refused now, while the user is at the cell, rather than at Save.
    if (column->maxChars > 0)
        checkCharLength(stored, column->maxChars);
    auto pending = m_edits.find(current->id);
    if (pending == m_edits.end())
        pending = m_edits.insert(current->id, {{current->id, current->wwff, current->pota}, current->name, {}});
    pending->cells.insert(index.column(), text);
    // The row keeps its place until the next refresh; its page copy shows the edit.
    applyEdit(m_pages[index.row() / pageSize()][index.row() % pageSize()], index.column(), text);
    // The whole row is reported as changed.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

Qt::ItemFlags ParkListQuery::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return index.isValid() && index.column() < ColumnCount ? parkColumns()[index.column()].cellFlags(f) : f;
}

QVariant ParkListQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers have data; rows get none.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    return parkColumns()[section].titleData(role);
}
