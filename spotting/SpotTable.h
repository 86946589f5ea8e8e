#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// One spot, whatever service it came from. Texts are cut to their field widths when a record
// goes into a table (SpotRecord::clip).
struct SpotRecord
{
    QDateTime actTime;   // UTC
    qint32 actID = 0;    // 0 for CQGMA spots
    QString actSiteID;   // 20
    QString actCallSign; // 20; a leading "*" marks an activator never hunted before
    QString actName;     // 20
    QString actMode;     // 20
    QString actFreq;     // 20, MHz as text
    QString actClass;    // 20
    QString altClass;    // 20
    QString actLocation; // 100
    QString altLocation; // 100
    QString actComments; // 50
    QString actSpotter;  // 20
    QString WWFFid;      // 20
    // How often the site was worked; -1 for SOTA/BOTA without a WWFF reference; empty when
    // not counted.
    std::optional<qint16> Worked;

    // The 15 field names, in table and file order.
    static const QStringList &fieldNames();
    // Index of a field, name compared without case ("actCallsign" finds actCallSign); -1 if none.
    static int fieldIndex(const QString &name);
    // Text width of the field at `index`; 0 for the time and the two integers.
    static int fieldWidth(int index);

    // A field's value by index or by name (without case). Worked not counted gives a null
    // QVariant; an unknown name gives an invalid one.
    QVariant value(int index) const;
    QVariant value(const QString &name) const;

    // Texts cut to their widths.
    void clip();

    bool operator==(const SpotRecord &) const = default;
};

// The spots of one refresh, newest first. A refresh builds a new table and hands it over
// whole; nobody edits the rows a view is showing.
class SpotTable
{
public:
    // Adds a record (texts cut to their widths) at its place among the rows: newest first,
    // after the rows of the same time.
    void insert(SpotRecord record);
    // Adds records as insert() would one after the other, in one sort.
    void insert(QList<SpotRecord> records);
    // Sorts on actTime descending, keeping the order of rows of equal time.
    void sortNewestFirst();
    void clear() { m_rows.clear(); }
    // Changes one row in place (not its time); its texts are cut to their widths again.
    void updateRow(qsizetype row, const std::function<void(SpotRecord &)> &change);

    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const SpotRecord &at(qsizetype row) const { return m_rows.at(row); }
    const QList<SpotRecord> &rows() const { return m_rows; }
    // The newest spot's time; invalid for an empty table.
    QDateTime newestTime() const;
    // A row whose actCallSign equals `callSign` exactly.
    bool containsCallSign(const QString &callSign) const;

    bool operator==(const SpotTable &) const = default;

private:
    QList<SpotRecord> m_rows;
};

using SpotTablePtr = std::shared_ptr<const SpotTable>;

// The main thread's current spot table: at most one at a time. Readers take the pointer and
// keep their copy alive; a refresh replaces it whole.
void CreateSpotTable();                // a new empty table (after FreeSpotTable when one exists)
void FreeSpotTable();                  // none until the next CreateSpotTable
void setSpotTable(SpotTablePtr table); // hands a filled table over (nullptr frees)
SpotTablePtr spotTable();              // nullptr when there is none
