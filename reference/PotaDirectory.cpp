/*
 * Downloads the POTA program list, park lists and single park records, and writes them into the
 * program and park tables. Every request goes through get(), which runs the transfer through
 * runTransfer; the replies are read by readPota*, and each command logs its steps to the activity
 * log. Each command fetches first and writes afterwards in short transactions, so no transaction
 * waits on the network. insertMissing adds only parks whose comparable reference is not already
 * known, optionally fetching their entity data in RequestRounds. UpdateParkDetails rewrites the
 * listed parks and then runs InsertMissingPOTAParks. UpdateEntityData works through parks lacking
 * entity data in batches of 50, with a pause between requests. A list that comes back empty is
 * reported to the optional ErrorSink through raise().
 */
#include "reference/PotaDirectory.h"

#include "core/ActivityLog.h"
#include "core/ParkPrefixes.h"
#include "core/ServiceConfig.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"
#include "reference/ProgramChoice.h"
#include "reference/RequestRounds.h"
#include "stores/ParkDirectoryStore.h"
#include "stores/ProgramStore.h"

#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

// The separator line that frames each run's block in the activity log.
const QString kDashes = QStringLiteral("-----------------------------");

QVariant nullIfEmpty(const QString &s)
{
    // An empty text becomes a QString-typed null, so the column is stored as NULL rather than ''.
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Firebird compares texts without their trailing blanks; so does the set of known references,
// which also takes a park listed under its other prefix (AU-0001 for VK-0001) as known.
QString comparable(const QString &ref)
{
    const QStringList forms = potaReferenceForms(ref);
    // The smallest of the forms is the key. If the forms are AU-0001 and VK-0001, both give the
    // key of AU-0001, so a park listed under either prefix is found.
    return ParkStore::comparableReference(*std::min_element(forms.cbegin(), forms.cend()));
}

// A text of the directory within a column of `chars` characters: a longer one is cut (never
// inside a character) and the log names the park and the column.
QString fitted(const QString &text, int chars, const QString &park, const char *what)
{
    // Length is counted in UTF-16 units, as QString::size gives it.
    if (text.size() <= chars)
        return text;
    activityLog().append(QStringLiteral("POTA park %1: its %2 is longer than %3 characters and was cut.")
                             .arg(park, QLatin1String(what))
                             .arg(chars));
    // With chars 10, if unit 9 is a high surrogate, only 9 units are kept so that the pair is not
    // split.
    return text.left(text.at(chars - 1).isHighSurrogate() ? chars - 1 : chars);
}

// A reference as a log line shows it: on one line and short, whatever the reply held.
QString shownReference(const QString &reference)
{
    return replyLine(reference, 40);
}

void logNotObjects(const QList<qsizetype> &lines)
{
    // The numbers are the list positions the reader reported, not indexes into items.
    for (const qsizetype line : lines)
        activityLog().append(QStringLiteral("POTA list item %1 is not a park or program and was skipped.").arg(line));
}

// Why a park of a list cannot be written; empty when it can.
QString unusablePark(const PotaListedPark &park)
{
    if (!park.hasReference)
        return QStringLiteral("POTA park on line %1 has no reference and was skipped.").arg(park.line);
    // Blanks around it the database ignores; the column still holds them.
    if (!park.referenceNull &&
        (!isPotaReference(park.reference.trimmed()) || park.reference.size() > ParkStore::kReferenceChars))
        return QStringLiteral("POTA park on line %1: \"%2\" is not a park reference; the park was skipped.")
            .arg(park.line)
            .arg(shownReference(park.reference));
    return {};
}

// The texts of a listed park cut to their columns.
PotaListedPark fittedPark(PotaListedPark park)
{
    // Line breaks in the name are flattened before it is cut, so the cut counts the stored text.
    park.name = fitted(oneLine(park.name), ParkStore::kParkNameChars, park.reference, "name");
    park.grid = fitted(park.grid, ParkStore::kGridSquareChars, park.reference, "grid square");
    // The location description goes into the region column and is cut to that width.
    park.locationDesc = fitted(park.locationDesc, ParkStore::kRegionChars, park.reference, "location");
    return park;
}

// The entity data of a park cut to its columns.
PotaPark fittedEntity(PotaPark park, const QString &reference)
{
    park.entityId = fitted(park.entityId, ParkStore::kEntityIdChars, reference, "entity id");
    // Entity name and location name share the same column width.
    park.entityName = fitted(park.entityName, ParkStore::kEntityNameChars, reference, "entity name");
    park.locationName = fitted(park.locationName, ParkStore::kEntityNameChars, reference, "location name");
    return park;
}

} // namespace

