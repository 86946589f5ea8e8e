/*
 * Writes a prefix's parks to a shared ISO-8859-1 file with "|" between fields, reads such files
 * back into the park table, and moves them to and from an update server. writePrefixFile and
 * readPrefixFile share one 13-field layout. importRows marks the prefix's parks, imports the rows
 * in one transaction, then offers to delete what is still marked. CheckforapprovedUpdates
 * downloads the newest approved list, checks it with readPrefixFile and imports it through
 * ImportPrefixfromsharedExport, recording the import only on success. ExportthisPrefixtoshare
 * first checks for approved updates, then saves the file and may upload it live or as a draft.
 */
#include "reference/SharedPrefixFiles.h"

#include "conversion/ParkListCheck.h"
#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/Desktop.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/UpdateServerNotice.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "platform/NetOffThread.h"
#include "reference/ProgramChoice.h"
#include "stores/ParkStore.h"
#include "stores/ProgramStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QStringList kOkCancel = {QStringLiteral("OK"), QStringLiteral("Cancel")};

// Callers compare the answer with ModalResult::mrOk, so any answer other than OK counts as
// declining.
int confirm(const QString &caption, const QStringList &lines)
{
    return sharedMessageDialog().show(caption, kOkCancel, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                                      TMsgDlgType::mtConfirmation, lines);
}

// A framed block of the activity log.
void logFramed(const QStringList &lines)
{
    activityLog().append(QStringList{hyphens(62)} + lines + QStringList{hyphens(62)});
}

// E.g. "VK" gives "/updates/vk/"; a live upload creates this folder and enters it.
QString approvedFolder(const QString &prefix)
{
    return QStringLiteral("/updates/") + prefix.toLower() + QLatin1Char('/');
}

// A text value as the shared file writes it; NULL is written as nothing. Readers split
// lines first and then fields on "|" without looking at quotes, so a value holds neither;
// a double quote inside is doubled.
QString textField(const QVariant &v, bool *referenced)
{
    // NULL gives an empty field, unlike an empty string, which gives two quotes ("").
    if (v.isNull())
        return QString();
    // Line breaks and "|" are taken out before the quoting, since readers split on both without
    // regard to quotes.
    QString s = oneLine(v.toString());
    s.replace(QLatin1Char('|'), QLatin1Char(' '));
    // latin1Text sets *referenced when letters outside ISO-8859-1 were written as character
    // references; the caller logs such parks.
    s = latin1Text(s, referenced);
    // Quotes are doubled last, e.g. a"b becomes "a""b".
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The entity ID goes out as a plain integer, which other copies of the program read as one;
// a value that is no integer keeps its quotes.
QString integerField(const QVariant &v)
{
    // E.g. " 42 " gives 42 without quotes, a blank value gives an empty field, and "12a" is quoted
    // through textField, whose referenced flag is dropped here.
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    bool referenced = false;
    return text.isEmpty() ? QString() : ok ? QString::number(n) : textField(v, &referenced);
}

// A field of a shared file, cut to its column: a quoted field without its quotes and with
// each doubled quote single again; an unquoted one without any quote (as older files had it).
QString value(const QString &field, int width)
{
    // E.g. the field "O""Brien" in quotes gives O"Brien. The width is applied after
    // withoutReferences, so it limits that function's result.
    QString text;
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        text = field.mid(1, field.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else
        text = StripInvCommas(field);
    return withoutReferences(text).left(width);
}

// A field of a file written elsewhere where each letter outside ISO-8859-1 became "?": the
// stored text when it differs only there, so no letter is lost on import.
QString keepLetters(const QString &incoming, const QVariant &stored)
{
    // The incoming text stands unless it holds a "?" and a stored value exists.
    if (!incoming.contains(QLatin1Char('?')) || stored.isNull())
        return incoming;
    // Code points are compared, not UTF-16 units, so a letter outside the BMP counts as one
    // position on both sides.
    const QList<uint> in = incoming.toUcs4(), have = stored.toString().toUcs4();
    if (in.size() != have.size())
        return incoming;
    bool lost = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == have[i])
            continue;
        // E.g. incoming "M?ori" against stored "Māori": only the second position differs, "?"
        // against U+0101, which is above 0xFF, so the stored text is kept. A "?" against a letter
        // the file could have written, or any other difference, keeps the incoming text.
        if (in[i] != uint('?') || have[i] <= 0xFF)
            return incoming;
        lost = true;
    }
    return lost ? stored.toString() : incoming;
}

} // namespace

