#pragma once

#include "platform/UpdateServer.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Users share their corrections of a prefix's park list through the update server: a
// prefix's parks are exported into a "|"-separated file and uploaded (for review, or live
// with the publisher's account); the newest approved file of a prefix is checked for and
// downloaded; a shared file is imported, and the parks it no longer holds can be deleted.
struct SharedPrefixSetup
{
    UpdateServerConfig shared;                   // reads /updates/, writes /drafts/
    std::optional<UpdateServerConfig> publisher; // writes /updates/<prefix>/
    QString dataDir, exportDir, callSign;
    QSqlDatabase db;
};

// One park of a shared prefix file, values as imported (quotes removed).
struct SharedParkRow
{
    qint64 id = 0;
    QString wwffId, prefix, potaId, name, grid, longitude, latitude, region, vkState, entityId, entityName,
        locationName;
};

class SharedPrefixFiles
{
public:
    explicit SharedPrefixFiles(SharedPrefixSetup setup);

    // The notification mail after an upload ("Prefix Update: <prefix> - <name>"); `live` when
    // the file went live with the publisher's account rather than to review.
    std::function<void(const QString &subject, bool live)> sendNotification;
    // After an import: the park list shows the prefix's reconciled parks (true) or goes back
    // to its plain order (false).
    std::function<void(const QString &prefix, bool reconciledOnly)> showParkList;
    // The program list moves to the program of a file's own prefix.
    std::function<void(const QString &prefix)> selectProgram;

    // "Check for approved Park List Updates". Never throws: a failure ends with the
    // "server not available" message; without an update server, "No Update Server" and no
    // question.
    void CheckforapprovedUpdates(const QString &prefix, const QString &programName);
    // "Export this Prefix (to share)". Without an update server the file is saved and the
    // export ends with "No Update Server", asking nothing about the server.
    void ExportthisPrefixtoshare(const QString &prefix, const QString &programName);
    // "Import Prefix from shared Export": asks, lets the user choose a file in `folder`
    // (empty: the prefix's data folder) and imports it. True when a file was imported.
    bool ImportPrefixfromsharedExport(const QString &prefix, const QString &folder = QString());

    // "<callsign>_Tolvar_<prefix>_<program name>.csv"
    static QString shareFileName(const QString &callSign, const QString &prefix, const QString &programName);
    // The prefix's parks not marked for removal, in ID order, as a shared file (ISO-8859-1). A
    // letter outside ISO-8859-1 is written as a character reference ("&#333;"), which
    // readPrefixFile reads back as the letter; the parks that needed one are returned
    // ("WWFFID/POTAID: name").
    QStringList writePrefixFile(const QString &prefix, const QString &path) const;
    // A shared file's parks in ID order. Throws AppError naming the line when a line does not
    // have 13 fields or an integer ID, or when the file mixes prefixes or holds no park.
    static QList<SharedParkRow> readPrefixFile(const QString &path);
    // Resets the flags of the file's prefix, imports the rows and offers to delete the parks
    // the file no longer holds, all in one transaction; returns the parks left for deletion.
    // A text of the file that differs from the stored one only where the file has "?" for a
    // letter outside ISO-8859-1 (a file written by a copy that lost them) keeps the stored
    // text.
    int importRows(const QList<SharedParkRow> &rows, const QString &fileName);

private:
    UpdateServerConfig uploadAccount(bool *live) const;

    SharedPrefixSetup m_setup;
};
