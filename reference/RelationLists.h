#pragma once

#include "core/ErrorSink.h"
#include "services/parksnpeaks/ParksnPeaks.h"

#include <QSqlDatabase>
#include <QString>

struct TSettings;

// The ParksnPeaks relation list of a prefix (/api/REL/<prefix>) turned into reference files
// of the data folder. VK: VKparkrefs.txt (WWFF references), VKParkRels.csv (WWFF, POTA and the
// park's status, one status request per park, paced) and Log4OMVKFFAward.csv. ZL:
// ZLparkrefs.txt, which the ZL park analysis reads. Progress and the summary go to the
// activity log; the run can be stopped between entities, and then writes no file.
struct RelationListSetup
{
    QString dataDir; // srDataDir
    QSqlDatabase db; // the park table, for the grid squares of the award file
    ParksnPeaksConfig parksnPeaks;
    int pauseMs = 1000; // before each status request
    ErrorSink *errors = nullptr; // the main window's error list; none: errors are only logged
};

// The live settings and the main connection.
RelationListSetup relationListSetup(const TSettings &s, ErrorSink *errors = nullptr);

// What one run found.
struct RelationListResult
{
    bool written = false; // false: no reply, or stopped
    int lines = 0;        // entities in the reply
    int entities = 0;     // ZL: with at least one reference
    int missingWwff = 0;  // ZL only
    int missingPota = 0;
    int references = 0; // WWFF references written
};

// "Download VK Parks List" ("VK") and "Download ZL Parks List" ("ZL"). A failed request for
// the list throws and touches no file.
RelationListResult ProcessRELDN(const RelationListSetup &setup, const QString &prefix);
// The same with the live settings.
RelationListResult ProcessRELDN(const QString &prefix, ErrorSink *errors);
