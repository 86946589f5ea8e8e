#pragma once

#include "platform/NetClient.h"
#include "services/parksnpeaks/ParksnPeaks.h"
#include "services/wwff/WwffDirectoryDownload.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

namespace ParkStore {
struct NewWwffPark;
}
struct TSettings;

// A WWFF park reference as the park table holds it ("VKFF-0001"), within the reference column.
bool isWwffReference(const QString &text);

// A grid square as the program stores it: a Maidenhead locator of 4 or 6 characters.
bool isMaidenheadLocator(const QString &text);

// The WWFF directory kept as WWFF_Directory.csv in the data folder: parks of a prefix are
// inserted from it or marked deleted, and selected parks are written into the ParksnPeaks
// submission file. Database work of one run is one transaction; a failure rolls it back.
class WwffDirectory
{
public:
    WwffDirectory(QSqlDatabase db, NetClient net, QString directoryUrl, QString dataDir);
    WwffDirectory(QSqlDatabase db, const TSettings &settings);

    // Online lookups: the grid square and the VK shire code of a position (latitude first).
    std::function<QString(double latitude, double longitude)> gridSquare;
    // The service of the grid squares: when set, the grid squares of a run are asked for ahead
    // of it, a few at once, in place of `gridSquare`.
    std::optional<ParksnPeaksConfig> gridSquareService;
    std::function<QString(double latitude, double longitude)> shire;

    QString directoryPath() const;
    QString exportPath() const;

    // Fetches the directory; the old file is replaced only by a whole reply with a 2xx status
    // that looks like the directory. Throws a ServiceError naming the status and the address
    // otherwise.
    void download();

    // "Download this Prefix (WWFF)". False when the user declined.
    bool DownloadMissingWWFFParks(const QString &prefix);

    // "Export Selected for ParksnPeaks Submission" of the parks `ids` (in this order). The
    // number written, or -1 when nothing was written (nothing selected, declined, stopped).
    int ExportSelectedForParksnPeaks(const QList<qint64> &ids);

    // One line of the submission file.
    struct ExportPark
    {
        QString wwffId, potaId, name, longitude, latitude, shireId;
    };
    static QString exportLine(const ExportPark &park, const WwffDirectoryRow *directoryRow);
    static QString exportHeader();

private:
    // The steps of DownloadMissingWWFFParks.
    struct InsertCounts
    {
        int inserted = 0;
        int deleted = 0;
    };
    bool confirmDownload() const;
    void fetchDirectoryUnlessKept();
    QSet<QString> knownWwffIds() const;
    InsertCounts insertDirectoryRows(const QString &prefix, const QList<WwffDirectoryRow> &rows, QSet<QString> existing);
    // The row of a park to insert.
    static ParkStore::NewWwffPark newPark(const QString &prefix, const QString &placeholder, const WwffDirectoryRow &row,
                                          const QString &name, const QString &grid);

    QSqlDatabase m_db;
    WwffDirectoryDownload m_download;
    QString m_dataDir;
};
