/*
 * Imports a hunter, activator or logsearch statistics CSV into its table. ImportMyStats asks for
 * confirmation and a file, and takes the kind from the file name. It copies the file without its
 * header lines into a scratch intermediate file, recording for each copied line the source line it
 * came from. After a pause it feeds that file to loadStatsRows. loadStatsRows empties the matching
 * table and inserts each record inside runInTransaction, converting fields by column type. Errors
 * name the source file and its original line. DownloadPOTAStats and DownloadWWFFQSOs only show
 * where to save a download and open the web page.
 */
#include "conversion/StatsImport.h"

#include "conversion/ConversionBatch.h"
#include "core/ActivityLog.h"
#include "core/Csv.h"
#include "core/Desktop.h"
#include "core/ShellCommands.h"
#include "core/ShellLoop.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "database/Db.h"
#include "platform/Errors.h"
#include "stores/ContactStatsStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kSeparator = QStringLiteral("-----------------------------");
// Any line containing either header text is dropped while the intermediate file is written,
// wherever it appears in the file.
const QString kPotaHeader = QStringLiteral("\"DX Entity\",\"Location\",\"HASC\",");
const QString kWwffHeader = QStringLiteral("qsoID,Status,Date,Band,Mode");

enum class ColumnType { Text, Integer, Date };

// The type is chosen by column name only; any name not listed here is stored as text.
ColumnType columnType(const QString &column)
{
    static const QSet<QString> dates{QStringLiteral("FIRSTQSO"), QStringLiteral("QDATE"), QStringLiteral("UPLOAD")};
    static const QSet<QString> numbers{QStringLiteral("QSOS"), QStringLiteral("ATTEMPTS"),
                                       QStringLiteral("ACTIVATIONS"), QStringLiteral("QSOID"), QStringLiteral("P2P")};
    if (dates.contains(column))
        return ColumnType::Date;
    if (numbers.contains(column))
        return ColumnType::Integer;
    return ColumnType::Text;
}

// Dates come as year-month-day with "-"; a time after the date (a blank or "T") is not kept.
bool parseDate(const QString &text, QDate &date)
{
    QString day = text;
    // The text is cut at the first blank or "T" unless it starts with one, so "YYYY-MM-DDThh:mm"
    // keeps "YYYY-MM-DD".
    const qsizetype cut = day.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (cut > 0)
        day = day.left(cut);
    const QStringList parts = day.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY), m = parts[1].toInt(&okM), d = parts[2].toInt(&okD);
    // The year must be four characters; month and day may have any number of digits. QDate's
    // validity check then rejects month 13 or a 31st in a 30-day month.
    if (!okY || !okM || !okD || parts[0].size() != 4)
        return false;
    date = QDate(y, m, d);
    return date.isValid();
}

QVariant fieldValue(const QString &column, const QString &raw, const QString &where)
{
    const QString text = raw.trimmed();
    switch (columnType(column)) {
    // Text keeps the raw, untrimmed value: only an empty field becomes null, and one made only of
    // blanks is stored as it is.
    case ColumnType::Text: return raw.isEmpty() ? QVariant() : QVariant(raw);
    case ColumnType::Integer: {
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        // The number is read from the trimmed text, so " 12 " gives 12, while "12.0" or "1,200"
        // throws with the file and line.
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            throw AppError(where + QStringLiteral(": ") + column + QStringLiteral(" is not a whole number: \"") + raw +
                           QStringLiteral("\""));
        return QVariant(n);
    }
    case ColumnType::Date: {
        if (text.isEmpty())
            return QVariant();
        QDate d;
        if (!parseDate(text, d))
            throw AppError(where + QStringLiteral(": ") + column +
                           QStringLiteral(" is not a date (year-month-day): \"") + raw + QStringLiteral("\""));
        return QVariant(d);
    }
    }
    return QVariant();
}

void showNotice(const QString &caption, const QStringList &lines)
{
    sharedMessageDialog().show(caption, {QStringLiteral("OK")}, {TMsgDlgBtn::mbOK}, TMsgDlgType::mtInformation, lines);
}

void openPage(const QString &site, const QString &path)
{
    const QUrl url = webPageUrl(site, path);
    if (!url.isValid()) {
        activityLog().append(QStringLiteral("No web address is set for the page ") + path);
        return;
    }
    urlOpener().openUrl(url);
}

} // namespace

