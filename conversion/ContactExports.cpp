/*
 * Writes the logged contacts that SpotLogStore returns into paired CSV and ADIF files, and
 * provides the main window's commands that run those exports and remove old park contacts. Each
 * export builds both files in memory one row at a time: the CSV as a string with CRLF line ends,
 * the ADIF through an AdifWriter. It then passes both byte buffers to a single ExportPair::save
 * call. The commands read the live settings and take the file stamp from CreateLogFileName. They
 * report to the activity log, and the SOTA command moves drLastSOTAExport and saves the settings
 * only after an export that found contacts.
 */
#include "conversion/ContactExports.h"

#include "conversion/ExportPair.h"
#include "core/ActivityLog.h"
#include "core/AdifWriter.h"
#include "core/Bands.h"
#include "core/Clock.h"
#include "core/Csv.h"
#include "core/Desktop.h"
#include "core/LogFileName.h"
#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "stores/SpotLogStore.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"

#include <QDir>
#include <QUrl>

namespace {

// CRLF ends every CSV line, including the park header line.
const QString kCrLf = QStringLiteral("\r\n");

// The band of a contact; a frequency that is not a number is named in the log.
QString bandOf(const QString &freq, const QString &call, const QString &date, ActivityLog &log)
{
    // bandOfMHzText reports through ok whether the text parsed; the band it returns is used either
    // way, so the log line is the only extra effect of a bad frequency.
    bool ok = false;
    const QString band = Bands::bandOfMHzText(freq, &ok);
    if (!ok)
        log.append(QStringLiteral("Frequency \"") + freq + QStringLiteral("\" of the contact with ") + call +
                   QStringLiteral(" on ") + date + QStringLiteral(" is not a number: no band exported."));
    return band;
}

// The 29-hyphen line that frames each block of activity-log lines the commands write.
QString hyphenLine()
{
    return hyphens(29);
}

// The date-time as the settings hold it: the UTC clock's reading, without a time zone.
QDateTime wallClock(const QDateTime &t)
{
    // Rebuilding from date() and time() drops the time spec of t and keeps the reading, e.g. 12:00
    // UTC becomes a 12:00 with Qt's default (local) spec, matching how the stored values are
    // compared.
    return QDateTime(t.date(), t.time());
}

} // namespace

