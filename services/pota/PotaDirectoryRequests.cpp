/*
 * Requests the POTA directory's program parks, single parks and program list, and reads their JSON
 * replies into plain records. PotaDirectoryRequests only builds each request and sends it. The
 * read functions take the request and its reply, so that every error they throw can name the
 * request and the status. Both list readers share readList, which checks the status, accepts a
 * blank body, and numbers each object by its place in the array. Park replies go through parkOf,
 * with a tolerant variant that never throws.
 */
#include "services/pota/PotaDirectoryRequests.h"

#include "core/ParkPrefixes.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Strings come back as they are, numbers through jsonNumberText, and booleans as "true" or
// "false". Null, missing, array and object values all give an empty text, so callers that must
// tell null apart from "" look at the value themselves.
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return jsonNumberText(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// A position member: a number (or a numeric text) of degrees, otherwise null.
QVariant coordinate(const QJsonValue &v)
{
    // The bounds -180 and 180 are handed to jsonNumber. For both latitude and longitude, the wider
    // of the two ranges is used.
    const std::optional<double> d = jsonNumber(v, -180, 180);
    // The null QVariant keeps the Double type, so a missing position is still a typed double
    // value.
    return d ? QVariant(*d) : QVariant(QMetaType(QMetaType::Double));
}

// The service name that every status and reply error of this file carries.
const QString kService = QStringLiteral("POTA");

// The objects of an array reply, each read by `read`; the places of other values are noted.
template<class Item, class Read>
PotaDirectoryList<Item> readList(const HttpRequest &request, const HttpReply &reply, Read read)
{
    PotaDirectoryList<Item> list;
    // The status is checked before the body is looked at, so an error page is reported as an error
    // status, never as a bad list.
    requireSuccessStatus(kService, request, reply);
    // A body of only whitespace counts as an empty list and is never parsed as JSON.
    list.empty = QByteArrayView(reply.body).trimmed().isEmpty();
    if (list.empty)
        return list;
    const QJsonDocument doc = readJsonReply(kService, request, reply, kParkListLimits);
    if (!doc.isArray())
        throwUnreadableReply(kService, request, reply, QStringLiteral("the reply is not a list"));
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i);
        // A value that is not an object is not read. Only its index is kept, so the caller can
        // name it.
        if (!v.isObject()) {
            list.notObjects << i;
            continue;
        }
        Item item = read(v.toObject());
        // line is set after the reader runs, so it always holds the array index whatever the
        // reader does.
        item.line = i;
        list.items << item;
    }
    // empty is recomputed so that "[]" counts as empty, while "[1]" does not: it has no item but
    // one entry in notObjects.
    list.empty = list.items.isEmpty() && list.notObjects.isEmpty();
    return list;
}

PotaPark parkOf(const QJsonObject &o)
{
    PotaPark p;
    p.name = text(o.value(QStringLiteral("name")));
    p.parkTypeDesc = text(o.value(QStringLiteral("parktypeDesc")));
    p.referencePrefix = text(o.value(QStringLiteral("referencePrefix")));
    // text() turns null and missing into "", so this flag keeps a null or missing prefix apart
    // from an empty string.
    p.referencePrefixNull =
        o.value(QStringLiteral("referencePrefix")).isNull() || o.value(QStringLiteral("referencePrefix")).isUndefined();
    p.grid6 = text(o.value(QStringLiteral("grid6")));
    p.longitude = coordinate(o.value(QStringLiteral("longitude")));
    p.latitude = coordinate(o.value(QStringLiteral("latitude")));
    p.locationDesc = text(o.value(QStringLiteral("locationDesc")));
    p.entityId = text(o.value(QStringLiteral("entityId")));
    p.entityName = text(o.value(QStringLiteral("entityName")));
    p.locationName = text(o.value(QStringLiteral("locationName")));
    return p;
}

} // namespace