StatsKind statsKindOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    StatsKind kind = StatsKind::None;
    // The checks run in order and the last match wins, so a name containing both "hunter_parks"
    // and "logsearch" counts as LogSearch.
    if (name.contains(QStringLiteral("hunter_parks")))
        kind = StatsKind::Hunter;
    if (name.contains(QStringLiteral("activator_parks")))
        kind = StatsKind::Activator;
    if (name.contains(QStringLiteral("logsearch")))
        kind = StatsKind::LogSearch;
    return kind;
}

const StatsTable &statsTable(StatsKind kind)
{
    using ContactStats::Table;
    // The None table has an empty name, which both loadStatsRows overloads test before doing
    // anything else.
    static const StatsTable none;
    static const StatsTable hunter{ContactStats::tableName(Table::HunterParks), ContactStats::columns(Table::HunterParks),
                                   QStringLiteral("PHStats.csv")};
    static const StatsTable activator{ContactStats::tableName(Table::ActivatorParks),
                                      ContactStats::columns(Table::ActivatorParks), QStringLiteral("PAStats.csv")};
    static const StatsTable logSearch{ContactStats::tableName(Table::LogSearch), ContactStats::columns(Table::LogSearch),
                                      QStringLiteral("LSQSOs.csv")};
    switch (kind) {
    case StatsKind::Hunter: return hunter;
    case StatsKind::Activator: return activator;
    case StatsKind::LogSearch: return logSearch;
    case StatsKind::None: break;
    }
    return none;
}

bool isStatsHeaderLine(const QString &line)
{
    return line.contains(kPotaHeader) || line.contains(kWwffHeader);
}

int loadStatsRows(const QSqlDatabase &db, StatsKind kind, const QString &csvFile, const QString &sourceName,
                  const QList<qint64> &sourceLines)
{
    if (statsTable(kind).table.isEmpty())
        throw AppError(QStringLiteral("No statistics table for this file"));
    QFile file(csvFile);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"") + QDir::toNativeSeparators(csvFile) +
                       QStringLiteral("\". ") + file.errorString());
    // Without a source name, errors name the CSV file itself.
    return loadStatsRows(db, kind, file, sourceName.isEmpty() ? QFileInfo(csvFile).fileName() : sourceName,
                         sourceLines);
}

int loadStatsRows(const QSqlDatabase &db, StatsKind kind, QIODevice &file, const QString &name,
                  const QList<qint64> &sourceLines)
{
    const StatsTable &t = statsTable(kind);
    if (t.table.isEmpty())
        throw AppError(QStringLiteral("No statistics table for this file"));

    // None cannot reach here, because its empty table name has already thrown; any other kind maps
    // directly to its table.
    const ContactStats::Table table = kind == StatsKind::Hunter      ? ContactStats::Table::HunterParks
                                      : kind == StatsKind::Activator ? ContactStats::Table::ActivatorParks
                                                                     : ContactStats::Table::LogSearch;

    int rows = 0;
    QSqlDatabase conn = db;
    runInTransaction(conn, [&] {
        ContactStats::TableLoad load(conn, table);
        // The table is emptied first, so it ends up holding only this file's rows.
        load.clear();
        Csv::Reader reader(&file);
        QStringList fields;
        const auto whereIs = [&](qint64 line) {
            const qint64 sourceLine = line >= 1 && line <= sourceLines.size() ? sourceLines[line - 1] : line;
            return name + QStringLiteral(", line ") + QString::number(sourceLine);
        };
        const auto next = [&] {
            try {
                return reader.readRecord(fields);
            } catch (const Csv::BadRecord &e) {
                // A malformed CSV record becomes an AppError naming the source file and line, like
                // the field errors.
                throw AppError(whereIs(e.line()) + QStringLiteral(": ") + e.why());
            }
        };
        while (next()) {
            const QString where = whereIs(reader.lineNumber());
            // A record with more or fewer fields than the table has columns stops the whole load.
            if (fields.size() != t.columns.size())
                throw AppError(where + QStringLiteral(": ") + QString::number(fields.size()) +
                               QStringLiteral(" fields where ") + QString::number(t.columns.size()) +
                               QStringLiteral(" are expected"));
            QVariantList values;
            for (int i = 0; i < t.columns.size(); ++i)
                values << fieldValue(t.columns[i], fields[i], where);
            load.insert(values);
            ++rows;
        }
    });
    return rows;
}

