#pragma once

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The settings variables: one object, loaded by Read_Registry and saved by
// Write_Registry. Worker threads take a copy, never the live object.
// The stored values get their defaults from the settings table behind Read_Registry
// (the constructor applies them), so they have none here.
struct TSettings
{
    TSettings();

    // Desktop
    QString srExportDir, srDataDir, srImportDir;
    bool brPromptReview;
    bool brInsertDummy;
    QString srName, srCallSign, srEmail;
    bool brTestMode;
    bool brUseAPSPOT, brUseQRPSpot, brSendPOTA2PnP, brLogSpot;
    QString srPnpUser, srPnpAPIKey;
    QString srProgramPrefix;
    QString srDefRegion;
    int irRGSpot, irLastPrefix, irLogSource, irLogPort;
    QString srLogAddress;
    QString srQRZKey;
    bool brLogQRZ, brLogUDP;
    QDateTime drLastSOTAExport;
    bool brSendNamesToPnP, brCheckParksOnStart, brGetPnPSpots, brGetPOTASpots, brGetCQGMASpots;
    QString srGMAUName, srGMAPWord;
    bool brUseThreads, bAppCheck;
    QString srLastRegion;
    int irLastTolva, irLastSpotPark, irLastSpotFPark, irSpotRefresh;
    QString srCEmail, srCName;
    QString srAlias, srMode, srFreq;
    QString srPark;
    bool brFavourites;
    QString srComment1, srComment2, srComment3, srComment4, srComment5;
    int spotCommentIndx;
    bool brIgnoreSOTASpots, brEnhanceComments;

    // vexaServer
    QString srSMTPHost, srSMTPLogin, srSMTPPWord;
    QString srServer;
    bool brUseEmbedded;
    QString srPath;
    bool brUseSMTPAuthentication = false; // written, never read

    // client
    int irEurekaEmail;

    // Values of the maker's other programs, written back as they were read ("section/name" -> text).
    QMap<QString, QString> carried;
    // Stored values no variable here holds, by "Section/Name" (Desktop and Platform): the
    // switches and addresses that services name themselves (settingFlag() in core/Reg.h).
    QMap<QString, QString> serviceValues;
    int irEquipmentPanelWidth;

    // Our own platform settings (built-in accounts, service addresses, network time-outs).
    QString srBuiltInSMTPHost, srBuiltInSMTPLogin, srBuiltInSMTPPWord;
    QString srServerDBUser;
    QString srServerDBPassword;
    QString srLocalDBUser;
    QString srLocalDBPassword;
    int irNetConnectTimeout, irNetTimeout, irNetTotalTimeout;
    int irNetMaxReplyBytes;
    QString srCAFile;
    QString srPnPBaseUrl;
    QString srPotaApiBaseUrl;
    QString srWwffDirectoryUrl;
    // Who is told of a shared park-list file (address and first name; empty: nobody).
    QString srListAdminEmail, srListAdminName;
    // The pause between requests of a long run to one service (tests set 0).
    int irCourtesyPauseMs;
    // How many per-park requests of a directory download are on the wire at once.
    int irParkRequestsInFlight;
    // The update server's account (its password only in the keyring), the account allowed to
    // publish a new version, and the computers whose closing asks no update question
    // (names separated by commas).
    QString srUpdateHost;
    int irUpdatePort;
    QString srUpdateUser, srUpdatePublishUser, srMakerComputers;
    // The update package on the server, the public key (PEM file) its signature must verify
    // against, and the publisher's folder holding the package and its ".sig".
    QString srUpdatePackage, srUpdatePublicKeyFile, srUpdatePackageFolder;
    // Where the copy of each log mail goes instead of the user's own address (empty: the user).
    QString srMailCopyAddress;
    // The maker's mailbox that receives the Preferences test mail, and the logo picture's
    // address shown in that mail (empty: no picture).
    QString srMakerMailbox, srMailLogoUrl;
    // Outside programs started from the main window (empty: not installed).
    QString srQuickSupportProgram, srAdifMasterProgram;
    // Web sites the main window opens pages of.
    QString srPotaWebSite;
    QString srWwffWebSite;
    QString srPnPWebSite;
    QString srZlotaWebSite;
    QString srBotaWebSite;
    QString srSotaDataWebSite;
    QString srCQGMAWebSite;
    QString srMakerWebSite;
    QString srAdifMasterWebSite;
    QString srFleWebSite;
    QString srQrzWebSite, srSiotaWebSite;
    // The author named in the N1MM Logger+ contest files the program writes.
    QString srUdcAuthorCallsign, srUdcAuthorEmail;
    // The callsigns that see the park-list audit commands, separated by commas.
    QString srAnalysisCallSigns;
    QString srQrzLogbookUrl;
    QString srMapsWebSite, srSearchWebSite; // the park list's pages

    // Held only while the program runs.
    bool bmStartupDone = false; // the database and mail account of this run are chosen
    // The secrets as the keyring holds them ("section/name" -> text, empty when absent),
    // read at load and kept by each save, so that only a changed secret is written.
    QMap<QString, QString> secretsAsStored;
    bool bmSecretsInFileTold = false; // the activity log said that no keyring took them
    // The unreadable switches the activity log has named ("Section/Name=text"): each once a run.
    QSet<QString> badSwitchesTold;
    bool bmUpdateServerGapTold = false; // the park-list check said that no update server is set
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
    bool bmParkSearch = false; // the park list's search box is active
    bool bmFilterPrefix = false, bmFilterCurrent = false, bmFilterAll = false;
};

// The live settings of this run (main thread).
TSettings &settings();

// Start-up must stop before the main window exists.
extern bool mrlCancel;

// Privileged callsigns and callsigns that see the park-list analysis commands.
extern const QStringList MyCallSignArray;
extern const QStringList AnalysisCallSignArray;
