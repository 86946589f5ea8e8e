#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

// The settings variables: one object, loaded by Read_Registry and saved by
// Write_Registry. Worker threads take a copy, never the live object.
struct TSettings
{
    // Desktop
    QString srExportDir, srDataDir, srImportDir;
    bool brPromptReview = true;
    bool brInsertDummy = false;
    QString srName, srCallSign, srEmail;
    bool brTestMode = false;
    bool brUseAPSPOT = false, brUseQRPSpot = false, brSendPOTA2PnP = false, brLogSpot = false;
    QString srPnpUser, srPnpAPIKey;
    QString srProgramPrefix = QStringLiteral("VK");
    QString srDefRegion = QStringLiteral("AU-NS");
    int irRGSpot = 0, irLastPrefix = 0, irLogSource = 1, irLogPort = 2333;
    QString srLogAddress = QStringLiteral("127.0.0.1");
    QString srQRZKey;
    bool brLogQRZ = false, brLogUDP = false;
    QDateTime drLastSOTAExport;
    bool brSendNamesToPnP = false, brCheckParksOnStart = true, brGetPnPSpots = true, brGetPOTASpots = true,
         brGetCQGMASpots = false;
    QString srGMAUName, srGMAPWord;
    bool brUseThreads = false, bAppCheck = false;
    QString srLastRegion;
    int irLastTolva = 0, irLastSpotPark = 0, irLastSpotFPark = 0, irSpotRefresh = 60000;
    QString srCEmail, srCName;
    QString srAlias = QStringLiteral("PP"), srMode = QStringLiteral("SSB"), srFreq = QStringLiteral("7.144");
    QString srPark = QStringLiteral("Abercrombie River National Park (VKFF-0001)");
    bool brFavourites = false;
    QString srComment1, srComment2, srComment3, srComment4, srComment5;
    int spotCommentIndx = 0;
    bool brIgnoreSOTASpots = true, brEnhanceComments = false;

    // vexaServer
    QString srSMTPHost, srSMTPLogin, srSMTPPWord;
    QString srServer = QStringLiteral("LOCALHOST");
    bool brUseEmbedded = true;
    QString srPath = QStringLiteral("Ravlin");
    bool brUseSMTPAuthentication = false;

    // client
    int irEurekaEmail = 2;

    // Values of the maker's other programs, written back as they were read ("section/name" -> text).
    QMap<QString, QString> carried;
    int irEquipmentPanelWidth = 300;

    // Our own platform settings (built-in accounts, service addresses, network time-outs).
    QString srBuiltInSMTPHost, srBuiltInSMTPLogin, srBuiltInSMTPPWord;
    QString srServerDBUser = QStringLiteral("QUENTAVOR");
    QString srServerDBPassword;
    QString srLocalDBUser = QStringLiteral("SYSDBA");
    QString srLocalDBPassword;
    int irNetConnectTimeout = 15000, irNetTimeout = 60000;
    int irNetMaxReplyBytes = 64 * 1024 * 1024;
    QString srCAFile;
    QString srPnPBaseUrl = QStringLiteral("https://www.parksnpeaks.org");
    // The update server's account (its password only in the keyring), the account allowed to
    // publish a new version, and the computers whose closing asks no update question
    // (names separated by commas).
    QString srUpdateHost;
    int irUpdatePort = 21;
    QString srUpdateUser, srUpdatePublishUser, srMakerComputers;
    // Outside programs started from the main window (empty: not installed).
    QString srQuickSupportProgram, srAdifMasterProgram;
    // Web sites the main window opens pages of.
    QString srPotaWebSite = QStringLiteral("https://pota.app");
    QString srPnPWebSite = QStringLiteral("https://parksnpeaks.org");
    QString srZlotaWebSite = QStringLiteral("https://ontheair.nz");
    QString srBotaWebSite = QStringLiteral("https://www.beachesontheair.com");
    QString srSotaDataWebSite = QStringLiteral("https://sotadata.org.uk");
    QString srCQGMAWebSite = QStringLiteral("https://www.cqgma.org");
    QString srMakerWebSite;
    QString srAdifMasterWebSite = QStringLiteral("https://www.dxshell.com");
    QString srFleWebSite = QStringLiteral("https://df3cb.com");

    // Held only while the program runs.
    bool bmStartupDone = false; // the database and mail account of this run are chosen
    QString uPath, smProfile, srExeDir;
    int ircpLocal = 1;
    int imVerNo = 0;
    int imNamesRecCount = 0;
    int imSpotInterval = 0;
    int nSpotAge = 0;
    bool bmCheckedOK = false;
    bool bmBeep = false;
    QDateTime dtLastSpot;
    QString vkffComment;
    bool bmFilterFavourites = false, bmFilterRecon = false, bmFilterAction = false, bmFilterActive = false,
         bmFilterNotes = false, bmFilterRegion = false, bmSearch = false;
    bool bmFilterPrefix = false, bmFilterCurrent = false, bmFilterAll = false;
};

// The live settings of this run (main thread).
TSettings &settings();

// Start-up must stop before the main window exists.
extern bool mrlCancel;

// Privileged callsigns and callsigns that see the park-list analysis commands.
extern const QStringList MyCallSignArray;
extern const QStringList AnalysisCallSignArray;