bool isPotaReference(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,6}-[A-Za-z0-9]{1,7}$"));
    // "VK-0001" passes, but "VK 0001", "VK-0001-2" and a prefix of more than 6 characters fail, as
    // does any text longer than the reference column.
    return text.size() <= ParkStore::kReferenceChars && re.match(text).hasMatch();
}

QString vkStateOfLocation(const QString &locationDesc)
{
    // AU-TA and AU-TS both map to VK7.
    static const QHash<QString, QString> states = {
        {QStringLiteral("AU-AC"), QStringLiteral("VK1")}, {QStringLiteral("AU-NS"), QStringLiteral("VK2")},
        {QStringLiteral("AU-VI"), QStringLiteral("VK3")}, {QStringLiteral("AU-QL"), QStringLiteral("VK4")},
        {QStringLiteral("AU-SA"), QStringLiteral("VK5")}, {QStringLiteral("AU-WA"), QStringLiteral("VK6")},
        {QStringLiteral("AU-TA"), QStringLiteral("VK7")}, {QStringLiteral("AU-TS"), QStringLiteral("VK7")},
        {QStringLiteral("AU-NT"), QStringLiteral("VK8")}};
    // An unlisted code gives an empty string, which nullIfEmpty later stores as NULL.
    return states.value(locationDesc);
}

PotaDirectory::PotaDirectory(QSqlDatabase db, NetClient net, QString baseUrl)
    : m_db(db), m_requests(net, baseUrl)
{
}

PotaDirectory::PotaDirectory(QSqlDatabase db, const TSettings &settings)
    : PotaDirectory(db, NetClient(netConfig(settings)), settings.srPotaApiBaseUrl)
{
    // Only this constructor takes the courtesy pause from the settings.
    pauseMs = settings.irCourtesyPauseMs;
}

void PotaDirectory::raise(const QString &message)
{
    // Without a sink nothing is reported. An empty message still adds an error, but with no text.
    if (errors)
        errors->addError(message.isEmpty() ? QStringList() : QStringList{message});
}

PotaDirectory programPotaDirectory(ErrorSink *errors)
{
    // Built on the main connection and the run's global settings, then given the caller's sink.
    PotaDirectory directory(mainConnection(), settings());
    directory.errors = errors;
    return directory;
}

HttpReply PotaDirectory::get(const QString &path) const
{
    // Off the window's thread: the window paints, and Stop ends a request that hangs.
    return runTransfer([requests = m_requests, path] { return requests.get(path); });
}

void PotaDirectory::updateEntity(ParkStore::PotaEntityUpdate &update, const QString &potaRef, const QString &note,
                                 const PotaPark &park)
{
    // Entity texts are cut to their columns before the update runs; the note is passed through
    // unchanged.
    const PotaPark entity = fittedEntity(park, potaRef);
    update.run({potaRef, nullIfEmpty(entity.entityId), nullIfEmpty(entity.entityName), nullIfEmpty(entity.locationName),
                note});
}

