#pragma once

#include "services/parksnpeaks/ParksnPeaks.h"

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace ParkStore {
struct ParkRecordUpdate;
}

struct TSettings;

// Reading ParksnPeaks park records (/api/INFO/<reference>) the way the park commands do:
// every "[" and "]" is removed from the reply and what is left is one JSON object (none when
// it holds more than a spot list may).
std::optional<QJsonObject> pnpParkRecord(const QString &reply);
// A member as text; empty when it is absent or JSON null.
QString pnpText(const QJsonObject &record, const QString &member);
// A member counts when the object has it and it is not JSON null.
bool pnpHas(const QJsonObject &record, const QString &member);

// Lines written through the platform's string-list form: each line ended by CR LF, UTF-8,
// replacing the file in one piece.
void saveTextLines(const QString &path, const QStringList &lines);

// The ParksnPeaks status of a park: "Deleted", "Active", or "unKnown" when the record has no
// status, is empty, is not JSON or the request failed. Throws only the NetError of a request
// the user stopped. `prefix` is not used.
QString GetGSfromParkRef(const ParksnPeaks &pnp, const QString &ParkRef, const QString &prefix = QString());

// Refreshes park rows of TOLVARLINK from their ParksnPeaks records: name, coordinates, grid
// square, region and state; nothing else of a row changes. Only VK and ZL parks have records.
class PnPParkRefresh
{
public:
    PnPParkRefresh(QSqlDatabase db, ParksnPeaksConfig config);
    // The main connection's settings of this run.
    explicit PnPParkRefresh(QSqlDatabase db);

    // "Refresh Park details from ParksnPeaks" over the park list's rows: the selected parks (any
    // number) are confirmed first, fetched in turn and counted in a message; with none
    // selected, the current park alone. The writes follow the last request, in one transaction:
    // a failed request writes nothing and throws. Returns the number of parks whose row was written; -1 when
    // declined.
    int refreshParks(const QList<qint64> &selected, qint64 current);

    // One park; false when nothing was written (not VK or ZL, no record, no such row).
    bool refreshPark(qint64 id);

private:
    // What refreshPark writes, read from ParksnPeaks; nullopt as refreshPark's false.
    std::optional<ParkStore::ParkRecordUpdate> fetchPark(qint64 id) const;

    QSqlDatabase m_db;
    ParksnPeaks m_pnp;
};