void ImportMyStats(const StatsImportSetup &setup)
{
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Import Park Stats"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtInformation,
        {QStringLiteral("Select one of the following files:"), QString(), QStringLiteral("activator_parks.csv"),
         QStringLiteral("hunter_parks.csv"), QStringLiteral("logsearch.csv"), QString(),
         QStringLiteral("or first download them for import         "), QStringLiteral("from the Report menu.")});
    // Cancel, or closing the dialog, ends the command without a log entry.
    if (answer != ModalResult::mrOk)
        return;

    FileRequest request;
    request.title = QStringLiteral("Import Hunter/Activator Stats");
    request.folder = setup.importDir;
    request.filter = QStringLiteral("WWFF/POTA Stats File (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString path = fileChooser().openFile(request);
    if (path.isEmpty())
        return;

    ActivityLog &log = activityLog();
    const QString fileName = QFileInfo(path).fileName();
    log.append(kSeparator);
    log.append(QStringLiteral("File selected: ") + fileName);

    const StatsKind kind = statsKindOf(path);
    QFile in(path);
    // Failing to open the chosen file throws to the command's handler instead of going through
    // fail.
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"") + QDir::toNativeSeparators(path) + QStringLiteral("\". ") +
                       in.errorString());

    const auto fail = [&](const QString &message) {
        const QStringList lines{QStringLiteral("Error processing: ") + fileName,
                                QStringLiteral("Error message: ") + message};
        // The two lines go to the caller's error list, or to the quiet sink when there is none.
        reportError(errorSinkOrQuiet(setup.errors), lines);
    };
    if (kind == StatsKind::None) {
        fail(QStringLiteral("The file name names none of activator_parks, hunter_parks or logsearch"));
        return;
    }
    const QString intermediate = QDir(setup.dataDir).filePath(statsTable(kind).intermediateName);
    QFile out(intermediate);
    QString why;
    if (!openScratchFile(out, &why)) {
        fail(QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(intermediate) + QStringLiteral("\". ") +
             why);
        return;
    }

    log.append(QStringLiteral("Writing intermediate file...."));
    QList<qint64> sourceLines; // per line written, the line of the chosen file it came from
    QByteArray text;
    qint64 lineNo = 0;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        ++lineNo;
        // Line endings are stripped and rewritten as CRLF, so mixed endings in the source come out
        // uniform.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (isStatsHeaderLine(QString::fromUtf8(line)))
            continue;
        // Recorded only for kept lines, so sourceLines[i] is the source line of intermediate line
        // i+1.
        sourceLines << lineNo;
        text += line + "\r\n";
    }
    in.close();
    // seek(0) rewinds the same open scratch file, and loadStatsRows reads it from the start.
    if (!writeFully(out, text, &why) || !out.seek(0))
        throw AppError(QStringLiteral("Cannot write file \"") + QDir::toNativeSeparators(intermediate) +
                       QStringLiteral("\". ") + (why.isEmpty() ? out.errorString() : why));

    log.append(QStringLiteral("Waiting for file access...."));
    {
        // The window keeps painting; the commands that could collide wait.
        LongLoop busy;
        // The wait ends after accessPauseMs or when a stop is requested; in both cases the import
        // continues afterwards.
        waitUnlessStopped(setup.accessPauseMs, [&busy] { return busy.stopRequested(); });
    }

    log.append(QStringLiteral("Importing intermediate file...."));
    // A failure here throws, so the success lines below are written only after every row has
    // loaded.
    loadStatsRows(setup.db, kind, out, fileName, sourceLines);

    out.close(); // the scratch file's name went when it was made
    log.append(QStringLiteral("Deleting intermediate file...."));
    log.append(QStringLiteral("Import processed - Success!"));
    log.append(kSeparator);
}

void DownloadPOTAStats(const QString &importDir, const QString &potaWebSite)
{
    showNotice(QStringLiteral("Download POTA Stats"), {QStringLiteral("Select Export CSV for Activated Parks "),
                                                       QStringLiteral("and/or Hunted Parks and save the download to: "),
                                                       QString(), importDir + QString(10, QLatin1Char(' '))});
    // When no POTA site is set, openPage logs the missing address instead of opening a page.
    openPage(potaWebSite, QStringLiteral("/#/user/stats"));
}

void DownloadWWFFQSOs(const QString &importDir, const QString &wwffWebSite)
{
    showNotice(QStringLiteral("Download WWFF QSOs"), {QStringLiteral("Select Download button on Hunter QSOs Tab "),
                                                      QString(), importDir + QString(10, QLatin1Char(' '))});
    // Same flow as the POTA notice, opening the WWFF log search page instead.
    openPage(wwffWebSite, QStringLiteral("/logsearch/"));
}
