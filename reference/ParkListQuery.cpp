#include "reference/ParkListQuery.h"

#include "core/Clock.h"
#include "conversion/ParkLookups.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "reference/ParkFilters.h"

#include <QSqlError>

#include <cstdlib>
#include <utility>

namespace {

struct OrderingItem
{
    int column;
    const char *ascending;
    const char *descending;
    const char *searchCondition; // null: no search on this item
    const char *parameter;
    int refineFrom;
};

// Items 1..6; the index is the item number minus one.
const OrderingItem kOrdering[] = {
    {ParkListQuery::WWFFID, "WWFFID", "WWFFID DESC", "WWFFID CONTAINING :WWFFID", "WWFFID", 1},
    {ParkListQuery::POTAID, "POTAID", "POTAID DESC", "POTAID CONTAINING :POTAID", "POTAID", 2},
    {ParkListQuery::PNAME, "PNAME", "PNAME DESC", "UPPER( PNAME ) CONTAINING :PNAME", "PNAME", 3},
    {ParkListQuery::GRIDSQUARE, "GRIDSQUARE", "GRIDSQUARE DESC", "GRIDSQUARE CONTAINING :GRIDSQUARE", "GRIDSQUARE", 2},
    {ParkListQuery::LATITUDE, "LATITUDE, LONGITUDE", "LATITUDE DESC, LONGITUDE DESC", nullptr, nullptr, 0},
    {ParkListQuery::LONGITUDE, "LONGITUDE, LATITUDE", "LONGITUDE DESC, LATITUDE DESC", nullptr, nullptr, 0},
};
constexpr int kOrderingCount = int(std::size(kOrdering));

const OrderingItem &itemOf(int ordering)
{
    const int n = std::abs(ordering);
    return kOrdering[(n >= 1 && n <= kOrderingCount ? n : ParkListQuery::kInitialOrdering) - 1];
}

const char *const kSelectColumns =
    "SELECT ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE"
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
    ", (SELECT COUNT(*) FROM LSACTVNS WHERE LSACTVNS.WWFFID=TOLVARLINK.WWFFID) WACOUNT"
    " FROM TOLVARLINK";

// Column lengths in characters, from the schema's domains.
constexpr int kFlagLen = 10, kNameLen = 254, kGridLen = 20, kRegionLen = 100;

const char *const kInsertSql =
    "INSERT INTO TOLVARLINK(ID, WWFFID, POTAID, PNAME, PREFIX, GRIDSQUARE, LONGITUDE, LATITUDE, REGION, VKSTATE"
    ", ENTITYID, ENTITYNAME, LOCATIONNAME) VALUES (:ID, :WWFFID, :POTAID, :PNAME, :PREFIX, :GRIDSQUARE"
    ", :LONGITUDE, :LATITUDE, :REGION, :VKSTATE, :ENTITYID, :ENTITYNAME, :LOCATIONNAME)";

QString text(const DbQuery &q, int i)
{
    return q.value(i).toString();
}

int count(const DbQuery &q, int i)
{
    return q.value(i).isNull() ? 0 : q.value(i).toInt();
}

ParkRow readRow(const DbQuery &q)
{
    ParkRow r;
    r.id = q.value(0).toLongLong();
    r.wwff = text(q, 1);
    r.pota = text(q, 2);
    r.name = text(q, 3);
    r.prefix = text(q, 4);
    r.grid = text(q, 5);
    r.latitude = q.value(6).isNull() ? QVariant() : QVariant(q.value(6).toDouble());
    r.longitude = q.value(7).isNull() ? QVariant() : QVariant(q.value(7).toDouble());
    r.region = text(q, 8);
    r.vkstate = text(q, 9);
    r.favourite = text(q, 10);
    r.recon = text(q, 11);
    r.todo = text(q, 12);
    r.pactive = text(q, 13);
    r.bsize = q.value(14).toLongLong();
    r.entityId = text(q, 15);
    r.entityName = text(q, 16);
    r.locationName = text(q, 17);
    r.phCount = count(q, 18);
    r.paCount = count(q, 19);
    r.qsoCount = count(q, 20);
    r.wsCount = count(q, 21);
    r.waCount = count(q, 22);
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
    const char *name;
    int maxChars;
};
const EditableColumn kEditable[] = {
    {ParkListQuery::WWFFID, "WWFFID", kFlagLen},   {ParkListQuery::POTAID, "POTAID", kFlagLen},
    {ParkListQuery::PNAME, "PNAME", kNameLen},     {ParkListQuery::GRIDSQUARE, "GRIDSQUARE", kGridLen},
    {ParkListQuery::LATITUDE, "LATITUDE", 0},      {ParkListQuery::LONGITUDE, "LONGITUDE", 0},
    {ParkListQuery::REGION, "REGION", kRegionLen},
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
      m_filters(filters)
{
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
    beginResetModel();
    m_pages.clear();
    m_count = 0;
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
        DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) FROM TOLVARLINK WHERE ") + whereClause());
        bindMaster(q);
        bindSearch(q);
        q.exec();
        m_count = q.next() ? q.value(0).toInt() : 0;
    } catch (...) {
        // The view must never be left inside a reset.
        m_count = 0;
        endResetModel();
        throw;
    }
    endResetModel();
    emit rowsReread();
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
    return QString::fromLatin1(kSelectColumns) + QStringLiteral(" WHERE ") + whereClause() +
           QStringLiteral(" ORDER BY ") + orderClause();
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

void ParkListQuery::applySearchText(const QString &text)
{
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
        DbQuery q(m_db, QString::fromLatin1(kSelectColumns).replace(0, 6, QStringLiteral("SELECT FIRST (:N) SKIP (:M)")) +
                            QStringLiteral(" WHERE ") + whereClause() + QStringLiteral(" ORDER BY ") + orderClause());
        bindMaster(q);
        bindSearch(q);
        q.bind(QStringLiteral("N"), kPageSize);
        q.bind(QStringLiteral("M"), page * kPageSize);
        q.exec();
        QList<ParkRow> rows;
        while (q.next()) {
            ParkRow r = readRow(q);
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
    DbQuery q(m_db, QStringLiteral("SELECT ID FROM TOLVARLINK WHERE ") + whereClause() + QStringLiteral(" ORDER BY ") +
                        orderClause());
    bindMaster(q);
    bindSearch(q);
    q.exec();
    for (int r = 0; q.next(); ++r)
        if (q.value(0).toLongLong() == id)
            return r;
    return -1;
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
                QStringList sets;
                for (const EditableColumn &c : kEditable)
                    if (park->contains(c.column))
                        sets << QString::fromLatin1(c.name) + QStringLiteral("=:") + QString::fromLatin1(c.name);
                DbQuery q(m_db, QStringLiteral("UPDATE TOLVARLINK SET ") + sets.join(QStringLiteral(", ")) +
                                    QStringLiteral(" WHERE ID=:OLD_ID"));
                for (const EditableColumn &c : kEditable)
                    if (park->contains(c.column))
                        q.bind(QString::fromLatin1(c.name), storedValue(c.column, park->value(c.column)),
                               c.maxChars > 0 ? c.maxChars : -1);
                q.bind(QStringLiteral("OLD_ID"), park.key());
                q.exec();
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
            DbQuery q(m_db, QStringLiteral("DELETE FROM TOLVARLINK WHERE ID=:ID"));
            for (qint64 id : added) {
                q.bind(QStringLiteral("ID"), id);
                q.exec();
            }
        });
    }
    refresh();
}

