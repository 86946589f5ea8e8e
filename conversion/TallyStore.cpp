/*
 * Writes, reads and removes the rows of the tally (ACTTALLY) and the activation history (LSACTVNS)
 * through fixed SQL texts run by DbQuery. Inserts go through execute, which checks every count
 * against the SMALLINT range before binding, so an oversized count throws DbError instead of being
 * cut. tallyRefusal applies the same limits, plus the text widths and the date, and returns them
 * as words a caller can test before storing anything. Reads map the select's column positions onto
 * TallyEntry. The multi-row commands wrap all their rows in one runInTransaction, with forRow
 * naming each row as it runs.
 */
#include "conversion/TallyStore.h"

#include "core/Csv.h"
#include "core/Utils.h"
#include "database/Db.h"

#include <QSqlError>

#include <functional>
#include <limits>

namespace {

// Both procedure calls take the same eleven named parameters, so execute can bind either of them
// by name.
const QString kInsTally =
    QStringLiteral("EXECUTE PROCEDURE ACTTALLY_IU(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, \n"
                   "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)");
const QString kInsLSActvns =
    QStringLiteral("EXECUTE PROCEDURE LSACTVNS_IU(:WWFFID, :POTAID, :PNAME, :ACTDATE, :SSBCONTACTS, \n"
                   "  :DIGICONTACTS, :CWCONTACTS, :FMCONTACTS, :OTHERCONTACTS, :TOTALCONTACTS, :P2PCONTACTS)");

// The tally and the activation history hold the same columns; the windows read them alike.
QString selectCountsFrom(QLatin1StringView table)
{
    // The column order here fixes the positions readEntries reads, with TOTALCONTACTS before
    // P2PCONTACTS and OTHERCONTACTS, unlike the insert's order; a change here needs the same
    // change in readEntries.
    return QStringLiteral("SELECT ID\n"
                          "     , WWFFID\n"
                          "     , POTAID\n"
                          "     , PNAME\n"
                          "     , ACTDATE\n"
                          "     , SSBCONTACTS\n"
                          "     , DIGICONTACTS\n"
                          "     , CWCONTACTS\n"
                          "     , FMCONTACTS\n"
                          "     , TOTALCONTACTS\n"
                          "     , P2PCONTACTS\n"
                          "     , OTHERCONTACTS\n"
                          "FROM ") + table;
}
const QString kSelTally = selectCountsFrom(QLatin1StringView("ACTTALLY"));
const QString kSelActivations = selectCountsFrom(QLatin1StringView("LSACTVNS"));
// Deletes match on the ID bound as OLD_ID and nothing else.
const QString kDelTally = QStringLiteral("DELETE FROM ACTTALLY ACTTALLY\n"
                                         "WHERE\n"
                                         "   ID = :OLD_ID");

const QString kDelActivation = QStringLiteral("DELETE FROM LSACTVNS LSACTVNS\n"
                                              "WHERE\n"
                                              "   ID = :OLD_ID");

// Shared by the binds in execute and by tallyRefusal, so the store and the check use the same
// limit.
constexpr int kRefChars = 10;   // WWFFID, POTAID
constexpr int kNameChars = 254; // PNAME

// The driver would cut a number that does not fit the SMALLINT columns without a word.
void checkSmallInt(int value, const QString &statement)
{
    // The check runs before the DbQuery is built, so a count of 40000 throws before anything is
    // bound or executed.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max()) {
        const long numericOutOfRange = 335544779; // "numeric value is out of range"
        throw DbError(IscCode::ArithmeticOrTruncation,
                      iscMessageText(IscCode::ArithmeticOrTruncation) + QStringLiteral(" - ") +
                          iscMessageText(numericOutOfRange),
                      statement);
    }
}

// Every count is checked first, and one out of range throws with nothing bound. The texts are
// bound with the widths kRefChars and kNameChars.
void execute(QSqlDatabase &db, const QString &sql, const QString &wwff, const QString &pota, const QString &name,
             const QDate &date, const ContactCounts &c)
{
    for (int v : {c.ssb, c.digi, c.cw, c.fm, c.other, c.total, c.p2p})
        checkSmallInt(v, sql);
    DbQuery q(db, sql);
    q.bind(QStringLiteral("WWFFID"), wwff, kRefChars);
    q.bind(QStringLiteral("POTAID"), pota, kRefChars);
    q.bind(QStringLiteral("PNAME"), name, kNameChars);
    q.bind(QStringLiteral("ACTDATE"), date);
    q.bind(QStringLiteral("SSBCONTACTS"), c.ssb);
    q.bind(QStringLiteral("DIGICONTACTS"), c.digi);
    q.bind(QStringLiteral("CWCONTACTS"), c.cw);
    q.bind(QStringLiteral("FMCONTACTS"), c.fm);
    q.bind(QStringLiteral("OTHERCONTACTS"), c.other);
    q.bind(QStringLiteral("TOTALCONTACTS"), c.total);
    q.bind(QStringLiteral("P2PCONTACTS"), c.p2p);
    q.exec();
}

} // namespace

