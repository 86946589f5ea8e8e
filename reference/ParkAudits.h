#pragma once

#include "core/ErrorSink.h"
#include "services/parksnpeaks/ParksnPeaks.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

struct TSettings;

// Audits of the park table TOLVARLINK against the ParksnPeaks park records, one request per
// park: the VK pairs, the VK WWFF-only and POTA-only parks (findings in a result file of the
// data folder), and the ZL parks of ZLparkrefs.txt (deleted ZL parks without a POTA reference
// are removed). Long runs: the window keeps painting and the stop command ends them.
struct ParkAuditSetup
{
    QSqlDatabase db;
    QString dataDir; // srDataDir
    ParksnPeaksConfig parksnPeaks;
    QString pnpWebSite; // park pages of the report lines
    QString potaWebSite;
    int pauseMs = 1000; // before each request of the VK audits
    ErrorSink *errors = nullptr;               // the main window's error list; none: errors are only logged
    std::function<void(int percent)> progress; // shows the progress bar at a position
};

// The live settings and the main connection.
ParkAuditSetup parkAuditSetup(const TSettings &s, ErrorSink *errors = nullptr,
                              std::function<void(int percent)> progress = {});

// After this many failed requests in a row an audit gives up.
constexpr int kAuditFailureLimit = 10;

// The per-park checks. Each asks ParksnPeaks once and answers a result code:
// 0 nothing to report, 1 pairing wrong or missing, 2 marked deleted, 3 no status, 4 no reply.
// Findings go to `AuditErrors` and the activity log.
class ParkAuditChecks
{
public:
    ParkAuditChecks(ParksnPeaksConfig config, QString pnpWebSite, QString potaWebSite);

    int GetPairActiveStatus(const QString &W, const QString &P);
    int ConfirmNoPOTAID(const QString &W, const QString &P);
    int ConfirmNoWWFFID(const QString &W, const QString &P);

    QString pnpParkPage(const QString &ref) const;
    QString potaParkPage(const QString &ref) const;

    QStringList AuditErrors;
    int failuresInRow = 0; // requests that failed to connect, in a row

private:
    struct Record
    {
        bool empty = true;
        QString wwff, pota;
        bool hasStatus = false;
        QString status;
    };
    Record request(const QString &ref);

    ParksnPeaks m_pnp;
    QString m_pnpSite, m_potaSite;
};

enum class VkAudit { PotaStandalones, WwffStandalones, Pairs };

// The result file of an audit ("PairedParkStatus.txt", ...).
QString vkAuditFileName(VkAudit audit);

// "API Audit POTA standalones", "API Audit WWFF standalones", "API Audit VK Pairs": asks
// first; false when declined (nothing written). The file is written at the end, on a stop
// and when ParksnPeaks stops answering.
bool RunVkAudit(const ParkAuditSetup &setup, VkAudit audit);

// The progress of the ZL analysis at line i of L: 0 for lists of two lines or fewer, at most 100.
int zlAnalysisProgress(int i, int L);

// "API Analysis of ZL Parks". False when ZLparkrefs.txt is missing (reported in a dialog).
bool APIAnalysisZL(const ParkAuditSetup &setup);
