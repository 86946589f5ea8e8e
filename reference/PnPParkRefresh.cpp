/*
 * Reads ParksnPeaks park records and copies their name, coordinates, grid square, region and state
 * into park rows. A reply is turned into one JSON object by pnpParkRecord, and its members are
 * read through pnpHas and pnpText, which both GetGSfromParkRef and the refresh use.
 * PnPParkRefresh::fetchPark reads the park's origin row, refuses anything but VK and ZL, asks
 * ParksnPeaks for the record and then for a grid square from its coordinates, and builds an update
 * in which absent members become null parameters. refreshPark writes that update at once;
 * refreshParks fetches every park first and writes them all in one transaction.
 */
#include "reference/PnPParkRefresh.h"

#include "core/ActivityLog.h"
#include "stores/ParkStore.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/JsonReply.h"
#include "reference/WwffDirectory.h"
#include "services/OnlineLookups.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <optional>

std::optional<QJsonObject> pnpParkRecord(const QString &reply)
{
    QString text = reply;
    // A reply of "[{...}]" becomes "{...}". One of "[{...},{...}]" becomes "{...},{...}", which
    // QJsonDocument rejects as trailing garbage, so a multi-record reply yields nullopt.
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    // An empty reply, or one that is just "[]", ends here without being parsed.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // A non-empty answer from jsonOverLimits means the text exceeds kSpotListLimits, so it is
    // dropped before it is ever parsed.
    if (!jsonOverLimits(bytes, kSpotListLimits).isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool pnpHas(const QJsonObject &record, const QString &member)
{
    const QJsonValue v = record.value(member);
    // An empty string, 0 or false still counts as present; only a missing member or JSON null does
    // not.
    return !v.isUndefined() && !v.isNull();
}

QString pnpText(const QJsonObject &record, const QString &member)
{
    const QJsonValue v = record.value(member);
    if (v.isString())
        return v.toString();
    // Numbers keep up to 15 significant digits, so 148.25 reads back as "148.25".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays, objects, JSON null and missing members all read as empty text.
    return QString();
}

void saveTextLines(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    saveFileAtomically(path, text.toUtf8());
}

QString GetGSfromParkRef(const ParksnPeaks &pnp, const QString &ParkRef, const QString &)
{
    QString reply;
    try {
        reply = pnp.info(ParkRef);
    } catch (const NetError &e) {
        // A failed lookup reads as an unknown status and the caller goes on; a stop ends it.
        if (e.stopped())
            throw;
    } catch (...) {
    }
    // A failed lookup leaves the reply empty, so it reaches "unKnown" through the same path as a
    // reply with no record.
    const std::optional<QJsonObject> record = pnpParkRecord(reply);
    if (!record || !pnpHas(*record, QStringLiteral("Status")))
        return QStringLiteral("unKnown");
    // Any other Status, including empty text or a number, reads as "Active".
    if (pnpText(*record, QStringLiteral("Status")) == QLatin1String("Deleted"))
        return QStringLiteral("Deleted");
    return QStringLiteral("Active");
}

namespace {

// A coordinate member as a number of degrees; nothing when absent, null, out of range or not a
// number ("abc").
std::optional<double> coordinate(const QJsonObject &record, const QString &member)
{
    if (!pnpHas(record, member))
        return std::nullopt;
    // Latitude and longitude are both held to -180..180.
    return jsonNumber(record.value(member), -180, 180);
}

} // namespace

// The config is moved into the ParksnPeaks client that every request of this object uses.
PnPParkRefresh::PnPParkRefresh(QSqlDatabase db, ParksnPeaksConfig config) : m_db(db), m_pnp(std::move(config)) {}

PnPParkRefresh::PnPParkRefresh(QSqlDatabase db) : PnPParkRefresh(db, parksnPeaksConfig(settings())) {}

bool PnPParkRefresh::refreshPark(qint64 id)
{
    // The single-park path writes straight away, with no transaction of its own.
    const std::optional<ParkStore::ParkRecordUpdate> update = fetchPark(id);
    if (update)
        ParkStore::updateParkFromRecord(m_db, id, *update);
    return update.has_value();
}

std::optional<ParkStore::ParkRecordUpdate> PnPParkRefresh::fetchPark(qint64 id) const
{
    // A missing row returns nullopt without any message; only a wrong prefix shows one.
    const std::optional<ParkStore::ParkOrigin> row = ParkStore::parkOrigin(m_db, id);
    if (!row)
        return std::nullopt;
    const QString wwffId = row->wwffId.trimmed();
    const QString prefix = row->prefix.trimmed();

    // The comparison is made after trimming and is case-sensitive, so "VK " passes and "vk" is
    // refused.
    if (prefix != QLatin1String("VK") && prefix != QLatin1String("ZL")) {
        sharedMessageDialog().show(QStringLiteral("No record"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                                   TMsgDlgType::mtError,
                                   {QStringLiteral("Sorry, ParksnPeaks is only available for "),
                                    QStringLiteral("VK and ZL Parks. Use the POTA option for prefix: ") + prefix});
        return std::nullopt;
    }

    // The transfer lambdas capture this copy, so they never reach back into the object.
    const ParksnPeaks pnp = m_pnp;
    const std::optional<QJsonObject> record = pnpParkRecord(runTransfer([pnp, wwffId] { return pnp.info(wwffId); }));
    if (!record) {
        activityLog().append(QStringLiteral("----- No ParksnPeaks api return for: ") + wwffId +
                             QStringLiteral(" -----"));
        return std::nullopt;
    }

    const std::optional<double> latitude = coordinate(*record, QStringLiteral("Latitude"));
    const std::optional<double> longitude = coordinate(*record, QStringLiteral("Longitude"));
    // Both requests come before anything is written: a failed grid request leaves the row as it was.
    QString grid;
    // A grid square is asked for only when both coordinates are present and in range.
    if (latitude && longitude) {
        const QString lat = QString::number(*latitude, 'g', 15), lon = QString::number(*longitude, 'g', 15);
        const QString reply = runTransfer([pnp, lat, lon] { return pnp.gridSquare(lat, lon); });
        // Any reply that is not a locator leaves grid empty, and the update then keeps the row's
        // current grid square.
        if (isMaidenheadLocator(reply.trimmed()))
            grid = reply.trimmed();
    }

    // A null parameter keeps the column: members that are absent change nothing.
    auto keep = [](bool present, const QVariant &value) {
        // The typed QString null binds as SQL NULL, which the store reads as "keep this column".
        return present ? value : QVariant(QMetaType(QMetaType::QString));
    };
    ParkStore::ParkRecordUpdate update;
    update.pname =
        keep(pnpHas(*record, QStringLiteral("FullName")), oneLine(pnpText(*record, QStringLiteral("FullName"))));
    update.gridSquare = keep(!grid.isEmpty(), grid);
    // The coordinates use a Double-typed null so that a missing one keeps its column just as the
    // texts do.
    update.longitude = longitude ? QVariant(*longitude) : QVariant(QMetaType(QMetaType::Double));
    update.latitude = latitude ? QVariant(*latitude) : QVariant(QMetaType(QMetaType::Double));
    update.region = keep(pnpHas(*record, QStringLiteral("HASC")), pnpText(*record, QStringLiteral("HASC")));
    update.vkState = keep(pnpHas(*record, QStringLiteral("State")), pnpText(*record, QStringLiteral("State")));
    return update;
}

int PnPParkRefresh::refreshParks(const QList<qint64> &selected, qint64 current)
{
    // With an empty selection the current park is refreshed alone and no confirmation is asked.
    const bool several = !selected.isEmpty();
    const QList<qint64> ids = several ? selected : QList<qint64>{current};
    if (several) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Update from ParksnPeaks"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Confirm update multiple selected parks"), QStringLiteral("Continue?")});
        // -1 on cancel keeps a declined run apart from one that wrote 0 parks.
        if (answer != ModalResult::mrOk)
            return -1;
    }
    // Every park is fetched before anything is written, then all are written in one short
    // transaction: none waits on ParksnPeaks, and a failed request writes nothing.
    QList<std::pair<qint64, ParkStore::ParkRecordUpdate>> updates;
    for (const qint64 id : ids) {
        // Parks that fetchPark refuses (wrong prefix, no record, no row) are left out of the list
        // and of the count.
        if (std::optional<ParkStore::ParkRecordUpdate> update = fetchPark(id))
            updates.append({id, std::move(*update)});
    }
    // If no park was fetched, the transaction runs with nothing to write.
    runInTransaction(m_db, [&] {
        for (const auto &[id, update] : std::as_const(updates))
            ParkStore::updateParkFromRecord(m_db, id, update);
    });
    const int refreshed = int(updates.size());
    if (several)
        dialogs().showMessage(QString::number(refreshed) + QStringLiteral(" parks updated"));
    return refreshed;
}
