#include "reference/ParkListQuery.h"

#include "core/Clock.h"
#include "core/ParkStore.h"
#include "core/SpotLogStore.h"
#include "conversion/ParkLookups.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/ParkFilters.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace {

struct OrderingItem
{
    int column;
    // The ordering's columns (before the ID, which breaks ties), as the statement names them.
    const char *keys[2];
    const char *ascending;
    const char *descending;
    const char *searchCondition; // null: no search on this item
    const char *parameter;
    int refineFrom;
};

// Items 1..6; the index is the item number minus one.
const OrderingItem kOrdering[] = {
    {ParkListQuery::WWFFID, {"WWFFID", nullptr}, "WWFFID", "WWFFID DESC", "WWFFID CONTAINING :WWFFID", "WWFFID", 1},
    {ParkListQuery::POTAID, {"POTAID", nullptr}, "POTAID", "POTAID DESC", "POTAID CONTAINING :POTAID", "POTAID", 2},
    {ParkListQuery::PNAME, {"PNAME", nullptr}, "PNAME", "PNAME DESC", "UPPER( PNAME ) CONTAINING :PNAME", "PNAME", 3},
    {ParkListQuery::GRIDSQUARE, {"GRIDSQUARE", nullptr}, "GRIDSQUARE", "GRIDSQUARE DESC", "GRIDSQUARE CONTAINING :GRIDSQUARE", "GRIDSQUARE", 2},
    {ParkListQuery::LATITUDE, {"LATITUDE", "LONGITUDE"}, "LATITUDE, LONGITUDE", "LATITUDE DESC, LONGITUDE DESC", nullptr, nullptr, 0},
    {ParkListQuery::LONGITUDE, {"LONGITUDE", "LATITUDE"}, "LONGITUDE, LATITUDE", "LONGITUDE DESC, LATITUDE DESC", nullptr, nullptr, 0},
};
constexpr int kOrderingCount = int(std::size(kOrdering));

const OrderingItem &itemOf(int ordering)
{
    const int n = std::abs(ordering);
    return kOrdering[(n >= 1 && n <= kOrderingCount ? n : ParkListQuery::kInitialOrdering) - 1];
}

// The list's columns, read by name.
const char *const kColumns =
    "ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE"
    // Read as stored and shown with six decimals: the driver's DECIMAL conversion is slow.
    ", LATITUDE, LONGITUDE"
    ", REGION, VKSTATE, FAVOURITE, RECON, TODO, PACTIVE"
    ", COALESCE(F_BLOBSIZE(PNOTESR), 0) BSIZE, ENTITYID, ENTITYNAME, LOCATIONNAME"
    ", (SELECT QSOS FROM PHPARKS WHERE PHPARKS.REFERENCE=POTAID) PHCOUNT"
    ", (SELECT ACTIVATIONS FROM PAPARKS WHERE PAPARKS.REFERENCE=POTAID) PACOUNT"
    ", (SELECT COUNT(*) FROM LSQSOS WHERE LSQSOS.REFERENCE=WWFFID) QSOCOUNT"
    // A placeholder reference ends in "-0000" and never matches.
    ", (SELECT COUNT(*) FROM SPOTS WHERE (SPOTS.WWFFID NOT LIKE '%-0000' AND SPOTS.WWFFID=TOLVARLINK.WWFFID)"
    " OR (SPOTS.POTAID NOT LIKE '%-0000' AND SPOTS.POTAID=TOLVARLINK.POTAID)) WSCOUNT"
    ", (SELECT COUNT(*) FROM LSACTVNS WHERE LSACTVNS.WWFFID=TOLVARLINK.WWFFID) WACOUNT";


// Where each column of kColumns is in a result, looked up by name once per statement.
struct ColumnIndex
{
    int id, wwff, pota, name, prefix, grid, latitude, longitude, region, vkstate, favourite, recon, todo, pactive,
        bsize, entityId, entityName, locationName, phCount, paCount, qsoCount, wsCount, waCount;

    explicit ColumnIndex(DbQuery &q)
    {
        const QSqlRecord r = q.query().record();
        const auto at = [&r](const char *name) { return r.indexOf(QLatin1String(name)); };
        id = at("ID");
        wwff = at("WWFFID");
        pota = at("POTAID");
        name = at("PNAME");
        prefix = at("PREFIX");
        grid = at("GRIDSQUARE");
        latitude = at("LATITUDE");
        longitude = at("LONGITUDE");
        region = at("REGION");
        vkstate = at("VKSTATE");
        favourite = at("FAVOURITE");
        recon = at("RECON");
        todo = at("TODO");
        pactive = at("PACTIVE");
        bsize = at("BSIZE");
        entityId = at("ENTITYID");
        entityName = at("ENTITYNAME");
        locationName = at("LOCATIONNAME");
        phCount = at("PHCOUNT");
        paCount = at("PACOUNT");
        qsoCount = at("QSOCOUNT");
        wsCount = at("WSCOUNT");
        waCount = at("WACOUNT");
    }
};