qint64 ParkListQuery::insertPark()
{
    qint64 nParkID = 0;
    runInTransaction(m_db, [&] {
        DbQuery gen(m_db, QStringLiteral("SELECT GEN_ID(GEN_TOLVAR_ID, 1) FROM RDB$DATABASE"));
        gen.exec();
        gen.next();
        nParkID = gen.value(0).toLongLong();

        DbQuery q(m_db, QString::fromLatin1(kInsertSql));
        q.bind(QStringLiteral("ID"), nParkID);
        q.bind(QStringLiteral("WWFFID"), m_prefix + QStringLiteral("FF-0000"), kFlagLen);
        q.bind(QStringLiteral("POTAID"), m_prefix + QStringLiteral("-0000"), kFlagLen);
        q.bind(QStringLiteral("PNAME"),
               QStringLiteral("New Park created ") + appClock().now().date().toString(QStringLiteral("dd.MM.yyyy")),
               kNameLen);
        q.bind(QStringLiteral("PREFIX"), m_prefix, kFlagLen);
        for (const char *empty :
             {"GRIDSQUARE", "LONGITUDE", "LATITUDE", "VKSTATE", "ENTITYID", "ENTITYNAME", "LOCATIONNAME"})
            q.bind(QString::fromLatin1(empty), QVariant());
        q.bind(QStringLiteral("REGION"), m_region, kRegionLen);
        q.exec();
    });
    m_newIds << nParkID;
    refresh();
    return nParkID;
}

int ParkListQuery::deleteParks(const QList<qint64> &ids)
{
    int deleted = 0;
    runAndCommit([&](QSqlDatabase &db) {
        DbQuery q(db, QStringLiteral("DELETE FROM TOLVARLINK TOLVARLINK WHERE ID = :OLD_ID"));
        for (qint64 id : ids) {
            q.bind(QStringLiteral("OLD_ID"), id);
            q.exec();
            deleted += q.numRowsAffected() > 0 ? 1 : 0;
        }
    });
    for (qint64 id : ids) {
        m_edits.remove(id);
        m_newIds.removeAll(id);
    }
    return deleted;
}

void ParkListQuery::clearNote(qint64 id)
{
    runAndCommit([id](QSqlDatabase &db) {
        DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=NULL WHERE ID=:ID"));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
    });
}

void ParkListQuery::clearSpots()
{
    runAndCommit([](QSqlDatabase &db) { DbQuery(db).exec(QStringLiteral("DELETE FROM SPOTS WHERE QSOLOG=0")); });
}

void ParkListQuery::clearContactLog()
{
    runAndCommit([](QSqlDatabase &db) { DbQuery(db).exec(QStringLiteral("DELETE FROM SPOTS WHERE QSOLOG=1")); });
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
