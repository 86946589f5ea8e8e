/*
 * Reads and writes single TOLVARLINK parks by ID, building one DbQuery per call. It covers the
 * header fields, the PNOTESR note as raw bytes, the four flag columns and the favourites list
 * joined with ACTTALLY. The flag functions share a fixed table of SQL texts indexed by
 * ParkFlagColumn, so reading and writing a given flag use matching statements. favouriteParks
 * builds its ORDER BY only from a fixed column list indexed by FavouriteOrder.
 */
#include "stores/ParkNotesStore.h"

#include "database/Db.h"

namespace ParkStore {

std::optional<ParkHeaderRow> parkHeader(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNAME, WWFFID, POTAID, LOCATIONNAME, ENTITYID, ENTITYNAME, PNOTES "
                                 "FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    // Returns nullopt only when no park has the ID; NULL columns become empty strings.
    if (!q.next())
        return std::nullopt;
    ParkHeaderRow h;
    h.id = q.value(0).toLongLong();
    h.pname = q.value(1).toString();
    h.wwffId = q.value(2).toString();
    h.potaId = q.value(3).toString();
    h.locationName = q.value(4).toString();
    h.entityId = q.value(5).toString();
    h.entityName = q.value(6).toString();
    h.pnotes = q.value(7).toString();
    return h;
}

std::optional<QByteArray> parkNote(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, PNOTESR FROM TOLVARLINK WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
    if (!q.next())
        return std::nullopt;
    // A park found with a NULL note gives an empty byte array, not nullopt.
    return q.value(1).toByteArray();
}

void writeParkNote(const QSqlDatabase &db, qint64 id, const std::optional<QByteArray> &note)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=:PNOTESR WHERE ID=:ID"));
    // nullopt binds a typed null QByteArray, so PNOTESR is set to NULL; an empty array passed as a
    // value is bound as that value.
    q.bind(QStringLiteral("PNOTESR"), note ? QVariant(*note) : QVariant(QMetaType(QMetaType::QByteArray)));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

void clearParkNote(const QSqlDatabase &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=NULL WHERE ID=:ID"));
    q.bind(QStringLiteral("ID"), id);
    q.exec();
}

namespace {

struct FlagStatements
{
    // SQL that reads the flag column, SQL that writes it, and the write's parameter name without
    // its colon.
    const char *read;
    const char *write;
    const char *parameter;
};

const FlagStatements &flagStatements(ParkFlagColumn flag)
{
    static const FlagStatements kFlags[] = {
        {"SELECT FAVOURITE FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET FAVOURITE=:FAV WHERE ID=:ID", "FAV"},
        {"SELECT RECON FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET RECON=:RECON WHERE ID=:ID", "RECON"},
        {"SELECT TODO FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET TODO=:TODO WHERE ID=:ID", "TODO"},
        {"SELECT PACTIVE FROM TOLVARLINK WHERE ID=:ID", "UPDATE TOLVARLINK SET PACTIVE=:PACTIVE WHERE ID=:ID",
         "PACTIVE"},
    };
    return kFlags[int(flag)];
}

} // namespace

QString parkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag)
{
    DbQuery read(db, QString::fromLatin1(flagStatements(flag).read));
    read.bind(QStringLiteral("ID"), id);
    read.exec();
    // No row gives a null QString, and a NULL column also reads as an empty string.
    const QString value = read.next() ? read.value(0).toString() : QString();
    read.finish();
    return value;
}

void writeParkFlag(const QSqlDatabase &db, qint64 id, ParkFlagColumn flag, const QString &value)
{
    const FlagStatements &statements = flagStatements(flag);
    DbQuery write(db, QString::fromLatin1(statements.write));
    write.bind(QString::fromLatin1(statements.parameter), value);
    write.bind(QStringLiteral("ID"), id);
    write.exec();
}

QList<FavouritePark> favouriteParks(const QSqlDatabase &db, FavouriteOrder order, Qt::SortOrder direction)
{
    // Column names from this fixed table only; ties by the park and the tally row.
    static const char *const columns[] = {"P.PNAME", "P.WWFFID", "P.POTAID", "P.VKSTATE", "T.ACTDATE"};
    // Sorting by the chosen column, then by P.ID and T.ID, fixes the order among equal values and
    // among several ACTTALLY rows of one park. The LEFT JOIN keeps favourites that have no tally
    // row; for them, ACTDATE and TOTALCONTACTS are NULL.
    const QString sql = QStringLiteral("SELECT\n"
                                       "     P.ID\n"
                                       "     , P.WWFFID\n"
                                       "     , P.POTAID\n"
                                       "     , P.PNAME\n"
                                       "     , P.PNAMEPOTA\n"
                                       "     , P.FAVOURITE\n"
                                       "     , P.VKSTATE\n"
                                       "     , T.ACTDATE\n"
                                       "     , T.TOTALCONTACTS\n"
                                       "FROM TOLVARLINK P LEFT JOIN ACTTALLY T ON T.WWFFID=P.WWFFID\n"
                                       "WHERE P.FAVOURITE='Y'") +
                        QStringLiteral("\nORDER BY ") + QLatin1String(columns[int(order)]) +
                        (direction == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
                        QStringLiteral(", P.ID, T.ID");
    DbQuery q(db, sql);
    q.exec();
    QList<FavouritePark> rows;
    while (q.next()) {
        FavouritePark f;
        f.id = q.value(0).toLongLong();
        f.wwff = q.value(1).toString();
        f.pota = q.value(2).toString();
        f.name = q.value(3).toString();
        f.namePota = q.value(4).toString();
        f.favourite = q.value(5).toString();
        f.state = q.value(6).toString();
        // NULL tally values leave lastActivation and contacts unset rather than storing a null
        // date or zero.
        if (!q.value(7).isNull())
            f.lastActivation = q.value(7).toDate();
        if (!q.value(8).isNull())
            f.contacts = q.value(8).toInt();
        rows.append(f);
    }
    return rows;
}

void removeFavourite(const QSqlDatabase &db, qint64 id)
{
    // Only FAVOURITE changes, to 'N'; the rest of the park row stays as it is.
    DbQuery q(db, QStringLiteral("UPDATE TOLVARLINK SET FAVOURITE='N' WHERE ID=:IPARKID"));
    q.bind(QStringLiteral("IPARKID"), QVariant::fromValue<qint64>(id));
    q.exec();
}

} // namespace ParkStore