// The entity data of the parks a run inserts, asked for ahead of the run: the parks the walk
// below will insert, in its order, as far as the list is plain to read.
QList<HttpRequest> PotaDirectory::entityRequests(const QList<PotaListedPark> &parks, QSet<QString> known,
                                                 QHash<qsizetype, qsizetype> &requestOfLine) const
{
    QList<HttpRequest> requests;
    for (qsizetype line = 0; line < parks.size(); ++line) {
        const PotaListedPark &park = parks[line];
        // These are the walk's own skip rules, so each request index lines up with the line that
        // takes it. Because known is a copy, marking references here does not change the caller's
        // set, and a reference listed twice gets one request.
        if (!unusablePark(park).isEmpty() || park.referenceNull || known.contains(comparable(park.reference)))
            continue;
        known.insert(comparable(park.reference));
        // This maps the list index to its request index, which the walk later passes to
        // details.take.
        requestOfLine.insert(line, requests.size());
        requests << m_requests.request(potaParkPath(park.reference));
    }
    return requests;
}

int PotaDirectory::insertMissing(const QString &prefix, bool withEntity)
{
    // One loop for the whole run: a stop asked between its transfers stays asked until it is seen.
    LongLoop run;
    const QString path = potaProgramParksPath(prefix);
    const PotaDirectoryList<PotaListedPark> list = readPotaParkList(m_requests.request(path), get(path));
    const QList<PotaListedPark> &parks = list.items;
    ActivityLog &log = activityLog();
    // An empty list ends the run with nothing written. Only the run without entity data raises the
    // message; the one with entity data just logs it.
    if (list.empty) {
        const QString message = QStringLiteral("No API return for ") + prefix + QStringLiteral(" at POTA");
        log.append({kDashes, message, kDashes});
        raise(withEntity ? QString() : message);
        return 0;
    }
    log.append(kDashes);
    logNotObjects(list.notObjects);
    // The parks are gathered first, their entity data fetched on the way, and written after in
    // one short transaction: no transaction waits on the directory, and a failure or a stop
    // leaves nothing of the run behind.
    QList<ParkStore::NewPotaPark> rows;
    bool stopped = false;
    // A run that ends early says that none of its parks went in.
    const auto noneAdded = qScopeGuard([&] {
        // A nonzero count means the scope is being left by an exception, including one thrown
        // while writing.
        if (std::uncaught_exceptions() > 0)
            log.append(QStringLiteral("No new parks were added: the download did not finish."));
    });
    try {
        QSet<QString> known;
        // Existing POTA references are turned into comparison keys, so one already stored under
        // another prefix or with trailing blanks is skipped.
        for (const QString &ref : ParkStore::knownReferences(m_db, ParkStore::ReferenceColumn::Pota))
            known.insert(comparable(ref));
        QHash<qsizetype, qsizetype> requestOfLine;
        // Without entity data there is nothing to request, and take is never called.
        RequestRounds details(m_requests.client(),
                              withEntity ? entityRequests(parks, known, requestOfLine) : QList<HttpRequest>());
        const QVariant noText(QMetaType(QMetaType::QString));
        // With prefix "VK" each new row gets "VKFF-0000" as its WWFF id.
        const QString placeholder = prefix + QStringLiteral("FF-0000");
        for (qsizetype line = 0; line < parks.size(); ++line) {
            if (const QString why = unusablePark(parks[line]); !why.isEmpty()) {
                log.append(why);
                continue;
            }
            if (parks[line].referenceNull) {
                log.append(QStringLiteral("No POTA reference on line ") + QString::number(parks[line].line));
                continue;
            }
            const QString &ref = parks[line].reference;
            if (known.contains(comparable(ref)))
                continue;
            const PotaListedPark park = fittedPark(parks[line]);
            const QString &name = park.name;
            // The entity data comes first, so that the row is written once; a stop while it is
            // awaited keeps this park out, so its line comes only once the data is in hand.
            std::optional<PotaPark> detail =
                withEntity ? readPotaParkIfAny(details.take(requestOfLine.value(line)).body) : std::nullopt;
            log.append(QStringLiteral("Inserting POTA reference ") + ref + QStringLiteral(": ") + name);
            if (detail)
                detail = fittedEntity(*detail, ref);
            const QString &location = park.locationDesc;
            ParkStore::NewPotaPark row;
            row.wwffId = placeholder;
            row.potaId = ref;
            row.prefix = prefix;
            row.pname = name;
            row.gridSquare = park.grid;
            row.longitude = park.longitude;
            row.latitude = park.latitude;
            row.region = location;
            // For example, location AU-VI gives VK3; any other location leaves vkState NULL.
            row.vkState = nullIfEmpty(vkStateOfLocation(location));
            row.entityId = detail ? nullIfEmpty(detail->entityId) : noText;
            row.entityName = detail ? nullIfEmpty(detail->entityName) : noText;
            row.locationName = detail ? nullIfEmpty(detail->locationName) : noText;
            // The note marks rows whose entity data came with the insert.
            row.note = detail ? QVariant(QStringLiteral("Entity details updated during insert.")) : noText;
            rows << row;
            known.insert(comparable(ref));
        }
    } catch (const NetError &e) {
        // A stop keeps the parks fetched whole before it, as every download does; a failure
        // keeps nothing that was not written.
        if (!e.stopped() || rows.isEmpty())
            throw;
        longLoopHost().clearStop();
        stopped = true;
    }
    // The count is taken before writing, and the commit line is logged inside the transaction, so
    // it appears only if every insert ran.
    const int added = int(rows.size());
    runInTransaction(m_db, [&] {
        ParkStore::PotaParkInsert insert(m_db);
        for (const ParkStore::NewPotaPark &row : std::as_const(rows))
            insert.run(row);
        log.append({QStringLiteral("Committing changes....:") + QString::number(added) +
                        (withEntity ? QStringLiteral(" new parks added and flagged reconciliation")
                                    : QStringLiteral(" new parks added")),
                    kDashes});
    });
    if (stopped)
        log.append({QStringLiteral("Download stopped by user prematurely...."),
                    QString::number(added) + QStringLiteral(" new parks were added; the next download adds the rest."),
                    kDashes});
    return added;
}