namespace TallyStore {

// Returns only the first refusal found, checking the references, then the name, then the counts
// and last the date.
QString tallyRefusal(const QString &aParkName, const QString &VKPark, const QString &sPOTAID, const QString &slDate,
                     const ContactCounts &c)
{
    // Ties the limit published in the header to the qint16 range that checkSmallInt uses, so the
    // two checks cannot drift apart.
    static_assert(kMaxTallyCount == std::numeric_limits<qint16>::max());
    // Example: an 11-character WWFF reference returns the WWFF message with 10 as the limit, while
    // an empty reference passes.
    for (const auto &[reference, column] : {std::pair{VKPark, "WWFF"}, std::pair{sPOTAID, "POTA"}})
        if (reference.size() > kRefChars)
            return QStringLiteral("The %1 reference %2 is longer than the tally holds (%3 characters).")
                .arg(QLatin1String(column), reference)
                .arg(kRefChars);
    if (aParkName.size() > kNameChars)
        return QStringLiteral("The park name is longer than the tally holds (%1 characters).").arg(kNameChars);
    // The total first: it is the count that overflows first.
    const std::pair<int, const char *> counts[] = {
        {c.total, "contacts"}, {c.ssb, "SSB contacts"},     {c.digi, "digital contacts"},    {c.cw, "CW contacts"},
        {c.fm, "FM contacts"}, {c.other, "other contacts"}, {c.p2p, "park-to-park contacts"}};
    // Counts below -32768 are refused too, as in checkSmallInt; a total of 40000 yields "The log
    // has 40000 contacts: the tally holds at most 32767."
    for (const auto &[value, what] : counts)
        if (value < std::numeric_limits<qint16>::min() || value > kMaxTallyCount)
            return QStringLiteral("The log has %1 %2: the tally holds at most %3.")
                .arg(value)
                .arg(QLatin1String(what))
                .arg(kMaxTallyCount);
    // The ParkDate is built only to see whether it throws; its AppError message becomes the
    // refusal text.
    try {
        ParkDate(slDate);
    } catch (const AppError &e) {
        return e.message();
    }
    // An empty string means the row passes every check.
    return QString();
}

void SaveToTally(QSqlDatabase db, const QString &aParkName, const QString &VKPark, const QString &sPOTAID,
                 const QString &slDate, const ContactCounts &counts)
{
    // A bad date ends here, before the database is touched.
    const QDate date = ParkDate(slDate).date();

    QSqlDatabase conn = db;
    // The single insert runs through runInTransaction, so the date check above has already passed
    // before any transaction is used.
    runInTransaction(conn, [&] { execute(conn, kInsTally, VKPark, sPOTAID, aParkName, date, counts); });
}

void SaveToLSActvns(QSqlDatabase db, const QString &VKPark, const QString &sPOTAID, const QString &PName,
                    const QDateTime &slDate, const ContactCounts &counts)
{
    // Only the date part is stored, so the time is dropped; a QDateTime with an invalid date is
    // refused here before execute.
    if (!slDate.date().isValid())
        throw AppError(QStringLiteral("'' is not a valid date and time"));
    execute(db, kInsLSActvns, VKPark, sPOTAID, PName, slDate.date(), counts);
}

namespace {

// Reads by column position in the order selectCountsFrom writes; the ID is read as a 64-bit value.
QList<TallyEntry> readEntries(QSqlDatabase db, const QString &sql)
{
    DbQuery q(db, sql);
    q.exec();
    QList<TallyEntry> rows;
    while (q.next()) {
        TallyEntry e;
        e.id = q.value(0).toLongLong();
        e.wwff = q.value(1).toString();
        e.pota = q.value(2).toString();
        e.name = q.value(3).toString();
        e.date = q.value(4).toDate();
        e.counts.ssb = q.value(5).toInt();
        e.counts.digi = q.value(6).toInt();
        e.counts.cw = q.value(7).toInt();
        e.counts.fm = q.value(8).toInt();
        e.counts.total = q.value(9).toInt();
        e.counts.p2p = q.value(10).toInt();
        e.counts.other = q.value(11).toInt();
        rows << e;
    }
    return rows;
}

void deleteEntry(QSqlDatabase db, const QString &sql, qint64 id)
{
    DbQuery q(db, sql);
    q.bind(QStringLiteral("OLD_ID"), id);
    q.exec();
}

} // namespace

QList<TallyEntry> readTally(QSqlDatabase db)
{
    return readEntries(db, kSelTally);
}

void deleteTally(QSqlDatabase db, qint64 id)
{
    deleteEntry(db, kDelTally, id);
}

QList<TallyEntry> readActivations(QSqlDatabase db)
{
    return readEntries(db, kSelActivations);
}

void deleteActivation(QSqlDatabase db, qint64 id)
{
    deleteEntry(db, kDelActivation, id);
}

// The date shows as two-digit day, two-digit month and four-digit year, separated by dots.
QString entryName(const TallyEntry &e)
{
    return QStringLiteral("The activation of %1 (%2, %3) on %4")
        .arg(e.name, e.wwff, e.pota, e.date.toString(QStringLiteral("dd.MM.yyyy")));
}

namespace {

// An empty list returns at once, without opening a transaction. Otherwise all rows run in one
// transaction, and forRow gets each row's name and ID, so a throw on one row undoes every earlier
// row as well.
void forEveryRow(QSqlDatabase db, const QList<TallyEntry> &rows, const std::function<void(const TallyEntry &)> &work)
{
    if (rows.isEmpty())
        return;
    runInTransaction(db, [&] {
        for (const TallyEntry &e : rows)
            forRow(entryName(e), e.id, [&] { work(e); });
    });
}

} // namespace

void saveActivations(QSqlDatabase db, const QList<TallyEntry> &rows)
{
    forEveryRow(db, rows, [&db](const TallyEntry &e) {
        // The history stores a date only, so the entry's date is passed as midnight of that day.
        SaveToLSActvns(db, e.wwff, e.pota, e.name, QDateTime(e.date, QTime(0, 0)), e.counts);
    });
}

void deleteTallyRows(QSqlDatabase db, const QList<TallyEntry> &rows)
{
    forEveryRow(db, rows, [&db](const TallyEntry &e) { deleteTally(db, e.id); });
}

void deleteActivations(QSqlDatabase db, const QList<TallyEntry> &rows)
{
    forEveryRow(db, rows, [&db](const TallyEntry &e) { deleteActivation(db, e.id); });
}

void exportTallyCsv(QSqlDatabase db, const QString &path)
{
    // Texts go through Csv::quoted; the ID, the date and the counts are written bare.
    const auto quoted = Csv::quoted;
    QString text = QStringLiteral("ID,WWFFID,POTAID,PNAME,ACTDATE,SSBCONTACTS,DIGICONTACTS,CWCONTACTS,FMCONTACTS,"
                                  "TOTALCONTACTS,P2PCONTACTS,OTHERCONTACTS\r\n");
    for (const TallyEntry &e : readTally(db)) {
        QStringList fields{QString::number(e.id), quoted(e.wwff), quoted(e.pota), quoted(e.name),
                           e.date.toString(QStringLiteral("yyyy.MM.dd"))};
        // The counts follow the header's order, with total before park-to-park and other.
        for (int n :
             {e.counts.ssb, e.counts.digi, e.counts.cw, e.counts.fm, e.counts.total, e.counts.p2p, e.counts.other})
            fields << QString::number(n);
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The whole file is built in memory and handed over in one call as UTF-8.
    saveFileAtomically(path, text.toUtf8());
}

} // namespace TallyStore

void DatabaseTallySink::SaveToTally(const TallyRow &row)
{
    // The row's date is turned into the yyyyMMdd text that TallyStore::SaveToTally parses back
    // into a date.
    TallyStore::SaveToTally(m_db, row.pname, row.wwffId, row.potaId, row.actDate.toString(QStringLiteral("yyyyMMdd")),
                            row.counts);
}

QString DatabaseTallySink::refusal(const TallyRow &row) const
{
    // Uses the same date text as SaveToTally, so the refusal check and the store judge the same
    // values.
    return TallyStore::tallyRefusal(row.pname, row.wwffId, row.potaId, row.actDate.toString(QStringLiteral("yyyyMMdd")),
                                    row.counts);
}
