/*
 * Runs the chosen ADIF logs one after another through LogConverter and reports progress to the
 * window through BatchView. ConversionBatch owns the ErrorList the converter fills and an
 * EngineObserver that forwards the engine's callbacks to the view, adding pauses around
 * park-to-park work and reviews. run clears the list, then for each file checks the name and the
 * park list, converts, copies the review flag into the live settings, and pauses with a stop
 * check. At the end it shows a summary built by the anonymous-namespace helpers. waitUnlessStopped
 * is an event-loop wait that a view's pause can use.
 */
#include "conversion/ConversionBatch.h"

#include "core/ActivityLog.h"
#include "core/Desktop.h"
#include "core/DialogService.h"
#include "core/abcDialog.h"
#include "core/vexaConst.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

bool waitUnlessStopped(int milliseconds, const std::function<bool()> &stopRequested)
{
    // The stop is asked once before any waiting, so a stop already requested returns false without
    // running the loop.
    if (stopRequested && stopRequested())
        return false;
    // A zero or negative wait counts as having run out: true.
    if (milliseconds <= 0)
        return true;
    QEventLoop wait;
    bool ranOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Only the deadline sets ranOut, so the result is true only when the whole time passed.
    QObject::connect(&deadline, &QTimer::timeout, &wait, [&] {
        ranOut = true;
        wait.quit();
    });
    QTimer poll;
    // Without a predicate there is no polling, and the wait always lasts the full time.
    if (stopRequested)
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (stopRequested())
                wait.quit();
        });
    deadline.start(milliseconds);
    if (stopRequested)
        poll.start(kStopPollMs);
    // The nested loop keeps the window painting and taking commands; e.g. a 1000 ms wait with a
    // stop at 130 ms ends at the 140 ms poll and returns false.
    wait.exec();
    return ranOut;
}

int BatchResult::converted() const
{
    // Only Converted outcomes count; Cancelled, failed and refused logs do not.
    int n = 0;
    for (const ConversionResult &r : logs)
        if (r.outcome == ConversionOutcome::Converted)
            ++n;
    return n;
}

void ConversionBatch::EngineObserver::afterParkToPark()
{
    // Events are pumped first so the window is painted before the pause.
    m_view.pumpEvents();
    m_view.pause(kPauseAfterParkToParkMs);
}

void ConversionBatch::EngineObserver::openForReview(const QString &path)
{
    // Waits kPauseBeforeReviewMs (2000 ms) before handing the path to the view to open.
    m_view.pause(kPauseBeforeReviewMs);
    m_view.openFile(path);
}

// m_errors and m_observer are declared before m_converter, so the converter receives references to
// members already built.
ConversionBatch::ConversionBatch(ParkPairSource &parks, TallySink &tally, BatchView &view, BatchChecks checks)
    : m_view(view), m_checks(std::move(checks)), m_observer(view), m_converter(parks, tally, m_errors, m_observer)
{
}

// The park-list check before a log, until one check of this run found the list current.
// False when the user chose to stop and update the list first.
bool ConversionBatch::parkListAllowsConversion()
{
    const TSettings &s = settings();
    // The check is skipped when the start-up check is on, a check already succeeded, either
    // function is missing, or the probe says offline. In those cases the conversion is allowed.
    if (s.brCheckParksOnStart || s.bmCheckedOK || !m_checks.checkOnline || !m_checks.checkForParkUpdate ||
        !m_checks.checkOnline())
        return true;
    ActivityLog &log = activityLog();
    log.append(QStringLiteral("Checking for parks List update"));
    const QString prefix = s.srProgramPrefix;
    // checkForParkUpdate returns true for an out-of-date list.
    if (m_checks.checkForParkUpdate(prefix)) {
        const int answer = ShowOkDialog(QStringLiteral("Parks List out-of-date"), TMsgDlgType::mtWarning, true,
                                      {QStringLiteral("The Parks List for: ") + prefix, QStringLiteral("is out of date.      "),
                                       QStringLiteral("Cancel now to update before park conversion.....  ")});
        // Only Cancel stops the batch; any other answer goes on with the old list.
        return answer != ModalResult::mrCancel;
    }
    log.append({QStringLiteral("Parks List is up-to-date"), separatorLine29(), QString()});
    return true;
}

