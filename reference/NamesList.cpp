/*
 * Moves callsign/name pairs between the names table and outside sources: the user's own exported
 * file, uploaded to the update server; other users' files, downloaded and merged; a file the user
 * picks; and the callsign list of a web service. writeNamesFile writes the table as a Latin-1
 * file. MergeNameFile reads a file in whichever encoding it holds, copies its lines into a UTF-8
 * scratch file, and inserts each callsign the table lacks, inside runInTransaction.
 * DownloadAndMergeNames merges every downloaded file and then calls ExportAndSubmitNames, so the
 * expanded list goes back to the server. namesSetup gathers the settings, connection and error
 * sink that all of these use.
 */
#include "reference/NamesList.h"

#include "conversion/NamesExport.h"
#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/JsonReply.h"
#include "platform/NetClient.h"
#include "platform/NetOffThread.h"
#include "services/OnlineProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringTokenizer>

#include <algorithm>

namespace {

// Marks the start and end of each block of lines in the activity log.
const QString kSeparator = QStringLiteral("-----------------------------");

ActivityLog &log()
{
    return activityLog();
}

// The buttons are always OK and Cancel. Callers go on only when the result is mrOk.
int ask(const QString &caption, const QStringList &buttonCaptions, TMsgDlgType type, const QStringList &lines)
{
    return sharedMessageDialog().show(caption, buttonCaptions, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, type, lines);
}

// Uses an AppError's own message and otherwise the exception's what() read as UTF-8, so both kinds
// of failure can go to the log as text.
QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// One line of a names file: the callsign and the name, the text after a second comma ignored.
struct NamePair
{
    QString callsign, name;
};

// At most `chars` characters as the database counts them.
QString cutTo(QString text, int chars)
{
    // Takes the first `chars` UTF-16 units, then drops the last unit, one at a time, while the
    // database's count of the text is still above `chars`.
    text = text.left(chars);
    while (firebirdCharCount(text) > chars)
        text.chop(1);
    return text;
}

NamePair splitNameLine(const QString &line)
{
    // Missing fields come back empty: "AB1CD" gives the callsign "AB1CD" with an empty name, and
    // an empty line gives two empty fields.
    const QStringList fields = line.split(QLatin1Char(','));
    return {fields.value(0), fields.value(1)};
}

// A names file's text. Other copies write ISO-8859-1; this program wrote UTF-8 before, so a
// file that is valid UTF-8 and holds bytes above 127 is read as UTF-8 (Latin-1 names almost
// never form valid UTF-8 sequences). Every other file is Latin-1, which reads every byte as
// a letter, so nothing is replaced while reading.
QString namesFileText(const QByteArray &bytes, bool *latin1)
{
    // Pure ASCII never tries UTF-8. It is decoded as Latin-1, which reads ASCII the same way, and
    // is flagged `latin1`, so its character references are resolved on import.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QString text = utf8(bytes);
        // A single invalid sequence anywhere sends the whole file to Latin-1, which is decoded
        // again from the first byte.
        if (!utf8.hasError()) {
            *latin1 = false;
            return text;
        }
    }
    *latin1 = true;
    QStringDecoder decode(QStringConverter::Latin1);
    return decode(bytes);
}

} // namespace

// Copies the settings' values when it is called. Settings changed later do not reach a setup that
// has already been made.
NamesSetup namesSetup(const TSettings &s, const QSqlDatabase &db, ErrorSink *errors)
{
    NamesSetup n;
    n.db = db;
    n.callSign = s.srCallSign;
    n.exportDir = s.srExportDir;
    n.importDir = s.srImportDir;
    n.dataDir = s.srDataDir;
    n.server = updateServerConfig(s);
    n.parksnPeaks = parksnPeaksConfig(s);
    n.errors = errors;
    return n;
}

// Only the callsign is checked: "AB1CD" gives "AB1CD_names.csv", and an unsafe callsign gives
// empty text.
QString namesFileName(const QString &callSign)
{
    const QString name = callSign + QStringLiteral("_names.csv");
    return isSafeFileName(callSign) ? name : QString();
}