bool PotaDirectory::DownloadMissingParks(const QString &prefix)
{
    // If no program is chosen, the command ends before any dialog is shown.
    if (!programChosen(prefix))
        return false;
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Download New Parks from POTA"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("This process will download any missing parks for this prefix   "),
         QStringLiteral("Existing WWFF ID relations will not be altered."),
         QStringLiteral("Run the 'Update Park Details' process to update Park Names and details."), QString(),
         QStringLiteral("Continue?")});
    if (answer != ModalResult::mrOk)
        return false;
    ParkStore::resetGenTolvarId(m_db);
    // The count is not used: an accepted run returns true even when nothing was added.
    insertMissing(prefix, true);
    return true;
}

int PotaDirectory::InsertMissingPOTAParks(const QString &prefix)
{
    // No confirmation, no program check and no entity data: the list is fetched and the missing
    // parks inserted.
    return insertMissing(prefix, false);
}

bool PotaDirectory::UpdateParkDetails(const QString &prefix)
{
    if (!programChosen(prefix))
        return false;
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Update Park Details from POTA"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("This process will update existing park details "), QString(),
         QStringLiteral("for prefix: ") + prefix + QStringLiteral("   "), QString(),
         QStringLiteral("Existing WWFF ID relations will not be altered."),
         QStringLiteral("Run the 'Download this Prefix' process to add any missing Parks.     "), QString(),
         QStringLiteral("Continue?")});
    if (answer != ModalResult::mrOk)
        return false;
    const QString path = potaProgramParksPath(prefix);
    PotaDirectoryList<PotaListedPark> list = readPotaParkList(m_requests.request(path), get(path));
    ActivityLog &log = activityLog();
    if (list.empty) {
        log.append({kDashes, QStringLiteral("No API return for POTA Programs"), kDashes});
        // An empty list here raises an error with no text and still returns true.
        raise(QString());
        return true;
    }
    log.append(kDashes);
    logNotObjects(list.notObjects);
    // All listed parks are updated in one transaction. The parks skipped as unusable are logged
    // and left out of the count.
    runInTransaction(m_db, [&] {
        ParkStore::PotaDetailsUpdate update(m_db);
        int count = 0;
        for (const PotaListedPark &listed : std::as_const(list.items)) {
            if (const QString why = unusablePark(listed); !why.isEmpty()) {
                log.append(why);
                continue;
            }
            const PotaListedPark park = fittedPark(listed);
            log.append(QStringLiteral("Updating ") + park.reference + QStringLiteral(": ") + park.locationDesc);
            update.run({park.reference, park.name, park.grid, park.longitude, park.latitude, park.locationDesc});
            ++count;
        }
        log.append(
            {QStringLiteral("Committing changes....:") + QString::number(count) + QStringLiteral(" updates"), kDashes});
    });
    // The insert fetches the list again: this copy goes first.
    list = PotaDirectoryList<PotaListedPark>();
    // The second fetch inserts the parks the list has but the table lacks, without entity data. If
    // that list comes back empty, it raises its own message.
    InsertMissingPOTAParks(prefix);
    return true;
}