SharedPrefixFiles::SharedPrefixFiles(SharedPrefixSetup setup) : m_setup(std::move(setup)) {}

// E.g. call sign "ABC", prefix "VK" and program "POTA" give "ABC_Tolvar_VK_POTA.csv"; no character
// is checked here, as the export does that with isSafeFileName.
QString SharedPrefixFiles::shareFileName(const QString &callSign, const QString &prefix, const QString &programName)
{
    return callSign + QStringLiteral("_Tolvar_") + prefix + QLatin1Char('_') + programName + QStringLiteral(".csv");
}

QStringList SharedPrefixFiles::writePrefixFile(const QString &prefix, const QString &path) const
{
    QString text;
    QStringList referenced;
    // Each row from shareableParks is read as 13 values: column 0 is the ID without quotes, column
    // 10 goes through integerField, and the rest are quoted text. readPrefixFile reads the columns
    // back in the same order.
    for (const QVariantList &park : ParkStore::shareableParks(m_setup.db, prefix)) {
        QStringList fields{park.at(0).toString()};
        bool withReferences = false;
        for (int i = 1; i < 13; ++i)
            fields << (i == 10 ? integerField(park.at(i)) : textField(park.at(i), &withReferences));
        // Lines end in CRLF; readPrefixFile accepts CRLF, LF or CR.
        text += fields.join(QLatin1Char('|')) + QStringLiteral("\r\n");
        // Parks with character references are listed as WWFF/POTA: name for the log line of
        // ExportthisPrefixtoshare.
        if (withReferences)
            referenced << park.at(1).toString().trimmed() + QLatin1Char('/') + park.at(3).toString().trimmed() +
                              QStringLiteral(": ") + oneLine(park.at(4).toString());
    }
    // Every letter is within ISO-8859-1 by now: nothing becomes "?".
    QStringEncoder latin1(QStringConverter::Latin1);
    // The whole text is built first and then saved in one call.
    saveFileAtomically(path, latin1(text));
    return referenced;
}

QList<SharedParkRow> SharedPrefixFiles::readPrefixFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Only the first 4096 bytes are checked for markup, which is enough to catch a web page served
    // in place of the file.
    if (isMarkupText(bytes.left(4096)))
        throw AppError(
            QStringLiteral("\"%1\" is a web page, not a shared prefix file.").arg(QFileInfo(path).fileName()));
    // Latin-1 decoding maps every byte to a letter, so decoding cannot fail; the checks below do
    // the refusing.
    QStringDecoder latin1(QStringConverter::Latin1);
    const QString text = latin1(bytes);
    QList<SharedParkRow> rows;
    // Blank lines, including a final line break, are skipped.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].trimmed().isEmpty())
            continue;
        const QStringList f = lines[n].split(QLatin1Char('|'));
        // The message names the file and the line counted from 1.
        const auto bad = [&](const QString &why) {
            return AppError(QStringLiteral("\"%1\" is not a shared prefix file: line %2 %3.")
                                .arg(QFileInfo(path).fileName())
                                .arg(n + 1)
                                .arg(why));
        };
        // Values hold no "|", so any count other than 13 means another format, and the whole file
        // is refused.
        if (f.size() != 13)
            throw bad(QStringLiteral("has %1 fields instead of 13").arg(f.size()));
        bool ok = false;
        SharedParkRow r;
        // The ID may come quoted or not; a non-numeric ID refuses the file.
        r.id = StripInvCommas(f[0]).trimmed().toLongLong(&ok);
        if (!ok)
            throw bad(QStringLiteral("has no park ID"));
        // The widths are the lengths of the park table's columns, so nothing longer reaches the
        // import.
        r.wwffId = value(f[1], 20);
        r.prefix = value(f[2], 4);
        r.potaId = value(f[3], 20);
        r.name = value(f[4], 254);
        r.grid = value(f[5], 10);
        r.longitude = value(f[6], 12);
        r.latitude = value(f[7], 12);
        r.region = value(f[8], 100);
        r.vkState = value(f[9], 4);
        r.entityId = value(f[10], 20);
        r.entityName = value(f[11], 100);
        r.locationName = value(f[12], 100);
        // The first row's prefix is the file's prefix; an empty prefix, or a different one on any
        // later row, refuses the whole file.
        if (r.prefix.isEmpty() || (!rows.isEmpty() && r.prefix != rows.first().prefix))
            throw bad(QStringLiteral("belongs to another prefix"));
        rows << r;
    }
    // A file without rows is refused, so callers can take rows.first() without checking.
    if (rows.isEmpty())
        throw AppError(QStringLiteral("\"%1\" holds no park.").arg(QFileInfo(path).fileName()));
    // The sort is stable, so rows with the same ID keep their file order, and the import runs in
    // rising ID order.
    std::stable_sort(rows.begin(), rows.end(), [](const SharedParkRow &a, const SharedParkRow &b) { return a.id < b.id; });
    return rows;
}

