#pragma once

#include "platform/NetClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The POTA directory: its requests (the parks of a program, one park, the program list) and
// the reading of its replies into plain records.

// The paths of the directory's requests below the API address; the reply errors name them.
QString potaProgramParksPath(const QString &prefix); // "/program/parks/<current prefix>": AU for VK
QString potaParkPath(const QString &reference);      // "/park/<reference>", the reference percent-encoded
QString potaProgramsPath();                          // "/programs"

// The directory's client: the API address and network settings of this run.
class PotaDirectoryRequests
{
public:
    PotaDirectoryRequests(const NetClient &net, const QString &apiBaseUrl);

    HttpRequest request(const QString &path) const;
    // The client the requests go through (named "POTA").
    const NetClient &client() const { return m_net; }
    // GET <API><path> on the calling thread. Throws NetError when it fails or the status is
    // not 2xx.
    HttpReply get(const QString &path) const;

private:
    NetClient m_net;
    QString m_baseUrl;
};

// One park as the directory's "/park/<reference>" reply gives it (members as text; a JSON null
// is an empty text, and a null position stays null).
struct PotaPark
{
    QString name, parkTypeDesc, referencePrefix, grid6, locationDesc, entityId, entityName, locationName;
    QVariant longitude, latitude; // double, or null
    bool referencePrefixNull = false;
};

// One park of a program's park list. The reference is missing or null in a list the service
// got wrong; the sync decides what that means at that line.
struct PotaListedPark
{
    qsizetype line = 0; // its place in the list, from 0
    bool hasReference = false;
    bool referenceNull = false;
    QString reference, name, grid, locationDesc;
    QVariant longitude, latitude; // double, or null
};

// One program of the program list; no id when the member is missing or null.
struct PotaProgram
{
    qsizetype line = 0; // its place in the list, from 0
    std::optional<QString> programId;
    QString programName, programPrefix, isActive;
};

// A list reply: `empty` for a reply with no object at all; `notObjects` the places of the
// values in the list that are no object (each is left out and named by the caller).
template <class Item>
struct PotaDirectoryList
{
    QList<Item> items;
    QList<qsizetype> notObjects;
    bool empty = false;
};

// The park list of "/program/parks/<prefix>" and the program list of "/programs". A reply with
// an error status, over the limits, not JSON or not an array throws UnreadableReply
// (platform/JsonReply.h) naming the request and the status.
PotaDirectoryList<PotaListedPark> readPotaParkList(const HttpRequest &request, const HttpReply &reply);
PotaDirectoryList<PotaProgram> readPotaPrograms(const HttpRequest &request, const HttpReply &reply);

// A "/park/<reference>" reply: none for "null"; anything else that is not an object throws
// UnreadableReply.
std::optional<PotaPark> readPotaPark(const HttpRequest &request, const HttpReply &reply);
// As readPotaPark, but none for any reply that is not an object (the entity data of a park is
// optional to the runs that ask for it).
std::optional<PotaPark> readPotaParkIfAny(const QByteArray &body);