int PotaDirectory::UpdateEntityData(const QString &prefix)
{
    if (!programChosen(prefix))
        return 0;
    ActivityLog &log = activityLog();
    log.append({kDashes, QStringLiteral("Updating park Entity Details....")});
    const QStringList refs = ParkStore::potaParksWithoutEntity(m_db, prefix);
    log.append({QStringLiteral("For Prefix...") + prefix,
                QString::number(refs.size()) + QStringLiteral(" Records to update..")});
    if (refs.isEmpty())
        log.append(QStringLiteral("No updates required.."));

    LongLoop loop;
    int done = 0;
    // written counts the parks whose update was stored; done also counts invalid references and
    // parks POTA gave no data for.
    int written = 0; // parks whose update is stored
    bool stopped = false;
    qsizetype next = 0;
    const auto keptLine = [&written] {
        return QString::number(written) +
               QStringLiteral(" Parks updated for EntityIDs and Locations.. the next run updates the rest.");
    };
    // What a failure leaves: the batches stored before it.
    const auto failed = qScopeGuard([&] {
        if (std::uncaught_exceptions() > 0)
            activityLog().append({QStringLiteral("The update did not finish: ") + keptLine(), kDashes});
    });
    // Committed every 50 parks; a stop keeps what is done so far, a failure the batches stored. Each batch is fetched first
    // and written after, so that no transaction waits on the directory or on the pause.
    while (next < refs.size() && !stopped) {
        QList<std::pair<QString, PotaPark>> batch;
        // A batch holds up to 50 references, but only the parks with data are written.
        for (int inBatch = 1; inBatch <= 50 && next < refs.size(); ++inBatch) {
            const QString &ref = refs[next++];
            // An invalid reference is never requested, yet it counts toward done.
            if (!isPotaReference(ref.trimmed())) {
                log.append(QStringLiteral("Park...\"%1\" is not a POTA park reference; not asked for.")
                               .arg(shownReference(ref)));
                ++done;
                continue;
            }
            const std::optional<PotaPark> park = readPotaParkIfAny(get(potaParkPath(ref.trimmed())).body);
            log.append(QStringLiteral("Park...") + ref);
            // When POTA has no park for the reference, it counts as done but nothing is written.
            if (park)
                batch.append({ref, *park});
            ++done;
            // This line is logged at the 50th reference, before that batch is written.
            if (inBatch == 50)
                log.append(QStringLiteral("Committing 50 updates...."));
            // The stop takes effect after the park in hand.
            if (loop.pump() || loop.pause(pauseMs)) {
                longLoopHost().clearStop();
                log.append({kDashes, QStringLiteral("Update stopped by user prematurely...."), kDashes});
                stopped = true;
                break;
            }
        }
        // A batch with no parks still runs an empty transaction.
        runInTransaction(m_db, [&] {
            ParkStore::PotaEntityUpdate update(m_db);
            for (const auto &[ref, park] : std::as_const(batch))
                updateEntity(update, ref, QStringLiteral("Entity details updated."), park);
        });
        written += int(batch.size());
    }
    if (!stopped)
        log.append(QString::number(done) + QStringLiteral(" Parks updated for EntityIDs and Locations.."));
    else
        log.append({keptLine(), kDashes});
    // Returns done, which includes parks that got no data, not written.
    return done;
}