int SharedPrefixFiles::importRows(const QList<SharedParkRow> &rows, const QString &fileName)
{
    // rows must not be empty, as readPrefixFile ensures; the prefix is the first row's, not the
    // program's.
    const QString prefix = rows.first().prefix;
    int pending = 0;
    QSqlDatabase db = m_setup.db;
    runInTransaction(db, [&] {
        // The stored texts, before the import marks them, by ID.
        QHash<qint64, QVariantList> stored;
        // The stored texts are read before markPrefixForImport changes the rows, so keepLetters
        // compares against the values as they were.
        for (const QVariantList &park : ParkStore::shareableParks(db, prefix))
            stored.insert(park.at(0).toLongLong(), park);
        // The marks are set first, and all rows are imported in the same transaction; a failing
        // row rolls back both.
        ParkStore::markPrefixForImport(db, prefix);
        ParkStore::ParkImport import(db);
        const QString note = QStringLiteral("Updated/Imported from shared export file: ") + fileName;
        // A coordinate that is not a number, e.g. blank or "abc", is stored as NULL.
        const auto coordinate = [](const QString &s) {
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        };
        for (const SharedParkRow &r : rows) {
            // A park not yet stored gets 13 null values, so keep returns its incoming text
            // unchanged.
            const QVariantList have = stored.value(r.id, QVariantList(13));
            // An empty VK state is stored as NULL and an empty entity ID as "0"; each row's note
            // names the file.
            const auto keep = [&](const QString &incoming, int column) { return keepLetters(incoming, have.at(column)); };
            import.run({r.id, keep(r.wwffId, 1), r.prefix, keep(r.potaId, 3), keep(oneLine(r.name), 4), r.grid,
                        coordinate(r.longitude), coordinate(r.latitude), keep(r.region, 8),
                        r.vkState.isEmpty() ? QVariant() : QVariant(r.vkState),
                        r.entityId.isEmpty() ? QStringLiteral("0") : r.entityId, keep(r.entityName, 11),
                        keep(r.locationName, 12), note});
        }
        // Counted inside the transaction, after every row is in: the parks still marked for
        // removal.
        pending = ParkStore::countPrefixParksMarkedForRemoval(db, prefix);
    });
    // The file's parks come with IDs of their own: new parks get IDs above them.
    ParkStore::resetGenTolvarId(db);
    // Asked once the import is stored, so no transaction waits on the user; a park left marked
    // can be deleted later, as Cancel says.
    if (pending > 0 &&
        confirm(QStringLiteral("Deletes to Action"),
                {QStringLiteral("There are ") + QString::number(pending) + QStringLiteral(" park(s) marked for deletion in ") +
                     prefix + QStringLiteral("...    "),
                 QString(), QStringLiteral("OK to delete now or Cancel to action this later.       ")}) == ModalResult::mrOk) {
        // The delete runs in its own transaction, only after OK; on Cancel the marks stay and the
        // count is returned.
        runInTransaction(db, [&] { ParkStore::deletePrefixParksMarkedForRemoval(db, prefix); });
        pending = 0;
    }
    // 0 after a delete; otherwise the number of parks still marked.
    return pending;
}

