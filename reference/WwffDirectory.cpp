/*
 * Keeps a local copy of the WWFF park directory in the data folder and uses it in two ways.
 * DownloadMissingWWFFParks runs programChosen, confirmDownload, fetchDirectoryUnlessKept,
 * readWwffDirectory and knownWwffIds in turn, then hands the prefix's rows to insertDirectoryRows.
 * That method looks up grid squares over the network first, then queues deletion marks and inserts
 * and writes them all in one transaction. ExportSelectedForParksnPeaks turns chosen stored parks
 * into a 32-column Latin-1 CSV, filling state, HASC, DXCC and IUCN columns from the matching
 * directory row. The optional gridSquareService, gridSquare and shire members are each tested
 * before use, so each enrichment is skipped when it is unset.
 */
#include "reference/WwffDirectory.h"

#include "core/ActivityLog.h"
#include "core/ServiceConfig.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/NetOffThread.h"
#include "stores/ParkDirectoryStore.h"
#include "stores/ProgramStore.h"

#include <QScopeGuard>

#include <exception>
#include "reference/PotaDirectory.h"
#include "reference/ProgramChoice.h"
#include "reference/RequestRounds.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>

namespace {

// Frames blocks of lines in the activity log.
const QString kDashes = QStringLiteral("-----------------------------");

// Maps a directory state to its VK call area; a key not in the table gives an empty string, e.g.
// "AU-SA" gives "VK5" and "AU-XX" gives "", which newPark stores as NULL.
QString vkStateOfWwffState(const QString &state)
{
    static const QHash<QString, QString> states = {
        {QStringLiteral("AU-ACT"), QStringLiteral("VK1")}, {QStringLiteral("AU-NSW"), QStringLiteral("VK2")},
        {QStringLiteral("AU-VIC"), QStringLiteral("VK3")}, {QStringLiteral("AU-QLD"), QStringLiteral("VK4")},
        {QStringLiteral("AU-SA"), QStringLiteral("VK5")},  {QStringLiteral("AU-WA"), QStringLiteral("VK6")},
        {QStringLiteral("AU-TAS"), QStringLiteral("VK7")}, {QStringLiteral("AU-NT"), QStringLiteral("VK8")}};
    return states.value(state);
}

// The State, HASC and DXCC column texts of one export line, kept as Latin-1 C strings.
struct ExportState
{
    const char *state, *hasc, *dxcc;
};

ExportState exportStateOf(const QString &directoryState)
{
    static const QHash<QString, ExportState> states = {
        {QStringLiteral("VK-ACT"), {"VK1", "AU.ACT", "OC / AU-ACT"}}, {QStringLiteral("VK-NSW"), {"VK2", "AU.NSW", "OC / AU-NSW"}},
        {QStringLiteral("VK-VIC"), {"VK3", "AU.VIC", "OC / AU-VIC"}}, {QStringLiteral("VK-QLD"), {"VK4", "AU.QLD", "OC / AU-QLD"}},
        {QStringLiteral("VK-SA"), {"VK5", "AU.SA", "OC / AU-SA"}},    {QStringLiteral("VK-WA"), {"VK6", "AU.WA", "OC / AU-WA"}},
        {QStringLiteral("VK-TAS"), {"VK7", "AU.TAS", "OC / AU-TAS"}}, {QStringLiteral("VK0-NT"), {"VK8", "AU.NT", "OC / AU-NT"}}};
    // An unknown state, or the empty string passed when a park has no directory row, gives three
    // empty strings, so those columns stay blank.
    return states.value(directoryState, ExportState{"", "", ""});
}

// A coordinate of the directory: a number, or nothing usable.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored; empty or non-numeric text fails, e.g. " -34.5 " gives -34.5
    // and "" gives nullopt.
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// The position whose grid square is asked for: a latitude and a longitude, the latitude not 0.
std::optional<std::pair<double, double>> gridPosition(const WwffDirectoryRow &r)
{
    const std::optional<double> lat = number(r.latitude);
    const std::optional<double> lon = number(r.longitude);
    // Both values must parse, and a latitude of exactly 0 counts as no position, so such a park
    // gets no grid square request.
    if (lat && lon && *lat != 0.0)
        return std::pair<double, double>(*lat, *lon);
    return std::nullopt;
}

// A text of the directory within a column of `chars` characters: a longer one is cut (never
// inside a character) and the log names the park and the column.
QString fitted(const QString &text, int chars, const QString &park, const char *what)
{
    // size() counts UTF-16 code units, so `chars` is a limit in code units, not in letters.
    if (text.size() <= chars)
        return text;
    activityLog().append(QStringLiteral("WWFF park %1: its %2 is longer than %3 characters and was cut.")
                             .arg(park, QLatin1String(what))
                             .arg(chars));
    // When the last kept unit is a high surrogate, one unit fewer is kept so the pair is not
    // split; e.g. with chars 5 and a pair at units 4 and 5, only 4 units are kept.
    return text.left(text.at(chars - 1).isHighSurrogate() ? chars - 1 : chars);
}

} // namespace