int PotaDirectory::APIDownloadPrograms()
{
    const QString path = potaProgramsPath();
    const PotaDirectoryList<PotaProgram> list = readPotaPrograms(m_requests.request(path), get(path));
    const QList<PotaProgram> &programs = list.items;
    ActivityLog &log = activityLog();
    if (list.empty) {
        const QString message = QStringLiteral("No API return for POTA Programs");
        log.append({kDashes, message, kDashes});
        raise(message);
        return 0;
    }
    log.append(kDashes);
    logNotObjects(list.notObjects);
    int count = 0;
    runInTransaction(m_db, [&] {
        ParkStore::ProgramUpdate insert(m_db);
        for (const PotaProgram &program : programs) {
            const qsizetype line = program.line;
            if (!program.programId) {
                log.append(QStringLiteral("No Program ID on line ") + QString::number(line));
                continue;
            }
            bool isNumber = false;
            // Text such as "12a" fails the conversion, and the program is skipped.
            const int id = program.programId->toInt(&isNumber);
            const QString &prefix = program.programPrefix;
            // A prefix too long for its column is skipped rather than cut, because it is stored as
            // the key; the name is cut instead.
            if (!isNumber || prefix.size() > ParkStore::kPrefixChars) {
                log.append(QStringLiteral(
                               "POTA program on line %1 (id \"%2\", prefix \"%3\") cannot be stored and was skipped.")
                               .arg(line)
                               .arg(shownReference(*program.programId), shownReference(prefix)));
                continue;
            }
            const QString name = fitted(oneLine(program.programName), ParkStore::kProgramNameChars,
                                        QStringLiteral("program ") + prefix, "name");
            log.append(QStringLiteral("Inserting POTA program ") + name + QStringLiteral(": ") + prefix);
            insert.run(
                {id, name, prefix, program.isActive == QLatin1String("1") ? QStringLiteral("Y") : QStringLiteral("N")});
            ++count;
        }
        log.append({QStringLiteral("Committing changes....:") + QString::number(count) +
                        QStringLiteral(" new programs added/updated"),
                    kDashes});
    });
    return count;
}

std::optional<PotaPark> PotaDirectory::fetchPark(const QString &potaRef) const
{
    // The reference is tested as given, untrimmed; both callers in this file trim it first.
    if (!isPotaReference(potaRef))
        throw AppError(
            QStringLiteral("\"%1\" is not a POTA park reference; POTA was not asked.").arg(shownReference(potaRef)));
    const QString path = potaParkPath(potaRef);
    return readPotaPark(m_requests.request(path), get(path));
}

