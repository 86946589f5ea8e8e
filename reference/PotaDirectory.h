#pragma once

#include "core/ErrorSink.h"
#include "platform/NetClient.h"
#include "services/pota/PotaDirectoryRequests.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

namespace ParkStore {
class PotaEntityUpdate;
struct PotaParkRefresh;
}
struct TSettings;

// A POTA park reference as the park table holds it: a prefix, "-" and a number or code of
// letters and digits ("VK-0001", "US-10399", "K-TEST"), within the reference column.
bool isPotaReference(const QString &text);

// The state code of a POTA location ("AU-NS" -> "VK2"); empty when it names no Australian state.
QString vkStateOfLocation(const QString &locationDesc);

// Brings the POTA directory into the park table TOLVARLINK and the program table POTAPROG:
// a prefix's missing parks, the details of existing parks, entity data, single parks and the
// program list. Progress goes to the activity log; an empty reply is reported through
// `errors` (the main window's error list and counter). A request that fails or a reply that
// cannot be read throws a ServiceError naming the request and its status, and whatever the run
// fetched since its last commit is not written. One bad park of a list (no reference, one
// that is not a reference, a value that is no object) is named in the log and left out; a
// text longer than its column is cut, and the log says so. Parks are fetched first and
// written after in short transactions: no transaction stays open across a transfer, so other
// windows save their edits while a download runs.
class PotaDirectory
{
public:
    PotaDirectory(QSqlDatabase db, NetClient net, QString baseUrl);
    // From the settings of this run (address, network settings, courtesy pause).
    PotaDirectory(QSqlDatabase db, const TSettings &settings);

    // Where an empty reply is counted; none: nowhere.
    ErrorSink *errors = nullptr;
    // The pause after each park of the entity update.
    int pauseMs = 1000;

    // "Download this Prefix (POTA)": asks first; inserts the prefix's parks that no prefix
    // has yet, each with its entity data. False when the user declined.
    bool DownloadMissingParks(const QString &prefix);
    // "Update Park Details (POTA)": asks first; updates names and positions of the prefix's
    // parks, then inserts the missing ones silently.
    bool UpdateParkDetails(const QString &prefix);
    // Inserts the missing parks of a prefix without asking; the number inserted.
    int InsertMissingPOTAParks(const QString &prefix);
    // Entity data of every real POTA park of the prefix that has none, one request per park,
    // paced, stoppable; the number of parks updated.
    int UpdateEntityData(const QString &prefix);
    // The program list; the number of programs written.
    int APIDownloadPrograms();

    // One park from the directory; nullopt when the directory does not know it ("null").
    std::optional<PotaPark> fetchPark(const QString &potaRef) const;
    // Writes a fetched park into the row `id` as "Refresh this Park from POTA" does; a park
    // the directory does not know becomes unpaired on the POTA side (prefix + "-0000").
    void refreshParkRow(qint64 id, const QString &potaRef, const QString &adminPrefix);
    // "Refresh Park details from POTA": the selected rows (any number) after a question,
    // placeholders skipped and the count shown; with none selected, the current row alone.
    // Returns the number refreshed, -1 when the user declined. One transaction.
    int refreshParkRows(const QList<qint64> &selected, qint64 current, const QString &adminPrefix);

private:
    QList<HttpRequest> entityRequests(const QList<PotaListedPark> &parks, QSet<QString> known,
                                      QHash<qsizetype, qsizetype> &requestOfLine) const;
    HttpReply get(const QString &path) const;
    int insertMissing(const QString &prefix, bool withEntity);
    void updateEntity(ParkStore::PotaEntityUpdate &update, const QString &potaRef, const QString &note, const PotaPark &park);
    void raise(const QString &message);
    // A park's row as the directory gives it; nullopt when the directory does not know it.
    std::optional<ParkStore::PotaParkRefresh> refreshedRow(const QString &potaRef) const;
    void writeRefreshedRow(qint64 id, const std::optional<ParkStore::PotaParkRefresh> &row, const QString &adminPrefix);

    QSqlDatabase m_db;
    PotaDirectoryRequests m_requests;
};

// The POTA directory on the main connection with this run's settings, counting empty replies
// in `errors` (none: nowhere).
PotaDirectory programPotaDirectory(ErrorSink *errors);