bool isWwffReference(const QString &text)
{
    // One to five letters or digits, "FF-", then one to five more, within the park table's
    // reference width; "VKFF-0490" matches, while "VK-0490" and "VKFF-0490 " do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,5}FF-[A-Za-z0-9]{1,5}$"));
    return text.size() <= ParkStore::kReferenceChars && re.match(text).hasMatch();
}

bool isMaidenheadLocator(const QString &text)
{
    // A four- or six-character locator in either case: two field letters A–R, two digits, then an
    // optional subsquare pair A–X; "QF22" and "QF22lc" match, "QF2" does not.
    static const QRegularExpression re(QStringLiteral("^[A-Ra-r]{2}[0-9]{2}([A-Xa-x]{2})?$"));
    return re.match(text).hasMatch();
}

WwffDirectory::WwffDirectory(QSqlDatabase db, NetClient net, QString directoryUrl, QString dataDir)
    : m_db(db), m_download(net, std::move(directoryUrl)), m_dataDir(std::move(dataDir))
{
}

// Delegates to the main constructor with the directory URL, data folder and network settings taken
// from the settings.
WwffDirectory::WwffDirectory(QSqlDatabase db, const TSettings &settings)
    : WwffDirectory(db, NetClient(netConfig(settings)), settings.srWwffDirectoryUrl, settings.srDataDir)
{
}

QString WwffDirectory::directoryPath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("WWFF_Directory.csv"));
}

QString WwffDirectory::exportPath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("ParksnPeaksExport.csv"));
}

void WwffDirectory::download()
{
    // The lambda captures a copy of the downloader, so the transfer does not reach back into this
    // object.
    const HttpReply reply = runTransfer([download = m_download] { return download.fetch(); });
    // The reply is checked before anything is written, so directoryPath is only replaced by a
    // reply that passed the check.
    checkWwffDirectoryReply(m_download.request(), reply);
    saveFileAtomically(directoryPath(), reply.body);
}