namespace ContactExports {

Written exportParkContacts(QSqlDatabase db, const QString &exportDir, const QString &callSign, const QString &stamp,
                           const QString &version, ActivityLog &log)
{
    Written w;
    const QDir dir(exportDir);
    // Both paths are set before the loop, so Written carries them even when there are no rows;
    // both files are saved in that case too.
    w.adifPath = dir.filePath(QStringLiteral("ParkContact Log - ") + stamp + QStringLiteral(".adi"));
    w.csvPath = dir.filePath(QStringLiteral("ParkSpotContacts ") + stamp + QStringLiteral(".csv"));

    // Twelve header columns match the twelve fields of each row below; OPERATOR and
    // STATION_CALLSIGN both take the caller's callSign.
    QString csv = QStringLiteral("QSO_DATE,TIME_ON,CALL,POTAID,NAME,FREQ,MODE,OPERATOR,STATION_CALLSIGN,SIG,"
                                 "SIG_INFO,COMMENT") +
                  kCrLf;
    AdifWriter adif;
    adif.header(QStringLiteral("ADIF Export from TolvarConverter v[") + version + QLatin1Char(']'), version);
    for (const SpotLogStore::ParkContactRow &row : SpotLogStore::loggedParkContacts(db)) {
        const QString &date = row.date, &time = row.time, &call = row.call, &pota = row.potaId, &name = row.name,
                      &freq = row.freq, &mode = row.mode, &sig = row.sig, &sigInfo = row.sigInfo,
                      &comment = row.comment;
        // Csv::line does the quoting and joining of the fields.
        csv += Csv::line({date, time, call, pota, name, freq, mode, callSign, callSign, sig, sigInfo, comment}) + kCrLf;

        adif.add(QStringLiteral("QSO_DATE"), date, false);
        adif.add(QStringLiteral("TIME_ON"), time);
        // The row holds one time only, so TIME_OFF repeats TIME_ON.
        adif.add(QStringLiteral("TIME_OFF"), time);
        adif.add(QStringLiteral("CALL"), call);
        adif.add(QStringLiteral("NAME"), name);
        adif.add(QStringLiteral("BAND"), bandOf(freq, call, date, log));
        adif.add(QStringLiteral("FREQ"), freq);
        // Signal reports by mode, the mode compared exactly.
        const QString report = mode == QStringLiteral("CW")    ? QStringLiteral("559")
                               : mode == QStringLiteral("FT8") ? QStringLiteral("-00")
                                                               : QStringLiteral("55");
        // The same report is sent and received: CW gives 559, FT8 gives -00, SSB or any other mode
        // text gives 55.
        adif.add(QStringLiteral("RST_SENT"), report);
        adif.add(QStringLiteral("RST_RCVD"), report);
        adif.add(QStringLiteral("MODE"), mode);
        adif.add(QStringLiteral("OPERATOR"), callSign);
        adif.add(QStringLiteral("SIG"), QStringLiteral("POTA"));
        adif.add(QStringLiteral("SIG_INFO"), pota);
        adif.add(QStringLiteral("COMMENT"), comment);
        adif.endRecord();
        // One record per row, so contacts equals the number of CSV data lines.
        ++w.contacts;
    }
    // A pair: both new, or neither, also across a kill.
    ExportPair::save({{w.csvPath, csv.toUtf8()}, {w.adifPath, adif.bytes()}});
    return w;
}

Written exportSOTAContacts(QSqlDatabase db, const QString &exportDir, const QString &callSign, const QDateTime &after,
                           const QString &stamp, const QString &version, ActivityLog &log)
{
    Written w;
    // A null value is an empty field; every other value is quoted.
    const auto quotedOrEmpty = [](const QVariant &v) { return v.isNull() ? QString() : Csv::quoted(v.toString()); };
    // Unlike the park CSV, this one has no header line.
    QString csv;
    AdifWriter adif;
    adif.header(QStringLiteral("ADIF SOTA Export from TolvarConverter v[") + version + QLatin1Char(']'), version);
    // The cut-off goes through wallClock so it compares by reading with the stored values.
    for (const SpotLogStore::SotaContactRow &row : SpotLogStore::loggedSotaContactsAfter(db, wallClock(after))) {
        const QVariant &freq = row.freq;
        // Ten quoted fields in a fixed order: the "V2" tag, own callsign, an empty quoted field,
        // date, time, frequency with "MHz" appended (14.062 becomes "14.062MHz"), mode, contact's
        // call, summit, and a single blank. Only the null-checked fields can come out unquoted and
        // empty.
        const QStringList fields{Csv::quoted(QStringLiteral("V2")),
                                 Csv::quoted(callSign),
                                 Csv::quoted(QString()),
                                 quotedOrEmpty(row.date),
                                 quotedOrEmpty(row.time),
                                 freq.isNull() ? QString() : Csv::quoted(freq.toString() + QStringLiteral("MHz")),
                                 quotedOrEmpty(row.mode),
                                 quotedOrEmpty(row.call),
                                 quotedOrEmpty(row.summit),
                                 Csv::quoted(QStringLiteral(" "))};
        // The fields are already quoted, so a plain comma join builds the line.
        csv += fields.join(QLatin1Char(',')) + kCrLf;

        // The ADIF record uses the separate adifDate and adifTime columns, not the CSV date and
        // time; a null value becomes empty text.
        const QString call = row.call.toString(), date = row.adifDate.toString();
        adif.add(QStringLiteral("CALL"), call);
        adif.add(QStringLiteral("QSO_DATE"), date, false);
        adif.add(QStringLiteral("TIME_ON"), row.adifTime.toString());
        adif.add(QStringLiteral("BAND"), bandOf(freq.toString(), call, date, log));
        adif.add(QStringLiteral("MODE"), row.mode.toString());
        adif.add(QStringLiteral("STATION_CALLSIGN"), callSign);
        adif.add(QStringLiteral("COMMENT"), QStringLiteral(" "));
        adif.add(QStringLiteral("SOTA_REF"), row.summit.toString());
        adif.endRecord();
        ++w.contacts;
    }
    // With no rows, nothing is saved and both paths stay empty; callers test contacts for 0.
    if (w.contacts == 0)
        return w;
    const QDir dir(exportDir);
    w.csvPath = dir.filePath(QStringLiteral("SOTAContacts ") + stamp + QStringLiteral(".csv"));
    w.adifPath = dir.filePath(QStringLiteral("SOTA Contact Log - ") + stamp + QStringLiteral(".adi"));
    ExportPair::save({{w.csvPath, csv.toUtf8()}, {w.adifPath, adif.bytes()}});
    return w;
}

int deleteParkContactsBefore(QSqlDatabase db, const QDateTime &before)
{
    // The cut-off goes through the same wall-clock conversion as the SOTA export; the count of
    // deleted rows is returned unchanged.
    return SpotLogStore::deleteLoggedParkContactsBefore(db, wallClock(before));
}

void ExportContactLog1Click()
{
    // The same stamp is used for the export and the log lines, so the messages name the files
    // actually written.
    const TSettings &s = settings();
    const QString stamp = CreateLogFileName();
    // The Written result is ignored; an exception from the export leaves before any log line is
    // appended.
    exportParkContacts(mainConnection(), s.srExportDir, s.srCallSign, stamp, programBuildNumber(), activityLog());
    const QString folder = QStringLiteral("   ") + s.srExportDir + QStringLiteral(" ...");
    activityLog().append(
        {hyphenLine(), QStringLiteral("ParkSpotContacts ") + stamp + QStringLiteral(".csv file exported to: "), folder,
         QStringLiteral("ParkContact Log - ") + stamp + QStringLiteral(".adi file exported to: "), folder,
         hyphenLine()});
}

bool ExportSOTAContactLogcsvandadi1Click()
{
    TSettings &s = settings();
    // Only an answer of mrOk goes on; any other returns false with nothing written.
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Export SOTA Contacts"), {QStringLiteral("Ok"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("Your last export was on: ") + dateTimeToStoreText(s.drLastSOTAExport),
         QStringLiteral("This option will export your SOTA Chaser Log since this date."),
         QStringLiteral("The export will be in both ADIF and csv format dated today.     "), QString(),
         QStringLiteral("The export date will be recorded and future exports will be made as      "),
         QStringLiteral("of the new date. The date can be changed in Preferences if required.      "), QString(),
         QStringLiteral("OK to continue?")});
    if (answer != ModalResult::mrOk)
        return false;

    // Taken before the reading: a contact logged meanwhile is in the next export.
    const QDateTime now = wallClock(appClock().utcNow());
    const QString stamp = CreateLogFileName();
    const Written w = exportSOTAContacts(mainConnection(), s.srExportDir, s.srCallSign, s.drLastSOTAExport, stamp,
                                         programBuildNumber(), activityLog());
    // The export date stays unchanged, so the next export starts from the same point.
    if (w.contacts == 0) {
        activityLog().append({hyphenLine(), QStringLiteral("No contacts to export...."), hyphenLine()});
        return false;
    }
    // The new date is set in memory only after files were written; Write_Registry below saves it.
    s.drLastSOTAExport = now;
    const QString folder = QStringLiteral("   ") + s.srExportDir + QStringLiteral(" ...");
    activityLog().append({hyphenLine(), QStringLiteral("SOTAContacts.csv file exported to: "), folder,
                          QStringLiteral("SOTA Contact Log - ") + stamp + QStringLiteral(".adi file exported to: "),
                          folder, QStringLiteral("SOTA Export Date set to: ") + dateTimeToStoreText(now),
                          hyphenLine()});
    // The moved export date is saved before the folder and upload page are opened.
    Write_Registry(s);
    urlOpener().openUrl(QUrl::fromLocalFile(s.srExportDir));
    // The export folder is always opened; the upload page only when webPageUrl yields a valid URL.
    const QUrl upload = webPageUrl(s.srSotaDataWebSite, QStringLiteral("/en/upload"));
    if (upload.isValid())
        urlOpener().openUrl(upload);
    return true;
}

void ClearLogSpots1Click()
{
    const int answer = sharedMessageDialog().show(
        QStringLiteral("Remove Spot Log Entries"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
        {QStringLiteral("Spots older than 30 days and tagged as QSO contacts will be removed       "),
         QStringLiteral("Imported hunter logs may verify the contact."),
         QStringLiteral("SOTA logs will remain untouched."), QString(),
         QStringLiteral("Contacts will first be exported to .csv"), QString(), QStringLiteral("Continue?")});
    // Cancel leaves the log untouched; nothing is exported or deleted.
    if (answer != ModalResult::mrOk)
        return;
    // The export runs first, so the contacts about to be removed are in the new files; if it
    // throws, nothing is deleted.
    ExportContactLog1Click();
    // 30 × 24 × 3600 = 2,592,000 seconds, a cut-off 30 days before the current UTC time; the count
    // of deleted rows is not used.
    deleteParkContactsBefore(mainConnection(), appClock().utcNow().addSecs(-30 * 24 * 3600));
    activityLog().append({hyphenLine(), QStringLiteral("Spots older than 30 days have been removed."), hyphenLine()});
}

} // namespace ContactExports