bool SharedPrefixFiles::ImportPrefixfromsharedExport(const QString &prefix, const QString &folder)
{
    // Nothing changes before this answer; declining returns false.
    if (confirm(QStringLiteral("Import from Update File"),
                {QStringLiteral("The import process will first reset the "), QString(),
                 QStringLiteral("Reconcialition (blue) Flag , and"), QStringLiteral("Active (green) Flag "), QString(),
                 QStringLiteral("If you have used these flags for your own use"),
                 QStringLiteral("you may wish to cancel now and make note of these parks.      "), QString(),
                 QStringLiteral("Continue?")}) != ModalResult::mrOk)
        return false;
    FileRequest request;
    request.title = QStringLiteral("Open Tolvar Prefix Update");
    // With no folder given, the chooser opens in the prefix's subfolder of the data folder.
    request.folder = folder.isEmpty() ? QDir(m_setup.dataDir).filePath(prefix) : folder;
    request.filter = QStringLiteral("Tolvar Prefix File (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString path = fileChooser().openFile(request);
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return false;

    // A file that is refused throws here, before any program is switched or any row is touched.
    const QList<SharedParkRow> rows = readPrefixFile(path);
    const QString filePrefix = rows.first().prefix;
    // A file for another prefix switches the selected program to it when a callback is set; the
    // import and counts then use the file's prefix, not the argument.
    if (filePrefix != prefix && selectProgram)
        selectProgram(filePrefix);
    const int pending = importRows(rows, QFileInfo(path).fileName());

    // The count of reconciled parks decides both the park list's view and the message below.
    const int reconciled = ParkStore::countReconciledParks(m_setup.db, filePrefix);
    if (showParkList)
        showParkList(filePrefix, reconciled > 0);
    if (reconciled > 0)
        dialogs().showMessage(QStringLiteral("Updated parks are marked with Reonciliation Flag (blue)...\n"
                                             "Parks to be deleted are marked InActive (green)."));
    else if (pending == 0)
        dialogs().showMessage(QStringLiteral("No other updates from this import..."));
    else
        dialogs().showMessage(QString::number(pending) +
                              QStringLiteral(" Deletes to action but no other updates from this import..."));
    // True once the import is stored, even when it changed nothing; CheckforapprovedUpdates
    // records the file only then.
    return true;
}

void SharedPrefixFiles::CheckforapprovedUpdates(const QString &prefix, const QString &programName)
{
    if (!programChosen(prefix))
        return;
    const QString consequence = QStringLiteral("approved park lists cannot be checked");
    // Without a usable update server the message names the gap, and nothing is asked or fetched.
    if (const UpdateServer::Gap gap = UpdateServer::gapOf(m_setup.shared); gap != UpdateServer::Gap::None) {
        showNoUpdateServer(gap, consequence);
        return;
    }
    if (confirm(QStringLiteral("Check for Updates?"),
                {QStringLiteral("Check for any updates for: "), QString(),
                 QStringLiteral(" Prefix: ") + prefix + QStringLiteral(": ") + programName, QString(),
                 QStringLiteral("If an update is available it will be downloaded into your imports folder.      "),
                 QStringLiteral("Confirm check and download?")}) != ModalResult::mrOk)
        return;
    try {
        // The prefix becomes a folder name, so it has to pass isSafeFileName first.
        if (!isSafeFileName(prefix))
            throw AppError(QStringLiteral("The prefix \"%1\" cannot name a folder.").arg(prefix));
        const QString folder = QDir(m_setup.dataDir).filePath(prefix);
        // An empty data folder is refused, since it would make a relative path.
        if (m_setup.dataDir.isEmpty() || !QDir().mkpath(folder))
            throw AppError(QStringLiteral("A01: Failed to create root operating directory: ") + folder);
        // Files older than kParkListMaxAgeDays are not fetched; the same point stands in for an
        // import date never recorded.
        const QDateTime since = appClock().now().addDays(-kParkListMaxAgeDays);
        std::optional<NewestParkListFile> newest;
        {
            // The LongLoop lives only for the download, so the check and the dialogs after it run
            // outside it.
            LongLoop busy;
            newest = runTransfer([config = m_setup.shared, prefix, folder, since] {
                return fetchNewestParkListFile(config, prefix, folder, since);
            });
        }
        // A file whose name is not a park list for this prefix counts as no file.
        if (newest && !isParkListFileFor(newest->name, prefix))
            newest.reset();
        // A file that is no park list (a server's web page, a broken upload) is refused here,
        // before anything is offered or recorded.
        if (newest) {
            try {
                // Read only as a check, and the rows are discarded; the import reads the file
                // again.
                readPrefixFile(QDir(folder).filePath(newest->name));
            } catch (const AppError &e) {
                logFramed(QStringList{QStringLiteral("The approved park list ") + newest->name +
                                          QStringLiteral(" was refused:"),
                                      e.message()});
                dialogs().showMessage(QStringLiteral("The approved park list was refused:\n") + e.message());
                return;
            }
        }
        const ParkStore::ParkListImport recorded = ParkStore::lastParkListImport(m_setup.db, prefix);
        const QDateTime importFileDate = recorded.importFileDate.isValid() ? recorded.importFileDate : since;
        // parkListOutOfDate compares the file's name and date with the recorded import; no file or
        // no newer file ends here.
        if (!newest || !parkListOutOfDate(newest->name, newest->modified, recorded.lastImport, importFileDate)) {
            dialogs().showMessage(QStringLiteral("There are no new updates available."));
            return;
        }
        if (confirm(QStringLiteral("New Update"),
                    {QStringLiteral("A new update is available for: "),
                     QStringLiteral(" Prefix: ") + prefix + QStringLiteral(": ") + programName,
                     QStringLiteral(" File: ") + newest->name, QStringLiteral("Confirm to update this prefix?."),
                     QString()}) != ModalResult::mrOk)
            return;
        // Recorded only once the file is in: a declined or failed import is offered again.
        if (ImportPrefixfromsharedExport(prefix, folder))
            ParkStore::recordParkListImport(m_setup.db, prefix, newest->name, newest->modified);
    } catch (const ServiceNotConfigured &) {
        // Caught ahead of the broader handlers, so a missing configuration shows the configuration
        // message rather than a failure.
        showNoUpdateServer(UpdateServer::gapOf(m_setup.shared), consequence);
    } catch (const NetError &e) {
        // A stop is logged and told as a stop, not as a server failure.
        if (e.stopped()) {
            logFramed(QStringList{QStringLiteral("Check for approved Park List Updates stopped by user....")});
            dialogs().showMessage(QStringLiteral("Check for approved Park List Updates was stopped."));
            return;
        }
        // The server's own words, so that the cause is found later; the message stays short.
        logFramed(QStringList{QStringLiteral("Check for approved Park List Updates failed:"), e.message()});
        dialogs().showMessage(QStringLiteral("Sorry - server not available.\nTry again later"));
    } catch (const std::exception &e) {
        // Not the server's fault (a folder, the database, the import): the message says what.
        const QString cause = QString::fromUtf8(e.what());
        logFramed(QStringList{QStringLiteral("Check for approved Park List Updates failed:"), cause});
        dialogs().showMessage(QStringLiteral("Check for approved Park List Updates failed:\n") + cause);
    }
}

// live only when a publisher account exists with a user that is not blank; otherwise the shared
// account is used, and the upload goes to the drafts folder.
UpdateServerConfig SharedPrefixFiles::uploadAccount(bool *live) const
{
    *live = m_setup.publisher.has_value() && !m_setup.publisher->user.trimmed().isEmpty();
    return *live ? *m_setup.publisher : m_setup.shared;
}

void SharedPrefixFiles::ExportthisPrefixtoshare(const QString &prefix, const QString &programName)
{
    if (!programChosen(prefix))
        return;
    // Without an update server the parks are still saved here; only the server's steps are left out.
    if (UpdateServer::gapOf(m_setup.shared) == UpdateServer::Gap::None)
        CheckforapprovedUpdates(prefix, programName);
    const QString name = shareFileName(m_setup.callSign, prefix, programName);
    // The name contains the call sign and the program name, which may hold characters a file name
    // cannot; such a name throws before anything is asked.
    if (!isSafeFileName(name))
        throw AppError(QStringLiteral("\"%1\" cannot be used as a file name.").arg(name));
    if (confirm(QStringLiteral("Export this Prefix"),
                {QStringLiteral("Export the parks list for: "),
                 QStringLiteral("   Prefix: ") + prefix + QStringLiteral(": ") + programName, QString(),
                 QStringLiteral("The dataset will be saved to your export folder as:"),
                 QStringLiteral("   File name: ") + name, QString(),
                 QStringLiteral("You may send this file to other users if you think you have corrections to share.     "),
                 QString(), QStringLiteral("Continue?")}) != ModalResult::mrOk)
        return;
    const QString path = QDir(m_setup.exportDir).filePath(name);
    // Each park whose text needed character references gets its own log line.
    for (const QString &park : writePrefixFile(prefix, path))
        activityLog().append(QStringLiteral("Letters outside ISO-8859-1 written as character references (&#...;): ") +
                             park);
    bool live = false;
    const UpdateServerConfig account = uploadAccount(&live);
    const QString consequence = QStringLiteral("it cannot be submitted for publication");
    const QStringList saved{QStringLiteral("Your export has been saved.....   "), QStringLiteral("   File name: ") + name,
                            QString()};
    // Without an account the saved file stays, and the message starts with the saved lines, as a
    // warning.
    if (const UpdateServer::Gap gap = UpdateServer::gapOf(account); gap != UpdateServer::Gap::None) {
        showNoUpdateServer(gap, consequence, saved, TMsgDlgType::mtWarning);
        return;
    }
    if (confirm(QStringLiteral("Submit your Updates"),
                {QStringLiteral("Your export has been saved.....   "),
                 QStringLiteral("You may also submit this export for publication.   "), QString(),
                 QStringLiteral("The dataset will be reviewed and then published for all other operators."),
                 QStringLiteral("   File name: ") + name,
                 QStringLiteral("You may check for updates to other prefixes and inspect/confirm changes that you wish      "),
                 QStringLiteral("to apply under a separate process. Check the Help file for further information."),
                 QString(), QStringLiteral("Continue?")}) != ModalResult::mrOk)
        return;
    // The LongLoop is scoped to this try block, so the messages after it are shown outside it.
    try {
        LongLoop busy;
        runTransfer([account, live, prefix, path, name] {
            UpdateServer server(account);
            // A live upload creates the prefix's approved folder and enters it; any other upload
            // goes into "/drafts/".
            if (live) {
                server.makeFolder(approvedFolder(prefix));
                server.changeFolder(approvedFolder(prefix));
            } else {
                server.changeFolder(QStringLiteral("/drafts/"));
            }
            server.put(path, name);
        });
    } catch (const ServiceNotConfigured &) {
        showNoUpdateServer(UpdateServer::gapOf(account), consequence, saved, TMsgDlgType::mtWarning);
        return;
    } catch (const std::exception &e) {
        // The file stays saved here; the second line says why the server did not take it.
        dialogs().showMessage(QStringLiteral("failed to put\n") + QString::fromUtf8(e.what()));
        // The file stays in the export folder after a failed upload; nothing is sent on.
        return;
    }
    dialogs().showMessage(live ? QStringLiteral("Your export has gone live, Thank you.")
                               : QStringLiteral("Your export has been saved locally and submitted successfuly."));
    // The notification is sent only after a successful upload, and only when a callback is set; it
    // says whether the export went live.
    if (sendNotification)
        sendNotification(QStringLiteral("Prefix Update: ") + prefix + QStringLiteral(" - ") + programName, live);
}