namespace {

// Why a log was not converted, in a few words.
QString notConvertedReason(const ConversionResult &r)
{
    switch (r.outcome) {
    case ConversionOutcome::NoConversion: return QStringLiteral("No conversion for this Region in this version");
    case ConversionOutcome::InvalidName: return r.errorMessage;
    case ConversionOutcome::NoPair: return QStringLiteral("No Pair Available");
    case ConversionOutcome::Failed: return r.errorMessage;
    case ConversionOutcome::Converted:
    case ConversionOutcome::Cancelled: break;
    }
    // Converted and Cancelled have no reason and give empty text.
    return QString();
}

bool nameError(const ConversionResult &r)
{
    return r.outcome == ConversionOutcome::NoConversion || r.outcome == ConversionOutcome::InvalidName;
}

// "<n> of <m> log(s) not converted:" and a line per such log with its reason; nothing when
// every log was converted or declined by the user.
QStringList notConvertedLines(const QStringList &files, const QList<ConversionResult> &logs)
{
    QStringList lines;
    // Stops at the shorter list; e.g. three files with Converted, NoPair, Failed give "2 of 3
    // log(s) not converted:" and two reason lines.
    for (qsizetype i = 0; i < logs.size() && i < files.size(); ++i) {
        const ConversionOutcome outcome = logs.at(i).outcome;
        if (outcome != ConversionOutcome::Converted && outcome != ConversionOutcome::Cancelled)
            lines << QStringLiteral("  ") + QFileInfo(files.at(i)).fileName() + QStringLiteral(": ") +
                         notConvertedReason(logs.at(i));
    }
    if (!lines.isEmpty())
        lines.prepend(QString::number(lines.size()) + QStringLiteral(" of ") + QString::number(logs.size()) +
                      QStringLiteral(" log(s) not converted:"));
    return lines;
}

// The errors of a batch: the list's, and each log refused without an entry of its own (a park
// whose pair is a placeholder).
int batchErrorCount(const ErrorList &errors, const QList<ConversionResult> &logs)
{
    // A NoPair result with an empty message has no list entry of its own, so it is added to the
    // list's count here.
    return errors.nErrCount + int(std::count_if(logs.cbegin(), logs.cend(), [](const ConversionResult &r) {
               return r.outcome == ConversionOutcome::NoPair && r.errorMessage.isEmpty();
           }));
}

// The lines of "Errors in Log Conversion".
QStringList batchErrorLines(const ErrorList &errors, const QStringList &notConverted, const QList<ConversionResult> &logs)
{
    QStringList lines{QStringLiteral("There were ") + QString::number(batchErrorCount(errors, logs)) +
                          QStringLiteral(" errors/warnings found during the session."),
                      QString()};
    lines << errors.errMessages;
    if (!notConverted.isEmpty()) {
        if (!errors.errMessages.isEmpty())
            lines << QString();
        lines << notConverted;
    }
    // A name error and a file error each add one entry of their own; the others come from the
    // park lookups.
    int ownEntries = 0;
    bool names = false;
    for (const ConversionResult &r : logs) {
        if (nameError(r) || r.outcome == ConversionOutcome::Failed)
            ++ownEntries;
        names = names || nameError(r);
    }
    lines << QString();
    // Entries beyond those the logs added themselves come from park lookups; e.g. nErrCount 3 with
    // one Failed log gives 3 > 1 and the longer hint.
    if (errors.nErrCount > ownEntries)
        lines << QStringLiteral("Please review the Activity Log for where these errors ")
              << QStringLiteral("occurred. They result from POTA IDs not being found/available, or    ")
              << QStringLiteral("multiple solutions for the park ID conversion (Activation or P2P).      ");
    else
        lines << QStringLiteral("Please review the Activity Log for where these errors occurred.");
    if (names)
        lines << QStringLiteral("A log whose name does not follow the naming rules is not converted:")
              << QStringLiteral("see the help page \"Log File Names\".");
    return lines;
}

} // namespace