QString text(const DbQuery &q, int i)
{
    return q.value(i).toString();
}

int count(const DbQuery &q, int i)
{
    return q.value(i).isNull() ? 0 : q.value(i).toInt();
}

QVariant coordinate(const DbQuery &q, int i)
{
    return q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toDouble());
}

ParkRow readRow(const DbQuery &q, const ColumnIndex &c)
{
    ParkRow r;
    r.id = q.value(c.id).toLongLong();
    r.wwff = text(q, c.wwff);
    r.pota = text(q, c.pota);
    r.name = text(q, c.name);
    r.prefix = text(q, c.prefix);
    r.grid = text(q, c.grid);
    r.latitude = coordinate(q, c.latitude);
    r.longitude = coordinate(q, c.longitude);
    r.region = text(q, c.region);
    r.vkstate = text(q, c.vkstate);
    r.favourite = text(q, c.favourite);
    r.recon = text(q, c.recon);
    r.todo = text(q, c.todo);
    r.pactive = text(q, c.pactive);
    r.bsize = q.value(c.bsize).toLongLong();
    r.entityId = text(q, c.entityId);
    r.entityName = text(q, c.entityName);
    r.locationName = text(q, c.locationName);
    r.phCount = count(q, c.phCount);
    r.paCount = count(q, c.paCount);
    r.qsoCount = count(q, c.qsoCount);
    r.wsCount = count(q, c.wsCount);
    r.waCount = count(q, c.waCount);
    return r;
}

QVariant nullIfEmpty(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The editable columns: the stored column and its length in characters (0: a number).
struct EditableColumn
{
    int column;
    ParkStore::EditableParkColumn stored;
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
    for (const EditableColumn &c : kEditable)
        if (c.column == column)
            return &c;
    return nullptr;
}

// The value a cell's text is stored as; invalid for a coordinate that is not a number.
QVariant storedValue(int column, const QString &text)
{
    if (column == ParkListQuery::LATITUDE || column == ParkListQuery::LONGITUDE) {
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
    const QVariant v = storedValue(column, text);
    switch (column) {
    case ParkListQuery::WWFFID: r.wwff = text; break;
    case ParkListQuery::POTAID: r.pota = text; break;
    case ParkListQuery::PNAME: r.name = text; break;
    case ParkListQuery::GRIDSQUARE: r.grid = text; break;
    case ParkListQuery::LATITUDE: r.latitude = v.isNull() ? QVariant() : v; break;
    case ParkListQuery::LONGITUDE: r.longitude = v.isNull() ? QVariant() : v; break;
    case ParkListQuery::REGION: r.region = text.toUpper(); break;
    default: break;
    }
}

} // namespace

QString ParkRow::coordinateText(const QVariant &value)
{
    return value.isNull() ? QString() : QString::number(value.toDouble(), 'f', 6);
}

ParkListQuery::ParkListQuery(QSqlDatabase db, TSettings &settings, ParkFilters &filters, QObject *parent)
    : QAbstractTableModel(parent), deletePrompt(designDeletePrompt()), m_db(std::move(db)), m_settings(settings),
      m_filters(filters), m_typingPause(new QTimer(this))
{
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(kTypingPauseMs);
    connect(m_typingPause, &QTimer::timeout, this, [this] { searchTextTyped(std::exchange(m_typedText, {})); });
}

ParkListQuery::~ParkListQuery() = default;

QStringList ParkListQuery::designDeletePrompt()
{
    return {QStringLiteral("You can re-create this park later with Download Option"),
            QStringLiteral("Confirm Delete this Park?")};
}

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
    reread();
}

void ParkListQuery::close(qint64 currentId)
{
    if (!m_open)
        return;
    m_settings.irLastTolva = int(currentId);
    m_open = false;
    keepWaitingText();
    beginResetModel();
    m_pages.clear();
    m_count = 0;
    m_knownRow = {};
    endResetModel();
}

void ParkListQuery::refresh()
{
    if (m_open)
        reread();
}