QString potaProgramParksPath(const QString &prefix)
{
    // The service lists a program under its current prefix only.
    return QStringLiteral("/program/parks/") + currentPotaPrefix(prefix);
}

QString potaParkPath(const QString &reference)
{
    // The reference is percent-encoded, so any "/" or space in it cannot split or break the path.
    // The encoded bytes are ASCII, so reading them as Latin-1 is exact.
    return QStringLiteral("/park/") + QString::fromLatin1(encodePathSegment(reference));
}

QString potaProgramsPath()
{
    return QStringLiteral("/programs");
}

// The client is a copy of the network settings, renamed for the "POTA" service. Request URLs are
// m_baseUrl with a path appended as is, so every path starts with "/".
PotaDirectoryRequests::PotaDirectoryRequests(const NetClient &net, const QString &apiBaseUrl)
    : m_net(forService(net.config(), QStringLiteral("POTA"))), m_baseUrl(siteBase(apiBaseUrl))
{
}

HttpRequest PotaDirectoryRequests::request(const QString &path) const
{
    HttpRequest request;
    request.url = m_baseUrl + path;
    return request;
}

HttpReply PotaDirectoryRequests::get(const QString &path) const
{
    // sendChecked is used here, unlike a plain send, so a non-2xx status already throws at this
    // point.
    return m_net.sendChecked(request(path));
}

PotaDirectoryList<PotaListedPark> readPotaParkList(const HttpRequest &request, const HttpReply &reply)
{
    return readList<PotaListedPark>(request, reply, [](const QJsonObject &o) {
        PotaListedPark p;
        const QJsonValue reference = o.value(QStringLiteral("reference"));
        // Missing and null are recorded apart, and both leave reference as "". The sync tells the
        // two cases apart by these flags.
        p.hasReference = !reference.isUndefined();
        p.referenceNull = reference.isNull();
        p.reference = text(reference);
        p.name = text(o.value(QStringLiteral("name")));
        p.grid = text(o.value(QStringLiteral("grid")));
        p.locationDesc = text(o.value(QStringLiteral("locationDesc")));
        p.longitude = coordinate(o.value(QStringLiteral("longitude")));
        p.latitude = coordinate(o.value(QStringLiteral("latitude")));
        return p;
    });
}

PotaDirectoryList<PotaProgram> readPotaPrograms(const HttpRequest &request, const HttpReply &reply)
{
    return readList<PotaProgram>(request, reply, [](const QJsonObject &o) {
        PotaProgram p;
        const QJsonValue id = o.value(QStringLiteral("programId"));
        // programId stays unset for null or missing. A numeric id becomes its text through
        // jsonNumberText.
        if (!id.isNull() && !id.isUndefined())
            p.programId = text(id);
        p.programName = text(o.value(QStringLiteral("programName")));
        p.programPrefix = text(o.value(QStringLiteral("programPrefix")));
        // isActive is kept as text, so a JSON true becomes "true" and a number its digits.
        p.isActive = text(o.value(QStringLiteral("isActive")));
        return p;
    });
}

std::optional<PotaPark> readPotaPark(const HttpRequest &request, const HttpReply &reply)
{
    requireSuccessStatus(kService, request, reply);
    // The literal body "null", with whitespace around it allowed, means no such park. It is
    // checked before JSON parsing, because a JSON null is not an object and would otherwise throw
    // below.
    if (QByteArrayView(reply.body).trimmed() == "null")
        return std::nullopt;
    const QJsonDocument doc = readJsonReply(kService, request, reply, kSpotListLimits);
    if (!doc.isObject())
        throwUnreadableReply(kService, request, reply, QStringLiteral("the reply is not a park"));
    return parkOf(doc.object());
}

std::optional<PotaPark> readPotaParkIfAny(const QByteArray &body)
{
    // There is no status check, no size limit and no error: a parse failure gives a non-object
    // document, and so none.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? std::optional<PotaPark>(parkOf(doc.object())) : std::nullopt;
}
