/*
 * Builds award reference files for outside logging programs from the park rows of the database and
 * writes them into the data folder. writeLog4OMAwardFiles reads the award-file parks of one prefix
 * and turns each park into a comma-separated line for the WWFF file, the POTA file, or both,
 * leaving out empty and placeholder references. The CreateLog4OMAwardsFile wrappers add the
 * connection, the data folder and a closing message. For the ".udc" contest files, udcSetup
 * gathers the connection, folder, author and web site; udcPark reads a park's reference and name
 * by row id; and writeUdc saves udcFileLines under "<reference>.udc". CreateN1MMLoggerUdcFiles
 * writes either the current row alone or, after a confirmation, each selected row.
 */
#include "reference/AwardFiles.h"

#include "conversion/ParkLookups.h"
#include "core/ActivityLog.h"
#include "core/DialogService.h"
#include "stores/ParkStore.h"
#include "core/Utils.h"
#include "core/abcDialog.h"
#include "core/dmLocal.h"
#include "core/vexaConst.h"
#include "platform/NetClient.h"
#include "reference/PnPParkRefresh.h"
#include "reference/ProgramChoice.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Gives empty text for a null or invalid value. Otherwise it gives the number with up to 15
// significant digits and no padding zeros, so 51.5 is written as "51.5" and not as "51.500000".
QString numberText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    return QString::number(v.toDouble(), 'g', 15);
}

} // namespace

// Folds the value onto one line first and then strips its commas. Each field of both award files
// passes through here before it is joined with the commas that separate the columns.
QString log4omText(const QString &value)
{
    return StripCommas(oneLine(value));
}

QStringList writeLog4OMAwardFiles(const QSqlDatabase &db, const QString &dataDir, const QString &prefix)
{
    // There are eleven columns. A park line fills them as reference, name, grid, latitude,
    // longitude, then the group (the prefix, plus "FF" in the WWFF file), the subgroup (the
    // region), the DXCC column (the entity id) and the three fixed values of `tail`.
    const QString header =
        QStringLiteral("Reference Code,Reference Description,Gridsquare,Latitude,Longitude,Reference Group,Reference "
                       "Subgroup,DXCC,Valid,"
                       "ValidFrom,ValidTo");
    // Both lists start with the header, so a prefix with no usable parks still yields two files
    // that hold only the header line.
    QStringList wwffLines{header}, potaLines{header};
    // Valid, ValidFrom and ValidTo are the same on every line of both files.
    const QString tail = QStringLiteral(",True,01.01.1900,31.12.9998");
    for (const ParkStore::AwardFileRow &park : ParkStore::awardFileParks(db, prefix)) {
        const QString wwff = log4omText(park.wwffId.trimmed());
        const QString pota = log4omText(park.potaId.trimmed());
        // Everything after the reference; the group differs between the files.
        const QString details = QLatin1Char(',') + log4omText(park.pname) + QLatin1Char(',') +
                                log4omText(park.gridSquare.trimmed()) + QLatin1Char(',') + numberText(park.latitude) +
                                QLatin1Char(',') + numberText(park.longitude) + QLatin1Char(',');
        // `details` and `rest` are shared by both files. Only the reference in front and the group
        // between them differ.
        const QString rest =
            QLatin1Char(',') + log4omText(park.region) + QLatin1Char(',') + log4omText(park.entityId.trimmed()) + tail;
        // With prefix "AB" a park with both references gives "AB" + "FF" = "ABFF" as its group in
        // the WWFF file and "AB" in the POTA file. A park whose reference is empty or a
        // placeholder is left out of that one file only.
        if (!wwff.isEmpty() && !isPlaceholderReference(wwff))
            wwffLines << wwff + details + prefix + QStringLiteral("FF") + rest;
        if (!pota.isEmpty() && !isPlaceholderReference(pota))
            potaLines << pota + details + prefix + rest;
    }
    const QDir dir(dataDir);
    const QString wwffPath = dir.filePath(QStringLiteral("Log4OMWWFF-") + prefix + QStringLiteral("-Award.csv"));
    const QString potaPath = dir.filePath(QStringLiteral("Log4OMPOTA-") + prefix + QStringLiteral("-Award.csv"));
    // Both names are checked after the lines are built but before either file is saved, so a
    // prefix that cannot be part of a file name leaves no file behind.
    if (!isSafeFileName(QFileInfo(wwffPath).fileName()) || !isSafeFileName(QFileInfo(potaPath).fileName()))
        throw AppError(QStringLiteral("\"%1\" cannot be part of a file name.").arg(prefix));
    // The files are saved in this order, and the paths are returned in the same order: WWFF first,
    // then POTA.
    saveTextLines(wwffPath, wwffLines);
    saveTextLines(potaPath, potaLines);
    return {wwffPath, potaPath};
}