void ParkListQuery::reread()
{
    beginResetModel();
    m_pages.clear();
    try {
        if (m_currentPark) {
            // The current park's row comes with the count, in the same pass.
            const CountAndRow c = countWithRow(m_currentPark);
            m_count = c.count;
            m_knownRow = {m_currentPark, c.row};
        } else {
            DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ") + whereClause());
            bindMaster(q);
            bindSearch(q);
            q.exec();
            m_count = q.next() ? q.value(0).toInt() : 0;
            m_knownRow = {};
        }
    } catch (...) {
        // The view must never be left inside a reset.
        m_count = 0;
        m_knownRow = {};
        endResetModel();
        throw;
    }
    endResetModel();
    emit rowsReread();
}

ParkListQuery::CountAndRow ParkListQuery::countWithRow(qint64 id) const
{
    // CUR is always one row: the park's ordering values and ID, or NULLs for no such park.
    const OrderingItem &item = itemOf(m_ordering);
    QString current = QStringLiteral("SELECT ");
    for (int k = 0; k < 2 && item.keys[k]; ++k)
        current += QStringLiteral("C.") + QString::fromLatin1(item.keys[k]) + QStringLiteral(" K%1, ").arg(k + 1);
    current += QStringLiteral("C.ID KID FROM RDB$DATABASE LEFT JOIN TOLVARLINK C ON C.ID=:CURRENTID");
    DbQuery q(m_db, QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN ") + rowsBeforeCondition() +
                        QStringLiteral(" THEN 1 END), COUNT(CASE WHEN TOLVARLINK.ID=CUR.KID THEN 1 END) FROM (") +
                        current + QStringLiteral(") CUR JOIN TOLVARLINK ON 1=1 WHERE ") + whereClause());
    q.bind(QStringLiteral("CURRENTID"), id);
    bindMaster(q);
    bindSearch(q);
    q.exec();
    if (!q.next())
        return {0, -1};
    return {q.value(0).toInt(), q.value(2).toInt() > 0 ? q.value(1).toInt() : -1};
}

void ParkListQuery::setCurrentPark(qint64 id)
{
    m_currentPark = id;
}

QString ParkListQuery::whereClause() const
{
    QStringList parts = m_filters.conditions();
    for (QString &p : parts)
        p = p.trimmed();
    parts << QStringLiteral("TOLVARLINK.PREFIX=:PREFIX");
    if (m_filters.regionOn())
        parts << QStringLiteral("TOLVARLINK.REGION=:REGION");
    const QString search = searchCondition();
    if (!search.isEmpty())
        parts << search;
    return QLatin1Char('(') + parts.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

QString ParkListQuery::orderClause() const
{
    const OrderingItem &item = itemOf(m_ordering);
    // The ID last, so that pages read one after the other never overlap.
    return QString::fromLatin1(m_ordering < 0 ? item.descending : item.ascending) + QStringLiteral(", ID");
}

QString ParkListQuery::selectSql() const
{
    return QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) + QStringLiteral(" FROM TOLVARLINK WHERE ") +
           whereClause() + QStringLiteral(" ORDER BY ") + orderClause();
}

QString ParkListQuery::pageSql() const
{
    // The page's IDs first: that ordering walks the ordering's index (or sorts only narrow
    // rows), and the wide columns and counts are read for the page's rows alone.
    return QStringLiteral("SELECT ") + QString::fromLatin1(kColumns) +
           QStringLiteral(" FROM (SELECT FIRST (:N) SKIP (:M) ID PAGEID FROM TOLVARLINK WHERE ") + whereClause() +
           QStringLiteral(" ORDER BY ") + orderClause() +
           QStringLiteral(") PAGE JOIN TOLVARLINK ON TOLVARLINK.ID=PAGE.PAGEID ORDER BY ") + orderClause();
}

