#pragma once

#include <QList>
#include <QString>

#include <functional>

// What a park list command hands to work that lives elsewhere: the current park and the
// selected ones (empty: none selected), with the list's prefix and region. The work sets
// `selectionDone` when it has gone through the selected rows: the list then clears its
// selection, which otherwise stays.
struct ParkListSelection
{
    qint64 currentId = 0;
    QList<qint64> selectedIds;
    QString prefix, region;
    bool selectionDone = false;
};

// Commands of the park list whose work other parts of the program do (the POTA directory,
// ParksnPeaks, the submission and logger files, the Spot Builder), handed to the list by
// whoever makes it. One not set does nothing. The list is read again after each.
struct ParkListHooks
{
    using Command = std::function<void(ParkListSelection &)>;
    Command spotThisPark;              // "Spot this Park"
    Command downloadPrefix;            // "Download this Prefix (POTA)"
    Command refreshThisParkFromPota;   // "Refresh this Park from POTA"
    Command refreshDetailsFromPota;    // "Refresh Park details from POTA"
    Command updateEntityData;          // "Update Entity Data (POTA)"
    Command refreshThisParkFromPnP;    // "Refresh this Park from ParksnPeaks"
    Command refreshDetailsFromPnP;     // "Refresh Park details from ParksnPeaks"
    Command exportForPnPSubmission;    // "Export Selected for ParksnPeaks Submission"
    Command createPotaUdc;             // "Create POTA N1MMLogger+ udc file"
    Command createWwffUdc;             // "Create WWFF N1MMLogger+ udc file"
};