NamesFileReport writeNamesFile(const QSqlDatabase &db, const QString &path)
{
    // The header and every pair end in CR LF. The import drops any line that contains this header,
    // in any letter case.
    QString text = QStringLiteral("CALLSIGN,NAME\r\n");
    NamesFileReport report;
    for (const NameRow &r : NamesStore(db).rows()) {
        // Every copy of the program splits a line at its commas, without quotes: a comma in a
        // name goes as a blank so that the pair still travels.
        QString name = r.name;
        if (name.contains(QLatin1Char(','))) {
            report.blanked << r.callsign + QLatin1Char('/') + r.name;
            name.replace(QLatin1Char(','), QLatin1Char(' '));
        }
        bool referenced = false;
        // `referenced` is shared by both conversions, so the pair is reported when either its
        // callsign or its name needed character references.
        const QString line = latin1Text(r.callsign, &referenced) + QLatin1Char(',') + latin1Text(name, &referenced);
        // A callsign with a comma, a line break, or the header inside a line would not come
        // back as it went out: such a pair stays out of the file.
        const bool splits = r.callsign.contains(QLatin1Char(',')) || line.contains(QLatin1Char('\r')) ||
                            line.contains(QLatin1Char('\n')) ||
                            line.toUpper().contains(QStringLiteral("CALLSIGN,NAME"));
        if (splits) {
            report.refused << r.callsign + QLatin1Char('/') + r.name;
            continue;
        }
        if (referenced)
            report.referenced << r.callsign + QLatin1Char('/') + r.name;
        text += line + QStringLiteral("\r\n");
    }
    // Every letter is within ISO-8859-1 by now: nothing becomes "?".
    QStringEncoder latin1(QStringConverter::Latin1);
    // The text is encoded only after every pair has been handled. Nothing reaches the file when
    // building the text throws.
    saveFileAtomically(path, latin1(text));
    return report;
}