void CreateLog4OMAwardsFile(const QString &prefix)
{
    // When no program is chosen for the prefix, nothing is written and no message is shown.
    if (!programChosen(prefix))
        return;
    CreateLog4OMAwardsFile(mainConnection(), settings().srDataDir, prefix);
}

QStringList CreateLog4OMAwardsFile(const QSqlDatabase &db, const QString &dataDir, const QString &prefix)
{
    const QStringList paths = writeLog4OMAwardFiles(db, dataDir, prefix);
    // The message names the files without their folder. The full paths go only to the caller.
    dialogs().showMessage(QStringLiteral("Awards files have been created...\n") + QStringLiteral("Log4OMWWFF-") +
                          prefix + QStringLiteral("-Award.csv\n") + QStringLiteral("Log4OMPOTA-") + prefix +
                          QStringLiteral("-Award.csv"));
    return paths;
}

UdcSetup udcSetup(const TSettings &s, UdcProgram program)
{
    UdcSetup setup;
    setup.db = mainConnection();
    setup.dataDir = s.srDataDir;
    setup.authorCallsign = s.srUdcAuthorCallsign;
    setup.authorEmail = s.srUdcAuthorEmail;
    // The web site follows the program: the POTA site for Pota, and the WWFF site for every other
    // value.
    setup.webAddress = siteBase(program == UdcProgram::Pota ? s.srPotaWebSite : s.srWwffWebSite);
    return setup;
}

// Builds the whole contest file in memory. Only the author lines, the reference, the name and the
// web address vary; every other line is fixed text, written the same way for every park.
QStringList udcFileLines(UdcProgram program, const QString &ref, const QString &name, const UdcSetup &setup)
{
    // Each value ends its "Key = value" line: none may start another.
    const QString d = oneLine(name).left(30).trimmed();
    const QString kind = program == UdcProgram::Pota ? QStringLiteral("POTA") : QStringLiteral("WWFF");
    return {QStringLiteral("[Author]"),
            QStringLiteral("AuthorName=TolvarConverter"),
            QStringLiteral("Callsign=") + oneLine(setup.authorCallsign),
            QStringLiteral("Email=") + oneLine(setup.authorEmail),
            QStringLiteral("[File]"),
            QStringLiteral("Revision = 1.0.1"),
            QStringLiteral("LastUpdate = 04/03/2023"),
            QStringLiteral("Description = ") + kind + QStringLiteral(" with SIG_INFO/Comment"),
            QStringLiteral("[Contest]"),
            QStringLiteral("Name = ") + oneLine(ref),
            QStringLiteral("DisplayName = ") + d + QLatin1Char(' ') + oneLine(ref),
            QStringLiteral("CabrilloName = ") + oneLine(ref),
            QStringLiteral("SelfSpotAllowed = True"),
            QStringLiteral("Mode = Both"),
            QStringLiteral("DupeType = 4"),
            QStringLiteral("EntryWindowInfo = SNTText, 250, RCVText, 250, CommentText, 750, NameText, 1500"),
            QStringLiteral("FrameText =Sent Rcvd P2P_ID_UCase Name"),
            QStringLiteral("LogInfo = SentReport, 500, ReceiveReport, 500, Comment, 500, opname, 1500"),
            QStringLiteral("DefaultContestExchange = #"),
            QStringLiteral("CabrilloVersion = 3.0"),
            QStringLiteral("CabrilloFormat = 99"),
            QStringLiteral("CabrilloString = SNT, 4, SentNr, 4, CallSign, 13, RCV, 4, RcvNr, 4"),
            QStringLiteral("DupeSqlString = 0"),
            QStringLiteral("IsWorkable = Any"),
            QStringLiteral("ShowWarcBands = True"),
            QStringLiteral("StartOfContest = 1, 0"),
            QStringLiteral("EndOfContest = 7, 24"),
            QStringLiteral("QsoNumbersByBand = 0"),
            QStringLiteral("WebAddress = ") + oneLine(setup.webAddress),
            QStringLiteral("DigitalModeSqlString = True")};
}