bool WwffDirectory::confirmDownload() const
{
    // True only for OK; Cancel or closing the dialog stops the whole download.
    return sharedMessageDialog().show(QStringLiteral("Download New Parks from WWFF"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
                                      {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                      {QStringLiteral("This process will download missing parks for this prefix   "),
                                       QStringLiteral("Existing POTA ID relations will not be altered."),
                                       QStringLiteral("Run the 'Update Park Details' process to update Park Names and details."),
                                       QString(), QStringLiteral("Continue?")}) == ModalResult::mrOk;
}

// A directory file already on disk is used unless the user asks for a new copy.
void WwffDirectory::fetchDirectoryUnlessKept()
{
    // With no file on disk there is no question; otherwise OK downloads a new copy and Cancel
    // keeps the existing file.
    bool fetch = !QFile::exists(directoryPath());
    if (!fetch)
        fetch = sharedMessageDialog().show(
                    QStringLiteral("WWFF File Exists"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
                    {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                    {QStringLiteral("The WWFF_Directory.csv file already exists in your document directory   "),
                     QStringLiteral("Download a new copy or use the existing file?"), QString(),
                     QStringLiteral("Cancel to use previously downloaded file.")}) == ModalResult::mrOk;
    if (!fetch)
        return;
    ActivityLog &log = activityLog();
    log.append({kDashes, QStringLiteral("Downloading park directory from ") + m_download.host()});
    download();
    log.append(QStringLiteral("wwff_directory.csv saved to file..."));
}

QSet<QString> WwffDirectory::knownWwffIds() const
{
    // As the database compares them: a stored 'VKFF-0490 ' is the park 'VKFF-0490'.
    QSet<QString> known;
    // Each stored ID is normalised so that the membership tests below match the way the database
    // compares references.
    for (const QString &ref : ParkStore::knownReferences(m_db, ParkStore::ReferenceColumn::Wwff))
        known.insert(ParkStore::comparableReference(ref));
    return known;
}

// Marks the prefix's deleted parks and inserts its active and proposed parks that the table
// lacks, in one transaction; a stop keeps the parks inserted so far. The grid squares are
// looked up over the network first and the rows written after, in the directory's order, so
// that the transaction does not wait on a transfer.
WwffDirectory::InsertCounts WwffDirectory::insertDirectoryRows(const QString &prefix, const QList<WwffDirectoryRow> &rows,
                                                               QSet<QString> existing)
{
    ActivityLog &log = activityLog();
    InsertCounts counts;
    LongLoop loop;
    // The writes are queued so that the database is touched only after every network look-up has
    // finished.
    struct Write
    {
        bool markDeleted = false; // the reference is marked deleted; else the park is inserted
        QString reference;
        ParkStore::NewWwffPark park;
    };
    // A row is inserted when its reference is valid, not yet known and active or proposed; the set
    // is a parameter because the look-up pass and the write pass each keep their own.
    const auto inserted = [](const WwffDirectoryRow &r, const QSet<QString> &known) {
        return isWwffReference(r.reference) && !known.contains(ParkStore::comparableReference(r.reference)) &&
               (r.status == QLatin1String("active") || r.status == QLatin1String("proposed"));
    };
    // The grid squares of the parks the walk below inserts, asked for ahead of it in its order.
    QHash<qsizetype, qsizetype> requestOfRow;
    std::optional<RequestRounds> grids;
    if (gridSquareService) {
        const ParksnPeaks pnp(*gridSquareService);
        QList<HttpRequest> requests;
        // A copy updated just as `existing` is updated below, so a reference listed twice gets one
        // request, and the request indices line up with the rows the second pass inserts.
        QSet<QString> known = existing;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const WwffDirectoryRow &r = rows[i];
            if (!inserted(r, known))
                continue;
            known.insert(ParkStore::comparableReference(r.reference));
            if (const std::optional<std::pair<double, double>> at = gridPosition(r)) {
                requestOfRow.insert(i, requests.size());
                // Coordinates are sent with six decimals, e.g. -34.5 as "-34.500000".
                requests << pnp.gridSquareRequest(QString::number(at->first, 'f', 6), QString::number(at->second, 'f', 6));
            }
        }
        grids.emplace(pnp.client(), requests);
    }
    const auto stopLines = [&] { log.append({kDashes, QStringLiteral("Update stopped by user prematurely...."), kDashes}); };
    QList<Write> writes;
    // The "Inserting" lines come before the writing: a run that ends early says that none went in.
    const auto noneAdded = qScopeGuard([&] {
        if (counts.inserted > 0 && std::uncaught_exceptions() > 0)
            log.append(QStringLiteral("No new parks were added: the download did not finish."));
    });
    {
        // Every new park gets the POTA ID "<prefix>-0000", e.g. "VK-0000" for prefix "VK".
        const QString placeholder = prefix + QStringLiteral("-0000");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const WwffDirectoryRow &r = rows[i];
            // One the park table cannot hold is named and left out; the others go on.
            if (!isWwffReference(r.reference)) {
                log.append(QStringLiteral("WWFF directory: \"%1\" is not a park reference; the park was skipped.")
                               .arg(replyLine(r.reference, 40)));
                continue;
            }
            log.append(QStringLiteral("Processing park ") + r.reference + QStringLiteral("..."));
            // A deleted row is queued for marking even when the table lacks it. Its status then
            // fails the insert test, so it goes no further.
            if (r.status == QLatin1String("deleted")) {
                log.append(QStringLiteral("Park ") + r.reference +
                           QStringLiteral(" marked as deleted, or may have been deleted already."));
                writes.append({true, r.reference, {}});
                ++counts.deleted;
            }
            // Tests against `existing`, which grows below, so the second copy of a duplicated
            // reference is skipped.
            if (!inserted(r, existing))
                continue;
            const QString name =
                fitted(oneLine(StripInvCommas(r.name)), ParkStore::kParkNameChars, r.reference, "name");
            log.append(QStringLiteral("Inserting WWFF reference ") + r.reference + QStringLiteral(": ") + name);
            QString grid;
            if (const std::optional<std::pair<double, double>> at = gridPosition(r)) {
                if (grids) {
                    try {
                        // Takes this park's reply by the request index that the first pass
                        // recorded for this row.
                        grid = grids->take(requestOfRow.value(i)).text();
                    } catch (const NetError &e) {
                        // A stopped look-up leaves its park out rather than write it without its square.
                        if (e.stopped()) {
                            stopLines();
                            break;
                        }
                        // Any other failure only loses this park's grid square; the park is still
                        // written.
                        grid.clear(); // a failed look-up gives no grid square
                    } catch (...) {
                        grid.clear();
                    }
                } else if (gridSquare) {
                    // Without a network service, the synchronous callback is asked instead.
                    grid = gridSquare(at->first, at->second);
                }
                // Whatever reply is not a locator, error text included, is stored as no grid
                // square.
                if (!isMaidenheadLocator(grid))
                    grid.clear();
            }
            writes.append({false, QString(), newPark(prefix, placeholder, r, name, grid)});
            existing.insert(ParkStore::comparableReference(r.reference));
            ++counts.inserted;
            // The current park is already queued and counted, so a stop keeps it; the stop flag is
            // cleared so later loops do not stop at once.
            if (loop.pumpNowAndThen()) {
                longLoopHost().clearStop();
                stopLines();
                break;
            }
        }
    }
    // Marks and inserts are written in directory order within the one transaction, after every
    // look-up is done.
    runInTransaction(m_db, [&] {
        ParkStore::WwffDeletionMark markDeleted(m_db);
        ParkStore::WwffParkInsert insert(m_db);
        for (const Write &w : std::as_const(writes)) {
            if (w.markDeleted)
                markDeleted.mark(w.reference);
            else
                insert.run(w.park);
        }
    });
    return counts;
}

ParkStore::NewWwffPark WwffDirectory::newPark(const QString &prefix, const QString &placeholder, const WwffDirectoryRow &r,
                                              const QString &name, const QString &grid)
{
    const std::optional<double> lat = number(r.latitude);
    const std::optional<double> lon = number(r.longitude);
    ParkStore::NewWwffPark row;
    row.prefix = prefix;
    row.wwffId = r.reference;
    row.potaId = placeholder;
    row.pname = name;
    // A coordinate that does not parse is stored as NULL rather than 0.
    row.longitude = lon ? QVariant(*lon) : QVariant();
    row.latitude = lat ? QVariant(*lat) : QVariant();
    // The region is the state without inverted commas, cut to five characters.
    row.region = StripInvCommas(r.state).left(5);
    row.entityName = fitted(StripInvCommas(r.country), ParkStore::kEntityNameChars, r.reference, "country");
    row.gridSquare = grid;
    const QString state = vkStateOfWwffState(r.state);
    row.vkState = state.isEmpty() ? QVariant() : QVariant(state);
    return row;
}

// False only when no program is chosen or the user cancels; finding no rows still returns true.
bool WwffDirectory::DownloadMissingWWFFParks(const QString &prefix)
{
    if (!programChosen(prefix) || !confirmDownload())
        return false;
    fetchDirectoryUnlessKept();
    ParkStore::resetGenTolvarId(m_db);

    ActivityLog &log = activityLog();
    // The filter is the prefix with "FF" added, e.g. "VK" gives "VKFF".
    const QList<WwffDirectoryRow> rows = readWwffDirectory(directoryPath(), prefix + QStringLiteral("FF"));
    if (rows.isEmpty()) {
        log.append(QStringLiteral("program ") + prefix + QStringLiteral("FF- not found..."));
        return true;
    }
    log.append(QStringLiteral("locating prefix ") + prefix + QStringLiteral("FF..."));

    const InsertCounts counts = insertDirectoryRows(prefix, rows, knownWwffIds());
    log.append({QStringLiteral("Committing changes....:") + QString::number(counts.inserted) +
                    QStringLiteral(" new parks added and flagged reconciliation"),
                QString::number(counts.deleted) + QStringLiteral(" parks are status=deleted and have been marked for"),
                QStringLiteral("deletion if they are present. Check the Park Active Filter."), kDashes});
    return true;
}

QString WwffDirectory::exportHeader()
{
    // Exactly 32 column names, matching the 32 fields that exportLine fills by index.
    return QStringLiteral("ParkID,GISID,WWFFID,POTAID,IOTAID,SANPCPAID,KRMNPAID,VKPID,ShireID,DataSet,createDate,IUCN,IBRA,"
                          "Name,State,HASC,Type,Region,District,Management,Notes,HTTPLink,Longitude,Latitude,Area,DXCC,"
                          "Status,Access,silos,ActivationCount,ActivationDate,ActivationCall");
}

QString WwffDirectory::exportLine(const ExportPark &park, const WwffDirectoryRow *row)
{
    const ExportState state = exportStateOf(row ? row->state : QString());
    // Drops the first four characters and keeps at most the next 20; with no directory row the
    // column stays empty.
    const QString iucn = row ? StripInvCommas(row->iucnCat).mid(4, 20) : QString();
    // Thirty-two empty fields joined give 31 commas. Commas are stripped from the name so that it
    // cannot add a column.
    QStringList f(32);
    f[2] = park.wwffId;
    f[3] = park.potaId;
    f[8] = park.shireId;
    f[11] = iucn;
    f[13] = StripCommas(park.name);
    f[14] = QString::fromLatin1(state.state);
    f[15] = QString::fromLatin1(state.hasc);
    f[22] = park.longitude;
    f[23] = park.latitude;
    f[25] = QString::fromLatin1(state.dxcc);
    f[26] = QStringLiteral("active");
    f[28] = QStringLiteral("null");
    f[29] = QStringLiteral("0");
    return f.join(QLatin1Char(','));
}

// Returns -1 for an empty selection, a cancel or a stop, and otherwise the number of lines
// written.
int WwffDirectory::ExportSelectedForParksnPeaks(const QList<qint64> &ids)
{
    // A missing directory is downloaded without asking, even before the selection is checked.
    if (!QFile::exists(directoryPath()))
        download();
    if (ids.isEmpty()) {
        sharedMessageDialog().show(QStringLiteral("Nothing Selected"), {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK},
                                   TMsgDlgType::mtInformation,
                                   {QStringLiteral("This export must have multi-selected items."), QString(),
                                    QStringLiteral("Use Ctrl/Shift key combinations to select multiple rows."), QString()});
        return -1;
    }
    if (sharedMessageDialog().show(QStringLiteral("Multi-Delete Parks"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
                                   {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                   {QStringLiteral("Confirm export multiple selected parks    "),
                                    QStringLiteral("to ParksnPeaksExport.csv file?")}) != ModalResult::mrOk)
        return -1;
    QHash<QString, WwffDirectoryRow> directory;
    // Keyed by the exact reference text; when a reference appears twice, the later row wins.
    for (const WwffDirectoryRow &r : readWwffDirectory(directoryPath()))
        directory.insert(r.reference, r);

    QStringList lines{exportHeader()};
    LongLoop loop;
    ParkStore::ExportParkLookup lookup(m_db);
    for (const qint64 id : ids) {
        const std::optional<ParkStore::ExportParkRow> stored = lookup.find(id);
        // An ID with no stored park is skipped silently, so the count covers only the parks found.
        if (!stored)
            continue;
        const ParkStore::ExportParkRow &row = *stored;
        ExportPark park{row.wwffId, row.potaId, row.pname, row.longitude.isNull() ? QString() : row.longitude.toString(),
                        row.latitude.isNull() ? QString() : row.latitude.toString(), QString()};
        const bool located = !row.longitude.isNull() && !row.latitude.isNull();
        // The shire is asked for only when both coordinates are stored; they go back to numbers
        // from their text.
        if (shire && located)
            park.shireId = shire(park.latitude.toDouble(), park.longitude.toDouble());
        const auto found = directory.constFind(park.wwffId);
        lines << exportLine(park, found == directory.constEnd() ? nullptr : &found.value());
        // A stop clears the flag and returns before any file is written.
        if (loop.pump()) {
            longLoopHost().clearStop();
            return -1;
        }
    }
    // CRLF line ends, including one after the last line.
    QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QStringEncoder latin1(QStringConverter::Latin1);
    saveFileAtomically(exportPath(), latin1(text));
    // The lines minus the header, i.e. the parks written.
    const int count = int(lines.size()) - 1;
    dialogs().showMessage(QString::number(count) + QStringLiteral(" parks exported"));
    return count;
}
