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
QString potaParkPath(const QString &reference);      // "/park/<reference>"
QString potaProgramsPath();                          // "/programs"

// The directory's client: the API address and network settings of this run.
class PotaDirectoryRequests
{
public:
    PotaDirectoryRequests(const NetClient &net, const QString &apiBaseUrl);

    HttpRequest request(const QString &path) const;
    // The client the requests go through (named "POTA").
    const NetClient &client() const { return m_net; }
    // The body of GET <API><path> on the calling thread. Throws NetError when it fails.
    QByteArray get(const QString &path) const;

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
    bool hasReference = false;
    bool referenceNull = false;
    QString reference, name, grid, locationDesc;
    QVariant longitude, latitude; // double, or null
};

// One program of the program list; no id when the member is missing or null.
struct PotaProgram
{
    std::optional<QString> programId;
    QString programName, programPrefix, isActive;
};

// A list reply: `empty` for a reply with no object at all.
template <class Item>
struct PotaDirectoryList
{
    QList<Item> items;
    bool empty = false;
};

// The park list of "/program/parks/<prefix>" and the program list of "/programs". A reply over
// the limits, not an array or holding a value that is not an object throws AppError naming `path`.
PotaDirectoryList<PotaListedPark> readPotaParkList(const QString &path, const QByteArray &body);
PotaDirectoryList<PotaProgram> readPotaPrograms(const QString &path, const QByteArray &body);

// A "/park/<reference>" reply: none for "null"; anything else that is not an object throws
// AppError naming the reference.
std::optional<PotaPark> readPotaPark(const QString &reference, const QByteArray &body);
// As readPotaPark, but none for any reply that is not an object (the entity data of a park is
// optional to the runs that ask for it).
std::optional<PotaPark> readPotaParkIfAny(const QByteArray &body);