void ExportAndSubmitNames(const NamesSetup &setup)
{
    if (ask(QStringLiteral("Export Names"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            TMsgDlgType::mtConfirmation,
            {QStringLiteral("This option will export your names files for other users,    "),
             QStringLiteral(
                 "the operation is part of the previous menu option, but can be executed here separately     "),
             QStringLiteral("OK to continue?")}) != ModalResult::mrOk)
        return;

    // The callsign names the uploaded file: one that cannot be a file name stops here.
    const QString fileName = namesFileName(setup.callSign);
    if (fileName.isEmpty())
        throw AppError(QStringLiteral("The callsign \"") + setup.callSign +
                       QStringLiteral("\" cannot name a file; please correct it in Preferences."));

    // Rows without a callsign are deleted from the table itself before the export, not only left
    // out of the file.
    NamesStore(setup.db).deleteRowsWithoutCallsign();
    const QString path = QDir(setup.exportDir).filePath(fileName);
    const NamesFileReport written = writeNamesFile(setup.db, path);
    for (const QString &pair : written.refused)
        log().append(QStringLiteral("Not exported, a comma in the callsign or a line break cannot travel in the names "
                                    "file: ") +
                     oneLine(pair));
    for (const QString &pair : written.blanked)
        log().append(QStringLiteral("Comma in the name written as a blank: ") + oneLine(pair));
    for (const QString &pair : written.referenced)
        log().append(QStringLiteral("Letters outside ISO-8859-1 written as character references (&#...;): ") +
                     oneLine(pair));
    log().append({kSeparator, fileName + QStringLiteral(" file exported to:"), setup.exportDir + QStringLiteral(" ..."),
                  QStringLiteral("... uploading...")});

    // The export file is already on disk before the upload starts, so a failed upload still leaves
    // the local file in place.
    UpdateServer server(setup.server);
    QString failure;
    bool uploaded = false, stopped = false;
    {
        // The window keeps painting while the server works; the commands that could collide wait.
        LongLoop busy;
        // A server that cannot be reached goes to the error handler; a refused upload is told here.
        runTransfer([&] { server.changeFolder(QStringLiteral("/updates/")); });
        try {
            runTransfer([&] { server.put(path, fileName); });
            uploaded = true;
        } catch (const NetError &e) {
            failure = errorText(e);
            // Only a NetError can carry the stop flag. Every other exception counts as a failure
            // and is not a stop.
            stopped = e.stopped();
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    // The busy loop has ended by this point, so the failure dialog is shown with the window free
    // again.
    if (!uploaded) {
        log().append(failure);
        dialogs().showMessage(stopped ? QStringLiteral("The upload of the names file was stopped.")
                                      : QStringLiteral("failed to upload..."));
        return;
    }
    log().append({QStringLiteral("completed for sharing."), kSeparator});
}

void ImportNamesFile(const NamesSetup &setup)
{
    if (ask(QStringLiteral("Import Names File"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
            TMsgDlgType::mtInformation,
            {QStringLiteral("Select the following file:"), QString(), QStringLiteral("names.csv"), QString(),
             QStringLiteral("Callsign/Name pairs will be merged with existing.         "),
             QStringLiteral("OK to import?         ")}) != ModalResult::mrOk)
        return;
    FileRequest request;
    request.title = QStringLiteral("Import Names File");
    request.folder = setup.importDir;
    request.filter = QStringLiteral("Names File (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    // An empty path means the chooser was cancelled, and nothing is merged.
    const QString path = fileChooser().openFile(request);
    if (!path.isEmpty())
        MergeNameFile(setup, path);
}

// Gives false only for the refusals reported through the error sink. Files that cannot be opened
// or written throw, and every file that reaches the database gives true.
bool MergeNameFile(const NamesSetup &setup, const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    log().append({kSeparator, QStringLiteral("File selected: ") + fileName});

    // The file is opened before the name test, so a file that cannot be opened throws even when
    // its name would have been refused.
    const bool namesFile = path.contains(QStringLiteral("names.csv"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"") + QDir::toNativeSeparators(path) + QStringLiteral("\". ") +
                       in.errorString());

    const auto refuse = [&](const QString &message) {
        const QStringList lines{QStringLiteral("Error processing: ") + fileName,
                                QStringLiteral("Error message: ") + message};
        reportError(errorSinkOrQuiet(setup.errors), lines);
        return false;
    };
    if (!namesFile)
        return refuse(QStringLiteral("Not a names file: its name must end in \"names.csv\""));
    // A server's web page saved under a names file's name would otherwise pass line by line.
    if (isMarkupText(in.peek(4096)))
        return refuse(QStringLiteral("Not a names file: it is a web page, not lines of callsign and name"));
    const QString intermediate = QDir(setup.dataDir).filePath(QStringLiteral("namesINT.csv"));
    QFile out(intermediate);
    QString why;
    if (!openScratchFile(out, &why))
        return refuse(QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(intermediate) +
                      QStringLiteral("\". ") + why);

    log().append(QStringLiteral("Writing intermediate file...."));
    bool latin1 = false;
    const QString content = namesFileText(in.readAll(), &latin1);
    in.close();
    QByteArray lines;
    // Every line is split at LF, loses its trailing CRs and goes out as UTF-8 with CR LF. A final
    // LF leaves an empty last line, which the loop below skips.
    for (QStringView line : QStringTokenizer(content, QLatin1Char('\n'))) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.toString().toUpper().contains(QStringLiteral("CALLSIGN,NAME")))
            continue;
        lines += line.toUtf8() + "\r\n";
    }
    // The write leaves the position at the end of the file. Seeking back to 0 lets the scratch
    // file be read back in full.
    if (!writeFully(out, lines, &why) || !out.seek(0))
        throw AppError(QStringLiteral("Cannot write file \"") + QDir::toNativeSeparators(intermediate) +
                       QStringLiteral("\". ") + (why.isEmpty() ? out.errorString() : why));

    log().append({QStringLiteral("Importing intermediate file...."), QStringLiteral("Merging Callsign data....")});
    const QString text = QString::fromUtf8(out.readAll());
    out.close(); // the scratch file's name went when it was made

    QStringList replaced; // pairs that came with a replacement character
    QSqlDatabase db = setup.db;
    runInTransaction(db, [&] {
        NamesStore store(db);
        for (const QString &line : text.split(QStringLiteral("\r\n"))) {
            if (line.isEmpty())
                continue;
            NamePair pair = splitNameLine(line);
            // Only Latin-1 files lose their character references, so a file exported by
            // writeNamesFile comes back with its letters. UTF-8 text is taken as it stands.
            if (latin1)
                pair = {withoutReferences(pair.callsign), withoutReferences(pair.name)};
            if (pair.callsign.isEmpty())
                continue;
            // The length is checked before the lookup, so an over-long callsign is logged even
            // when it would have been skipped anyway.
            if (firebirdCharCount(pair.callsign) > NamesStore::kCallsignChars) {
                log().append(QStringLiteral("Skipped, callsign longer than ") +
                             QString::number(NamesStore::kCallsignChars) + QStringLiteral(" characters: ") +
                             pair.callsign);
                continue;
            }
            // A callsign already in the table keeps its name. The merge adds pairs and never
            // overwrites one.
            if (store.contains(pair.callsign))
                continue;
            if (firebirdCharCount(pair.name) > NamesStore::kNameChars) {
                log().append(QStringLiteral("Name cut to ") + QString::number(NamesStore::kNameChars) +
                             QStringLiteral(" characters: ") + pair.callsign);
                pair.name = cutTo(pair.name, NamesStore::kNameChars);
            }
            // Such pairs are still inserted. They are reported together once the transaction is
            // done.
            if (pair.callsign.contains(QChar::ReplacementCharacter) || pair.name.contains(QChar::ReplacementCharacter))
                replaced << pair.callsign + QLatin1Char('/') + pair.name;
            store.insert(pair.callsign, pair.name);
        }
    });

    log().append(QStringLiteral("Deleting intermediate file...."));
    if (!replaced.isEmpty()) {
        QStringList lines;
        for (const QString &pair : replaced)
            lines << QStringLiteral("A letter was replaced (\uFFFD) before this file was written: ") + oneLine(pair);
        reportError(errorSinkOrQuiet(setup.errors), lines);
        log().append({QStringLiteral("Import processed - ") + QString::number(replaced.size()) +
                          QStringLiteral(" pair(s) with a replaced letter, see above."),
                      kSeparator});
        // A replaced letter does not fail the import: both outcomes return true, and only the
        // final log line differs.
        return true;
    }
    log().append({QStringLiteral("Import processed - Success!"), kSeparator});
    return true;
}

void DownloadAndMergeNames(const NamesSetup &setup)
{
    // The check comes before the confirmation, because the callsign is needed both to skip the
    // user's own file and to name the upload at the end.
    if (setup.callSign.isEmpty()) {
        sharedMessageDialog().show(QStringLiteral("Callsign Missing"), {QStringLiteral("Ok")}, {TMsgDlgBtn::mbOK},
                                   TMsgDlgType::mtError,
                                   {QStringLiteral("Please ensure your callsign is recorded in Preferences."),
                                    QStringLiteral("Cannot continue without your callsign,")});
        return;
    }
    if (ask(QStringLiteral("Download Names"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            TMsgDlgType::mtConfirmation,
            {QStringLiteral("This option will dowload names files submitted by other users,    "),
             QStringLiteral("merge them with your own list, "),
             QStringLiteral("and then finally re-submit the resulting expanded list for other users.     "),
             QStringLiteral("OK to continue?")}) != ModalResult::mrOk)
        return;

    log().append({kSeparator, QStringLiteral("Searching for available names files....")});
    const QString folder = QDir(setup.importDir).filePath(QStringLiteral("names"));
    // The user's own file on the server is skipped by an exact name match, so the user's own list
    // is never merged back into itself.
    const QString own = setup.callSign + QStringLiteral("_names.csv");
    QStringList downloaded;
    try {
        if (!QDir().mkpath(folder))
            throw AppError(QStringLiteral("A01: Failed to create root operating directory: ") + folder);
        UpdateServer server(setup.server);
        LongLoop busy;
        runTransfer([&] { server.changeFolder(QStringLiteral("/updates/")); });
        // Both the folder change and the listing run inside the outer try. A failure in either
        // ends the action with "no names files" and without the resubmission.
        const QList<FtpEntry> entries = runTransfer([&] { return server.list(); });
        for (const FtpEntry &e : entries) {
            if (e.isFolder || e.name == QStringLiteral(".") || e.name == QStringLiteral("..") ||
                !e.name.contains(QStringLiteral("_names.csv")) || e.name == own)
                continue;
            // The name becomes a local file name: only a plain one is taken.
            if (!isSafeFileName(e.name)) {
                log().append(QStringLiteral("Skipped unsafe file name from the server: ") + e.name);
                continue;
            }
            log().append(QStringLiteral("Getting names file: ") + e.name);
            // One file that cannot be fetched costs only itself; the others are still merged.
            try {
                runTransfer([&] { server.get(e.name, QDir(folder).filePath(e.name)); });
                downloaded << e.name;
            } catch (const NetError &failure) {
                // A stop ends the whole download, not only this file.
                if (failure.stopped())
                    throw;
                log().append(QStringLiteral("Could not get names file ") + e.name + QStringLiteral(": ") +
                             errorText(failure));
            } catch (const std::exception &failure) {
                log().append(QStringLiteral("Could not get names file ") + e.name + QStringLiteral(": ") +
                             errorText(failure));
            }
        }
        if (downloaded.isEmpty())
            log().append(QStringLiteral("No files to download..."));
        else
            log().append(QStringLiteral("Completed download....") + QString::number(downloaded.size()) +
                         QStringLiteral(" file(s) downloaded"));
        log().append(kSeparator);
    } catch (const NetError &e) {
        // A stop is the user's choice, not a missing file: nothing is merged or resubmitted.
        if (e.stopped()) {
            log().append({QStringLiteral("Download stopped by user prematurely...."), kSeparator});
            dialogs().showMessage(QStringLiteral("Download and Merge Names was stopped."));
            return;
        }
        log().append(errorText(e));
        dialogs().showMessage(QStringLiteral("Sorry - no names files available."));
        return;
    } catch (const std::exception &e) {
        log().append(errorText(e));
        dialogs().showMessage(QStringLiteral("Sorry - no names files available."));
        return;
    }

    // MergeNameFile's result is not checked. Refused files are reported through the sink, but an
    // exception from any merge leaves the function before the export.
    if (!downloaded.isEmpty()) {
        log().append({kSeparator, QStringLiteral("Merging ") + QString::number(downloaded.size()) +
                                      QStringLiteral(" names file(s)...")});
        for (const QString &name : downloaded) {
            log().append(QStringLiteral("Merging: ") + name);
            MergeNameFile(setup, QDir(folder).filePath(name));
        }
        log().append(kSeparator);
    }
    // ExportAndSubmitNames asks for its own confirmation, so the user can still decline the
    // resubmission after the merge. This call also runs when no file was downloaded.
    ExportAndSubmitNames(setup);
}

void UpdateNamesFromParksnPeaks(const NamesSetup &setup)
{
    if (ask(QStringLiteral("Import Callsigns"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
            TMsgDlgType::mtConfirmation,
            {QStringLiteral("This option will import and merge Callsign/Name pairs from ParksnPeaks.     "),
             QStringLiteral("Callsign variants will be ignored (no callsign suffixes)     "), QString(),
             QStringLiteral("The use of callsign suffixes should be discouraged IMO..     "), QString(),
             QStringLiteral("OK to continue?")}) != ModalResult::mrOk)
        return;

    // Errors and status left over from earlier actions are cleared before the download, so what
    // the sink shows afterwards belongs to this import.
    errorSinkOrQuiet(setup.errors).clearErrors();
    errorSinkOrQuiet(setup.errors).resetStatus();
    log().append({QStringLiteral("Retrieving User database from ParksnPeaks website..."), kSeparator});

    const ParksnPeaksConfig config = setup.parksnPeaks;
    QString reply;
    {
        LongLoop busy;
        // The lambda captures a copy of the configuration, so the transfer does not depend on
        // `setup` while it runs.
        reply = runTransfer([config] { return ParksnPeaks(config).callsigns(); });
    }
    if (reply.trimmed().isEmpty()) {
        reportError(errorSinkOrQuiet(setup.errors), {kSeparator, QStringLiteral("No API return for Users"), kSeparator},
                    {QStringLiteral("No API return for Users")});
        return;
    }

    // A reply that is no list is the service's answer, not a fault of the program: one line
    // that names the service and the address, and the names stay as they were.
    const QString where = ParksnPeaks(config).address(QStringLiteral("/api/callsign/"));
    const QByteArray bytes = reply.toUtf8();
    // The size limits are checked on the raw bytes before any parsing, and a reply over a limit is
    // never parsed.
    const QString over = jsonOverLimits(bytes, kParkListLimits);
    if (!over.isEmpty())
        throw ServiceError(QStringLiteral("ParksnPeaks"), QStringLiteral("the callsign list from %1: %2").arg(where, over));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (!doc.isArray())
        throw ServiceError(QStringLiteral("ParksnPeaks"),
                           QStringLiteral("the callsign list from %1 is not a JSON array: %2")
                               .arg(where, parseError.error != QJsonParseError::NoError
                                               ? parseError.errorString()
                                               : QStringLiteral("another JSON value")));
    const QJsonArray items = doc.array();

    int retrieved = 0, available = 0, fresh = 0, variants = 0, added = 0;
    QSqlDatabase db = setup.db;
    runInTransaction(db, [&] {
        NamesStore store(db);
        for (const QJsonValue &item : items) {
            // A non-object entry throws out of runInTransaction, so the entries after it are not
            // read and the summary is not logged.
            if (!item.isObject())
                throw ServiceError(QStringLiteral("ParksnPeaks"),
                                   QStringLiteral("the callsign list from %1 holds an entry that is not an object: %2")
                                       .arg(where, replyLine(QString::fromUtf8(
                                                       QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact)))));
            const QJsonObject o = item.toObject();
            // A JSON null reads as an empty text.
            const QString callSign = o.value(QStringLiteral("callSign")).toString();
            const QString name = o.value(QStringLiteral("name")).toString();
            const QString aka = o.value(QStringLiteral("alsoKnownAs")).toString();
            // With the entries {A, "Ann"}, {B/P, "Bo"} and {C, no name, no alias}, and neither A
            // nor B/P in the table, the counts are: retrieved 3, available 2, variants 1, fresh 2,
            // added 1.
            ++retrieved;
            if (name.isEmpty() && aka.isEmpty())
                continue;
            ++available;
            const bool variant = callSign.contains(QLatin1Char('/'));
            if (variant)
                ++variants;
            // The length test comes before the empty and duplicate tests, so an over-long callsign
            // that is already in the table is still logged as skipped.
            if (firebirdCharCount(callSign) > NamesStore::kCallsignChars) {
                log().append(QStringLiteral("Skipped, callsign longer than ") +
                             QString::number(NamesStore::kCallsignChars) + QStringLiteral(" characters: ") + callSign);
                continue;
            }
            if (callSign.isEmpty() || store.contains(callSign))
                continue;
            ++fresh;
            // A variant callsign counts as fresh but is never inserted.
            if (variant)
                continue;
            QString first;
            // The alias wins whenever it is present. The log's "1" or "2" tells whether it matched
            // the name. A name is used only without an alias, and the literal text "Name" is
            // skipped.
            if (!aka.isEmpty() && aka == name) {
                first = aka;
                log().append(QStringLiteral("1: Adding Callsign: ") + callSign + QLatin1Char('/') + aka);
            } else if (!aka.isEmpty()) {
                first = aka;
                log().append(QStringLiteral("2: Adding Callsign: ") + callSign + QLatin1Char('/') + aka);
            } else if (name != QStringLiteral("Name")) {
                first = name;
                log().append(QStringLiteral("3: Adding Callsign: ") + callSign + QLatin1Char('/') + name);
            } else {
                continue;
            }
            first = cutTo(first, NamesStore::kNameChars);
            store.insert(callSign, first);
            ++added;
        }
        // Runs once after the loop, in the same transaction. It removes variant rows already in
        // the table as well, since the loop itself only avoids adding new ones.
        store.deleteVariants();
    });

    log().append({kSeparator, QStringLiteral("Retrieved ") + QString::number(retrieved) + QStringLiteral(" Entities"),
                  QStringLiteral("Names available = ") + QString::number(available),
                  QStringLiteral("New Names available = ") + QString::number(fresh),
                  QStringLiteral("Callsign variants = ") + QString::number(variants),
                  QStringLiteral("Callsigns added = ") + QString::number(added), kSeparator,
                  QStringLiteral("Download complete......."), kSeparator, QString()});
    // The errors are cleared again after a run that completes, so nothing from this import stays
    // in the sink.
    errorSinkOrQuiet(setup.errors).clearErrors();
}