QString ParkListQuery::rowsBeforeCondition() const
{
    // The current park's values are CUR.K1, CUR.K2 and CUR.KID. Ascending puts NULLs first and
    // descending puts them last, as ORDER BY does; the ID breaks ties, always ascending.
    const OrderingItem &item = itemOf(m_ordering);
    const bool descending = m_ordering < 0;
    QStringList before, equalSoFar;
    for (int k = 0; k < 2 && item.keys[k]; ++k) {
        const QString c = QStringLiteral("TOLVARLINK.") + QString::fromLatin1(item.keys[k]);
        const QString v = QStringLiteral("CUR.K%1").arg(k + 1);
        const QString earlier = descending
                                    ? QStringLiteral("(%1 IS NOT NULL AND (%2 IS NULL OR %1 > %2))").arg(c, v)
                                    : QStringLiteral("(%2 IS NOT NULL AND (%1 IS NULL OR %1 < %2))").arg(c, v);
        before << (equalSoFar.isEmpty() ? earlier : equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ") + earlier);
        equalSoFar << QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(c, v);
    }
    before << equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND TOLVARLINK.ID < CUR.KID");
    return QStringLiteral("(") + before.join(QStringLiteral(") OR (")) + QStringLiteral(")");
}

QString ParkListQuery::searchCondition() const
{
    if (!searchActive())
        return {};
    const OrderingItem &item = itemOf(m_ordering);
    if (!item.searchCondition)
        return {};
    // No text applied yet: every park with a value in the column, as an empty CONTAINING gives.
    if (appliedSearchText().isEmpty())
        return QString::fromLatin1(item.parameter) + QStringLiteral(" IS NOT NULL");
    // A text longer than the column is in no park's value.
    if (searchTooLong())
        return QStringLiteral("1=0");
    return QString::fromLatin1(item.searchCondition);
}

bool ParkListQuery::searchTooLong() const
{
    const EditableColumn *c = editable(itemOf(m_ordering).column);
    return c && c->maxChars > 0 && firebirdCharCount(appliedSearchText()) > c->maxChars;
}

QString ParkListQuery::searchParameter() const
{
    const char *p = itemOf(m_ordering).parameter;
    return p ? QString::fromLatin1(p) : QString();
}

void ParkListQuery::bindMaster(DbQuery &q) const
{
    q.bind(QStringLiteral("PREFIX"), m_prefix);
    if (m_filters.regionOn())
        q.bind(QStringLiteral("REGION"), m_region);
}

void ParkListQuery::bindSearch(DbQuery &q) const
{
    const QString text = appliedSearchText();
    if (!text.isEmpty() && !searchCondition().isEmpty() && !searchTooLong())
        q.bind(searchParameter(), text.toUpper());
}

void ParkListQuery::setOrdering(int item)
{
    if (item == 0 || std::abs(item) > kOrderingCount || item == m_ordering)
        return;
    // A text typed just before belongs to the ordering it was typed for.
    keepWaitingText();
    m_ordering = item;
    emit orderingChanged(item);
    refresh();
}

int ParkListQuery::orderingItemOfColumn(int column)
{
    for (int i = 0; i < kOrderingCount; ++i)
        if (kOrdering[i].column == column)
            return i + 1;
    return 0;
}

QString ParkListQuery::orderingCaption(int item)
{
    const int n = std::abs(item);
    return n >= 1 && n <= kOrderingCount ? QString::fromLatin1(kOrdering[n - 1].ascending) : QString();
}

bool ParkListQuery::orderByColumn(int column)
{
    const int item = orderingItemOfColumn(column);
    if (item == 0)
        return false;
    setOrdering(m_ordering == item ? -item : item);
    return true;
}

bool ParkListQuery::searchActive() const
{
    return m_settings.bmParkSearch;
}

void ParkListQuery::setSearchActive(bool on)
{
    keepWaitingText();
    m_settings.bmParkSearch = on;
    refresh();
}

int ParkListQuery::refineLength() const
{
    return itemOf(m_ordering).refineFrom;
}

bool ParkListQuery::autoRefine() const
{
    return itemOf(m_ordering).searchCondition != nullptr;
}

bool ParkListQuery::searchTextTyped(const QString &text)
{
    if (!autoRefine() || text.size() < refineLength())
        return false;
    applySearchText(text);
    return true;
}

void ParkListQuery::searchTextEdited(const QString &text)
{
    m_typedText = text;
    m_typingPause->start();
}

bool ParkListQuery::searchTextWaiting() const
{
    return m_typingPause->isActive();
}

void ParkListQuery::keepWaitingText()
{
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
    m_searchTexts.insert(std::abs(m_ordering), text);
    if (!searchCondition().isEmpty())
        refresh();
}

const ParkRow *ParkListQuery::row(int index) const
{
    if (!m_open || index < 0 || index >= m_count)
        return nullptr;
    const int page = index / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        DbQuery q(m_db, pageSql());
        bindMaster(q);
        bindSearch(q);
        q.bind(QStringLiteral("N"), kPageSize);
        q.bind(QStringLiteral("M"), page * kPageSize);
        q.exec();
        const ColumnIndex columns(q);
        QList<ParkRow> rows;
        while (q.next()) {
            ParkRow r = readRow(q, columns);
            // Pending edits show over the stored values.
            const auto edits = m_edits.constFind(r.id);
            if (edits != m_edits.constEnd())
                for (auto e = edits->constBegin(); e != edits->constEnd(); ++e)
                    applyEdit(r, e.key(), e.value());
            rows << r;
        }
        it = m_pages.insert(page, rows);
    }
    const int at = index % kPageSize;
    return at < it->size() ? &it->at(at) : nullptr;
}