BatchResult ConversionBatch::run(const QStringList &files)
{
    ActivityLog &log = activityLog();
    BatchResult result;
    const int count = int(files.size());

    // The list is emptied and the view told before the first file, so errors of an earlier run are
    // not shown.
    m_errors.clear();
    m_view.errorsChanged(m_errors);
    // The log counter is shown only for two or more files.
    m_view.setLogCountVisible(count >= 2);
    m_view.setProgressVisible(true);

    for (int i = 0; i < count; ++i) {
        const QString &path = files.at(i);
        const QString fileName = QFileInfo(path).fileName();
        // A blank in any name ends the whole batch; results of files already converted stay in
        // result.logs.
        if (fileName.contains(QLatin1Char(' '))) {
            ShowOkDialog(QStringLiteral("File Name Error"), TMsgDlgType::mtError, false,
                       {QStringLiteral("The file name:."), fileName,
                        QStringLiteral("contains spaces and cannot be processed. Please      "),
                        QStringLiteral("remove the spaces and try again")});
            result.end = BatchEnd::FileNameError;
            return result;
        }

        if (!parkListAllowsConversion()) {
            result.end = BatchEnd::ParkListCancel;
            return result;
        }

        // Settings are read again for every file, so a review flag switched on by an earlier log
        // applies to the next one.
        const ConversionResult converted = m_converter.convert(path, conversionSettings(settings()));
        // A log with errors switches the review prompt on for the following logs, and it is saved.
        settings().brPromptReview = converted.brPromptReview;
        m_view.conversionEnded(converted);
        result.logs.append(converted);

        m_view.setLogCount(i + 1);
        m_view.pumpEvents();
        m_view.pause(kPauseAfterLogMs);
        // Checked after the pause, so a stop during the pause ends the batch after the current
        // file; its result is already recorded.
        if (m_view.stopRequested()) {
            log.append({QStringLiteral("Analysis halted..."), separatorLine29(), QString()});
            result.end = BatchEnd::Halted;
            return result;
        }
        // Integer percent: the second of three files gives 2 × 100 / 3 = 66.
        m_view.setProgress((i + 1) * 100 / count);
    }

    const QStringList notConverted = notConvertedLines(files, result.logs);
    // A clean batch shows its message only for more than one file; a single clean log ends
    // silently.
    if (m_errors.nErrCount <= 0 && notConverted.isEmpty()) {
        if (count > 1)
            dialogs().showMessage(QStringLiteral("Batch of ") + QString::number(count) + QStringLiteral(" logs completed"));
    } else {
        // The count includes NoPair results without a message, as batchErrorCount adds them.
        log.append(QString::number(batchErrorCount(m_errors, result.logs)) +
                   QStringLiteral(" error(s)/warning(s) found"));
        log.append(m_errors.errMessages);
        log.append(notConverted);
        log.append({separatorLine29(), QString()});
        ShowOkDialog(QStringLiteral("Errors in Log Conversion"), TMsgDlgType::mtWarning, false,
                     batchErrorLines(m_errors, notConverted, result.logs));
    }
    m_view.setProgressVisible(false);
    result.end = BatchEnd::Completed;
    return result;
}

ConversionSettings conversionSettings(const TSettings &s)
{
    ConversionSettings c;
    c.brPromptReview = s.brPromptReview;
    c.brInsertDummy = s.brInsertDummy;
    c.brEnhanceComments = s.brEnhanceComments;
    c.irLogSource = s.irLogSource;
    c.srExportDir = s.srExportDir;
    return c;
}

FileRequest openAdifRequest(const TSettings &s)
{
    FileRequest r;
    r.title = QStringLiteral("Open Log Files for Conversion");
    // A non-zero irLogSource opens the dialog in the import folder, otherwise in the export
    // folder.
    r.folder = s.irLogSource != 0 ? s.srImportDir : s.srExportDir;
    r.filter = QStringLiteral("WWFF/POTA ADIF Log File (*.adi)");
    r.defaultSuffix = QStringLiteral("adi");
    return r;
}

QStringList adifSelectionCancelledLines()
{
    return {QStringLiteral("Log Selection Cancelled."), QStringLiteral("ADIF Master is recommended: ") + QString::fromLatin1(kAdifMasterUrl),
            separatorLine29()};
}