namespace {

// The result of looking up one park row. `found` stays false when the id has no row, and `ref`
// then stays empty.
struct UdcPark
{
    bool found = false;
    QString ref, name;
};

UdcPark udcPark(const UdcSetup &setup, UdcProgram program, qint64 id)
{
    UdcPark park;
    const std::optional<ParkStore::ParkReferences> row = ParkStore::parkReferences(setup.db, id);
    if (!row)
        return park;
    park.found = true;
    // Only the reference of the chosen program is kept, trimmed. The other program's reference is
    // not used.
    park.ref = (program == UdcProgram::Pota ? row->potaId : row->wwffId).trimmed();
    park.name = row->pname;
    return park;
}

QString writeUdc(const UdcSetup &setup, UdcProgram program, const UdcPark &park)
{
    const QString fileName = park.ref + QStringLiteral(".udc");
    // An empty reference would produce the file name ".udc", so it is refused like an unsafe name.
    // The refusal goes to the activity log and the result is empty text.
    if (park.ref.isEmpty() || !isSafeFileName(fileName)) {
        activityLog().append(QStringLiteral("No .udc file for \"") + park.ref +
                             QStringLiteral("\": not a usable file name"));
        return QString();
    }
    const QString path = QDir(setup.dataDir).filePath(fileName);
    saveTextLines(path, udcFileLines(program, park.ref, park.name, setup));
    return path;
}

} // namespace

// Gives empty text both for a missing row and for a reference that writeUdc refuses. The caller
// cannot tell these two cases apart.
QString WriteUDCFile(const UdcSetup &setup, UdcProgram program, qint64 id)
{
    const UdcPark park = udcPark(setup, program, id);
    return park.found ? writeUdc(setup, program, park) : QString();
}

int CreateN1MMLoggerUdcFiles(const UdcSetup &setup, UdcProgram program, const QList<qint64> &selected, qint64 current)
{
    // With no selection only the current row is written. There is no confirmation and no
    // placeholder check. Nothing written gives 0 and no message.
    if (selected.isEmpty()) {
        if (WriteUDCFile(setup, program, current).isEmpty())
            return 0;
        dialogs().showMessage(QStringLiteral("1 .udc file was created in your Tolvar Documents folder\n"
                                             "Copy this file to the UserDefinedContests Folder."));
        return 1;
    }
    const bool pota = program == UdcProgram::Pota;
    const int answer = sharedMessageDialog().show(pota ? QStringLiteral("Create POTA N1MMLogger+ .udc File(s)")
                                                       : QStringLiteral("Create WWFF N1MMLogger+ .udc File(s)"),
                                                  {QStringLiteral("Ok"), QStringLiteral("Cancel")},
                                                  {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgType::mtConfirmation,
                                                  {QStringLiteral("Confirm create multiple .udc files"),
                                                   pota ? QStringLiteral("These .udc files are for POTA Logging.")
                                                        : QStringLiteral("These .udc files are for WWFF Logging."),
                                                   QStringLiteral("Continue?")});
    // Cancel, or any answer other than OK, returns -1 before a single file is written.
    if (answer != ModalResult::mrOk)
        return -1;
    int count = 0;
    for (const qint64 id : selected) {
        const UdcPark park = udcPark(setup, program, id);
        // Missing rows and placeholder references are skipped without a log line. writeUdc logs
        // the rows it refuses itself.
        if (!park.found || isPlaceholderReference(park.ref))
            continue;
        if (!writeUdc(setup, program, park).isEmpty())
            ++count;
    }
    // The message is shown even when the count is 0, and it states the count of files actually
    // written.
    dialogs().showMessage(QString::number(count) +
                          QStringLiteral(" .udc files were created in your Tolvar Documents folder\n"
                                         "Copy these files to the UserDefinedContests Folder."));
    return count;
}

int CreateN1MMLoggerUdcFiles(UdcProgram program, const QList<qint64> &selected, qint64 current)
{
    // The setup is built from the live settings on each call, so a changed author or web site is
    // picked up the next time a file is created.
    return CreateN1MMLoggerUdcFiles(udcSetup(settings(), program), program, selected, current);
}