std::optional<ParkStore::PotaParkRefresh> PotaDirectory::refreshedRow(const QString &potaRef) const
{
    const std::optional<PotaPark> park = fetchPark(potaRef);
    if (!park)
        return std::nullopt;
    const QString state = vkStateOfLocation(park->locationDesc);
    ParkStore::PotaParkRefresh row;
    row.pname =
        fitted(oneLine(park->name + QLatin1Char(' ') + park->parkTypeDesc), ParkStore::kParkNameChars, potaRef, "name");
    // A null prefix in the record is written as NULL, not as an empty string.
    row.prefix = park->referencePrefixNull
                     ? QVariant(QMetaType(QMetaType::QString))
                     : QVariant(fitted(park->referencePrefix, ParkStore::kPrefixChars, potaRef, "prefix"));
    row.gridSquare = fitted(park->grid6, ParkStore::kGridSquareChars, potaRef, "grid square");
    row.longitude = park->longitude;
    row.latitude = park->latitude;
    row.region = fitted(park->locationDesc, ParkStore::kRegionChars, potaRef, "location");
    row.vkState = nullIfEmpty(state);
    row.entityId = fitted(park->entityId, ParkStore::kEntityIdChars, potaRef, "entity id");
    row.entityName = fitted(park->entityName, ParkStore::kEntityNameChars, potaRef, "entity name");
    row.locationName = fitted(park->locationName, ParkStore::kEntityNameChars, potaRef, "location name");
    return row;
}

void PotaDirectory::writeRefreshedRow(qint64 id, const std::optional<ParkStore::PotaParkRefresh> &row,
                                      const QString &adminPrefix)
{
    // With no record, the POTA id is replaced by a placeholder: adminPrefix "VK" writes "VK-0000".
    if (row)
        ParkStore::refreshParkFromPota(m_db, id, *row);
    else
        ParkStore::writeParkPotaId(m_db, id, adminPrefix + QStringLiteral("-0000"));
}

// One row, with no confirmation and no transaction of its own; an invalid reference is only
// logged.
void PotaDirectory::refreshParkRow(qint64 id, const QString &potaRef, const QString &adminPrefix)
{
    if (!isPotaReference(potaRef.trimmed())) {
        activityLog().append(QStringLiteral("Park \"%1\" is not a POTA park reference; POTA was not asked.")
                                 .arg(shownReference(potaRef)));
        return;
    }
    writeRefreshedRow(id, refreshedRow(potaRef.trimmed()), adminPrefix);
}

int PotaDirectory::refreshParkRows(const QList<qint64> &selected, qint64 current, const QString &adminPrefix)
{
    const bool several = !selected.isEmpty();
    if (several) {
        const int answer = sharedMessageDialog().show(
            QStringLiteral("Update from POTA"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
            {QStringLiteral("Confirm update multiple selected parks"), QStringLiteral("Continue?")});
        if (answer != ModalResult::mrOk)
            return -1;
    }
    const QList<qint64> ids = several ? selected : QList<qint64>{current};
    // Every park is fetched before anything is written, then all are written in one short
    // transaction: none waits on the directory, and a failed request writes nothing.
    QList<std::pair<qint64, std::optional<ParkStore::PotaParkRefresh>>> rows;
    for (const qint64 id : ids) {
        // Rows without a POTA id are skipped and not counted.
        const std::optional<QString> potaId = ParkStore::parkPotaId(m_db, id);
        if (!potaId)
            continue;
        const QString ref = potaId->trimmed();
        // Placeholder ids are skipped only in a multiple selection; the current park alone is
        // still requested.
        if (several && ref.endsWith(QLatin1String("-0000")))
            continue;
        if (!isPotaReference(ref)) {
            activityLog().append(QStringLiteral("Park \"%1\" is not a POTA park reference; POTA was not asked.")
                                     .arg(shownReference(ref)));
            continue;
        }
        // A request failure propagates from here, before the transaction, so nothing of the run is
        // written.
        rows.append({id, refreshedRow(ref)});
    }
    runInTransaction(m_db, [&] {
        for (const auto &[id, row] : std::as_const(rows))
            writeRefreshedRow(id, row, adminPrefix);
    });
    // The count includes rows that got the placeholder because POTA had no record for them.
    const int refreshed = int(rows.size());
    if (several)
        dialogs().showMessage(QString::number(refreshed) + QStringLiteral(" parks updated"));
    return refreshed;
}