int ParkListQuery::rowOfId(qint64 id) const
{
    if (!m_open)
        return -1;
    if (id != 0 && m_knownRow.first == id)
        return m_knownRow.second;
    return countWithRow(id).row;
}

void ParkListQuery::runAndCommit(const std::function<void(QSqlDatabase &)> &work)
{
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
    if (!m_edits.isEmpty()) {
        runInTransaction(m_db, [&] {
            for (auto park = m_edits.constBegin(); park != m_edits.constEnd(); ++park) {
                // Only the edited columns: other commands may have changed the rest meanwhile.
                QList<ParkStore::ParkCellEdit> cells;
                for (const EditableColumn &c : kEditable)
                    if (park->contains(c.column))
                        cells.append({c.stored, storedValue(c.column, park->value(c.column))});
                ParkStore::updateParkCells(m_db, park.key(), cells);
            }
        });
    }
    m_edits.clear();
    m_newIds.clear();
}

void ParkListQuery::commitAndRefresh()
{
    try {
        saveEdits();
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void ParkListQuery::cancelAll()
{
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
        nParkID = ParkStore::addListPark(
            m_db, m_prefix, m_region,
            QStringLiteral("New Park created ") + appClock().now().date().toString(QStringLiteral("dd.MM.yyyy")));
    });
    m_newIds << nParkID;
    refresh();
    return nParkID;
}

int ParkListQuery::deleteParks(const QList<qint64> &ids)
{
    int deleted = 0;
    runAndCommit([&](QSqlDatabase &db) {
        ParkStore::ParkDeletion deletion(db);
        for (qint64 id : ids)
            deleted += deletion.remove(id) ? 1 : 0;
    });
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
    runAndCommit([](QSqlDatabase &db) { SpotLogStore::deleteAllSpots(db); });
}

void ParkListQuery::clearContactLog()
{
    runAndCommit([](QSqlDatabase &db) { SpotLogStore::deleteAllLoggedContacts(db); });
}

int ParkListQuery::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int ParkListQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ParkListQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ParkRow *r = row(index.row());
    if (!r)
        return {};
    switch (index.column()) {
    case ID: return r->id;
    case WWFFID: return r->wwff;
    case POTAID: return r->pota;
    case PNAME: return r->name;
    case GRIDSQUARE: return r->grid;
    case LATITUDE: return ParkRow::coordinateText(r->latitude);
    case LONGITUDE: return ParkRow::coordinateText(r->longitude);
    case REGION: return r->region.toUpper();
    default: return {};
    }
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
    if (column->maxChars == 0 && !stored.isValid())
        return false; // a coordinate that is not a number
    // Refused now, while the user is at the cell, rather than at Save.
    if (column->maxChars > 0)
        checkCharLength(stored, column->maxChars);
    m_edits[current->id].insert(index.column(), text);
    // The row keeps its place until the next refresh; its page copy shows the edit.
    applyEdit(m_pages[index.row() / kPageSize][index.row() % kPageSize], index.column(), text);
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

Qt::ItemFlags ParkListQuery::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() != ID)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ParkListQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const kTitles[ColumnCount] = {"ID",       "WWFF ID",  "POTA ID",   "Name",
                                                     "Grid",     "Latitude", "Longitude", "Region"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kTitles[section]);
    if (role != Qt::ToolTipRole)
        return {};
    // The column title hints, one line each.
    switch (section) {
    case WWFFID: return QStringLiteral("World Wide Flora & Fauna ID\nred bar=Activated\nblue bar=Hunted");
    case POTAID: return QStringLiteral("Parks on the Air ID\nred bar=Activated\nblue bar=Hunted");
    case PNAME:
        return QStringLiteral("Order Flags R to L:\norange bar=Favourite\nblue bar=Reconciliation\nred bar=Action "
                              "Required\ngreen bar=Park Inactive/Delete");
    case GRIDSQUARE: return QStringLiteral("Park Gridsquare\norange bar=Spot Recorded");
    default: return {};
    }
}
